// The board's bus: 32-bit bus addresses routed to device models and fixed memory regions, and the
// device-control-register (DCR) space beside it. Multi-byte accesses are big-endian, as on the
// board: reg32 of a memory region reads its bytes most significant first whatever the host is.
//
// The firmware reaches devices only through reg8/16/32 (and the monitor's DCR calls); no absolute
// address is ever dereferenced. Device models register here; an address that no device or region
// claims reads as all ones and ignores writes, and each such access bumps BusUnmappedAccesses().
//
// Calling context: any context on the CPU. Registration is done while the board is built, before
// the kernel starts, or from a test with the CPU idle.
#pragma once
#include <cstddef>
#include <cstdint>

// A device model on the bus or the DCR space. Offsets are from the base the device was attached
// at. The 16- and 32-bit defaults compose big-endian from Read8/Write8; a device whose registers
// are wider than a byte overrides them.
class CBusDevice {
public:
    CBusDevice() = default;
    CBusDevice(const CBusDevice&) = delete;
    CBusDevice& operator=(const CBusDevice&) = delete;
    virtual ~CBusDevice();

    virtual uint8_t Read8(uint32_t nOffset);
    virtual void Write8(uint32_t nOffset, uint8_t nValue);
    virtual uint16_t Read16(uint32_t nOffset);
    virtual void Write16(uint32_t nOffset, uint16_t nValue);
    virtual uint32_t Read32(uint32_t nOffset);
    virtual void Write32(uint32_t nOffset, uint32_t nValue);
};

// Attaches pDevice (borrowed, not owned) over [nBase, nBase + nSize). Returns 1, or 0 when the
// range is empty, wraps, or overlaps a device or region already attached.
[[nodiscard]] int BusAttach(uint32_t nBase, uint32_t nSize, CBusDevice* pDevice);
// Attaches pDevice over DCR numbers [nFirst, nFirst + nCount); accesses arrive as Read32/Write32
// with the offset dcr - nFirst. Returns 1, or 0 on overlap or an empty range.
[[nodiscard]] int BusAttachDcr(uint32_t nFirst, uint32_t nCount, CBusDevice* pDevice);
// Registers host memory pMemory (borrowed) as the fixed region [nBase, nBase + nSize): DMA engines
// and descriptors can then carry its bus addresses. Returns 1, or 0 on overlap or an empty range.
[[nodiscard]] int BusAddMemory(uint32_t nBase, void* pMemory, uint32_t nSize);
// Removes every attachment of pDevice, or the region starting at pMemory.
void BusDetach(CBusDevice* pDevice);
void BusRemoveMemory(void* pMemory);

// The host pointer to nLen bytes at bus address nAddr inside one memory region, or null when the
// range is not wholly inside one region.
void* BusToHost(uint32_t nAddr, uint32_t nLen);
// The bus address of a host pointer inside a memory region; returns 1 and fills nAddr, or 0.
[[nodiscard]] int HostToBus(const void* pHost, uint32_t& nAddr);

// Register access.
uint8_t reg8(uint32_t nAddr);
uint16_t reg16(uint32_t nAddr);
uint32_t reg32(uint32_t nAddr);
void reg8(uint32_t nAddr, uint8_t nValue);
void reg16(uint32_t nAddr, uint16_t nValue);
void reg32(uint32_t nAddr, uint32_t nValue);
uint32_t BusReadDcr(uint32_t nDcr);
void BusWriteDcr(uint32_t nDcr, uint32_t nValue);

// Accesses that reached no device (reads of all ones, dropped writes), for tests.
uint32_t BusUnmappedAccesses(void);
