// display/render_travel.cpp: one state of a travelling window. The window's background image T
// moves through the window (left to right, right to left, top to bottom or bottom to top) and
// pushes the previous picture P out; a horizontal travel also lays the travelling text held in
// the spare image S over the result and shifts S on by the advance.
#include <algorithm>

#include "display/Render.h"

namespace {

// The window being travelled, with the copies and fills of its states.
class CTravelWindow {
public:
    CTravelWindow(CRender& render, int64_t x, int64_t y, int64_t w, int64_t h, CImage* pOutput)
        : m_Render(render), m_nX(x), m_nY(y), m_nW(w), m_nH(h), m_pOutput(pOutput)
    {
    }
    // (x, y, w, h) of the output <- pSource at (sx, sy); nothing when w or h is not positive.
    void Copy(int64_t x, int64_t y, int64_t w, int64_t h, CImage* pSource, int64_t sx, int64_t sy) const
    {
        if (w > 0 && h > 0)
            (void)m_Render.BitBltIt(m_pOutput, int(x), int(y), unsigned(w), unsigned(h), pSource, int(sx), int(sy), 0, 0);
    }
    void Clear(void) const
    {
        (void)m_Render.PatBltIt(m_pOutput, int(m_nX), int(m_nY), unsigned(m_nW), unsigned(m_nH), color::kOff);
    }
    // Lays the travelling text over the window and moves it on by nIncrement.
    void Overlay(CImage* pText, unsigned nIncrement, unsigned char nDirection) const
    {
        (void)m_Render.BitBltIt(m_pOutput, int(m_nX), int(m_nY), unsigned(m_nW), unsigned(m_nH), pText, int(m_nX),
                                int(m_nY), color::kTransparent, kTransparentKey);
        (void)m_Render.ShiftBltIt(pText, int(m_nX), int(m_nY), unsigned(m_nW), unsigned(m_nH), nIncrement, nDirection);
    }

private:
    CRender& m_Render;
    int64_t m_nX, m_nY, m_nW, m_nH;
    CImage* m_pOutput;
};

}  // namespace

int CRender::Travel(unsigned char nEffect, unsigned short x, unsigned short y, unsigned short w, unsigned short h,
                    unsigned short nDistance, unsigned char nIncrement, CImage* output, CImage* background,
                    CImage* previous, CImage* spare, unsigned char)
{
    const CTravelWindow window(*this, x, y, w, h, output);
    const int64_t d = nDistance, X = x, Y = y, W = w, H = h;
    if (nEffect == effect::kTravelLeftToRight || nEffect == kEffectTravelLeft) {
        const bool bRight = nEffect == effect::kTravelLeftToRight;
        // Horizontal travel reads the background's rows at the sign's row numbers.
        const int64_t Tw = background != nullptr ? background->m_nWidth : 0;
        if (background == nullptr) {
            window.Clear();
        } else if (bRight && d <= Tw) {
            const int64_t m = std::min(d, W);
            window.Copy(X + d, Y, W - m, H, previous, X, Y);
            window.Copy(X, Y, m, H, background, Tw - d, Y);
        } else if (bRight) {
            window.Clear();
            window.Copy(X + d - Tw, Y, std::min(Tw, W + Tw - d), H, background, 0, Y);
        } else if (d <= Tw && d <= W) {
            window.Copy(X, Y, W - d, H, previous, X + d, Y);
            window.Copy(X + W - d, Y, d, H, background, 0, Y);
        } else if (d <= Tw) {
            window.Copy(X, Y, W, H, background, d - W, Y);
        } else if (d < W + Tw) {
            window.Clear();
            if (Tw < W && d < W)
                window.Copy(X + W - d, Y, Tw, H, background, 0, Y);
            else
                window.Copy(X, Y, W + Tw - d, H, background, d - W, Y);
        } else {
            window.Clear();
        }
        window.Overlay(spare, nIncrement, bRight ? kShiftRight : kShiftLeft);
        return 1;
    }
    // Vertical travel needs a background; it reads the background's columns from 0.
    if (background == nullptr)
        return 1;
    const int64_t Th = background->m_nHeight;
    if (nEffect == effect::kTravelTopToBottom) {
        if (d <= Th) {
            window.Copy(X, Y + d, W, H - d, previous, X, Y);
            window.Copy(X, Y, W, std::min(d, H), background, 0, Th - d);
        } else {
            window.Clear();
            window.Copy(X, Y + d - Th, W, std::min(Th, H + Th - d), background, 0, 0);
        }
    } else if (nEffect == effect::kTravelBottomToTop) {
        if (d <= Th && d <= H) {
            window.Copy(X, Y, W, H - d, previous, X, Y + d);
            window.Copy(X, Y + H - d, W, d, background, 0, 0);
        } else if (d <= Th) {
            window.Copy(X, Y, W, H, background, 0, d - H);
        } else if (d < H + Th) {
            window.Clear();
            if (Th < H && d < H)
                window.Copy(X, Y + H - d, W, Th, background, 0, 0);
            else
                window.Copy(X, Y, W, H + Th - d, background, 0, d - H);
        } else {
            window.Clear();   // past the end of the travel (the last advance may overshoot)
        }
    }
    return 1;
}
