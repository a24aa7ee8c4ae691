// The watchdog on virtual time: kicks keep the board running, a missed timeout restarts it with
// its reason, and a disabled watchdog never fires; a restart and the firmware's exit to the
// monitor restart the board too.
#include <gtest/gtest.h>

#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/monitor/watchdog.h"
#include "platform/rtos/tx_host.h"

namespace {

// Runs the monitor's watchdog and restart calls on the host simulation and checks what MonLastStop
// recorded. The fixture clears the last stop, installs the watchdog and sets its timeout before
// starting the simulation. The tests then make their monitor calls in interrupt context and move
// virtual time themselves.
class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonStopReset();
        WatchdogInstall();
        WatchdogSetTimeout(kWatchdogDefaultTimeoutTicks);
        TxHostStart(TxHostOptions(), [](void*) {});
    }
    void TearDown() override { TxHostStop(); }
};

// kickEvery and run count ticks; a kickEvery of 0 means no kick at all.
struct Case { const char* name; int enable; ULONG kickEvery; ULONG run; EMonStop expected; };
const Case kCases[] = {
    {"kicked every half second", 255, 50, 5000, EMonStop::None},
    {"kicked just in time", 255, kWatchdogDefaultTimeoutTicks - 1, 5000, EMonStop::None},
    {"never kicked", 255, 0, kWatchdogDefaultTimeoutTicks + 1, EMonStop::Watchdog},
    {"disabled, never kicked", 0, 0, 5000, EMonStop::None},
};

TEST_F(WatchdogTest, ExpiresOnlyWhenEnabledAndNotKicked)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MonStopReset();
        // The callback is a plain function pointer, so the lambda captures nothing and the case
        // travels through the void pointer.
        TxHostCallInInterrupt([](void* p) { MonEnaWatchdog(static_cast<const Case*>(p)->enable); },
                              const_cast<Case*>(&c));
        for (ULONG nDone = 0; nDone < c.run && MonLastStop().m_eKind == EMonStop::None;) {
            // Without kicks the whole run is one advance: the timeout plus one tick in the case
            // that must fire.
            const ULONG nStep = c.kickEvery ? c.kickEvery : c.run;
            TxHostAdvance(nStep);
            nDone += nStep;
            // The kick follows the advance, so exactly nStep ticks lie between two kicks; the
            // second case stays one tick under the timeout.
            if (c.kickEvery)
                TxHostCallInInterrupt([](void*) { MonWatchdog(); }, nullptr);
        }
        EXPECT_EQ(c.expected, MonLastStop().m_eKind);
        // Each case ends disabled and gets a fresh simulation; TearDown stops the last one.
        TxHostCallInInterrupt([](void*) { MonEnaWatchdog(0); }, nullptr);
        TxHostStop();
        TxHostStart(TxHostOptions(), [](void*) {});
    }
}

TEST_F(WatchdogTest, BothKickEntriesAreCounted)
{
    // One call against two, so swapped counters would show.
    TxHostCallInInterrupt([](void*) {
        MonWatchdog();
        MonWatchdog2();
        MonWatchdog2();
    }, nullptr);
    EXPECT_EQ(1u, WatchdogGetCounters().m_nKicks);
    EXPECT_EQ(2u, WatchdogGetCounters().m_nKicks2);
}

// The board has no exit: the firmware returning to the monitor restarts it as mon_restart does.
TEST(MonitorStop, RestartAndExitRestartTheBoardWithTheirValue)
{
    struct StopCase { const char* name; void (*pfnStop)(void); int value; };
    const StopCase kStops[] = {
        {"restart after a bootloader install", [] { MonRestart(1); }, 1},
        {"restart", [] { MonRestart(0); }, 0},
        {"application exit", [] { MonAppExit(0); }, 0},
    };
    for (const StopCase& c : kStops) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's stop, which would otherwise satisfy the checks below.
        MonStopReset();
        TxHostStart(TxHostOptions(), [](void*) {});
        TxHostCallInInterrupt([](void* p) { static_cast<const StopCase*>(p)->pfnStop(); }, const_cast<StopCase*>(&c));
        EXPECT_EQ(int(EMonStop::Restart), TxHostWaitHalted(5000));
        EXPECT_EQ(EMonStop::Restart, MonLastStop().m_eKind);
        EXPECT_EQ(c.value, MonLastStop().m_nValue);
        TxHostStop();
    }
}

}  // namespace
