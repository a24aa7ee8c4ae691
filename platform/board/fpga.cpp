// platform/board/fpga.cpp: the simulated display FPGA and DMA channel 0.
#include "platform/board/fpga.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/board/fpga_maps.h"

namespace {
// Models the display FPGA as a bus device with 16-bit registers and frame memory, and turns that
// memory into the picture the LEDs would show. Firmware writes a source and a count to the DMA
// device, then a control word whose enable bit makes it call Transfer, which fills frame memory.
// Program or SetLogic chooses the memory map and depth; SignImage and AreaImage combine these with
// the control register to rebuild the pixels. Registers, frame memory and logic live in CFpga,
// which the DMA device reaches through a reference.
constexpr uint16_t kHighByte = 0xFF00;
constexpr uint16_t kLowByte = 0x00FF;
constexpr uint8_t kRevisionMask = 0x0F;
constexpr uint32_t kByteShift = 8;
constexpr uint32_t kCountMask = 0xFFFF;   // the transfer count register is 16 bits
constexpr uint8_t kOneByteDepth = 8;       // the deepest pixel a reordering map carries

constexpr char kStandInTag[] = "J4 STAND-IN LOGIC ";
constexpr size_t kStandInLineMax = 128;
constexpr char kLogicSuffix[] = ".RBF";
constexpr SFpgaLogic kPlainLogic = {0, 15, 60, 8};
constexpr int kProgramBadName = 1;
constexpr int kProgramNoFile = 2;

// The comparison is case-sensitive, and the strict length test refuses a bare ".RBF" with nothing
// before the suffix.
bool HasLogicSuffix(const char* pName)
{
    const size_t nLength = std::strlen(pName);
    const size_t nSuffix = sizeof kLogicSuffix - 1;
    return nLength > nSuffix && std::strcmp(pName + nLength - nSuffix, kLogicSuffix) == 0;
}

// Scales an n-bit channel value to 8 bits.
uint8_t Channel(uint32_t nValue, int nBits)
{
    const uint32_t nMax = (1u << nBits) - 1;
    // Masking first lets callers pass a shifted value with other channels' bits still above it.
    // The top code maps to exactly 255, and values between round down: nibble 8 gives 8 * 255 / 15
    // = 136.
    return uint8_t((nValue & nMax) * 255 / nMax);
}

// The colour of one pixel value at full drive.
SLedColour FullColour(uint32_t v, uint8_t nBitsPerPixel)
{
    constexpr int kMonoBits = 6, kNibble = 4, kFive = 5, kByte = 8;
    switch (nBitsPerPixel) {
    case 1: case 2: case 3:   // bit 0 red, bit 1 green, bit 2 blue
        return {uint8_t((v & 1) ? 255 : 0), uint8_t((v & 2) ? 255 : 0), uint8_t((v & 4) ? 255 : 0)};
    case 6: {                 // one colour: amber LEDs
        const uint8_t nLevel = Channel(v, kMonoBits);
        return {nLevel, uint8_t(nLevel * 3 / 4), 0};
    }
    case 15: return {Channel(v >> (2 * kFive), kFive), Channel(v >> kFive, kFive), Channel(v, kFive)};
    case 24: return {uint8_t(v >> (2 * kByte)), uint8_t(v >> kByte), uint8_t(v)};
    default:                  // red nibble over green nibble
        return {Channel(v >> kNibble, kNibble), Channel(v, kNibble), 0};
    }
}

// Adding half the divisor rounds to nearest: 255 at 50 percent is (12750 + 50) / 100 = 128. The
// product is taken in 32 bits, and the result fits a byte because the caller handles 100 percent
// and above itself.
uint8_t Dimmed(uint8_t nChannel, uint8_t nBrightness)
{
    return uint8_t((uint32_t(nChannel) * nBrightness + fpga::kFullBrightness / 2) / fpga::kFullBrightness);
}

}  // namespace

SLedColour FpgaLedColour(uint32_t v, uint8_t nBitsPerPixel, uint8_t nBrightness)
{
    const SLedColour full = FullColour(v, nBitsPerPixel);
    if (nBrightness >= fpga::kFullBrightness)
        return full;
    return {Dimmed(full.m_nRed, nBrightness), Dimmed(full.m_nGreen, nBrightness), Dimmed(full.m_nBlue, nBrightness)};
}

// Frame memory gets its full size here and Reset only refills it; Transfer relies on that when it
// copies up to kFrameMemorySize bytes.
CFpga::CFpga() : m_aFrame(fpga::kFrameMemorySize, 0), m_Dma(*this) {}

void CFpga::Reset(void)
{
    std::fill(std::begin(m_aRegs), std::end(m_aRegs), 0);
    std::fill(m_aFrame.begin(), m_aFrame.end(), 0);
    m_nTransfers = 0;
    m_nLastTransferBytes = 0;
    m_Logic = SFpgaLogic();
    m_bProgrammed = false;
    m_Dma.Reset();
}

SFpgaLogic CFpga::LogicOfImage(const uint8_t* pData, size_t nSize)
{
    const size_t nTag = sizeof kStandInTag - 1;
    // The size test comes before memcmp, so a null or short image, including the empty one Program
    // passes when no reader is set, ends as the plain logic.
    if (pData == nullptr || nSize < nTag || std::memcmp(pData, kStandInTag, nTag) != 0)
        return kPlainLogic;
    // The image bytes carry no terminator, so a bounded copy gives sscanf a string that ends.
    const std::string sLine(reinterpret_cast<const char*>(pData), std::min(nSize, kStandInLineMax));
    unsigned nRevision = 0, nMap = 0, nRefresh = 0, nBits = 0;
    // The name is skipped by %*s and not counted, so a complete line yields 4. A missing field or
    // an out-of-range value rejects the whole line; the limits also keep the narrowing casts below
    // from losing bits.
    if (std::sscanf(sLine.c_str() + nTag, "%*s REV %u MAP %u REFRESH %u DEPTH %u", &nRevision, &nMap, &nRefresh,
                    &nBits) != 4 ||
        nRevision > kRevisionMask || nMap > 0xFF || nRefresh > 0xFF || nBits < 1 || nBits > 24)
        return kPlainLogic;
    return {uint8_t(nMap), uint8_t(nRevision), uint8_t(nRefresh), uint8_t(nBits)};
}

int CFpga::Program(const char* pName)
{
    if (pName == nullptr || !HasLogicSuffix(pName))
        return kProgramBadName;
    std::vector<uint8_t> image;
    // A failed read returns before SetLogic, so the previously loaded logic and its registers stay
    // in force.
    if (m_pfnReader != nullptr && !m_pfnReader(pName, &image))
        return kProgramNoFile;
    SetLogic(LogicOfImage(image.data(), image.size()));
    return 0;
}

int CFpga::SignImage(SFpgaImage* pImage) const
{
    return AreaImage(m_Logic.m_nMemoryMap, m_aRegs[Index(fpga::kHeight)], m_aRegs[Index(fpga::kWidth)], 0, pImage);
}

int CFpga::AreaImage(uint8_t nMap, int nHeight, int nWidth, uint32_t nOffset, SFpgaImage* pImage) const
{
    // The offset test also keeps the size left after nOffset from wrapping below zero. Fresh
    // registers hold 0 for height and width, which fails here.
    if (pImage == nullptr || nOffset >= m_aFrame.size() || nHeight < 1 || nWidth < 1 || nHeight > fpga::kMaxSide ||
        nWidth > fpga::kMaxSide)
        return 0;
    SFpgaImage image;
    image.m_nHeight = nHeight;
    image.m_nWidth = nWidth;
    image.m_nBitsPerPixel = LedBitsPerPixel();
    image.m_nBrightness = LedBrightness();
    // The plain maps carry the LEDs' whole pixels, the reordered ones one byte a pixel.
    const bool bPlain = FpgaIsPlainMap(nMap);
    // At depth 15 a plain map takes (15 + 7) / 8 = 2 bytes a pixel, while a reordered map takes 1
    // and its reported depth drops to 8, so BytesPerPixel() still matches the buffer.
    const uint8_t nBytes = bPlain ? image.BytesPerPixel() : 1;
    if (!bPlain)
        image.m_nBitsPerPixel = std::min(image.m_nBitsPerPixel, kOneByteDepth);
    image.m_aPixels.assign(size_t(nHeight) * size_t(nWidth) * nBytes, 0);
    // Building into a local image leaves *pImage unchanged when the layout does not fit.
    if (!FpgaRebuildImage(nMap, m_aFrame.data() + nOffset, m_aFrame.size() - nOffset, nHeight, nWidth, nBytes,
                          image.m_aPixels.data()))
        return 0;
    *pImage = std::move(image);
    return 1;
}

uint8_t CFpga::LedBitsPerPixel(void) const
{
    return (m_aRegs[Index(fpga::kControl)] & fpga::kControlFewBits) != 0 ? fpga::kFewBitsDepth : m_Logic.m_nBitsPerPixel;
}

uint8_t CFpga::LedBrightness(void) const
{
    const uint8_t nLevel = uint8_t(m_aRegs[Index(fpga::kControl)] & fpga::kControlBrightness);
    return nLevel > fpga::kFullBrightness ? fpga::kFullBrightness : nLevel;
}

int CFpga::Attach(void)
{
    if (!BusAttach(fpga::kBase, fpga::kSize, this))
        return 0;
    if (!BusAttachDcr(dma::kDcrBase, dma::kDcrCount, &m_Dma)) {
        // Undoes the first attachment, so a failed Attach leaves neither device on the bus.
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
    // With control 0x1264 and map 5 this reads 0x1205. The echo is formed on each read, so
    // Register() shows the stored word without it.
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
    // Merges into the stored word so the other byte survives: 0x56 written at offset 1 turns
    // 0x1234 into 0x1256. Write16 then drops the result for the read-only registers.
    const uint16_t nWord = m_aRegs[Index(nOffset & ~1u)];
    const uint16_t nNew = (nOffset & 1) ? uint16_t((nWord & kHighByte) | nValue)
                                        : uint16_t((nWord & kLowByte) | (nValue << kByteShift));
    Write16(nOffset, nNew);
}

void CFpga::SetLogic(const SFpgaLogic& logic)
{
    m_Logic = logic;
    m_Logic.m_nRevision &= kRevisionMask;
    m_bProgrammed = true;
    // Stored directly, because Write16 ignores these two registers. Refresh code 60 with revision
    // 15 gives 0x3C0F.
    m_aRegs[Index(fpga::kMemoryMap)] = logic.m_nMemoryMap;
    m_aRegs[Index(fpga::kRevision)] = uint16_t((logic.m_nRefreshCode << kByteShift) | m_Logic.m_nRevision);
}

// Copies what lies in one memory region; a transfer past frame memory's end is cut there.
void CFpga::Transfer(uint32_t nSource, uint32_t nBytes)
{
    // The largest count, 65535 units, asks for 131070 bytes, more than the 98304 of frame memory.
    nBytes = std::min(nBytes, fpga::kFrameMemorySize);
    if (const void* pSource = BusToHost(nSource, nBytes))
        std::memcpy(m_aFrame.data(), pSource, nBytes);
    // Counted even when the source has no host memory and nothing was copied. Each copy starts at
    // the beginning of frame memory.
    ++m_nTransfers;
    m_nLastTransferBytes = nBytes;
}

void CFpga::CDma::Reset(void)
{
    m_nControl = 0;
    m_nCount = 0;
    m_nSource = 0;
    m_nStatus = 0;
}

uint32_t CFpga::CDma::Read32(uint32_t nOffset)
{
    // Adding the base back lets the cases use DCR numbers: offset 0x20 is the status register,
    // 0x120.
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
            // Source and count must be written before the enabling control word, since the copy
            // uses their values at this moment. The enable bit stays stored, and each further
            // write with it set copies again.
            m_Fpga.Transfer(m_nSource, 2 * m_nCount);
            m_nStatus |= dma::kStatusTerminalCount0;
        }
        break;
    case dma::kDcrTransferCount: m_nCount = nValue & kCountMask; break;
    case dma::kDcrSource: m_nSource = nValue; break;
    // Writing 1 clears a bit, so terminal count stays set until the firmware acknowledges it.
    case dma::kDcrStatus: m_nStatus &= ~nValue; break;
    default: break;
    }
}

int FpgaAddStaging(void* pStaging, uint32_t nSize)
{
    uint32_t nAddress = 0;
    // Makes a repeated call succeed without registering the region twice.
    if (HostToBus(pStaging, nAddress) && nAddress == fpga::kStagingBusBase)
        return 1;
    return BusAddMemory(fpga::kStagingBusBase, pStaging, nSize);
}
