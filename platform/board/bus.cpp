// The board's bus: the address map of device models and memory regions, the DCR space, and the
// register accessors the firmware uses. See bus.h for the contract.
//
// An access must lie wholly inside one device or region; one that starts inside and runs past its
// end, or starts in a gap, is unmapped (all ones, counted), as a bus error would be on the board.
// The maps are short (a dozen devices), so a linear search is quicker than anything cleverer.
#include "platform/board/bus.h"

#include <algorithm>
#include <vector>

#include "platform/base/byte_order.h"

namespace {

constexpr uint64_t kAddressSpace = uint64_t(1) << 32;   // ranges may end at the top, never wrap

struct CDeviceMapping {
    uint32_t m_nBase;
    uint32_t m_nSize;
    CBusDevice* m_pDevice;
};

struct CMemoryRegion {
    uint32_t m_nBase;
    uint32_t m_nSize;
    uint8_t* m_pMemory;
};

struct CBusMap {
    std::vector<CDeviceMapping> m_aDevices;
    std::vector<CDeviceMapping> m_aDcrDevices;
    std::vector<CMemoryRegion> m_aRegions;
    uint32_t m_nUnmapped = 0;
};

// Never destroyed: device models with static lifetime detach themselves from their destructors,
// which may run after this file's statics would have been destroyed.
CBusMap& Map(void)
{
    static CBusMap* s_pMap = new CBusMap;
    return *s_pMap;
}

bool Inside(uint32_t nBase, uint32_t nSize, uint32_t nAddr, uint32_t nLen)
{
    return nAddr >= nBase && uint64_t(nAddr) + nLen <= uint64_t(nBase) + nSize;
}

bool Overlaps(uint32_t nBaseA, uint32_t nSizeA, uint32_t nBaseB, uint32_t nSizeB)
{
    return uint64_t(nBaseA) < uint64_t(nBaseB) + nSizeB && uint64_t(nBaseB) < uint64_t(nBaseA) + nSizeA;
}

bool ValidRange(uint32_t nBase, uint32_t nSize)
{
    return nSize != 0 && uint64_t(nBase) + nSize <= kAddressSpace;
}

// Devices and memory regions share one address space, so each refuses the other's ranges.
bool AddressRangeFree(uint32_t nBase, uint32_t nSize)
{
    const CBusMap& map = Map();
    for (const CDeviceMapping& m : map.m_aDevices)
        if (Overlaps(m.m_nBase, m.m_nSize, nBase, nSize))
            return false;
    for (const CMemoryRegion& r : map.m_aRegions)
        if (Overlaps(r.m_nBase, r.m_nSize, nBase, nSize))
            return false;
    return true;
}

const CDeviceMapping* FindMapping(const std::vector<CDeviceMapping>& aMappings, uint32_t nAddr, uint32_t nLen)
{
    for (const CDeviceMapping& m : aMappings)
        if (Inside(m.m_nBase, m.m_nSize, nAddr, nLen))
            return &m;
    return nullptr;
}

uint8_t* FindMemory(uint32_t nAddr, uint32_t nLen)
{
    for (const CMemoryRegion& r : Map().m_aRegions)
        if (Inside(r.m_nBase, r.m_nSize, nAddr, nLen))
            return r.m_pMemory + (nAddr - r.m_nBase);
    return nullptr;
}

// One bus access of N bytes, routed to a device, a memory region or nowhere. The device call and
// the memory codec differ per width; the routing and the unmapped rule are shared.
template <typename T>
struct CWidth;
template <>
struct CWidth<uint8_t> {
    static uint8_t Read(CBusDevice& d, uint32_t o) { return d.Read8(o); }
    static void Write(CBusDevice& d, uint32_t o, uint8_t v) { d.Write8(o, v); }
    static uint8_t Get(const uint8_t* p) { return p[0]; }
    static void Put(uint8_t* p, uint8_t v) { p[0] = v; }
};
template <>
struct CWidth<uint16_t> {
    static uint16_t Read(CBusDevice& d, uint32_t o) { return d.Read16(o); }
    static void Write(CBusDevice& d, uint32_t o, uint16_t v) { d.Write16(o, v); }
    static uint16_t Get(const uint8_t* p) { return GetBe16(p); }
    static void Put(uint8_t* p, uint16_t v) { PutBe16(p, v); }
};
template <>
struct CWidth<uint32_t> {
    static uint32_t Read(CBusDevice& d, uint32_t o) { return d.Read32(o); }
    static void Write(CBusDevice& d, uint32_t o, uint32_t v) { d.Write32(o, v); }
    static uint32_t Get(const uint8_t* p) { return GetBe32(p); }
    static void Put(uint8_t* p, uint32_t v) { PutBe32(p, v); }
};

template <typename T>
T BusRead(uint32_t nAddr)
{
    if (const CDeviceMapping* m = FindMapping(Map().m_aDevices, nAddr, sizeof(T)))
        return CWidth<T>::Read(*m->m_pDevice, nAddr - m->m_nBase);
    if (const uint8_t* p = FindMemory(nAddr, sizeof(T)))
        return CWidth<T>::Get(p);
    ++Map().m_nUnmapped;
    return T(~T(0));
}

template <typename T>
void BusWrite(uint32_t nAddr, T nValue)
{
    if (const CDeviceMapping* m = FindMapping(Map().m_aDevices, nAddr, sizeof(T))) {
        CWidth<T>::Write(*m->m_pDevice, nAddr - m->m_nBase, nValue);
        return;
    }
    if (uint8_t* p = FindMemory(nAddr, sizeof(T))) {
        CWidth<T>::Put(p, nValue);
        return;
    }
    ++Map().m_nUnmapped;
}

}  // namespace

// ---- CBusDevice: an absent register reads all ones; wider accesses compose big-endian ----

// A device that goes away never leaves a dangling mapping behind.
CBusDevice::~CBusDevice() { BusDetach(this); }

uint8_t CBusDevice::Read8(uint32_t) { return 0xFF; }
void CBusDevice::Write8(uint32_t, uint8_t) {}

uint16_t CBusDevice::Read16(uint32_t nOffset)
{
    const uint8_t aBytes[2] = {Read8(nOffset), Read8(nOffset + 1)};
    return GetBe16(aBytes);
}

void CBusDevice::Write16(uint32_t nOffset, uint16_t nValue)
{
    uint8_t aBytes[2];
    PutBe16(aBytes, nValue);
    Write8(nOffset, aBytes[0]);
    Write8(nOffset + 1, aBytes[1]);
}

uint32_t CBusDevice::Read32(uint32_t nOffset)
{
    return (uint32_t(Read16(nOffset)) << 16) | Read16(nOffset + 2);
}

void CBusDevice::Write32(uint32_t nOffset, uint32_t nValue)
{
    Write16(nOffset, uint16_t(nValue >> 16));
    Write16(nOffset + 2, uint16_t(nValue));
}

// ---- Registration ----

int BusAttach(uint32_t nBase, uint32_t nSize, CBusDevice* pDevice)
{
    if (pDevice == nullptr || !ValidRange(nBase, nSize) || !AddressRangeFree(nBase, nSize))
        return 0;
    Map().m_aDevices.push_back({nBase, nSize, pDevice});
    return 1;
}

int BusAttachDcr(uint32_t nFirst, uint32_t nCount, CBusDevice* pDevice)
{
    if (pDevice == nullptr || !ValidRange(nFirst, nCount))
        return 0;
    for (const CDeviceMapping& m : Map().m_aDcrDevices)
        if (Overlaps(m.m_nBase, m.m_nSize, nFirst, nCount))
            return 0;
    Map().m_aDcrDevices.push_back({nFirst, nCount, pDevice});
    return 1;
}

int BusAddMemory(uint32_t nBase, void* pMemory, uint32_t nSize)
{
    if (pMemory == nullptr || !ValidRange(nBase, nSize) || !AddressRangeFree(nBase, nSize))
        return 0;
    Map().m_aRegions.push_back({nBase, nSize, static_cast<uint8_t*>(pMemory)});
    return 1;
}

void BusDetach(CBusDevice* pDevice)
{
    auto isDevice = [pDevice](const CDeviceMapping& m) { return m.m_pDevice == pDevice; };
    CBusMap& map = Map();
    map.m_aDevices.erase(std::remove_if(map.m_aDevices.begin(), map.m_aDevices.end(), isDevice),
                         map.m_aDevices.end());
    map.m_aDcrDevices.erase(std::remove_if(map.m_aDcrDevices.begin(), map.m_aDcrDevices.end(), isDevice),
                            map.m_aDcrDevices.end());
}

void BusRemoveMemory(void* pMemory)
{
    std::vector<CMemoryRegion>& aRegions = Map().m_aRegions;
    aRegions.erase(std::remove_if(aRegions.begin(), aRegions.end(),
                                  [pMemory](const CMemoryRegion& r) { return r.m_pMemory == pMemory; }),
                   aRegions.end());
}

// ---- Address translation for DMA engines and descriptors ----

void* BusToHost(uint32_t nAddr, uint32_t nLen)
{
    // A zero-length range still has to start inside a region to have a host address.
    return FindMemory(nAddr, nLen == 0 ? 1 : nLen);
}

int HostToBus(const void* pHost, uint32_t& nAddr)
{
    const uintptr_t nHost = reinterpret_cast<uintptr_t>(pHost);
    for (const CMemoryRegion& r : Map().m_aRegions) {
        const uintptr_t nStart = reinterpret_cast<uintptr_t>(r.m_pMemory);
        if (nHost >= nStart && nHost - nStart < r.m_nSize) {
            nAddr = r.m_nBase + uint32_t(nHost - nStart);
            return 1;
        }
    }
    return 0;
}

// ---- Register access ----

uint8_t reg8(uint32_t nAddr) { return BusRead<uint8_t>(nAddr); }
uint16_t reg16(uint32_t nAddr) { return BusRead<uint16_t>(nAddr); }
uint32_t reg32(uint32_t nAddr) { return BusRead<uint32_t>(nAddr); }
void reg8(uint32_t nAddr, uint8_t nValue) { BusWrite<uint8_t>(nAddr, nValue); }
void reg16(uint32_t nAddr, uint16_t nValue) { BusWrite<uint16_t>(nAddr, nValue); }
void reg32(uint32_t nAddr, uint32_t nValue) { BusWrite<uint32_t>(nAddr, nValue); }

uint32_t BusReadDcr(uint32_t nDcr)
{
    if (const CDeviceMapping* m = FindMapping(Map().m_aDcrDevices, nDcr, 1))
        return m->m_pDevice->Read32(nDcr - m->m_nBase);
    ++Map().m_nUnmapped;
    return 0xFFFFFFFFu;
}

void BusWriteDcr(uint32_t nDcr, uint32_t nValue)
{
    if (const CDeviceMapping* m = FindMapping(Map().m_aDcrDevices, nDcr, 1)) {
        m->m_pDevice->Write32(nDcr - m->m_nBase, nValue);
        return;
    }
    ++Map().m_nUnmapped;
}

uint32_t BusUnmappedAccesses(void) { return Map().m_nUnmapped; }
