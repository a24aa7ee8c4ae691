// display/effect_unveil.cpp: the unveil family. The new picture stays in place and the old one
// slides away, read from the last drawn state moved on by the last increment: off one edge
// (left, right, up, down), into the middle (in, close) or out to both edges (out, open).
#include "display/effect_slide.h"

namespace {

// bToStart: the old picture moves towards the start of the axis (left or up).
void Unveil(const CSlide& slide, bool bToStart, unsigned pos, unsigned step, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent(), p = pos, s = step;
    if (bToStart) {
        slide.Copy(e - p, p, compose, e - p);
        slide.Copy(0, e - p, previous, s);
    } else {
        slide.Copy(0, p, compose, 0);
        slide.Copy(p, e - p, previous, p - s);
    }
}

// The new picture shows q at both edges; the two halves of the old one move into the middle.
void UnveilInward(const CSlide& slide, int64_t q, unsigned step, CImage* previous, CImage* compose)
{
    const int64_t e = slide.Extent(), m = slide.Half(), s = step;
    slide.Copy(0, q, compose, 0);
    slide.Copy(e - q, q, compose, e - q);
    slide.Copy(q, m - q, previous, q - s);
    slide.Copy(m, m - q, previous, m + s);
}

// The new picture shows q to each side of the middle; the old halves move out to the edges.
void UnveilOutward(const CSlide& slide, int64_t q, unsigned step, CImage* previous, CImage* compose)
{
    const int64_t m = slide.Half(), s = step;
    slide.Copy(m - q, 2 * q, compose, m - q);
    slide.Copy(0, m - q, previous, s);
    slide.Copy(m + q, m - q, previous, m + q - s);
}

}  // namespace

void CEffect::UnveilLeft(J4_EFFECT_ARGS)
{
    Unveil(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), true, pos, step, previous, compose);
}

void CEffect::UnveilRight(J4_EFFECT_ARGS)
{
    Unveil(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), false, pos, step, previous, compose);
}

void CEffect::UnveilUp(J4_EFFECT_ARGS)
{
    Unveil(CSlide(*this, CSlide::kVertical, x, y, h, w, output), true, pos, step, previous, compose);
}

void CEffect::UnveilDown(J4_EFFECT_ARGS)
{
    Unveil(CSlide(*this, CSlide::kVertical, x, y, h, w, output), false, pos, step, previous, compose);
}

void CEffect::UnveilIn(J4_EFFECT_ARGS)
{
    UnveilInward(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), pos, step, previous, compose);
}

void CEffect::UnveilOut(J4_EFFECT_ARGS)
{
    UnveilOutward(CSlide(*this, CSlide::kHorizontal, x, y, h, w, output), pos, step, previous, compose);
}

void CEffect::UnveilClose(J4_EFFECT_ARGS)
{
    UnveilInward(CSlide(*this, CSlide::kVertical, x, y, h, w, output), ClosingHalf(pos, step, h), step, previous,
             compose);
}

void CEffect::UnveilOpen(J4_EFFECT_ARGS)
{
    UnveilOutward(CSlide(*this, CSlide::kVertical, x, y, h, w, output), ClosingHalf(pos, step, h), step, previous,
              compose);
}
