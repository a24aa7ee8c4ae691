// display/effect_change.cpp: the plain change (the new picture at once; also the hold still and
// every id without a drawing of its own) and the blank.
#include "display/Effect.h"

void CEffect::Change(J4_EFFECT_ARGS)
{
    (void)BitBltIt(output, int(x), int(y), w, h, compose, int(x), int(y), 0, 0);
}

void CEffect::Blank(J4_EFFECT_ARGS)
{
    (void)PatBltIt(output, int(x), int(y), w, h, color::kOff);
}
