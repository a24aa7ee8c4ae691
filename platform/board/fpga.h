// platform/board/fpga.h: the simulated display FPGA: its 16-bit register window, the dual-port
// frame memory, and DMA channel 0, which copies the staging region into that memory when the
// firmware writes the channel control word. Tests and the frame viewer read the frame memory.
//
// Calling context: the CPU (register and DCR accesses); accessors from a test with the CPU idle.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

class CFpga : public CBusDevice {
public:
    CFpga();

    // Attaches the register window and the DMA DCRs. Returns 1, or 0 on overlap.
    [[nodiscard]] int Attach(void);
    void Detach(void);

    uint8_t Read8(uint32_t nOffset) override;
    void Write8(uint32_t nOffset, uint8_t nValue) override;
    uint16_t Read16(uint32_t nOffset) override;
    void Write16(uint32_t nOffset, uint16_t nValue) override;

    // What the loaded logic reports: the memory map (low byte of the map register), the logic
    // revision (0..15) and the refresh code.
    void SetLogic(uint8_t nMemoryMap, uint8_t nRevision, uint8_t nRefreshCode);

    const std::vector<uint8_t>& FrameMemory(void) const { return m_aFrame; }
    uint32_t Transfers(void) const { return m_nTransfers; }
    uint32_t LastTransferBytes(void) const { return m_nLastTransferBytes; }
    uint16_t Register(uint32_t nOffset) const { return m_aRegs[Index(nOffset)]; }

private:
    // DMA channel 0 on the DCR space.
    class CDma : public CBusDevice {
    public:
        explicit CDma(CFpga& fpga) : m_Fpga(fpga) {}
        uint32_t Read32(uint32_t nOffset) override;
        void Write32(uint32_t nOffset, uint32_t nValue) override;

    private:
        CFpga& m_Fpga;
        uint32_t m_nControl = 0;
        uint32_t m_nCount = 0;
        uint32_t m_nSource = 0;
        uint32_t m_nStatus = 0;
    };

    static constexpr uint32_t kRegisters = fpga::kSize / 2;
    static uint32_t Index(uint32_t nOffset) { return (nOffset % fpga::kSize) / 2; }
    void Transfer(uint32_t nSource, uint32_t nBytes);

    uint16_t m_aRegs[kRegisters] = {};
    std::vector<uint8_t> m_aFrame;
    uint32_t m_nTransfers = 0;
    uint32_t m_nLastTransferBytes = 0;
    CDma m_Dma;
};
