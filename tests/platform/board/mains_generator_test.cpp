// tests/platform/board/mains_generator_test.cpp: mirrors platform/board/mains_generator.cpp on a
// running kernel in virtual time: edges at the set frequency (also fractional, for drift), evenly
// spread with never two in one tick, frequency changes, stop and restart, and refused frequencies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/mains_generator.h"
#include "platform/board/uic_regs.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace {

std::vector<ULONG> g_aEdgeTicks;   // the tick of each handler run that saw the mains source

void External(void)
{
    const uint32_t nPending = BusReadDcr(uic::kDcrMsr);
    BusWriteDcr(uic::kDcrSr, nPending);
    if (nPending & uic::kSrcMainsFrequency)
        g_aEdgeTicks.push_back(tx_time_get());
}

void NoThreads(void*) {}

class MainsGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        g_aEdgeTicks.clear();
        TxHostStart(TxHostOptions(), &NoThreads);
        BoardInstallHandlers(&External, nullptr);
        BusWriteDcr(uic::kDcrEr, uic::kSrcMainsFrequency);
    }
    void TearDown() override
    {
        m_Mains.Stop();
        TxHostStop();
        BoardReset();
    }
    CMainsGenerator m_Mains{BoardUic()};
};

}  // namespace

TEST_F(MainsGeneratorTest, EdgesAtTheSetFrequencyNeverTwoInATick)
{
    struct Rate { const char* name; uint32_t milliHertz; ULONG ticks; size_t edges; ULONG minGap, maxGap; };
    const Rate kRates[] = {
        {"50 Hz", 50000, 1000, 500, 2, 2},
        {"60 Hz", 60000, 1000, 600, 1, 2},
        {"a mains 0.02 % fast", 50010, 100000, 50010, 1, 2},
        {"one edge a second", 1000, 1000, 10, 100, 100},
        {"the fastest: every tick", 100000, 500, 500, 1, 1},
    };
    for (const Rate& r : kRates) {
        SCOPED_TRACE(r.name);
        g_aEdgeTicks.clear();
        const ULONG nStart = tx_time_get();
        ASSERT_EQ(1, m_Mains.Start(r.milliHertz));
        TxHostAdvance(r.ticks);
        m_Mains.Stop();
        ASSERT_EQ(r.edges, g_aEdgeTicks.size());
        EXPECT_EQ(nStart + 1, g_aEdgeTicks.front());   // the first edge on the next tick
        for (size_t i = 1; i < g_aEdgeTicks.size(); ++i) {
            const ULONG nGap = g_aEdgeTicks[i] - g_aEdgeTicks[i - 1];
            ASSERT_GE(nGap, r.minGap) << "edge " << i;
            ASSERT_LE(nGap, r.maxGap) << "edge " << i;
        }
    }
}

TEST_F(MainsGeneratorTest, StopRestartAndChangeWhileRunning)
{
    ASSERT_EQ(1, m_Mains.Start(50000));
    TxHostAdvance(100);
    EXPECT_EQ(50u, g_aEdgeTicks.size());
    m_Mains.Stop();
    EXPECT_FALSE(m_Mains.IsRunning());
    TxHostAdvance(100);
    EXPECT_EQ(50u, g_aEdgeTicks.size());   // a lost mains: no edges
    ASSERT_EQ(1, m_Mains.Start(50000));
    ASSERT_EQ(1, m_Mains.Start(50000));   // starting again while running changes nothing
    TxHostAdvance(100);
    EXPECT_EQ(100u, g_aEdgeTicks.size());
    ASSERT_EQ(1, m_Mains.SetFrequency(60000));
    TxHostAdvance(100);
    EXPECT_EQ(160u, g_aEdgeTicks.size());
    EXPECT_EQ(60000u, m_Mains.GetFrequency());
    EXPECT_EQ(160u, m_Mains.GetEdges());
}

TEST_F(MainsGeneratorTest, FrequenciesItCannotMakeAreRefused)
{
    EXPECT_EQ(0, m_Mains.Start(0));
    EXPECT_EQ(0, m_Mains.Start(CMainsGenerator::kMaxMilliHertz + 1));
    EXPECT_FALSE(m_Mains.IsRunning());
    ASSERT_EQ(1, m_Mains.Start(50000));
    EXPECT_EQ(0, m_Mains.SetFrequency(0));
    EXPECT_EQ(50000u, m_Mains.GetFrequency());
    TxHostAdvance(10);
    EXPECT_EQ(5u, g_aEdgeTicks.size());
}

// With the source masked the edges only latch in the status register, as on the board.
TEST_F(MainsGeneratorTest, AMaskedSourceOnlyLatches)
{
    BusWriteDcr(uic::kDcrEr, 0);
    ASSERT_EQ(1, m_Mains.Start(50000));
    TxHostAdvance(10);
    EXPECT_TRUE(g_aEdgeTicks.empty());
    EXPECT_EQ(uic::kSrcMainsFrequency, BusReadDcr(uic::kDcrSr) & uic::kSrcMainsFrequency);
    EXPECT_EQ(5u, m_Mains.GetEdges());
}
