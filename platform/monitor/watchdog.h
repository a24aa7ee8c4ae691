// The hardware watchdog: once enabled it must be kicked at least every timeout, or the board
// restarts. It runs on RTOS time (a tick hook), so a virtual-time test can let it expire.
#pragma once
#include <cstdint>

constexpr uint32_t kWatchdogDefaultTimeoutTicks = 500;   // 5 s: ten missed half-second kicks

// Hooks the watchdog to the RTOS tick (once per program) and sets it to its power-on state:
// disabled, no kicks counted.
void WatchdogInstall(void);
void WatchdogSetTimeout(uint32_t nTicks);

struct WatchdogCounters {
    uint32_t m_nKicks = 0;        // mon_watchdog
    uint32_t m_nKicks2 = 0;       // mon_watchdog2
    bool m_bEnabled = false;
};
WatchdogCounters WatchdogGetCounters(void);
