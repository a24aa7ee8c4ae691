// tests/peripherals/isdst_test.cpp: mirrors peripherals/ISDST.cpp: the daylight-saving rule
// under several rules (both hemispheres, the edges of the changed hour, the last Sunday of a
// month), bad input to the rule and the test, and the parser of the configuration's date texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "peripherals/DAYNUM.h"
#include "peripherals/ISDST.h"

namespace {

struct Rule {
    const char* name;
    uint32_t startMonth, startDay, startHour, startWeekday, stopMonth, stopDay, stopHour, stopWeekday;
};
// The default rule, as the configuration would give it: second Sunday of March 02:00 to the first
// Sunday of November 02:00 daylight time.
const Rule kUnitedStates = {"United States", 3, 8, 2, 0, 11, 1, 2, 0};
// Southern hemisphere: first Sunday of October 02:00 to the first Sunday of April 03:00 daylight time.
const Rule kSouthern = {"southern", 10, 1, 2, 0, 4, 1, 3, 0};
// Central Europe: the last Sunday of March 02:00 standard to the last Sunday of October 03:00 daylight.
const Rule kEurope = {"Europe", 3, 31, 2, 0, 10, 31, 3, 0};

void Apply(const Rule& r)
{
    ASSERT_EQ(1, SetDSTDates(r.startMonth, r.startDay, r.startHour, r.startWeekday, r.stopMonth, r.stopDay,
                             r.stopHour, r.stopWeekday));
}

// The weekday comes from the date, as the clock's own broken-down time gives it.
int IsDst(uint32_t nYear, uint32_t nMonth, uint32_t nDay, uint32_t nHour)
{
    return isDST(nYear, nMonth, nDay, dow(nYear, nMonth, nDay), nHour);
}

class DaylightSavingTest : public ::testing::Test {
protected:
    void SetUp() override { Apply(kUnitedStates); }
    void TearDown() override { Apply(kUnitedStates); }
};

struct Case { const Rule* rule; const char* name; uint32_t year, month, day, hour; int expected; };
const Case kCases[] = {
    {&kUnitedStates, "the hour before the start", 2007, 3, 11, 1, 0},
    {&kUnitedStates, "the start hour", 2007, 3, 11, 2, 1},
    {&kUnitedStates, "the evening before the start day", 2007, 3, 10, 23, 0},
    {&kUnitedStates, "a Tuesday after the start in its window", 2007, 3, 13, 0, 1},
    {&kUnitedStates, "early March", 2007, 3, 1, 12, 0},
    {&kUnitedStates, "summer", 2007, 7, 4, 9, 1},
    {&kUnitedStates, "the last daylight hour", 2007, 11, 4, 0, 1},
    {&kUnitedStates, "the end hour", 2007, 11, 4, 1, 0},
    {&kUnitedStates, "the day after the end", 2007, 11, 5, 0, 0},
    {&kUnitedStates, "a Saturday before the end in its window", 2007, 11, 3, 23, 1},
    {&kUnitedStates, "winter", 2007, 1, 15, 12, 0},
    {&kUnitedStates, "another year's start", 2024, 3, 10, 2, 1},
    {&kUnitedStates, "another year's start, an hour early", 2024, 3, 10, 1, 0},
    {&kUnitedStates, "the last year of the clock", 2106, 1, 20, 12, 0},
    {&kSouthern, "January, inside a period spanning the new year", 2007, 1, 15, 12, 1},
    {&kSouthern, "May", 2007, 5, 15, 12, 0},
    {&kSouthern, "New Year's Eve", 2007, 12, 31, 23, 1},
    {&kSouthern, "the hour before the October start", 2007, 10, 7, 1, 0},
    {&kSouthern, "the October start hour", 2007, 10, 7, 2, 1},
    {&kSouthern, "the last daylight hour in April", 2007, 4, 1, 1, 1},
    {&kSouthern, "the April end hour", 2007, 4, 1, 2, 0},
    {&kSouthern, "a day before the April end", 2008, 4, 5, 23, 1},
    {&kEurope, "last Sunday of March 2007, before", 2007, 3, 25, 1, 0},
    {&kEurope, "last Sunday of March 2007, the start", 2007, 3, 25, 2, 1},
    {&kEurope, "a Thursday after the last Sunday", 2007, 3, 29, 0, 1},
    {&kEurope, "the Saturday before the last Sunday", 2007, 3, 24, 12, 0},
    {&kEurope, "last Sunday of March 2013 is the 31st", 2013, 3, 30, 12, 0},
    {&kEurope, "its start", 2013, 3, 31, 2, 1},
    {&kEurope, "last Sunday of October 2007, last daylight hour", 2007, 10, 28, 1, 1},
    {&kEurope, "last Sunday of October 2007, the end", 2007, 10, 28, 2, 0},
    {&kEurope, "the 21st of October is no transition", 2007, 10, 21, 12, 1},
};

}  // namespace

TEST_F(DaylightSavingTest, TransitionsUnderEachRule)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rule->name << ": " << c.name);
        Apply(*c.rule);
        EXPECT_EQ(c.expected, IsDst(c.year, c.month, c.day, c.hour));
    }
}

// The answer for a day does not depend on which days were asked about before (the rule keeps
// the transition days it found).
TEST_F(DaylightSavingTest, AnswersDoNotDependOnEarlierQuestions)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rule->name << ": " << c.name);
        Apply(*c.rule);
        for (const Case& other : kCases)
            if (other.rule == c.rule)
                (void)IsDst(other.year, other.month, other.day, other.hour);
        EXPECT_EQ(c.expected, IsDst(c.year, c.month, c.day, c.hour));
    }
}

TEST_F(DaylightSavingTest, BadDatesHoursAndWeekdaysAreInvalid)
{
    EXPECT_EQ(-1, isDST(2007, 2, 29, 4, 12));
    EXPECT_EQ(0, isDST(2000, 2, 29, 2, 12));   // valid, and not in DST
    EXPECT_EQ(-1, isDST(1900, 2, 29, 4, 12));
    EXPECT_EQ(-1, isDST(2007, 13, 1, 0, 12));
    EXPECT_EQ(-1, isDST(2007, 0, 1, 0, 12));
    EXPECT_EQ(-1, isDST(2007, 3, 11, 7, 2));
    EXPECT_EQ(-1, isDST(2007, 3, 11, 0xFFFFFFFFu, 2));
    EXPECT_EQ(-1, isDST(2007, 3, 11, 0, 24));
}

TEST_F(DaylightSavingTest, BadRulesAreRefusedAndTheRuleKept)
{
    struct Bad { const char* name; Rule rule; };
    const Bad kBad[] = {
        {"a weekday name the reader did not know (-1)", {"", 3, 8, 2, 0xFFFFFFFFu, 11, 1, 2, 0}},
        {"stop weekday 7", {"", 3, 8, 2, 0, 11, 1, 2, 7}},
        {"start month 0", {"", 0, 8, 2, 0, 11, 1, 2, 0}},
        {"stop month 13", {"", 3, 8, 2, 0, 13, 1, 2, 0}},
        {"start day 0", {"", 3, 0, 2, 0, 11, 1, 2, 0}},
        {"stop day 32", {"", 3, 8, 2, 0, 11, 32, 2, 0}},
        {"start hour 24", {"", 3, 8, 24, 0, 11, 1, 2, 0}},
        {"stop hour 25", {"", 3, 8, 2, 0, 11, 1, 25, 0}},
        {"one month for both", {"", 3, 8, 2, 0, 3, 22, 2, 0}},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        const Rule& r = b.rule;
        EXPECT_EQ(0, SetDSTDates(r.startMonth, r.startDay, r.startHour, r.startWeekday, r.stopMonth, r.stopDay,
                                 r.stopHour, r.stopWeekday));
        EXPECT_EQ(0, IsDst(2007, 3, 11, 1));   // the default rule still holds
        EXPECT_EQ(1, IsDst(2007, 3, 11, 2));
        EXPECT_EQ(0, IsDst(2007, 11, 4, 1));
    }
}

// Daylight saving that ends at midnight daylight time ends at 00:00 standard time, the earliest
// the rule can name, instead of wrapping to the end of the day.
TEST_F(DaylightSavingTest, AStopHourOfMidnightEndsAtTheStartOfTheDay)
{
    ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 0, 0));
    EXPECT_EQ(1, IsDst(2007, 11, 3, 23));
    EXPECT_EQ(0, IsDst(2007, 11, 4, 0));
    EXPECT_EQ(0, IsDst(2007, 11, 4, 23));
    ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 24, 0));   // 24:00 daylight time is 23:00 standard
    EXPECT_EQ(1, IsDst(2007, 11, 4, 22));
    EXPECT_EQ(0, IsDst(2007, 11, 4, 23));
}

TEST(DaylightSavingWindows, WeekWindowsAndWeekdays)
{
    struct WeekCase { uint32_t window, day, monthLength; int where; uint32_t daysLeft; };
    const WeekCase kWeeks[] = {
        {1, 1, 31, 0, 6}, {1, 8, 31, 1, 0}, {2, 7, 31, -1, 0}, {2, 14, 31, 0, 0}, {4, 22, 30, 0, 6},
        {5, 24, 30, 0, 6}, {5, 23, 30, -1, 0}, {5, 25, 31, 0, 6}, {5, 22, 28, 0, 6}, {0, 5, 31, -1, 0},
        {6, 5, 31, -1, 0},
    };
    for (const WeekCase& w : kWeeks) {
        SCOPED_TRACE(testing::Message() << "window " << w.window << " day " << w.day << " of " << w.monthLength);
        uint32_t nLeft = 99;
        EXPECT_EQ(w.where, CheckWeek(w.window, w.day, w.monthLength, &nLeft));
        if (w.where == 0) {
            EXPECT_EQ(w.daysLeft, nLeft);
        }
    }
    EXPECT_EQ(0, CheckDayOfWeek(0, 0, 3));
    EXPECT_EQ(-1, CheckDayOfWeek(0, 5, 2));   // Sunday in 2 days, 2 left: still to come
    EXPECT_EQ(1, CheckDayOfWeek(0, 5, 1));    // only 1 day left: the Sunday has passed
    EXPECT_EQ(-1, CheckDayOfWeek(3, 1, 6));
}

TEST(ParseTimeString, BothShapesAndMissingGroups)
{
    struct Parse { const char* name; const char* text; int year, mon, mday, hour, min, sec; };
    const Parse kParses[] = {
        {"month first", "03/11/2007 02:00:00", 2007, 3, 11, 2, 0, 0},
        {"year first", "2007-03-11 02:30:15", 2007, 3, 11, 2, 30, 15},
        {"date only", "11/04/2007", 2007, 11, 4, 0, 0, 0},
        {"month and day only", "3/8", 0, 3, 8, 0, 0, 0},
        {"empty", "", 0, 0, 0, 0, 0, 0},
        {"other separators", "10.1.2007T2h0m0", 2007, 10, 1, 2, 0, 0},
        {"a seventh digit is the separator", "1234567/5", 123456, 0, 5, 0, 0, 0},
        {"an empty group", "03//2007 04", 2007, 3, 0, 4, 0, 0},
    };
    for (const Parse& p : kParses) {
        SCOPED_TRACE(p.name);
        MonTm t = {};
        t.tm_isdst = 1;
        t.tm_wday = 5;
        ASSERT_EQ(1, ParseTimeString(&t, p.text));
        EXPECT_EQ(p.year, t.tm_year);
        EXPECT_EQ(p.mon, t.tm_mon);
        EXPECT_EQ(p.mday, t.tm_mday);
        EXPECT_EQ(p.hour, t.tm_hour);
        EXPECT_EQ(p.min, t.tm_min);
        EXPECT_EQ(p.sec, t.tm_sec);
        EXPECT_EQ(0, t.tm_isdst);
        EXPECT_EQ(5, t.tm_wday);
    }
    MonTm t = {};
    EXPECT_EQ(0, ParseTimeString(&t, nullptr));
    EXPECT_EQ(0, ParseTimeString(nullptr, "03/11/2007"));
}

// A text that ends early is never read past its terminator: the digits after it stay unseen.
TEST(ParseTimeString, StopsAtTheEndOfTheText)
{
    char aText[16];
    std::memcpy(aText, "03/11\0" "2099 23", 14);
    MonTm t = {};
    ASSERT_EQ(1, ParseTimeString(&t, aText));
    EXPECT_EQ(3, t.tm_mon);
    EXPECT_EQ(11, t.tm_mday);
    EXPECT_EQ(0, t.tm_year);
    EXPECT_EQ(0, t.tm_hour);
}
