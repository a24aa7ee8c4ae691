// Restart and application exit: both end the run through MonStop.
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
void MonAppExit(int nCode) { MonStop(EMonStop::AppExit, nCode); }
