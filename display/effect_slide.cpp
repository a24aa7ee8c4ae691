// display/effect_slide.cpp: the strip copy that the sliding families share.
#include "display/effect_slide.h"

namespace {
constexpr unsigned kJumpStep = 8;      // the closing effects' step that skips their last position
constexpr int64_t kJumpExtra = 4;
}  // namespace

CSlide::CSlide(CEffect& effect, EAxis eAxis, unsigned x, unsigned y, unsigned h, unsigned w, CImage* pOutput)
    : m_Effect(effect), m_eAxis(eAxis), m_nX(x), m_nY(y), m_nAcross(eAxis == kHorizontal ? h : w),
      m_nExtent(eAxis == kHorizontal ? w : h), m_pOutput(pOutput)
{
}

void CSlide::Copy(int64_t nAt, int64_t nLength, CImage* pSource, int64_t nFrom) const
{
    // Cut to the window so that no state reaches a neighbouring window.
    if (nAt < 0) {
        nLength += nAt;
        nFrom -= nAt;
        nAt = 0;
    }
    if (nAt + nLength > m_nExtent)
        nLength = m_nExtent - nAt;
    if (nLength <= 0 || m_nAcross <= 0)
        return;
    if (m_eAxis == kHorizontal)
        (void)m_Effect.BitBltIt(m_pOutput, int(m_nX + nAt), int(m_nY), unsigned(nLength), unsigned(m_nAcross), pSource,
                                int(m_nX + nFrom), int(m_nY), 0, 0);
    else
        (void)m_Effect.BitBltIt(m_pOutput, int(m_nX), int(m_nY + nAt), unsigned(m_nAcross), unsigned(nLength), pSource,
                                int(m_nX), int(m_nY + nFrom), 0, 0);
}

int64_t ClosingHalf(unsigned pos, unsigned step, unsigned h)
{
    const int64_t p = pos;
    return step == kJumpStep && p == int64_t(h / 2) - 1 ? p + kJumpExtra : p;
}
