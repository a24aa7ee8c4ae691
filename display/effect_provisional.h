// display/effect_provisional.h: internal. Provisional: the effect families that are not there yet
// (patterned reveals, mask and blend effects, hold effects, rotations and the slot machine)
// have their entry points, so that every id reaches its own method; each of those methods draws
// the plain change. A family drawn for real drops its use of this header.
#pragma once
#include "display/Effect.h"

#define J4_PROVISIONAL_EFFECT(name) \
    void CEffect::name(J4_EFFECT_ARGS) { Change(x, y, h, w, pos, step, previous, output, compose); }
#define J4_PROVISIONAL_SPARE_EFFECT(name)                                 \
    void CEffect::name(J4_EFFECT_ARGS, [[maybe_unused]] CImage* spare)  \
    {                                                                     \
        Change(x, y, h, w, pos, step, previous, output, compose);         \
    }
