// tests/display/render_text_test.cpp: mirrors display/render_color.cpp, display/render_text.cpp,
// display/render_travel_text.cpp and the backgrounds of display/Render.cpp: colour conversion,
// UTF-8 and entities, golden bitmaps of text in each style, measuring, flashing, travelling text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/BuiltinFonts.h"
#include "tests/display/render_fixture.h"

namespace {

// A font 5 rows high with character spacing 1.
const std::map<unsigned char, std::vector<std::string>> kTinyGlyphs = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'I', {"#", "#", "#", "#", "#"}},
    {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'<', {"..", ".#", "#.", ".#", ".."}},
    {0xE9, {"##", "#.", "##", "#.", "##"}},
};

// Shared set-up for the text tests: a 12 x 7 image, a window, a line and a format, with a tiny
// font whose glyphs can be checked by eye. A test calls Reset before Draw or Art, since m_pImage
// is null until then. Reset leaves the display settings and m_nFlash alone, so a loop that varies
// those has to set them for every case.
class RenderTextTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a font that did not load is
    // reported as such and not as a row of wrong bitmaps.
    void SetUp() override { ASSERT_TRUE(m_Font.IsLoaded()); }

    // A window over the whole 12 x 7 image and a line whose glyphs start at column 1, rows 1 to 5.
    void Reset(uint8_t nDepth = 8)
    {
        m_pImage.reset(new CTestImage(nDepth, 12, 7));
        m_Window.Reset();
        m_Window.m_nWidth = 12;
        m_Window.m_nHeight = 7;
        m_Line.Reset();
        m_Line.m_nX = 1;
        // The line's y is the row just below plain text: 6 minus the font height of 5 puts the top
        // glyph row at 1. Shadow and outline make the line higher and so start further up.
        m_Line.m_nY = 6;
        m_Format.Reset();
        m_Format.m_nColor = color::kFullOn;
    }
    // Measures or draws through the same call; a null image is what selects measuring. The length
    // comes from strlen, so a text with a zero byte inside would be cut there.
    int Draw(const char* pText, bool bMeasureOnly = false)
    {
        return m_Render.RenderTextString(pText, unsigned(std::strlen(pText)), &m_Line, &m_Window, &m_Format,
                                         bMeasureOnly ? nullptr : static_cast<CImage*>(*m_pImage), 0, 0, &m_nFlash,
                                         m_Font);
    }
    // The image as art: '.' 0, '#' the text colour, 'o' the effect colour.
    std::vector<std::string> Art(uint32_t nText, uint32_t nEffect) const
    {
        // CTestImage::Art marks everything but 0 and the text colour as '?', and the loop turns
        // only the effect colour into 'o'. A pixel of a third colour therefore stays '?' and fails
        // the comparison with the expected rows.
        std::vector<std::string> rows = m_pImage->Art(nText);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 12; ++x)
                if (m_pImage->Get(x, y) == nEffect && nEffect != nText)
                    rows[size_t(y)][size_t(x)] = 'o';
        return rows;
    }

    // Declared ahead of m_Render, which is built with its address and must not outlive it.
    CTestDisplay m_Display;
    CRender m_Render{&m_Display};
    CTestFont m_Font{5, 1, kTinyGlyphs};
    std::unique_ptr<CTestImage> m_pImage;
    CWindow m_Window;
    CLine m_Line;
    CTextFormat m_Format;
    // Counter 1 is in the shown half of the flash cycle, so flashing text would be visible unless
    // a test sets another value.
    unsigned char m_nFlash = 1;
};

TEST_F(RenderTextTest, ColourValuesConvertToEachDepth)
{
    struct Case { uint8_t depth; uint32_t color; uint32_t expected; };
    // One colour has a different stored form at each depth. In the rows for 0x200000F0, the low
    // byte 0xF0 becomes the top byte at 24 bits, 0xF00000; at 15 bits its upper five bits, 11110,
    // land in bits 10 to 14, which gives 0x7800.
    const Case kCases[] = {
        {15, 0x40000005u, 0xFC1F}, {8, 0x40000005u, 0xF0}, {6, 0x40000005u, 63},
        {15, 0x200000F0u, 0x7800}, {15, color::kFullOn, 65535}, {3, color::kFullOn, 7},
        {6, color::kOff, 0}, {8, color::kTransparent, 133}, {15, color::kTransparent, 1057},
        {24, color::kTransparent, 1057}, {24, color::kFullOn, 0xFFFFFF}, {6, color::kFullOn, 63},
        {24, 0x10007C00u, 0x7C00}, {15, 0x10007C00u, 0x7C00}, {8, 0x10007C00u, 0xF0},
        {6, 0x10007C00u, 0x3E}, {8, 0x00000123u, 0x23}, {15, 0x00012345u, 0x12345},
        {6, 0x3000002Au, 0x2A}, {8, 0x3000003Cu, 0xF0}, {15, 0x3000003Fu, 0x7C00},
        {24, 0x3000003Fu, 0xFC0000}, {24, 0x200000F0u, 0xF00000}, {8, 0x200000ABu, 0xAB},
        {6, 0x200000F0u, 0x3C}, {24, 0x50000003u, 0xFFFF00}, {3, 0x40000005u, 5}, {1, 0x60000001u, 1},
        {2, color::kTransparent, 133}, {0, 0x7000ABCDu, 0xABCD},
    };
    for (const Case& c : kCases) {
        char szTrace[40];
        std::snprintf(szTrace, sizeof szTrace, "depth %u, 0x%08X", c.depth, c.color);
        SCOPED_TRACE(szTrace);
        CTextFormat format;
        // All three colours get the same value, so one call shows that each field is converted in
        // place.
        format.m_nColor = c.color;
        format.m_nBackgroundColor = c.color;
        format.m_nEffectColor = c.color;
        // The return value is the same at every depth; the converted colours come back only
        // through the format.
        EXPECT_EQ(0xFFFFFFul, CRender::GetColorValue(c.depth, &format));
        EXPECT_EQ(c.expected, format.m_nColor);
        EXPECT_EQ(c.expected, format.m_nBackgroundColor);
        EXPECT_EQ(c.expected, format.m_nEffectColor);
        (void)CRender::GetColorValue(c.depth, &format);   // converted values stay as they are
        // A format can go through the renderer more than once, as when a text is measured and then
        // drawn, so converting a converted value must not change it.
        EXPECT_EQ(c.expected, format.m_nColor);
    }
}

TEST_F(RenderTextTest, Utf8AndEntities)
{
    // The available count is separate from the byte string so that a case can end the run inside
    // an entity or a sequence. With 4 of the 5 bytes of "&amp;" the entity is incomplete and '&'
    // is taken as a plain character, consuming 1; a cut UTF-8 sequence gives -1 instead.
    struct Case { const char* name; std::string bytes; unsigned available; int code; int consumed; };
    // For two bytes the code is the low five bits of the first and the low six of the second: C3
    // A9 gives 3 * 64 + 0x29 = 0xE9. The 5 and 6 byte forms, which present-day UTF-8 excludes, are
    // decoded as well.
    const Case kCases[] = {
        {"ASCII", "A", 1, 'A', 1},
        {"&amp;", "&amp;x", 6, '&', 5},
        {"&quot;", "&quot;", 6, '"', 6},
        {"&lt; then text", "&lt;b", 5, '<', 4},
        {"&gt;", "&gt;", 4, '>', 4},
        {"lone &", "&", 1, '&', 1},
        {"& and other text", "&x", 2, '&', 1},
        {"an entity cut by the run's end", "&amp;", 4, '&', 1},
        {"2 bytes", "\xC3\xA9", 2, 0xE9, 2},
        {"3 bytes", "\xE2\x82\xAC", 3, 0x20AC, 3},
        {"4 bytes", "\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"5 bytes", "\xF8\x88\x80\x80\x80", 5, 0x200000, 5},
        {"6 bytes", "\xFC\x84\x80\x80\x80\x80", 6, 0x4000000, 6},
        {"continuation byte", "\xA9", 1, 0, -1},
        {"0xFE", "\xFE", 1, 0, -1},
        {"0xFF", "\xFF", 1, 0, -1},
        {"sequence past the run's end", "\xC3\xA9", 1, 0, -1},
        {"nothing left", "A", 0, 0, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int nCode = 0;
        EXPECT_EQ(c.consumed, CRender::ConvertUTF8toUCS(c.bytes.data(), c.available, &nCode));
        // On failure only the result of -1 is checked; the code 0 in those rows is a filler.
        if (c.consumed > 0) {
            EXPECT_EQ(c.code, nCode);
        }
    }
}

// Bold repeats each pixel one column to the right and widens each glyph by one, so B starts at
// column 6 instead of 5. Italic shifts the rows of A right by 3, 3, 2, 2 and 1 columns from top to
// bottom. Shadow and outline raise the text to row 0; the outline also moves it one column right,
// and its top edge would be row -1, so it is cut off.
TEST_F(RenderTextTest, GoldenTextInEachStyle)
{
    struct Case {
        const char* name;
        uint8_t depth;
        const char* text;
        uint8_t style;
        // An image of depth 1 still has a whole byte per pixel here, which is why full on can be
        // stored as 7.
        uint32_t on;                       // the text colour as stored at the depth
        std::vector<std::string> expected;
    };
    const std::vector<Case> kCases = {
        {"plain, 8 bits", 8, "AB", 0, 0xFF,
         {"............", "..#..##.....", ".#.#.#.#....", ".###.##.....", ".#.#.#.#....", ".#.#.##.....", "............"}},
        {"plain, 1 bit", 1, "AB", 0, 7,
         {"............", "..#..##.....", ".#.#.#.#....", ".###.##.....", ".#.#.#.#....", ".#.#.##.....", "............"}},
        {"plain, 15 bits", 15, "AB", 0, 0xFFFF,
         {"............", "..#..##.....", ".#.#.#.#....", ".###.##.....", ".#.#.#.#....", ".#.#.##.....", "............"}},
        {"an entity", 15, "&lt;I", 0, 0xFFFF,
         {"............", "....#.......", "..#.#.......", ".#..#.......", "..#.#.......", "....#.......", "............"}},
        {"bold", 15, "AB", style::kBold, 0xFFFF,
         {"............", "..##..###...", ".####.####..", ".####.###...", ".####.####..", ".####.###...", "............"}},
        {"italic", 8, "A", style::kItalic, 0xFF,
         {"............", ".....#......", "....#.#.....", "...###......", "...#.#......", "..#.#.......", "............"}},
        {"shadow", 8, "I", style::kShadow, 0xFF,
         {".#o.........", ".#o.........", ".#o.........", ".#o.........", ".#o.........", ".oo.........", "............"}},
        {"outline", 1, "I", style::kOutline, 7,
         {".o#o........", ".o#o........", ".o#o........", ".o#o........", ".o#o........", ".ooo........", "............"}},
        {"underline draws no line", 8, "I", style::kUnderline, 0xFF,
         {"............", ".#..........", ".#..........", ".#..........", ".#..........", ".#..........", "............"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Reset(c.depth);
        // Set after Reset, which clears the format.
        m_Format.m_nStyle = c.style;
        m_Format.m_nEffectColor = 0x40000002u;   // green: 0x0F, 0x03E0, or 2 at depth 1
        const uint32_t nEffect = c.depth == 8 ? 0x0F : c.depth == 15 ? 0x03E0 : 2;
        EXPECT_EQ(1, Draw(c.text));
        EXPECT_EQ(c.expected, Art(c.on, nEffect));
    }
}

TEST_F(RenderTextTest, GlyphsStayInsideTheirWindow)
{
    // The line stays at column 1 while the window moves, so the expected art is the full picture
    // cut to the window. For x 2, y 2, 4 x 3, columns 2 to 5 and rows 2 to 4 remain: row 2 of "AB"
    // has pixels at 1, 3, 5 and 7, of which 3 and 5 survive.
    struct Case { const char* name; uint8_t style; int16_t x, y; uint16_t w, h; std::vector<std::string> expected; };
    const std::vector<Case> kCases = {
        {"plain, cut on every side", 0, 2, 2, 4, 3,
         {"............", "............", "...#.#......", "..##.#......", "...#.#......", "............", "............"}},
        {"outline does not bleed out", style::kOutline, 2, 0, 1, 7,
         {"..#.........", "..#.........", "..#.........", "..#.........", "..#.........", "..o.........", "............"}},
        {"bold stops at the right edge", style::kBold, 0, 0, 3, 7,
         {"............", "..#.........", ".##.........", ".##.........", ".##.........", ".##.........", "............"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Reset(8);
        m_Window.m_nX = c.x;
        m_Window.m_nY = c.y;
        m_Window.m_nWidth = c.w;
        m_Window.m_nHeight = c.h;
        m_Format.m_nStyle = c.style;
        m_Format.m_nEffectColor = 0x40000002u;
        (void)Draw(c.style == style::kOutline ? "I" : "AB");
        EXPECT_EQ(c.expected, Art(0xFF, 0x0F));
    }
}

// Each drawn glyph adds its width and a gap of 1, so "AB" takes 4 + 4 = 8. Bold adds 1 per glyph,
// making "WWW" 3 * 7 = 21, while italic adds 5 / 2 = 2 once for the run. Outline adds two columns
// and two rows, shadow one of each. The line height only grows: an outline needs 7, which replaces
// 6 but leaves 9.
TEST_F(RenderTextTest, MeasuringAdvancesTheCursorAndRaisesTheLine)
{
    struct Case {
        const char* name;
        const char* text;
        uint8_t style;
        bool controlCodes;
        uint16_t height;          // before
        uint16_t cursor, heightAfter;
    };
    // In the row with the undecodable byte the literal is split after \x80, because a hex escape
    // would otherwise take the B as one more digit.
    const Case kCases[] = {
        {"plain", "AB", 0, false, 0, 8, 5},
        {"bold three 5-column glyphs", "WWW", style::kBold, false, 0, 21, 5},
        {"italic adds half the height", "AB", style::kItalic, false, 0, 10, 5},
        {"outline on an empty line", "I", style::kOutline, false, 0, 4, 7},
        {"outline on a line one higher", "I", style::kOutline, false, 6, 4, 7},
        {"outline on a higher line", "I", style::kOutline, false, 9, 4, 9},
        {"shadow", "I", style::kShadow, false, 0, 3, 6},
        {"control codes lose the last gap", "AB", 0, true, 0, 7, 5},
        {"control codes, nothing drawn", "", 0, true, 0, 0, 5},
        {"undecodable bytes are skipped", "A\x80" "B", 0, false, 0, 8, 5},
        {"UTF-8 shows the low byte's glyph", "\xC3\xA9", 0, false, 0, 3, 5},
        {"a cut sequence shows nothing", "\xC3", 0, false, 0, 0, 5},
        {"RTD text takes bytes as glyphs", "\xE9", style::kRtdText, false, 0, 3, 5},
        {"control codes take bytes as glyphs", "\xE9", 0, true, 0, 2, 5},
        {"missing glyphs take no room", "AzB", 0, false, 0, 8, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both passes must give the same cursor and height, or text would be drawn at places other
        // than those it was measured for. Each pass starts from a fresh Reset because the call
        // changes the line.
        for (bool bDraw : {false, true}) {
            Reset(8);
            // Set for every case, as the flag lives in the display and would otherwise carry over
            // from the case before.
            m_Display.SetControlCodeMessage(c.controlCodes);
            m_Format.m_nStyle = c.style;
            m_Line.m_nHeight = c.height;
            // Starting from 100 shows that the width is added to the cursor and does not replace
            // it.
            m_Line.m_nCursor = 100;
            (void)Draw(c.text, !bDraw);
            EXPECT_EQ(100 + c.cursor, m_Line.m_nCursor) << (bDraw ? "drawing" : "measuring");
            EXPECT_EQ(c.heightAfter, m_Line.m_nHeight) << (bDraw ? "drawing" : "measuring");
        }
    }
}

TEST_F(RenderTextTest, MeasuringDrawsNothing)
{
    Reset(8);
    // This has to be a copy: Pixels() returns a reference to the live vector, which would compare
    // equal to itself whatever was drawn.
    const std::vector<uint8_t> before = m_pImage->Pixels();
    m_Format.m_nStyle = style::kOutline;
    (void)Draw("AB", true);
    EXPECT_EQ(before, m_pImage->Pixels());
}

TEST_F(RenderTextTest, ControlCodeTextStandsOnTheLineHeight)
{
    Reset(8);
    m_Display.SetControlCodeMessage(true);
    // A height other than the font's 5 is needed to tell the two placements apart: ordinary text
    // would fill rows 1 to 5, this fills rows 0 to 4 and leaves row 5 empty.
    m_Line.m_nHeight = 6;   // the top row is the line's y minus its height: 0
    (void)Draw("I");
    EXPECT_EQ(0xFFu, m_pImage->Get(1, 0));
    EXPECT_EQ(0u, m_pImage->Get(1, 5));
}

// At 30 frames per second the text shows for counters 1 to 3 and hides for 4 to 6; 7 wraps to 1
// and shows again. Drawing only wraps the counter and does not step it, since 3 stays 3, so moving
// it on is left to the caller.
TEST_F(RenderTextTest, FlashingTextShowsAndHidesByTheCounter)
{
    struct Case { uint8_t rate; unsigned char counter; bool shown; unsigned char counterAfter; };
    const Case kCases[] = {
        {30, 1, true, 1}, {30, 3, true, 3}, {30, 4, false, 4}, {30, 6, false, 6}, {30, 7, true, 1},
        {5, 1, true, 1}, {5, 2, false, 2}, {5, 3, true, 1},   // below 10 per second the times scale
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/s counter " + std::to_string(c.counter));
        Reset(8);
        m_Display.SetFrameRate(c.rate);
        m_Format.m_nStyle = style::kFlash;
        m_nFlash = c.counter;
        (void)Draw("I");
        EXPECT_EQ(c.shown ? 0xFFu : 0u, m_pImage->Get(1, 3));
        EXPECT_EQ(c.counterAfter, m_nFlash);
        // Showing the text clears the flash bit in the format, while hiding it leaves the bit set.
        // Code that reuses a format has to set the style again to keep it flashing.
        EXPECT_EQ(c.shown ? 0 : style::kFlash, m_Format.m_nStyle & style::kFlash);
        EXPECT_EQ(2, m_Line.m_nCursor);   // measured either way: one column and its gap
    }
}

// Every built-in font draws its glyphs exactly, pixel for pixel.
TEST_F(RenderTextTest, BuiltInFontsAreDrawnExactly)
{
    // The 8 bytes decode to 5 characters, so kGlyphs lists what should appear and not the bytes of
    // the string.
    const char* kText = "Hg9&lt;~";
    const unsigned char kGlyphs[] = {'H', 'g', '9', '<', '~'};
    for (const CBuiltinFontImage& builtin : g_aBuiltinFontImages) {
        SCOPED_TRACE(builtin.m_pName);
        CZelphFont font;
        ASSERT_EQ(1, font.LoadInternalFont(builtin.m_pImage, builtin.m_nSize, builtin.m_pName));
        const int nHeight = font.GetFontHeight();
        CTestImage image(15, 160, uint16_t(nHeight + 4));
        CWindow window;
        window.m_nWidth = 160;
        window.m_nHeight = uint16_t(nHeight + 4);
        CLine line;
        line.m_nX = 2;
        // The glyphs' top row is 2, which leaves two empty rows above and two below in an image 4
        // rows higher than the font, so a stray pixel there is noticed.
        line.m_nY = uint16_t(nHeight + 2);
        CTextFormat format;
        format.m_nColor = color::kFullOn;
        (void)m_Render.RenderTextString(kText, unsigned(std::strlen(kText)), &line, &window, &format, image, 0, 0,
                                        nullptr, &font);
        // The expected picture is built from the font's own pixels and widths, independently of
        // the text renderer, and cut at column 160 like the image.
        std::vector<std::vector<bool>> expected(size_t(nHeight + 4), std::vector<bool>(160, false));
        int x0 = 2;
        for (unsigned char c : kGlyphs) {
            for (int gx = 0; gx < font.GetFontWidth(c); ++gx)
                for (int gy = 0; gy < nHeight; ++gy)
                    if (x0 + gx < 160 && font.GetPixel(c, uint8_t(gx), uint8_t(gy)))
                        expected[size_t(2 + gy)][size_t(x0 + gx)] = true;
            // A glyph of width 0 adds no gap either, matching the rule that missing glyphs take no
            // room.
            if (font.GetFontWidth(c) != 0)
                x0 += font.GetFontWidth(c) + font.GetCharacterSpacing();
        }
        // The cursor counts from the line's x, so the starting column 2 is taken off; the gap
        // after the last glyph is included.
        EXPECT_EQ(x0 - 2, line.m_nCursor);
        // Counting first gives one failure per font instead of one for each wrong pixel.
        int nMismatches = 0;
        for (int y = 0; y < nHeight + 4; ++y)
            for (int x = 0; x < 160; ++x)
                nMismatches += (image.Get(x, y) == 0xFFFF) != expected[size_t(y)][size_t(x)] ? 1 : 0;
        EXPECT_EQ(0, nMismatches);
    }
}

// Set-up for text that travels through a window 6 columns wide, where new columns come in at
// column 5. The travel state lives in m_State and carries over from one Travel call to the next,
// so the order of the calls within a test matters.
class TravelTextTest : public RenderTextTest {
protected:
    void SetUp() override
    {
        RenderTextTest::SetUp();
        // Reset comes before the window settings below, because it sets the width back to 12 and
        // clears the entry effect.
        Reset(8);
        m_Window.m_nWidth = 6;
        m_Window.m_nEntryEffect = kEffectTravelLeft;
    }
    // As in Draw, a null image selects measuring, which builds up the travel length; with an image
    // the call draws.
    int Travel(const char* pText, bool bDraw)
    {
        return m_Render.RenderTravelText(pText, unsigned(std::strlen(pText)), &m_Line, &m_Window, &m_Format,
                                         bDraw ? static_cast<CImage*>(*m_pImage) : nullptr, 0, 0, &m_State, m_Font);
    }
    // The rightmost window column, rows 1 to 5, as '#' and '.'.
    std::string EdgeColumn(void) const
    {
        std::string column;
        for (int y = 1; y <= 5; ++y)
            column += m_pImage->Get(5, y) == 0xFF ? '#' : '.';
        return column;
    }
    CWindowState m_State;
};

TEST_F(TravelTextTest, MeasuringSetsTheTravelLengthOncePerPass)
{
    EXPECT_EQ(1, Travel("AB", false));
    EXPECT_EQ(uint32_t(kEffectTravelLeft), m_State.m_nTravelEffect);
    EXPECT_EQ(6u + 4 + 4, m_State.m_nLimit);   // the window, then each glyph and its gap
    EXPECT_EQ(5, m_Line.m_nHeight);
    (void)Travel("I", false);                    // a second item of the same pass adds on
    EXPECT_EQ(16u, m_State.m_nLimit);
    // Adding "AB" again would make the length 24 and move the end of a travel already under way.
    m_State.m_nTravelPosition = 3;               // once the travel runs the length stays
    (void)Travel("AB", false);
    EXPECT_EQ(16u, m_State.m_nLimit);
}

// The advance count picks a column within the current character. A takes 4 advances, three columns
// and a gap, so counts 0 to 2 show its columns, 3 shows blank, and 4 moves on to B with the count
// back at 0. Only one column is drawn per call.
TEST_F(TravelTextTest, DrawingPutsOneColumnAtTheRightEdgeAndMovesOnBetweenCharacters)
{
    struct Step { uint8_t advance; const char* column; uint32_t index; uint8_t advanceAfter; };
    // The steps depend on their order: the loop sets the advance count and the text offset but not
    // the character index, which each step takes over from the one before.
    const Step kSteps[] = {
        {0, ".####", 0, 0},   // A, column 0
        {1, "#.#..", 0, 1},   // A, column 1
        {3, ".....", 0, 3},   // the gap after A
        {4, "#####", 1, 0},   // past A: B from its first column
        {2, ".#.#.", 1, 2},
        {4, ".....", 2, 0},   // past B: the text has gone by
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(int(step.advance));
        m_pImage->Fill(0);
        m_State.m_nAdvanceCount = step.advance;
        // The offset counts the characters of the items handled so far in this pass, so it goes
        // back to 0 before each pass and reads 2 after "AB".
        m_State.m_nTextOffset = 0;
        EXPECT_EQ(1, Travel("AB", true));
        EXPECT_EQ(step.column, EdgeColumn());
        EXPECT_EQ(step.index, m_State.m_nCharacterIndex);
        EXPECT_EQ(step.advanceAfter, m_State.m_nAdvanceCount);
        EXPECT_EQ(2u, m_State.m_nTextOffset);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 7; ++y)
                EXPECT_EQ(0u, m_pImage->Get(x, y)) << x << "," << y;
    }
}

TEST_F(TravelTextTest, EachItemDrawsOnlyItsOwnCharacters)
{
    // Index 1 is counted over both items. "A" covers only character 0, so it draws nothing but
    // raises the offset to 1; "B" then starts at 1 and finds its first character current.
    m_State.m_nCharacterIndex = 1;   // the second item's first character
    (void)Travel("A", true);
    EXPECT_EQ(".....", EdgeColumn());
    EXPECT_EQ(1u, m_State.m_nTextOffset);
    (void)Travel("B", true);
    EXPECT_EQ("#####", EdgeColumn());
    EXPECT_EQ(2u, m_State.m_nTextOffset);
}

TEST_F(TravelTextTest, AWindowOffTheImageDrawsNothing)
{
    // The right edge, 30000 + 65535 = 95535, does not fit in 16 bits and lies far beyond the
    // image's 12 columns, so a column written there unchecked would land outside the pixel vector.
    m_Window.m_nX = 30000;
    m_Window.m_nWidth = 65535;
    const std::vector<uint8_t> before = m_pImage->Pixels();
    (void)Travel("AB", true);
    EXPECT_EQ(before, m_pImage->Pixels());
}

TEST_F(TravelTextTest, BottomToTopMeasuresAndClearsAtTheStart)
{
    // This direction measures differently from travel to the left: the length is just the window's
    // height, not 6 + 4 + 4, and the cursor moves by 3 + 3 with no gaps.
    m_Window.m_nEntryEffect = 66;
    (void)Travel("AB", false);
    EXPECT_EQ(7u, m_State.m_nLimit);   // the window's height
    EXPECT_EQ(6, m_Line.m_nCursor);    // glyph widths without gaps
    EXPECT_EQ(5, m_Line.m_nHeight);
    // A filler that is neither 0 nor the clear value, so cleared and untouched pixels can be told
    // apart.
    m_pImage->Fill(0x33);
    (void)Travel("AB", true);
    // 0x85 is 133, the value color::kTransparent converts to at 8 bits. Column 5 is the window's
    // last and is cleared; column 6 is outside and keeps its filler.
    EXPECT_EQ(0x85u, m_pImage->Get(5, 3));
    EXPECT_EQ(0x33u, m_pImage->Get(6, 3));
    m_pImage->Fill(0x33);
    // Clearing belongs to travel position 0 only; once the travel has moved, the same call leaves
    // the filler in place.
    m_State.m_nTravelPosition = 1;
    (void)Travel("AB", true);
    EXPECT_EQ(0x33u, m_pImage->Get(5, 3));
}

TEST_F(RenderTextTest, BackgroundsFillAndCarryTheirImage)
{
    Reset(8);
    CTestImage picture(8, 3, 3);
    picture.Fill(0x11);
    // The rectangle covers columns 1 to 5 and rows 1 to 2. The 3 x 3 picture sits at its top left
    // corner over the fill colour, so columns 1 to 3 show the picture, 4 and 5 show 0xAB, and the
    // picture's third row is dropped.
    EXPECT_EQ(1, m_Render.RenderBackground(1, 1, 5, 2, 0x200000ABu, *m_pImage, picture));
    EXPECT_EQ(0x11u, m_pImage->Get(1, 1));
    EXPECT_EQ(0x11u, m_pImage->Get(3, 2));
    EXPECT_EQ(0xABu, m_pImage->Get(4, 1));
    EXPECT_EQ(0u, m_pImage->Get(1, 3));   // the picture is cut to the rectangle
    EXPECT_EQ(0u, m_pImage->Get(6, 1));

    m_pImage->Fill(0x22);
    for (uint32_t nGradient : {color::kHorizontalGradient, color::kVerticalGradient}) {
        EXPECT_EQ(1, m_Render.RenderBackground(0, 0, 12, 7, nGradient, *m_pImage, nullptr));
        EXPECT_EQ(0x22u, m_pImage->Get(5, 5));   // a gradient leaves what was there
    }
    // Without an image to draw on the call returns 0, even though a picture is given.
    EXPECT_EQ(0, m_Render.RenderBackground(0, 0, 12, 7, 0, nullptr, picture));
}

}  // namespace
