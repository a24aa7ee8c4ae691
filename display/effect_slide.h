// display/effect_slide.h: internal to the sliding families (roll, scroll, wipe, unveil). Each of
// their states is a few strips of the window that run across it, copied from the old or the new
// picture at an offset along one axis: columns for the horizontal effects, rows for the vertical
// ones. CSlide holds the window and the axis so that one form serves both; each family is
// written once for the direction towards the start of the axis (left, up) and once towards its
// end (right, down).
#pragma once
#include <cstdint>

#include "display/Effect.h"

class CSlide {
public:
    enum EAxis : uint8_t { kHorizontal, kVertical };

    CSlide(CEffect& effect, EAxis eAxis, unsigned x, unsigned y, unsigned h, unsigned w, CImage* pOutput);

    // The window's size along the axis (w or h) and its integer half (m or n).
    int64_t Extent(void) const { return m_nExtent; }
    int64_t Half(void) const { return m_nExtent / 2; }
    // Copies the strip that starts nAt along the axis from the window's edge and is nLength long
    // (the window's full size across) from the strip of pSource that starts at nFrom. The strip
    // is cut to the window; one of no length is not drawn.
    void Copy(int64_t nAt, int64_t nLength, CImage* pSource, int64_t nFrom) const;

private:
    CEffect& m_Effect;
    EAxis m_eAxis;
    int64_t m_nX, m_nY, m_nAcross, m_nExtent;
    CImage* m_pOutput;
};

// The strip half-size of the closing and opening effects: q = p, except that a step of 8
// reaching the last position but one (p = n - 1) jumps to p + 4 so that the new picture covers
// the window at once.
int64_t ClosingHalf(unsigned pos, unsigned step, unsigned h);
