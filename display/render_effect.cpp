// display/render_effect.cpp: the effect scheduler. One call per window and frame tick turns the
// effect's rate into position increments, starts the effect (choosing a random one), advances or
// redraws it, and keeps the drawn state as the next step's old picture.
#include "display/Render.h"
#include "display/RandomSource.h"

namespace {

constexpr unsigned char kPhaseHold = 2;   // 1 entry, 2 hold, 3 exit

bool IsTravel(unsigned nEffect)
{
    return nEffect >= effect::kTravelLeftToRight && nEffect <= effect::kTravelBottomToTop;
}

// The hold effects proper (HST .. RMB): the only ones whose position grows without limit.
bool IsHoldEffect(unsigned nEffect)
{
    return nEffect >= kEffectHoldStill && nEffect <= effect::kLastDrawn;
}

bool IsHoldFlash(unsigned nEffect)
{
    return nEffect >= effect::kFlashOff && nEffect <= effect::kFlashInvert;
}

// A slow effect chosen at random shows each step longer: the reload its speed gives is replaced
// by these (reloads 0 to 7; the order of 6 and 7 is as the sign has always run it), 29 beyond.
const uint8_t kSlowReloads[] = {3, 5, 9, 11, 14, 19, 29, 23};
constexpr uint8_t kSlowestReload = 29;

uint8_t SlowReload(uint8_t nReload)
{
    return nReload < sizeof kSlowReloads ? kSlowReloads[nReload] : kSlowestReload;
}

// The random choices: an entry or exit effect from ids 0 .. 68 (never RDM itself), a hold
// effect from HST .. HB4.
constexpr uint32_t kRandomEntryChoices = 69;
constexpr uint32_t kRandomHoldChoices = 9;

uint8_t ChooseRandomEffect(unsigned nEffect, bool bHold)
{
    if (bHold)
        return uint8_t(kEffectHoldStill + g_DisplayRandom.Next() % kRandomHoldChoices);
    if (nEffect != kEffectRandom)
        return uint8_t(nEffect);   // the random hold code outside the hold: itself, drawn as Change
    uint8_t nChoice = 0;
    do
        nChoice = uint8_t(g_DisplayRandom.Next() % kRandomEntryChoices);
    while (nChoice == kEffectRandom);
    return nChoice;
}

constexpr uint32_t kMaxTravelDistance = 0xFFFF;

}  // namespace

int CRender::GetLCD(int a, int b)
{
    if (a < 1 || b < 1)
        return 1;
    // The largest common divisor, as the downward search from the smaller argument finds it.
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

void CRender::KeepOutput(int x, int y, unsigned w, unsigned h, CImage* previous, CImage* output)
{
    (void)BitBltIt(previous, x, y, w, h, output, x, y, 0, kTransparentKey);
}

int CRender::RenderEffect(short x, short y, unsigned short w, unsigned short h, unsigned char nEffect, int nSpeed,
                          CWindowState* pState, unsigned char nPhase, CImage* previous, CImage* output,
                          CImage* compose, CImage* spare, CImage* background)
{
    // Without its images an effect can never run: report it finished so that the display moves on.
    if (previous == nullptr || output == nullptr || compose == nullptr || spare == nullptr || pState == nullptr)
        return 1;
    const int nX = x < 0 ? 0 : x, nY = y < 0 ? 0 : y;
    const bool bHold = nPhase == kPhaseHold;

    // The position moves by speed / rate per frame on average: by the increment once every
    // reload + 1 frames.
    const int nRate = FrameRate();
    const int g = GetLCD(nRate, nSpeed);
    uint8_t nIncrement = uint8_t(nSpeed / g);
    uint8_t nReload = uint8_t(nRate / g - 1);
    if (nIncrement == 0) {
        // A rate of 0 (or a multiple of 256 after the division) would never advance and would
        // hold the sign on this frame for good: step by 1 at every frame instead.
        nIncrement = 1;
        nReload = 0;
    } else if (bHold) {
        nReload = uint8_t(nReload / nIncrement);
        nIncrement = 1;
    }

    if (IsTravel(nEffect)) {
        if (!bHold)
            return 1;   // travels only as a hold effect
        if (pState->m_nTravelPosition == 0 && background != nullptr) {
            const bool bAcross = nEffect <= kEffectTravelLeft;
            const uint32_t nLength = bAcross ? uint32_t(w) + background->m_nWidth : uint32_t(h) + background->m_nHeight;
            if (nLength > pState->m_nLimit)
                pState->m_nLimit = nLength;
        }
        if (pState->m_nTravelPosition >= pState->m_nLimit)
            return 1;
        uint8_t nMove = 0;
        if (pState->m_nCountdown == 0) {
            pState->m_nCountdown = nReload;
            ++pState->m_nAdvanceCount;
            pState->m_nTravelPosition += nIncrement;
            nMove = nIncrement;
        } else {
            --pState->m_nCountdown;   // redraw without moving
        }
        const uint32_t nDistance = pState->m_nTravelPosition < kMaxTravelDistance ? pState->m_nTravelPosition
                                                                                  : kMaxTravelDistance;
        (void)Travel(nEffect, uint16_t(nX), uint16_t(nY), w, h, uint16_t(nDistance), nMove, output, background, previous,
                     spare, 0);
        return 0;
    }

    const bool bRandom = nEffect == kEffectRandom || nEffect == kEffectRandomHold;
    if (pState->m_nPosition == 0 && pState->m_nCountdown == 0) {
        if (bRandom) {
            pState->m_nRandomEffect = ChooseRandomEffect(nEffect, bHold);
            pState->m_nRandomDelay = IsSlowEffect(pState->m_nRandomEffect) ? SlowReload(nReload) : nReload;
        }
        const unsigned nStart = bRandom ? pState->m_nRandomEffect : nEffect;
        // The old picture of the centre rotations and the slot machine, saved once at the start:
        // the frames between advances redraw from previous, which then holds a drawn state.
        if (nStart == effect::kRotateCenterCw || nStart == effect::kRotateCenterCcw || nStart == effect::kSlotMachine)
            (void)BitBltIt(spare, nX, nY, w, h, previous, nX, nY, 0, kTransparentKey);
        pState->m_nLimit = GetEffectSteps(nStart, h, w) - 1;
        pState->m_nCountdown = 0;
    }
    // A travel code chosen at random runs as a one-step effect, which DoEffect draws as Change.
    unsigned nRun = nEffect;
    if (bRandom) {
        nRun = pState->m_nRandomEffect;
        nReload = pState->m_nRandomDelay;
    }
    const unsigned nUx = unsigned(nX), nUy = unsigned(nY);

    if (IsHoldFlash(nRun) && m_bHoldExpired) {
        // The hold time is over: the flash shows the frame itself once more.
        pState->m_nPosition = 0;
        m_bHoldExpired = 0;
        if (bHold) {
            DoEffect(nRun, nUx, nUy, h, w, 0, pState->m_nLastIncrement, previous, output, compose, spare);
            KeepOutput(nX, nY, w, h, previous, output);
            return 0;
        }
    }
    const bool bFinishedKind = bHold || nEffect == kEffectInstant;

    if (pState->m_nCountdown > 0) {
        // A frame between two advances draws the same state again.
        DoEffect(nRun, nUx, nUy, h, w, pState->m_nPosition, pState->m_nLastIncrement, previous, output, compose, spare);
        --pState->m_nCountdown;
        return bFinishedKind ? 1 : 0;
    }

    const uint32_t nSteps = pState->m_nLimit + 1;
    pState->m_nCountdown = nReload;
    const bool bFrameLevel = IsFrameLevelEffect();
    if (!bHold && pState->m_nPosition >= nSteps) {
        if (bFrameLevel)
            return 1;
        DoEffect(nRun, nUx, nUy, h, w, pState->m_nPosition, nIncrement, previous, output, compose, spare);
        KeepOutput(nX, nY, w, h, previous, output);
        return 1;
    }
    // A frame-level effect keeps the state before this advance; a window keeps the one it draws.
    if (bFrameLevel)
        KeepOutput(nX, nY, w, h, previous, output);
    pState->m_nPosition += nIncrement;
    pState->m_nLastIncrement = nIncrement;
    // A transition run as a hold code (the hold codes take GRD .. WV1 too) stops at its last
    // state: beyond it its strips would reach past the window.
    if ((!bHold || !IsHoldEffect(nRun)) && pState->m_nPosition > nSteps)
        pState->m_nPosition = nSteps;
    DoEffect(nRun, nUx, nUy, h, w, pState->m_nPosition, nIncrement, previous, output, compose, spare);
    if (!bFrameLevel)
        KeepOutput(nX, nY, w, h, previous, output);
    return bFinishedKind ? 1 : 0;
}
