// tests/peripherals/strftime2_test.cpp: mirrors peripherals/strftime2.cpp: every conversion, the
// case, '#' and day-padding modifiers, names clamped for fields out of range, the stop at an
// unknown conversion, and the size limit with its NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peripherals/strftime2.h"
#include "tests/support/mon_tm.h"

namespace {

// Weekday and day of the year come from the caller and are stored without a check, so every row
// has to supply values that agree with its date.
MonTm Tm(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nWday, int nYday)
{
    MonTm t = j4test::Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    t.tm_wday = nWday;
    t.tm_yday = nYday;
    return t;
}

// The day of the year counts from 0: 31 days of January, 28 of February and 3 of March before the
// 4th give 62.
const MonTm kSunday = Tm(2007, 3, 4, 9, 5, 7, 0, 62);        // Sunday 2007-03-04 09:05:07
const MonTm kAfternoon = Tm(2007, 3, 4, 13, 5, 0, 0, 62);
const MonTm kMidnight = Tm(2007, 3, 4, 0, 30, 0, 0, 62);
// With day 31 counted from 0, this is the 32nd day of the year, which %j prints as 032.
const MonTm kFirstFeb = Tm(2007, 2, 1, 0, 0, 0, 4, 31);      // Thursday
// Week numbers come from weekday and day of the year. From Sunday: (364 + 7 - 1) / 7 = 52. From
// Monday: (364 + 7 - 0) / 7 = 53. A Monday at the year's end therefore tells the two conversions
// apart.
const MonTm kLateYear = Tm(2007, 12, 31, 23, 59, 60, 1, 364); // Monday, a leap second
const MonTm kNewYear = Tm(2000, 1, 1, 0, 0, 0, 6, 0);        // Saturday

// Works on a copy, so the shared constants stay as they are. The month counts from 0: 2 is March
// and 12 is the first value past December.
MonTm WithDay(MonTm t, int nWday, int nMon)
{
    t.tm_wday = nWday;
    t.tm_mon = nMon;
    return t;
}

// The expected text also supplies the expected return value, its length without the NUL.
struct Case { const char* name; const char* format; MonTm tm; bool noDayPadding; const char* expected; };
// The rows copy the time constants during static initialisation, which runs in order of definition
// within a file, so those constants must stay above this table. In the modifiers, @ gives upper
// case, $ lower case and # drops leading zeros.
const Case kCases[] = {
    {"case modifiers and #", "%@a %#d %$B", kSunday, false, "SUN 4 march"},
    {"names as in the table", "%a %A %b %B", kSunday, false, "Sun Sunday Mar March"},
    {"upper-case full names", "%@A %@B %@p", kAfternoon, false, "SUNDAY MARCH PM"},
    {"lower-case meridian", "%$p", kMidnight, false, "am"},
    {"a modifier leaves numbers alone", "%@d %$H", kSunday, false, "04 09"},
    {"day, padded", "%d", kSunday, false, "04"},
    {"day, without padding", "%d", kSunday, true, "4"},
    {"# day, either way", "%#d/%#d", kSunday, true, "4/4"},
    {"day 10 keeps two digits", "%d", Tm(2007, 3, 10, 0, 0, 0, 6, 68), true, "10"},
    {"12-hour clock past midnight", "%I:%M %p", kMidnight, false, "12:30 AM"},
    {"12-hour clock after noon", "%I:%M %p", kAfternoon, false, "01:05 PM"},
    {"12-hour clock without zeros", "%#I", kAfternoon, false, "1"},
    {"24-hour clock", "%H:%M:%S", kSunday, false, "09:05:07"},
    {"day of the year", "%j", kFirstFeb, false, "032"},
    {"day of the year without zeros", "%#j", kFirstFeb, false, "32"},
    {"day of the year, three digits", "%#j", kLateYear, false, "365"},
    {"month", "%m %#m", kSunday, false, "03 3"},
    {"a leap second", "%S", kLateYear, false, "60"},
    {"weeks from Sunday and Monday, weekday", "%U %W %w", kLateYear, false, "52 53 1"},
    {"weeks on a Saturday new year", "%U %W %w", kNewYear, false, "00 00 6"},
    {"weeks on a Sunday", "%U %W", kSunday, false, "09 09"},
    {"year", "%y %Y", kNewYear, false, "00 2000"},
    {"year without zeros", "%#y", kNewYear, false, "0"},
    {"composite date and time", "%c", kSunday, false, "Sun Mar 04 09:05:07 2007"},
    {"composite ignores the day flag", "%c", kSunday, true, "Sun Mar 04 09:05:07 2007"},
    {"composite ignores modifiers", "%@c|%#x", kSunday, false, "Sun Mar 04 09:05:07 2007|Sun Mar 04 2007"},
    {"composite date", "%x", kSunday, false, "Sun Mar 04 2007"},
    {"composite time", "%X", kSunday, false, "09:05:07"},
    {"zone is nothing, percent is one", "[%Z] 100%%", kSunday, false, "[] 100%"},
    {"plain text", "Time:", kSunday, false, "Time:"},
    {"an unknown conversion ends the text", "%Hh%Q%M", kSunday, false, "09h"},
    {"a lone percent at the end", "ab%", kSunday, false, "ab"},
    {"a modifier at the end", "ab%@", kSunday, false, "ab"},
    {"an empty format", "", kSunday, false, ""},
    {"weekday -1 is clamped", "%a %A", WithDay(kSunday, -1, 2), false, "Sun Sunday"},
    {"weekday 9 is clamped", "%a", WithDay(kSunday, 9, 2), false, "Sat"},
    {"month 12 is clamped", "%b", WithDay(kSunday, 0, 12), false, "Dec"},
    {"month -5 is clamped", "%B", WithDay(kSunday, 0, -5), false, "January"},
};

}  // namespace

TEST(Strftime2, ConversionsAndModifiers)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char aOut[64];
        // The fill keeps a zero byte that was already in the buffer from passing for the NUL that
        // strftime2 has to write.
        std::memset(aOut, 'x', sizeof aOut);
        // The longest row yields 40 characters, so 64 bytes keep the size limit out of this test.
        // A longer row must still leave room for the NUL.
        const uint32_t nLength = strftime2(aOut, sizeof aOut, c.format, &c.tm, c.noDayPadding);
        EXPECT_EQ(std::string(c.expected), std::string(aOut));
        EXPECT_EQ(std::string(c.expected).size(), nLength);
    }
}

// The size counts the NUL; a text that does not fit returns 0 and leaves an empty text, never
// writing past the size.
TEST(Strftime2, SizeLimit)
{
    // One expected value serves both the returned length and the strlen of the buffer, so a
    // failing call must return 0 and leave an empty text.
    struct Limit { const char* name; const char* format; uint32_t size; uint32_t expected; };
    // "09:05" is 5 characters and needs 6 bytes; the composite is 24 and needs 25. "March" also
    // needs 6, so a size of 5 fails although the letters alone would fit.
    const Limit kLimits[] = {
        {"exactly fits", "%H:%M", 6, 5},
        {"one short", "%H:%M", 5, 0},
        {"composite one short", "%c", 24, 0},
        {"composite fits", "%c", 25, 24},
        {"room for the NUL only", "", 1, 0},
        {"a name that does not fit", "%B", 5, 0},
    };
    for (const Limit& l : kLimits) {
        SCOPED_TRACE(l.name);
        // Larger than the biggest size in the table, 25, so guard bytes remain behind the limit in
        // each row.
        char aOut[40];
        std::memset(aOut, 'x', sizeof aOut);
        EXPECT_EQ(l.expected, strftime2(aOut, l.size, l.format, &kSunday, false));
        EXPECT_EQ(l.expected, std::strlen(aOut));
        // The check starts at the size, not at the NUL, because bytes within the size may have
        // been written before a call gave up.
        for (size_t i = l.size; i < sizeof aOut; ++i)
            ASSERT_EQ('x', aOut[i]) << "byte " << i;
    }
    char aOut[4] = {'x', 'x', 'x', 'x'};
    // With size 0 there is no room even for the NUL, so the first byte must keep its fill.
    EXPECT_EQ(0u, strftime2(aOut, 0, "%H", &kSunday, false));
    EXPECT_EQ('x', aOut[0]);
    // A null format still empties the buffer. For the null time below only the return value tells
    // anything, since the first byte is already NUL by then.
    EXPECT_EQ(0u, strftime2(aOut, sizeof aOut, nullptr, &kSunday, false));
    EXPECT_EQ('\0', aOut[0]);
    EXPECT_EQ(0u, strftime2(aOut, sizeof aOut, "%H", nullptr, false));
    EXPECT_EQ(0u, strftime2(nullptr, sizeof aOut, "%H", &kSunday, false));
}
