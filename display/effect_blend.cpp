// display/effect_blend.cpp: the mask and blend effects (coalesce, kaleidoscopes, fade and the
// gradient transitions). Provisional: each draws the plain change.
#include "display/effect_provisional.h"

J4_PROVISIONAL_EFFECT(Coalesce)
J4_PROVISIONAL_EFFECT(KalLargeDiamond)
J4_PROVISIONAL_EFFECT(KalSmallDiamond)
J4_PROVISIONAL_EFFECT(KalSpiral)
J4_PROVISIONAL_EFFECT(KalZigZag)
J4_PROVISIONAL_EFFECT(KalDiagonal)
J4_PROVISIONAL_EFFECT(Fade)
J4_PROVISIONAL_EFFECT(GradientUpTransition)
J4_PROVISIONAL_EFFECT(GradientDownTransition)
J4_PROVISIONAL_EFFECT(GradientLeftTransition)
J4_PROVISIONAL_EFFECT(GradientRightTransition)
