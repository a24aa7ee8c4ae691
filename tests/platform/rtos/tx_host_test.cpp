// tests/platform/rtos/tx_host_test.cpp: host control of the kernel (platform/rtos/tx_host.h):
// stopping with threads blocked everywhere, again and again on the same control blocks; halting
// from a thread and from an interrupt; TxHostRun; tick hooks; TxHostAdvance and auto advance;
// interrupts raised from a host thread; tx_time_set.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// Counts frames unwound: every started thread holds one.
std::atomic<int> g_nUnwound{0};
std::atomic<int> g_nWentOn{0};   // blocked threads that got past their wait
struct CUnwindCounter {
    ~CUnwindCounter() { ++g_nUnwound; }
};

// Objects and threads of the "blocked everywhere" kernel: the same blocks for every kernel.
TX_MUTEX g_mutex;
TX_SEMAPHORE g_semaphore;
TX_EVENT_FLAGS_GROUP g_events;
TX_BYTE_POOL g_pool;
alignas(16) uint8_t g_aPool[1024];
constexpr int kBlockedThreads = 8;
TX_THREAD g_aThreads[kBlockedThreads];
ULONG g_aStacks[kBlockedThreads][256];

void BlockedEntry(ULONG nKind)
{
    CUnwindCounter counter;
    ULONG nActual = 0;
    void* p = nullptr;
    switch (nKind) {
    case 0: (void)tx_thread_sleep(1000); break;
    case 1:   // owns the mutex, then sleeps
        (void)tx_mutex_get(&g_mutex, TX_NO_WAIT);
        (void)tx_thread_sleep(TX_WAIT_FOREVER);
        break;
    case 2: (void)tx_mutex_get(&g_mutex, TX_WAIT_FOREVER); break;
    case 3: (void)tx_semaphore_get(&g_semaphore, TX_WAIT_FOREVER); break;
    case 4: (void)tx_event_flags_get(&g_events, 1, TX_AND, &nActual, 500); break;
    case 5:   // the second half never fits
        (void)tx_byte_allocate(&g_pool, &p, sizeof g_aPool / 2, TX_NO_WAIT);
        (void)tx_byte_allocate(&g_pool, &p, sizeof g_aPool / 2, TX_WAIT_FOREVER);
        break;
    case 6: (void)tx_thread_suspend(tx_thread_identify()); break;
    default: break;   // never started
    }
    ++g_nWentOn;
}

void DefineBlocked(void*)
{
    EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&g_mutex, "m", TX_INHERIT));
    EXPECT_EQ(TX_SUCCESS, tx_semaphore_create(&g_semaphore, "s", 0));
    EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&g_events, "e"));
    EXPECT_EQ(TX_SUCCESS, tx_byte_pool_create(&g_pool, "p", g_aPool, sizeof g_aPool));
    for (int n = 0; n < kBlockedThreads; ++n) {
        EXPECT_EQ(TX_SUCCESS, tx_thread_create(&g_aThreads[n], "blocked", &BlockedEntry, ULONG(n), g_aStacks[n],
                                               sizeof g_aStacks[n], 10 + UINT(n), 10 + UINT(n), TX_NO_TIME_SLICE,
                                               n == kBlockedThreads - 1 ? TX_DONT_START : TX_AUTO_START));
    }
}

class HostTest : public CKernelTest {};

TEST_F(HostTest, StopEndsThreadsBlockedEverywhereEveryTime)
{
    constexpr int kRuns = 200;
    g_nUnwound = 0;
    g_nWentOn = 0;
    for (int n = 0; n < kRuns; ++n) {
        TxHostStart(TxHostOptions(), &DefineBlocked);
        TxHostWaitIdle();
        if (n % 2 == 1)
            TxHostAdvance(3);   // time moved: some waits are part way through
        TxHostStop();
    }
    EXPECT_EQ(kRuns * (kBlockedThreads - 1), g_nUnwound.load());   // the unstarted one holds none
    EXPECT_EQ(0, g_nWentOn.load());
}

TEST_F(HostTest, AHaltingThreadNeverReturnsAndNothingRunsAfter)
{
    Start({{10, [] {
               (void)tx_thread_sleep(2);
               TxHostHalt(42);
               Log("halter went on");
           }},
           {11, [] {
               (void)tx_thread_sleep(3);
               Log("ran after the halt");
           }}});
    TxHostAdvance(10);   // returns at the halt
    EXPECT_EQ(42, TxHostWaitHalted(0));
    EXPECT_EQ("", LogText());
    // The halted CPU still serves calls in interrupt context, and time stands still.
    bool bRan = false;
    OnCpu([&bRan] { bRan = true; });
    EXPECT_TRUE(bRan);
    EXPECT_EQ(2u, Now());
    TxHostStop();
    EXPECT_EQ(42, TxHostWaitHalted(0));   // kept until the next start
    EXPECT_EQ(2, m_finish.Done());        // both were unwound
}

TEST_F(HostTest, AnInterruptMayHaltAndTheTestSeesTheReason)
{
    Start({});
    EXPECT_EQ(-1, TxHostWaitHalted(0));
    TxHostRaiseInterrupt([](void*) { TxHostHalt(7); }, nullptr);
    EXPECT_EQ(7, TxHostWaitHalted(10000));
    TxHostHalt(8);   // the first reason stays
    EXPECT_EQ(7, TxHostWaitHalted(0));
}

TEST_F(HostTest, RunReturnsTheHaltReasonAfterUnwindingTheThreads)
{
    static TX_THREAD s_aThreads[2];
    static ULONG s_aStacks[2][256];
    g_nUnwound = 0;
    TxHostOptions options;
    options.m_bAutoAdvance = true;   // nobody advances time for a running TxHostRun
    const int nReason = TxHostRun(options, [](void*) {
        (void)tx_thread_create(&s_aThreads[0], "halter", [](ULONG) {
            (void)tx_thread_sleep(30);
            TxHostHalt(3);
        }, 0, s_aStacks[0], sizeof s_aStacks[0], 10, 10, TX_NO_TIME_SLICE, TX_AUTO_START);
        (void)tx_thread_create(&s_aThreads[1], "waiter", [](ULONG) {
            CUnwindCounter counter;
            (void)tx_thread_sleep(TX_WAIT_FOREVER);
        }, 0, s_aStacks[1], sizeof s_aStacks[1], 11, 11, TX_NO_TIME_SLICE, TX_AUTO_START);
    });
    EXPECT_EQ(3, nReason);
    EXPECT_EQ(1, g_nUnwound.load());
}

struct HookCall {
    const char* m_pName;
};
void Hook(void* p)
{
    CKernelTest::Log(std::string(static_cast<HookCall*>(p)->m_pName) + std::to_string(tx_time_get()) +
                     (TxHostInInterrupt() ? "" : "!"));
}

TEST_F(HostTest, TickHooksRunAfterEachTickInOrderAndOutliveTheKernel)
{
    static HookCall s_a{"a"}, s_b{"b"};
    TxHostAddTickHook(&Hook, &s_a);
    TxHostAddTickHook(&Hook, &s_b);
    Start({});
    TxHostAdvance(2);
    EXPECT_EQ("a1 b1 a2 b2", LogText());
    TxHostRemoveTickHook(&Hook, &s_a);
    Start({});   // a new kernel: its clock starts again, the hooks stay
    TxHostAdvance(1);
    EXPECT_EQ("b1", LogText());
    TxHostRemoveTickHook(&Hook, &s_b);
    TxHostAdvance(1);
    EXPECT_EQ("b1", LogText());
}

TEST_F(HostTest, AdvanceRunsTheCpuToIdleAfterEachTick)
{
    Start({{10, [] {
        for (int n = 0; n < 3; ++n) {
            (void)tx_thread_sleep(1);
            Log(std::to_string(tx_time_get()));
        }
    }}});
    EXPECT_EQ(0u, Now());   // virtual time stands still until advanced
    TxHostAdvance(5);
    EXPECT_EQ("1 2 3", LogText());
    EXPECT_EQ(5u, Now());
}

TEST_F(HostTest, AutoAdvanceJumpsToTheNextTimeoutAndNeverSpinsWithoutOne)
{
    static HookCall s_hook{"h"};
    TX_EVENT_FLAGS_GROUP events;
    Start({{10, [&events] {
               (void)tx_thread_sleep(1000);
               Log("slept@" + std::to_string(tx_time_get()));
               ULONG nActual = 0;
               (void)tx_event_flags_get(&events, 1, TX_OR, &nActual, TX_WAIT_FOREVER);
               Log("flag@" + std::to_string(tx_time_get()));
           }}},
          EMode::Auto, [&events] { EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&events, "e")); });
    for (int n = 0; n < 100 && LogOnCpu().empty(); ++n)
        TxHostWaitIdle();
    EXPECT_EQ("slept@1000", LogOnCpu());
    // Nothing has a timeout now: time must not run away while the thread waits for its flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1000u, Now());
    OnCpu([&events] { (void)tx_event_flags_set(&events, 1, TX_OR); });
    TxHostWaitIdle();
    EXPECT_EQ("slept@1000 flag@1000", LogOnCpu());

    // With a tick hook, auto advance steps through every tick so the hook sees each one.
    TxHostAddTickHook(&Hook, &s_hook);
    Start({{10, [] { (void)tx_thread_sleep(3); }}}, EMode::Auto);
    ASSERT_TRUE(WaitForAll());
    TxHostWaitIdle();
    TxHostRemoveTickHook(&Hook, &s_hook);
    EXPECT_EQ("h1 h2 h3", LogText());
}

TEST_F(HostTest, InterruptsFromAHostThreadRunInTheOrderRaised)
{
    Start({});
    std::thread pump([] {
        for (int n = 0; n < 5; ++n)
            TxHostRaiseInterrupt([](void* p) { CKernelTest::Log(std::to_string(reinterpret_cast<uintptr_t>(p))); },
                                 reinterpret_cast<void*>(uintptr_t(n)));
    });
    pump.join();
    TxHostWaitIdle();
    EXPECT_EQ("0 1 2 3 4", LogText());
}

TEST_F(HostTest, TimeSetMovesTheClockNotTheTimeouts)
{
    Start({{10, [] {
        tx_time_set(0xFFFFFFF0u);
        (void)tx_thread_sleep(0x20);
        Log(std::to_string(tx_time_get()));
    }}});
    TxHostAdvance(0x1F);
    EXPECT_EQ("", LogText());
    TxHostAdvance(1);
    EXPECT_EQ("16", LogText());   // the clock wrapped; the sleep took its 32 ticks
}

}  // namespace
