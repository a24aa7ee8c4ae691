// display/effect_wipe.cpp: the wipe family (the Wand methods). Both pictures stay in place and
// the border between them moves: from one edge (left, right, up, down), from both edges to the
// middle (in, close) or from the middle to both edges (out, open).
#include "display/effect_slide.h"

namespace {

// bToStart: the border moves towards the start of the axis (the new picture enters at its end).
void Wipe(const CSlide& slide, bool bToStart, unsigned pos, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent(), p = pos;
    if (bToStart) {
        slide.Copy(0, e - p, previous, 0);
        slide.Copy(e - p, p, compose, e - p);
    } else {
        slide.Copy(p, e - p, previous, p);
        slide.Copy(0, p, compose, 0);
    }
}

// The new picture grows q from both edges.
void WipeInward(const CSlide& slide, int64_t q, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent();
    slide.Copy(q, e - 2 * q, previous, q);
    slide.Copy(0, q, compose, 0);
    slide.Copy(e - q, q, compose, e - q);
}

// The new picture grows q to each side of the middle.
void WipeOutward(const CSlide& slide, int64_t q, CImage* previous, CImage* compose)
{
    const int64_t m = slide.Half();
    slide.Copy(m + q, m - q, previous, m + q);
    slide.Copy(0, m - q, previous, 0);
    slide.Copy(m - q, 2 * q, compose, m - q);
}

}  // namespace

void CEffect::WandLeft(J4_EFFECT_ARGS)
{
    Wipe(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), true, pos, previous, compose);
}

void CEffect::WandRight(J4_EFFECT_ARGS)
{
    Wipe(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), false, pos, previous, compose);
}

void CEffect::WandUp(J4_EFFECT_ARGS)
{
    Wipe(CSlide(*this, CSlide::kVertical, x, y, h, w, output), true, pos, previous, compose);
}

void CEffect::WandDown(J4_EFFECT_ARGS)
{
    Wipe(CSlide(*this, CSlide::kVertical, x, y, h, w, output), false, pos, previous, compose);
}

void CEffect::WandIn(J4_EFFECT_ARGS)
{
    WipeInward(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), pos, previous, compose);
}

void CEffect::WandOut(J4_EFFECT_ARGS)
{
    WipeOutward(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), pos, previous, compose);
}

void CEffect::WandClose(J4_EFFECT_ARGS)
{
    WipeInward(CSlide(*this, CSlide::kVertical, x, y, h, w, output), ClosingHalf(pos, step, h), previous, compose);
}

void CEffect::WandOpen(J4_EFFECT_ARGS)
{
    WipeOutward(CSlide(*this, CSlide::kVertical, x, y, h, w, output), ClosingHalf(pos, step, h), previous, compose);
}
