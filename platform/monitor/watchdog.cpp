// The hardware watchdog model: enable, disable, two kick entries, expiry into a restart.
#include "platform/monitor/watchdog.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/rtos/tx_host.h"

namespace {

WatchdogCounters s_counters;
uint32_t s_nTimeoutTicks = kWatchdogDefaultTimeoutTicks;
uint32_t s_nTicksSinceKick = 0;
bool s_bInstalled = false;

void OnTick(void*)
{
    if (!s_counters.m_bEnabled)
        return;
    // Counts before comparing, so with the default 500 the 500th tick after a kick expires.
    if (++s_nTicksSinceKick >= s_nTimeoutTicks) {
        s_counters.m_bEnabled = false;   // one expiry per enable
        MonStop(EMonStop::Watchdog, 0);
    }
}

}  // namespace

void WatchdogInstall(void)
{
    // The hook stays registered across installs; a second one would count each tick twice and
    // halve the timeout.
    if (!s_bInstalled) {
        TxHostAddTickHook(&OnTick, nullptr);
        s_bInstalled = true;
    }
    // The timeout is left alone, so a value from WatchdogSetTimeout survives a reinstall.
    s_counters = WatchdogCounters();
    s_nTicksSinceKick = 0;
}

// Zero becomes 1, expiring on the next enabled tick. The running count is kept.
void WatchdogSetTimeout(uint32_t nTicks) { s_nTimeoutTicks = nTicks ? nTicks : 1; }
WatchdogCounters WatchdogGetCounters(void) { return s_counters; }

void MonWatchdog(void)
{
    ++s_counters.m_nKicks;
    s_nTicksSinceKick = 0;
}

void MonWatchdog2(void)
{
    ++s_counters.m_nKicks2;
    s_nTicksSinceKick = 0;
}

int MonEnaWatchdog(int nEnable)
{
    s_counters.m_bEnabled = nEnable != 0;
    // Ticks don't count while disabled, so without this an old count would shorten the first
    // period.
    s_nTicksSinceKick = 0;
    return 0;
}
