// tests/platform/monitor/rtc_test.cpp: mirrors platform/monitor/rtc.cpp: the calendar both ways
// (known dates, every day to 2106), field validation, and the clock running on RTOS ticks in
// virtual time across a leap day, a year end and a month.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"
#include "tests/support/mon_tm.h"

namespace {

// Checks the conversion between calendar fields and seconds since 1970, and how the clock moves
// with the kernel's tick count. The first tests need no kernel: they set the seconds directly and
// read the fields back, or the other way round. The later ones start a kernel in virtual time,
// where ticks pass only when the test advances them, so the last tick before a second changes can
// be checked exactly. The clock's value is shared by all tests, so each sets it before relying on
// it.
constexpr uint32_t kSecondsPerDay = 86400;
constexpr ULONG kTicksPerDay = kSecondsPerDay * TX_TIMER_TICKS_PER_SECOND;

using j4test::Tm;

MonTm Now(void)
{
    // Zeroed first, so a failed read gives fixed values rather than leftovers from the stack.
    MonTm tm = {};
    EXPECT_EQ(0, MonGetTime(&tm));
    return tm;
}

// Compares the fields a clock reading fills, with a readable failure.
void ExpectTime(const MonTm& expected, int nWday, int nYday, const MonTm& actual)
{
    EXPECT_EQ(expected.tm_year, actual.tm_year);
    EXPECT_EQ(expected.tm_mon, actual.tm_mon);
    EXPECT_EQ(expected.tm_mday, actual.tm_mday);
    EXPECT_EQ(expected.tm_hour, actual.tm_hour);
    EXPECT_EQ(expected.tm_min, actual.tm_min);
    EXPECT_EQ(expected.tm_sec, actual.tm_sec);
    EXPECT_EQ(nWday, actual.tm_wday);
    EXPECT_EQ(nYday, actual.tm_yday);
    EXPECT_EQ(0, actual.tm_isdst);
}

struct Known { const char* name; MonTm tm; uint32_t seconds; int wday; int yday; };
// Weekdays count from Sunday as 0 and days of the year from 0. February 29 is day 31 + 28 = 59,
// and so is March 1 of 2100, which has no leap day.
const Known kKnown[] = {
    {"the epoch", Tm(1970, 1, 1, 0, 0, 0), 0, 4, 0},
    {"2000 began on a Saturday", Tm(2000, 1, 1, 0, 0, 0), 946684800u, 6, 0},
    {"2000 is a leap year", Tm(2000, 2, 29, 0, 0, 0), 951782400u, 2, 59},
    {"a summer morning", Tm(2007, 7, 4, 9, 0, 0), 1183539600u, 3, 184},
    {"the last second of 2023", Tm(2023, 12, 31, 23, 59, 59), 1704067199u, 0, 364},
    {"a leap day", Tm(2024, 2, 29, 12, 0, 0), 1709208000u, 4, 59},
    {"2100 is not a leap year", Tm(2100, 3, 1, 0, 0, 0), 4107542400u, 1, 59},
    {"the counter's last second", Tm(2106, 2, 7, 6, 28, 15), 4294967295u, 0, 37},
};

}  // namespace

TEST(Rtc, KnownDatesConvertBothWays)
{
    for (const Known& k : kKnown) {
        SCOPED_TRACE(k.name);
        // A value none of the rows expects; otherwise the epoch row could pass with a clock that
        // was 0 already and never set.
        RtcSetSeconds(1);
        MonTm in = k.tm;
        in.tm_wday = 5;     // not inputs: ignored
        in.tm_yday = 300;
        in.tm_isdst = 1;
        ASSERT_EQ(0, MonSetTime(&in));
        EXPECT_EQ(k.seconds, RtcGetSeconds());
        // Set directly, so the reading below does not depend on MonSetTime having been right.
        RtcSetSeconds(k.seconds);
        ExpectTime(k.tm, k.wday, k.yday, Now());
    }
}

TEST(Rtc, EveryDayTo2106FollowsTheDayBefore)
{
    const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    RtcSetSeconds(0);
    MonTm previous = Now();
    // 4294967295 / 86400 gives 49710 whole days. The last one has 23295 seconds left before the
    // counter ends, so adding 3723 still fits.
    for (uint32_t nDay = 1; nDay <= UINT32_MAX / kSecondsPerDay; ++nDay) {
        const uint32_t nSeconds = nDay * kSecondsPerDay + 3723;   // 01:02:03 of that day
        RtcSetSeconds(nSeconds);
        const MonTm tm = Now();
        const int nYear = previous.tm_year + 1900;
        const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
        // The comparison adds 1 only for February (month 1) of a leap year.
        const int nMonthLength = kDaysInMonth[previous.tm_mon] + (previous.tm_mon == 1 && bLeap);
        // The expected date is stepped on from the day before by simple counting, independent of
        // the clock's own arithmetic. An error on any day therefore shows on that day.
        MonTm expected = previous;
        if (++expected.tm_mday > nMonthLength) {
            expected.tm_mday = 1;
            if (++expected.tm_mon == 12) {
                expected.tm_mon = 0;
                ++expected.tm_year;
            }
        }
        const bool bNewYear = expected.tm_year != previous.tm_year;
        ASSERT_EQ(expected.tm_year, tm.tm_year) << "day " << nDay;
        ASSERT_EQ(expected.tm_mon, tm.tm_mon) << "day " << nDay;
        ASSERT_EQ(expected.tm_mday, tm.tm_mday) << "day " << nDay;
        ASSERT_EQ((previous.tm_wday + 1) % 7, tm.tm_wday) << "day " << nDay;
        ASSERT_EQ(bNewYear ? 0 : previous.tm_yday + 1, tm.tm_yday) << "day " << nDay;
        ASSERT_EQ(1, tm.tm_hour);
        ASSERT_EQ(2, tm.tm_min);
        ASSERT_EQ(3, tm.tm_sec);
        // The fields just read are written back and must give the same second, which tests the
        // other direction for every day.
        ASSERT_EQ(0, MonSetTime(&tm));
        ASSERT_EQ(nSeconds, RtcGetSeconds()) << "day " << nDay;
        previous = tm;
    }
    // Shows that the loop really reached the last year the counter can hold.
    EXPECT_EQ(2106 - 1900, previous.tm_year);
}

TEST(Rtc, OutOfRangeFieldsAreRefusedAndChangeNothing)
{
    struct Case { const char* name; MonTm tm; };
    const Case kCases[] = {
        {"second 60", Tm(2020, 5, 5, 5, 5, 60)},
        {"second -1", Tm(2020, 5, 5, 5, 5, -1)},
        {"minute 60", Tm(2020, 5, 5, 5, 60, 5)},
        {"hour 24", Tm(2020, 5, 5, 24, 5, 5)},
        {"day 0", Tm(2020, 5, 0, 5, 5, 5)},
        {"day 32", Tm(2020, 1, 32, 5, 5, 5)},
        {"April 31", Tm(2020, 4, 31, 5, 5, 5)},
        {"February 29 of a common year", Tm(2023, 2, 29, 5, 5, 5)},
        {"February 29 of 2100", Tm(2100, 2, 29, 5, 5, 5)},
        {"February 30 of a leap year", Tm(2024, 2, 30, 5, 5, 5)},
        {"month 13", Tm(2020, 13, 5, 5, 5, 5)},
        {"month 0", Tm(2020, 0, 5, 5, 5, 5)},
        {"before 1970", Tm(1969, 12, 31, 23, 59, 59)},
        {"after 2106", Tm(2107, 1, 1, 0, 0, 0)},
        {"past the counter's last second", Tm(2106, 2, 7, 6, 28, 16)},
    };
    // Put back before each case, so a refused time that changed the clock after all is noticed.
    const uint32_t kBefore = 1183539600u;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RtcSetSeconds(kBefore);
        EXPECT_EQ(-1, MonSetTime(&c.tm));
        EXPECT_EQ(kBefore, RtcGetSeconds());
    }
    EXPECT_EQ(-1, MonSetTime(nullptr));
    EXPECT_EQ(-1, MonGetTime(nullptr));
    // Neither null call touched the clock, which still holds the value from the last case.
    EXPECT_EQ(kBefore, RtcGetSeconds());
}

TEST(Rtc, EnadsOnlyStoresTheFlag)
{
    RtcSetSeconds(1183539600u);
    EXPECT_EQ(0, MonEnads(1));
    EXPECT_TRUE(RtcAutoDstEnabled());
    EXPECT_EQ(0, MonEnads(0));
    EXPECT_FALSE(RtcAutoDstEnabled());
    // Switching the flag on and off must not shift the time by an hour or by anything else.
    EXPECT_EQ(1183539600u, RtcGetSeconds());
}

namespace {

void NoThreads(void*) {}

// The kernel runs without application threads, so nothing but the test moves the time.
class RtcOnKernelTest : public ::testing::Test {
protected:
    void SetUp() override { TxHostStart(TxHostOptions(), &NoThreads); }   // virtual time
    void TearDown() override { TxHostStop(); }
};

}  // namespace

TEST_F(RtcOnKernelTest, SecondsFollowTheTicksAcrossALeapDay)
{
    RtcSetSeconds(1709164798u);   // 2024-02-28 23:59:58
    // At 100 ticks a second this is 1.99 seconds, so only one whole second has passed; the next
    // tick completes the second one and brings midnight.
    TxHostAdvance(199);
    ExpectTime(Tm(2024, 2, 28, 23, 59, 59), 3, 58, Now());
    TxHostAdvance(1);
    ExpectTime(Tm(2024, 2, 29, 0, 0, 0), 4, 59, Now());
}

TEST_F(RtcOnKernelTest, AMonthOfRtosTimeIsAMonthOnTheClock)
{
    RtcSetSeconds(1709164800u);   // 2024-02-29 00:00:00
    // The month's ticks in one step (stepping 259,200,000 ticks would take minutes), then the last.
    tx_time_set(tx_time_get() + 30 * kTicksPerDay - 1);
    // One tick short of 30 days after February 29. With the last tick it is March 30, day 31 + 29
    // + 29 = 89 of the year.
    ExpectTime(Tm(2024, 3, 29, 23, 59, 59), 5, 88, Now());
    TxHostAdvance(1);
    ExpectTime(Tm(2024, 3, 30, 0, 0, 0), 6, 89, Now());
}

TEST_F(RtcOnKernelTest, TheYearEndsAtMidnight)
{
    RtcSetSeconds(1704067199u);   // 2023-12-31 23:59:59
    TxHostAdvance(99);
    ExpectTime(Tm(2023, 12, 31, 23, 59, 59), 0, 364, Now());
    TxHostAdvance(1);
    // The day of the year starts again at 0, while the weekday goes on from Sunday to Monday.
    ExpectTime(Tm(2024, 1, 1, 0, 0, 0), 1, 0, Now());
}

TEST_F(RtcOnKernelTest, SettingTheTimeStartsAFreshSecond)
{
    RtcSetSeconds(1000);
    // Leaves half a second pending. If setting the time kept it, the new second would end after 50
    // ticks instead of 100.
    TxHostAdvance(50);
    const MonTm set = Tm(2007, 7, 4, 9, 0, 0);
    ASSERT_EQ(0, MonSetTime(&set));
    TxHostAdvance(99);
    EXPECT_EQ(1183539600u, RtcGetSeconds());
    TxHostAdvance(1);
    EXPECT_EQ(1183539601u, RtcGetSeconds());
}

TEST_F(RtcOnKernelTest, TheTickCounterWrappingLosesNoTime)
{
    // 256 ticks before the 32-bit counter wraps. It is moved before the clock is set, so that the
    // jump itself is not counted as time passed.
    tx_time_set(0xFFFFFF00u);
    RtcSetSeconds(5000);
    TxHostAdvance(150);
    EXPECT_EQ(5001u, RtcGetSeconds());
    // 150 + 362 = 512 ticks in all, 5 whole seconds with 12 ticks over. The 50 ticks left from the
    // reading before must be carried along, since 362 alone would add only 3.
    TxHostAdvance(362);   // past the wrap, between readings
    EXPECT_EQ(5005u, RtcGetSeconds());
}

TEST_F(RtcOnKernelTest, ANewKernelCarriesOnFromTheClocksValue)
{
    // Takes the old kernel's tick well above 0, so the new kernel starts from a lower count than
    // the clock last saw.
    TxHostAdvance(1000);
    RtcSetSeconds(7000);
    TxHostAdvance(250);
    EXPECT_EQ(7002u, RtcGetSeconds());
    TxHostStop();
    TxHostStart(TxHostOptions(), &NoThreads);   // its tick starts again from 0
    // Subtracting the old tick from a count near 0 would wrap round to almost 2^32 ticks, some
    // 42.9 million seconds.
    EXPECT_EQ(7002u, RtcGetSeconds()) << "no jump by a wrap's worth of seconds";
    TxHostAdvance(100);
    EXPECT_EQ(7003u, RtcGetSeconds());
}
