// platform/board/fpga.cpp: the simulated display FPGA and DMA channel 0.
#include "platform/board/fpga.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint16_t kHighByte = 0xFF00;
constexpr uint16_t kLowByte = 0x00FF;
constexpr uint8_t kRevisionMask = 0x0F;
constexpr uint32_t kByteShift = 8;
constexpr uint32_t kCountMask = 0xFFFF;   // the transfer count register is 16 bits
}  // namespace

CFpga::CFpga() : m_aFrame(fpga::kFrameMemorySize, 0), m_Dma(*this) {}

int CFpga::Attach(void)
{
    if (!BusAttach(fpga::kBase, fpga::kSize, this))
        return 0;
    if (!BusAttachDcr(dma::kDcrBase, dma::kDcrCount, &m_Dma)) {
        BusDetach(this);
        return 0;
    }
    return 1;
}

void CFpga::Detach(void)
{
    BusDetach(&m_Dma);
    BusDetach(this);
}

uint16_t CFpga::Read16(uint32_t nOffset)
{
    const uint32_t nRegister = nOffset & ~1u;
    if (nRegister == fpga::kMemoryMap)   // the logic echoes the module type flags
        return uint16_t((m_aRegs[Index(fpga::kControl)] & kHighByte) |
                        (m_aRegs[Index(fpga::kMemoryMap)] & kLowByte));
    return m_aRegs[Index(nRegister)];
}

void CFpga::Write16(uint32_t nOffset, uint16_t nValue)
{
    const uint32_t nRegister = nOffset & ~1u;
    if (nRegister == fpga::kMemoryMap || nRegister == fpga::kRevision)
        return;   // read-only: set by the loaded logic
    m_aRegs[Index(nRegister)] = nValue;
}

uint8_t CFpga::Read8(uint32_t nOffset)
{
    const uint16_t nWord = Read16(nOffset);
    return (nOffset & 1) ? uint8_t(nWord) : uint8_t(nWord >> kByteShift);
}

void CFpga::Write8(uint32_t nOffset, uint8_t nValue)
{
    const uint16_t nWord = m_aRegs[Index(nOffset & ~1u)];
    const uint16_t nNew = (nOffset & 1) ? uint16_t((nWord & kHighByte) | nValue)
                                        : uint16_t((nWord & kLowByte) | (nValue << kByteShift));
    Write16(nOffset, nNew);
}

void CFpga::SetLogic(uint8_t nMemoryMap, uint8_t nRevision, uint8_t nRefreshCode)
{
    m_aRegs[Index(fpga::kMemoryMap)] = nMemoryMap;
    m_aRegs[Index(fpga::kRevision)] =
        uint16_t((nRefreshCode << kByteShift) | (nRevision & kRevisionMask));
}

// Copies what lies in one memory region; a transfer past frame memory's end is cut there.
void CFpga::Transfer(uint32_t nSource, uint32_t nBytes)
{
    nBytes = std::min(nBytes, fpga::kFrameMemorySize);
    if (const void* pSource = BusToHost(nSource, nBytes))
        std::memcpy(m_aFrame.data(), pSource, nBytes);
    ++m_nTransfers;
    m_nLastTransferBytes = nBytes;
}

uint32_t CFpga::CDma::Read32(uint32_t nOffset)
{
    switch (nOffset + dma::kDcrBase) {
    case dma::kDcrControl: return m_nControl;
    case dma::kDcrTransferCount: return m_nCount;
    case dma::kDcrSource: return m_nSource;
    case dma::kDcrStatus: return m_nStatus;
    default: return 0;
    }
}

void CFpga::CDma::Write32(uint32_t nOffset, uint32_t nValue)
{
    switch (nOffset + dma::kDcrBase) {
    case dma::kDcrControl:
        m_nControl = nValue;
        if (nValue & dma::kControlEnable) {   // the transfer completes at once
            m_Fpga.Transfer(m_nSource, 2 * m_nCount);
            m_nStatus |= dma::kStatusTerminalCount0;
        }
        break;
    case dma::kDcrTransferCount: m_nCount = nValue & kCountMask; break;
    case dma::kDcrSource: m_nSource = nValue; break;
    case dma::kDcrStatus: m_nStatus &= ~nValue; break;
    default: break;
    }
}
