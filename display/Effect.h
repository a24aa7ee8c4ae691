// The effect library: the base class CEffect declares the three drawing slots every effect
// draws through (the blits that CRender implements, display/Render.h), maps an effect id
// (display/message.h) to the method that draws one state of it, and knows each effect's step
// count and which effects run slowly when chosen at random.
//
// An effect method draws one state of its effect for the window (x, y, w, h) into `output`:
// `previous` holds what the window showed after the last advance, `compose` the new picture;
// `pos` is the position (from the first increment up to the step count), `step` the increment
// of the last advance. Methods only draw through the slots, never outside their window, keep
// no state (Twinkle's last position aside), and return nothing. Coordinates are pixels, (0, 0)
// the top left of the sign.
//
// Families, one file each: change and blank (effect_change.cpp), roll, scroll, wipe and
// unveil (effect_roll.cpp ... effect_unveil.cpp, sharing display/effect_slide.h), the patterned
// reveals (effect_reveal.cpp), the mask and blend effects (effect_blend.cpp), the hold effects
// (effect_hold.cpp) and the rotations with the slot machine (effect_rotate.cpp).
//
// Calling context: the display thread only.
#pragma once
#include <cstdint>

#include "display/message.h"

class CDisplay;

// The transparent key every caller hands to BitBltIt: 15- and 24-bit source pixels whose first
// two stored bytes read 0x2104 (the transparent raw pixel 0x0421 stored low byte first) are
// skipped in transparent mode.
constexpr unsigned short kTransparentKey = 0x2104;

// Effect ids the scheduler treats specially, besides those of display/message.h.
namespace effect {
constexpr unsigned kTravelLeftToRight = 63;   // TLR; TRL (64) is kEffectTravelLeft
constexpr unsigned kTravelTopToBottom = 65;   // TTB
constexpr unsigned kTravelBottomToTop = 66;   // TBT
constexpr unsigned kRotateCenterCw = 56, kRotateCenterCcw = 57;   // RC1, RC2 read the old picture from spare
constexpr unsigned kSlotMachine = 43;                             // SLM too
constexpr unsigned kFlashOff = 73, kFlashInvert = 75;             // HF1 .. HF3
constexpr unsigned kLastDrawn = 80;           // RMB: ids above it draw as Change
}  // namespace effect

// Every effect method takes these arguments (the three that use the scratch image add it);
// a method may ignore any of them.
#define J4_EFFECT_ARGS                                                                          \
    [[maybe_unused]] unsigned x, [[maybe_unused]] unsigned y, [[maybe_unused]] unsigned h,      \
        [[maybe_unused]] unsigned w, [[maybe_unused]] unsigned pos, [[maybe_unused]] unsigned step, \
        [[maybe_unused]] CImage *previous, [[maybe_unused]] CImage *output,                     \
        [[maybe_unused]] CImage *compose

class CEffect {
public:
    explicit CEffect(CDisplay* pOwner) : m_pDisplay(pOwner) {}
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;
    virtual ~CEffect() = default;

    // ---- The drawing slots (display/Render.h gives their clipping and conversions) ----
    // Copies the w x h rectangle of pSrc at (sx, sy) to (x, y) of pDst, converting depth;
    // transparent mode when nColor is the transparent colour value. Returns 1.
    virtual int BitBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int sx, int sy,
                         unsigned long nColor, unsigned short nKey) = 0;
    // Fills the rectangle with nColor converted to the depth, or inverts it. Returns 1.
    virtual int PatBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, unsigned long nColor) = 0;
    // Copies the pixels of pSrc whose bit in the tiled pattern pMask is set. Returns 1.
    virtual int MaskBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int sx, int sy,
                          CImage* pMask, unsigned mx, unsigned my, unsigned long nColor) = 0;

    // Draws one state of effect nEffect (ids above 80 draw as Change). The rotations about the centre
    // and the slot machine also get `spare`, the display's scratch image.
    void DoEffect(unsigned nEffect, unsigned x, unsigned y, unsigned h, unsigned w, unsigned pos, unsigned step,
                  CImage* previous, CImage* output, CImage* compose, CImage* spare);
    // Number of steps of an effect over a window of h rows and w columns (ids above 81 count as 0).
    static unsigned GetEffectSteps(unsigned nEffect, unsigned h, unsigned w);
    // 1 when the effect is one of the 31 slow effects, else 0.
    static int IsSlowEffect(unsigned char nEffect);

    // Change and blank (effect_change.cpp).
    void Change(J4_EFFECT_ARGS);
    void Blank(J4_EFFECT_ARGS);
    // Roll: the new picture slides in over the old one (effect_roll.cpp).
    void RollLeft(J4_EFFECT_ARGS);
    void RollRight(J4_EFFECT_ARGS);
    void RollUp(J4_EFFECT_ARGS);
    void RollDown(J4_EFFECT_ARGS);
    // Scroll: the new picture pushes the old one out (effect_scroll.cpp).
    void ScrollLeft(J4_EFFECT_ARGS);
    void ScrollRight(J4_EFFECT_ARGS);
    void ScrollUp(J4_EFFECT_ARGS);
    void ScrollDown(J4_EFFECT_ARGS);
    // Wipe: both pictures stay and the border between them moves (effect_wipe.cpp).
    void WandLeft(J4_EFFECT_ARGS);
    void WandRight(J4_EFFECT_ARGS);
    void WandUp(J4_EFFECT_ARGS);
    void WandDown(J4_EFFECT_ARGS);
    void WandIn(J4_EFFECT_ARGS);
    void WandOut(J4_EFFECT_ARGS);
    void WandClose(J4_EFFECT_ARGS);
    void WandOpen(J4_EFFECT_ARGS);
    // Unveil: the new picture stays and the old one slides away (effect_unveil.cpp).
    void UnveilLeft(J4_EFFECT_ARGS);
    void UnveilRight(J4_EFFECT_ARGS);
    void UnveilUp(J4_EFFECT_ARGS);
    void UnveilDown(J4_EFFECT_ARGS);
    void UnveilIn(J4_EFFECT_ARGS);
    void UnveilOut(J4_EFFECT_ARGS);
    void UnveilClose(J4_EFFECT_ARGS);
    void UnveilOpen(J4_EFFECT_ARGS);
    // Patterned reveals (effect_reveal.cpp).
    void VenetianLeft(J4_EFFECT_ARGS);
    void VenetianRight(J4_EFFECT_ARGS);
    void VenetianUp(J4_EFFECT_ARGS);
    void VenetianDown(J4_EFFECT_ARGS);
    void SpliceVerticalNarrow(J4_EFFECT_ARGS);
    void SpliceVerticalWide(J4_EFFECT_ARGS);
    void SpliceHorizontalNarrow(J4_EFFECT_ARGS);
    void SpliceHorizontalWide(J4_EFFECT_ARGS);
    void ZoomTopOut(J4_EFFECT_ARGS);
    void ZoomCenterOut(J4_EFFECT_ARGS);
    void ZoomBottomOut(J4_EFFECT_ARGS);
    void ZoomTopIn(J4_EFFECT_ARGS);
    void ZoomCenterIn(J4_EFFECT_ARGS);
    void ZoomBottomIn(J4_EFFECT_ARGS);
    void PageTurnBottomLeft(J4_EFFECT_ARGS);
    void PageTurnBottomRight(J4_EFFECT_ARGS);
    void PageTurnTopLeft(J4_EFFECT_ARGS);
    void PageTurnTopRight(J4_EFFECT_ARGS);
    void Wave(J4_EFFECT_ARGS);
    void WandDiamondOut(J4_EFFECT_ARGS);
    void WandDiamondIn(J4_EFFECT_ARGS);
    void Radar(J4_EFFECT_ARGS);
    // Mask and blend effects (effect_blend.cpp).
    void Coalesce(J4_EFFECT_ARGS);
    void KalLargeDiamond(J4_EFFECT_ARGS);
    void KalSmallDiamond(J4_EFFECT_ARGS);
    void KalSpiral(J4_EFFECT_ARGS);
    void KalZigZag(J4_EFFECT_ARGS);
    void KalDiagonal(J4_EFFECT_ARGS);
    void Fade(J4_EFFECT_ARGS);
    void GradientUpTransition(J4_EFFECT_ARGS);
    void GradientDownTransition(J4_EFFECT_ARGS);
    void GradientLeftTransition(J4_EFFECT_ARGS);
    void GradientRightTransition(J4_EFFECT_ARGS);
    // Hold effects (effect_hold.cpp; HST is Change).
    void Twinkle(J4_EFFECT_ARGS);
    void FlashOff(J4_EFFECT_ARGS);
    void FlashOn(J4_EFFECT_ARGS);
    void FlashInvert(J4_EFFECT_ARGS);
    void BijouSCW(J4_EFFECT_ARGS);
    void BijouSCCW(J4_EFFECT_ARGS);
    void BijouDCW(J4_EFFECT_ARGS);
    void BijouDCCW(J4_EFFECT_ARGS);
    void Quake(J4_EFFECT_ARGS);
    // Rotations and the slot machine (effect_rotate.cpp).
    void RotateLeftCW(J4_EFFECT_ARGS);
    void RotateLeftCCW(J4_EFFECT_ARGS);
    void RotateRightCCW(J4_EFFECT_ARGS);
    void RotateRightCW(J4_EFFECT_ARGS);
    void RotateCenterCW(J4_EFFECT_ARGS, CImage* spare);
    void RotateCenterCCW(J4_EFFECT_ARGS, CImage* spare);
    void SlotMachine(J4_EFFECT_ARGS, CImage* spare);

protected:
    CDisplay* m_pDisplay;   // the owning display; borrowed, outlives the effect library

private:
    // Twinkle keeps the position it last drew for each window, so that the frames between two
    // advances leave the window's twinkle standing (effect_hold.cpp). One slot per window
    // rectangle; a new rectangle takes the oldest slot once every one is in use.
    struct CTwinkleMemory {
        unsigned m_nX = 0, m_nY = 0, m_nW = 0, m_nH = 0;   // 0 x 0: a free slot
        unsigned m_nLastPosition = 0;
        bool m_bDrawn = false;                             // m_nLastPosition holds a drawn one
    };
    static constexpr unsigned kTwinkleWindows = 130;   // every window state of the display
    CTwinkleMemory m_aTwinkle[kTwinkleWindows];
    unsigned m_nNextTwinkleSlot = 0;
    CTwinkleMemory& TwinkleMemory(unsigned x, unsigned y, unsigned h, unsigned w);
};
