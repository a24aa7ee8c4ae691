// tests/platform/board/board_interrupts_test.cpp: the board's interrupt sources on a running
// kernel in virtual time: the interrupt controller's requests for the external-interrupt handler
// (platform/board/uic.cpp) and the fixed-interval timer's tick hook (platform/board/fit.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/uic_regs.h"
#include "platform/rtos/tx_host.h"

namespace {

// What the external handler saw on each run, and how it serves the sources.
enum class EServe { All, LowestBit, Nothing, DrainLevel };
// Selects how External answers a request: clear all masked sources, clear one, clear none, or
// release the device level and then clear. SetUp puts it back to All.
EServe g_eServe = EServe::All;
struct HandlerRun { bool m_bInInterrupt; uint32_t m_nMasked; };
// One entry for each run of External, in order, so its size is the number of runs since SetUp.
std::vector<HandlerRun> g_aRuns;
uint64_t g_nFitRuns = 0, g_nFitOutsideInterrupt = 0;

// Records the masked status before serving it, since the write to the status register clears the
// bits that are set in the written value.
void External(void)
{
    const uint32_t nMasked = BusReadDcr(uic::kDcrMsr);
    g_aRuns.push_back({TxHostInInterrupt(), nMasked});
    switch (g_eServe) {
    case EServe::All: BusWriteDcr(uic::kDcrSr, nMasked); break;
    // A value ANDed with its two's complement keeps the lowest set bit: 1100 gives 0100.
    case EServe::LowestBit: BusWriteDcr(uic::kDcrSr, nMasked & (~nMasked + 1)); break;
    case EServe::Nothing: break;
    case EServe::DrainLevel:
        // The level has to drop before the clear, because clearing a source whose level is still
        // held has no effect.
        BoardUic().SetLevel(nMasked, false);
        BusWriteDcr(uic::kDcrSr, nMasked);
        break;
    }
}

// Only counts; the tests make the assertions after the ticks have run.
void Fit(void)
{
    ++g_nFitRuns;
    if (!TxHostInInterrupt())
        ++g_nFitOutsideInterrupt;
}

// The kernel starts without application threads, so what happens comes from OnCpu and from
// advancing the time.
void NoThreads(void*) {}

// Device actions run on the CPU, as the host pump makes them.
void OnCpu(void (*pfn)(void))
{
    // The function pointer travels through the void* argument and is cast back in the lambda.
    // Waiting for idle lets the requested handler runs finish before the caller checks their
    // results.
    TxHostCallInInterrupt([](void* p) { reinterpret_cast<void (*)(void)>(p)(); }, reinterpret_cast<void*>(pfn));
    TxHostWaitIdle();
}

class BoardInterruptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Board and recorded state are cleared before the kernel starts and the handlers go in, so
        // no run from an earlier test is counted.
        BoardReset();
        g_eServe = EServe::All;
        g_aRuns.clear();
        g_nFitRuns = g_nFitOutsideInterrupt = 0;
        TxHostStart(TxHostOptions(), &NoThreads);   // virtual time, moved only by the test
        BoardInstallHandlers(&External, &Fit);
    }
    void TearDown() override
    {
        // The kernel stops first, so the board is not reset under a running handler.
        TxHostStop();
        BoardReset();
    }
};

}  // namespace

TEST_F(BoardInterruptsTest, HandlerRunsInInterruptContextOncePerEnabledRaise)
{
    BusWriteDcr(uic::kDcrEr, uic::kSrcCanRx);
    // Each raise gets its own OnCpu call and is served before the next one, so the three cannot
    // merge into one request.
    for (int i = 0; i < 3; ++i)
        OnCpu([] { BoardUic().Raise(uic::kSrcCanRx); });
    ASSERT_EQ(3u, g_aRuns.size());
    for (const HandlerRun& r : g_aRuns) {
        EXPECT_TRUE(r.m_bInInterrupt);
        EXPECT_EQ(uic::kSrcCanRx, r.m_nMasked);
    }
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrSr));
    EXPECT_EQ(3u, BoardUic().Dispatches());
}

TEST_F(BoardInterruptsTest, ADisabledSourceWaitsForItsEnable)
{
    // The enable register is still 0 here: the raise is kept in the status register but asks for
    // no handler run until the enable arrives.
    OnCpu([] { BoardUic().Raise(uic::kSrcUart0); });
    EXPECT_TRUE(g_aRuns.empty());
    EXPECT_EQ(uic::kSrcUart0, BusReadDcr(uic::kDcrSr));
    OnCpu([] { BusWriteDcr(uic::kDcrEr, uic::kSrcUart0 | uic::kSrcUart1); });
    ASSERT_EQ(1u, g_aRuns.size());
    EXPECT_EQ(uic::kSrcUart0, g_aRuns[0].m_nMasked);
}

TEST_F(BoardInterruptsTest, RaisesBeforeTheHandlerRunsShareOneRequest)
{
    BusWriteDcr(uic::kDcrEr, 0xFFFFFFFF);
    // Both raises happen inside one interrupt call, so the handler cannot run between them and
    // finds both bits at once.
    OnCpu([] {
        BoardUic().Raise(uic::kSrcUart1);
        BoardUic().Raise(uic::kSrcMainsFrequency);
    });
    ASSERT_EQ(1u, g_aRuns.size());
    EXPECT_EQ(uic::kSrcUart1 | uic::kSrcMainsFrequency, g_aRuns[0].m_nMasked);
}

TEST_F(BoardInterruptsTest, StillPendingAfterTheHandlerMeansAnotherRun)
{
    g_eServe = EServe::LowestBit;
    BusWriteDcr(uic::kDcrEr, 0xFFFFFFFF);
    OnCpu([] { BoardUic().Raise(uic::kSrcUart0 | uic::kSrcCanRx | uic::kSrcFrequencyPulse); });
    ASSERT_EQ(3u, g_aRuns.size());
    // Each run clears the lowest bit and the rest asks for another run: three sources, then two,
    // then one. As every run makes progress, none counts as unserved.
    EXPECT_EQ(uic::kSrcUart0 | uic::kSrcCanRx | uic::kSrcFrequencyPulse, g_aRuns[0].m_nMasked);
    EXPECT_EQ(uic::kSrcUart0 | uic::kSrcCanRx, g_aRuns[1].m_nMasked);
    EXPECT_EQ(uic::kSrcUart0, g_aRuns[2].m_nMasked);
    EXPECT_EQ(0u, BoardUic().UnservedDispatches());
}

TEST_F(BoardInterruptsTest, ASourceNobodyServesIsCountedNotRepeatedForever)
{
    g_eServe = EServe::Nothing;
    BusWriteDcr(uic::kDcrEr, uic::kSrcModuleDiagFifo | uic::kSrcCanRx);
    OnCpu([] { BoardUic().Raise(uic::kSrcModuleDiagFifo); });
    // Time alone must not bring the handler back; ten ticks later there is still one run.
    TxHostAdvance(10);
    EXPECT_EQ(1u, g_aRuns.size());
    EXPECT_EQ(1u, BoardUic().UnservedDispatches());
    // The next change brings the handler back.
    g_eServe = EServe::All;
    OnCpu([] { BoardUic().Raise(uic::kSrcCanRx); });
    ASSERT_EQ(2u, g_aRuns.size());
    // The source left unserved is still pending, so the new raise delivers both bits.
    EXPECT_EQ(uic::kSrcModuleDiagFifo | uic::kSrcCanRx, g_aRuns[1].m_nMasked);
}

TEST_F(BoardInterruptsTest, ALevelSourceRunsTheHandlerUntilTheDeviceLetsGo)
{
    BusWriteDcr(uic::kDcrEr, uic::kSrcUart0);
    // The handler is in mode All here: it writes the clear, but the held level keeps the bit set,
    // so the run counts as no progress and is not repeated.
    OnCpu([] { BoardUic().SetLevel(uic::kSrcUart0, true); });
    EXPECT_EQ(1u, g_aRuns.size()) << "clearing a held level is no progress";
    g_eServe = EServe::DrainLevel;
    OnCpu([] { BoardUic().Raise(uic::kSrcUart0); });
    EXPECT_EQ(2u, g_aRuns.size());
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrSr));
}

TEST_F(BoardInterruptsTest, FitHandlerRunsOnEveryTickAtTheClocksRate)
{
    struct Case { const char* name; EFitClock clock; uint32_t rate; uint32_t ticks; };
    const Case kCases[] = {
        {"slow, one second", EFitClock::Slow, kTimebasePerRtosTickSlow, 100},
        {"fast, one second", EFitClock::Fast, kTimebasePerRtosTickFast, 100},
        {"fast, 37 ticks", EFitClock::Fast, kTimebasePerRtosTickFast, 37},
    };
    // The handlers are installed again after the timer's reset, so the count does not depend on
    // whether the reset keeps the hook.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BoardFit().Reset();
        BoardInstallHandlers(&External, &Fit);
        BoardFit().SetClock(c.clock);
        g_nFitRuns = 0;
        TxHostAdvance(c.ticks);
        // The product is taken in 64 bits before the division, so a part of a timer period left at
        // the end is rounded down.
        EXPECT_EQ(uint64_t(c.ticks) * c.rate / kFitPeriodTimebaseTicks, g_nFitRuns);
    }
    // Only the run counter is zeroed between rows, so this covers the ticks of all three.
    EXPECT_EQ(0u, g_nFitOutsideInterrupt);
}
