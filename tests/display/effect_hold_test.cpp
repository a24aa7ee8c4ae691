// tests/display/effect_hold_test.cpp: mirrors display/effect_hold.cpp (the hold effects) and the
// hold phase of display/render_effect.cpp: which picture every pixel of a held state shows, the
// twinkle's seeded patterns and per-window memory, every depth, and transitions run as hold codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/RandomSource.h"
#include "tests/display/effect_fixture.h"

namespace {

constexpr uint32_t kFullOn24 = 0xFFFFFF;

// The window as one string per row, '/' between rows: 'c' the new picture in place, '1' and '2'
// the new picture from 1 or 2 pixels right and down, '~' the new picture inverted in place,
// '.' off, '#' full on, 'o' what output showed before, '?' anything else.
std::string Picture(const CTaggedWindow& window)
{
    std::string out;
    for (int j = 0; j < window.m_nH; ++j) {
        if (j)
            out += '/';
        for (int i = 0; i < window.m_nW; ++i) {
            const int x = CTaggedWindow::x0 + i, y = CTaggedWindow::y0 + j;
            const uint32_t v = window.m_Output.Get(x, y);
            char c = '?';
            if (v == Tag('c', x, y))
                c = 'c';
            else if (v == Tag('c', x + 1, y + 1))
                c = '1';
            else if (v == Tag('c', x + 2, y + 2))
                c = '2';
            else if (v == (~Tag('c', x, y) & kFullOn24))
                c = '~';
            else if (v == 0)
                c = '.';
            else if (v == kFullOn24)
                c = '#';
            else if (v == Tag('o', x, y))
                c = 'o';
            out += c;
        }
    }
    return out;
}

void Draw(CRender& render, CTaggedWindow& window, unsigned nEffect, unsigned nPos)
{
    render.DoEffect(nEffect, CTaggedWindow::x0, CTaggedWindow::y0, unsigned(window.m_nH), unsigned(window.m_nW), nPos,
                    1, window.m_Previous, window.m_Output, window.m_Compose, window.m_Spare);
}

constexpr unsigned kHST = 71, kHTW = 72, kHF1 = 73, kHF2 = 74, kHF3 = 75, kHB1 = 76, kHB2 = 77, kHB3 = 78,
                   kHB4 = 79, kRMB = 80;
constexpr unsigned kLastOddPosition = 0xFFFFFFFFu;

struct HoldCase {
    unsigned effect;
    int w, h;
    unsigned pos;
    const char* expected;   // see Picture
};

const HoldCase kHoldStates[] = {
    {kHST, 3, 2, 5, "ccc/ccc"},
    // The flashes: the frame at even positions, the flash at odd ones, far along too.
    {kHF1, 3, 2, 0, "ccc/ccc"},
    {kHF1, 3, 2, 1, ".../..."},
    {kHF1, 3, 2, 2, "ccc/ccc"},
    {kHF1, 3, 2, kLastOddPosition, ".../..."},
    {kHF2, 3, 2, 1, "###/###"},
    {kHF2, 3, 2, 4, "ccc/ccc"},
    {kHF3, 3, 2, 1, "~~~/~~~"},
    {kHF3, 3, 2, 2, "ccc/ccc"},
    {kHF3, 1, 1, 3, "~"},
    // Single dots, clockwise: along the top to the right, down the right edge, left along the bottom.
    {kHB1, 16, 3, 0, "#...#...#...#.../.cccccccccccccc#/....#...#...#..."},
    {kHB1, 8, 4, 0, "#...#.../.cccccc#/.cccccc./....#..."},
    {kHB1, 8, 4, 1, ".#...#../.cccccc./.cccccc#/.......#"},
    {kHB1, 8, 4, 4, "#...#.../.cccccc#/.cccccc./....#..."},   // period 4
    {kHB1, 3, 8, 0, "#../.c#/.c./.c./.c./.c#/.c./#.."},        // up the left edge
    // ... and counter-clockwise.
    {kHB2, 8, 4, 0, "......#./#cccccc./.cccccc./..#...#."},
    {kHB2, 8, 4, 1, ".....#../.cccccc./#cccccc./...#...#"},
    // Double dots move two pixels per advance, period 8.
    {kHB3, 8, 4, 0, "##....../##....../......##/......##"},
    {kHB3, 8, 4, 1, "..##..../..##..../......../........"},
    {kHB3, 8, 4, 4, "##....../##....../......##/......##"},
    {kHB4, 8, 4, 0, "......../......../##..##../##..##.."},
    // Windows narrower than a double dot: every strip and dot stays inside.
    {kHB3, 1, 3, 0, "#/#/#"},
    {kHB4, 3, 1, 0, "..."},
    {kHB1, 1, 1, 0, "#"},
    {kHB2, 1, 1, 0, "."},
    // The quake shifts up and left by p mod 3; the strip it uncovers is off.
    {kRMB, 3, 3, 0, "ccc/ccc/ccc"},
    {kRMB, 3, 3, 1, "11./11./..."},
    {kRMB, 3, 3, 2, "2../.../..."},
    {kRMB, 3, 3, 3, "ccc/ccc/ccc"},
    {kRMB, 2, 1, 2, ".."},
    {kRMB, 1, 4, 1, "./././."},
};

TEST(HoldEffects, EachPixelComesFromItsSource)
{
    for (const HoldCase& c : kHoldStates) {
        SCOPED_TRACE(std::to_string(c.effect) + " w" + std::to_string(c.w) + " h" + std::to_string(c.h) + " p" +
                     std::to_string(c.pos));
        CTestDisplay display;
        CRender render(&display);
        CTaggedWindow window(c.w, c.h);
        Draw(render, window, c.effect, c.pos);
        EXPECT_EQ(c.expected, Picture(window));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Seed 1 picks patterns 6, 14, 1 and 11 for the four cells of a window at (1, 1); the cells
// start one column into their patterns, wrap round within them (the last row of the first cell
// is its pattern's first row), and stop at the window's edge.
const char* const kTwinkleSeed1[] = {
    "cccccc.ccccccc.ccccc", ".ccccccc.cccccccc.cc", "ccc.ccccccc.cccccc.c", "ccccc.ccccccc.cccccc",
    ".ccccccc.ccccccccccc", "cccc.ccccccc.cccc.cc", "cc.ccccccc.ccccccccc", "cccccc.ccccccc.ccccc",
    "cc.ccccccc.ccccc.ccc", "ccccc.ccccccc.cccccc", "ccccccc.ccccccc.cccc", "c.ccccccc.cccccccc.c",
    "cc.ccccccc.cccccccc.", "ccccccc.ccccccc.cccc", "ccc.ccccccc.ccccc.cc", "ccccc.ccccccc.ccc.cc",
    ".ccccccc.ccccccccccc",
};

TEST(HoldEffects, TwinkleDrawsTheSeededPatterns)
{
    std::string expected;
    for (const char* pRow : kTwinkleSeed1)
        expected += (expected.empty() ? "" : "/") + std::string(pRow);
    CTestDisplay display;
    CRender render(&display);
    CTaggedWindow window(20, 17);
    g_DisplayRandom.Seed(1);
    Draw(render, window, kHTW, 1);
    EXPECT_EQ(expected, Picture(window));
    EXPECT_TRUE(window.OutsideUntouched());
}

// Draws nothing at the position it drew last, and redraws at the next.
TEST(HoldEffects, TwinkleStandsBetweenAdvances)
{
    CTestDisplay display;
    CRender render(&display);
    CTaggedWindow window(16, 16);
    g_DisplayRandom.Seed(5);
    Draw(render, window, kHTW, 7);
    TagImage(window.m_Output, 'o');
    Draw(render, window, kHTW, 7);
    EXPECT_EQ(std::string::npos, Picture(window).find_first_not_of("o/"));
    Draw(render, window, kHTW, 8);
    EXPECT_EQ(std::string::npos, Picture(window).find('o'));
}

// Two windows that twinkle at the same position both draw: each keeps its own last position.
TEST(HoldEffects, TwinkleRemembersEachWindow)
{
    CTestDisplay display;
    CRender render(&display);
    CTaggedWindow window(32, 16);
    for (unsigned nPos : {3u, 4u}) {
        SCOPED_TRACE(nPos);
        TagImage(window.m_Output, 'o');
        for (unsigned nLeft : {0u, 16u})
            render.Twinkle(CTaggedWindow::x0 + nLeft, CTaggedWindow::y0, 16, 16, nPos, 1, window.m_Previous,
                           window.m_Output, window.m_Compose);
        EXPECT_EQ(std::string::npos, Picture(window).find('o'));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Every hold effect, over degenerate and odd windows and at the edges of its position, stays in
// its window and leaves no pixel of the old output behind.
TEST(HoldEffects, DegenerateWindowsStayInside)
{
    struct Size { int w, h; };
    const Size kSizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {3, 17}, {17, 3}, {33, 5}};
    const unsigned kPositions[] = {0, 1, 2, 3, 4, 5, kLastOddPosition};
    for (unsigned nEffect = kHST; nEffect <= kRMB; ++nEffect)
        for (const Size& size : kSizes)
            for (unsigned nPos : kPositions) {
                SCOPED_TRACE(std::to_string(nEffect) + " w" + std::to_string(size.w) + " h" + std::to_string(size.h) +
                             " p" + std::to_string(nPos));
                CTestDisplay display;
                CRender render(&display);
                CTaggedWindow window(size.w, size.h);
                Draw(render, window, nEffect, nPos);
                EXPECT_TRUE(window.OutsideUntouched());
                EXPECT_EQ(std::string::npos, Picture(window).find_first_of("o?"));
            }
}

// The hold effects at every depth the blits draw, on pictures whose every pixel differs from off.
class HoldDepthTest : public ::testing::TestWithParam<uint8_t> {
protected:
    static constexpr int kW = 16, kH = 16, kX = 1, kY = 1;

    HoldDepthTest()
        : m_Output(GetParam(), kW + 2, kH + 2), m_Compose(GetParam(), kW + 2, kH + 2), m_Probe(GetParam(), 1, 1)
    {
        const uint32_t nMask = GetParam() == 24 ? 0xFFFFFF : GetParam() == 15 ? 0x7FFF : GetParam() <= 3 ? 7 : 0x3F;
        for (int y = 0; y < kH + 2; ++y)
            for (int x = 0; x < kW + 2; ++x) {
                m_Compose.Set(x, y, 1 + uint32_t(x + 3 * y) % nMask);
                m_Output.Set(x, y, kUntouched);
            }
        (void)m_Render.PatBltIt(m_Probe, 0, 0, 1, 1, color::kOff);
        m_nOff = m_Probe.Get(0, 0);
    }
    void Draw(unsigned nEffect, unsigned nPos)
    {
        m_Render.DoEffect(nEffect, kX, kY, kH, kW, nPos, 1, m_Compose, m_Output, m_Compose, m_Compose);
    }
    bool OutsideUntouched(void) const
    {
        for (int y = 0; y < kH + 2; ++y)
            for (int x = 0; x < kW + 2; ++x)
                if ((x < kX || x >= kX + kW || y < kY || y >= kY + kH) && m_Output.Get(x, y) != kUntouched)
                    return false;
        return true;
    }
    uint32_t Inverted(uint32_t v) const
    {
        return ~v & (m_Output.Bytes() == 1 ? 0xFF : m_Output.Bytes() == 2 ? 0xFFFF : 0xFFFFFF);
    }

    static constexpr uint32_t kUntouched = 0x5A;
    CTestDisplay m_Display;
    CRender m_Render{&m_Display};
    CTestImage m_Output, m_Compose, m_Probe;
    uint32_t m_nOff = 0;
};

TEST_P(HoldDepthTest, FlashInvertComplementsEveryByte)
{
    Draw(kHF3, 1);
    for (int y = kY; y < kY + kH; ++y)
        for (int x = kX; x < kX + kW; ++x)
            ASSERT_EQ(Inverted(m_Compose.Get(x, y)), m_Output.Get(x, y)) << x << "," << y;
    EXPECT_TRUE(OutsideUntouched());
}

TEST_P(HoldDepthTest, QuakeShiftsThePicture)
{
    Draw(kRMB, 2);
    for (int y = kY; y < kY + kH; ++y)
        for (int x = kX; x < kX + kW; ++x) {
            const bool bCovered = x < kX + kW - 2 && y < kY + kH - 2;
            ASSERT_EQ(bCovered ? m_Compose.Get(x + 2, y + 2) : m_nOff, m_Output.Get(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(OutsideUntouched());
}

// Each pattern row darkens two pixels in sixteen.
TEST_P(HoldDepthTest, TwinkleDarkensTwoPixelsPerRow)
{
    g_DisplayRandom.Seed(9);
    Draw(kHTW, 1);
    for (int y = kY; y < kY + kH; ++y) {
        int nDark = 0;
        for (int x = kX; x < kX + kW; ++x) {
            const uint32_t v = m_Output.Get(x, y);
            nDark += v == m_nOff ? 1 : 0;
            ASSERT_TRUE(v == m_nOff || v == m_Compose.Get(x, y)) << x << "," << y;
        }
        EXPECT_EQ(2, nDark) << "row " << y;
    }
    EXPECT_TRUE(OutsideUntouched());
}

TEST_P(HoldDepthTest, EveryHoldEffectStaysInside)
{
    for (unsigned nEffect = kHST; nEffect <= kRMB; ++nEffect)
        for (unsigned nPos : {0u, 1u, 2u}) {
            Draw(nEffect, nPos);
            EXPECT_TRUE(OutsideUntouched()) << nEffect << " p" << nPos;
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, HoldDepthTest, ::testing::Values(1, 2, 3, 6, 8, 15, 24));

// In the hold phase a transition given as a hold code (GRD, GRL, GRR, WV1) plays to its last
// state and stays there; the hold effects themselves keep counting.
TEST(HoldPhase, TransitionsStopAtTheirLastState)
{
    constexpr unsigned char kHold = 2;
    struct Case { unsigned char effect; unsigned steps; bool bounded; };
    const Case kCases[] = {{67, 5, true}, {68, 7, true}, {69, 7, true}, {70, 12, true}, {kHF1, 4, false},
                           {kRMB, 4, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.effect));
        CTestDisplay display;
        CRender render(&display);
        CWindowState state;
        CTaggedWindow window(7, 5);
        const int nRate = 120;   // increment 1 at every frame
        display.SetFrameRate(uint8_t(nRate));
        for (unsigned nTick = 0; nTick < 3 * c.steps; ++nTick)
            (void)render.RenderEffect(CTaggedWindow::x0, CTaggedWindow::y0, uint16_t(window.m_nW),
                                      uint16_t(window.m_nH), c.effect, nRate, &state, kHold, window.m_Previous,
                                      window.m_Output, window.m_Compose, window.m_Spare, nullptr);
        if (c.bounded) {
            EXPECT_EQ(c.steps, state.m_nPosition);
            EXPECT_TRUE(window.ShowsCompose());
        } else {
            EXPECT_EQ(3 * c.steps, state.m_nPosition);
        }
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

}  // namespace
