// display/effect_scroll.cpp: the scroll family. The new picture pushes the old one out: the old
// part is read from the last drawn state moved on by the last increment, so it moves as far as
// the position did.
#include "display/effect_slide.h"

namespace {

// bToStart: both pictures move towards the start of the axis (left or up).
void Scroll(const CSlide& slide, bool bToStart, unsigned pos, unsigned step, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent(), p = pos, s = step;
    if (bToStart) {
        slide.Copy(0, e - p, previous, s);
        slide.Copy(e - p, p, compose, 0);
    } else {
        slide.Copy(p, e - p, previous, p - s);
        slide.Copy(0, p, compose, e - p);
    }
}

}  // namespace

void CEffect::ScrollLeft(J4_EFFECT_ARGS)
{
    Scroll(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), true, pos, step, previous, compose);
}

void CEffect::ScrollRight(J4_EFFECT_ARGS)
{
    Scroll(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), false, pos, step, previous, compose);
}

void CEffect::ScrollUp(J4_EFFECT_ARGS)
{
    Scroll(CSlide(*this, CSlide::kVertical, x, y, h, w, output), true, pos, step, previous, compose);
}

void CEffect::ScrollDown(J4_EFFECT_ARGS)
{
    Scroll(CSlide(*this, CSlide::kVertical, x, y, h, w, output), false, pos, step, previous, compose);
}
