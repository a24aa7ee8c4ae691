// tests/platform/rtos/tx_semaphore_test.cpp: counting semaphores (platform/rtos/tx_semaphore.cpp):
// counts, first come first served waiters whatever their priority, time-out and delete.
#include <gtest/gtest.h>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

class SemaphoreTest : public CKernelTest {
protected:
    TX_SEMAPHORE m_semaphore;
    void StartWith(ULONG nCount, std::vector<CBody> aBodies)
    {
        Start(std::move(aBodies), EMode::Manual,
              [this, nCount] { EXPECT_EQ(TX_SUCCESS, tx_semaphore_create(&m_semaphore, "s", nCount)); });
    }
    // A waiter that logs its name and the status its get returned.
    CBody Waiter(UINT nPriority, const char* pName, ULONG nWait)
    {
        return {nPriority, [this, pName, nWait] {
                    Log(std::string(pName) + std::to_string(tx_semaphore_get(&m_semaphore, nWait)));
                }};
    }
};

TEST_F(SemaphoreTest, CountsInstances)
{
    StartWith(2, {});
    OnCpu([this] {
        EXPECT_EQ(TX_SUCCESS, tx_semaphore_get(&m_semaphore, TX_NO_WAIT));
        EXPECT_EQ(TX_SUCCESS, tx_semaphore_get(&m_semaphore, TX_NO_WAIT));
        EXPECT_EQ(TX_NO_INSTANCE, tx_semaphore_get(&m_semaphore, TX_NO_WAIT));
        EXPECT_EQ(0u, m_semaphore.tx_semaphore_count);
        EXPECT_EQ(TX_SUCCESS, tx_semaphore_put(&m_semaphore));
        EXPECT_EQ(1u, m_semaphore.tx_semaphore_count);
        EXPECT_EQ(TX_SEMAPHORE_ERROR, tx_semaphore_create(&m_semaphore, "s", 0));
    });
}

TEST_F(SemaphoreTest, WaitersAreServedFirstComeFirstServed)
{
    // The less urgent waiter came first (the more urgent one slept a tick), so it is served first.
    StartWith(0, {Waiter(20, "low", TX_WAIT_FOREVER),
                  {10, [this] {
                       (void)tx_thread_sleep(1);
                       Log("high" + std::to_string(tx_semaphore_get(&m_semaphore, TX_WAIT_FOREVER)));
                   }}});
    TxHostAdvance(2);
    OnCpu([this] { EXPECT_EQ(TX_SUCCESS, tx_semaphore_put(&m_semaphore)); });
    TxHostWaitIdle();
    EXPECT_EQ("low0", LogText());
    OnCpu([this] { EXPECT_EQ(TX_SUCCESS, tx_semaphore_put(&m_semaphore)); });
    TxHostWaitIdle();
    EXPECT_EQ("low0 high0", LogText());
    EXPECT_EQ(0u, m_semaphore.tx_semaphore_count);   // each put went straight to a waiter
}

TEST_F(SemaphoreTest, WaitsEndByTimeOutOrDelete)
{
    StartWith(0, {Waiter(10, "timed", 3), Waiter(11, "deleted", TX_WAIT_FOREVER)});
    TxHostAdvance(3);
    EXPECT_EQ("timed" + std::to_string(TX_NO_INSTANCE), LogText());
    OnCpu([this] { EXPECT_EQ(TX_SUCCESS, tx_semaphore_delete(&m_semaphore)); });
    TxHostWaitIdle();
    EXPECT_EQ("timed" + std::to_string(TX_NO_INSTANCE) + " deleted" + std::to_string(TX_DELETED), LogText());
    OnCpu([this] { EXPECT_EQ(TX_SEMAPHORE_ERROR, tx_semaphore_put(&m_semaphore)); });
}

}  // namespace
