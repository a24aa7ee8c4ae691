// display/effect_provisional.h: internal. Provisional: the effect families still to be built
// (patterned reveals, mask and blend effects, hold effects, rotations and the slot machine)
// have their entry points already, so that every id reaches its own method; until a family is
// built each of its methods draws the plain change. This header goes when the last family lands.
#pragma once
#include "display/Effect.h"

#define J4_PROVISIONAL_EFFECT(name) \
    void CEffect::name(J4_EFFECT_ARGS) { Change(x, y, h, w, pos, step, previous, output, compose); }
#define J4_PROVISIONAL_SPARE_EFFECT(name)                                 \
    void CEffect::name(J4_EFFECT_ARGS, [[maybe_unused]] CImage* spare)  \
    {                                                                     \
        Change(x, y, h, w, pos, step, previous, output, compose);         \
    }
