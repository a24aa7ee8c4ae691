// tests/peripherals/calendar_test.cpp: mirrors peripherals/SCALDATE.cpp and peripherals/DAYNUM.cpp:
// scalar dates against known days and round trips over centuries, date validation, the day of
// the week, and the clock's seconds count to and from broken-down times across 1970..2106.
#include <gtest/gtest.h>

#include <cstdint>

#include "peripherals/DAYNUM.h"
#include "peripherals/SCALDATE.h"
#include "tests/support/mon_tm.h"

namespace {

struct Ymd { uint32_t year, month, day; };

using j4test::Tm;

// Scalar dates count from 1 for 1 January of year 1, and weekday runs from 0 for Sunday. Because
// day 1 was a Monday, the weekday in each row equals the scalar modulo 7: 732746 is 7 * 104678, so
// that day is a Sunday.
struct KnownDay { const char* name; Ymd date; uint32_t scalar; uint32_t weekday; };
// The rows sit on the century rules: 2000 has a 29 February, 2100 has none. A leap 2100 would push
// its 1 March from 766704 to 766705.
const KnownDay kKnownDays[] = {
    {"the origin, a Monday", {1, 1, 1}, 1, 1},
    {"the end of year 1", {1, 12, 31}, 365, 1},
    {"the clock's epoch, a Thursday", {1970, 1, 1}, kScalar1970, 4},
    {"a leap day", {2000, 2, 29}, 730179, 2},
    {"second Sunday of March 2007", {2007, 3, 11}, 732746, 0},
    {"2100 is no leap year", {2100, 3, 1}, 766704, 1},
    {"the last day of the 32-bit clock", {2106, 2, 7}, 768873, 0},
    {"the last day of year 9999", {9999, 12, 31}, 3652059, 5},
};

}  // namespace

TEST(ScalarDate, KnownDaysConvertBothWays)
{
    for (const KnownDay& k : kKnownDays) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.scalar, ymd_to_scalar(k.date.year, k.date.month, k.date.day));
        Ymd back = {};
        // The assertion stops the test on a refused scalar, so the zeroed fields are not compared
        // as if they were a result.
        ASSERT_EQ(1, scalar_to_ymd(k.scalar, &back.year, &back.month, &back.day));
        EXPECT_EQ(k.date.year, back.year);
        EXPECT_EQ(k.date.month, back.month);
        EXPECT_EQ(k.date.day, back.day);
        EXPECT_EQ(k.weekday, dow(k.date.year, k.date.month, k.date.day));
    }
}

// Every day from year 1 to 2400 follows the one before it in the calendar, both ways.
TEST(ScalarDate, EveryDayOverCenturiesRoundTrips)
{
    // Day 1 is taken as the start and the loop begins at 2, so each pass has a predecessor to
    // compare with. The range covers six full 400-year cycles of 146097 days, which makes nLast
    // 876582.
    Ymd prev = {1, 1, 1};
    const uint32_t nLast = ymd_to_scalar(2400, 12, 31);
    for (uint32_t n = 2; n <= nLast; ++n) {
        Ymd d = {};
        ASSERT_EQ(1, scalar_to_ymd(n, &d.year, &d.month, &d.day));
        ASSERT_EQ(n, ymd_to_scalar(d.year, d.month, d.day)) << d.year << "-" << d.month << "-" << d.day;
        ASSERT_EQ(1, valiDate(d.year, d.month, d.day));
        const bool bNextDay = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
        // The month may only turn after its real last day, which ties days_in_month to the
        // conversion: 1 March 2000 must come after the 29th, 1 March 1900 after the 28th.
        const bool bNextMonth = d.year == prev.year && d.month == prev.month + 1 && d.day == 1 &&
                                prev.day == days_in_month(prev.year, prev.month);
        const bool bNextYear =
            d.year == prev.year + 1 && d.month == 1 && d.day == 1 && prev.month == 12 && prev.day == 31;
        ASSERT_TRUE(bNextDay || bNextMonth || bNextYear) << "scalar " << n;
        prev = d;
    }
}

TEST(ScalarDate, OutOfRangeFieldsGiveNoDay)
{
    // Zero is free to mean "no day" since real scalars start at 1. The last row has a valid month
    // and day, but its day count would not fit in 32 bits.
    const Ymd kBad[] = {{0, 1, 1}, {2007, 0, 1}, {2007, 13, 1}, {2007, 1, 0}, {2007, 1, 32}, {0xFFFFFFFFu, 12, 31}};
    for (const Ymd& b : kBad) {
        SCOPED_TRACE(testing::Message() << b.year << "-" << b.month << "-" << b.day);
        EXPECT_EQ(0u, ymd_to_scalar(b.year, b.month, b.day));
    }
    // The 77 is a marker: a refused scalar must leave the caller's variable alone. Null is
    // accepted for the outputs that are not wanted.
    uint32_t nYear = 77;
    EXPECT_EQ(0, scalar_to_ymd(0, &nYear, nullptr, nullptr));
    EXPECT_EQ(77u, nYear);
    // The largest day number still converts; its year is far beyond any clock.
    EXPECT_EQ(1, scalar_to_ymd(UINT32_MAX, &nYear, nullptr, nullptr));
    // 4294967295 days divided by 365.2425 days a year is about 11.76 million years.
    EXPECT_GT(nYear, 11000000u);
}

TEST(Calendar, LeapYearsAndValidDates)
{
    struct Case { uint32_t year, month, day; int leap, valid; };
    // The two expectations are independent. Year 0 counts as leap, being divisible by 400, yet
    // none of its dates is valid as years start at 1.
    const Case kCases[] = {
        {2007, 2, 29, 0, 0}, {2000, 2, 29, 1, 1}, {1900, 2, 29, 0, 0}, {2004, 2, 29, 1, 1},
        {2100, 2, 29, 0, 0}, {2400, 2, 29, 1, 1}, {2007, 4, 31, 0, 0}, {2007, 12, 31, 0, 1},
        {2007, 0, 10, 0, 0}, {2007, 13, 10, 0, 0}, {2007, 1, 0, 0, 0}, {0, 1, 1, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(c.leap, isleap(c.year));
        EXPECT_EQ(c.valid, valiDate(c.year, c.month, c.day));
    }
}

namespace {

// The count is 64 bits wide so that a row can lie beyond the 32-bit clock. wday is 0 for Sunday
// and yday is 0 for 1 January, so 29 February is 31 + 28 = 59.
struct SecondsCase { const char* name; MonTm tm; uint64_t seconds; int wday; int yday; };
const SecondsCase kSecondsCases[] = {
    {"the epoch", Tm(1970, 1, 1, 0, 0, 0), 0, 4, 0},
    {"a leap day at noon", Tm(2000, 2, 29, 12, 0, 0), 951825600u, 2, 59},
    {"a summer morning", Tm(2007, 7, 4, 9, 0, 0), 1183539600u, 3, 184},
    {"the end of 2105", Tm(2105, 12, 31, 23, 59, 59), 4291747199u, 4, 364},
    {"the last second of the 32-bit count", Tm(2106, 2, 7, 6, 28, 15), 4294967295u, 0, 37},
    {"the wall time an hour past it", Tm(2106, 2, 7, 7, 28, 15), 4294967295ull + 3600, 0, 37},
};

}  // namespace

TEST(ClockSeconds, KnownTimesConvertBothWays)
{
    for (const SecondsCase& c : kSecondsCases) {
        SCOPED_TRACE(c.name);
        MonTm t = {};
        // Set beforehand so that the zero expected below has to be written by seconds_to_tm.
        t.tm_isdst = 1;
        seconds_to_tm(c.seconds, &t);
        EXPECT_EQ(c.tm.tm_year, t.tm_year);
        EXPECT_EQ(c.tm.tm_mon, t.tm_mon);
        EXPECT_EQ(c.tm.tm_mday, t.tm_mday);
        EXPECT_EQ(c.tm.tm_hour, t.tm_hour);
        EXPECT_EQ(c.tm.tm_min, t.tm_min);
        EXPECT_EQ(c.tm.tm_sec, t.tm_sec);
        EXPECT_EQ(c.wday, t.tm_wday);
        EXPECT_EQ(c.yday, t.tm_yday);
        EXPECT_EQ(0, t.tm_isdst);
        uint32_t nBack = 0;
        // The two directions differ in range: seconds_to_tm takes counts above UINT32_MAX, while
        // tm_to_seconds has to refuse the same time because its result is 32 bits.
        if (c.seconds <= UINT32_MAX) {
            ASSERT_EQ(1, tm_to_seconds(&c.tm, &nBack));
            EXPECT_EQ(c.seconds, nBack);
        } else {
            EXPECT_EQ(0, tm_to_seconds(&c.tm, &nBack));
        }
    }
}

// Every day of the 32-bit count, at a time of day that walks through the day.
TEST(ClockSeconds, EveryDayTo2106RoundTrips)
{
    const uint32_t nDays = UINT32_MAX / 86400u;
    for (uint32_t d = 0; d <= nDays; ++d) {
        // The step of 7919 shares no factor with 86400, so no time of day repeats within the loop.
        // Day 0 is tested at midnight, day 1 at 02:11:59.
        const uint32_t nSeconds = d * 86400u + (d * 7919u) % 86400u;
        // Day 49710 has only 23295 seconds before the count ends. A larger offset would wrap the
        // sum to a value below the day's start, which is what this compares.
        if (nSeconds < d * 86400u)
            break;   // past the end of the count
        MonTm t = {};
        seconds_to_tm(nSeconds, &t);
        // The epoch was a Thursday, weekday 4, so day 3 gives (3 + 4) % 7 = 0, a Sunday.
        ASSERT_EQ(int((d + 4) % 7), t.tm_wday) << nSeconds;
        uint32_t nBack = 0;
        ASSERT_EQ(1, tm_to_seconds(&t, &nBack)) << nSeconds;
        ASSERT_EQ(nSeconds, nBack);
    }
}

TEST(ClockSeconds, TimesThatDoNotExistAreRefused)
{
    struct Bad { const char* name; MonTm tm; };
    // Fields are refused, not carried over: 24:00 does not become the next day, nor second 60 the
    // next minute. The row past the 32-bit count is one second after the last time accepted above.
    const Bad kBad[] = {
        {"30 February", Tm(2007, 2, 30, 12, 0, 0)},
        {"29 February of a common year", Tm(2007, 2, 29, 0, 0, 0)},
        {"24:00", Tm(2007, 3, 11, 24, 0, 0)},
        {"minute 60", Tm(2007, 3, 11, 23, 60, 0)},
        {"second 60", Tm(2007, 3, 11, 23, 59, 60)},
        {"negative hour", Tm(2007, 3, 11, -1, 0, 0)},
        {"month 13", Tm(2007, 13, 1, 0, 0, 0)},
        {"month 0", Tm(2007, 0, 1, 0, 0, 0)},
        {"day 0", Tm(2007, 1, 0, 0, 0, 0)},
        {"before 1970", Tm(1969, 12, 31, 23, 59, 59)},
        {"past the 32-bit count", Tm(2106, 2, 7, 6, 28, 16)},
        {"a year far away", Tm(2147483647, 1, 1, 0, 0, 0)},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        // Refilled for each row, so a refused time that still wrote a result would show.
        uint32_t nSeconds = 12345;
        EXPECT_EQ(0, tm_to_seconds(&b.tm, &nSeconds));
        EXPECT_EQ(12345u, nSeconds);
    }
    uint32_t nSeconds = 0;
    EXPECT_EQ(0, tm_to_seconds(nullptr, &nSeconds));
}
