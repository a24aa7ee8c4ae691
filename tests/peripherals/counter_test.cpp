// tests/peripherals/counter_test.cpp: mirrors peripherals/Counter.cpp: counting to the target
// (the target test before each step), the catch-up after a restart against the clock, the
// 13-character text in the RTD area, and the counters' numbering in the peripheral object.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/monlib.h"
#include "peripherals/Clock.h"
#include "peripherals/Counter.h"
#include "peripherals/Peripheral.h"
#include "peripherals/RTD.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"

namespace {

constexpr uint32_t kNow = 1183539600u;   // 2007-07-04 09:00:00 local standard time

// The RTC is set to kNow before each test and nothing moves it while a test runs, so elapsed time
// comes only from the activation time a test chooses.
class CounterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        RtcSetSeconds(kNow);
    }
    void TearDown() override { monConnect(nullptr, nullptr, nullptr); }

    std::string Text(uint16_t nOffset)
    {
        // Takes exactly kTextLength characters, so trailing spaces are compared too and no
        // terminator is needed in the area.
        uint16_t nAvailable = 0;
        return std::string(m_pRtd->Read(nOffset, nAvailable), CCounter::kTextLength);
    }

    std::unique_ptr<CRTD> m_pRtd = std::make_unique<CRTD>();
    CClock m_Clock;
    // Takes references to the two members above, so it must stay declared after them: members are
    // built in declaration order and destroyed in reverse.
    CCounter m_Counter{*m_pRtd, m_Clock};
};

// values[i] and done[i] are what increment i + 1 must leave behind, so the two lists need the same
// length.
struct Count { const char* name; int32_t step, start, target; std::vector<int32_t> values; std::vector<bool> done; };
// With step 3 and target 7, 6 + 3 would pass the target, so the value is cut to 7 and done is set
// at once. With target 6 the value lands on it exactly and done waits for the next call, whose
// test comes before the step. In the last case INT32_MAX - 1 plus 2 wraps to INT32_MIN, and the
// next step is cut at INT32_MIN + 1.
const Count kCounts[] = {
    {"reaches the target by a whole step", 3, 0, 7, {3, 6, 7, 7}, {false, false, true, true}},
    {"lands on the target, done a call later", 3, 0, 6, {3, 6, 6}, {false, false, true}},
    {"counts down", -1, 3, 0, {2, 1, 0, 0}, {false, false, false, true}},
    {"a target on the other side is never reached", 1, 5, 0, {6, 7, 8}, {false, false, false}},
    {"step 0 stands still", 0, 4, 9, {4, 4}, {false, false}},
    {"a huge step in one increment", 2000000000, 0, 1999999999, {1999999999}, {true}},
    {"negative values", -5, -2, -20, {-7, -12, -17, -20}, {false, false, false, true}},
    {"wraps as 32-bit arithmetic does", 2, INT32_MAX - 1, INT32_MIN + 1, {INT32_MIN, INT32_MIN + 1}, {false, true}},
};

}  // namespace

TEST_F(CounterTest, IncrementsStepTowardsTheTarget)
{
    for (const Count& c : kCounts) {
        SCOPED_TRACE(c.name);
        // One counter serves the whole table and the case before left it running; without the
        // stop, the Increment before Start would already count.
        m_Counter.Stop();
        ASSERT_EQ(1, m_Counter.Set(c.step, c.start, c.target, 0, 0));
        EXPECT_EQ(0, m_Counter.Increment());   // not running yet
        EXPECT_EQ(c.start, m_Counter.GetValue());
        m_Counter.Start(true);
        for (size_t i = 0; i < c.values.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "increment " << i + 1);
            // Increment returns 1 when it is called with the value still at the start and the
            // count not done. This is worked out before the call, which changes both. With step 0
            // the value never leaves the start, so every call returns 1.
            const int nAtStart = m_Counter.GetValue() == c.start && !m_Counter.IsDone() ? 1 : 0;
            EXPECT_EQ(nAtStart, m_Counter.Increment());
            EXPECT_EQ(c.values[i], m_Counter.GetValue());
            EXPECT_EQ(c.done[i], m_Counter.IsDone());
        }
    }
}

TEST_F(CounterTest, CountsDownFromTenAndStopsAtZero)
{
    // Ten increments bring 10 down to 0, the eleventh finds the target reached and sets done, and
    // the remaining four must neither go below 0 nor clear done.
    ASSERT_EQ(1, m_Counter.Set(-1, 10, 0, 0, 0));
    m_Counter.Start(false);
    for (int i = 0; i < 15; ++i)
        (void)m_Counter.Increment();
    EXPECT_EQ(0, m_Counter.GetValue());
    EXPECT_TRUE(m_Counter.IsDone());
}

TEST_F(CounterTest, StartWithResetStopAndRestart)
{
    ASSERT_EQ(1, m_Counter.Set(1, 0, 2, 0, 0));
    m_Counter.Start(false);
    (void)m_Counter.Increment();
    (void)m_Counter.Increment();
    (void)m_Counter.Increment();
    // Values 1 and 2 come from the first two increments; the third only sets done.
    ASSERT_TRUE(m_Counter.IsDone());
    m_Counter.Stop();
    EXPECT_FALSE(m_Counter.IsRunning());
    m_Counter.Start(false);
    EXPECT_TRUE(m_Counter.IsDone());   // without reset it stays done
    m_Counter.Start(true);
    EXPECT_FALSE(m_Counter.IsDone());
    EXPECT_EQ(0, m_Counter.GetValue());
    // The reset put the value back to the start, so the first increment reports 1 again.
    EXPECT_EQ(1, m_Counter.Increment());
}

TEST_F(CounterTest, CatchUpAfterARestart)
{
    // The value expected is start + elapsed * step, held at the target once it goes beyond.
    struct CatchUp {
        const char* name;
        int32_t step, start, target;
        uint8_t flags;
        uint32_t elapsed;
        int32_t value;
        bool done;
    };
    // 100 - 2 * 30 gives 40; 51 seconds would give -2, so the value stops at 0 and is done.
    // Landing exactly on 100 is not done yet, the same rule Increment follows. 100000 * 100000 is
    // 10,000,000,000, which no 32-bit product can hold, so a narrow multiplication would give a
    // wrong value here.
    const CatchUp kCatchUps[] = {
        {"past the target", 1, 0, 100, 0, 150, 100, true},
        {"short of the target", 1, 0, 100, 0, 50, 50, false},
        {"exactly at the target", 1, 0, 100, 0, 100, 100, false},
        {"counting down", -2, 100, 0, 0, 30, 40, false},
        {"counting down past the target", -2, 100, 0, 0, 51, 0, true},
        {"signed from below zero", 1, -10, 10, CCounter::kSigned, 5, -5, false},
        {"signed past the target", 1, -10, 10, CCounter::kSigned, 21, 10, true},
        {"time times step beyond 32 bits", 100000, 0, 2000000000, 0, 100000, 2000000000, true},
        {"a long time, a small step", 1, 0, 2000000000, 0, 1000000000, 1000000000, false},
    };
    for (const CatchUp& c : kCatchUps) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, m_Counter.Set(c.step, c.start, c.target, c.flags, 0));
        m_Counter.SetActivationTime(kNow - c.elapsed);
        // Returns 0 because the activation time is already known; 1 is for the call that records
        // it.
        EXPECT_EQ(0, m_Counter.Init());
        EXPECT_EQ(c.value, m_Counter.GetValue());
        EXPECT_EQ(c.done, m_Counter.IsDone());
    }
}

TEST_F(CounterTest, CatchUpRecordsTheFirstActivation)
{
    ASSERT_EQ(1, m_Counter.Set(1, 0, 100, 0, 0));
    EXPECT_EQ(1, m_Counter.Init());
    EXPECT_EQ(kNow, m_Counter.GetActivationTime());
    EXPECT_EQ(0, m_Counter.Init());   // no time has passed: nothing changes
    EXPECT_EQ(0, m_Counter.GetValue());
    // The activation lies 10 s ahead of the RTC. An unsigned difference would wrap to more than
    // four thousand million seconds and throw the counter to its target.
    m_Counter.SetActivationTime(kNow + 10);   // a clock set back: nothing changes either
    EXPECT_EQ(0, m_Counter.Init());
    EXPECT_EQ(0, m_Counter.GetValue());
}

TEST_F(CounterTest, TextInTheRtdArea)
{
    struct Shown { const char* name; uint8_t flags; int32_t value; const char* text; };
    const uint8_t kRight = CCounter::kNumber, kLeft = CCounter::kNumber | CCounter::kLeftAlign;
    // 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, so day 1, 02:03.04. The first column is for the sign
    // and 12 remain for the number; without kSigned that column stays '+' and the minus sits with
    // the digits. The magnitude of INT32_MIN does not fit an int32_t, so it cannot be formed by
    // plain negation.
    const Shown kShown[] = {
        {"elapsed time", 0, 93784, "+001 02:03.04"},
        {"elapsed time, zero", 0, 0, "+000 00:00.00"},
        {"elapsed time, signed negative", CCounter::kSigned, -93784, "-001 02:03.04"},
        {"elapsed time, 999 days", 0, 999 * 86400 + 86399, "+999 23:59.59"},
        {"elapsed time past 999 days stays there", 0, 2147483647, "+999 23:59.59"},
        {"signed, right-aligned, zero fill", CCounter::kSigned | kRight | CCounter::kZeroFill, -42, "-000000000042"},
        {"signed, right-aligned", CCounter::kSigned | kRight, -42, "-          42"},
        {"right-aligned positive", CCounter::kSigned | kRight, 42, "+          42"},
        {"unsigned negative keeps its minus", kRight, -42, "+         -42"},
        {"right-aligned, the widest value", CCounter::kSigned | kRight, INT32_MIN, "-  2147483648"},
        {"left-aligned", kLeft, 1234, "+1234        "},
        {"left-aligned, signed negative", CCounter::kSigned | kLeft, -1234, "-1234        "},
        {"left-aligned, unsigned negative", kLeft, -1234, "+-1234       "},
    };
    for (const Shown& s : kShown) {
        SCOPED_TRACE(s.name);
        // The value to show goes in as the start, which Set makes the current value, so no
        // increment is needed.
        ASSERT_EQ(1, m_Counter.Set(0, s.value, 0, s.flags, 500));
        EXPECT_EQ(1, m_Counter.ToRTDBuffer());
        EXPECT_EQ(std::string(s.text), Text(500));
    }
}

TEST_F(CounterTest, RefreshWritesOnEveryIncrementAndOffsetsAreChecked)
{
    ASSERT_EQ(1, m_Counter.Set(1, 0, 2, CCounter::kNumber | CCounter::kRefresh, 7));
    (void)m_Counter.Increment();   // stopped: only the text
    EXPECT_EQ("+           0", Text(7));
    m_Counter.Start(false);
    (void)m_Counter.Increment();
    EXPECT_EQ("+           1", Text(7));
    ASSERT_EQ(1, m_Counter.Set(1, 0, 2, CCounter::kNumber, 7));
    (void)m_Counter.Increment();
    EXPECT_EQ("+           1", Text(7));   // without the refresh flag the text stays
    // The text must lie wholly inside the RTD area.
    const uint16_t nLastFit = CRTD::kSize - CCounter::kTextLength;
    // At this offset the last of the 13 characters falls on the last byte of the area; one offset
    // further the whole text is refused, not cut.
    ASSERT_EQ(1, m_Counter.Set(1, 0, 2, CCounter::kNumber | CCounter::kRefresh, nLastFit));
    EXPECT_EQ(1, m_Counter.ToRTDBuffer());
    ASSERT_EQ(1, m_Counter.Set(1, 0, 2, CCounter::kNumber | CCounter::kRefresh, uint16_t(nLastFit + 1)));
    EXPECT_EQ(0, m_Counter.ToRTDBuffer());
    (void)m_Counter.Increment();   // a refresh there is refused quietly
}

TEST(PeripheralCounters, NumberedOneToThree)
{
    auto pPeripheral = std::make_unique<CPeripheral>();
    // Numbers are one above the array index. 0 and 4 lie just outside the range, and 0xFFFFFFFF
    // would become a small index if the check added to it and wrapped.
    EXPECT_EQ(nullptr, pPeripheral->GetCounter(0));
    EXPECT_EQ(&pPeripheral->m_Counters[0], pPeripheral->GetCounter(1));
    EXPECT_EQ(&pPeripheral->m_Counters[2], pPeripheral->GetCounter(3));
    EXPECT_EQ(nullptr, pPeripheral->GetCounter(4));
    EXPECT_EQ(nullptr, pPeripheral->GetCounter(0xFFFFFFFFu));
    // Each counter prints into the peripheral object's own RTD area.
    ASSERT_EQ(1, pPeripheral->GetCounter(2)->Set(0, 5, 0, CCounter::kNumber | CCounter::kLeftAlign, 0));
    EXPECT_EQ(1, pPeripheral->GetCounter(2)->ToRTDBuffer());
    // Position 0 holds the sign column, so the left-aligned 5 is the second character.
    EXPECT_EQ('5', pPeripheral->m_RTD.GetFilePointer()[1]);
}
