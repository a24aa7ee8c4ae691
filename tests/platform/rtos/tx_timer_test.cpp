// tests/platform/rtos/tx_timer_test.cpp: application timers (platform/rtos/tx_timer.cpp) under
// virtual time: one-shot and periodic expiry ticks, deactivate and change, the order of expiries
// at one tick, and the calls' checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// Each callback logs "<input>@<tick>".
void OnExpiry(ULONG nInput) { CKernelTest::Log(std::to_string(nInput) + "@" + std::to_string(tx_time_get())); }

class TimerTest : public CKernelTest {
protected:
    void SetUp() override { Start({}); }
    TX_TIMER m_aTimers[3];
};

struct ExpiryCase {
    const char* m_pName;
    ULONG m_nInitial, m_nReschedule, m_nRun;
    const char* m_pExpected;
};
const ExpiryCase kExpiryCases[] = {
    {"one-shot fires once", 3, 0, 20, "0@3"},
    {"one-shot of one tick", 1, 0, 5, "0@1"},
    {"periodic fires at its start, then every period", 2, 5, 17, "0@2 0@7 0@12 0@17"},
    {"periodic every tick", 1, 1, 4, "0@1 0@2 0@3 0@4"},
    {"not reached yet", 10, 0, 9, ""},
};

TEST_F(TimerTest, FiresAtItsTicks)
{
    for (const ExpiryCase& c : kExpiryCases) {
        SCOPED_TRACE(c.m_pName);
        TxHostStop();
        Start({});
        OnCpu([&] {
            EXPECT_EQ(TX_SUCCESS, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, c.m_nInitial, c.m_nReschedule,
                                                  TX_AUTO_ACTIVATE));
        });
        TxHostAdvance(c.m_nRun);
        EXPECT_EQ(c.m_pExpected, LogText());
    }
}

TEST_F(TimerTest, DeactivateKeepsTheTicksLeftAndChangeWaitsForInactive)
{
    OnCpu([&] { EXPECT_EQ(TX_SUCCESS, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, 10, 0, TX_AUTO_ACTIVATE)); });
    TxHostAdvance(4);
    OnCpu([&] {
        EXPECT_EQ(TX_SUCCESS, tx_timer_deactivate(&m_aTimers[0]));
        EXPECT_EQ(TX_SUCCESS, tx_timer_deactivate(&m_aTimers[0]));   // already inactive: no harm
    });
    TxHostAdvance(20);
    EXPECT_EQ("", LogText());
    OnCpu([&] { EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[0])); });
    TxHostAdvance(10);
    EXPECT_EQ("0@30", LogText());   // the 6 ticks left at tick 4, from tick 24

    OnCpu([&] {
        EXPECT_EQ(TX_ACTIVATE_ERROR, tx_timer_activate(&m_aTimers[0]));   // an expired one-shot
        EXPECT_EQ(TX_SUCCESS, tx_timer_change(&m_aTimers[0], 2, 3));
        EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[0]));
        EXPECT_EQ(TX_ACTIVATE_ERROR, tx_timer_activate(&m_aTimers[0]));   // already active
        EXPECT_EQ(TX_SUCCESS, tx_timer_change(&m_aTimers[0], 50, 50));    // active: ignored
    });
    TxHostAdvance(6);
    EXPECT_EQ("0@30 0@36 0@39", LogText());
}

TEST_F(TimerTest, ExpiriesOfOneTickRunInTheOrderArmed)
{
    // Armed 2, 0, 1 for the same tick, a thread's sleep between 0 and 1: callbacks run in that
    // order, and the woken thread only after them (timer context is above every thread).
    Start({{5, [] {
               (void)tx_thread_sleep(4);
               Log("thread@" + std::to_string(tx_time_get()));
           },
           TX_DONT_START}});
    OnCpu([&] {
        for (ULONG n = 0; n < 3; ++n)
            EXPECT_EQ(TX_SUCCESS, tx_timer_create(&m_aTimers[n], "t", &OnExpiry, n, 4, 0, TX_NO_ACTIVATE));
        EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[2]));
        EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[0]));
        EXPECT_EQ(TX_SUCCESS, tx_thread_resume(&Thread(0)));
    });
    TxHostWaitIdle();   // the thread has armed its sleep
    OnCpu([&] { EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[1])); });
    TxHostAdvance(4);
    EXPECT_EQ("2@4 0@4 1@4 thread@4", LogText());
}

TEST_F(TimerTest, CallsCheckTheirArguments)
{
    OnCpu([&] {
        EXPECT_EQ(TX_TICK_ERROR, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, 0, 5, TX_NO_ACTIVATE));
        EXPECT_EQ(TX_PTR_ERROR, tx_timer_create(&m_aTimers[0], "t", nullptr, 0, 5, 5, TX_NO_ACTIVATE));
        EXPECT_EQ(TX_ACTIVATE_ERROR, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, 5, 5, 2));
        EXPECT_EQ(TX_TIMER_ERROR, tx_timer_activate(&m_aTimers[0]));   // never created
        EXPECT_EQ(TX_SUCCESS, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, 5, 5, TX_NO_ACTIVATE));
        EXPECT_EQ(TX_TIMER_ERROR, tx_timer_create(&m_aTimers[0], "t", &OnExpiry, 0, 5, 5, TX_NO_ACTIVATE));
        EXPECT_EQ(TX_TICK_ERROR, tx_timer_change(&m_aTimers[0], 0, 5));
        EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&m_aTimers[0]));
        EXPECT_EQ(TX_SUCCESS, tx_timer_delete(&m_aTimers[0]));
        EXPECT_EQ(TX_TIMER_ERROR, tx_timer_delete(&m_aTimers[0]));
        EXPECT_EQ(TX_TIMER_ERROR, tx_timer_deactivate(nullptr));
    });
    TxHostAdvance(20);
    EXPECT_EQ("", LogText());   // a deleted timer never fires
}

// A callback that deletes its own timer, and one that re-arms another.
TX_TIMER g_selfDeleting, g_other;
void DeleteSelf(ULONG)
{
    CKernelTest::Log("self");
    EXPECT_EQ(TX_SUCCESS, tx_timer_delete(&g_selfDeleting));
    EXPECT_EQ(TX_SUCCESS, tx_timer_activate(&g_other));
}

TEST_F(TimerTest, ACallbackMayDeleteItsTimerAndArmAnother)
{
    OnCpu([] {
        EXPECT_EQ(TX_SUCCESS, tx_timer_create(&g_selfDeleting, "s", &DeleteSelf, 0, 2, 2, TX_AUTO_ACTIVATE));
        EXPECT_EQ(TX_SUCCESS, tx_timer_create(&g_other, "o", &OnExpiry, 7, 3, 0, TX_NO_ACTIVATE));
    });
    TxHostAdvance(10);
    EXPECT_EQ("self 7@5", LogText());
}

}  // namespace
