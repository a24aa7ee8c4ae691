#include "peripherals/Peripheral.h"

int CPeripheral::Init(void) { return 1; }
