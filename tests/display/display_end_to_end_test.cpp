// The display engine end to end, in process: a message file in flash and in the playlist, the
// controller display initialised on the host RTOS in virtual time with the simulated FPGA and its
// logic, frame ticks from the fixed-interval-timer handler, and the sign image that the logic
// rebuilds from frame memory compared with the expected picture: for each memory map, and for
// each colour family the configuration allows on the logic the program carries for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/sign_sim.h"
#include "tests/support/log_reader.h"

namespace {

constexpr int kRows = 8, kColumns = 16;

// A frame of background 5 with one window of background 7 (rows 2..5, columns 4..11).
const char kMessage[] = "<MS type=\"TRI256\"><FR bg=\"5\" ht=\"10\"><WD x=\"4\" y=\"2\" w=\"8\" h=\"4\" bg=\"7\"/></FR></MS>\r\n";

std::vector<std::string> ExpectedPicture(void)
{
    std::vector<std::string> rows(kRows, std::string(kColumns, '5'));
    for (int y = 2; y < 6; ++y)
        rows[size_t(y)].replace(4, 8, 8, '7');
    return rows;
}

// The sign as the LEDs show it, one character a pixel value (one-byte pixels).
std::vector<std::string> ShownDigits(void)
{
    const SFpgaImage image = CSignSim::Shown();
    std::vector<std::string> rows;
    for (int y = 0; y < image.m_nHeight; ++y) {
        std::string row;
        for (int x = 0; x < image.m_nWidth; ++x)
            row += char('0' + image.m_aPixels[size_t(y * image.m_nWidth + x)] % 10);
        rows.push_back(row);
    }
    return rows;
}

TEST(DisplayEndToEnd, AMessageInThePlaylistReachesTheLeds)
{
    for (uint8_t nMap : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "memory map " << int(nMap));
        CSignSim sim;
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(CSignSim::Put("QN40112.RBF", StandInLogic("QN40112.RBF", 6, nMap, 120)));
        ASSERT_TRUE(CSignSim::Put("SHOW.J4M", kMessage));
        ASSERT_TRUE(CSignSim::Append("SHOW.J4M"));
        SSignGeometry sign;
        sign.m_nRows = kRows;
        sign.m_nColumns = kColumns;
        sign.m_nBitsPerPixel = 8;
        ASSERT_EQ(1, sim.Start(sign));
        ASSERT_TRUE(g_Display.m_Driver.IsLogicLoaded());

        CSignSim::FrameTicks(1);   // loads and composes the frame; the frame memory is still blank
        EXPECT_EQ(std::vector<std::string>(kRows, std::string(kColumns, '0')), ShownDigits());
        CSignSim::FrameTicks(2);   // output at the start of the next tick
        EXPECT_EQ(ExpectedPicture(), ShownDigits());
        EXPECT_STREQ("SHOW.J4M", g_Display.GetCurrentMessageName(nullptr));
    }
}

// Each colour family on a 16 x 32 sign: a frame of one colour with two windows of another, one
// of them in the bottom right corner (the last rows and columns must arrive too). The LED
// colours are written out by hand, so a pixel that loses a byte, or a map that doubles columns
// or drops rows, shows.
constexpr int kFamilyRows = 16, kFamilyColumns = 32;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kDark = 0;
constexpr uint32_t kAmber = 0xFFBF00, kDimAmber = 0x553F00;   // mono LEDs at 63 and 21 of 63

struct SFamily {
    const char* m_szName;
    uint8_t m_nBits;
    const char* m_szMid;
    const char* m_szLogic;     // a stand-in to put in flash first; null: the program's own image
    const char* m_szType;      // the message's colour keyword (none for 24 bits)
    unsigned m_nFrameColour;   // raw pixel values of the frame and of the windows
    unsigned m_nWindowColour;
    uint32_t m_nFrameLed;
    uint32_t m_nWindowLed;
    uint8_t m_nMap;            // the map the logic must report
};

std::vector<uint32_t> FamilyPicture(const SFamily& f)
{
    std::vector<uint32_t> leds(size_t(kFamilyRows * kFamilyColumns), f.m_nFrameLed);
    for (int y = 0; y < kFamilyRows; ++y)
        for (int x = 0; x < kFamilyColumns; ++x) {
            const bool bFirst = y >= 2 && y < 6 && x >= 4 && x < 12;
            const bool bCorner = y >= 12 && x >= 24;
            if (bFirst || bCorner)
                leds[size_t(y * kFamilyColumns + x)] = f.m_nWindowLed;
        }
    return leds;
}

TEST(DisplayEndToEnd, EachColourFamilyReachesTheLedsThroughItsLogicsMap)
{
    const SFamily kFamilies[] = {
        {"RGB32K factory", 15, "QN40112.RBF-011", nullptr, "RGB32K", 0x7C00, 0x001F, kRed, kBlue, 0},
        {"RGB32K auto", 15, "QN40142.RBF-011", nullptr, "RGB32K", 0x03E0, 0x7C00, kGreen, kRed, 0},
        {"RGB16M", 24, "QN40166.RBF-011", nullptr, "RGB16M", 0xFF0000, 0x0000FF, kRed, kBlue, 0},
        {"TRI256", 8, "QN40126.RBF-011", nullptr, "TRI256", 0xF0, 0x0F, kRed, kGreen, 3},
        {"TRI256 map 13", 8, "QN40131.RBF-011", nullptr, "TRI256", 0x0F, 0xF0, kGreen, kRed, 13},
        {"RGB8", 3, "QN40137.RBF-011", nullptr, "RGB8", 1, 4, kRed, kBlue, 2},
        {"TRI3", 2, "QN40153.RBF-011", nullptr, "TRI3", 2, 1, kGreen, kRed, 12},
        {"MONO1", 1, "QN40158.RBF-011", nullptr, "MONO1", 1, 0, kRed, kDark, 11},
        // No logic the program carries drives mono LEDs of 64 levels: a logic file in flash.
        {"MONO64", 6, "QN40150.RBF-011", "J4 STAND-IN LOGIC QN40150.RBF REV 10 MAP 1 REFRESH 60 DEPTH 6\n", "MONO64",
         63, 21, kAmber, kDimAmber, 1},
    };
    for (const SFamily& f : kFamilies) {
        SCOPED_TRACE(f.m_szName);
        CSignSim sim;
        ASSERT_TRUE(sim.Ready());
        if (f.m_szLogic != nullptr) {
            ASSERT_TRUE(CSignSim::Put("QN40150.RBF", f.m_szLogic));
        }
        const std::string sWindow = "bc=\"" + std::to_string(f.m_nBits) + "\" bg=\"" +
                                    std::to_string(f.m_nWindowColour) + "\"/>";
        const std::string sType = f.m_nBits == 24 ? "" : std::string(" type=\"") + f.m_szType + "\"";
        const std::string sMessage = "<MS" + sType + "><FR bg=\"" +
                                     std::to_string(f.m_nFrameColour) + "\" ht=\"10\">" +
                                     "<WD x=\"4\" y=\"2\" w=\"8\" h=\"4\" " + sWindow +
                                     "<WD x=\"24\" y=\"12\" w=\"8\" h=\"4\" " + sWindow + "</FR></MS>\r\n";
        ASSERT_TRUE(CSignSim::Put("SHOW.J4M", sMessage));
        ASSERT_TRUE(CSignSim::Append("SHOW.J4M"));
        ASSERT_EQ(1, sim.Start({kFamilyRows, kFamilyColumns, f.m_nBits, f.m_szMid}));
        EXPECT_EQ(f.m_nMap, g_Display.m_Driver.GetMemoryMap(0));
        CSignSim::FrameTicks(CSignSim::kSettleTicks);
        const std::vector<uint32_t> leds = LedColours(CSignSim::Shown());
        EXPECT_EQ(FamilyPicture(f), leds) << LedArt(leds, kFamilyColumns);
    }
}

// Bad files in the playlist are dropped with a log entry, and the display goes on to the good
// message: it never stops on them.
TEST(DisplayEndToEnd, BadPlaylistFilesAreSkippedAndTheGoodMessageShows)
{
    CSignSim sim;
    ASSERT_TRUE(sim.Ready());
    ASSERT_TRUE(CSignSim::Put("GONE.J4M", kMessage));
    ASSERT_TRUE(CSignSim::Put("BAD.J4M", "<MS><FR bg=\"5\"><WD w=\"4000\" h=\"4000\""));
    ASSERT_TRUE(CSignSim::Put("SHOW.J4M", kMessage));
    for (const char* pName : {"GONE.J4M", "BAD.J4M", "SHOW.J4M"})
        ASSERT_TRUE(CSignSim::Append(pName));
    ASSERT_EQ(TFS_OKAY, mon_tfsunlink("GONE.J4M"));   // deleted after it went into the playlist
    SSignGeometry sign;
    sign.m_nRows = kRows;
    sign.m_nColumns = kColumns;
    sign.m_nBitsPerPixel = 8;
    ASSERT_TRUE(CSignSim::Put("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0, 120)));
    ASSERT_EQ(1, sim.Start(sign));
    CSignSim::FrameTicks(CSignSim::kSettleTicks);
    EXPECT_EQ(ExpectedPicture(), ShownDigits());
    EXPECT_STREQ("SHOW.J4M", g_Display.GetCurrentMessageName(nullptr));
    sim.Stop();
    EXPECT_EQ(1, CountLogEntries(logcode::kMissingFile, "GONE.J4M"));
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "BAD.J4M"));
}

}  // namespace
