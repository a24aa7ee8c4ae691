// display/effect_hold.cpp: the hold effects, which keep redrawing a held frame or window: the
// twinkle, the three flashes, the chasing borders of lights and the quake (the hold still is
// Change). Their position grows by 1 at every advance without limit, so every state is a
// function of the position taken modulo its period. Every rectangle is cut to the window first,
// so that a neighbouring window never gets its picture early and a window 1 pixel wide or high
// draws nothing beyond itself.
#include <cstdint>

#include "display/Effect.h"
#include "display/RandomSource.h"

namespace {

// The window and the rectangles of it that a hold effect draws, cut to the window.
class CHoldWindow {
public:
    CHoldWindow(CEffect& effect, unsigned x, unsigned y, unsigned h, unsigned w, CImage* pOutput)
        : m_Effect(effect), m_nX(x), m_nY(y), m_nW(w), m_nH(h), m_pOutput(pOutput)
    {
    }

    int64_t Width(void) const { return m_nW; }
    int64_t Height(void) const { return m_nH; }

    // Fills the rectangle (window-relative) with the colour, or inverts it.
    void Fill(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, unsigned long nColor) const
    {
        CRect r{nLeft, nTop, nWidth, nHeight};
        if (Cut(r))
            (void)m_Effect.PatBltIt(m_pOutput, int(m_nX + r.x), int(m_nY + r.y), unsigned(r.w), unsigned(r.h), nColor);
    }
    // Copies the rectangle (window-relative) from pSource, nDx and nDy further right and down.
    void Copy(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, CImage* pSource, int64_t nDx,
              int64_t nDy) const
    {
        CRect r{nLeft, nTop, nWidth, nHeight};
        if (Cut(r))
            (void)m_Effect.BitBltIt(m_pOutput, int(m_nX + r.x), int(m_nY + r.y), unsigned(r.w), unsigned(r.h), pSource,
                                    int(m_nX + r.x + nDx), int(m_nY + r.y + nDy), 0, kTransparentKey);
    }
    // Copies the pixels of the rectangle (window-relative) from pSource in place where pMask lets them.
    void Mask(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, CImage* pSource, CImage* pMask) const
    {
        CRect r{nLeft, nTop, nWidth, nHeight};
        if (Cut(r))
            (void)m_Effect.MaskBltIt(m_pOutput, int(m_nX + r.x), int(m_nY + r.y), unsigned(r.w), unsigned(r.h), pSource,
                                     int(m_nX + r.x), int(m_nY + r.y), pMask, 0, 0, 0);
    }
    void Show(CImage* pCompose) const { Copy(0, 0, m_nW, m_nH, pCompose, 0, 0); }

private:
    struct CRect {
        int64_t x, y, w, h;
    };
    // Cuts r to the window; false when nothing of it is left.
    bool Cut(CRect& r) const
    {
        const int64_t nRight = r.x + r.w < m_nW ? r.x + r.w : m_nW;
        const int64_t nBottom = r.y + r.h < m_nH ? r.y + r.h : m_nH;
        r.x = r.x < 0 ? 0 : r.x;
        r.y = r.y < 0 ? 0 : r.y;
        r.w = nRight - r.x;
        r.h = nBottom - r.y;
        return r.w > 0 && r.h > 0;
    }

    CEffect& m_Effect;
    int64_t m_nX, m_nY, m_nW, m_nH;
    CImage* m_pOutput;
};

// ---- Twinkle ----

constexpr unsigned kTwinkleCell = 16;      // cells of 16 x 16 pixels
constexpr unsigned kTwinklePatterns = 16;  // chosen at random per cell

// The dark column d (0..7) of each row of each pattern: the row's mask word has bits d and
// d + 8 clear, so two pixels in sixteen go dark.
const uint8_t kTwinkleDarkColumns[kTwinklePatterns][kTwinkleCell] = {
    {1, 4, 3, 6, 0, 2, 7, 5, 6, 7, 1, 4, 6, 1, 5, 1}, {0, 1, 7, 5, 3, 4, 6, 2, 2, 5, 2, 3, 7, 5, 2, 7},
    {5, 2, 0, 7, 5, 7, 3, 6, 5, 2, 0, 7, 5, 7, 3, 6}, {7, 3, 6, 0, 2, 3, 0, 4, 1, 4, 3, 6, 0, 2, 7, 5},
    {2, 5, 2, 3, 7, 5, 2, 7, 4, 6, 5, 1, 4, 0, 1, 0}, {3, 0, 4, 2, 1, 6, 4, 1, 3, 0, 4, 2, 1, 6, 4, 1},
    {6, 7, 1, 4, 6, 1, 5, 3, 7, 3, 6, 0, 2, 3, 0, 4}, {4, 6, 5, 1, 4, 0, 1, 0, 0, 1, 7, 5, 3, 4, 6, 2},
    {0, 1, 7, 5, 3, 4, 6, 2, 4, 6, 5, 1, 4, 0, 1, 0}, {7, 3, 6, 0, 2, 3, 0, 4, 6, 7, 1, 4, 6, 1, 5, 3},
    {3, 0, 4, 2, 1, 6, 4, 1, 3, 0, 4, 2, 1, 6, 4, 1}, {4, 6, 5, 1, 4, 0, 1, 0, 2, 5, 2, 3, 7, 5, 2, 7},
    {1, 4, 3, 6, 0, 2, 7, 5, 7, 3, 6, 0, 2, 3, 0, 4}, {5, 2, 0, 7, 5, 7, 3, 6, 5, 2, 0, 7, 5, 7, 3, 6},
    {2, 5, 2, 3, 7, 5, 2, 7, 0, 1, 7, 5, 3, 4, 6, 2}, {6, 7, 1, 4, 6, 1, 5, 1, 1, 4, 3, 6, 0, 2, 7, 5},
};

// The 16-pixel mask of one cell, 16 rows of one word each (high byte first; both bytes are the
// same). The blit picks mask row (image row mod 16), so the cell's row r is stored there. A cell
// whose left column is not a multiple of 16 starts that far into its pattern and wraps round
// within it, never reading past the pattern's 16 rows.
class CTwinkleMask {
public:
    CTwinkleMask(unsigned nPattern, unsigned nCellX, unsigned nCellY)
    {
        for (unsigned r = 0; r < kTwinkleCell; ++r) {
            const unsigned nDark = kTwinkleDarkColumns[nPattern][(nCellX + r) % kTwinkleCell];
            const uint8_t byRow = uint8_t(~(1u << nDark));
            const unsigned nMaskRow = (nCellY + r) % kTwinkleCell;
            m_abyWords[2 * nMaskRow] = byRow;
            m_abyWords[2 * nMaskRow + 1] = byRow;
        }
        m_Image.m_nBitsPerPixel = 8;
        m_Image.m_nBytesPerPixel = 1;
        m_Image.m_nWidth = 2;   // a 16-pixel pattern
        m_Image.m_nHeight = kTwinkleCell;
        m_Image.m_bEmpty = 0;
        m_Image.m_pPixels = m_abyWords;
        m_Image.m_nDataLength = sizeof m_abyWords;
    }
    CImage* Image(void) { return &m_Image; }

private:
    uint8_t m_abyWords[2 * kTwinkleCell] = {};
    CImage m_Image;
};

// ---- Flashes ----

// Even positions show the frame; odd ones nColor over the window (or the frame inverted).
void Flash(const CHoldWindow& window, unsigned pos, CImage* compose, unsigned long nColor)
{
    const bool bOdd = (pos & 1u) != 0;
    if (!bOdd || nColor == color::kInvert)
        window.Show(compose);
    if (bOdd)
        window.Fill(0, 0, window.Width(), window.Height(), nColor);
}

// ---- Chasing borders ----

// One edge's run of dots: along a row (top, bottom) or a column (left, right), at the given
// window-relative row or column.
struct CDotRun {
    bool m_bAlongRow;
    int64_t m_nAcross;
};

void Dot(const CHoldWindow& window, const CDotRun& run, int64_t nAlong, int64_t t)
{
    if (run.m_bAlongRow)
        window.Fill(nAlong, run.m_nAcross, t, t, color::kFullOn);
    else
        window.Fill(run.m_nAcross, nAlong, t, t, color::kFullOn);
}

// Dots at nOffset, nOffset + P, ..., k P staying below nLength - nOffset.
void RunForward(const CHoldWindow& window, const CDotRun& run, int64_t nLength, int64_t nOffset, int64_t t, int64_t P)
{
    for (int64_t kP = 0; kP < nLength - nOffset; kP += P)
        Dot(window, run, nOffset + kP, t);
}

// Dots at (nLength - t) - nOffset, then P further back each, while (nLength - t) - kP stays
// more than P from the edge's start.
void RunBackward(const CHoldWindow& window, const CDotRun& run, int64_t nLength, int64_t nOffset, int64_t t,
                 int64_t P)
{
    const int64_t nEnd = nLength - t;
    for (int64_t kP = 0; nEnd - kP > P; kP += P)
        Dot(window, run, nEnd - nOffset - kP, t);
}

// The border of dots of size t (1 single, 2 double) after the frame: four off strips of
// thickness t, then full-on dots every 4 t that march one dot size per advance, clockwise or not.
void Bijou(const CHoldWindow& window, unsigned pos, CImage* compose, bool bDouble, bool bClockwise)
{
    const int64_t t = bDouble ? 2 : 1, P = 4 * t, w = window.Width(), h = window.Height();
    const uint64_t f = bDouble ? 2 * uint64_t(pos) : pos;
    const auto Phase = [&](int64_t nDots) { return int64_t((f + uint64_t(nDots * t)) % uint64_t(P)); };
    window.Show(compose);
    window.Fill(0, 0, w, t, color::kOff);
    window.Fill(0, 0, t, h, color::kOff);
    window.Fill(w - t, 0, t, h, color::kOff);
    window.Fill(0, h - t, w, t, color::kOff);
    const CDotRun top{true, 0}, left{false, 0}, right{false, w - t}, bottom{true, h - t};
    if (bClockwise) {
        RunForward(window, top, w, Phase(0), t, P);
        RunBackward(window, left, h, Phase(0), t, P);
        RunForward(window, right, h, Phase(1), t, P);
        RunBackward(window, bottom, w, Phase(3), t, P);
    } else {
        RunBackward(window, top, w, Phase(1), t, P);
        RunForward(window, left, h, Phase(1), t, P);
        RunBackward(window, right, h, Phase(0), t, P);
        RunForward(window, bottom, w, Phase(2), t, P);
    }
}

// A shake period of three positions: the frame moved up and left by 0, 1, 2 pixels.
constexpr unsigned kQuakePeriod = 3;

}  // namespace

CEffect::CTwinkleMemory& CEffect::TwinkleMemory(unsigned x, unsigned y, unsigned h, unsigned w)
{
    for (CTwinkleMemory& slot : m_aTwinkle) {
        if (slot.m_nX == x && slot.m_nY == y && slot.m_nW == w && slot.m_nH == h)
            return slot;
    }
    CTwinkleMemory& slot = m_aTwinkle[m_nNextTwinkleSlot];
    m_nNextTwinkleSlot = (m_nNextTwinkleSlot + 1) % kTwinkleWindows;
    slot = CTwinkleMemory{};
    slot.m_nX = x;
    slot.m_nY = y;
    slot.m_nW = w;
    slot.m_nH = h;
    return slot;
}

void CEffect::Twinkle(J4_EFFECT_ARGS)
{
    if (w == 0 || h == 0)
        return;
    CTwinkleMemory& memory = TwinkleMemory(x, y, h, w);
    // The frames between two advances keep the twinkle drawn at the advance.
    if (memory.m_bDrawn && memory.m_nLastPosition == pos)
        return;
    const CHoldWindow window(*this, x, y, h, w, output);
    window.Fill(0, 0, w, h, color::kOff);
    for (unsigned nTop = 0; nTop < h; nTop += kTwinkleCell) {
        for (unsigned nLeft = 0; nLeft < w; nLeft += kTwinkleCell) {
            const unsigned nPattern = g_DisplayRandom.Next() % kTwinklePatterns;
            CTwinkleMask mask(nPattern, x + nLeft, y + nTop);
            window.Mask(nLeft, nTop, kTwinkleCell, kTwinkleCell, compose, mask.Image());
        }
    }
    memory.m_nLastPosition = pos;
    memory.m_bDrawn = true;
}

void CEffect::FlashOff(J4_EFFECT_ARGS)
{
    Flash(CHoldWindow(*this, x, y, h, w, output), pos, compose, color::kOff);
}

void CEffect::FlashOn(J4_EFFECT_ARGS)
{
    Flash(CHoldWindow(*this, x, y, h, w, output), pos, compose, color::kFullOn);
}

void CEffect::FlashInvert(J4_EFFECT_ARGS)
{
    Flash(CHoldWindow(*this, x, y, h, w, output), pos, compose, color::kInvert);
}

void CEffect::BijouSCW(J4_EFFECT_ARGS)
{
    Bijou(CHoldWindow(*this, x, y, h, w, output), pos, compose, false, true);
}

void CEffect::BijouSCCW(J4_EFFECT_ARGS)
{
    Bijou(CHoldWindow(*this, x, y, h, w, output), pos, compose, false, false);
}

void CEffect::BijouDCW(J4_EFFECT_ARGS)
{
    Bijou(CHoldWindow(*this, x, y, h, w, output), pos, compose, true, true);
}

void CEffect::BijouDCCW(J4_EFFECT_ARGS)
{
    Bijou(CHoldWindow(*this, x, y, h, w, output), pos, compose, true, false);
}

void CEffect::Quake(J4_EFFECT_ARGS)
{
    const CHoldWindow window(*this, x, y, h, w, output);
    const int64_t k = pos % kQuakePeriod;
    window.Fill(0, 0, w, h, color::kOff);
    window.Copy(0, 0, window.Width() - k, window.Height() - k, compose, k, k);
}
