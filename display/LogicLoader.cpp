// display/LogicLoader.cpp: loading the display FPGA's logic image through the boot monitor.
#include "display/LogicLoader.h"

#include "core/monlib.h"

int get_logic(const char* pModuleId)
{
    if (pModuleId == nullptr || pModuleId[0] == '\0')
        return 0;
    return mon_progepld(pModuleId) == 0 ? 1 : 0;
}
