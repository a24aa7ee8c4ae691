// display/WindowState.cpp: construction and the two resets of a window's effect progress.
#include "display/WindowState.h"

CWindowState::CWindowState()
    : m_nCountdown(0), m_nPosition(0), m_nLimit(0), m_nTravelPosition(0), m_nTextRenderCount(0),
      m_nRandomEffect(0), m_nRandomDelay(kInitialRandomDelay), m_nLastIncrement(1), m_nAdvanceCount(0),
      m_nCharacterIndex(0), m_nTextOffset(0), m_nTravelEffect(0)
{
}

// Even a full reset leaves m_nRandomDelay, m_nLastIncrement, m_nTextOffset and m_nTravelEffect
// alone, so it does not restore the constructed state. The partial reset keeps m_nLimit and the
// travel progress for the phase that follows.
void CWindowState::ResetWindowState(bool bFull)
{
    m_nCountdown = 0;
    m_nRandomEffect = 0;
    m_nPosition = 0;
    if (!bFull)
        return;
    m_nLimit = 0;
    m_nTravelPosition = 0;
    m_nTextRenderCount = 0;
    m_nAdvanceCount = 0;
    m_nCharacterIndex = 0;
}
