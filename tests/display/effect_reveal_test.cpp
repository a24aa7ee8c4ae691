// tests/display/effect_reveal_test.cpp: mirrors display/effect_reveal.cpp, the patterned reveals:
// which picture, and which of its pixels, every pixel of a state comes from; that no state
// writes outside its window, however small the window; that each reveal played step by step
// ends on the new picture; and that the drawing does not depend on the colour depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/effect_fixture.h"

namespace {

constexpr unsigned kVLT = 3, kVRT = 4, kVUP = 5, kVDN = 6;
constexpr unsigned kZOT = 31, kZOC = 32, kZOB = 33, kZIT = 34, kZIC = 35, kZIB = 36;
constexpr unsigned kPBL = 37, kPBR = 38, kPTL = 39, kPTR = 40;
constexpr unsigned kSVN = 41, kSVW = 42, kRAD = 44, kWDO = 50, kWDI = 51, kSHN = 54, kSHW = 55, kWV1 = 70;
const unsigned kRevealIds[] = {kVLT, kVRT, kVUP, kVDN, kZOT, kZOC, kZOB, kZIT, kZIC, kZIB, kPBL,
                               kPBR, kPTL, kPTR, kSVN, kSVW, kRAD, kWDO, kWDI, kSHN, kSHW, kWV1};

constexpr uint32_t kFullOn24 = 0xFFFFFF;

// One token per window pixel of a row: the picture letter alone when the pixel comes from the
// same place ("p", "c", "o"), else the letter and the window-relative source column and row in
// hex ("c3f"); "#" full on, "-" off, "?" anything else.
std::string Token(uint32_t v, int x, int y)
{
    if (v == 0)
        return "-";
    if (v == kFullOn24)
        return "#";
    const char cPicture = char(v & 0xFF);
    const int sx = int((v >> 8) & 0xFF), sy = int((v >> 16) & 0xFF);
    if (cPicture != 'p' && cPicture != 'c' && cPicture != 'o')
        return "?";
    if (sx == x && sy == y)
        return std::string(1, cPicture);
    const char* kHex = "0123456789abcdef";
    const int dx = sx - CTaggedWindow::x0, dy = sy - CTaggedWindow::y0;
    if (dx < 0 || dx > 15 || dy < 0 || dy > 15)
        return "?";
    return std::string(1, cPicture) + kHex[dx] + kHex[dy];
}

std::vector<std::string> Picture(const CTaggedWindow& window)
{
    std::vector<std::string> rows;
    for (int r = 0; r < window.m_nH; ++r) {
        std::string row;
        for (int c = 0; c < window.m_nW; ++c) {
            const int x = CTaggedWindow::x0 + c, y = CTaggedWindow::y0 + r;
            row += (c ? " " : "") + Token(window.m_Output.Get(x, y), x, y);
        }
        rows.push_back(row);
    }
    return rows;
}

void Draw(CRender& render, CTaggedWindow& window, unsigned nEffect, unsigned nPos, unsigned nStep)
{
    render.DoEffect(nEffect, CTaggedWindow::x0, CTaggedWindow::y0, unsigned(window.m_nH), unsigned(window.m_nW), nPos,
                    nStep, window.m_Previous, window.m_Output, window.m_Compose, window.m_Spare);
}

std::string Name(unsigned nEffect, int w, int h, unsigned nPos, unsigned nStep)
{
    return std::to_string(nEffect) + " w" + std::to_string(w) + " h" + std::to_string(h) + " p" +
           std::to_string(nPos) + " s" + std::to_string(nStep);
}

struct StateCase {
    unsigned effect;
    int w, h;
    unsigned pos, step;
    std::vector<std::string> rows;   // see Token
};

const StateCase kStates[] = {
    // Venetian blinds: slats of 8 from the window's edge, p lines of the new slat slide in.
    {kVDN, 1, 16, 3, 1, {"c05", "c06", "c07", "p", "p", "p", "p", "p", "c0d", "c0e", "c0f", "p", "p", "p", "p", "p"}},
    {kVDN, 1, 20, 8, 1, std::vector<std::string>(20, "c")},   // three slats, the last cut by the window
    {kVUP, 1, 16, 3, 1, {"p", "p", "p", "p", "p", "c00", "c01", "c02", "p", "p", "p", "p", "p", "c08", "c09", "c0a"}},
    {kVRT, 16, 1, 2, 1, {"c60 c70 p p p p p p ce0 cf0 p p p p p p"}},
    {kVLT, 16, 1, 2, 1, {"p p p p p p c00 c10 p p p p p p c80 c90"}},
    {kVLT, 10, 1, 2, 1, {"p p p p p p c00 c10 p p"}},   // the second slat lies past the window
    // Splices: even bands enter from the start of the axis, odd ones from its end, pushing the old.
    {kSHW, 4, 4, 1, 1, {"c30 p00 p10 p20", "p11 p21 p31 c01", "c32 p02 p12 p22", "p13 p23 p33 c03"}},
    {kSHW, 4, 8, 3, 1, {"c10 c20 c30 p20", "c11 c21 c31 p21", "p12 c02 c12 c22", "p13 c03 c13 c23",
                        "c14 c24 c34 p24", "c15 c25 c35 p25", "p16 c06 c16 c26", "p17 c07 c17 c27"}},
    {kSHN, 4, 4, 2, 2, {"c20 c30 p00 p10", "p21 p31 c01 c11", "c22 c32 p02 p12", "p23 p33 c03 c13"}},   // band of 1
    {kSVW, 16, 2, 1, 1, {"c01 c11 p21 p31 c41 c51 p61 p71 c81 c91 pa1 pb1 cc1 cd1 pe1 pf1",
                         "p00 p10 c20 c30 p40 p50 c60 c70 p80 p90 ca0 cb0 pc0 pd0 ce0 cf0"}},
    {kSVN, 3, 3, 1, 1, {"c02 p11 c22", "p00 p12 p20", "p01 c10 p21"}},
    // Zoom out: the four (or two) corners of the new picture grow from a point.
    {kZOC, 16, 4, 1, 1, {"p p p p p p p p p p p p p p p p", "p p p p c00 c10 c20 c30 cc0 cd0 ce0 cf0 p p p p",
                         "p p p p c03 c13 c23 c33 cc3 cd3 ce3 cf3 p p p p", "p p p p p p p p p p p p p p p p"}},
    {kZOC, 16, 4, 2, 1, {"c c c c c c c c c c c c c c c c", "c c c c c c c c c c c c c c c c",
                         "c c c c c c c c c c c c c c c c", "c c c c c c c c c c c c c c c c"}},
    {kZOT, 16, 4, 1, 1, {"p p p p c02 c12 c22 c32 cc2 cd2 ce2 cf2 p p p p",
                         "p p p p c03 c13 c23 c33 cc3 cd3 ce3 cf3 p p p p",
                         "p p p p p p p p p p p p p p p p", "p p p p p p p p p p p p p p p p"}},
    {kZOB, 16, 4, 1, 1, {"p p p p p p p p p p p p p p p p", "p p p p p p p p p p p p p p p p",
                         "p p p p c00 c10 c20 c30 cc0 cd0 ce0 cf0 p p p p",
                         "p p p p c01 c11 c21 c31 cc1 cd1 ce1 cf1 p p p p"}},
    // The last position shows the whole new picture, also where the corners leave an odd column or row.
    {kZOC, 5, 3, 1, 1, std::vector<std::string>(3, "c c c c c")},
    {kZOT, 5, 3, 1, 1, std::vector<std::string>(3, "c c c c c")},
    // Zoom in: the old picture shrinks towards a point by one step size per call.
    {kZIC, 16, 4, 1, 1, {"c c c c c c c c c c c c c c c c", "c c c c p00 p10 p20 p30 pc0 pd0 pe0 pf0 c c c c",
                         "c c c c p03 p13 p23 p33 pc3 pd3 pe3 pf3 c c c c", "c c c c c c c c c c c c c c c c"}},
    {kZIT, 16, 4, 1, 1, {"c c c c p02 p12 p22 p32 pc2 pd2 pe2 pf2 c c c c",
                         "c c c c p03 p13 p23 p33 pc3 pd3 pe3 pf3 c c c c",
                         "c c c c c c c c c c c c c c c c", "c c c c c c c c c c c c c c c c"}},
    {kZIB, 16, 4, 1, 1, {"c c c c c c c c c c c c c c c c", "c c c c c c c c c c c c c c c c",
                         "c c c c p00 p10 p20 p30 pc0 pd0 pe0 pf0 c c c c",
                         "c c c c p01 p11 p21 p31 pc1 pd1 pe1 pf1 c c c c"}},
    {kZIT, 20, 2, 3, 1, std::vector<std::string>(2, "c c c c c c c c c c c c c c c c c c c c")},   // m = 10, a = 3
    // Page turn: the corner square (D = 8ps up to h) or strip is new, the triangle full on.
    {kPTL, 10, 9, 1, 1, {"c c c c c c c # p p", "c c c c c c # # p p", "c c c c c # # # p p", "c c c c # # # # p p",
                         "c c c # # # # # p p", "c c # # # # # # p p", "c # # # # # # # p p", "# # # # # # # # p p",
                         "p p p p p p p p p p"}},
    {kPTR, 10, 9, 1, 1, {"p p # c c c c c c c", "p p # # c c c c c c", "p p # # # c c c c c", "p p # # # # c c c c",
                         "p p # # # # # c c c", "p p # # # # # # c c", "p p # # # # # # # c", "p p # # # # # # # #",
                         "p p p p p p p p p p"}},
    {kPBL, 10, 9, 1, 1, {"p p p p p p p p p p", "# # # # # # # # p p", "c # # # # # # # p p", "c c # # # # # # p p",
                         "c c c # # # # # p p", "c c c c # # # # p p", "c c c c c # # # p p", "c c c c c c # # p p",
                         "c c c c c c c # p p"}},
    {kPBR, 10, 9, 1, 1, {"p p p p p p p p p p", "p p # # # # # # # #", "p p # # # # # # # c", "p p # # # # # # c c",
                         "p p # # # # # c c c", "p p # # # # c c c c", "p p # # # c c c c c", "p p # # c c c c c c",
                         "p p # c c c c c c c"}},
    // D = 8 > h = 4: the full-height strip u = 8 wide, the triangle t = h + u - D = 4 rows.
    {kPTL, 10, 4, 1, 1, {"c c c c c c c # p p", "c c c c c c # # p p", "c c c c c # # # p p", "c c c c # # # # p p"}},
    {kPBR, 10, 4, 1, 1, {"p p # # # # c c c c", "p p # # # c c c c c", "p p # # c c c c c c", "p p # c c c c c c c"}},
    {kPBL, 10, 4, 1, 1, {"c c c c # # # # p p", "c c c c c # # # p p", "c c c c c c # # p p", "c c c c c c c # p p"}},
    {kPTR, 10, 4, 2, 1, {"c c c c c c c c c c", "c c c c c c c c c c", "c c c c c c c c c c", "c c c c c c c c c c"}},
    // Wave: the new picture's columns stand on the bottom row behind a 45-degree front.
    {kWV1, 6, 3, 2, 1, {"o o o o o o", "c00 o o o o o", "c01 c10 o o o o"}},
    {kWV1, 6, 3, 5, 1, {"c c c o o o", "c c c c30 o o", "c c c c31 c40 o"}},
    {kWV1, 6, 3, 9, 1, {"c c c c c c", "c c c c c c", "c c c c c c"}},
    {kWV1, 6, 3, 20, 1, {"c c c c c c", "c c c c c c", "c c c c c c"}},   // a hold-phase position stays inside
    // Diamonds: rows of 2(r + 1 - k) around the centre; at the last position but one the new picture.
    {kWDO, 6, 4, 1, 1, {"p p c c p p", "p c c c c p", "p c c c c p", "p p c c p p"}},
    {kWDO, 6, 4, 2, 1, {"p c c c c p", "c c c c c c", "c c c c c c", "p c c c c p"}},
    {kWDO, 6, 4, 3, 1, std::vector<std::string>(4, "c c c c c c")},   // rows longer than the window are cut
    {kWDO, 6, 4, 4, 4, {"c c c c c c", "c c c c c c", "c c c c c c", "c c c c c c"}},
    {kWDO, 6, 4, 4, 1, {"c c c c c c", "c c c c c c", "c c c c c c", "c c c c c c"}},
    {kWDI, 6, 4, 4, 1, {"c c c c c c", "c c c c c c", "c c c c c c", "c c c c c c"}},
    {kWDI, 2, 2, 2, 2, {"c c", "c c"}},   // a step past the last position but one still ends new
    {kWDI, 6, 4, 3, 1, {"c p p p p c", "p p p p p p", "p p p p p p", "c p p p p c"}},
    {kWDI, 6, 4, 5, 1, std::vector<std::string>(4, "c c c c c c")},   // no radius-0 remnant at the end
    // Radar: sectors clockwise from 3 o'clock, on an 8 x 8 window at x0 = 1 (centre column 5).
    {kRAD, 8, 8, 0, 1, {"p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p",
                        "p p p p c c c c", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p"}},
    {kRAD, 8, 8, 2, 1, {"p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p",
                        "p p p p c c c c", "p p p p p c c c", "p p p p p p c c", "p p p p p p p c"}},
    {kRAD, 8, 8, 5, 1, {"p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p",
                        "p p p p c c c c", "p p p p c c c c", "p p p p c c c c", "p p p p c c c c"}},
    {kRAD, 8, 8, 8, 1, {"p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p",
                        "p p p c p p p p", "p c c c p p p p", "c c c c p p p p", "p p p p p p p p"}},
    {kRAD, 8, 8, 14, 1, {"c p p p p p p p", "c c p p p p p p", "c c c p p p p p", "c c c c p p p p",
                         "p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p"}},
    {kRAD, 8, 8, 20, 1, {"p p p p p p p p", "p p p p c c c p", "p p p p c c p p", "p p p p c p p p",
                         "p p p p p p p p", "p p p p p p p p", "p p p p p p p p", "p p p p p p p p"}},
    // The lower right quarter of an odd window reaches its right and bottom edges.
    {kRAD, 5, 3, 5, 1, {"p p p p p", "p p c c c", "p p c c c"}},
    {kRAD, 8, 8, 24, 1, std::vector<std::string>(8, "p p p p p p p p")},
};

TEST(RevealStates, EachPixelComesFromItsSource)
{
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(Name(c.effect, c.w, c.h, c.pos, c.step));
        CTestDisplay display;
        CRender render(&display);
        CTaggedWindow window(c.w, c.h);
        Draw(render, window, c.effect, c.pos, c.step);
        EXPECT_EQ(c.rows, Picture(window));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

TEST(RevealStates, HorizontalBlindsStartBlackInAControlCodeMessage)
{
    for (unsigned nEffect : {kVLT, kVRT}) {
        SCOPED_TRACE(nEffect);
        CTestDisplay display;
        display.SetControlCodeMessage(true);
        CRender render(&display);
        CTaggedWindow window(16, 1);
        Draw(render, window, nEffect, 2, 1);
        const char* pExpected =
            nEffect == kVLT ? "- - - - - - c00 c10 - - - - - - c80 c90" : "c60 c70 - - - - - - ce0 cf0 - - - - - -";
        EXPECT_EQ(pExpected, Picture(window)[0]);
    }
}

TEST(RevealStates, SpliceVerticalWideUsesBandsOfAnEighth)
{
    CTestDisplay display;
    CRender render(&display);
    CTaggedWindow window(64, 2);
    Draw(render, window, kSVW, 1, 1);
    for (int c = 0; c < 64; ++c) {
        SCOPED_TRACE(c);
        const bool bFromTop = (c / 8) % 2 == 0;
        const int x = CTaggedWindow::x0 + c, y = CTaggedWindow::y0;
        EXPECT_EQ(bFromTop ? Tag('c', x, y + 1) : Tag('p', x, y + 1), window.m_Output.Get(x, y));
        EXPECT_EQ(bFromTop ? Tag('p', x, y) : Tag('c', x, y), window.m_Output.Get(x, y + 1));
    }
}

// Windows of one pixel, wider than high and the reverse, empty, at positions 0, 1, the last
// and past it: nothing divides by zero, hangs or writes outside the window.
TEST(RevealStates, DegenerateWindowsStayInside)
{
    const int kSizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {0, 4}, {4, 0}, {17, 3}, {3, 17}, {2, 2}};
    for (unsigned nEffect : kRevealIds)
        for (const auto& size : kSizes) {
            const unsigned nSteps = CEffect::GetEffectSteps(nEffect, unsigned(size[1]), unsigned(size[0]));
            for (unsigned nPos : {0u, 1u, nSteps, nSteps + 1})
                for (unsigned nStep : {1u, 4u, 8u}) {
                    SCOPED_TRACE(Name(nEffect, size[0], size[1], nPos, nStep));
                    CTestDisplay display;
                    CRender render(&display);
                    CTaggedWindow window(size[0], size[1]);
                    Draw(render, window, nEffect, nPos, nStep);
                    EXPECT_TRUE(window.OutsideUntouched());
                }
        }
}

// Played one step at a time, each state built on the last, every reveal ends on the new picture.
TEST(RevealStates, PlayedToItsEndShowsTheNewPicture)
{
    const int kSizes[][2] = {{16, 8}, {8, 16}, {24, 8}, {20, 7}, {5, 3}, {1, 5}, {2, 2}, {1, 1}};
    for (unsigned nEffect : kRevealIds)
        for (const auto& size : kSizes) {
            const int w = size[0], h = size[1];
            const unsigned nSteps = CEffect::GetEffectSteps(nEffect, unsigned(h), unsigned(w));
            SCOPED_TRACE(Name(nEffect, w, h, nSteps, 1));
            CTestDisplay display;
            CRender render(&display);
            CTaggedWindow window(w, h);
            for (unsigned p = 1; p <= nSteps; ++p) {
                Draw(render, window, nEffect, p, 1);
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const int x = CTaggedWindow::x0 + c, y = CTaggedWindow::y0 + r;
                        window.m_Previous.Set(x, y, window.m_Output.Get(x, y));
                    }
            }
            EXPECT_TRUE(window.ShowsCompose());
            EXPECT_TRUE(window.OutsideUntouched());
        }
}

// The reveals only copy and fill, so every depth the blits draw gives the same pattern: the page
// turn's square, triangle and old part counted in each.
TEST(RevealStates, EveryDepthDrawsThePattern)
{
    for (uint8_t nDepth : {uint8_t(1), uint8_t(6), uint8_t(8), uint8_t(15), uint8_t(24)}) {
        SCOPED_TRACE(int(nDepth));
        CTestDisplay display;
        CRender render(&display);
        CTestImage previous(nDepth, 12, 11), output(nDepth, 12, 11), compose(nDepth, 12, 11), spare(nDepth, 12, 11);
        const uint32_t nOld = 1, nNew = 2;
        previous.Fill(nOld);
        compose.Fill(nNew);
        render.DoEffect(kPTL, 1, 1, 9, 10, 1, 1, previous, output, compose, spare);
        int nCounts[3] = {0, 0, 0};   // old, new, full on
        for (int y = 1; y < 10; ++y)
            for (int x = 1; x < 11; ++x) {
                const uint32_t v = output.Get(x, y);
                ++nCounts[v == nOld ? 0 : v == nNew ? 1 : 2];
            }
        EXPECT_EQ(90 - 64, nCounts[0]);
        EXPECT_EQ(64 - 36, nCounts[1]);
        EXPECT_EQ(36, nCounts[2]);
        EXPECT_EQ(0u, output.Get(0, 0));
        EXPECT_EQ(0u, output.Get(11, 10));
    }
}

}  // namespace
