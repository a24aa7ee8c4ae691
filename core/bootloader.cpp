#include "core/bootloader.h"

int program_bootloader(void) { return 0; }
