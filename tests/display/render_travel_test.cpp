// tests/display/render_travel_test.cpp: mirrors display/render_travel.cpp: which picture every
// pixel of a travelling window's state comes from, by direction, background size and distance,
// and the travelling text laid over it and moved on.
#include <gtest/gtest.h>

#include "tests/display/effect_fixture.h"

namespace {

struct TravelCase {
    unsigned char effect;
    int backgroundSize;    // width (across) or height (down) of the background; 0: none
    unsigned distance;
    const char* expected;  // tokens along the 5-pixel window ('t': the background, by its own column or row)
};

const TravelCase kTravels[] = {
    // Left to right, window 5 wide.
    {63, 0, 2, "- - - - -"},
    {63, 3, 2, "t1 t2 p0 p1 p2"},
    {63, 3, 3, "t0 t1 t2 p0 p1"},
    {63, 8, 6, "t2 t3 t4 t5 t6"},
    {63, 3, 5, "- - t0 t1 t2"},
    {63, 3, 7, "- - - - t0"},
    {63, 3, 8, "- - - - -"},
    // Right to left.
    {64, 0, 2, "- - - - -"},
    {64, 3, 2, "p2 p3 p4 t0 t1"},
    {64, 8, 6, "t1 t2 t3 t4 t5"},
    {64, 3, 4, "- t0 t1 t2 -"},
    {64, 8, 9, "t4 t5 t6 t7 -"},
    {64, 3, 8, "- - - - -"},
    // Top to bottom, window 5 high.
    {65, 0, 2, "o0 o1 o2 o3 o4"},
    {65, 3, 2, "t1 t2 p0 p1 p2"},
    {65, 3, 5, "- - t0 t1 t2"},
    {65, 8, 6, "t2 t3 t4 t5 t6"},
    // Bottom to top.
    {66, 0, 2, "o0 o1 o2 o3 o4"},
    {66, 3, 2, "p2 p3 p4 t0 t1"},
    {66, 8, 6, "t1 t2 t3 t4 t5"},
    {66, 3, 4, "- t0 t1 t2 -"},
    {66, 8, 9, "t4 t5 t6 t7 -"},
    {66, 3, 8, "- - - - -"},
};

TEST(Travel, EachPixelComesFromItsSource)
{
    for (const TravelCase& c : kTravels) {
        SCOPED_TRACE(std::to_string(c.effect) + " background " + std::to_string(c.backgroundSize) + " distance " +
                     std::to_string(c.distance));
        CTestDisplay display;
        CRender render(&display);
        const bool bAcross = c.effect <= 64;
        CTaggedWindow window(bAcross ? 5 : 1, bAcross ? 1 : 5);
        window.m_Spare.Fill(0x000421);   // no travelling text: transparent throughout
        // The background is read at the sign's rows (across) or from its column 0 (down): tag it
        // so that those read as 't' + its own column or row, relative to the window's origin.
        CTestImage background(kTagDepth, uint16_t(bAcross ? c.backgroundSize : 1), uint16_t(bAcross ? 3 : c.backgroundSize));
        for (int y = 0; y < background.Image().m_nHeight; ++y)
            for (int x = 0; x < background.Image().m_nWidth; ++x)
                background.Set(x, y, bAcross ? Tag('t', x + 1, y) : Tag('t', 1, y + 1));
        EXPECT_EQ(1, render.Travel(c.effect, 1, 1, uint16_t(window.m_nW), uint16_t(window.m_nH), uint16_t(c.distance), 1,
                                   window.m_Output, c.backgroundSize ? static_cast<CImage*>(background) : nullptr,
                                   window.m_Previous, window.m_Spare, 0));
        EXPECT_EQ(c.expected, window.Line(bAcross, 0));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

TEST(Travel, TextIsLaidOverAndMovedOnByTheIncrement)
{
    struct Case { unsigned char effect; unsigned char increment; const char* shown; const char* textAfter; };
    const Case kCases[] = {
        {63, 1, "- - - s3 -", "t t t t s3"},
        {64, 2, "- - - s3 -", "t s3 t t t"},
        {64, 0, "- - - s3 -", "t t t s3 t"},   // a redraw does not move the text
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.effect) + " by " + std::to_string(c.increment));
        CTestDisplay display;
        CRender render(&display);
        CTaggedWindow window(5, 1);
        window.m_Spare.Fill(0x000421);
        window.m_Spare.Set(4, 1, Tag('s', 4, 1));
        (void)render.Travel(c.effect, 1, 1, 5, 1, 2, c.increment, window.m_Output, nullptr, window.m_Previous,
                            window.m_Spare, 0);
        EXPECT_EQ(c.shown, window.Line(true, 0));
        std::string text;
        for (int x = 1; x <= 5; ++x) {
            const uint32_t v = window.m_Spare.Get(x, 1);
            text += std::string(x > 1 ? " " : "") + (v == 0x000421 ? "t" : v == Tag('s', 4, 1) ? "s3" : "?");
        }
        EXPECT_EQ(c.textAfter, text);
    }
}

}  // namespace
