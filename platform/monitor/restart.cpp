// Restart and application exit: both end the run through MonStop, and both restart the board.
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/rtos/tx_host.h"

namespace {
MonStopRecord s_lastStop;
MonStopHandler s_pfnHandler = nullptr;
}  // namespace

void MonStop(EMonStop eKind, int nValue)
{
    s_lastStop.m_eKind = eKind;
    s_lastStop.m_nValue = nValue;
    ++s_lastStop.m_nCount;
    if (s_pfnHandler != nullptr)
        s_pfnHandler(eKind, nValue);
    TxHostHalt(int(eKind));
}

void MonSetStopHandler(MonStopHandler pfnHandler) { s_pfnHandler = pfnHandler; }
MonStopRecord MonLastStop(void) { return s_lastStop; }
void MonStopReset(void) { s_lastStop = MonStopRecord(); }

void MonRestart(int nReason) { MonStop(EMonStop::Restart, nReason); }
// The firmware returns to the monitor: the monitor starts again, runs its start-up script and so
// the firmware, as after a reset. A peer's reset command comes here, so it must never end the
// program; only a person does that (a signal).
void MonAppExit(int nCode) { MonRestart(nCode); }
