// platform/board/fpga.h: the simulated display FPGA: its 16-bit register window, the dual-port
// frame memory, DMA channel 0 (which copies the staging region into that memory when the
// firmware writes the channel control word), the logic it was programmed with, and the sign
// image rebuilt from frame memory under the logic's memory map: what the LEDs show, as brightly
// as the control register's brightness drives them.
//
// Logic files: a stand-in logic image the program carries begins with a text line
//   "J4 STAND-IN LOGIC <name> REV <0..15> MAP <map> REFRESH <code> DEPTH <bits>"
// whose values the programmed FPGA reports (revision, memory map, refresh code) and drives
// (bits per pixel of the LEDs). Any other .RBF file is taken as a logic of revision 15 with map 0,
// refresh code 60 and 8 bits per pixel; a name not ending in ".RBF" is refused.
// The plain maps (0, above 13) carry the depth's whole pixels, the reordering maps one byte each
// (a logic of a depth above 8 on such a map shows only each pixel's low byte). While control
// holds fpga::kControlFewBits (the driver's flag of 1 to 3 bits a pixel) every logic reads one
// byte a pixel, bit 0 red, bit 1 green, bit 2 blue.
//
// Calling context: the CPU (register and DCR accesses, programming through the monitor); the
// accessors from a test, or from the host program's tick hook, with the firmware not mid-access.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

// What a programmed logic reports and drives.
struct SFpgaLogic {
    uint8_t m_nMemoryMap = 0;
    uint8_t m_nRevision = 0;        // 0..15
    uint8_t m_nRefreshCode = 0;
    uint8_t m_nBitsPerPixel = 8;    // of the LEDs: 1..3 colour bits, 6 mono, 8 red and green
                                    // nibbles, 15 RGB 5:5:5, 24 RGB 8:8:8
};

// A rebuilt image: row-major pixels of BytesPerPixel() bytes, least significant byte first (as
// the display engine keeps them), and the brightness the LEDs show them at.
struct SFpgaImage {
    int m_nHeight = 0;
    int m_nWidth = 0;
    uint8_t m_nBitsPerPixel = 8;
    uint8_t m_nBrightness = fpga::kFullBrightness;   // percent, 0..100 (control bits 7..0)
    std::vector<uint8_t> m_aPixels;
    uint8_t BytesPerPixel(void) const { return uint8_t((m_nBitsPerPixel + 7) / 8); }
};

// The LED colour of one pixel value of a depth, 8 bits a channel.
struct SLedColour {
    uint8_t m_nRed;
    uint8_t m_nGreen;
    uint8_t m_nBlue;
};
// As the LEDs show the pixel when driven at nBrightness percent (above 100: full): each channel
// scaled by it, rounded.
SLedColour FpgaLedColour(uint32_t nPixel, uint8_t nBitsPerPixel, uint8_t nBrightness);

// Reads a logic file from flash: fills *pData and returns 1, or 0 when there is no such file.
typedef int (*FpgaLogicReader)(const char* pName, std::vector<uint8_t>* pData);

class CFpga : public CBusDevice {
public:
    CFpga();

    // Attaches the register window and the DMA DCRs. Returns 1, or 0 on overlap.
    [[nodiscard]] int Attach(void);
    void Detach(void);
    // Power-on: registers 0, frame memory blank, no logic, no transfers counted. The reader stays.
    void Reset(void);

    uint8_t Read8(uint32_t nOffset) override;
    void Write8(uint32_t nOffset, uint8_t nValue) override;
    uint16_t Read16(uint32_t nOffset) override;
    void Write16(uint32_t nOffset, uint16_t nValue) override;

    // Where logic files come from (the monitor's flash); null: every .RBF name is a plain logic.
    void SetLogicReader(FpgaLogicReader pfnReader) { m_pfnReader = pfnReader; }
    // Programs the FPGA with the logic file pName. Returns 0, 1 for a name not ending in ".RBF",
    // 2 for a file the reader does not find.
    [[nodiscard]] int Program(const char* pName);
    // What a logic image's bytes program: the stand-in's values, or the plain logic.
    static SFpgaLogic LogicOfImage(const uint8_t* pData, size_t nSize);
    // Takes on a logic directly (tests).
    void SetLogic(const SFpgaLogic& logic);
    const SFpgaLogic& Logic(void) const { return m_Logic; }
    // The bits per pixel the LEDs take now: the logic's, or fpga::kFewBitsDepth under the flag.
    uint8_t LedBitsPerPixel(void) const;
    // The brightness the LEDs are driven at now, percent (control bits 7..0, at most 100).
    uint8_t LedBrightness(void) const;
    bool IsProgrammed(void) const { return m_bProgrammed; }

    const std::vector<uint8_t>& FrameMemory(void) const { return m_aFrame; }
    uint32_t Transfers(void) const { return m_nTransfers; }
    uint32_t LastTransferBytes(void) const { return m_nLastTransferBytes; }
    uint16_t Register(uint32_t nOffset) const { return m_aRegs[Index(nOffset)]; }

    // The whole sign as the LEDs show it: the height and width registers' geometry, the logic's
    // map and depth, frame memory from its start, the control register's brightness. Returns 1,
    // or 0 when the geometry registers hold none (0, before the driver configured them) or the
    // layout does not fit frame memory.
    [[nodiscard]] int SignImage(SFpgaImage* pImage) const;
    // One area of frame memory: an h x w image in map nMap of the logic's depth at nOffset
    // (display sections, tests), at the control register's brightness. Same results.
    [[nodiscard]] int AreaImage(uint8_t nMap, int nHeight, int nWidth, uint32_t nOffset, SFpgaImage* pImage) const;

private:
    // DMA channel 0 on the DCR space.
    class CDma : public CBusDevice {
    public:
        explicit CDma(CFpga& fpga) : m_Fpga(fpga) {}
        uint32_t Read32(uint32_t nOffset) override;
        void Write32(uint32_t nOffset, uint32_t nValue) override;
        void Reset(void);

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
    SFpgaLogic m_Logic;
    bool m_bProgrammed = false;
    FpgaLogicReader m_pfnReader = nullptr;
    CDma m_Dma;
};

// The board's display FPGA: attached to the bus by the board's first BoardReset (board.h) and
// reset with the board.
CFpga& BoardFpga(void);
// Wires the monitor's FPGA programming (mon_progepld, BoardProgramEpld) to the board's FPGA,
// which reads logic files with pfnReader (null: every .RBF name is a plain logic). The host
// program does this at start; tests that load logic do it themselves.
void BoardWireFpga(FpgaLogicReader pfnReader);

// Registers the firmware's DMA staging region pStaging (nSize bytes) with the bus at
// fpga::kStagingBusBase, where the board has it, so DMA channel 0 can read it. Returns 1 (also
// when it is registered already), or 0 when another region holds that address.
[[nodiscard]] int FpgaAddStaging(void* pStaging, uint32_t nSize);
