// tests/display/effect_slide_test.cpp: mirrors display/Effect.cpp (dispatch) and the sliding
// families display/effect_change.cpp, effect_roll.cpp, effect_scroll.cpp, effect_wipe.cpp and
// effect_unveil.cpp: which picture, and which of its pixels, every pixel of a state comes from.
#include <gtest/gtest.h>

#include "tests/display/effect_fixture.h"

namespace {

constexpr bool kAcross = true, kDown = false;

struct StateCase {
    unsigned effect;
    int w, h;
    unsigned pos, step;
    bool across;             // tokens along the columns of each row, or the rows of each column
    const char* expected;    // see CTaggedWindow::Line
};

const StateCase kStates[] = {
    // Change and blank, and the ids that draw as Change.
    {0, 4, 2, 1, 1, kAcross, "c0 c1 c2 c3"},
    {1, 4, 2, 1, 1, kAcross, "- - - -"},
    {62, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    {63, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    {66, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    {71, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    {81, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    {200, 3, 1, 1, 1, kAcross, "c0 c1 c2"},
    // Roll: the new picture slides in over the old one.
    {7, 6, 2, 0, 1, kAcross, "p0 p1 p2 p3 p4 p5"},
    {7, 6, 2, 2, 2, kAcross, "p0 p1 p2 p3 c0 c1"},
    {7, 6, 2, 6, 2, kAcross, "c0 c1 c2 c3 c4 c5"},
    {8, 6, 2, 2, 2, kAcross, "c4 c5 p2 p3 p4 p5"},
    {9, 2, 4, 1, 1, kDown, "p0 p1 p2 c0"},
    {10, 2, 4, 1, 1, kDown, "c3 p1 p2 p3"},
    // Scroll: the old picture moves by the step from its last place.
    {11, 6, 2, 2, 2, kAcross, "p2 p3 p4 p5 c0 c1"},
    {11, 6, 2, 4, 2, kAcross, "p2 p3 c0 c1 c2 c3"},
    {11, 6, 1, 6, 2, kAcross, "c0 c1 c2 c3 c4 c5"},
    {12, 6, 2, 2, 2, kAcross, "c4 c5 p0 p1 p2 p3"},
    {12, 6, 2, 3, 1, kAcross, "c3 c4 c5 p2 p3 p4"},
    {13, 2, 4, 1, 1, kDown, "p1 p2 p3 c0"},
    {14, 2, 4, 1, 1, kDown, "c3 p0 p1 p2"},
    // Wipe: both pictures stay, the border moves.
    {15, 6, 2, 2, 1, kAcross, "p0 p1 p2 p3 c4 c5"},
    {16, 6, 2, 2, 1, kAcross, "c0 c1 p2 p3 p4 p5"},
    {17, 2, 4, 1, 1, kDown, "p0 p1 p2 c3"},
    {18, 2, 4, 1, 1, kDown, "c0 p1 p2 p3"},
    {19, 6, 2, 1, 1, kAcross, "c0 p1 p2 p3 p4 c5"},
    {19, 5, 2, 3, 1, kAcross, "c0 c1 c2 c3 c4"},   // last position: no old part is left
    {20, 6, 2, 1, 1, kAcross, "p0 p1 c2 c3 p4 p5"},
    {20, 5, 1, 1, 1, kAcross, "p0 c1 c2 p3 o4"},   // an odd width keeps its last column until the end
    {20, 5, 1, 3, 1, kAcross, "c0 c1 c2 c3 c4"},   // the last state stays inside the window
    {21, 2, 6, 1, 1, kDown, "c0 p1 p2 p3 p4 c5"},
    {21, 2, 6, 2, 8, kDown, "c0 c1 c2 c3 c4 c5"},  // step 8 at n - 1 jumps to the end
    {22, 2, 6, 1, 1, kDown, "p0 p1 c2 c3 p4 p5"},
    {22, 2, 7, 4, 1, kDown, "c0 c1 c2 c3 c4 c5 c6"},
    // Unveil: the new picture stays, the old one slides away by the step.
    {23, 6, 2, 2, 2, kAcross, "p2 p3 p4 p5 c4 c5"},
    {24, 6, 2, 2, 2, kAcross, "c0 c1 p0 p1 p2 p3"},
    {25, 2, 4, 1, 1, kDown, "p1 p2 p3 c3"},
    {26, 2, 4, 1, 1, kDown, "c0 p0 p1 p2"},
    {27, 8, 1, 1, 1, kAcross, "c0 p0 p1 p2 p5 p6 p7 c7"},
    {27, 8, 1, 4, 1, kAcross, "c0 c1 c2 c3 c4 c5 c6 c7"},
    {28, 8, 1, 1, 1, kAcross, "p1 p2 p3 c3 c4 p4 p5 p6"},
    {28, 7, 1, 4, 2, kAcross, "c0 c1 c2 c3 c4 c5 c6"},
    {29, 1, 8, 1, 1, kDown, "c0 p0 p1 p2 p5 p6 p7 c7"},
    {29, 1, 8, 3, 8, kDown, "c0 c1 c2 c3 c4 c5 c6 c7"},
    {30, 1, 8, 1, 1, kDown, "p1 p2 p3 c3 c4 p4 p5 p6"},
};

TEST(EffectStates, EachPixelComesFromItsSource)
{
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(std::to_string(c.effect) + " w" + std::to_string(c.w) + " h" + std::to_string(c.h) + " p" +
                     std::to_string(c.pos) + " s" + std::to_string(c.step));
        CTestDisplay display;
        CRender render(&display);
        CTaggedWindow window(c.w, c.h);
        render.DoEffect(c.effect, CTaggedWindow::x0, CTaggedWindow::y0, unsigned(c.h), unsigned(c.w), c.pos, c.step,
                        window.m_Previous, window.m_Output, window.m_Compose, window.m_Spare);
        EXPECT_EQ(c.expected, window.Lines(c.across));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

TEST(EffectStates, WipeRightInAWideWindow)
{
    CTestDisplay display;
    CRender render(&display);
    CTaggedWindow window(64, 1);
    render.WandRight(CTaggedWindow::x0, CTaggedWindow::y0, 1, 64, 10, 1, window.m_Previous, window.m_Output,
                     window.m_Compose);
    std::string expected;
    for (int i = 0; i < 64; ++i)
        expected += (i ? " " : "") + std::string(i < 10 ? "c" : "p") + std::to_string(i);
    EXPECT_EQ(expected, window.Line(kAcross, 0));
    EXPECT_TRUE(window.OutsideUntouched());
}

}  // namespace
