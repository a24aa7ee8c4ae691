// display/Effect.cpp: the dispatch of effect ids to their methods, the step count of each
// effect, and the list of slow effects.
#include "display/Effect.h"

namespace {

typedef void (CEffect::*EffectMethod)(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, CImage*, CImage*,
                                      CImage*);
typedef void (CEffect::*SpareEffectMethod)(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, CImage*,
                                           CImage*, CImage*, CImage*);

// One row per effect id 0..80: the method, or for the three that use the scratch image that one.
struct CEffectEntry {
    EffectMethod m_pfnDraw;
    SpareEffectMethod m_pfnDrawWithSpare;
};

const CEffectEntry kEffects[effect::kLastDrawn + 1] = {
    {&CEffect::Change, nullptr},                   //  0 INS
    {&CEffect::Blank, nullptr},                    //  1 BLA
    {&CEffect::Coalesce, nullptr},                 //  2 CSC
    {&CEffect::VenetianLeft, nullptr},             //  3 VLT
    {&CEffect::VenetianRight, nullptr},            //  4 VRT
    {&CEffect::VenetianUp, nullptr},               //  5 VUP
    {&CEffect::VenetianDown, nullptr},             //  6 VDN
    {&CEffect::RollLeft, nullptr},                 //  7 RLT
    {&CEffect::RollRight, nullptr},                //  8 RRT
    {&CEffect::RollUp, nullptr},                   //  9 RUP
    {&CEffect::RollDown, nullptr},                 // 10 RDN
    {&CEffect::ScrollLeft, nullptr},               // 11 SLT
    {&CEffect::ScrollRight, nullptr},              // 12 SRT
    {&CEffect::ScrollUp, nullptr},                 // 13 SUP
    {&CEffect::ScrollDown, nullptr},               // 14 SDN
    {&CEffect::WandLeft, nullptr},                 // 15 WLT
    {&CEffect::WandRight, nullptr},                // 16 WRT
    {&CEffect::WandUp, nullptr},                   // 17 WUP
    {&CEffect::WandDown, nullptr},                 // 18 WDN
    {&CEffect::WandIn, nullptr},                   // 19 WIN
    {&CEffect::WandOut, nullptr},                  // 20 WOT
    {&CEffect::WandClose, nullptr},                // 21 WCL
    {&CEffect::WandOpen, nullptr},                 // 22 WOP
    {&CEffect::UnveilLeft, nullptr},               // 23 ULT
    {&CEffect::UnveilRight, nullptr},              // 24 URT
    {&CEffect::UnveilUp, nullptr},                 // 25 UUP
    {&CEffect::UnveilDown, nullptr},               // 26 UDN
    {&CEffect::UnveilIn, nullptr},                 // 27 UIN
    {&CEffect::UnveilOut, nullptr},                // 28 UOT
    {&CEffect::UnveilClose, nullptr},              // 29 UCL
    {&CEffect::UnveilOpen, nullptr},               // 30 UOP
    {&CEffect::ZoomTopOut, nullptr},               // 31 ZOT
    {&CEffect::ZoomCenterOut, nullptr},            // 32 ZOC
    {&CEffect::ZoomBottomOut, nullptr},            // 33 ZOB
    {&CEffect::ZoomTopIn, nullptr},                // 34 ZIT
    {&CEffect::ZoomCenterIn, nullptr},             // 35 ZIC
    {&CEffect::ZoomBottomIn, nullptr},             // 36 ZIB
    {&CEffect::PageTurnBottomLeft, nullptr},       // 37 PBL
    {&CEffect::PageTurnBottomRight, nullptr},      // 38 PBR
    {&CEffect::PageTurnTopLeft, nullptr},          // 39 PTL
    {&CEffect::PageTurnTopRight, nullptr},         // 40 PTR
    {&CEffect::SpliceVerticalNarrow, nullptr},     // 41 SVN
    {&CEffect::SpliceVerticalWide, nullptr},       // 42 SVW
    {nullptr, &CEffect::SlotMachine},              // 43 SLM
    {&CEffect::Radar, nullptr},                    // 44 RAD
    {&CEffect::KalLargeDiamond, nullptr},          // 45 KLD
    {&CEffect::KalSmallDiamond, nullptr},          // 46 KSD
    {&CEffect::KalSpiral, nullptr},                // 47 KSP
    {&CEffect::KalZigZag, nullptr},                // 48 KZZ
    {&CEffect::KalDiagonal, nullptr},              // 49 KDI
    {&CEffect::WandDiamondOut, nullptr},           // 50 WDO
    {&CEffect::WandDiamondIn, nullptr},            // 51 WDI
    {&CEffect::GradientUpTransition, nullptr},     // 52 GRA
    {&CEffect::Fade, nullptr},                     // 53 FAD
    {&CEffect::SpliceHorizontalNarrow, nullptr},   // 54 SHN
    {&CEffect::SpliceHorizontalWide, nullptr},     // 55 SHW
    {nullptr, &CEffect::RotateCenterCW},           // 56 RC1
    {nullptr, &CEffect::RotateCenterCCW},          // 57 RC2
    {&CEffect::RotateLeftCW, nullptr},             // 58 RL1
    {&CEffect::RotateLeftCCW, nullptr},            // 59 RL2
    {&CEffect::RotateRightCCW, nullptr},           // 60 RR1
    {&CEffect::RotateRightCW, nullptr},            // 61 RR2
    {&CEffect::Change, nullptr},                   // 62 RDM: the scheduler runs its choice
    {&CEffect::Change, nullptr},                   // 63 TLR: travels only through CRender::Travel
    {&CEffect::Change, nullptr},                   // 64 TRL
    {&CEffect::Change, nullptr},                   // 65 TTB
    {&CEffect::Change, nullptr},                   // 66 TBT
    {&CEffect::GradientDownTransition, nullptr},   // 67 GRD
    {&CEffect::GradientLeftTransition, nullptr},   // 68 GRL
    {&CEffect::GradientRightTransition, nullptr},  // 69 GRR
    {&CEffect::Wave, nullptr},                     // 70 WV1
    {&CEffect::Change, nullptr},                   // 71 HST
    {&CEffect::Twinkle, nullptr},                  // 72 HTW
    {&CEffect::FlashOff, nullptr},                 // 73 HF1
    {&CEffect::FlashOn, nullptr},                  // 74 HF2
    {&CEffect::FlashInvert, nullptr},              // 75 HF3
    {&CEffect::BijouSCW, nullptr},                 // 76 HB1
    {&CEffect::BijouSCCW, nullptr},                // 77 HB2
    {&CEffect::BijouDCW, nullptr},                 // 78 HB3
    {&CEffect::BijouDCCW, nullptr},                // 79 HB4
    {&CEffect::Quake, nullptr},                    // 80 RMB
};

// How the step count of an effect follows from its window (H rows, W columns).
enum EStepKind : uint8_t {
    kSteps8,            // 8
    kStepsHeight,       // H
    kStepsWidth,        // W
    kStepsHalfHeight,   // (H + 1) / 2
    kStepsHalfWidth,    // (W + 1) / 2
    kStepsZoom,         // (W + 7) / 8
    kStepsPageTurn,     // (H + W + 7) / 8
    kStepsSlotMachine,  // H + 1 rounded down to even
    kSteps24,           // 24
    kSteps16,           // 16
    kStepsDiamond,      // (H + W) / 2
    kSteps62,           // 62
    kSteps4,            // 4
    kSteps36,           // 36
    kSteps18,           // 18
    kStepsWave,         // H + W
    kSteps1,            // 1
};

const EStepKind kStepKinds[kEffectCount] = {
    kSteps1, kSteps1, kSteps16, kSteps8, kSteps8, kSteps8, kSteps8,                          //  0.. 6
    kStepsWidth, kStepsWidth, kStepsHeight, kStepsHeight,                                    //  7..10 roll
    kStepsWidth, kStepsWidth, kStepsHeight, kStepsHeight,                                    // 11..14 scroll
    kStepsWidth, kStepsWidth, kStepsHeight, kStepsHeight,                                    // 15..18 wipe
    kStepsHalfWidth, kStepsHalfWidth, kStepsHalfHeight, kStepsHalfHeight,                    // 19..22
    kStepsWidth, kStepsWidth, kStepsHeight, kStepsHeight,                                    // 23..26 unveil
    kStepsHalfWidth, kStepsHalfWidth, kStepsHalfHeight, kStepsHalfHeight,                    // 27..30
    kStepsZoom, kStepsZoom, kStepsZoom, kStepsZoom, kStepsZoom, kStepsZoom,                  // 31..36 zoom
    kStepsPageTurn, kStepsPageTurn, kStepsPageTurn, kStepsPageTurn,                          // 37..40 page turn
    kStepsHeight, kStepsHeight, kStepsSlotMachine, kSteps24,                                 // 41..44
    kSteps16, kSteps8, kSteps16, kSteps16, kSteps8,                                          // 45..49 kaleidoscope
    kStepsDiamond, kStepsDiamond, kStepsHeight, kSteps62, kStepsWidth, kStepsWidth,          // 50..55
    kSteps36, kSteps36, kSteps18, kSteps18, kSteps18, kSteps18,                              // 56..61 rotations
    kSteps1, kSteps1, kSteps1, kSteps1, kSteps1,                                             // 62..66 RDM, travels
    kStepsHeight, kStepsWidth, kStepsWidth, kStepsWave,                                      // 67..70
    kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, kSteps4, // 71..80 hold
    kSteps1,                                                                                 // 81 RDM
};

// The effects that a random choice runs with a longer countdown (CRender::RenderEffect).
const uint8_t kSlowEffects[] = {
    2,  3,  4,  5,  6,                  // CSC, venetians
    31, 32, 33, 34, 35, 36,             // zooms
    37, 38, 39, 40,                     // page turns
    43, 44,                             // SLM, RAD
    45, 46, 47, 48, 49,                 // kaleidoscopes
    72, 73, 74, 75, 76, 77, 78, 79, 80, // HTW .. RMB
};

}  // namespace

void CEffect::DoEffect(unsigned nEffect, unsigned x, unsigned y, unsigned h, unsigned w, unsigned pos,
                       unsigned step, CImage* previous, CImage* output, CImage* compose, CImage* spare)
{
    const CEffectEntry& entry = kEffects[nEffect <= effect::kLastDrawn ? nEffect : kEffectInstant];
    if (entry.m_pfnDrawWithSpare != nullptr)
        (this->*entry.m_pfnDrawWithSpare)(x, y, h, w, pos, step, previous, output, compose, spare);
    else
        (this->*entry.m_pfnDraw)(x, y, h, w, pos, step, previous, output, compose);
}

unsigned CEffect::GetEffectSteps(unsigned nEffect, unsigned h, unsigned w)
{
    switch (kStepKinds[nEffect < unsigned(kEffectCount) ? nEffect : kEffectInstant]) {
    case kSteps8: return 8;
    case kStepsHeight: return h;
    case kStepsWidth: return w;
    case kStepsHalfHeight: return (h + 1) / 2;
    case kStepsHalfWidth: return (w + 1) / 2;
    case kStepsZoom: return (w + 7) / 8;
    case kStepsPageTurn: return (h + w + 7) / 8;
    case kStepsSlotMachine: return (h + 1) & ~1u;
    case kSteps24: return 24;
    case kSteps16: return 16;
    case kStepsDiamond: return (h + w) / 2;
    case kSteps62: return 62;
    case kSteps4: return 4;
    case kSteps36: return 36;
    case kSteps18: return 18;
    case kStepsWave: return h + w;
    case kSteps1: break;
    }
    return 1;
}

int CEffect::IsSlowEffect(unsigned char nEffect)
{
    for (uint8_t nSlow : kSlowEffects) {
        if (nSlow == nEffect)
            return 1;
    }
    return 0;
}
