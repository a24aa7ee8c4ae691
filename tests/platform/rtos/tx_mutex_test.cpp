// tests/platform/rtos/tx_mutex_test.cpp: mutexes (platform/rtos/tx_mutex.cpp): recursion, puts by
// non-owners, inheritance held until the last put of a recursive owner, release when the owner
// ends, and delete waking the waiters.
#include <gtest/gtest.h>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

// These tests run short thread bodies against one shared mutex and check the calls' statuses, the
// owner fields and the order of the logged events. StartWith starts the kernel with the bodies and
// creates the mutex in the setup callback, so no body has to create it. Priorities and sleeps
// decide who reaches the mutex first: a lower number is more urgent, and an owner that sleeps
// while holding it gives the others time to queue. Most bodies log only when they get past a call,
// so the final string proves the order of hand-overs.
class MutexTest : public CKernelTest {
protected:
    TX_MUTEX m_mutex;
    void StartWith(UINT nInherit, std::vector<CBody> aBodies)
    {
        Start(std::move(aBodies), EMode::Manual,
              [this, nInherit] { EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&m_mutex, "m", nInherit)); });
    }
};

TEST_F(MutexTest, OwnerMayNestAndOnlyTheOwnerMayPut)
{
    // Thread 0 (10) runs before thread 1 (11) and owns the mutex three deep before the other
    // starts. Its sleep until tick 2 is the only time in which thread 1 can run and queue.
    StartWith(TX_NO_INHERIT, {{10, [this] {
                                   EXPECT_EQ(TX_NOT_OWNED, tx_mutex_put(&m_mutex));   // nobody owns it
                                   for (int n = 0; n < 3; ++n)
                                       EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                   EXPECT_EQ(3u, m_mutex.tx_mutex_ownership_count);
                                   EXPECT_EQ(tx_thread_identify(), m_mutex.tx_mutex_owner);
                                   (void)tx_thread_sleep(2);
                                   // The count goes 3, 2, 1, 0, and only the put that reaches 0
                                   // releases the mutex.
                                   for (int n = 0; n < 3; ++n)
                                       EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));
                                   // The waiter is already the owner although it has not run: at
                                   // priority 11 it cannot preempt this thread.
                                   EXPECT_EQ(&Thread(1), m_mutex.tx_mutex_owner);   // handed to the waiter
                               }},
                               {11, [this] {
                                   // Here another thread owns the mutex, unlike the first put of
                                   // thread 0, where nobody does; both get the same status.
                                   EXPECT_EQ(TX_NOT_OWNED, tx_mutex_put(&m_mutex));
                                   EXPECT_EQ(TX_NOT_AVAILABLE, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                   EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_WAIT_FOREVER));
                                   Log("got@" + std::to_string(tx_time_get()));
                                   EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));
                               }}});
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ("got@2", LogText());
}

TEST_F(MutexTest, InheritedPriorityLastsUntilTheLastPut)
{
    // The owner at 20 holds the mutex twice when the waiter at 5 blocks at tick 1 and lends it
    // priority 5. The log reads the priority before, between and after the two puts.
    StartWith(TX_INHERIT, {{20, [this] {
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                (void)tx_thread_sleep(2);   // the waiter comes at tick 1
                                TX_THREAD* pSelf = tx_thread_identify();
                                Log("p" + std::to_string(pSelf->tx_thread_priority));
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));
                                // The count is still 1, so the owner stays at 5.
                                Log("p" + std::to_string(pSelf->tx_thread_priority));
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));   // the waiter takes over here
                                // Logged last because the put above dropped this thread back to
                                // 20, and the waiter at 5 ran to its end before the put returned.
                                Log("p" + std::to_string(pSelf->tx_thread_priority));
                            }},
                           {5, [this] {
                                (void)tx_thread_sleep(1);
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_WAIT_FOREVER));
                                Log("waiter");
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));
                            }}});
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ("p5 p5 waiter p20", LogText());
}

TEST_F(MutexTest, TimedOutWaiterLendsNoMore)
{
    // The waiter blocks at tick 1 and gives up at tick 4. The owner samples its priority at tick
    // 2, while it is lent 5, and at tick 7, when it must be back at 20 without having put the
    // mutex.
    StartWith(TX_INHERIT, {{20, [this] {
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                (void)tx_thread_sleep(2);
                                Log("p" + std::to_string(tx_thread_identify()->tx_thread_priority));
                                (void)tx_thread_sleep(5);
                                Log("p" + std::to_string(tx_thread_identify()->tx_thread_priority));
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_put(&m_mutex));
                            }},
                           {5, [this] {
                                (void)tx_thread_sleep(1);
                                EXPECT_EQ(TX_NOT_AVAILABLE, tx_mutex_get(&m_mutex, 3));
                            }}});
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ("p5 p20", LogText());
}

TEST_F(MutexTest, AnOwnerThatEndsReleasesItsMutex)
{
    // The body returns without a put, so only the end of the thread can free the mutex.
    StartWith(TX_INHERIT, {{10, [this] { EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT)); }},
                           {11, [this] {
                                // The limit of 5 ticks turns a mutex that is never released into a
                                // failed check instead of an endless wait.
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, 5));
                                Log("got");
                                EXPECT_EQ(tx_thread_identify(), m_mutex.tx_mutex_owner);
                            }}});
    ASSERT_TRUE(WaitForAll());
    EXPECT_EQ("got", LogText());
}

TEST_F(MutexTest, DeleteWakesEveryWaiter)
{
    StartWith(TX_INHERIT, {{20, [this] {
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_get(&m_mutex, TX_NO_WAIT));
                                (void)tx_thread_sleep(2);   // both waiters queue at tick 1
                                Log("p" + std::to_string(tx_thread_identify()->tx_thread_priority));
                                // Both waiters, at 10 and 12, are more urgent than the deleter's
                                // own 20, so they log before this call returns.
                                EXPECT_EQ(TX_SUCCESS, tx_mutex_delete(&m_mutex));
                                Log("p" + std::to_string(tx_thread_identify()->tx_thread_priority));
                                // The former owner gets the error for an invalid mutex, not
                                // TX_NOT_OWNED, since the mutex no longer exists.
                                EXPECT_EQ(TX_MUTEX_ERROR, tx_mutex_put(&m_mutex));
                            }},
                           {10, [this] {
                                (void)tx_thread_sleep(1);
                                Log(tx_mutex_get(&m_mutex, TX_WAIT_FOREVER) == TX_DELETED ? "a" : "?");
                            }},
                           {12, [this] {
                                (void)tx_thread_sleep(1);
                                Log(tx_mutex_get(&m_mutex, TX_WAIT_FOREVER) == TX_DELETED ? "b" : "?");
                            }}});
    ASSERT_TRUE(WaitForAll());
    // The woken waiters are more urgent than the deleter, which lost what they lent it.
    EXPECT_EQ("p10 a b p20", LogText());
}

TEST_F(MutexTest, CreateChecksItsArguments)
{
    Start({});
    OnCpu([this] {
        EXPECT_EQ(TX_MUTEX_ERROR, tx_mutex_create(nullptr, "m", TX_INHERIT));
        // The refused create must leave the block unused, or the valid create on the next line
        // would fail as a duplicate.
        EXPECT_EQ(TX_INHERIT_ERROR, tx_mutex_create(&m_mutex, "m", 2));
        EXPECT_EQ(TX_SUCCESS, tx_mutex_create(&m_mutex, "m", TX_INHERIT));
        EXPECT_EQ(TX_MUTEX_ERROR, tx_mutex_create(&m_mutex, "m", TX_INHERIT));
        EXPECT_EQ(TX_SUCCESS, tx_mutex_delete(&m_mutex));
        EXPECT_EQ(TX_MUTEX_ERROR, tx_mutex_delete(&m_mutex));
    });
}

}  // namespace
