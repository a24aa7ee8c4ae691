// tests/platform/rtos/tx_real_time_test.cpp: real-time mode follows the host clock. Only lower
// bounds are checked: a loaded host may run late, never early.
#include <gtest/gtest.h>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

class RealTimeTest : public CKernelTest {};

TEST_F(RealTimeTest, ASleepOfFiveTicksTakesAtLeastFortyMilliseconds)
{
    uint64_t nMillis = 0;
    ULONG nTicks = 0;
    Start({{10, [&nMillis, &nTicks] {
               const uint64_t nStart = TxHostMonotonicMillis();
               const ULONG nStartTick = tx_time_get();
               EXPECT_EQ(TX_SUCCESS, tx_thread_sleep(5));
               nMillis = TxHostMonotonicMillis() - nStart;
               nTicks = tx_time_get() - nStartTick;
           }}},
          EMode::Real);
    ASSERT_TRUE(WaitForAll());
    EXPECT_GE(nMillis, 40u);
    EXPECT_GE(nTicks, 5u);
}

}  // namespace
