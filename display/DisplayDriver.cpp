// display/DisplayDriver.cpp: the FPGA display driver (see DisplayDriver.h).
#include "display/DisplayDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/LogManager.h"
#include "core/cacheop.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "display/LogicLoader.h"
#include "display/MemoryMap.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

namespace {

// A gamma in hundredths and the code the FPGA takes for it.
struct SGammaCode {
    uint16_t m_nGamma;
    uint16_t m_nCode;
};
// GammaCode matches exactly and does not round to a neighbour: 220 is absent and so gets
// kGammaCodeOther, although 215 and 225 are listed.
constexpr SGammaCode kGammaCodes[] = {
    {210, 0}, {215, 1}, {225, 15}, {230, 4}, {235, 5}, {240, 6}, {245, 7},
    {250, 8}, {255, 9}, {260, 10}, {265, 11}, {270, 12}, {275, 13},
};
constexpr uint16_t kGammaCodeOther = 14;

constexpr int kRefreshLow = 30;
constexpr int kRefreshMid = 60;
constexpr int kRefreshHigh = 120;
constexpr uint8_t kRefreshLowCodes[] = {30, 40, 50};
constexpr uint8_t kRefreshMidCodes[] = {60, 70, 80, 90, 100, 110};

// N is deduced from the array, so a code list can grow without a separate count to keep in step.
template <size_t N>
bool Contains(const uint8_t (&codes)[N], uint8_t nCode)
{
    for (uint8_t n : codes)
        if (n == nCode)
            return true;
    return false;
}

// The FPGA's registers as bus addresses.
constexpr uint32_t kFpgaControl = fpga::kBase + fpga::kControl;
constexpr uint32_t kFpgaWidth = fpga::kBase + fpga::kWidth;
constexpr uint32_t kFpgaHeight = fpga::kBase + fpga::kHeight;
constexpr uint32_t kFpgaGamma = fpga::kBase + fpga::kGamma;
constexpr uint32_t kFpgaMemoryMap = fpga::kBase + fpga::kMemoryMap;
constexpr uint32_t kFpgaWholeMap = fpga::kBase + fpga::kMemoryMapByte;
constexpr uint32_t kFpgaRevision = fpga::kBase + fpga::kRevision;
constexpr uint32_t kBoardModuleType = boardregs::kBase + boardregs::kModuleType;

// Poll limits count reads of the DMA status, not time, so the real wait depends on how fast the
// loop runs.
constexpr uint32_t kBlankPolls = 300000;
constexpr uint32_t kFramePolls = 1000000;
constexpr uint8_t kNibble = 0x0F;
constexpr uint8_t kByteBits = 8;
constexpr int kTransferPinPort = 0;
constexpr int kTransferPin = 18;    // high once a transfer was started
constexpr uint8_t kLargestMap = fpga::kMapSection;   // the largest map a display section's nibble holds
constexpr char kBoardTypedModule[] = "QN40131.RBF-003";
constexpr int kDecimal = 10;

}  // namespace

uint16_t CDisplayDriver::GammaCode(uint16_t nGamma)
{
    for (const SGammaCode& entry : kGammaCodes)
        if (entry.m_nGamma == nGamma)
            return entry.m_nCode;
    return kGammaCodeOther;
}

int CDisplayDriver::RefreshRateOfCode(uint8_t nCode)
{
    if (Contains(kRefreshLowCodes, nCode))
        return kRefreshLow;
    if (Contains(kRefreshMidCodes, nCode))
        return kRefreshMid;
    // A code in neither list counts as the high rate, 0 included.
    return kRefreshHigh;
}

uint16_t CDisplayDriver::GetFpgaColumns(void) const { return reg16(kFpgaWidth); }
uint16_t CDisplayDriver::GetFpgaRows(void) const { return reg16(kFpgaHeight); }

uint32_t CDisplayDriver::LargestLayoutBytes(int nRows, int nColumns, uint8_t nBytesPerPixel)
{
    const uint32_t nPlain = MemoryMapSize(0, nRows, nColumns, nBytesPerPixel).m_nExtent;
    uint32_t nLargest = nPlain;
    // A plain extent of 0 marks a refused geometry; the loop is then skipped and 0 is returned.
    // Otherwise each map is tried, because the map is only known once the logic has loaded.
    for (uint8_t nMap = 1; nMap <= kLargestMap && nPlain != 0; ++nMap)
        nLargest = std::max(nLargest, MemoryMapSize(nMap, nRows, nColumns, nBytesPerPixel).m_nExtent);
    return nLargest;
}

// Splits the text at its first dash: "QN40112.RBF-011" gives the name "QN40112.RBF" and type 11. A
// null text changes nothing.
void CDisplayDriver::SetModuleID(const char* pText)
{
    if (pText == nullptr)
        return;
    const char* pDash = std::strchr(pText, '-');
    // At most kModuleIdSize - 1 characters are kept, so the zero fill below leaves a terminator.
    const size_t nLength = std::min(pDash != nullptr ? size_t(pDash - pText) : std::strlen(pText),
                                    kModuleIdSize - 1);
    std::memset(m_szModuleId, 0, sizeof m_szModuleId);
    std::memcpy(m_szModuleId, pText, nLength);
    std::memcpy(m_szVersion, m_szModuleId, sizeof m_szVersion);
    if (pDash == nullptr)
        return;
    // The whole text must match, number included; the same name with another suffix takes its type
    // from that suffix.
    if (std::strcmp(pText, kBoardTypedModule) == 0) {
        m_nType = uint8_t((reg16(kBoardModuleType) >> boardregs::kModuleTypeShift) & boardregs::kModuleTypeBits);
        return;
    }
    // The type becomes the number's low nibble: a larger number cannot set the few-bits flag
    // 0x10, which this clears and Configure sets again from the depth.
    m_nType = uint8_t(std::strtol(pDash + 1, nullptr, kDecimal) & kNibble);
}

int CDisplayDriver::RefuseLogic(void) const
{
    (void)g_Log.AddEntry(logcode::kUnreadableFile, m_szModuleId);
    return 0;
}

int CDisplayDriver::Configure(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel,
                              uint16_t nGamma, int, int)
{
    // Drops the version suffix of an earlier Configure, so a refused call reports the bare name.
    std::memcpy(m_szVersion, m_szModuleId, sizeof m_szVersion);
    m_nBitsPerPixel = nBitsPerPixel;
    // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, and 1 bit gives 1. A depth of 0 would
    // give 0 and is raised to 1.
    m_nBytesPerPixel = uint8_t(std::max(1, (nBitsPerPixel + kByteBits - 1) / kByteBits));
    if (nBitsPerPixel >= 1 && nBitsPerPixel <= fpga::kFewBitsDepth)
        m_nType |= fpga::kTypeFewBits;
    else
        m_nType &= uint8_t(~fpga::kTypeFewBits);
    // Geometry comes from the configuration, the web or a Z40 peer: no layout may overrun the
    // staging region, whichever map the logic turns out to have.
    const uint32_t nLargest = LargestLayoutBytes(nRows, nColumns, m_nBytesPerPixel);
    // Forgetting the buffer makes DMA_Xfer do nothing until a later Configure accepts a geometry.
    if (pDmaBuffer == nullptr || nLargest == 0 || nLargest > kDmaStagingSize) {
        m_pDmaBuffer = nullptr;
        m_bLogicLoaded = false;
        return RefuseLogic();
    }
    m_pDmaBuffer = pDmaBuffer;
    // Every byte of the sign's pixels, not one a pixel: a wide sign is blank all the way down.
    const uint32_t nBlank = uint32_t(nRows) * uint32_t(nColumns) * m_nBytesPerPixel;
    std::memset(pDmaBuffer, 0, nBlank);
    (void)mon_pioclr(kTransferPinPort, kTransferPin);
    (void)mon_enawatchdog(0);   // programming the logic outlasts a watchdog period
    DMA_Xfer(nBlank);
    // The first transfer should finish before the second reprograms the same channel; the wait
    // gives up at its limit.
    WaitForTransfer(kBlankPolls);
    DMA_Xfer(nBlank);           // the FPGA memory is blank before the logic changes

    const int bLoaded = get_logic(m_szModuleId);
    std::memcpy(m_szVersion, m_szModuleId, sizeof m_szVersion);   // the fallback renames it
    // On again here: without the network nothing else would enable it for the whole run.
    (void)mon_enawatchdog(1);
    // The staging buffer stays set here, but the cleared flag makes CopyToDualPort and
    // TransferSections ignore their calls.
    if (!bLoaded) {
        m_bLogicLoaded = false;
        return RefuseLogic();
    }
    m_bLogicLoaded = true;
    const uint8_t nWholeMap = reg8(kFpgaWholeMap);
    reg16(kFpgaHeight, uint16_t(nRows));
    reg16(kFpgaWidth, uint16_t(nColumns));
    reg16(kFpgaControl, uint16_t(nWholeMap | (m_nType << fpga::kControlTypeShift)));
    SetGamma(nGamma);

    // The revision is appended to the bare name: a revision of 5 adds "-3.05". snprintf cuts the
    // suffix if a long name leaves too little room.
    const size_t nLength = std::strlen(m_szVersion);
    std::snprintf(m_szVersion + nLength, sizeof m_szVersion - nLength, "-3.%02d", reg16(kFpgaRevision) & fpga::kRevisionLogic);
    return 1;
}

void CDisplayDriver::SetBrightness(uint8_t nLevel)
{
    // The level replaces only the brightness bits; the rest is written back from what the map
    // register reads.
    reg16(kFpgaControl, uint16_t((reg16(kFpgaMemoryMap) & ~fpga::kControlBrightness) | nLevel));
}

void CDisplayDriver::SetGamma(uint16_t nGamma) { reg16(kFpgaGamma, GammaCode(nGamma)); }

int CDisplayDriver::GetRefreshRate(void) const
{
    return RefreshRateOfCode(uint8_t(reg16(kFpgaRevision) >> fpga::kRevisionRefreshShift));
}

uint8_t CDisplayDriver::GetMemoryMap(int nSection) const
{
    const uint16_t nMaps = reg16(kFpgaMemoryMap);
    if (nSection == 1)
        return uint8_t(nMaps & fpga::kMapSection);
    if (nSection == 2)
        return uint8_t((nMaps >> fpga::kMapSecondShift) & fpga::kMapSection);
    return reg8(kFpgaWholeMap);
}

// Returns when channel 0 reports its terminal count or when the polls run out; the caller is not
// told which.
void CDisplayDriver::WaitForTransfer(uint32_t nPolls) const
{
    for (uint32_t n = 0; n < nPolls; ++n)
        if (mon_getdcr(dma::kDcrStatus) & dma::kStatusTerminalCount0)
            return;
}

void CDisplayDriver::DMA_Xfer(uint32_t nBytes)
{
    uint32_t nSource = 0;
    // Without a buffer, or with one that has no bus address, no transfer is started.
    if (m_pDmaBuffer == nullptr || !HostToBus(m_pDmaBuffer, nSource))
        return;
    // Writing the bit clears it, so the next WaitForTransfer sees this transfer's end and not the
    // previous one's.
    mon_setdcr(dma::kDcrStatus, dma::kStatusTerminalCount0);
    // The DMA reads memory, not the cache, so the pixels must be written out before the channel
    // starts.
    cache_flush();
    mon_setdcr(dma::kDcrSource, nSource);
    // The channel counts 16-bit units: 5 bytes become 3 units.
    mon_setdcr(dma::kDcrTransferCount, (nBytes + 1) / 2);   // an odd count keeps its last byte
    // Every other channel's leftover status is cleared; channel 0's stays.
    mon_setdcr(dma::kDcrStatus, mon_getdcr(dma::kDcrStatus) & ~dma::kStatusChannel0);
    // This write starts the channel, so source and count must be set before it.
    mon_setdcr(dma::kDcrControl, dma::kControlFrameTransfer);
    (void)mon_pioset(kTransferPinPort, kTransferPin);
}

void CDisplayDriver::TransferSections(void)
{
    if (!m_bLogicLoaded)
        return;
    DMA_Xfer(m_nAccumulated);
    // Zeroed so that bytes already sent are not counted into the next transfer.
    m_nAccumulated = 0;
}

int CDisplayDriver::CopyToDualPort(const uint8_t* pPixels, int nHeight, int nWidth, int nSection)
{
    if (!m_bLogicLoaded)
        return 1;
    // The previous transfer may still be reading the staging region that this copy is about to
    // overwrite.
    WaitForTransfer(kFramePolls);   // then go on regardless
    if (m_pDmaBuffer == nullptr || pPixels == nullptr)
        return 0;
    // A whole frame or a first section starts at the top of the region; a second section continues
    // where the first ended.
    if (nSection != 2) {
        m_nWritePosition = 0;
        m_nAccumulated = 0;
    }
    SMemoryMapSize size;
    if (!MemoryMapCopy(GetMemoryMap(nSection), pPixels, nHeight, nWidth, m_nBytesPerPixel,
                       m_pDmaBuffer + m_nWritePosition, kDmaStagingSize - m_nWritePosition, &size))
        return 0;
    // Position and byte count advance separately, since a layout reports both; a refused copy
    // changes neither.
    m_nWritePosition += size.m_nAdvance;
    m_nAccumulated += size.m_nCount;
    // A first section is held back so that both sections go out in one transfer: counts of 2048
    // and 2048 are sent as 4096 bytes from the region's start.
    if (nSection != 1) {
        DMA_Xfer(m_nAccumulated);
        m_nAccumulated = 0;
    }
    return 1;
}
