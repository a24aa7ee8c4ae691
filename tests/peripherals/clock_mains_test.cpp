// tests/peripherals/clock_mains_test.cpp: mirrors the mains half of peripherals/Clock.cpp on a
// running kernel in virtual time, with the board's mains generator on the interrupt controller:
// the measurement that chooses the source, the software clock against the RTC, drift, the hourly
// correction of the RTC, edges that stop and resume, bouncing edges, and an RTC that stands still.
// A minimal external-interrupt handler stands in for the firmware's dispatcher.
#include <gtest/gtest.h>

#include <memory>

#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "peripherals/Clock.h"
#include "peripherals/DAYNUM.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/mains_generator.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"
#include "tests/support/mon_tm.h"

namespace {

constexpr ULONG kTicksPerSecond = TX_TIMER_TICKS_PER_SECOND;
constexpr uint32_t k50Hz = 50000, k60Hz = 60000;   // millihertz

CClock* g_pClock = nullptr;
bool g_bBounce = false;       // each mains edge reaches the clock twice in the same instant
volatile bool g_bInitDone = false;
uint32_t g_nInitResult = 0;

TX_THREAD s_initThread;
ULONG s_aInitStack[1024];
UCHAR s_aPool[32 * 1024];

void External(void)
{
    const uint32_t nPending = BusReadDcr(uic::kDcrMsr);
    BusWriteDcr(uic::kDcrSr, nPending);
    if ((nPending & uic::kSrcMainsFrequency) == 0)
        return;
    g_pClock->Interrupt();
    if (g_bBounce)
        g_pClock->Interrupt();
}

// The schedule thread's part: Init, once.
void InitEntry(ULONG)
{
    g_nInitResult = g_pClock->Init();
    g_bInitDone = true;
}

// The handler goes in before any thread runs, as the board's low-level start installs it: the
// schedule thread's Init programs the interrupt controller at once.
void Define(void*)
{
    BoardInstallHandlers(&External, nullptr);
    (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aPool, sizeof s_aPool);
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_thread_create(&s_initThread, "Schedule Task", &InitEntry, 0, s_aInitStack, sizeof s_aInitStack, 14, 14,
                           TX_NO_TIME_SLICE, TX_AUTO_START);
}

uint32_t Seconds(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    MonTm t = j4test::Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    uint32_t n = 0;
    EXPECT_EQ(1, tm_to_seconds(&t, &n));
    return n;
}

// A stopped RTC: every tick puts it back.
uint32_t s_nFrozenRtc = 0;
void FreezeRtc(void*) { RtcSetSeconds(s_nFrozenRtc); }

class MainsClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        RtcSetSeconds(Seconds(2007, 7, 4, 9, 0, 0));
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        g_bBounce = false;
    }
    void TearDown() override
    {
        StopKernel();
        monConnect(nullptr, nullptr, nullptr);
        BoardReset();
    }

    // Starts a kernel whose "Schedule Task" calls Init on a fresh clock with this source, the
    // mains running at nMilliHertz (0: none); returns with Init done.
    void StartKernel(uint8_t nSource, uint32_t nMilliHertz)
    {
        m_pClock = std::make_unique<CClock>();
        g_pClock = m_pClock.get();
        ASSERT_EQ(1, m_pClock->SetClockSource(nSource));
        g_bInitDone = false;
        if (nMilliHertz != 0) {
            ASSERT_EQ(1, m_Mains.Start(nMilliHertz));
        }
        TxHostStart(TxHostOptions(), &Define);
        m_bKernel = true;
        TxHostWaitIdle();   // Init runs until it first waits; only then is its flag read here
        m_nInitTicks = 0;
        while (!g_bInitDone && m_nInitTicks < 2 * CClock::kMeasureTimeoutTicks) {
            TxHostAdvance(1);
            ++m_nInitTicks;
        }
        ASSERT_TRUE(g_bInitDone);
    }
    void StopKernel(void)
    {
        m_Mains.Stop();
        if (m_bKernel)
            TxHostStop();
        m_bKernel = false;
    }
    void AdvanceSeconds(uint32_t nSeconds) { TxHostAdvance(nSeconds * kTicksPerSecond); }
    // Software clock minus RTC, in seconds.
    int64_t Lead(void) { return int64_t(m_pClock->GetLocalTime(false)) - int64_t(m_pClock->GetLocalTime(true)); }

    CMainsGenerator m_Mains{BoardUic()};
    std::unique_ptr<CClock> m_pClock;
    bool m_bKernel = false;
    ULONG m_nInitTicks = 0;
};

struct Choice { const char* name; uint8_t source; uint32_t mains; uint8_t active; uint8_t measured; bool supplies; };
const Choice kChoices[] = {
    {"automatic, 50 Hz", CClock::kSourceAutomatic, k50Hz, CClock::kSource50Hz, 50, true},
    {"automatic, 60 Hz", CClock::kSourceAutomatic, k60Hz, CClock::kSource60Hz, 60, true},
    {"automatic, 41 edges are 50 Hz", CClock::kSourceAutomatic, 41000, CClock::kSource50Hz, 41, true},
    {"automatic, 54 edges are 50 Hz", CClock::kSourceAutomatic, 54000, CClock::kSource50Hz, 54, true},
    {"automatic, 55 edges are 60 Hz", CClock::kSourceAutomatic, 55000, CClock::kSource60Hz, 55, true},
    {"automatic, 69 edges are 60 Hz", CClock::kSourceAutomatic, 69000, CClock::kSource60Hz, 69, true},
    {"automatic, 40 edges fall back to the RTC", CClock::kSourceAutomatic, 40000, CClock::kSourceRtc, 0, false},
    {"automatic, 70 edges fall back to the RTC", CClock::kSourceAutomatic, 70000, CClock::kSourceRtc, 0, false},
    {"automatic, no mains", CClock::kSourceAutomatic, 0, CClock::kSourceRtc, 0, false},
    {"GPS measures the mains too", CClock::kSourceGps, k50Hz, CClock::kSource50Hz, 50, true},
    {"RTC only ignores the mains", CClock::kSourceRtc, k50Hz, CClock::kSourceRtc, 0, false},
    {"50 Hz", CClock::kSource50Hz, k50Hz, CClock::kSource50Hz, 50, true},
    {"60 Hz", CClock::kSource60Hz, k60Hz, CClock::kSource60Hz, 60, true},
    {"50 Hz configured, no mains: the RTC", CClock::kSource50Hz, 0, CClock::kSource50Hz, 0, false},
};

}  // namespace

TEST_F(MainsClockTest, MeasurementChoosesTheSource)
{
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(c.name);
        const uint32_t nStartUtc = RtcGetSeconds();
        StartKernel(c.source, c.mains);
        EXPECT_EQ(c.active, m_pClock->GetActiveSource());
        EXPECT_EQ(c.measured, m_pClock->GetMainsMeasured());
        const uint32_t nMask = uic::kSrcMainsFrequency;
        EXPECT_EQ(nMask, BusReadDcr(uic::kDcrEr) & nMask);
        EXPECT_EQ(nMask, BusReadDcr(uic::kDcrPr) & nMask);
        EXPECT_EQ(nMask, BusReadDcr(uic::kDcrTr) & nMask);
        EXPECT_EQ(g_nInitResult, m_pClock->GetStartTime());
        EXPECT_GE(g_nInitResult, nStartUtc);   // the zone is 0: UTC is standard time
        EXPECT_LE(g_nInitResult, nStartUtc + 3);
        AdvanceSeconds(2);
        EXPECT_EQ(c.supplies, m_pClock->SoftwareClockSupplies());
        StopKernel();
    }
}

// The software clock starts from the RTC (edges before that are dropped) and keeps step with it
// while the mains is exact; the two differ only by where their seconds begin.
TEST_F(MainsClockTest, SoftwareClockKeepsTimeWithAnExactMains)
{
    StartKernel(CClock::kSourceAutomatic, k60Hz);
    AdvanceSeconds(1);
    ASSERT_TRUE(m_pClock->SoftwareClockSupplies());
    for (int i = 0; i < 10; ++i) {
        AdvanceSeconds(30);
        EXPECT_LE(Lead(), 0);
        EXPECT_GE(Lead(), -1);
    }
}

TEST_F(MainsClockTest, ADriftingMainsDrivesTheClockAwayFromTheRtc)
{
    StartKernel(CClock::kSource50Hz, k50Hz);
    AdvanceSeconds(1);
    ASSERT_EQ(1, m_Mains.SetFrequency(51000));   // 2 % fast: 102 software seconds in 100
    AdvanceSeconds(100);
    EXPECT_GE(Lead(), 1);
    EXPECT_LE(Lead(), 2);
    ASSERT_EQ(1, m_Mains.SetFrequency(49000));   // and back again
    AdvanceSeconds(100);
    EXPECT_GE(Lead(), -1);
    EXPECT_LE(Lead(), 0);
}

// At hh:59:55 by the mains clock the RTC is compared with it (a difference of 2 s or more is
// logged) and set to it, once an hour, with or without a difference.
TEST_F(MainsClockTest, TheRtcFollowsTheMainsClockEveryHour)
{
    RtcSetSeconds(Seconds(2007, 7, 4, 9, 59, 40));
    StartKernel(CClock::kSource50Hz, k50Hz);
    AdvanceSeconds(1);
    RtcSetSeconds(RtcGetSeconds() - 3);   // the RTC falls three seconds behind
    AdvanceSeconds(10);
    ASSERT_EQ(0u, m_pClock->GetRtcCorrections());
    AdvanceSeconds(5);
    ASSERT_EQ(1u, m_pClock->GetRtcCorrections());
    EXPECT_GE(m_pClock->GetLastDrift(), 2);
    EXPECT_LE(m_pClock->GetLastDrift(), 4);
    EXPECT_LE(Lead(), 1);
    EXPECT_GE(Lead(), -1);
    AdvanceSeconds(3600);
    EXPECT_EQ(2u, m_pClock->GetRtcCorrections());
    EXPECT_GE(m_pClock->GetLastDrift(), -1);
    EXPECT_LE(m_pClock->GetLastDrift(), 1);
    MonTm wall = {};
    ASSERT_EQ(1, m_pClock->GetLocalTime(&wall, false));
    EXPECT_EQ(11, wall.tm_hour);   // 10:59 standard time, daylight saving in July
}

// When the mains edges stop, the clock reads the RTC (time does not stand still); when they
// come back, the software clock starts again from the RTC.
TEST_F(MainsClockTest, MissingEdgesFallBackToTheRtc)
{
    StartKernel(CClock::kSourceAutomatic, k50Hz);
    AdvanceSeconds(1);
    ASSERT_TRUE(m_pClock->SoftwareClockSupplies());
    m_Mains.Stop();
    TxHostAdvance(CClock::kMissingEdgeTicks - 2);
    EXPECT_TRUE(m_pClock->SoftwareClockSupplies());   // a few missing cycles are tolerated
    TxHostAdvance(4);
    EXPECT_FALSE(m_pClock->SoftwareClockSupplies());
    const uint32_t nBefore = m_pClock->GetLocalTime(false);
    AdvanceSeconds(60);
    EXPECT_EQ(nBefore + 60, m_pClock->GetLocalTime(false));
    EXPECT_EQ(m_pClock->GetLocalTime(true), m_pClock->GetLocalTime(false));
    ASSERT_EQ(1, m_Mains.Start(k50Hz));
    TxHostAdvance(4);
    EXPECT_TRUE(m_pClock->SoftwareClockSupplies());
    AdvanceSeconds(30);
    EXPECT_LE(Lead(), 0);
    EXPECT_GE(Lead(), -1);
}

// Edges less than a tick apart are one edge.
TEST_F(MainsClockTest, BouncingEdgesCountOnce)
{
    g_bBounce = true;
    StartKernel(CClock::kSource50Hz, k50Hz);
    AdvanceSeconds(100);
    EXPECT_LE(Lead(), 0);
    EXPECT_GE(Lead(), -1);
}

// An RTC that does not advance ends the measurement after about three seconds: the clock keeps
// to the RTC instead of hanging the schedule thread.
TEST_F(MainsClockTest, AStoppedRtcEndsTheMeasurement)
{
    s_nFrozenRtc = RtcGetSeconds();
    TxHostAddTickHook(&FreezeRtc, nullptr);
    StartKernel(CClock::kSourceAutomatic, k50Hz);
    TxHostRemoveTickHook(&FreezeRtc, nullptr);
    EXPECT_LE(m_nInitTicks, CClock::kMeasureTimeoutTicks + 2);
    EXPECT_EQ(CClock::kSourceRtc, m_pClock->GetActiveSource());
    EXPECT_EQ(0, m_pClock->GetMainsMeasured());
}

// Outside a thread no time can pass: Init gives up measuring at once.
TEST_F(MainsClockTest, InitOutsideAThreadDoesNotWait)
{
    CClock clock;
    ASSERT_EQ(1, clock.SetClockSource(CClock::kSourceAutomatic));
    EXPECT_EQ(RtcGetSeconds(), clock.Init());
    EXPECT_EQ(CClock::kSourceRtc, clock.GetActiveSource());
    EXPECT_FALSE(clock.SoftwareClockSupplies());
}
