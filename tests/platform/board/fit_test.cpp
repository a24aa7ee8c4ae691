// tests/platform/board/fit_test.cpp: mirrors platform/board/fit.cpp: the number of FIT interrupts
// per RTOS tick on both clocks, with the remainder carried so the long run is exact. The tick hook
// on a running kernel is in board_interrupts_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/board/fit.h"

namespace {

uint64_t g_nHandlerRuns = 0;
void CountRun(void) { ++g_nHandlerRuns; }

uint64_t ExpectedExpiries(uint64_t nTicks, uint32_t nTimebasePerTick)
{
    return nTicks * nTimebasePerTick / kFitPeriodTimebaseTicks;
}

class FitTest : public ::testing::Test {
protected:
    void SetUp() override { g_nHandlerRuns = 0; }
    CFit m_fit;   // a private one: the board's own runs on the RTOS tick
};

}  // namespace

TEST_F(FitTest, LongRunCountIsExactOnBothClocks)
{
    struct Case { const char* name; EFitClock clock; uint32_t rate; uint32_t ticks; };
    const Case kCases[] = {
        {"slow, one tick", EFitClock::Slow, kTimebasePerRtosTickSlow, 1},
        {"slow, seven ticks", EFitClock::Slow, kTimebasePerRtosTickSlow, 7},
        {"slow, one minute", EFitClock::Slow, kTimebasePerRtosTickSlow, 6000},
        {"slow, a full remainder cycle", EFitClock::Slow, kTimebasePerRtosTickSlow, 8192},
        {"fast, one tick", EFitClock::Fast, kTimebasePerRtosTickFast, 1},
        {"fast, seven ticks", EFitClock::Fast, kTimebasePerRtosTickFast, 7},
        {"fast, one minute", EFitClock::Fast, kTimebasePerRtosTickFast, 6000},
        {"fast, an odd long run", EFitClock::Fast, kTimebasePerRtosTickFast, 12345},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFit fit;
        g_nHandlerRuns = 0;
        fit.SetClock(c.clock);
        fit.SetHandler(&CountRun);
        for (uint32_t i = 0; i < c.ticks; ++i)
            fit.OnTick();
        EXPECT_EQ(ExpectedExpiries(c.ticks, c.rate), fit.Expiries());
        EXPECT_EQ(fit.Expiries(), g_nHandlerRuns);
    }
}

TEST_F(FitTest, EachTickRunsTheHandlerTheWholePeriodsThatEndedInIt)
{
    // 2,000,000 / 8192 = 244.1 and 2,666,666 / 8192 = 325.5: never fewer, at most one more.
    const struct { EFitClock clock; uint64_t low; } kClocks[] = {{EFitClock::Slow, 244}, {EFitClock::Fast, 325}};
    for (const auto& c : kClocks) {
        SCOPED_TRACE(c.low);
        CFit fit;
        fit.SetClock(c.clock);
        fit.SetHandler(&CountRun);
        bool bSawExtra = false;
        for (int i = 0; i < 100; ++i) {
            g_nHandlerRuns = 0;
            fit.OnTick();
            ASSERT_TRUE(g_nHandlerRuns == c.low || g_nHandlerRuns == c.low + 1) << g_nHandlerRuns;
            bSawExtra = bSawExtra || g_nHandlerRuns == c.low + 1;
        }
        EXPECT_TRUE(bSawExtra);
    }
}

TEST_F(FitTest, ChangingTheClockKeepsTheRemainder)
{
    m_fit.SetHandler(&CountRun);
    for (int i = 0; i < 3; ++i)
        m_fit.OnTick();
    m_fit.SetClock(EFitClock::Fast);
    for (int i = 0; i < 5; ++i)
        m_fit.OnTick();
    const uint64_t nTimebase = 3ull * kTimebasePerRtosTickSlow + 5ull * kTimebasePerRtosTickFast;
    EXPECT_EQ(nTimebase / kFitPeriodTimebaseTicks, m_fit.Expiries());
    EXPECT_EQ(m_fit.Expiries(), g_nHandlerRuns);
}

TEST_F(FitTest, WithoutAHandlerPeriodsStillPassAndResetStartsAfresh)
{
    m_fit.SetClock(EFitClock::Fast);
    m_fit.OnTick();
    EXPECT_EQ(ExpectedExpiries(1, kTimebasePerRtosTickFast), m_fit.Expiries());
    EXPECT_EQ(0u, g_nHandlerRuns);

    m_fit.Reset();
    EXPECT_EQ(EFitClock::Slow, m_fit.Clock());
    EXPECT_EQ(0u, m_fit.Expiries());
    // A remainder left over from before the reset would put the counts ahead of a new timer's.
    CFit fresh;
    for (int i = 0; i < 50; ++i) {
        m_fit.OnTick();
        fresh.OnTick();
        ASSERT_EQ(fresh.Expiries(), m_fit.Expiries()) << "tick " << i;
    }
}
