// core/BoardRevision.h: the board's revision, as the boot monitor's PLATFORM variable gives it.
//
// Calling context: any thread (reads the environment through the monitor lock).
#pragma once
#include <cstdint>

// The decimal number from PLATFORM's 18th character ("PPC405 J4 board R2" gives 2); 0 when
// PLATFORM is unset or shorter.
uint8_t BoardRevision(void);
