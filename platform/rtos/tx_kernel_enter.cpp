// platform/rtos/tx_kernel_enter.cpp: the firmware's kernel entry. A file of its own, so that only
// programs that call tx_kernel_enter need a tx_application_define.
#include <cstdlib>

#include "platform/rtos/tx_internal.h"

namespace {
void DefineApplication(void* pFirstFree) { tx_application_define(pFirstFree); }
}  // namespace

VOID tx_kernel_enter(VOID)
{
    // The firmware never returns: the run ends when the board halts (restart, exit, watchdog),
    // and the halt's reason becomes the process's exit status.
    std::exit(TxHostRun(TxHostConfiguredOptions(), &DefineApplication));
}
