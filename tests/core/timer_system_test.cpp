// tests/core/timer_system_test.cpp: mirrors core/timer_system.cpp and core/timer_events.cpp under
// virtual time: when queued events run (one after another, repeating, two on one tick, across the
// tick wrap), what remove does to the queue and the timer, what add refuses, and the thread-
// priority events that move the comm, display and UDP threads together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/UDPDriver.h"
#include "core/globals.h"
#include "core/timer_events.h"
#include "core/timer_system.h"
#include "platform/monitor/console.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/store_fixture.h"

namespace {

// Runs the timer scheduler on the RTOS in virtual time and checks what ran and at which tick. Each
// named event adds "name@tick" to a shared log and counts its own destruction, so one string shows
// order and timing and one counter shows ownership. The fixture clears both, starts the host and
// builds the scheduler in the define callback. Scheduler calls go through a helper that makes them
// in interrupt context, and events run only as a test advances the clock.
std::string s_sLog;
int s_nDestroyed = 0;

// Logs its name and the tick it ran at; counts its destruction.
class CNamedEvent : public timer_event {
public:
    // Only the pointer is kept, so the name must outlive the event; the tests pass string
    // literals.
    explicit CNamedEvent(const char* pName) : m_pName(pName) {}
    ~CNamedEvent() override { ++s_nDestroyed; }
    void execute(void) override
    {
        if (!s_sLog.empty())
            s_sLog += ' ';
        s_sLog += std::string(m_pName) + "@" + std::to_string(tx_time_get());
    }

private:
    const char* m_pName;
};

// The host takes a plain function and a void pointer, so the callable travels by address. Callers
// capture locals by reference and read the results as soon as this returns.
void OnCpu(const std::function<void()>& fn)
{
    TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                          const_cast<std::function<void()>*>(&fn));
}

class TimerSystemTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        s_sLog.clear();
        s_nDestroyed = 0;
        TxHostStart(TxHostOptions(), &Define);
    }
    void TearDown() override
    {
        // The host stops first, so no thread or timer is still running when the base class
        // unmounts the flash image.
        TxHostStop();
        CStoreTest::TearDown();
    }
    static void Define(void*)
    {
        scheduler = timer_scheduler_tx_rtos::build();
        // Stand-ins for the three threads the priority events move (never started).
        (void)tx_thread_create(&g_Comm.m_Thread, "Comm Tasks", &Idle, 0, s_aStacks[0], kStack, 11, 11, 0, TX_DONT_START);
        (void)tx_thread_create(&g_Display.m_Thread, "Display Task", &Idle, 0, s_aStacks[1], kStack, 16, 16, 0,
                               TX_DONT_START);
        (void)tx_thread_create(&udp_thread_array.m_Thread, "udp thread", &Idle, 0, s_aStacks[2], kStack, 12, 12, 0,
                               TX_DONT_START);
    }
    // Only gives tx_thread_create an entry function; the threads are created with TX_DONT_START,
    // and just their priorities matter.
    static void Idle(ULONG) {}
    static uint32_t Add(const char* pName, uint32_t nTicks, bool bRepeat = false)
    {
        uint32_t nId = 0;
        // The scheduler takes over the new event, including its destruction when the add is
        // refused; an id of 0 means refused.
        OnCpu([&] { nId = scheduler->add(new CNamedEvent(pName), nTicks, bRepeat); });
        return nId;
    }
    static int Remove(uint32_t nId)
    {
        int nResult = 0;
        OnCpu([&] { nResult = scheduler->remove(nId); });
        return nResult;
    }
    static uint32_t TicksToNext()
    {
        uint32_t nTicks = 0;
        OnCpu([&] { nTicks = timer_scheduler_tx_rtos::time_to_next_event(tx_time_get()); });
        return nTicks;
    }
    static constexpr ULONG kStack = 1024;
    alignas(16) static inline uint8_t s_aStacks[3][kStack];
};

}  // namespace

TEST_F(TimerSystemTest, QueuedEventsRunWhenDueAndTheTimerFollowsTheEarliest)
{
    // fnQueue may advance the clock itself; ticks is the further time that passes before the log
    // is compared.
    struct Case {
        const char* name;
        std::function<void()> fnQueue;
        ULONG ticks;
        const char* log;
    };
    const Case kCases[] = {
        {"300 and 500: the first at 300, the timer re-armed for the 200 left",
         [] {
             Add("a", 500);
             Add("b", 300);
             // At tick 300 "b" has run and "a" is 200 ticks away; the case's further 300 ticks
             // pass 500, where it runs.
             TxHostAdvance(300);
             EXPECT_EQ(200u, TicksToNext());
         },
         300, "b@300 a@500"},
        {"two due on one tick run in queue order", [] {
             Add("first", 200);
             Add("second", 200);
         }, 200,
         "first@200 second@200"},
        {"a repeating event every 100 until removed",
         [] {
             const uint32_t nId = Add("r", 100, true);
             // By tick 350 the event has run three times. Removing it there cancels the run at
             // 400, and the second removal returns 0 because the id is no longer queued.
             TxHostAdvance(350);
             EXPECT_EQ(1, Remove(nId));
             EXPECT_EQ(0, Remove(nId));
         },
         300, "r@100 r@200 r@300"},
        {"removing the last leaves nothing armed",
         [] {
             EXPECT_EQ(1, Remove(Add("gone", 100)));
             // With an empty queue the time to the next event is this largest positive 32-bit
             // value.
             EXPECT_EQ(0x7FFFFFFFu, TicksToNext());
         },
         500, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp once for the whole test, so each case restarts the host
        // to begin at tick 0 with an empty log.
        TearDown();
        SetUp();
        c.fnQueue();
        TxHostAdvance(c.ticks);
        EXPECT_EQ(c.log, s_sLog);
        EXPECT_EQ(0u, timer_scheduler_tx_rtos::queued());
    }
}

TEST_F(TimerSystemTest, EventsAreDueAcrossTheTickWrap)
{
    // 0xFFFFFF00 + 0x180 wraps to 0x80, which is tick 128. A plain comparison of due time with
    // current time would take the event as overdue at once.
    OnCpu([] { tx_time_set(0xFFFFFF00u); });
    Add("late", 0x180);
    TxHostAdvance(0x17F);
    EXPECT_EQ("", s_sLog);
    TxHostAdvance(1);
    EXPECT_EQ("late@128", s_sLog);
}

TEST_F(TimerSystemTest, WhatAddRefusesIsDestroyed)
{
    EXPECT_EQ(0u, Add("spin", 0, true));   // a repeating event with no period would never end
    EXPECT_EQ(1, s_nDestroyed);
    uint32_t nId = 1;
    OnCpu([&] { nId = scheduler->add(nullptr, 10, false); });
    // A null event is refused with the same 0 and leaves the destruction count alone.
    EXPECT_EQ(0u, nId);
    const uint32_t nFirst = Add("once", 0);   // due at once: runs on the next tick, not never
    EXPECT_NE(0u, nFirst);
    EXPECT_NE(nFirst, Add("twice", 5));
    TxHostAdvance(5);
    EXPECT_EQ("once@1 twice@5", s_sLog);
    // One refused event and two that ran once: the scheduler also destroys a one-shot event after
    // it has run.
    EXPECT_EQ(3, s_nDestroyed);
}

TEST_F(TimerSystemTest, ThePrioritySwitchMovesTheThreeThreadsFiveSecondsLater)
{
    // The console hook is a lambda without captures, so the text it collects must have static
    // storage.
    static std::string s_sConsole;
    s_sConsole.clear();
    (void)MonSetConsoleHook([](int c) {
        s_sConsole += char(c);
        return c;
    });
    struct Step { bool alternate; UINT comm, display, udp; const char* console; };
    // The alternate step comes first because the threads are created with the primary priorities;
    // the second step then proves the way back. A lower number is more urgent, so the display
    // moves from 16 to 9, ahead of the comm thread.
    for (const Step& step : {Step{true, 12, 9, 13, "alternate\r\n"}, Step{false, 11, 16, 12, "primary\r\n"}}) {
        SCOPED_TRACE(step.console);
        s_sConsole.clear();
        OnCpu([&] { EXPECT_NE(0u, queue_thread_priorities(step.alternate)); });
        // One tick before the delay ends nothing has been printed; the next tick runs the event,
        // which moves all three threads.
        TxHostAdvance(kThreadPriorityDelayTicks - 1);
        EXPECT_EQ("", s_sConsole);
        TxHostAdvance(1);
        EXPECT_EQ(step.console, s_sConsole);
        EXPECT_EQ(step.comm, g_Comm.m_Thread.tx_thread_priority);
        EXPECT_EQ(step.display, g_Display.m_Thread.tx_thread_priority);
        EXPECT_EQ(step.udp, udp_thread_array.m_Thread.tx_thread_priority);
    }
    (void)MonSetConsoleHook(nullptr);
}
