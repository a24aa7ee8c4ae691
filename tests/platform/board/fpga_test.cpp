// Tests of the simulated display FPGA: its register window, the DMA channel that fills its frame
// memory, programming with logic files, how its logic reads each memory map, and LED colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/fpga.h"
#include "platform/board/fpga_maps.h"

namespace {

// Logic files the test's flash holds.
std::vector<std::pair<std::string, std::string>> g_aFiles;
// Matches the name exactly, case included. An unknown name returns 0 and leaves pData as it was.
int ReadTestLogic(const char* pName, std::vector<uint8_t>* pData)
{
    for (const auto& file : g_aFiles)
        if (file.first == pName) {
            pData->assign(file.second.begin(), file.second.end());
            return 1;
        }
    return 0;
}

// The FPGA and the bus belong to the board and outlive each test, so SetUp brings them back to the
// reset state and TearDown takes out what points into the fixture.
class FpgaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        // The bus keeps using this buffer rather than a copy: tests fill m_aStaging after this
        // call and the transfer still sees their bytes. The vector must therefore not be resized
        // while it is registered.
        ASSERT_EQ(1, FpgaAddStaging(m_aStaging.data(), uint32_t(m_aStaging.size())));
        g_aFiles.clear();
    }
    void TearDown() override
    {
        // Must come before the fixture is destroyed, because the vector's buffer is freed with it
        // and the bus would be left with a dangling address.
        BusRemoveMemory(m_aStaging.data());
        BoardSetEpldProgrammer(nullptr);
        BoardFpga().SetLogicReader(nullptr);
    }
    // Runs one transfer from the start of the staging region to frame memory. The control word
    // goes last because writing it starts the copy, so source and count must already be in place.
    void StartTransfer(uint32_t nBytes)
    {
        // Writing the bit as 1 clears it, so a terminal count seen afterwards belongs to this
        // transfer.
        BusWriteDcr(dma::kDcrStatus, dma::kStatusTerminalCount0);
        BusWriteDcr(dma::kDcrSource, fpga::kStagingBusBase);
        // The channel counts 16-bit units: 64 bytes are written as 32. An odd nBytes would lose
        // its last byte in the division.
        BusWriteDcr(dma::kDcrTransferCount, nBytes / 2);
        BusWriteDcr(dma::kDcrControl, 0x878827E0);
    }

    CFpga& m_Fpga = BoardFpga();
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(fpga::kFrameMemorySize, 0);
};

// The map register is put together from two sources: its high byte comes from the control register
// and its low byte from the loaded logic. With control 0x1B40 and map 13 it reads 0x1B0D.
TEST_F(FpgaTest, RegistersReadBackAndTheLogicReportsItsMapAndRevision)
{
    reg16(fpga::kBase + fpga::kWidth, 256);
    reg16(fpga::kBase + fpga::kHeight, 64);
    reg16(fpga::kBase + fpga::kControl, 0x1B40);
    // The fields are map, revision, refresh code and bits per pixel. Only the low four bits of the
    // revision reach the register: 0x25 reads back as 5, below the refresh code 60 in the high
    // byte.
    m_Fpga.SetLogic({13, 0x25, 60, 8});
    EXPECT_EQ(256, reg16(fpga::kBase + fpga::kWidth));
    EXPECT_EQ(64, reg16(fpga::kBase + fpga::kHeight));
    EXPECT_EQ(0x1B0D, reg16(fpga::kBase + fpga::kMemoryMap)) << "control's high byte echoed";
    EXPECT_EQ(13, reg8(fpga::kBase + fpga::kMemoryMap + 1));
    EXPECT_EQ((60 << 8) | 5, reg16(fpga::kBase + fpga::kRevision));

    reg16(fpga::kBase + fpga::kMemoryMap, 0xFFFF);   // read-only
    // The registers are big-endian, so the byte at the odd address is the low one: 0x1B40 becomes
    // 0x1B7F and the high byte stays.
    reg8(fpga::kBase + fpga::kControl + 1, 0x7F);    // brightness byte alone
    EXPECT_EQ(0x1B0D, reg16(fpga::kBase + fpga::kMemoryMap));
    EXPECT_EQ(0x1B7F, reg16(fpga::kBase + fpga::kControl));

    // A board reset drops the logic together with the registers, which is why the revision reads 0
    // afterwards and not the loaded value.
    BoardReset();
    EXPECT_EQ(0, reg16(fpga::kBase + fpga::kControl));
    EXPECT_EQ(0, reg16(fpga::kBase + fpga::kRevision));
    EXPECT_FALSE(m_Fpga.IsProgrammed());
}

TEST_F(FpgaTest, ControlWordCopiesTheStagingRegionAndSetsTerminalCount)
{
    // Counting from 1 keeps every source byte different from the zeros that frame memory holds
    // after a reset.
    for (size_t i = 0; i < 64; ++i)
        m_aStaging[i] = uint8_t(i + 1);
    StartTransfer(64);
    EXPECT_EQ(1u, m_Fpga.Transfers());
    EXPECT_EQ(64u, m_Fpga.LastTransferBytes());
    EXPECT_EQ(std::vector<uint8_t>(m_aStaging.begin(), m_aStaging.begin() + 64),
              std::vector<uint8_t>(m_Fpga.FrameMemory().begin(), m_Fpga.FrameMemory().begin() + 64));
    EXPECT_EQ(0, m_Fpga.FrameMemory()[64]) << "only the count is copied";
    EXPECT_NE(0u, BusReadDcr(dma::kDcrStatus) & dma::kStatusTerminalCount0);
    BusWriteDcr(dma::kDcrStatus, dma::kStatusTerminalCount0);
    EXPECT_EQ(0u, BusReadDcr(dma::kDcrStatus) & dma::kStatusTerminalCount0);
    EXPECT_EQ(1, FpgaAddStaging(m_aStaging.data(), uint32_t(m_aStaging.size()))) << "already registered";
}

// No memory is registered at this source address. The comparison with all zeros also depends on
// the reset in SetUp having cleared what earlier tests copied.
TEST_F(FpgaTest, TransferFromOutsideMemoryLeavesFrameMemoryAlone)
{
    BusWriteDcr(dma::kDcrSource, 0x7FFF0000);
    BusWriteDcr(dma::kDcrTransferCount, 16);
    BusWriteDcr(dma::kDcrControl, dma::kControlEnable);
    EXPECT_EQ(std::vector<uint8_t>(fpga::kFrameMemorySize, 0), m_Fpga.FrameMemory());
}

TEST_F(FpgaTest, ProgrammingTakesTheStandInsValuesOrAPlainLogic)
{
    const struct {
        const char* m_szName;
        const char* m_szContent;   // null: no such file
        int m_nResult;
        SFpgaLogic m_Logic;
    } cases[] = {
        {"QN40126.RBF", "J4 STAND-IN LOGIC QN40126.RBF REV 6 MAP 3 REFRESH 60 DEPTH 8\n", 0, {3, 6, 60, 8}},
        {"QN40142.RBF", "J4 STAND-IN LOGIC QN40142.RBF REV 12 MAP 0 REFRESH 120 DEPTH 15\n", 0, {0, 12, 120, 15}},
        {"OTHER.RBF", "\xFF\xFF\x00 a real bitstream", 0, {0, 15, 60, 8}},
        {"BROKEN.RBF", "J4 STAND-IN LOGIC BROKEN.RBF REV 99 MAP 1 REFRESH 60 DEPTH 8\n", 0, {0, 15, 60, 8}},
        {"MISSING.RBF", nullptr, 2, {}},
        {"QN40126.BIN", "J4 STAND-IN LOGIC QN40126.RBF REV 6 MAP 3 REFRESH 60 DEPTH 8\n", 1, {}},
    };
    // Wired once for all cases, so the wiring has to survive the BoardReset at the start of each
    // one.
    BoardWireFpga(&ReadTestLogic);
    for (const auto& c : cases)
        if (c.m_szContent != nullptr)
            g_aFiles.emplace_back(c.m_szName, c.m_szContent);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // Without this reset a refused case would still find the logic of the case before it, and
        // IsProgrammed would be true.
        BoardReset();
        ASSERT_EQ(c.m_nResult, BoardProgramEpld(c.m_szName));
        EXPECT_EQ(c.m_nResult == 0, m_Fpga.IsProgrammed());
        if (c.m_nResult != 0)
            continue;
        EXPECT_EQ(c.m_Logic.m_nMemoryMap, reg8(fpga::kBase + fpga::kMemoryMap + 1));
        EXPECT_EQ((c.m_Logic.m_nRefreshCode << 8) | c.m_Logic.m_nRevision, reg16(fpga::kBase + fpga::kRevision));
        EXPECT_EQ(c.m_Logic.m_nBitsPerPixel, m_Fpga.Logic().m_nBitsPerPixel);
    }
}

// Frame memory bytes numbered from 1, so each rebuilt pixel names the byte it came from.
std::vector<uint8_t> NumberedFrame(size_t nSize)
{
    // The numbers wrap after 255, so byte 255 holds 0 and byte 256 holds 1 again. Expected values
    // must stay clear of that to name one byte.
    std::vector<uint8_t> frame(nSize);
    for (size_t i = 0; i < nSize; ++i)
        frame[i] = uint8_t(i + 1);
    return frame;
}

// Worked example for map 1 with 16 rows: rows 0 to 7 take bytes 1, 3, 5 up to 15 and rows 8 to 15
// take 2, 4, 6 up to 16. With 20 rows the last four do not fill a band and come out as 0. Map 2
// does the same with bands of four rows, map 5 with bands of seven.
TEST(FpgaMaps, EachMapReadsItsPixelsFromTheirFrameMemoryBytes)
{
    const struct {
        const char* m_szName;
        uint8_t m_nMap;
        int m_nHeight;
        int m_nWidth;
        uint8_t m_nBytesPerPixel;
        std::vector<uint8_t> m_Pixels;   // frame byte (1-based) of each pixel, 0 not carried
    } cases[] = {
        {"plain", 0, 2, 3, 1, {1, 2, 3, 4, 5, 6}},
        {"plain, two bytes a pixel", 15, 1, 2, 2, {1, 2, 3, 4}},
        {"map 1, two bands by byte pairs", 1, 16, 1, 1, {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16}},
        {"map 1, one band made two", 1, 10, 1, 1, {1, 3, 5, 7, 9, 11, 13, 15, 2, 4}},
        {"map 1, rows past the whole bands", 1, 20, 1, 1,
         {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16, 0, 0, 0, 0}},
        {"map 2, partial last band", 2, 6, 1, 1, {1, 3, 5, 7, 2, 4}},
        {"map 5, even bands then odd", 5, 14, 1, 1, {1, 3, 5, 7, 9, 11, 13, 2, 4, 6, 8, 10, 12, 14}},
        {"map 11, eight rows", 11, 8, 1, 1, {1, 3, 5, 7, 9, 11, 13, 15}},
        {"map 12, two column bands", 12, 32, 1, 1,
         {1, 2, 5, 6, 9, 10, 13, 14, 17, 18, 21, 22, 25, 26, 29, 30,
          3, 4, 7, 8, 11, 12, 15, 16, 19, 20, 23, 24, 27, 28, 31, 32}},
        {"map 13, band pair", 13, 16, 1, 1, {1, 17, 33, 49, 65, 81, 97, 113, 2, 18, 34, 50, 66, 82, 98, 114}},
        {"map 7 carries nothing", 7, 2, 2, 1, {0, 0, 0, 0}},
    };
    const std::vector<uint8_t> frame = NumberedFrame(1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // The 0xEE fill shows that pixels a map does not carry are really written as 0 and not
        // merely skipped.
        std::vector<uint8_t> pixels(c.m_Pixels.size(), 0xEE);
        ASSERT_EQ(1, FpgaRebuildImage(c.m_nMap, frame.data(), frame.size(), c.m_nHeight, c.m_nWidth,
                                      c.m_nBytesPerPixel, pixels.data()));
        EXPECT_EQ(c.m_Pixels, pixels);
    }
}

// On the plain map 16 x 16 pixels need 256 bytes and the frame has 64. The output buffer is shared
// by all four calls, so the check at the end catches a write by any of them before it refused.
TEST(FpgaMaps, ALayoutPastFrameMemoryOrABadGeometryIsRefused)
{
    const std::vector<uint8_t> frame(64, 1);
    std::vector<uint8_t> pixels(16 * 16, 0xEE);
    EXPECT_EQ(0, FpgaRebuildImage(0, frame.data(), frame.size(), 16, 16, 1, pixels.data()));
    EXPECT_EQ(0, FpgaRebuildImage(12, frame.data(), frame.size(), 16, 16, 1, pixels.data()));
    EXPECT_EQ(0, FpgaRebuildImage(1, frame.data(), frame.size(), 0, 16, 1, pixels.data()));
    EXPECT_EQ(0, FpgaRebuildImage(1, frame.data(), frame.size(), 8, 8, 5, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(16 * 16, 0xEE), pixels) << "left untouched";
}

TEST_F(FpgaTest, SignImageFollowsTheGeometryRegistersAndTheLogic)
{
    SFpgaImage image;
    EXPECT_EQ(0, m_Fpga.SignImage(&image)) << "no geometry yet";
    // Fifteen bits take two bytes a pixel, so the 2 x 2 sign set below needs exactly the 8 bytes
    // transferred.
    m_Fpga.SetLogic({0, 5, 60, 15});
    reg16(fpga::kBase + fpga::kHeight, 2);
    reg16(fpga::kBase + fpga::kWidth, 2);
    for (size_t i = 0; i < 8; ++i)
        m_aStaging[i] = uint8_t(0x10 + i);
    StartTransfer(8);
    ASSERT_EQ(1, m_Fpga.SignImage(&image));
    EXPECT_EQ(2, image.m_nHeight);
    EXPECT_EQ(2, image.BytesPerPixel());
    EXPECT_EQ(std::vector<uint8_t>(m_aStaging.begin(), m_aStaging.begin() + 8), image.m_aPixels);
}

// The control register's low byte is the percent the LEDs are driven at, whatever the module
// type flags above it; the byte's values above 100 drive them fully.
TEST_F(FpgaTest, TheLedBrightnessIsTheControlRegistersLowByte)
{
    // For example 0x1B32 has the low byte 0x32, which is 50, while 0x0B65 gives 101 and is held at
    // 100.
    const struct {
        uint16_t m_nControl;
        uint8_t m_nBrightness;
    } cases[] = {
        {0x0B00, 0}, {0x0B01, 1}, {0x1B32, 50}, {0x0B63, 99}, {0x0B64, 100}, {0x0B65, 100}, {0xFFFF, 100},
    };
    // Logic and geometry are set only so that the image calls succeed; the loop changes nothing
    // but the control register.
    m_Fpga.SetLogic({0, 5, 60, 15});
    reg16(fpga::kBase + fpga::kHeight, 2);
    reg16(fpga::kBase + fpga::kWidth, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_nControl);
        reg16(fpga::kBase + fpga::kControl, c.m_nControl);
        EXPECT_EQ(c.m_nBrightness, m_Fpga.LedBrightness());
        SFpgaImage image;
        ASSERT_EQ(1, m_Fpga.SignImage(&image));
        EXPECT_EQ(c.m_nBrightness, image.m_nBrightness);
        ASSERT_EQ(1, m_Fpga.AreaImage(0, 1, 1, 0, &image));
        EXPECT_EQ(c.m_nBrightness, image.m_nBrightness);
    }
}

// The depth the LEDs take: the logic's whole pixels on a plain map, one byte on a reordering
// map, and colour bits while the driver flags a sign of 1 to 3 bits a pixel.
TEST_F(FpgaTest, TheLedDepthFollowsTheLogicTheMapAndTheFewBitsFlag)
{
    // The few-bits flag is the 0x1000 bit by which 0x1B00 differs from 0x0B00. It wins over the
    // logic's depth: 15-bit logic then gives 3 bits in one byte a pixel, 4 bytes for the image
    // instead of 8.
    const struct {
        const char* m_szName;
        SFpgaLogic m_Logic;
        uint16_t m_nControl;
        uint8_t m_nBits;
        size_t m_nBytes;   // of the 2 x 2 image
    } cases[] = {
        {"15 bits, plain", {0, 5, 60, 15}, 0x0B00, 15, 8},
        {"24 bits, plain", {0, 5, 60, 24}, 0x0B00, 24, 12},
        {"8 bits, map 1", {1, 5, 60, 8}, 0x0B00, 8, 4},
        {"15 bits on map 1: its low bytes", {1, 5, 60, 15}, 0x0B00, 8, 4},
        {"few bits, map 1", {1, 5, 60, 8}, 0x1B00, 3, 4},
        {"few bits, plain 15-bit logic", {0, 5, 60, 15}, 0x1B00, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // Each case writes the logic, geometry and control again after this, so nothing carries
        // over from the case before.
        m_Fpga.Reset();
        m_Fpga.SetLogic(c.m_Logic);
        reg16(fpga::kBase + fpga::kHeight, 2);
        reg16(fpga::kBase + fpga::kWidth, 2);
        reg16(fpga::kBase + fpga::kControl, c.m_nControl);
        SFpgaImage image;
        ASSERT_EQ(1, m_Fpga.SignImage(&image));
        EXPECT_EQ(c.m_nBits, image.m_nBitsPerPixel);
        EXPECT_EQ(c.m_nBytes, image.m_aPixels.size());
    }
}

TEST(FpgaLeds, PixelValuesBecomeLedColours)
{
    // At 8 bits red is the high nibble and green the low one. At 6 bits even 0x3F, with every bit
    // set, gives green 191 and no blue.
    const struct {
        uint32_t m_nPixel;
        uint8_t m_nBits;
        uint8_t m_nRed, m_nGreen, m_nBlue;
    } cases[] = {
        {0x5, 3, 255, 0, 255}, {0x3F, 6, 255, 191, 0}, {0xF0, 8, 255, 0, 0}, {0x0F, 8, 0, 255, 0},
        {0x7C00, 15, 255, 0, 0}, {0x001F, 15, 0, 0, 255}, {0x00FF00, 24, 0, 255, 0}, {0, 8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_nPixel << " depth " << std::dec << int(c.m_nBits));
        const SLedColour colour = FpgaLedColour(c.m_nPixel, c.m_nBits, fpga::kFullBrightness);
        EXPECT_EQ(c.m_nRed, colour.m_nRed);
        EXPECT_EQ(c.m_nGreen, colour.m_nGreen);
        EXPECT_EQ(c.m_nBlue, colour.m_nBlue);
    }
}

// Each channel is scaled by the brightness, rounded: full at 100 (and above), dark at 0.
TEST(FpgaLeds, TheBrightnessScalesEveryChannel)
{
    // Half of 255 is 127.5 and rounds up to 128, and half of 191 is 95.5 and gives 96. At 10 % the
    // channels 128, 64 and 32 become 12.8, 6.4 and 3.2, so 13, 6 and 3. Unclamped, 101 % of 255
    // would no longer fit a byte.
    const struct {
        uint32_t m_nPixel;
        uint8_t m_nBits;
        uint8_t m_nBrightness;
        uint8_t m_nRed, m_nGreen, m_nBlue;
    } cases[] = {
        {0x7FFF, 15, 100, 255, 255, 255}, {0x7FFF, 15, 101, 255, 255, 255}, {0x7FFF, 15, 255, 255, 255, 255},
        {0x7FFF, 15, 99, 252, 252, 252},  {0x7FFF, 15, 50, 128, 128, 128},  {0x7FFF, 15, 1, 3, 3, 3},
        {0x7FFF, 15, 0, 0, 0, 0},         {0x3F, 6, 50, 128, 96, 0},        {0x804020, 24, 10, 13, 6, 3},
        {0x5, 3, 20, 51, 0, 51},
    };
    for (const auto& c : cases) {
        // The casts to int make the uint8_t values print as numbers and not as characters.
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_nPixel << std::dec << " depth " << int(c.m_nBits)
                                          << " at " << int(c.m_nBrightness) << "%");
        const SLedColour colour = FpgaLedColour(c.m_nPixel, c.m_nBits, c.m_nBrightness);
        EXPECT_EQ(c.m_nRed, colour.m_nRed);
        EXPECT_EQ(c.m_nGreen, colour.m_nGreen);
        EXPECT_EQ(c.m_nBlue, colour.m_nBlue);
    }
}

}  // namespace
