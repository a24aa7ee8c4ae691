// display/effect_reveal.cpp: the patterned reveals. The new picture appears through a pattern:
// venetian slats, splices whose bands move in alternate directions, corner pieces that grow or
// shrink (zoom), a turning page corner, a diagonal wave, a diamond and a radar sweep. Every
// rectangle is cut to the window, so that in a frame of several windows no neighbour shows its
// new picture early; the pattern's sizes come from the window, and each one that divides is
// guarded for the 1-pixel and empty windows.
#include <algorithm>

#include "display/Display.h"
#include "display/Effect.h"
#include "display/effect_slide.h"

namespace {

constexpr int64_t kSlat = 8;                    // venetian slat thickness; the last slat keeps it, cut by the window
constexpr int64_t kPageTurnScale = 8;           // D = 8 x p x s
constexpr unsigned kDiamondJumpStep4 = 4, kDiamondJumpStep8 = 8;   // the steps that end WDO one position early
constexpr int64_t kRadarSectors = 24;
constexpr int64_t kRadarQuarterSectors = 6;
constexpr int64_t kRadarGrid = 4;               // radar edges step wider at columns that are multiples of 4

// The window of one effect call: rectangles in sign coordinates, cut to the window before they
// are drawn (a rectangle of no width or height is not drawn).
class CRevealWindow {
public:
    CRevealWindow(CEffect& effect, unsigned x, unsigned y, unsigned h, unsigned w, CImage* pOutput)
        : m_nX(x), m_nY(y), m_nW(w), m_nH(h), m_nM(w / 2), m_nN(h / 2), m_nCx(x + w / 2), m_nCy(y + h / 2),
          m_Effect(effect), m_pOutput(pOutput)
    {
    }

    // Copies the rectangle (nLeft, nTop, nWidth, nHeight) from pSource at (sx, sy).
    void Copy(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, CImage* pSource, int64_t sx,
              int64_t sy) const
    {
        if (!Cut(nLeft, nTop, nWidth, nHeight, &sx, &sy))
            return;
        (void)m_Effect.BitBltIt(m_pOutput, int(nLeft), int(nTop), unsigned(nWidth), unsigned(nHeight), pSource,
                                int(sx), int(sy), 0, 0);
    }
    // Copies the rectangle from the same place of pSource.
    void Same(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, CImage* pSource) const
    {
        Copy(nLeft, nTop, nWidth, nHeight, pSource, nLeft, nTop);
    }
    // Copies the columns nFirst to nLast (inclusive) of row nRow from the same place of pSource.
    void Segment(int64_t nRow, int64_t nFirst, int64_t nLast, CImage* pSource) const
    {
        Same(nFirst, nRow, nLast - nFirst + 1, 1, pSource);
    }
    void Whole(CImage* pSource) const { Same(m_nX, m_nY, m_nW, m_nH, pSource); }
    void Fill(int64_t nLeft, int64_t nTop, int64_t nWidth, int64_t nHeight, unsigned long nColor) const
    {
        if (Cut(nLeft, nTop, nWidth, nHeight, nullptr, nullptr))
            (void)m_Effect.PatBltIt(m_pOutput, int(nLeft), int(nTop), unsigned(nWidth), unsigned(nHeight), nColor);
    }
    bool HasRow(int64_t nRow) const { return nRow >= m_nY && nRow < m_nY + m_nH; }
    bool HasColumn(int64_t nColumn) const { return nColumn >= m_nX && nColumn < m_nX + m_nW; }

    const int64_t m_nX, m_nY, m_nW, m_nH;   // the window
    const int64_t m_nM, m_nN;               // its integer halves
    const int64_t m_nCx, m_nCy;             // its centre, x + m and y + n

private:
    CEffect& m_Effect;
    CImage* m_pOutput;

    // Cuts the rectangle to the window, moving the source corner with it. False when nothing is left.
    bool Cut(int64_t& nLeft, int64_t& nTop, int64_t& nWidth, int64_t& nHeight, int64_t* pSx, int64_t* pSy) const
    {
        const int64_t nCutLeft = nLeft < m_nX ? m_nX - nLeft : 0, nCutTop = nTop < m_nY ? m_nY - nTop : 0;
        nLeft += nCutLeft;
        nTop += nCutTop;
        nWidth = std::min(nWidth - nCutLeft, m_nX + m_nW - nLeft);
        nHeight = std::min(nHeight - nCutTop, m_nY + m_nH - nTop);
        if (pSx != nullptr) {
            *pSx += nCutLeft;
            *pSy += nCutTop;
        }
        return nWidth > 0 && nHeight > 0;
    }
};

// ---- Venetian blinds ----

// Slats of 8 from the window's edge along the axis; in each, p lines of the new slat slide
// towards the end of the axis (down, right) or towards its start (up, left).
void Venetian(const CSlide& slide, bool bToEnd, unsigned pos, CImage* compose)
{
    // A position past the slat would draw into the next one.
    const int64_t p = std::min<int64_t>(pos, kSlat);
    for (int64_t t = 0; t < slide.Extent(); t += kSlat) {
        if (bToEnd)
            slide.Copy(t, p, compose, t + kSlat - p);
        else
            slide.Copy(t + kSlat - p, p, compose, t);
    }
}

// The horizontal blinds start from a black window in a control-code message.
void VenetianAcross(CEffect& effect, const CDisplay* pDisplay, bool bToEnd, unsigned x, unsigned y, unsigned h,
                    unsigned w, unsigned pos, CImage* previous, CImage* output, CImage* compose)
{
    const CRevealWindow window(effect, x, y, h, w, output);
    if (pDisplay != nullptr && pDisplay->IsControlCodeMessage())
        window.Fill(x, y, w, h, color::kOff);
    else
        window.Whole(previous);
    Venetian(CSlide(effect, CSlide::kHorizontal, x, y, h, w, output), bToEnd, pos, compose);
}

// ---- Splices ----

// Bands of nBand lines across the axis; the even ones let the new picture enter at the start of
// the axis and push the old one on, the odd ones the reverse. The last band is cut at the edge.
void Splice(CEffect& effect, bool bVertical, int64_t nBand, unsigned x, unsigned y, unsigned h, unsigned w,
            unsigned pos, unsigned step, CImage* previous, CImage* output, CImage* compose)
{
    const CRevealWindow window(effect, x, y, h, w, output);
    window.Whole(previous);
    // A window too small for the band ratio would make bands of 0 lines; one line keeps it finite.
    const int64_t nLength = bVertical ? h : w, nAcross = bVertical ? w : h, b = std::max<int64_t>(nBand, 1);
    const int64_t p = pos, s = step;
    // (at, length) along the axis and (band start, band size) across it, window-relative.
    const auto copy = [&](int64_t nAt, int64_t nLen, int64_t nBandAt, int64_t nBandLen, CImage* pSource,
                          int64_t nFrom) {
        if (bVertical)
            window.Copy(x + nBandAt, y + nAt, nBandLen, nLen, pSource, x + nBandAt, y + nFrom);
        else
            window.Copy(x + nAt, y + nBandAt, nLen, nBandLen, pSource, x + nFrom, y + nBandAt);
    };
    for (int64_t nParity = 0; nParity < 2; ++nParity) {
        for (int64_t r = nParity * b; r < nAcross; r += 2 * b) {
            const int64_t bh = std::min(b, nAcross - r);
            if (nParity == 0) {
                copy(0, p, r, bh, compose, nLength - p);
                copy(p, nLength - p, r, bh, previous, p - s);
            } else {
                copy(nLength - p, p, r, bh, compose, 0);
                copy(0, nLength - p, r, bh, previous, s);
            }
        }
    }
}

// ---- Zoom ----

// The zoom's divisor, taken from the window's width for both sizes; 0 for an empty window.
int64_t ZoomSteps(unsigned w)
{
    return (int64_t(w) + 7) / 8;
}

// The last position shows the new picture: the corner pieces are whole multiples of m / N and
// n / N, which leave an odd window's last column or row (or more, when N does not divide m)
// showing the old picture, and an empty window has no pieces at all.
bool ZoomDone(int64_t N, unsigned pos)
{
    return int64_t(pos) >= N;
}

enum EZoomAnchor : uint8_t { kZoomTop, kZoomCentre, kZoomBottom };

// The new picture grows from the top, the centre or the bottom.
void ZoomOut(const CRevealWindow& win, EZoomAnchor eAnchor, unsigned pos, CImage* previous, CImage* compose)
{
    const int64_t N = ZoomSteps(unsigned(win.m_nW)), p = pos;
    if (ZoomDone(N, pos))
        return win.Whole(compose);
    win.Whole(previous);
    const int64_t x = win.m_nX, y = win.m_nY, w = win.m_nW, h = win.m_nH, cx = win.m_nCx, cy = win.m_nCy;
    const int64_t a = p * win.m_nM / N;
    if (eAnchor == kZoomCentre) {
        const int64_t b = p * win.m_nN / N;
        win.Copy(cx - a, cy - b, a, b, compose, x, y);
        win.Copy(cx - a, cy, a, b, compose, x, y + h - b);
        win.Copy(cx, cy - b, a, b, compose, x + w - a, y);
        win.Copy(cx, cy, a, b, compose, x + w - a, y + h - b);
        return;
    }
    const int64_t b = p * h / N;
    if (eAnchor == kZoomTop) {
        win.Copy(cx - a, y, a, b, compose, x, y + h - b);
        win.Copy(cx, y, a, b, compose, x + w - a, y + h - b);
    } else {
        win.Copy(cx - a, y + h - b, a, b, compose, x, y);
        win.Copy(cx, y + h - b, a, b, compose, x + w - a, y);
    }
}

// The old picture shrinks towards the top, the centre or the bottom, one step size per call.
void ZoomIn(const CRevealWindow& win, EZoomAnchor eAnchor, unsigned pos, CImage* previous, CImage* compose)
{
    const int64_t N = ZoomSteps(unsigned(win.m_nW)), p = pos;
    win.Whole(compose);
    if (ZoomDone(N, pos))
        return;
    const int64_t a = win.m_nM / N, X = win.m_nX + p * a, qw = win.m_nM - p * a, cx = win.m_nCx, cy = win.m_nCy;
    if (eAnchor == kZoomCentre) {
        const int64_t b = win.m_nN / N, Y = win.m_nY + p * b, qh = win.m_nN - p * b;
        win.Copy(X, Y, qw, qh, previous, X - a, Y - b);
        win.Copy(X, cy, qw, qh, previous, X - a, cy + b);
        win.Copy(cx, Y, qw, qh, previous, cx + a, Y - b);
        win.Copy(cx, cy, qw, qh, previous, cx + a, cy + b);
        return;
    }
    const int64_t b = (win.m_nH & ~int64_t(1)) / N, qh = win.m_nH - p * b;
    if (eAnchor == kZoomTop) {
        win.Copy(X, win.m_nY, qw, qh, previous, X - a, win.m_nY + b);
        win.Copy(cx, win.m_nY, qw, qh, previous, cx + a, win.m_nY + b);
    } else {
        const int64_t Y = win.m_nY + p * b;
        win.Copy(X, Y, qw, qh, previous, X - a, Y - b);
        win.Copy(cx, Y, qw, qh, previous, cx + a, Y - b);
    }
}

// ---- Page turn ----

// The new picture is uncovered from a corner; a triangle of full on shows the turned page's back.
void PageTurn(const CRevealWindow& win, bool bTop, bool bLeft, unsigned pos, unsigned step, CImage* previous,
              CImage* compose)
{
    const int64_t D = kPageTurnScale * int64_t(pos) * int64_t(step);
    const int64_t x = win.m_nX, y = win.m_nY, w = win.m_nW, h = win.m_nH;
    win.Whole(previous);
    const auto row = [&](int64_t nRow, int64_t nFirst, int64_t nCount) {
        win.Fill(nFirst, nRow, nCount, 1, color::kFullOn);
    };
    if (D <= h) {
        win.Same(bLeft ? x : x + w - D, bTop ? y : y + h - D, D, D, compose);
        for (int64_t k = 0; k < D; ++k) {
            const int64_t nRow = bTop ? y + k : y + h - D + k;
            if (bTop)
                row(nRow, bLeft ? x + D - 1 - k : x + w - D, k + 1);
            else
                row(nRow, bLeft ? x + k : x + w - D, D - k);
        }
        return;
    }
    const int64_t u = std::min(w, D), t = h + u - D;
    win.Same(bLeft ? x : x + w - u, y, u, h, compose);
    for (int64_t k = 0; k < t; ++k) {
        if (bTop)
            row(y + D - u + k, bLeft ? x + u - 1 - k : x + w - u, k + 1);
        else if (bLeft)
            row(y + k, x + D - h + k, h - k);
        else
            row(y + k, x + w - u, t - k);
    }
}

// ---- Diamonds ----

// Rows y + n - 1 - k and y + n + k for k = 0 .. r, each from column x + (m - 1 - r + k) (x when
// that lies left of the window) and 2 (r + 1 - k) long; the upper row of each pair first.
void Diamond(const CRevealWindow& win, int64_t r, CImage* pSource)
{
    for (int64_t k = 0; k <= r; ++k) {
        const int64_t nUpper = win.m_nY + win.m_nN - 1 - k, nLower = win.m_nY + win.m_nN + k;
        if (!win.HasRow(nUpper) && !win.HasRow(nLower))
            break;   // both rows have left the window; the next pair lies further out
        const int64_t nLeft = win.m_nX + std::max<int64_t>(win.m_nM - 1 - r + k, 0), nLength = 2 * (r + 1 - k);
        win.Same(nLeft, nUpper, nLength, 1, pSource);
        win.Same(nLeft, nLower, nLength, 1, pSource);
    }
}

int64_t DiamondSteps(const CRevealWindow& win)
{
    return (win.m_nH + win.m_nW) / 2;
}

// ---- Radar ----

// The column after c on an edge that moves one column a row, two from a multiple of 4.
int64_t GridNext(int64_t c)
{
    return c + (c % kRadarGrid == 0 ? 2 : 1);
}
int64_t GridPrevious(int64_t c)
{
    return c - (c % kRadarGrid == 0 ? 2 : 1);
}

// A sector's row, or pair of rows nRow and nRow + 1, still has a row in the window.
bool HasLine(const CRevealWindow& win, int64_t nRow, bool bPair)
{
    return win.HasRow(nRow) || (bPair && win.HasRow(nRow + 1));
}

// Sectors 0 .. 5, the lower right quarter: rows down from cy, from a moving start to the right edge.
void RadarLowerRight(const CRevealWindow& win, int64_t nSector, CImage* compose)
{
    const int64_t nRight = win.m_nX + win.m_nW - 1;
    int64_t c = win.m_nCx;   // sector 2's edge
    for (int64_t k = 0;; ++k) {
        const int64_t nRow = nSector == 4 ? win.m_nCy + 2 * k : win.m_nCy + k;
        const int64_t nStart = nSector == 0   ? win.m_nCx + 4 * k
                               : nSector == 1 ? win.m_nCx + 2 * k
                               : nSector == 2 ? c
                                              : win.m_nCx + k;
        if (!HasLine(win, nRow, nSector == 4) || nStart > nRight)
            return;
        win.Segment(nRow, nStart, nRight, compose);
        if (nSector == 4)
            win.Segment(nRow + 1, nStart, nRight, compose);
        c = GridNext(c);
    }
}

// Sectors 6 .. 11, the lower left quarter: rows down from cy, from a moving start to cx - 1.
void RadarLowerLeft(const CRevealWindow& win, int64_t nSector, CImage* compose)
{
    const int64_t nEnd = win.m_nCx - 1;
    int64_t u = GridPrevious(win.m_nCx);   // sector 8's edge
    for (int64_t k = 0;; ++k) {
        const int64_t nRow = nSector == 6 ? win.m_nCy + 2 * k : win.m_nCy + k;
        const int64_t nStart = nSector == 8    ? u
                               : nSector == 9  ? nEnd - 2 * k
                               : nSector == 10 ? nEnd - 4 * k
                                               : nEnd - k;
        if (!HasLine(win, nRow, nSector == 6) || nStart < win.m_nX)
            return;
        win.Segment(nRow, nStart, nEnd, compose);
        if (nSector == 6)
            win.Segment(nRow + 1, nStart, nEnd, compose);
        u = GridPrevious(u);
    }
}

// Sectors 12 .. 17, the upper left quarter: rows up from cy - 1, from x and a shrinking count.
void RadarUpperLeft(const CRevealWindow& win, int64_t nSector, CImage* compose)
{
    int64_t u = win.m_nX;   // sector 14's edge
    for (int64_t k = 0;; ++k) {
        const int64_t nRow = nSector == 16 ? win.m_nCy - 1 - 2 * k : win.m_nCy - 1 - k;
        const int64_t nCount = nSector == 12   ? win.m_nM - 4 * k
                               : nSector == 13 ? win.m_nM - 2 * k
                               : nSector == 14 ? win.m_nCx - u
                                               : win.m_nM - k;
        if (!HasLine(win, nRow, nSector == 16) || nCount <= 0)
            return;
        win.Segment(nRow, win.m_nX, win.m_nX + nCount - 1, compose);
        if (nSector == 16)
            win.Segment(nRow + 1, win.m_nX, win.m_nX + nCount - 1, compose);
        u = GridNext(u);
    }
}

// Sectors 18 .. 23, the upper right quarter: rows up from cy - 1, from cx to a moving end.
void RadarUpperRight(const CRevealWindow& win, int64_t nSector, CImage* compose)
{
    const int64_t nRight = win.m_nX + win.m_nW - 1;
    if (nSector == 20) {
        int64_t u = win.m_nCx;
        for (int64_t k = 0;; ++k, ++u) {
            if (u % kRadarGrid == 0)
                ++u;
            if (!win.HasRow(win.m_nCy - 1 - k) || u > nRight)
                return;
            win.Segment(win.m_nCy - 1 - k, win.m_nCx, u, compose);
        }
    }
    for (int64_t k = 1;; ++k) {
        const int64_t nRow = nSector == 18 ? win.m_nCy - 2 * k : win.m_nCy - k;
        const int64_t nEnd = win.m_nCx - 1 + (nSector == 21 ? 2 * k : nSector == 22 ? 4 * k : k);
        if (!HasLine(win, nRow, nSector == 18) || nEnd > nRight)
            return;
        win.Segment(nRow, win.m_nCx, nEnd, compose);
        if (nSector == 18)
            win.Segment(nRow + 1, win.m_nCx, nEnd, compose);
    }
}

// One sector of the sweep, clockwise from 3 o'clock; the last of each quarter copies the quarter.
// The quarters right of cx and below cy reach the window's edge (w - m, h - n), so that an odd
// window's last column and row are not left showing the old picture.
void RadarSector(const CRevealWindow& win, int64_t nSector, CImage* compose)
{
    const int64_t nQuarter = nSector / kRadarQuarterSectors;
    if (nSector % kRadarQuarterSectors == kRadarQuarterSectors - 1) {
        const bool bLeft = nQuarter == 1 || nQuarter == 2, bLower = nQuarter < 2;
        return win.Same(bLeft ? win.m_nX : win.m_nCx, bLower ? win.m_nCy : win.m_nY,
                        bLeft ? win.m_nM : win.m_nW - win.m_nM, bLower ? win.m_nH - win.m_nN : win.m_nN, compose);
    }
    switch (nQuarter) {
    case 0: return RadarLowerRight(win, nSector, compose);
    case 1: return RadarLowerLeft(win, nSector, compose);
    case 2: return RadarUpperLeft(win, nSector, compose);
    default: return RadarUpperRight(win, nSector, compose);
    }
}

}  // namespace

void CEffect::VenetianLeft(J4_EFFECT_ARGS)
{
    VenetianAcross(*this, m_pDisplay, false, x, y, h, w, pos, previous, output, compose);
}

void CEffect::VenetianRight(J4_EFFECT_ARGS)
{
    VenetianAcross(*this, m_pDisplay, true, x, y, h, w, pos, previous, output, compose);
}

void CEffect::VenetianUp(J4_EFFECT_ARGS)
{
    CRevealWindow(*this, x, y, h, w, output).Whole(previous);
    Venetian(CSlide(*this, CSlide::kVertical, x, y, h, w, output), false, pos, compose);
}

void CEffect::VenetianDown(J4_EFFECT_ARGS)
{
    CRevealWindow(*this, x, y, h, w, output).Whole(previous);
    Venetian(CSlide(*this, CSlide::kVertical, x, y, h, w, output), true, pos, compose);
}

void CEffect::SpliceVerticalNarrow(J4_EFFECT_ARGS)
{
    Splice(*this, true, w / 16, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::SpliceVerticalWide(J4_EFFECT_ARGS)
{
    Splice(*this, true, w / 8, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::SpliceHorizontalNarrow(J4_EFFECT_ARGS)
{
    Splice(*this, false, h / 8, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::SpliceHorizontalWide(J4_EFFECT_ARGS)
{
    Splice(*this, false, h / 4, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::ZoomTopOut(J4_EFFECT_ARGS)
{
    ZoomOut(CRevealWindow(*this, x, y, h, w, output), kZoomTop, pos, previous, compose);
}

void CEffect::ZoomCenterOut(J4_EFFECT_ARGS)
{
    ZoomOut(CRevealWindow(*this, x, y, h, w, output), kZoomCentre, pos, previous, compose);
}

void CEffect::ZoomBottomOut(J4_EFFECT_ARGS)
{
    ZoomOut(CRevealWindow(*this, x, y, h, w, output), kZoomBottom, pos, previous, compose);
}

void CEffect::ZoomTopIn(J4_EFFECT_ARGS)
{
    ZoomIn(CRevealWindow(*this, x, y, h, w, output), kZoomTop, pos, previous, compose);
}

void CEffect::ZoomCenterIn(J4_EFFECT_ARGS)
{
    ZoomIn(CRevealWindow(*this, x, y, h, w, output), kZoomCentre, pos, previous, compose);
}

void CEffect::ZoomBottomIn(J4_EFFECT_ARGS)
{
    ZoomIn(CRevealWindow(*this, x, y, h, w, output), kZoomBottom, pos, previous, compose);
}

void CEffect::PageTurnBottomLeft(J4_EFFECT_ARGS)
{
    PageTurn(CRevealWindow(*this, x, y, h, w, output), false, true, pos, step, previous, compose);
}

void CEffect::PageTurnBottomRight(J4_EFFECT_ARGS)
{
    PageTurn(CRevealWindow(*this, x, y, h, w, output), false, false, pos, step, previous, compose);
}

void CEffect::PageTurnTopLeft(J4_EFFECT_ARGS)
{
    PageTurn(CRevealWindow(*this, x, y, h, w, output), true, true, pos, step, previous, compose);
}

void CEffect::PageTurnTopRight(J4_EFFECT_ARGS)
{
    PageTurn(CRevealWindow(*this, x, y, h, w, output), true, false, pos, step, previous, compose);
}

// The new picture rises behind a 45-degree front that sweeps right; above it the window keeps
// what it showed.
void CEffect::Wave(J4_EFFECT_ARGS)
{
    const CRevealWindow win(*this, x, y, h, w, output);
    const int64_t p = pos, H = h;
    int64_t c0 = x, f = p;
    if (p > H) {
        win.Same(x, y, p - H, H, compose);
        c0 = x + p - H;
        f = H;
    }
    // Past the window's right edge there is nothing to draw.
    for (int64_t j = 0; j < f && win.HasColumn(c0 + j); ++j) {
        const int64_t c = c0 + j;
        win.Copy(c, y + H - p + (c - x), 1, f - j, compose, c, y);
    }
}

void CEffect::WandDiamondOut(J4_EFFECT_ARGS)
{
    const CRevealWindow win(*this, x, y, h, w, output);
    if ((step == kDiamondJumpStep4 || step == kDiamondJumpStep8) && int64_t(pos) == DiamondSteps(win) - 1)
        return win.Whole(compose);
    win.Whole(previous);
    Diamond(win, pos, compose);
}

void CEffect::WandDiamondIn(J4_EFFECT_ARGS)
{
    const CRevealWindow win(*this, x, y, h, w, output);
    win.Whole(compose);
    // From the last position but one the old picture is gone; at the last one a diamond of radius
    // 0 would still leave two of its pixels in the centre.
    if (int64_t(pos) + 1 < DiamondSteps(win))
        Diamond(win, DiamondSteps(win) - int64_t(pos), previous);
}

void CEffect::Radar(J4_EFFECT_ARGS)
{
    const CRevealWindow win(*this, x, y, h, w, output);
    win.Whole(previous);
    if (int64_t(pos) < kRadarSectors)
        RadarSector(win, pos, compose);
}
