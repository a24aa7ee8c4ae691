// display/effect_roll.cpp: the roll family. The new picture slides in over the old one, which
// stays where it is; W steps across, H steps up and down.
#include "display/effect_slide.h"

namespace {

// bToStart: the new picture moves towards the start of the axis (left or up).
void Roll(const CSlide& slide, bool bToStart, unsigned pos, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent(), p = pos;
    if (bToStart) {
        slide.Copy(0, e - p, previous, 0);
        slide.Copy(e - p, p, compose, 0);
    } else {
        slide.Copy(p, e - p, previous, p);
        slide.Copy(0, p, compose, e - p);
    }
}

}  // namespace

void CEffect::RollLeft(J4_EFFECT_ARGS)
{
    Roll(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), true, pos, previous, compose);
}

void CEffect::RollRight(J4_EFFECT_ARGS)
{
    Roll(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), false, pos, previous, compose);
}

void CEffect::RollUp(J4_EFFECT_ARGS)
{
    Roll(CSlide(*this, CSlide::kVertical, x, y, h, w, output), true, pos, previous, compose);
}

void CEffect::RollDown(J4_EFFECT_ARGS)
{
    Roll(CSlide(*this, CSlide::kVertical, x, y, h, w, output), false, pos, previous, compose);
}
