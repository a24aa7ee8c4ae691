// Every way the firmware resets the sign restarts the board: the display's Reset (the Z40 reset
// command's and an accepted firmware upload's call), the schedule's controller reset, and the
// RESET and REBOOT display modes on the display's own tick. Each runs on an RTOS thread of a
// kernel on virtual time, as the firmware's threads do; none returns, and the monitor's stop
// record tells what the board did.
#include <gtest/gtest.h>

#include "core/ScheduleLinks.h"
#include "core/globals.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/rtos/tx_host.h"
#include "tests/display/driver_fixture.h"

namespace {

constexpr int kRows = 8, kColumns = 16;
constexpr ULONG kStackBytes = 64 * 1024;
constexpr uint32_t kHaltMillis = 10000;

struct Case { const char* name; void (*pfnReset)(void); };

// The display thread's tick in a mode, as the frame clock would wake it.
void TickIn(uint8_t nMode)
{
    g_Display.SetMode(nMode, 0);
    g_Display.DisplayIt();
}

const Case kCases[] = {
    {"Reset, as the reset command calls it", [] { g_Display.Reset(0); }},
    {"Reset with blanking, as an accepted firmware upload calls it", [] { g_Display.Reset(1); }},
    {"the schedule's controller reset", [] { ControllerScheduleLinks().ResetController(); }},
    {"RESET mode", [] { TickIn(RESET); }},
    {"REBOOT mode", [] { TickIn(REBOOT); }},
};

const Case* s_pCase = nullptr;
TX_THREAD s_Thread;
alignas(16) uint8_t s_aStack[kStackBytes];
bool s_bReturned = false;

class DisplayResetTest : public CDriverTest {
protected:
    void SetUp() override
    {
        CDriverTest::SetUp();
        PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0));
        g_Display.m_Driver.SetModuleID("QN40112.RBF-011");
        ASSERT_EQ(1, g_Display.Configure(m_aStaging.data(), kRows, kColumns, 8, 100));
    }
    void TearDown() override
    {
        TxHostStop();
        MonStopReset();
        g_Display.SetMode(NORMAL, 0);
        CDriverTest::TearDown();
    }
    // Runs the case's reset on a thread of a fresh kernel; returns the kernel's halt reason.
    static int RunOnKernel(const Case& c)
    {
        s_pCase = &c;
        s_bReturned = false;
        MonStopReset();
        TxHostStart(TxHostOptions(), [](void*) {
            (void)tx_thread_create(&s_Thread, "reset", [](ULONG) {
                s_pCase->pfnReset();
                s_bReturned = true;
            }, 0, s_aStack, sizeof s_aStack, 10, 10, TX_NO_TIME_SLICE, TX_AUTO_START);
        });
        return TxHostWaitHalted(kHaltMillis);
    }
};

TEST_F(DisplayResetTest, EveryResetRestartsTheBoard)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(EMonStop::Restart), RunOnKernel(c));
        const MonStopRecord stop = MonLastStop();
        EXPECT_EQ(EMonStop::Restart, stop.m_eKind);
        EXPECT_EQ(0, stop.m_nValue);
        EXPECT_EQ(1u, stop.m_nCount) << "the board restarts once";
        EXPECT_FALSE(s_bReturned) << "a reset never returns to its caller";
        TxHostStop();
    }
}

}  // namespace
