// tests/display/effect_blend_test.cpp: mirrors display/effect_blend.cpp: which pixels of the new
// picture each coalesce and kaleidoscope position adds, the blended values of the fade and the
// gradient transitions at every depth they blend, where the gradients' region lies, and that
// degenerate windows and positions stay inside the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/effect_fixture.h"

namespace {

constexpr unsigned kCSC = 2, kKLD = 45, kKSD = 46, kKSP = 47, kKZZ = 48, kKDI = 49;
constexpr unsigned kGRA = 52, kFAD = 53, kGRD = 67, kGRL = 68, kGRR = 69;
constexpr unsigned kBlendFamily[] = {kCSC, kKLD, kKSD, kKSP, kKZZ, kKDI, kGRA, kFAD, kGRD, kGRL, kGRR};

std::string Describe(unsigned effect, int w, int h, unsigned pos, unsigned step)
{
    return std::to_string(effect) + " w" + std::to_string(w) + " h" + std::to_string(h) + " p" + std::to_string(pos) +
           " s" + std::to_string(step);
}

// The window of a tagged output as rows of 'c' (the new picture's pixel in place), 'o' (what
// output showed) or '?'.
std::vector<std::string> SourceArt(const CTaggedWindow& window)
{
    std::vector<std::string> rows;
    for (int y = CTaggedWindow::y0; y < CTaggedWindow::y0 + window.m_nH; ++y) {
        std::string row;
        for (int x = CTaggedWindow::x0; x < CTaggedWindow::x0 + window.m_nW; ++x) {
            const uint32_t v = window.m_Output.Get(x, y);
            row += v == Tag('c', x, y) ? 'c' : v == Tag('o', x, y) ? 'o' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The window sits at (1, 1) of the images, so pattern row r and bit c fall on window row r - 1
// and column c - 1.
struct MaskCase {
    unsigned effect;
    int w, h;
    unsigned pos;
    std::vector<std::string> rows;
};

const MaskCase kMaskStates[] = {
    {kCSC, 8, 2, 1, {"ooocoooo", "oocooooo"}},
    // The last coalesce pattern keeps its closing 02 (window row 6).
    {kCSC, 8, 8, 16,
     {"ooooooco", "cooooooo", "ooocoooo", "ooooocoo", "cooooooo", "oooocooo", "cooooooo", "ooooocoo"}},
    // High byte 01 and low byte 80: bits 8 and 7 of the 16-pixel word.
    {kKLD, 16, 8, 1,
     {"oooooooooooooooo", "oooooooooooooooo", "oooooooooooooooo", "oooooooooooooooo", "ooooooccoooooooo",
      "oooooccccooooooo", "ooooccccccoooooo", "ooooccccccoooooo"}},
    {kKSD, 8, 2, 8, {"oooooooo", "oooooooo"}},   // the last pattern adds nothing
    {kKSD, 8, 4, 1, {"oooooooo", "oooooooo", "ooccoooo", "ooccoooo"}},
    {kKSP, 8, 6, 1, {"oooooooo", "oooooooo", "oooooooo", "oooccooo", "oooccooo", "oooooooo"}},
    {kKZZ, 8, 8, 1,
     {"oooooooo", "oooooooo", "oooooooo", "oooooooo", "oooooooo", "ooooocco", "ooooocco", "oooooooo"}},
    {kKZZ, 3, 2, 16, {"ccc", "ccc"}},
    // The diagonal's byte repeats in both halves of the 16-pixel word.
    {kKDI, 12, 2, 1, {"cooooooocooo", "ocooooooocoo"}},
    // Positions past the table wrap to a pattern of the same set.
    {kKSD, 8, 4, 12, {"occccooo", "ccccccoo", "cccccccc", "cccccccc"}},
};

TEST(BlendEffects, EachMaskPositionAddsItsPattern)
{
    for (const MaskCase& c : kMaskStates) {
        SCOPED_TRACE(Describe(c.effect, c.w, c.h, c.pos, 1));
        CTestDisplay display;
        CRender render(&display);
        CTaggedWindow window(c.w, c.h);
        render.DoEffect(c.effect, CTaggedWindow::x0, CTaggedWindow::y0, unsigned(c.h), unsigned(c.w), c.pos, 1,
                        window.m_Previous, window.m_Output, window.m_Compose, window.m_Spare);
        EXPECT_EQ(c.rows, SourceArt(window));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Uniform pictures of one depth in images a pixel larger than the window on every side.
class CBlendWindow {
public:
    static constexpr int x0 = 1, y0 = 1;
    CBlendWindow(uint8_t nDepth, int w, int h, uint32_t nPrevious, uint32_t nCompose, uint32_t nOutput)
        : m_nW(w), m_nH(h), m_nOutput(nOutput), m_Previous(nDepth, uint16_t(w + 2), uint16_t(h + 2)),
          m_Output(nDepth, uint16_t(w + 2), uint16_t(h + 2)), m_Compose(nDepth, uint16_t(w + 2), uint16_t(h + 2)),
          m_Spare(nDepth, uint16_t(w + 2), uint16_t(h + 2))
    {
        m_Previous.Fill(nPrevious);
        m_Compose.Fill(nCompose);
        m_Output.Fill(nOutput);
    }
    void Play(CRender& render, unsigned effect, unsigned pos, unsigned step)
    {
        render.DoEffect(effect, x0, y0, unsigned(m_nH), unsigned(m_nW), pos, step, m_Previous, m_Output, m_Compose,
                        m_Spare);
    }
    bool WindowIs(uint32_t v) const
    {
        for (int y = y0; y < y0 + m_nH; ++y)
            for (int x = x0; x < x0 + m_nW; ++x)
                if (m_Output.Get(x, y) != v)
                    return false;
        return true;
    }
    bool OutsideUntouched(void) const
    {
        for (int y = 0; y < m_nH + 2; ++y)
            for (int x = 0; x < m_nW + 2; ++x) {
                const bool bInside = x >= x0 && x < x0 + m_nW && y >= y0 && y < y0 + m_nH;
                if (!bInside && m_Output.Get(x, y) != m_nOutput)
                    return false;
            }
        return true;
    }

    int m_nW, m_nH;
    uint32_t m_nOutput;
    CTestImage m_Previous, m_Output, m_Compose, m_Spare;
};

constexpr uint8_t kAllDepths[] = {1, 2, 3, 6, 8, 15, 24};

// Played one position at a time, each mask effect has shown every pixel of the new picture at
// the position given (coalesce: patterns 0 to 7 together set every bit) and not one earlier; the
// window of 16 x 16 pixels meets every row and column of the patterns.
struct CompleteCase {
    unsigned effect;
    unsigned complete;
};

const CompleteCase kCompletes[] = {
    {kCSC, 8}, {kKLD, 13}, {kKSD, 7}, {kKSP, 16}, {kKZZ, 16}, {kKDI, 8},
};

TEST(BlendEffects, MaskEffectsCompleteTheNewPictureAtEveryDepth)
{
    for (const CompleteCase& c : kCompletes)
        for (uint8_t nDepth : kAllDepths) {
            SCOPED_TRACE(std::to_string(c.effect) + " depth " + std::to_string(nDepth));
            CTestDisplay display;
            CRender render(&display);
            CBlendWindow window(nDepth, 16, 16, 0x03, 0x05, 0x02);
            for (unsigned p = 1; p < c.complete; ++p)
                window.Play(render, c.effect, p, 1);
            EXPECT_FALSE(window.WindowIs(0x05));
            window.Play(render, c.effect, c.complete, 1);
            EXPECT_TRUE(window.WindowIs(0x05));
            for (unsigned p = c.complete + 1; p <= CEffect::GetEffectSteps(c.effect, 16, 16); ++p)
                window.Play(render, c.effect, p, 1);
            EXPECT_TRUE(window.WindowIs(0x05));
            EXPECT_TRUE(window.OutsideUntouched());
        }
}

// The window is 4 wide and 8 high; the value is read at its bottom right, which every fade and
// every up or left gradient region holds.
struct BlendCase {
    unsigned effect;
    uint8_t depth;
    uint32_t previous, compose;
    unsigned pos, step;
    uint32_t expected;
};

const BlendCase kBlends[] = {
    // Fade: odd positions repeat the old frame, D = (31 - p) / 2 divides, truncating toward zero.
    {kFAD, 24, 0x102030, 0x80C0F0, 2, 2, 0x20364B},
    {kFAD, 24, 0x80C0F0, 0x102030, 2, 2, 0x70AAD5},
    {kFAD, 24, 0x102030, 0x80C0F0, 3, 1, 0x102030},
    {kFAD, 24, 0x102030, 0x80C0F0, 30, 1, 0x80C0F0},
    {kFAD, 24, 0x102030, 0x80C0F0, 62, 2, 0x80C0F0},
    {kFAD, 24, 0x101010, 0xF0F0F0, 28, 4, 0xF0F0F0},   // an increment above D lands on the new value
    {kFAD, 15, 0xFC00, 0x001F, 2, 1, 0x7402},          // bit 15 is not carried
    {kFAD, 15, 0x0000, 0x7FFF, 28, 2, 0x7FFF},         // no channel spills into its neighbour
    {kFAD, 8, 0x0F, 0xF0, 20, 1, 0x1E},                // half the difference over D, per nibble
    {kFAD, 8, 0x0F, 0xF0, 28, 5, 0x78},
    {kFAD, 6, 0x00, 0x3F, 24, 1, 0x2A},                // twice the difference over D
    {kFAD, 6, 0x3F, 0x00, 24, 1, 0x15},
    {kFAD, 6, 0xD0, 0x3F, 24, 1, 0x2F},                // only the six pixel bits blend
    {kFAD, 6, 0x00, 0x3F, 28, 1, 0x3F},                // twice the difference at D = 1 stops at the new value
    {kFAD, 3, 0x02, 0x05, 2, 1, 0x05},
    {kFAD, 1, 0x00, 0x01, 2, 1, 0x01},
    // Gradients: L = (extent - p) / 2, factor s / L.
    {kGRA, 24, 0x101010, 0x707070, 2, 1, 0x303030},
    {kGRA, 24, 0x101010, 0x707070, 6, 3, 0x707070},    // an increment above L lands on the new value
    {kGRA, 24, 0x101010, 0x707070, 7, 1, 0x707070},    // L = 0: the new picture
    {kGRA, 15, 0xFC00, 0xFC00, 2, 1, 0x7C00},
    {kGRA, 15, 0x0000, 0x7FFF, 6, 4, 0x7FFF},
    {kGRA, 8, 0x2F, 0xD0, 2, 1, 0x5A},
    {kGRA, 6, 0x10, 0xF0, 2, 1, 0x5A},                 // the whole byte blends
    {kGRA, 3, 0x02, 0x05, 2, 1, 0x05},                 // below 6 bits: the new picture
    {kGRL, 24, 0x101010, 0x707070, 1, 1, 0x707070},    // L from the width: (4 - 1) / 2 = 1
};

TEST(BlendEffects, BlendedValuesAtEveryDepth)
{
    for (const BlendCase& c : kBlends) {
        SCOPED_TRACE(Describe(c.effect, 4, 8, c.pos, c.step) + " depth " + std::to_string(c.depth));
        CTestDisplay display;
        CRender render(&display);
        CBlendWindow window(c.depth, 4, 8, c.previous, c.compose, 0x000001);
        window.Play(render, c.effect, c.pos, c.step);
        EXPECT_EQ(c.expected, window.m_Output.Get(CBlendWindow::x0 + 3, CBlendWindow::y0 + 7));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// An old picture of another depth than the new one cannot blend pixel by pixel: the window
// takes the new picture, converted, and nothing is read past the smaller image.
TEST(BlendEffects, MixedDepthsTakeTheNewPicture)
{
    for (unsigned effect : {kFAD, kGRA, kGRD, kGRL, kGRR}) {
        SCOPED_TRACE(std::to_string(effect));
        CTestDisplay display;
        CRender render(&display);
        CBlendWindow window(15, 4, 4, 0x0000, 0x7C1F, 0x03E0);
        CTestImage previous(8, 6, 6);
        previous.Fill(0xF0);
        render.DoEffect(effect, CBlendWindow::x0, CBlendWindow::y0, 4, 4, 2, 1, previous, window.m_Output,
                        window.m_Compose, window.m_Spare);
        EXPECT_TRUE(window.WindowIs(0x7C1F));
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Which window pixels a blend state draws: 'p' the old value, 'c' the new one, 'm' a blend of
// both, 'o' untouched.
struct RegionCase {
    unsigned effect;
    int w, h;
    unsigned pos, step;
    std::vector<std::string> rows;
};

constexpr uint32_t kOld = 0x101010, kNew = 0x707070, kUntouched = 0x0A0B0C;

const RegionCase kRegions[] = {
    {kGRA, 3, 6, 1, 1, {"ooo", "ooo", "ooo", "ooo", "ooo", "mmm"}},
    {kGRA, 3, 6, 2, 2, {"ooo", "ooo", "ooo", "ooo", "ccc", "ccc"}},
    {kGRA, 3, 6, 0, 1, {"ooo", "ooo", "ooo", "ooo", "ooo", "ooo"}},
    {kGRA, 3, 6, 5, 1, {"ccc", "ccc", "ccc", "ccc", "ccc", "ccc"}},
    {kGRA, 3, 6, 9, 1, {"ccc", "ccc", "ccc", "ccc", "ccc", "ccc"}},
    {kGRD, 3, 6, 2, 1, {"mmm", "mmm", "ooo", "ooo", "ooo", "ooo"}},
    {kGRL, 6, 2, 2, 1, {"oooomm", "oooomm"}},
    {kGRR, 6, 2, 2, 1, {"mmoooo", "mmoooo"}},
    {kFAD, 3, 2, 2, 1, {"mmm", "mmm"}},
    {kFAD, 3, 2, 1, 1, {"ppp", "ppp"}},
};

TEST(BlendEffects, EachStateBlendsItsRegionOnly)
{
    for (const RegionCase& c : kRegions) {
        SCOPED_TRACE(Describe(c.effect, c.w, c.h, c.pos, c.step));
        CTestDisplay display;
        CRender render(&display);
        CBlendWindow window(24, c.w, c.h, kOld, kNew, kUntouched);
        window.Play(render, c.effect, c.pos, c.step);
        std::vector<std::string> rows;
        for (int y = CBlendWindow::y0; y < CBlendWindow::y0 + c.h; ++y) {
            std::string row;
            for (int x = CBlendWindow::x0; x < CBlendWindow::x0 + c.w; ++x) {
                const uint32_t v = window.m_Output.Get(x, y);
                row += v == kOld ? 'p' : v == kNew ? 'c' : v == kUntouched ? 'o' : 'm';
            }
            rows.push_back(row);
        }
        EXPECT_EQ(c.rows, rows);
        EXPECT_TRUE(window.OutsideUntouched());
    }
}

// Windows of one pixel across or down, empty ones, and positions 0, the step count and beyond
// never draw outside the window; the last position of a blend shows the new picture.
TEST(BlendEffects, DegenerateWindowsStayInside)
{
    struct Size {
        int w, h;
    };
    const Size kSizes[] = {{1, 1}, {1, 5}, {5, 1}, {0, 3}, {3, 0}, {17, 3}, {3, 17}};
    for (unsigned effect : kBlendFamily)
        for (const Size& size : kSizes)
            for (uint8_t nDepth : {uint8_t(15), uint8_t(24)}) {
                const unsigned nSteps = CEffect::GetEffectSteps(effect, unsigned(size.h), unsigned(size.w));
                for (unsigned pos : {0u, 1u, nSteps / 2, nSteps, nSteps + 1, 200u})
                    for (unsigned step : {1u, 3u}) {
                        SCOPED_TRACE(Describe(effect, size.w, size.h, pos, step) + " depth " + std::to_string(nDepth));
                        CTestDisplay display;
                        CRender render(&display);
                        CBlendWindow window(nDepth, size.w, size.h, 0x0421, 0x7C1F, 0x03E0);
                        window.Play(render, effect, pos, step);
                        EXPECT_TRUE(window.OutsideUntouched());
                    }
            }
}

TEST(BlendEffects, BlendsEndOnTheNewPicture)
{
    for (unsigned effect : {kGRA, kGRD, kGRL, kGRR, kFAD})
        for (uint8_t nDepth : kAllDepths) {
            SCOPED_TRACE(std::to_string(effect) + " depth " + std::to_string(nDepth));
            CTestDisplay display;
            CRender render(&display);
            CBlendWindow window(nDepth, 5, 3, 0x02, 0x05, 0x01);
            const unsigned nSteps = CEffect::GetEffectSteps(effect, 3, 5);
            window.Play(render, effect, nSteps, 1);
            EXPECT_TRUE(window.WindowIs(0x05));
            EXPECT_TRUE(window.OutsideUntouched());
        }
}

}  // namespace
