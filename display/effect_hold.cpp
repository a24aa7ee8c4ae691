// display/effect_hold.cpp: the hold effects (twinkle, the flashes, the chasing borders and the
// quake; the hold still is Change). Provisional: each draws the plain change.
#include "display/effect_provisional.h"

J4_PROVISIONAL_EFFECT(Twinkle)
J4_PROVISIONAL_EFFECT(FlashOff)
J4_PROVISIONAL_EFFECT(FlashOn)
J4_PROVISIONAL_EFFECT(FlashInvert)
J4_PROVISIONAL_EFFECT(BijouSCW)
J4_PROVISIONAL_EFFECT(BijouSCCW)
J4_PROVISIONAL_EFFECT(BijouDCW)
J4_PROVISIONAL_EFFECT(BijouDCCW)
J4_PROVISIONAL_EFFECT(Quake)
