// tests/display/display_test_pattern_test.cpp: the test patterns on the LEDs of a tiny sign, in
// process on virtual time: each pattern as a golden picture at two colour depths, the colour
// list each depth steps through, the moving lines of patterns 9 and 10, the cycle of pattern 0,
// the address switch's pattern and a pattern number past the last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/board.h"
#include "tests/display/sign_sim.h"

namespace {

constexpr int kRows = 8, kColumns = 16;
constexpr uint8_t kFrameRate = 10;            // a pattern every 15 x (10 / 10) + 2 ticks
constexpr int kTicksPerPattern = 17;
constexpr uint32_t kDark = 0;

struct SDepth {
    const char* m_pName;
    uint8_t m_nBits;
    std::vector<uint32_t> m_aColours;   // the LEDs of the depth's colour list, in order
    uint32_t m_nFullOn;
};
const SDepth kDepths[] = {
    {"15 bits", 15, {0xFF0000, 0x00FF00, 0x0000FF}, 0xFFFFFF},
    {"8 bits", 8, {0xFF0000, 0x00FF00}, 0xFFFF00},
};

using Art = std::vector<std::string>;

// '#' lit in the pattern's colour, 'W' full on, '.' dark.
std::vector<uint32_t> Leds(const Art& art, uint32_t nColour, uint32_t nFullOn)
{
    std::vector<uint32_t> leds;
    for (const std::string& row : art)
        for (char c : row)
            leds.push_back(c == '#' ? nColour : c == 'W' ? nFullOn : kDark);
    return leds;
}

const Art kAllLit(kRows, std::string(kColumns, '#'));
const Art kAllDark(kRows, std::string(kColumns, '.'));

struct SPicture {
    uint8_t m_nPattern;
    const char* m_pName;
    Art m_Art;
};
// Each pattern drawn just after pattern 14 (the first colour), so in the second colour, the
// moving lines at their first position.
const SPicture kPictures[] = {
    {1, "even columns", Art(kRows, "#.#.#.#.#.#.#.#.")},
    {2, "odd columns", Art(kRows, ".#.#.#.#.#.#.#.#")},
    {3, "even rows", {"################", "................", "################", "................",
                      "################", "................", "################", "................"}},
    {4, "odd rows", {"................", "################", "................", "################",
                     "................", "################", "................", "################"}},
    {5, "checkerboard", {"#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#",
                         "#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#"}},
    {6, "the other checkerboard",
     {".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.",
      ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#.", ".#.#.#.#.#.#.#.#", "#.#.#.#.#.#.#.#."}},
    {7, "colour value 0", kAllDark},
    {8, "every pixel", kAllLit},
    {9, "every eighth column from 0", Art(kRows, "#.......#.......")},
    {10, "every eighth row from 0", {"################", "................", "................", "................",
                                     "................", "................", "................", "................"}},
    // Cells of 6 x 8; the third cell is cut by the sign's right edge.
    {11, "the cell figure", {"................", ".####..####..###", ".#####.#####.###", "..#.##..#.##..#.",
                             ".#####.#####.###", ".####..####..###", "................", "................"}},
    {15, "the second colour", kAllLit},
    {16, "the third colour (the first again with two)", kAllLit},
    {17, "a number past the last", kAllDark},
    {255, "the largest number", kAllDark},
};

class DisplayTestPatternTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_Sim.Stop();
        g_Display.SetFrameRate(kFastestFrameRate);
        BoardSetAddressSwitch(kPowerOnAddressSwitch);
        BoardReset();
    }

    // The sign of the depth started, showing pattern 14 just drawn.
    void Start(const SDepth& depth)
    {
        ASSERT_TRUE(m_Sim.Ready());
        ASSERT_TRUE(CSignSim::Put("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0, 120, depth.m_nBits)));
        g_Display.SetFrameRate(kFrameRate);
        SSignGeometry sign;
        sign.m_nRows = kRows;
        sign.m_nColumns = kColumns;
        sign.m_nBitsPerPixel = depth.m_nBits;
        ASSERT_EQ(1, m_Sim.Start(sign));
        // The mode ticks count on from where an earlier mode left them: wait for the first
        // picture, then every pattern follows kTicksPerPattern ticks after the one before.
        SetMode(TEST_PATTERN, 14);
        const std::vector<uint32_t> lit = Leds(kAllLit, depth.m_aColours[0], depth.m_nFullOn);
        for (int i = 0; i <= kTicksPerPattern + 2 && Shown() != lit; ++i)
            CSignSim::FrameTicks(1);
        ASSERT_EQ(lit, Shown()) << LedArt(Shown(), kColumns);
    }
    static void SetMode(uint8_t nMode, uint8_t nSubmode)
    {
        s_nMode = nMode;
        s_nSubmode = nSubmode;
        TxHostCallInInterrupt([](void*) { g_Display.SetMode(s_nMode, s_nSubmode); }, nullptr);
        TxHostWaitIdle();
    }
    // The next picture of pattern n.
    static std::vector<uint32_t> Next(uint8_t n)
    {
        SetMode(TEST_PATTERN, n);
        CSignSim::FrameTicks(kTicksPerPattern);
        return Shown();
    }
    static std::vector<uint32_t> Shown(void) { return LedColours(CSignSim::Shown()); }

    static inline uint8_t s_nMode = 0, s_nSubmode = 0;
    CSignSim m_Sim;
};

TEST_F(DisplayTestPatternTest, EachPatternShowsItsPictureAtTwoDepths)
{
    for (const SDepth& depth : kDepths) {
        SCOPED_TRACE(depth.m_pName);
        Start(depth);
        for (const SPicture& picture : kPictures) {
            SCOPED_TRACE(picture.m_pName);
            ASSERT_EQ(Leds(kAllLit, depth.m_aColours[0], depth.m_nFullOn), Next(14));
            const size_t nColour = picture.m_nPattern == 16 ? 2 % depth.m_aColours.size() : 1;
            const std::vector<uint32_t> shown = Next(picture.m_nPattern);
            EXPECT_EQ(Leds(picture.m_Art, depth.m_aColours[nColour], depth.m_nFullOn), shown)
                << LedArt(shown, kColumns);
        }
        m_Sim.Stop();
    }
}

// Pattern 12 is full on whatever the colour step: block edges and the block's column and row
// numbers (here block 0, 0) in the built-in font.
TEST_F(DisplayTestPatternTest, TheModuleGridLabelsEachBlockInFullOn)
{
    const Art kGrid = {"W..W....W......W", "W.W.W..W.W.....W", "W.W.W..W.W.....W", "W.W.W..W.W.....W",
                       "W.W.W..W.W.....W", "W..W....W......W", "W..............W", "W..............W"};
    for (const SDepth& depth : kDepths) {
        SCOPED_TRACE(depth.m_pName);
        Start(depth);
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint32_t> shown = Next(12);
            EXPECT_EQ(Leds(kGrid, kDark, depth.m_nFullOn), shown) << LedArt(shown, kColumns);
        }
        m_Sim.Stop();
    }
}

// Every picture of a pattern takes the next colour of the depth's list; at the list's end the
// moving line of 9 and 10 steps on by one, through 8 positions and back to the first.
TEST_F(DisplayTestPatternTest, TheMovingLinesStepOnceThroughTheColourList)
{
    for (const SDepth& depth : kDepths) {
        SCOPED_TRACE(depth.m_pName);
        Start(depth);
        const size_t nColours = depth.m_aColours.size();
        for (uint8_t nPattern : {uint8_t(9), uint8_t(10)}) {
            SCOPED_TRACE(int(nPattern));
            // From the first colour with the line where an earlier run left it: find position 0.
            int nPosition = -1;
            for (int i = 0; i < 8 * int(nColours) && nPosition != 0; ++i) {
                const std::vector<uint32_t> shown = Next(nPattern);
                nPosition = shown[0] != kDark ? 0 : -1;
                if (nPosition == 0 && shown[0] != depth.m_aColours[0])
                    nPosition = -1;   // not the first picture at position 0
            }
            ASSERT_EQ(0, nPosition);
            for (size_t nPicture = 1; nPicture <= 8 * nColours; ++nPicture) {
                SCOPED_TRACE(testing::Message() << "picture " << nPicture);
                const int nAt = int((nPicture / nColours) % 8);
                const uint32_t nColour = depth.m_aColours[nPicture % nColours];
                std::vector<uint32_t> expected(kRows * kColumns, kDark);
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < kColumns; ++x)
                        if ((nPattern == 9 ? x : y) % 8 == nAt)
                            expected[size_t(y * kColumns + x)] = nColour;
                const std::vector<uint32_t> shown = Next(nPattern);
                ASSERT_EQ(expected, shown) << LedArt(shown, kColumns);
            }
        }
        m_Sim.Stop();
    }
}

// Pattern 0 on a three-colour depth: pattern 1 in red, green and blue, then pattern 2 in red.
TEST_F(DisplayTestPatternTest, TheCycleShowsEachPatternInEachColourInTurn)
{
    const SDepth& depth = kDepths[0];
    Start(depth);
    const std::vector<uint32_t> firstRed = Leds(kPictures[0].m_Art, depth.m_aColours[0], depth.m_nFullOn);
    // A whole cycle: 10 patterns of three pictures, 9 and 10 of 24, 12 drawn only in the first
    // colour; the cycle may stand anywhere when the test begins.
    bool bFound = false;
    for (int i = 0; i < 80 && !bFound; ++i)
        bFound = Next(0) == firstRed;
    ASSERT_TRUE(bFound) << "pattern 1 in red never came";
    const struct {
        size_t m_nPicture;   // of kPictures
        size_t m_nColour;
    } kFollowing[] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    for (const auto& next : kFollowing) {
        SCOPED_TRACE(kPictures[next.m_nPicture].m_pName);
        const std::vector<uint32_t> shown = Next(0);
        EXPECT_EQ(Leds(kPictures[next.m_nPicture].m_Art, depth.m_aColours[next.m_nColour], depth.m_nFullOn), shown)
            << LedArt(shown, kColumns);
    }
}

// The address switch chooses the pattern: 14 keeps every pixel in the first colour.
TEST_F(DisplayTestPatternTest, TheAddressSwitchChoosesThePattern)
{
    const SDepth& depth = kDepths[0];
    Start(depth);
    BoardSetAddressSwitch(14);
    SetMode(DIP_SWITCH_TEST_PATTERN, 0);
    for (int i = 0; i < 4; ++i) {
        CSignSim::FrameTicks(kTicksPerPattern);
        EXPECT_EQ(Leds(kAllLit, depth.m_aColours[0], depth.m_nFullOn), Shown()) << LedArt(Shown(), kColumns);
    }
    EXPECT_EQ(14, g_Display.GetSubmode());
    BoardSetAddressSwitch(7);
    CSignSim::FrameTicks(kTicksPerPattern);
    EXPECT_EQ(Leds(kAllDark, kDark, depth.m_nFullOn), Shown()) << LedArt(Shown(), kColumns);
    EXPECT_EQ(7, g_Display.GetSubmode());
}

}  // namespace
