// tests/platform/rtos/tx_scheduling_test.cpp: the scheduling model pinned by a table. Each row is
// a few threads with priorities and a script of RTOS calls; the threads, the interrupt handler
// ("I") and the timer callback ("T") write the interleaving as a string of events. Rows that do
// not depend on where tick boundaries fall also run in real time; in those, a thread's host thread
// may be held up by the host for a tick or more, so their order comes from waits on objects, and a
// sleep that must outlast another timeout does so by far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// A table of small thread scripts is played on the kernel, and the order of the events they log is
// compared with an expected string. Run turns each actor of a scenario into a thread body that
// hands its steps one by one to Perform, which makes the matching RTOS call on the global objects.
// CreateObjects sets those objects up at the start of each run, and the timer callback and the
// interrupt handler both wake waiters by setting kFlag. The one test plays each row in several
// clock modes, and the result must be the same in each.
constexpr int kSelf = -1;
// These are also the indexes into g_aMutexes, so they must stay 0 and 1, and CreateObjects must
// create each entry with the matching inherit option.
constexpr int kInherit = 0, kPlain = 1;      // the two mutexes
constexpr ULONG kTimerTicks = 3;             // the one-shot timer "T"
constexpr ULONG kLongSleep = 50;             // outlasts kTimerTicks even on a host held up for a while
// Separate bits, so that setting one does not wake a waiter for the other. OnTimer and OnInterrupt
// set only kFlag.
constexpr ULONG kFlag = 0x1, kFlag2 = 0x2;

enum class EOp { Mark, Time, ShowPrio, Sleep, Set, Get, Lock, Unlock, Take, Give, Yield, Suspend, Resume,
                 Prio, Thresh, Abort, Terminate, Irq, Arm, Now };
// The meaning of the two arguments depends on the operation. m_nArg holds a character, a thread
// index, a mutex index or the flags of a Get; m_nArg2 holds ticks, a wait limit, a priority, a
// threshold or the flags of a Set. Perform must read them the way the helper functions below fill
// them.
struct Step {
    EOp m_eOp;
    long m_nArg = 0;
    ULONG m_nArg2 = 0;
    UINT m_nExpect = TX_SUCCESS;   // a different status is logged as "<name>!<status>"
};

Step Mark(char c) { return {EOp::Mark, c}; }                        // logs <name><c>
Step Time() { return {EOp::Time}; }                                 // logs <name>@<tick>
Step ShowPrio() { return {EOp::ShowPrio}; }                         // logs <name>p<priority>
Step Sleep(ULONG n, UINT e = TX_SUCCESS) { return {EOp::Sleep, 0, n, e}; }
Step Set(ULONG f) { return {EOp::Set, 0, f}; }
// The flags go into m_nArg here, unlike in Set, because m_nArg2 is needed for the wait limit.
Step Get(ULONG f, ULONG wait = TX_WAIT_FOREVER, UINT e = TX_SUCCESS) { return {EOp::Get, long(f), wait, e}; }
Step Lock(int m, ULONG wait = TX_WAIT_FOREVER, UINT e = TX_SUCCESS) { return {EOp::Lock, m, wait, e}; }
Step Unlock(int m) { return {EOp::Unlock, m}; }
Step Take(ULONG wait = TX_WAIT_FOREVER, UINT e = TX_SUCCESS) { return {EOp::Take, 0, wait, e}; }
Step Give() { return {EOp::Give}; }
Step Yield() { return {EOp::Yield}; }
// For this and the other calls on threads, t is the position of the actor in its row, counted from
// 0, or kSelf for the caller. Reordering the actors of a row changes whom these steps hit.
Step Suspend(int t) { return {EOp::Suspend, t}; }
Step Resume(int t) { return {EOp::Resume, t}; }
Step Prio(int t, ULONG p) { return {EOp::Prio, t, p}; }
Step Thresh(int t, ULONG p) { return {EOp::Thresh, t, p}; }
// The 0 only fills m_nArg2, so that the expected status lands in m_nExpect.
Step Abort(int t, UINT e = TX_SUCCESS) { return {EOp::Abort, t, 0, e}; }
Step Terminate(int t) { return {EOp::Terminate, t}; }
Step Irq() { return {EOp::Irq}; }     // raises the interrupt; it runs at the next RTOS call
Step Arm() { return {EOp::Arm}; }     // activates the timer
Step Now() { return {EOp::Now}; }     // an RTOS call that changes nothing (tx_time_get)

// The name prefixes each event of the actor, so it must differ from the other names in its row.
struct Actor {
    char m_cName;
    UINT m_nPriority;
    UINT m_nThreshold;
    std::vector<Step> m_aSteps;
};
// With the threshold equal to the priority, any more urgent thread can preempt this one.
Actor A(char c, UINT nPriority, std::vector<Step> aSteps) { return {c, nPriority, nPriority, std::move(aSteps)}; }
// A threshold below the priority number shields the thread. At priority 20 with threshold 15, a
// thread at 16 has to wait while one at 12 still gets in.
Actor A(char c, UINT nPriority, UINT nThreshold, std::vector<Step> aSteps) { return {c, nPriority, nThreshold, std::move(aSteps)}; }

// The expected string lists the events in order with one space between them. An unexpected status
// adds an event of its own, so it makes the comparison fail too.
struct Scenario {
    const char* m_pName;
    std::vector<Actor> m_aActors;   // created in this order, all auto-started
    const char* m_pExpected;
    bool m_bRealTime;               // also run in real time
};

// Take the priority inheritance row. L locks, logs L1 and sleeps until tick 3; H wakes at tick 1,
// blocks on the mutex and lends L its 10. At tick 3 both L and M are ready, and L at 10 goes
// before M at 15: Lp10. The unlock passes the mutex to H and drops L to 20, so H1 and M1 come
// before Lp20. In the next row, without inheritance, M1 comes before Lp20 instead.
const Scenario kScenarios[] = {
    {"an event set wakes a more urgent waiter inside the set",
     {A('H', 10, {Get(kFlag), Mark('1')}), A('L', 20, {Mark('1'), Set(kFlag), Mark('2')})},
     "L1 H1 L2", true},
    {"a less urgent thread woken by a set waits until the setter waits",
     {A('H', 10, {Sleep(1), Set(kFlag), Mark('1'), Get(kFlag2), Mark('2')}),
      A('L', 20, {Get(kFlag), Mark('1'), Set(kFlag2)})},
     "H1 L1 H2", true},
    {"a mutex put hands over to a more urgent waiter at once",
     {A('H', 10, {Get(kFlag), Lock(kPlain), Mark('1'), Unlock(kPlain)}),
      A('L', 20, {Lock(kPlain), Set(kFlag), Mark('1'), Sleep(2), Mark('2'), Unlock(kPlain), Mark('3')})},
     "L1 L2 H1 L3", true},
    {"a semaphore put wakes a more urgent waiter at once",
     {A('H', 10, {Take(), Mark('1')}), A('L', 20, {Mark('1'), Give(), Mark('2')})},
     "L1 H1 L2", true},
    {"a timer callback's set wakes a waiter while the other thread sleeps",
     {A('H', 10, {Get(kFlag), Mark('1')}), A('L', 20, {Arm(), Mark('1'), Sleep(kLongSleep), Mark('2')})},
     "L1 T H1 L2", true},
    {"an interrupt runs at the running thread's next RTOS call",
     {A('H', 10, {Get(kFlag), Mark('1')}), A('L', 20, {Irq(), Mark('1'), Now(), Mark('2')})},
     "L1 I H1 L2", true},
    {"a thread woken by an interrupt waits when the interrupted thread's threshold keeps it out",
     {A('M', 16, {Get(kFlag), Mark('1')}), A('L', 20, 15, {Irq(), Now(), Mark('1')})},
     "I L1 M1", true},
    {"a threshold keeps out the less urgent, not the more urgent, and shields the preempted thread",
     {A('M', 16, {Get(kFlag), Mark('1')}), A('H', 12, {Get(kFlag2), Mark('1')}),
      A('L', 20, 15, {Mark('1'), Set(kFlag), Mark('2'), Set(kFlag2), Mark('3')})},
     "L1 L2 H1 L3 M1", true},
    {"lowering the running thread's threshold lets a waiting thread in at once",
     {A('M', 16, {Get(kFlag), Mark('1')}), A('L', 20, 15, {Set(kFlag), Mark('1'), Thresh(kSelf, 20), Mark('2')})},
     "L1 M1 L2", true},
    {"lowering the running thread's priority lets a waiting thread in at once",
     {A('L', 10, {Mark('1'), Prio(kSelf, 20), Mark('2')}), A('M', 15, {Mark('1')})},
     "L1 M1 L2", true},
    {"first come first served within a priority; relinquish passes to equals only",
     {A('A', 10, {Mark('1'), Yield(), Mark('2')}), A('B', 10, {Mark('1'), Yield(), Mark('2')}),
      A('C', 10, {Mark('1'), Yield(), Mark('2')}), A('D', 12, {Mark('1')})},
     "A1 B1 C1 A2 B2 C2 D1", true},
    {"relinquish without an equal keeps the CPU",
     {A('A', 10, {Mark('1'), Yield(), Mark('2')}), A('D', 12, {Mark('1')})},
     "A1 A2 D1", true},
    {"a preempted thread resumes before its equals",
     {A('H', 10, {Get(kFlag), Mark('1')}), A('A', 20, {Mark('1'), Set(kFlag), Mark('2')}), A('B', 20, {Mark('1')})},
     "A1 H1 A2 B1", true},
    {"sleepers wake by expiry, ties in the order they slept",
     {A('A', 10, {Sleep(3), Time()}), A('B', 10, {Sleep(1), Time()}), A('C', 10, {Sleep(3), Time()})},
     "B@1 A@3 C@3", false},
    {"threads woken at one tick run by priority, not by wake order",
     {A('L', 20, {Sleep(2), Mark('1')}), A('H', 10, {Sleep(1), Sleep(1), Mark('1')})},
     "H1 L1", false},
    {"wait abort ends a wait or a sleep with TX_WAIT_ABORTED",
     {A('H', 10, {Get(kFlag, TX_WAIT_FOREVER, TX_WAIT_ABORTED), Mark('1'), Sleep(100, TX_WAIT_ABORTED), Mark('2')}),
      A('L', 20, {Mark('1'), Abort(0), Mark('2'), Abort(0), Mark('3'), Abort(0, TX_WAIT_ABORT_ERROR)})},
     "L1 H1 L2 H2 L3", true},
    {"timeouts of each wait under virtual time",
     {A('A', 10, {Get(kFlag, 5, TX_NO_EVENTS), Time()}), A('B', 11, {Take(4, TX_NO_INSTANCE), Time()}),
      A('C', 12, {Lock(kPlain), Sleep(10), Unlock(kPlain)}), A('D', 13, {Lock(kPlain, 7, TX_NOT_AVAILABLE), Time()})},
     "B@4 A@5 D@7", false},
    {"a waiter's priority raised while it waits counts when it is woken",
     {A('B', 20, {Get(kFlag), Mark('1')}), A('C', 15, {Mark('1'), Prio(0, 10), Set(kFlag), Mark('2')})},
     "C1 B1 C2", true},
    {"mutex waiters are served most urgent first",
     {A('O', 5, {Lock(kPlain), Sleep(2), Unlock(kPlain)}), A('A', 20, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)}),
      A('B', 18, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)})},
     "B1 A1", false},
    {"a mutex waiter's priority change reorders the queue",
     {A('O', 5, {Lock(kPlain), Sleep(2), Prio(1, 12), Unlock(kPlain)}),
      A('A', 20, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)}),
      A('B', 18, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)})},
     "A1 B1", false},
    {"priority inheritance: the owner runs at its waiter's priority until the put",
     {A('H', 10, {Sleep(1), Lock(kInherit), Mark('1'), Unlock(kInherit)}), A('M', 15, {Sleep(3), Mark('1')}),
      A('L', 20, {Lock(kInherit), Mark('1'), Sleep(3), ShowPrio(), Unlock(kInherit), ShowPrio()})},
     "L1 Lp10 H1 M1 Lp20", false},
    {"without inheritance the owner keeps its priority and the middle thread runs first",
     {A('H', 10, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)}), A('M', 15, {Sleep(3), Mark('1')}),
      A('L', 20, {Lock(kPlain), Mark('1'), Sleep(3), ShowPrio(), Unlock(kPlain), ShowPrio()})},
     "L1 M1 Lp20 H1 Lp20", false},
    {"a thread resumed by a less urgent one preempts it",
     {A('H', 10, {Mark('1'), Suspend(kSelf), Mark('2')}), A('L', 20, {Mark('1'), Resume(0), Mark('2')})},
     "H1 L1 H2 L2", true},
    {"terminating a mutex owner hands the mutex to its waiter",
     {A('V', 15, {Lock(kPlain), Sleep(100), Mark('!')}), A('W', 12, {Sleep(1), Lock(kPlain), Mark('1'), Unlock(kPlain)}),
      A('L', 20, {Sleep(2), Terminate(0), Mark('1')})},
     "W1 L1", true},
};

// The scenario's objects.
TX_EVENT_FLAGS_GROUP g_events;
// Global, like the other objects, because the timer callback and the interrupt handler are plain
// functions with no fixture to reach them through.
TX_MUTEX g_aMutexes[2];
TX_SEMAPHORE g_semaphore;
TX_TIMER g_timer;

// Lets the free functions below log by the short name; inside SchedulingTest the same name finds
// the fixture's own Log.
void Log(const std::string& s) { CKernelTest::Log(s); }

void OnTimer(ULONG)
{
    // Logged before the set, so that T stands ahead of whatever the woken thread logs.
    Log("T");
    (void)tx_event_flags_set(&g_events, kFlag, TX_OR);
}

void OnInterrupt(void*)
{
    Log("I");
    (void)tx_event_flags_set(&g_events, kFlag, TX_OR);
}

void CreateObjects()
{
    EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&g_events, "events"));
    EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&g_aMutexes[kInherit], "inherit", TX_INHERIT));
    EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&g_aMutexes[kPlain], "plain", TX_NO_INHERIT));
    // Starts at 0, so a Take waits until some thread does a Give.
    EXPECT_EQ(TX_SUCCESS, tx_semaphore_create(&g_semaphore, "semaphore", 0));
    // The reschedule time of 0 makes the timer fire once per activation. It is created inactive,
    // so T shows up only in rows that contain an Arm step.
    EXPECT_EQ(TX_SUCCESS, tx_timer_create(&g_timer, "T", &OnTimer, 0, kTimerTicks, 0, TX_NO_ACTIVATE));
}

class SchedulingTest : public CKernelTest {
protected:
    // kSelf is resolved when the step runs, so it names the thread performing the step. Other
    // values must be valid actor positions.
    TX_THREAD* Target(int n) { return n == kSelf ? tx_thread_identify() : &Thread(n); }

    // Returns the status of the RTOS call for Run to compare with the step's expectation. Steps
    // without a status of their own return TX_SUCCESS, which is the default expectation.
    UINT Perform(const Actor& actor, const Step& s)
    {
        const std::string sName(1, actor.m_cName);
        ULONG nActual = 0;
        UINT nOld = 0;
        switch (s.m_eOp) {
        case EOp::Mark: Log(sName + char(s.m_nArg)); return TX_SUCCESS;
        case EOp::Time: Log(sName + "@" + std::to_string(tx_time_get())); return TX_SUCCESS;
        case EOp::ShowPrio: Log(sName + "p" + std::to_string(tx_thread_identify()->tx_thread_priority)); return TX_SUCCESS;
        case EOp::Sleep: return tx_thread_sleep(s.m_nArg2);
        case EOp::Set: return tx_event_flags_set(&g_events, s.m_nArg2, TX_OR);
        // TX_OR_CLEAR consumes the flags on success, so a later Get for the same flag waits for a
        // new set.
        case EOp::Get: return tx_event_flags_get(&g_events, ULONG(s.m_nArg), TX_OR_CLEAR, &nActual, s.m_nArg2);
        case EOp::Lock: return tx_mutex_get(&g_aMutexes[s.m_nArg], s.m_nArg2);
        case EOp::Unlock: return tx_mutex_put(&g_aMutexes[s.m_nArg]);
        case EOp::Take: return tx_semaphore_get(&g_semaphore, s.m_nArg2);
        case EOp::Give: return tx_semaphore_put(&g_semaphore);
        case EOp::Yield: tx_thread_relinquish(); return TX_SUCCESS;
        case EOp::Suspend: return tx_thread_suspend(Target(int(s.m_nArg)));
        case EOp::Resume: return tx_thread_resume(Target(int(s.m_nArg)));
        // The old priority is not used, but the call refuses a null pointer for it.
        case EOp::Prio: return tx_thread_priority_change(Target(int(s.m_nArg)), UINT(s.m_nArg2), &nOld);
        case EOp::Thresh: return tx_thread_preemption_change(Target(int(s.m_nArg)), UINT(s.m_nArg2), &nOld);
        case EOp::Abort: return tx_thread_wait_abort(Target(int(s.m_nArg)));
        case EOp::Terminate: return tx_thread_terminate(Target(int(s.m_nArg)));
        // Only raises the interrupt. In the row Irq, Mark, Now the mark is logged first, as
        // logging is no RTOS call, and the handler enters at Now: "L1 I".
        case EOp::Irq: TxHostRaiseInterrupt(&OnInterrupt, nullptr); return TX_SUCCESS;
        case EOp::Arm: return tx_timer_activate(&g_timer);
        case EOp::Now: (void)tx_time_get(); return TX_SUCCESS;
        }
        return TX_SUCCESS;
    }

    // Plays one scenario from kernel start to kernel stop and returns the log, so each combination
    // of row and mode gets a run of its own.
    std::string Run(const Scenario& scenario, EMode eMode)
    {
        std::vector<CBody> aBodies;
        for (const Actor& actor : scenario.m_aActors) {
            // The body keeps a reference to the actor, not a copy. That holds because the actors
            // live in the static table kScenarios, which outlasts the threads.
            auto fnScript = [this, &actor] {
                for (const Step& s : actor.m_aSteps) {
                    const UINT nStatus = Perform(actor, s);
                    // Expected errors stay silent, so a row that tests a time-out needs no extra
                    // events in its string. A wrong status appears in the log at the point where
                    // it happened.
                    if (nStatus != s.m_nExpect)
                        Log(std::string(1, actor.m_cName) + "!" + std::to_string(nStatus));
                }
            };
            // The bodies are added in table order, which makes Thread(n) the actor at position n,
            // as Target relies on.
            aBodies.push_back({actor.m_nPriority, fnScript, TX_AUTO_START, actor.m_nThreshold});
        }
        Start(std::move(aBodies), eMode, &CreateObjects);
        // A fatal assertion is not possible in a function that returns a value. Going on also
        // means that the kernel is stopped and the partial log returned even when a thread hangs.
        EXPECT_TRUE(WaitForAll()) << "not every thread finished";
        TxHostStop();
        return LogText();
    }
};

TEST_F(SchedulingTest, InterleavingsFollowTheModel)
{
    for (const Scenario& scenario : kScenarios) {
        const EMode aModes[] = {EMode::Manual, EMode::Auto, EMode::Real};
        for (EMode eMode : aModes) {
            // Rows marked false still run in the manual and auto modes. Many of them name exact
            // ticks, such as "B@1 A@3 C@3".
            if (eMode == EMode::Real && !scenario.m_bRealTime)
                continue;
            // All rows share the one comparison below, so the trace is what tells which row and
            // mode failed.
            SCOPED_TRACE(std::string(scenario.m_pName) + " (" + ModeName(eMode) + ")");
            EXPECT_EQ(scenario.m_pExpected, Run(scenario, eMode));
        }
    }
}

}  // namespace
