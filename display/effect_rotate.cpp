// display/effect_rotate.cpp: the rotations about the centre and the bottom corners, and the slot
// machine. Provisional: each draws the plain change.
#include "display/effect_provisional.h"

J4_PROVISIONAL_EFFECT(RotateLeftCW)
J4_PROVISIONAL_EFFECT(RotateLeftCCW)
J4_PROVISIONAL_EFFECT(RotateRightCCW)
J4_PROVISIONAL_EFFECT(RotateRightCW)
J4_PROVISIONAL_SPARE_EFFECT(RotateCenterCW)
J4_PROVISIONAL_SPARE_EFFECT(RotateCenterCCW)
J4_PROVISIONAL_SPARE_EFFECT(SlotMachine)
