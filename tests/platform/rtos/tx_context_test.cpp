// tests/platform/rtos/tx_context_test.cpp: what each calling context may do. In interrupt
// context, in a timer callback and in the define function, calls that would block fail (waits
// with TX_WAIT_ERROR; sleeps and mutex calls with TX_CALLER_ERROR) while the others work; with no
// kernel running every call is refused.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// The probes are captureless lambdas, so what they use has to live at namespace scope. Define
// creates these objects afresh in each kernel.
TX_MUTEX g_mutex;
TX_SEMAPHORE g_semaphore;
TX_EVENT_FLAGS_GROUP g_events;
TX_BYTE_POOL g_pool;
TX_TIMER g_timer;
alignas(16) uint8_t g_aPool[4096];

// One call with the single status it must give in all three contexts: define, interrupt and timer
// callback.
struct Probe {
    const char* m_pCall;
    UINT (*m_pfn)();
    UINT m_nExpected;
};
// The order matters, because each probe sees what earlier ones left. The semaphore starts at 0, so
// the no-wait get finds nothing; the put raises it to 1 and the next get takes it back to 0, ready
// for the next context's run. The event flag stays set after the first run, so later waiting gets
// must fail even though their flag is present.
const Probe kProbes[] = {
    {"sleep", [] { return tx_thread_sleep(1); }, TX_CALLER_ERROR},
    {"mutex get", [] { return tx_mutex_get(&g_mutex, TX_NO_WAIT); }, TX_CALLER_ERROR},
    {"mutex put", [] { return tx_mutex_put(&g_mutex); }, TX_CALLER_ERROR},
    {"semaphore get, waiting", [] { return tx_semaphore_get(&g_semaphore, 5); }, TX_WAIT_ERROR},
    {"semaphore get, none there", [] { return tx_semaphore_get(&g_semaphore, TX_NO_WAIT); }, TX_NO_INSTANCE},
    {"semaphore put", [] { return tx_semaphore_put(&g_semaphore); }, TX_SUCCESS},
    {"semaphore get, no wait", [] { return tx_semaphore_get(&g_semaphore, TX_NO_WAIT); }, TX_SUCCESS},
    {"event get, waiting", [] {
         ULONG n = 0;
         return tx_event_flags_get(&g_events, 1, TX_OR, &n, TX_WAIT_FOREVER);
     }, TX_WAIT_ERROR},
    {"event set", [] { return tx_event_flags_set(&g_events, 1, TX_OR); }, TX_SUCCESS},
    {"byte allocate, waiting", [] {
         // 64 bytes would fit in the pool, so the expected error comes from the wait option and
         // not from a shortage.
         void* p = nullptr;
         return tx_byte_allocate(&g_pool, &p, 64, 1);
     }, TX_WAIT_ERROR},
    {"byte allocate and release", [] {
         void* p = nullptr;
         const UINT n = tx_byte_allocate(&g_pool, &p, 64, TX_NO_WAIT);
         // A failed allocation is reported as it is; otherwise the block goes back, so that every
         // run finds the same pool.
         return n != TX_SUCCESS ? n : tx_byte_release(p);
     }, TX_SUCCESS},
    {"relinquish returns", [] {
         // This call gives no status, so the probe passes simply by getting past it.
         tx_thread_relinquish();
         return TX_SUCCESS;
     }, TX_SUCCESS},
    {"no thread to identify", [] { return tx_thread_identify() == nullptr ? TX_SUCCESS : TX_THREAD_ERROR; }, TX_SUCCESS},
};
constexpr size_t kProbeCount = sizeof kProbes / sizeof kProbes[0];

// Statuses in kProbes order, gathered in the context under test and compared later on the test's
// own thread.
struct Results {
    std::vector<UINT> m_aStatus;
    bool m_bInInterrupt = false;
};
Results g_define, g_timerCallback;

Results RunProbes()
{
    Results r;
    for (const Probe& probe : kProbes)
        r.m_aStatus.push_back(probe.m_pfn());
    r.m_bInInterrupt = TxHostInInterrupt();
    return r;
}

void OnTimer(ULONG) { g_timerCallback = RunProbes(); }

void Define(void*)
{
    EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&g_mutex, "m", TX_INHERIT));
    EXPECT_EQ(TX_SUCCESS, tx_semaphore_create(&g_semaphore, "s", 0));
    EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&g_events, "e"));
    EXPECT_EQ(TX_SUCCESS, tx_byte_pool_create(&g_pool, "p", g_aPool, sizeof g_aPool));
    // Expires once, after one tick, and with a reschedule of 0 does not repeat.
    EXPECT_EQ(TX_SUCCESS, tx_timer_create(&g_timer, "t", &OnTimer, 0, 1, 0, TX_AUTO_ACTIVATE));
    // Runs last, since the probes need every object above.
    g_define = RunProbes();
}

void ExpectProbes(const Results& r, bool bInInterrupt)
{
    // If a context never ran its probes, the empty vector fails here before the loop can index it.
    // The assertion leaves only this helper, so the other contexts are still checked.
    ASSERT_EQ(kProbeCount, r.m_aStatus.size());
    for (size_t n = 0; n < kProbeCount; ++n) {
        SCOPED_TRACE(kProbes[n].m_pCall);
        EXPECT_EQ(kProbes[n].m_nExpected, r.m_aStatus[n]);
    }
    EXPECT_EQ(bInInterrupt, r.m_bInInterrupt);
}

TEST(Context, BlockingCallsFailOutsideThreads)
{
    TxHostStart(TxHostOptions(), &Define);
    Results interrupt;
    OnCpu([&interrupt] { interrupt = RunProbes(); });
    TxHostAdvance(1);   // the timer fires
    // Stopping first means nothing on the CPU can still write the results while they are compared.
    TxHostStop();
    {
        SCOPED_TRACE("define");
        // The define function gets the same refusals as an interrupt, yet does not count as one.
        ExpectProbes(g_define, false);
    }
    {
        SCOPED_TRACE("interrupt");
        ExpectProbes(interrupt, true);
    }
    {
        SCOPED_TRACE("timer callback");
        ExpectProbes(g_timerCallback, true);
    }
}

TEST(Context, WithNoKernelEveryCallIsRefused)
{
    // Starting once makes the objects valid first, so the refusals below come from the stopped
    // kernel and not from objects never created.
    TxHostStart(TxHostOptions(), &Define);
    TxHostStop();
    // The objects of the stopped kernel are forgotten, and nothing can be made or used without one.
    EXPECT_EQ(TX_CALLER_ERROR, tx_semaphore_put(&g_semaphore));
    EXPECT_EQ(TX_CALLER_ERROR, tx_event_flags_set(&g_events, 1, TX_OR));
    EXPECT_EQ(TX_CALLER_ERROR, tx_mutex_get(&g_mutex, TX_NO_WAIT));
    EXPECT_EQ(TX_CALLER_ERROR, tx_thread_sleep(1));
    EXPECT_EQ(TX_CALLER_ERROR, tx_semaphore_create(&g_semaphore, "s", 0));
    // With no CPU to wait for, a handler runs at once, in interrupt context.
    bool bInInterrupt = false;
    OnCpu([&bInInterrupt] { bInInterrupt = TxHostInInterrupt(); });
    EXPECT_TRUE(bInInterrupt);
    // The interrupt state ends with the handler and does not stick to the calling thread.
    EXPECT_FALSE(TxHostInInterrupt());
}

}  // namespace
