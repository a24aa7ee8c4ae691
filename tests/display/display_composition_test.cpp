// The composition's layout operations (vertical and horizontal justification, word wrap) as
// tables, and the backgrounds and text of parsed frames as they reach the output image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/display/display_fixture.h"
#include "tests/display/render_fixture.h"

namespace {

// ---- Layout ----

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Window.Reset();
        m_Window.m_nX = 4;
        m_Window.m_nY = 2;
        m_Window.m_nWidth = 20;
        m_Window.m_nHeight = 16;
        m_Window.m_nLineSpacing = 1;
    }
    CTestDisplay m_Display;
    CWindow m_Window;
};

TEST_F(LayoutTest, VerticalJustificationPlacesTheLinesBottomRows)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> heights;
        uint8_t justification;
        std::vector<uint16_t> ys;   // bottom rows
        uint8_t after;              // the window's justification afterwards
    };
    // Two lines of 5 with spacing 1 take 12 of the window's 16 rows: 4 free.
    const Case kCases[] = {
        {"top", {5, 5}, kJustifyTop, {7, 13}, kJustifyTop},
        {"middle", {5, 5}, kJustifyMiddle, {9, 15}, kJustifyMiddle},
        {"bottom", {5, 5}, kJustifyBottom, {11, 17}, kJustifyBottom},
        {"taller than the window: top", {8, 8}, kJustifyBottom, {10, 19}, kJustifyTop},
        {"all 25 lines", std::vector<uint16_t>(kWindowLines, 1), kJustifyMiddle,
         [] {
             std::vector<uint16_t> ys;
             for (int i = 0; i < kWindowLines; ++i)
                 ys.push_back(uint16_t(3 + 2 * i));
             return ys;
         }(),
         kJustifyTop},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_Window.m_nVerticalJustification = c.justification;
        for (size_t i = 0; i < c.heights.size(); ++i)
            m_Window.m_aLines[i].m_nHeight = c.heights[i];
        m_Display.SetVerticalJustification(&m_Window, m_Window.m_aLines);
        for (size_t i = 0; i < c.ys.size(); ++i)
            EXPECT_EQ(c.ys[i], m_Window.m_aLines[i].m_nY) << "line " << i;
        EXPECT_EQ(c.after, m_Window.m_nVerticalJustification);
    }
}

TEST_F(LayoutTest, HorizontalJustificationPlacesTheLineStart)
{
    struct Case { uint16_t pen; uint8_t justification; uint16_t x; uint8_t after; };
    const Case kCases[] = {
        {8, kJustifyLeft, 4, kJustifyLeft},   {8, kJustifyCentre, 10, kJustifyCentre},
        {8, kJustifyRight, 16, kJustifyRight}, {20, kJustifyRight, 4, kJustifyRight},
        {21, kJustifyCentre, 4, kJustifyLeft},   // wider than the window: left
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "pen " << c.pen << " justification " << int(c.justification));
        CLine line;
        line.m_nCursor = c.pen;
        line.m_nJustification = c.justification;
        m_Display.SetHorizontalJustification(&m_Window, &line);
        EXPECT_EQ(c.x, line.m_nX);
        EXPECT_EQ(c.after, line.m_nJustification);
    }
}

TEST_F(LayoutTest, WordWrapBreaksAfterASpaceOrCutsALongWord)
{
    // Every glyph 3 wide and a separator of 1: a character takes 4 columns (5 bold).
    const std::vector<std::string> kGlyph = {"###", "###"};
    CTestFont font(2, 1, {{'A', kGlyph}, {'B', kGlyph}, {' ', kGlyph}, {0xC4, kGlyph}});
    ASSERT_TRUE(font.IsLoaded());
    struct Case { const char* text; uint16_t pen; uint8_t style; unsigned fits; };
    const Case kCases[] = {
        {"AAAAA", 0, 0, 5},           // 20 columns: fits exactly
        {"AA AAA", 0, 0, 3},          // overflows in the second word: the space stays on the line
        {"AAAAAAA", 0, 0, 5},         // one word longer than the window: cut where it overflows
        {"A AAAA", 0, style::kBold, 2},
        {"AA", 18, 0, 0},             // nothing more fits on this line
        {"\xC3\x84\xC3\x84 AAA", 0, 0, 5},   // two-byte characters measure as one
    };
    m_Window.m_nWidth = 20;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        CLine line;
        line.m_nCursor = c.pen;
        CTextFormat format;
        format.m_nStyle = c.style;
        EXPECT_EQ(c.fits, m_Display.WordWrap(c.text, unsigned(std::strlen(c.text)), &line, &m_Window, &format, font));
    }
}

// ---- Frames on the display thread ----

TEST_F(DisplayThreadTest, WindowBackgroundsCoverTheFrameBackgroundUnlessTransparent)
{
    struct Case { const char* window; uint8_t left, right; };
    const Case kCases[] = {
        {"<WD x=\"0\" w=\"8\" h=\"8\" bg=\"7\"/>", 7, 5},
        {"<WD x=\"0\" w=\"8\" h=\"8\" bg=\"7\" trans=\"1\"/>", 5, 5},
        {"<WD x=\"8\" w=\"8\" h=\"8\" bg=\"7\"/>", 5, 7},
    };
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.window);
        m_pDisplay->m_Script = {std::string("<MS><FR bg=\"5\" ht=\"10\">") + c.window + "</FR></MS>\r\n"};
        m_pDisplay->PlaylistChange();
        Tick();
        EXPECT_EQ(c.left, m_pDisplay->OutputAt(1, 3));
        EXPECT_EQ(c.right, m_pDisplay->OutputAt(12, 3));
    }
}

TEST_F(DisplayThreadTest, TextIsLaidOutInItsWindow)
{
    CTestFont tall(5, 1, {{'A', {".#.", "#.#", "###", "#.#", "#.#"}}});
    CTestFont low(3, 1, {{'A', {".#.", "###", "#.#"}}, {' ', {"..", "..", ".."}}});
    ASSERT_TRUE(tall.IsLoaded() && low.IsLoaded());
    struct Case { const char* name; CZelphFont* font; const char* window; std::vector<std::string> art; };
    const Case kCases[] = {
        {"left and in the middle by default", tall, "<WD x=\"0\" y=\"0\" w=\"16\" h=\"8\">A</WD>",
         {"................", ".#..............", "#.#.............", "###.............", "#.#.............",
          "#.#.............", "................", "................"}},
        // "AA " is wider than the window with its gap (left); "AA" ends flush with the window.
        {"wrapped after the space, right-justified", low,
         "<WD x=\"4\" y=\"0\" w=\"10\" h=\"8\" ww=\"1\"><JS h=\"R\"/>AA AA</WD>",
         {".....#...#......", "....###.###.....", "....#.#.#.#.....", "................", "........#...#...",
          ".......###.###..", ".......#.#.#.#..", "................"}},
        // The tab's 4 columns count: three characters fit after it, the fourth wraps.
        {"wrapped after a tab", low, "<WD x=\"0\" y=\"0\" w=\"16\" h=\"8\" ww=\"1\"><TB w=\"4\"/>AAAA</WD>",
         {".....#...#...#..", "....###.###.###.", "....#.#.#.#.#.#.", "................", ".#..............",
          "###.............", "#.#.............", "................"}},
    };
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_pDisplay->m_pFont = c.font;
        m_pDisplay->m_Script = {std::string("<MS><FR ht=\"10\">") + c.window + "</FR></MS>\r\n"};
        m_pDisplay->PlaylistChange();
        Tick();
        EXPECT_EQ(c.art, m_pDisplay->OutputArt());
    }
}

}  // namespace
