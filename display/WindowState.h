// The progress of one window's (or the whole frame's) effects: the step position and countdown
// of a stepped effect, the distance of a travelling one, the random choice, and the fields the
// travelling-text renderer keeps between frame ticks. The display holds one per window (1..128,
// 0 for text before the first window) and one for the frame; CRender::RenderEffect
// (display/Render.h) advances it once per tick.
//
// Calling context: the display thread only; no lock.
#pragma once
#include <cstdint>

class CWindowState {
public:
    static constexpr uint8_t kInitialRandomDelay = 120;

    // Countdown, position, limit, travel position, random effect and travelling effect id 0;
    // random delay 120; last increment 1.
    CWindowState();
    virtual ~CWindowState() = default;

    // Clears countdown, random effect and position; bFull also clears limit, travel position,
    // text render count, advance count and the character index (the limit and the travel fields
    // survive the partial reset at the end of the entry and the hold phase).
    void ResetWindowState(bool bFull);

    uint32_t m_nCountdown;          // frame ticks still to show the current step before the next advance
    uint32_t m_nPosition;           // step position of a stepped effect
    uint32_t m_nLimit;              // stepped: last step index (steps - 1); travelling: the travel length
    uint32_t m_nTravelPosition;     // distance travelled so far
    uint8_t m_nTextRenderCount;     // renders of the window's text; the flash counter of its text
    uint8_t m_nRandomEffect;        // effect id chosen for a random code
    uint8_t m_nRandomDelay;         // countdown reload that goes with the random choice
    uint8_t m_nLastIncrement;       // position increment of the last advance
    uint8_t m_nAdvanceCount;        // travel advances; the column within the travelling character
    // The two line-progress words of the travelling text: the byte index of the character now
    // entering the window (over the window's text items in order), and the index at which the
    // item being drawn starts (zeroed at every window start and line break).
    uint32_t m_nCharacterIndex;
    uint32_t m_nTextOffset;
    uint32_t m_nTravelEffect;       // the travelling effect id the text renderer recorded
};
