#include "platform/host/sim_host.h"

#include "platform/monitor/console.h"
#include "platform/monitor/console_host.h"
#include "platform/rtos/tx_host.h"

namespace {

// The board's low-level start: runs in initialisation context before the firmware's hook.
void LowLevelStart(void) { MonConsoleStart(); }

}  // namespace

void SimHostStart(bool bVirtualTime)
{
    TxHostOptions options;
    options.m_eMode = bVirtualTime ? TxTimeMode::Virtual : TxTimeMode::Real;
    options.m_bAutoAdvance = true;
    options.m_pfnLowLevelStart = &LowLevelStart;
    TxHostConfigure(options);
    ConsoleHostStart();
}
