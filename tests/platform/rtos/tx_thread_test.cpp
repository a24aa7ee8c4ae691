// tests/platform/rtos/tx_thread_test.cpp: the thread calls of platform/rtos/tx_thread.cpp:
// creation checks, states through a thread's life, suspend and resume, terminate and delete,
// priority and threshold changes, and the host stack under firmware code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// These tests put the thread calls through valid and invalid use and check the returned statuses,
// the thread states and the log. Most work from outside the threads: TxHostWaitIdle lets the
// threads run until they wait or end, OnCpu then makes calls or reads control blocks, and
// TxHostAdvance moves the ticks on to the next stage. The bodies log only where the order of
// events or the tick matters. Idle does nothing and serves as a valid entry function for the
// creation checks.
void Idle(ULONG) {}

class ThreadTest : public CKernelTest {};

// Each failing row spoils one argument and keeps the others valid, so the expected status can come
// only from that argument. The three flags choose between a real pointer and null.
struct CreateCase {
    const char* m_pName;
    bool m_bBlock, m_bEntry, m_bStack;
    ULONG m_nStackSize;
    UINT m_nPriority, m_nThreshold, m_nAutoStart;
    UINT m_nExpected;
};
const CreateCase kCreateCases[] = {
    {"no control block", false, true, true, 1024, 10, 10, TX_AUTO_START, TX_THREAD_ERROR},
    {"no entry function", true, false, true, 1024, 10, 10, TX_AUTO_START, TX_PTR_ERROR},
    {"no stack", true, true, false, 1024, 10, 10, TX_AUTO_START, TX_PTR_ERROR},
    {"stack below the minimum", true, true, true, 100, 10, 10, TX_AUTO_START, TX_SIZE_ERROR},
    {"priority out of range", true, true, true, 1024, TX_MAX_PRIORITIES, 10, TX_AUTO_START, TX_PRIORITY_ERROR},
    {"threshold above the priority", true, true, true, 1024, 10, 11, TX_AUTO_START, TX_THRESH_ERROR},
    {"bad start option", true, true, true, 1024, 10, 10, 2, TX_START_ERROR},
    {"smallest stack", true, true, true, 200, 10, 10, TX_DONT_START, TX_SUCCESS},
    {"least urgent priority, threshold 0", true, true, true, 1024, TX_MAX_PRIORITIES - 1, 0, TX_DONT_START, TX_SUCCESS},
};

TEST_F(ThreadTest, CreateChecksItsArguments)
{
    Start({});
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(c.m_pName);
        // Static, so the same block serves all rows. A row that creates the thread must therefore
        // also terminate and delete it, or the next row would be refused with TX_THREAD_ERROR.
        static TX_THREAD s_thread;
        // With a 4-byte ULONG this is 1024 bytes, the largest stack size the table asks for.
        static ULONG s_aStack[256];
        UINT nStatus = 0;
        OnCpu([&] {
            nStatus = tx_thread_create(c.m_bBlock ? &s_thread : nullptr, "t", c.m_bEntry ? &Idle : nullptr, 0,
                                       c.m_bStack ? s_aStack : nullptr, c.m_nStackSize, c.m_nPriority,
                                       c.m_nThreshold, TX_NO_TIME_SLICE, c.m_nAutoStart);
            if (nStatus == TX_SUCCESS) {
                // A block is created once; after a delete it may be created again.
                EXPECT_EQ(TX_THREAD_ERROR, tx_thread_create(&s_thread, "t", &Idle, 0, s_aStack, sizeof s_aStack, 10,
                                                            10, TX_NO_TIME_SLICE, TX_DONT_START));
                EXPECT_EQ(c.m_nPriority, s_thread.tx_thread_priority);
                EXPECT_EQ(c.m_nThreshold, s_thread.tx_thread_preempt_threshold);
                // Terminate has to come before delete, which accepts only threads that have ended.
                // The successful rows use TX_DONT_START, so the thread is still suspended here.
                EXPECT_EQ(TX_SUCCESS, tx_thread_terminate(&s_thread));
                EXPECT_EQ(TX_SUCCESS, tx_thread_delete(&s_thread));
            }
        });
        EXPECT_EQ(c.m_nExpected, nStatus);
    }
}

TEST_F(ThreadTest, StatesFollowTheThreadsLife)
{
    TX_EVENT_FLAGS_GROUP events;
    // One thread for each way to stand still: asleep, waiting for a flag that nobody sets, and
    // never started.
    Start({{10, [] { (void)tx_thread_sleep(5); }},
           {11, [&events] {
                ULONG nActual = 0;
                (void)tx_event_flags_get(&events, 1, TX_OR, &nActual, TX_WAIT_FOREVER);
            }},
           {12, [] {}, TX_DONT_START}},
          EMode::Manual, [&events] { EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&events, "e")); });
    TxHostWaitIdle();
    UINT aStates[3] = {};
    // Copies the states inside OnCpu and leaves the comparing to the test, so one reader serves
    // both stages.
    auto read = [&] {
        OnCpu([&] {
            for (int n = 0; n < 3; ++n)
                aStates[n] = Thread(n).tx_thread_state;
        });
    };
    read();
    EXPECT_EQ(TX_SLEEP, aStates[0]);
    EXPECT_EQ(TX_EVENT_FLAG, aStates[1]);
    EXPECT_EQ(TX_SUSPENDED, aStates[2]);
    // A thread that has not ended cannot be deleted.
    OnCpu([&] { EXPECT_EQ(TX_DELETE_ERROR, tx_thread_delete(&Thread(0))); });

    OnCpu([&] {
        // The first run of thread 2, which was created without a start. Its empty body returns at
        // once, so it ends as completed, while thread 1 is ended from outside.
        EXPECT_EQ(TX_SUCCESS, tx_thread_resume(&Thread(2)));
        EXPECT_EQ(TX_SUCCESS, tx_thread_terminate(&Thread(1)));
    });
    // Exactly the sleep of thread 0, which then returns from its body by itself.
    TxHostAdvance(5);
    read();
    EXPECT_EQ(TX_COMPLETED, aStates[0]);
    EXPECT_EQ(TX_TERMINATED, aStates[1]);
    EXPECT_EQ(TX_COMPLETED, aStates[2]);
    // The terminated thread counts as finished just like the two that returned.
    EXPECT_EQ(3, m_finish.Done());
    OnCpu([&] {
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(TX_SUCCESS, tx_thread_delete(&Thread(n)));
        EXPECT_EQ(TX_THREAD_ERROR, tx_thread_delete(&Thread(0)));
    });
}

TEST_F(ThreadTest, SuspendingAWaiterTakesEffectWhenTheWaitEnds)
{
    Start({{10, [] {
                (void)tx_thread_sleep(3);
                Log("woke@" + std::to_string(tx_time_get()));
            }},
           {11, [] {
                (void)tx_thread_sleep(3);
                Log("lifted@" + std::to_string(tx_time_get()));
            }}});
    TxHostWaitIdle();
    OnCpu([&] {
        // The suspend is only noted while the thread sleeps; its state stays TX_SLEEP, as checked
        // below.
        EXPECT_EQ(TX_SUCCESS, tx_thread_suspend(&Thread(0)));
        EXPECT_EQ(TX_SUCCESS, tx_thread_suspend(&Thread(1)));
        // Cancels the noted suspend, which the special status reports, and leaves the sleep alone:
        // thread 1 still wakes at tick 3.
        EXPECT_EQ(TX_SUSPEND_LIFTED, tx_thread_resume(&Thread(1)));
        EXPECT_EQ(TX_SLEEP, Thread(0).tx_thread_state);
    });
    // Passes tick 3, where both sleeps end. Thread 1 logs there, but thread 0 goes from sleeping
    // straight to suspended.
    TxHostAdvance(5);
    EXPECT_EQ("lifted@3", LogText());
    OnCpu([&] {
        EXPECT_EQ(TX_SUSPENDED, Thread(0).tx_thread_state);
        EXPECT_EQ(TX_SUCCESS, tx_thread_resume(&Thread(0)));
        EXPECT_EQ(TX_RESUME_ERROR, tx_thread_resume(&Thread(0)));   // ready, not suspended
    });
    TxHostWaitIdle();
    // Thread 0 reads the time only once it is resumed, hence tick 5 although its sleep ended at
    // tick 3.
    EXPECT_EQ("lifted@3 woke@5", LogText());
    OnCpu([&] { EXPECT_EQ(TX_SUSPEND_ERROR, tx_thread_suspend(&Thread(0))); });   // completed
}

// Logs when the frame it lives in is unwound.
struct CFrameWitness {
    std::string m_sName;
    // Runs only if the thread's stack is really unwound; a thread that was just dropped would
    // leave no "~" in the log.
    ~CFrameWitness() { CKernelTest::Log(m_sName + "~"); }
};

TEST_F(ThreadTest, TerminatedThreadsUnwindAndNeverRunAgain)
{
    // The first three run in order of priority: the waiter goes to sleep, the second ends itself,
    // and the third terminates the waiter and the fourth. The fourth, at 20, has had no chance to
    // run by then. A "went on" line in the log would mean that a terminated thread had returned
    // from its call.
    Start({{10, [] {
                CFrameWitness witness{"waiter"};
                (void)tx_thread_sleep(TX_WAIT_FOREVER);
                Log("waiter went on");
            }},
           {11, [] {
                CFrameWitness witness{"self"};
                Log("self");
                (void)tx_thread_terminate(tx_thread_identify());
                Log("self went on");
            }},
           {12, [this] {
                Log("killer");
                EXPECT_EQ(TX_SUCCESS, tx_thread_terminate(&Thread(0)));
                Log("killer after");
                EXPECT_EQ(TX_SUCCESS, tx_thread_terminate(&Thread(3)));
                EXPECT_EQ(TX_SUCCESS, tx_thread_terminate(&Thread(0)));   // again: no-op
            }},
           {20, [] { Log("never"); }}});
    TxHostWaitIdle();
    // The victim is unwound inside the terminating call, before its caller goes on.
    EXPECT_EQ("self self~ killer waiter~ killer after", LogText());
    EXPECT_EQ(3, m_finish.Done());   // the fourth never entered its body
    OnCpu([&] {
        // Thread 2 is left out because it returned from its body and so is completed, not
        // terminated.
        for (int n : {0, 1, 3})
            EXPECT_EQ(TX_TERMINATED, Thread(n).tx_thread_state);
    });
}

TEST_F(ThreadTest, PriorityAndThresholdChangesCheckAndReport)
{
    // Never started, so the changes below cause no thread switch and the wait abort at the end
    // finds no wait to end.
    Start({{10, [] {}, TX_DONT_START}});
    OnCpu([&] {
        UINT nOld = 0;
        EXPECT_EQ(TX_PRIORITY_ERROR, tx_thread_priority_change(&Thread(0), TX_MAX_PRIORITIES, &nOld));
        EXPECT_EQ(TX_PTR_ERROR, tx_thread_priority_change(&Thread(0), 5, nullptr));
        EXPECT_EQ(TX_THREAD_ERROR, tx_thread_priority_change(nullptr, 5, &nOld));
        EXPECT_EQ(TX_SUCCESS, tx_thread_priority_change(&Thread(0), 7, &nOld));
        // Still the original 10, which shows that the three refused calls changed nothing.
        EXPECT_EQ(10u, nOld);
        EXPECT_EQ(7u, Thread(0).tx_thread_priority);
        EXPECT_EQ(7u, Thread(0).tx_thread_preempt_threshold);   // the threshold follows the priority
        // With the priority now 7, a threshold of 8 would be less urgent than the thread itself
        // and is refused; 3 is accepted.
        EXPECT_EQ(TX_THRESH_ERROR, tx_thread_preemption_change(&Thread(0), 8, &nOld));
        EXPECT_EQ(TX_SUCCESS, tx_thread_preemption_change(&Thread(0), 3, &nOld));
        // This call reports the old threshold, not the old priority; both happen to be 7 here.
        EXPECT_EQ(7u, nOld);
        EXPECT_EQ(3u, Thread(0).tx_thread_preempt_threshold);
        EXPECT_EQ(TX_WAIT_ABORT_ERROR, tx_thread_wait_abort(&Thread(0)));   // suspended, not waiting
    });
}

TEST_F(ThreadTest, FirmwareCodeRunsOnAFullHostStack)
{
    // The thread's own stack is 1 KB; its code still gets a host stack of at least 1 MB.
    Start({{10, [] {
        // 512 times the thread's own 1 KB stack, so it fits only if the code runs on a host stack.
        char aBig[512 * 1024];
        std::memset(aBig, 0x5A, sizeof aBig);
        // Reading the last element shows that the fill reached the far end of the array.
        Log(aBig[sizeof aBig - 1] == 0x5A ? "ran" : "wrong");
    }}});
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ("ran", LogText());
}

}  // namespace
