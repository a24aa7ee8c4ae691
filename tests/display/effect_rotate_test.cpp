// tests/display/effect_rotate_test.cpp: mirrors display/effect_rotate.cpp: which picture, and
// which of its pixels, every pixel of a rotation or slot machine state comes from; the small and
// odd windows; every colour depth.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/display/effect_fixture.h"

namespace {

constexpr unsigned kRotateCenterCw = 56, kRotateCenterCcw = 57, kRotateLeftCw = 58, kRotateLeftCcw = 59,
                   kRotateRightCcw = 60, kRotateRightCw = 61, kSlotMachine = 43;

// The window's pixels row by row ("/" between rows), each as its picture letter and its
// window-relative source column and row ("c3,2"), "?" for a pixel from outside the window.
std::string Grid(const CTaggedWindow& window)
{
    std::ostringstream out;
    for (int r = 0; r < window.m_nH; ++r)
        for (int c = 0; c < window.m_nW; ++c) {
            const uint32_t v = window.m_Output.Get(CTaggedWindow::x0 + c, CTaggedWindow::y0 + r);
            const int sx = int((v >> 8) & 0xFF) - CTaggedWindow::x0, sy = int((v >> 16) & 0xFF) - CTaggedWindow::y0;
            out << (c ? " " : r ? " / " : "");
            if (sx < 0 || sx >= window.m_nW || sy < 0 || sy >= window.m_nH)
                out << "?";
            else
                out << char(v & 0xFF) << sx << "," << sy;
        }
    return out.str();
}

void Draw(CTaggedWindow& window, unsigned effect, unsigned pos, unsigned step, bool bSpare = true)
{
    CTestDisplay display;
    CRender render(&display);
    CImage* pSpare = bSpare ? static_cast<CImage*>(window.m_Spare) : nullptr;
    render.DoEffect(effect, CTaggedWindow::x0, CTaggedWindow::y0, unsigned(window.m_nH), unsigned(window.m_nW), pos,
                    step, window.m_Previous, window.m_Output, window.m_Compose, pSpare);
}

std::string Trace(unsigned effect, int w, int h, unsigned pos, unsigned step = 1)
{
    return std::to_string(effect) + " w" + std::to_string(w) + " h" + std::to_string(h) + " p" + std::to_string(pos) +
           " s" + std::to_string(step);
}

struct RotateCase {
    unsigned effect;
    int w, h;
    unsigned pos;
    const char* expected;   // see Grid
};

// The new picture turned about its pivot by the effect's angle; the pixels it does not reach come
// from the old picture in place (from spare for the centre rotations), and the last position
// shows the new picture unturned.
const RotateCase kRotations[] = {
    {kRotateCenterCw, 4, 3, 1,   // turned by 180 degrees about the centre
     "s0,0 s1,0 s2,0 s3,0 / s0,1 s1,1 c3,2 c2,2 / s0,2 s1,2 c3,1 c2,1"},
    {kRotateCenterCw, 4, 4, 18,   // 265 degrees
     "s0,0 s1,0 s2,0 s3,0 / c3,0 c3,1 c3,2 c3,2 / c2,0 c2,1 c2,2 c2,2 / c2,0 c2,1 c2,2 c2,2"},
    {kRotateCenterCw, 2, 8, 10,   // higher than wide
     "s0,0 s1,0 / s0,1 s1,1 / s0,2 s1,2 / s0,3 s1,3 / s0,4 c1,4 / s0,5 c1,4 / s0,6 c1,4 / c1,2 c1,3"},
    {kRotateCenterCw, 4, 4, 36,   // the last position: the new picture unturned
     "c0,0 c1,0 c2,0 c3,0 / c0,1 c1,1 c2,1 c3,1 / c0,2 c1,2 c2,2 c3,2 / c0,3 c1,3 c2,3 c3,3"},
    {kRotateCenterCcw, 4, 3, 1,   // 180 degrees, the other way round
     "s0,0 s1,0 s2,0 s3,0 / s0,1 s1,1 c3,2 c2,2 / s0,2 s1,2 c3,1 c2,1"},
    {kRotateCenterCcw, 5, 3, 35,   // 10 degrees
     "c0,1 c1,1 c2,1 c2,0 c2,0 / c0,1 c1,1 c2,1 c2,1 c2,1 / c0,1 c1,1 c2,1 c2,1 c2,1"},
    {kRotateLeftCw, 4, 3, 1,   // 275 degrees about the bottom left corner: nothing of the new picture inside
     "p0,0 p1,0 p2,0 p3,0 / p0,1 p1,1 p2,1 p3,1 / p0,2 p1,2 p2,2 p3,2"},
    {kRotateLeftCw, 4, 4, 9,   // 315 degrees
     "c2,1 c3,1 c3,2 p3,0 / c1,2 c2,2 c2,3 p3,1 / c1,2 c2,2 c2,3 p3,2 / c0,3 c1,3 p2,3 p3,3"},
    {kRotateLeftCcw, 6, 3, 1,   // -5 degrees (355) about the bottom left corner
     "c0,0 c0,0 c0,1 c1,1 c2,1 c3,1 / c0,1 c0,1 c0,2 c1,2 c2,2 c3,2 / c0,2 c0,2 p2,2 p3,2 p4,2 p5,2"},
    {kRotateLeftCcw, 4, 4, 9,   // -45 degrees: the same pixels as 315
     "c2,1 c3,1 c3,2 p3,0 / c1,2 c2,2 c2,3 p3,1 / c1,2 c2,2 c2,3 p3,2 / c0,3 c1,3 p2,3 p3,3"},
    {kRotateRightCcw, 4, 4, 9,   // 45 degrees about the bottom right corner
     "p0,0 p1,0 p2,0 c0,3 / p0,1 p1,1 p2,1 p3,1 / p0,2 p1,2 p2,2 p3,2 / p0,3 p1,3 p2,3 p3,3"},
    {kRotateRightCcw, 8, 2, 3,   // wider than high
     "p0,0 p1,0 p2,0 p3,0 p4,0 p5,0 c6,1 c7,1 / p0,1 p1,1 p2,1 p3,1 p4,1 p5,1 p6,1 p7,1"},
    {kRotateRightCw, 6, 3, 17,   // 5 degrees about the bottom right corner
     "c0,1 c1,1 c2,1 c3,1 c4,1 c5,1 / c0,2 c1,2 c2,2 c3,2 c4,2 c5,2 / p0,2 p1,2 p2,2 p3,2 p4,2 p5,2"},
    {kRotateRightCw, 3, 2, 18,   // the last position
     "c0,0 c1,0 c2,0 / c0,1 c1,1 c2,1"},
    {kRotateRightCw, 1, 1, 1,   // one pixel
     "p0,0"},
    {kRotateCenterCw, 1, 1, 1,
     "s0,0"},
    // Wider than one block of columns.
    {kRotateRightCw, 67, 2, 17,
     "p0,0 p1,0 p2,0 p3,0 p4,0 p5,0 p6,0 p7,0 p8,0 p9,0 p10,0 p11,0 p12,0 p13,0 p14,0 p15,0 p16,0 p17,0 p18,0 p19,0 p20,0 p21,0 p22,0 p23,0 p24,0 p25,0 p26,0 p27,0 p28,0 p29,0 p30,0 p31,0 p32,0 p33,0 p34,0 p35,0 p36,0 p37,0 p38,0 p39,0 p40,0 p41,0 p42,0 p43,0 p44,0 p45,0 p46,0 p47,0 p48,0 p49,0 p50,0 p51,0 p52,0 p53,0 p54,0 p55,0 p56,0 c57,1 c58,1 c59,1 c60,1 c61,1 c62,1 c63,1 c64,1 c65,1 c66,1 / p0,1 p1,1 p2,1 p3,1 p4,1 p5,1 p6,1 p7,1 p8,1 p9,1 p10,1 p11,1 p12,1 p13,1 p14,1 p15,1 p16,1 p17,1 p18,1 p19,1 p20,1 p21,1 p22,1 p23,1 p24,1 p25,1 p26,1 p27,1 p28,1 p29,1 p30,1 p31,1 p32,1 p33,1 p34,1 p35,1 p36,1 p37,1 p38,1 p39,1 p40,1 p41,1 p42,1 p43,1 p44,1 p45,1 p46,1 p47,1 p48,1 p49,1 p50,1 p51,1 p52,1 p53,1 p54,1 p55,1 p56,1 p57,1 p58,1 p59,1 p60,1 p61,1 p62,1 p63,1 p64,1 p65,1 p66,1"},
    {kRotateCenterCw, 66, 2, 20,
     "s0,0 s1,0 s2,0 s3,0 s4,0 s5,0 s6,0 s7,0 s8,0 s9,0 s10,0 s11,0 s12,0 s13,0 s14,0 s15,0 s16,0 s17,0 s18,0 s19,0 s20,0 s21,0 s22,0 s23,0 s24,0 s25,0 s26,0 s27,0 s28,0 s29,0 s30,0 s31,0 c33,0 c33,1 c34,1 c34,1 s36,0 s37,0 s38,0 s39,0 s40,0 s41,0 s42,0 s43,0 s44,0 s45,0 s46,0 s47,0 s48,0 s49,0 s50,0 s51,0 s52,0 s53,0 s54,0 s55,0 s56,0 s57,0 s58,0 s59,0 s60,0 s61,0 s62,0 s63,0 s64,0 s65,0 / s0,1 s1,1 s2,1 s3,1 s4,1 s5,1 s6,1 s7,1 s8,1 s9,1 s10,1 s11,1 s12,1 s13,1 s14,1 s15,1 s16,1 s17,1 s18,1 s19,1 s20,1 s21,1 s22,1 s23,1 s24,1 s25,1 s26,1 s27,1 s28,1 s29,1 s30,1 s31,1 c33,0 c33,1 c33,1 c33,1 s36,1 s37,1 s38,1 s39,1 s40,1 s41,1 s42,1 s43,1 s44,1 s45,1 s46,1 s47,1 s48,1 s49,1 s50,1 s51,1 s52,1 s53,1 s54,1 s55,1 s56,1 s57,1 s58,1 s59,1 s60,1 s61,1 s62,1 s63,1 s64,1 s65,1"},
};

TEST(RotateStates, EachPixelComesFromItsSource)
{
    for (const RotateCase& c : kRotations) {
        SCOPED_TRACE(Trace(c.effect, c.w, c.h, c.pos));
        CTaggedWindow window(c.w, c.h);
        Draw(window, c.effect, c.pos, 1);
        EXPECT_EQ(c.expected, Grid(window));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Windows of one row or column, wider than high and the reverse, at the first, a middle and the
// last position: every pixel comes from inside the window and nothing outside it is written.
TEST(RotateStates, SmallAndOddWindowsStayInside)
{
    const int kSizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {7, 2}, {2, 7}, {1, 9}, {9, 6}};
    const unsigned kEffects[] = {kRotateCenterCw, kRotateCenterCcw, kRotateLeftCw, kRotateLeftCcw,
                                 kRotateRightCcw, kRotateRightCw,   kSlotMachine};
    for (const unsigned effect : kEffects)
        for (const auto& size : kSizes) {
            const unsigned nSteps = CEffect::GetEffectSteps(effect, unsigned(size[1]), unsigned(size[0]));
            for (const unsigned pos : {0u, 1u, nSteps / 2, nSteps}) {
                SCOPED_TRACE(Trace(effect, size[0], size[1], pos));
                CTaggedWindow window(size[0], size[1]);
                Draw(window, effect, pos, 1);
                EXPECT_EQ(std::string::npos, Grid(window).find('?')) << Grid(window);
                EXPECT_TRUE(window.OutsideUntouched());
                if (pos == nSteps) {
                    EXPECT_TRUE(window.ShowsCompose());
                }
            }
        }
}

// The turned pixels are the same on every colour depth: each pixel of a deep or shallow image
// holds the value of the pixel the tagged run names as its source.
TEST(RotateStates, EveryDepthDrawsTheSamePixels)
{
    constexpr int w = 7, h = 5;
    const auto Value = [](char cPicture, int x, int y, uint8_t nDepth) {
        const uint32_t v = uint32_t(cPicture) * 131 + uint32_t(x) * 17 + uint32_t(y) * 5 + 1;
        return nDepth == 24 ? v : nDepth == 15 ? v & 0x7FFF : v & 0xFF;
    };
    for (const unsigned effect : {kRotateCenterCw, kRotateLeftCcw, kRotateRightCw, kSlotMachine})
        for (const uint8_t nDepth : {1, 2, 3, 6, 8, 15, 24}) {
            const unsigned pos = effect == kSlotMachine ? 2 : 7;
            SCOPED_TRACE(Trace(effect, w, h, pos) + " depth " + std::to_string(nDepth));
            CTaggedWindow tagged(w, h);
            Draw(tagged, effect, pos, 1);
            CTestImage previous(nDepth, w + 2, h + 2), output(nDepth, w + 2, h + 2), compose(nDepth, w + 2, h + 2),
                spare(nDepth, w + 2, h + 2);
            for (int y = 0; y < h + 2; ++y)
                for (int x = 0; x < w + 2; ++x) {
                    previous.Set(x, y, Value('p', x, y, nDepth));
                    output.Set(x, y, Value('o', x, y, nDepth));
                    compose.Set(x, y, Value('c', x, y, nDepth));
                    spare.Set(x, y, Value('s', x, y, nDepth));
                }
            CTestDisplay display;
            CRender render(&display);
            render.DoEffect(effect, CTaggedWindow::x0, CTaggedWindow::y0, h, w, pos, 1, previous, output, compose,
                            spare);
            for (int y = 0; y < h + 2; ++y)
                for (int x = 0; x < w + 2; ++x) {
                    const uint32_t t = tagged.m_Output.Get(x, y);
                    EXPECT_EQ(Value(char(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF), nDepth),
                              output.Get(x, y))
                        << "at " << x << "," << y;
                }
        }
}

struct ReelCase {
    int w, h;
    unsigned pos, step;
    int column;             // window-relative column whose rows are read
    const char* expected;   // picture letter, first source row, "+" and count of rows, in runs
};

// "c16+16 p0+16" -> the tokens of CTaggedWindow::Line down a column.
std::string Runs(const char* pRuns)
{
    std::istringstream in(pRuns);
    std::string run, out;
    while (in >> run) {
        const size_t plus = run.find('+');
        const int nFirst = std::stoi(run.substr(1, plus - 1)), nCount = std::stoi(run.substr(plus + 1));
        for (int i = 0; i < nCount; ++i)
            out += (out.empty() ? "" : " ") + run.substr(0, 1) + std::to_string(nFirst + i);
    }
    return out;
}

// A 64 x 32 window (reels 24, 16 and 24 wide; 4 symbols; the reels stop at 12, 24 and 32). The
// old picture comes from spare (the scheduler saves it there when the effect starts), so its
// rows read "s".
const ReelCase kReels[] = {
    {64, 32, 1, 1, 0, "c16+16 s0+16"},   // left reel: one symbol down
    {64, 32, 1, 1, 23, "c16+16 s0+16"},
    {64, 32, 1, 1, 24, "c8+24 s0+8"},    // middle reel spins twice as fast
    {64, 32, 1, 1, 39, "c8+24 s0+8"},
    {64, 32, 1, 1, 40, "c0+32"},         // right reel, three times: a whole turn of symbols
    {64, 32, 1, 1, 63, "c0+32"},
    {64, 32, 2, 1, 0, "c8+24 s0+8"},
    {64, 32, 2, 1, 24, "s24+8 c0+24"},   // past a full turn the old and new picture swap
    {64, 32, 2, 1, 40, "s8+24 c0+8"},
    {64, 32, 10, 1, 0, "c8+24 s0+8"},
    {64, 32, 12, 1, 0, "c0+32"},         // the left reel has stopped
    {64, 32, 12, 1, 24, "c24+8 s0+24"},  // the middle slows down, flipped
    {64, 32, 12, 1, 40, "s24+8 c0+24"},
    {64, 32, 24, 1, 24, "c0+32"},        // the middle reel has stopped
    {64, 32, 24, 1, 40, "s24+8 c0+24"},
    {64, 32, 30, 1, 40, "c8+24 s0+8"},
    {64, 32, 32, 1, 40, "c0+32"},        // the right reel has stopped
    {64, 32, 2, 2, 0, "s24+8 c0+24"},    // step 2
    {65, 32, 1, 1, 24, "c0+32"},         // the column between reels shows the new picture
    {65, 32, 1, 1, 25, "c8+24 s0+8"},
    {5, 9, 1, 1, 4, "c0+9"},             // narrower than a reel
    {8, 6, 1, 1, 0, "c0+6"},             // lower than a symbol: the plain change
    {8, 1, 1, 1, 7, "c0+1"},
    {24, 7, 1, 1, 0, "s0+7"},            // one symbol: old and new picture in turn
    {24, 7, 2, 1, 0, "c0+7"},
};

TEST(SlotMachineStates, EachReelShowsItsRows)
{
    for (const ReelCase& c : kReels) {
        SCOPED_TRACE(Trace(kSlotMachine, c.w, c.h, c.pos, c.step) + " column " + std::to_string(c.column));
        CTaggedWindow window(c.w, c.h);
        Draw(window, kSlotMachine, c.pos, c.step);
        EXPECT_EQ(Runs(c.expected), window.Line(false, c.column));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

TEST(SlotMachineStates, LastPositionShowsTheNewPicture)
{
    for (const int h : {7, 8, 31, 32, 33}) {
        SCOPED_TRACE(h);
        CTaggedWindow window(24, h);
        Draw(window, kSlotMachine, CEffect::GetEffectSteps(kSlotMachine, unsigned(h), 24), 1);
        EXPECT_TRUE(window.ShowsCompose());
    }
}

TEST(SlotMachineStates, WithoutSpareNothingIsDrawn)
{
    CTaggedWindow window(64, 32);
    Draw(window, kSlotMachine, 1, 1, false);
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 66; ++x)
            ASSERT_EQ(Tag('o', x, y), window.m_Output.Get(x, y)) << x << "," << y;
}

}  // namespace
