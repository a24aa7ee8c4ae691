// core/monlib.cpp: the service table fetched by request number, the lock pair around every
// wrapper but the watchdog kicks, and interrupt handlers' calls passing the monitor lock.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "platform/rtos/tx_host.h"

namespace {

std::string s_sLog;   // what the fake monitor and the lock pair saw, in order

void Lock() { s_sLog += "L"; }
void Unlock() { s_sLog += "U"; }

uint32_t FakeGetDcr(uint32_t nDcr) { s_sLog += "dcr" + std::to_string(nDcr); return nDcr + 1; }
void FakeWatchdog() { s_sLog += "kick"; }
int FakeAddress() { s_sLog += "switch"; return 42; }

long FakeEntry(long nRequest, long nSlot, long, long)
{
    typedef void (*Service)(void);
    Service* pSlot = reinterpret_cast<Service*>(nSlot);
    switch (nRequest) {
    case kReqGetDcr: *pSlot = reinterpret_cast<Service>(&FakeGetDcr); return 0;
    case kReqWatchdog: *pSlot = reinterpret_cast<Service>(&FakeWatchdog); return 0;
    case kReqAddress: *pSlot = reinterpret_cast<Service>(&FakeAddress); return 0;
    default: *pSlot = nullptr; return -1;
    }
}

TEST(MonitorLibrary, LockPairWrapsEveryCallButTheKicks)
{
    monConnect(&FakeEntry, &Lock, &Unlock);
    s_sLog.clear();
    EXPECT_EQ(8u, mon_getdcr(7));
    EXPECT_EQ(42, mon_address());
    mon_watchdog();
    EXPECT_EQ("Ldcr7U" "LswitchU" "kick", s_sLog);
    // A service the monitor did not hand out is not called and reports failure.
    EXPECT_EQ(-1, mon_putchar('x'));
}

TEST(MonitorLibrary, WithoutALockPairCallsRunUnlocked)
{
    monConnect(&FakeEntry, nullptr, nullptr);
    s_sLog.clear();
    EXPECT_EQ(42, mon_address());
    EXPECT_EQ("switch", s_sLog);
}

// An interrupt handler's monitor call must not wait for "MicromonitorMutex" held by a thread.
TX_THREAD s_holder;
ULONG s_aHolderStack[256];
uint32_t s_nDcrInIsr = 0;

void HolderEntry(ULONG)
{
    monLock();
    (void)tx_thread_sleep(100);
    monUnlock();
}

void DefineHolder(void*)
{
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_thread_create(&s_holder, "holder", HolderEntry, 0, s_aHolderStack, sizeof s_aHolderStack, 5, 5,
                           TX_NO_TIME_SLICE, TX_AUTO_START);
}

TEST(MonitorLibrary, InterruptCallsPassTheHeldMonitorLock)
{
    monConnect(&FakeEntry, &monLock, &monUnlock);
    TxHostStart(TxHostOptions(), &DefineHolder);
    TxHostWaitIdle();   // the holder owns the lock and sleeps
    ASSERT_EQ(&s_holder, MicromonitorMutex.tx_mutex_owner);
    s_sLog.clear();
    TxHostCallInInterrupt([](void*) { s_nDcrInIsr = mon_getdcr(0xC6); }, nullptr);
    EXPECT_EQ(0xC7u, s_nDcrInIsr);
    EXPECT_EQ("dcr198", s_sLog);
    TxHostAdvance(200);
    EXPECT_EQ(nullptr, MicromonitorMutex.tx_mutex_owner);
    TxHostStop();
    monConnect(nullptr, nullptr, nullptr);
}

}  // namespace
