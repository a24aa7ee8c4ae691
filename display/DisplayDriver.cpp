#include "display/DisplayDriver.h"
#include "platform/board/bus.h"

uint16_t CDisplayDriver::GetFpgaColumns(void) const { return reg16(kFpgaWidth); }
uint16_t CDisplayDriver::GetFpgaRows(void) const { return reg16(kFpgaHeight); }
