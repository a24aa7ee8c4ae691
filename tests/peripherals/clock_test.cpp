// tests/peripherals/clock_test.cpp: mirrors peripherals/Clock.cpp on the real-time clock alone:
// local standard, wall and UTC time across daylight-saving changes and zones, setting the clock
// from UTC and from local time (refusing times that do not exist), the clock source setting, the
// internet time and message time fields. The mains clock is in clock_mains_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "core/monlib.h"
#include "peripherals/Clock.h"
#include "peripherals/DAYNUM.h"
#include "peripherals/ISDST.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "tests/support/mon_tm.h"

namespace {

using j4test::Tm;

uint32_t Seconds(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    // Also runs while kWallCases is being initialised, before any SetUp, so it can use no monitor
    // connection. The expectation does not stop the caller: if a date is refused and n is not
    // written, 0 goes on into the comparison.
    const MonTm t = Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    uint32_t n = 0;
    EXPECT_EQ(1, tm_to_seconds(&t, &n));
    return n;
}

// Turns the broken-down time into one comparable string, so a mismatch in any field or in the DST
// flag shows in a single message. tm_year counts from 1900 and tm_mon from 0: July 2007 is held as
// 107 and 6.
std::string Text(const MonTm& t)
{
    char a[40];
    std::snprintf(a, sizeof a, "%04d-%02d-%02d %02d:%02d:%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, t.tm_isdst ? " DST" : "");
    return a;
}

// A monitor that hands out no service: every clock call fails.
long NoServices(long, long nSlot, long, long)
{
    *reinterpret_cast<void**>(nSlot) = nullptr;
    // The caller sees both signs of failure, the null written through the slot address and the
    // negative result, so a clock call cannot go on with a stale service pointer.
    return -1;
}

// Each test gets a new CClock, but SetUp leaves the RTC at whatever the test before wrote. A test
// that depends on the RTC therefore sets it first.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No kernel runs in these tests, so the monitor is connected without lock and unlock
        // functions.
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        // The rules are global, so they are set again for each test. In 2007 they put the changes
        // on 11 March and 4 November, the first Sundays from 8 March and from 1 November; the
        // cases below are built on those two days.
        ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 2, 0));
    }
    void TearDown() override { monConnect(nullptr, nullptr, nullptr); }
    CClock m_Clock;
};

struct WallCase {
    const char* name;
    // Minutes east of UTC, negative to the west. UTC is the RTC value minus zone * 60: 09:00 at
    // -300 gives 14:00.
    int16_t zone;
    bool dst;
    uint32_t rtc;        // local standard seconds in the RTC
    const char* wall;    // the wall time GetLocalTime gives
    uint32_t utc;
    // In minutes: the zone, plus 60 while daylight saving applies, so -300 becomes -240 in July.
    int dstOffset;       // GetDSTimeZoneOffset
};
// The RTC holds standard time and so runs straight through both changes. In autumn RTC 00:59:59
// shows as 01:59:59 DST and the next second, 01:00:00, shows as 01:00:00 without DST, which tells
// the two wall hours apart. With zone 60 and RTC 0 the UTC value would be -3600; 0 is expected
// instead of a wrapped number.
const WallCase kWallCases[] = {
    {"summer, five hours west", -300, true, Seconds(2007, 7, 4, 9, 0, 0), "2007-07-04 10:00:00 DST",
     Seconds(2007, 7, 4, 14, 0, 0), -240},
    {"daylight saving off", -300, false, Seconds(2007, 7, 4, 9, 0, 0), "2007-07-04 09:00:00",
     Seconds(2007, 7, 4, 14, 0, 0), -300},
    {"winter", -300, true, Seconds(2007, 1, 15, 9, 0, 0), "2007-01-15 09:00:00", Seconds(2007, 1, 15, 14, 0, 0), -300},
    {"the last standard second before the change", 60, true, Seconds(2007, 3, 11, 1, 59, 59),
     "2007-03-11 01:59:59", Seconds(2007, 3, 11, 0, 59, 59), 60},
    {"the skipped hour is jumped over", 60, true, Seconds(2007, 3, 11, 2, 0, 0), "2007-03-11 03:00:00 DST",
     Seconds(2007, 3, 11, 1, 0, 0), 120},
    {"the last daylight second in autumn", 0, true, Seconds(2007, 11, 4, 0, 59, 59), "2007-11-04 01:59:59 DST",
     Seconds(2007, 11, 4, 0, 59, 59), 60},
    {"the repeated hour is standard time", 0, true, Seconds(2007, 11, 4, 1, 0, 0), "2007-11-04 01:00:00",
     Seconds(2007, 11, 4, 1, 0, 0), 0},
    {"DST across midnight", 0, true, Seconds(2007, 7, 4, 23, 30, 0), "2007-07-05 00:30:00 DST",
     Seconds(2007, 7, 4, 23, 30, 0), 60},
    {"east of UTC, half hours", 330, false, Seconds(2007, 7, 4, 3, 0, 0), "2007-07-04 03:00:00",
     Seconds(2007, 7, 3, 21, 30, 0), 330},
    {"far east, UTC the day before", 840, false, Seconds(2007, 1, 1, 5, 0, 0), "2007-01-01 05:00:00",
     Seconds(2006, 12, 31, 15, 0, 0), 840},
    {"UTC cannot go below 1970", 60, false, 0, "1970-01-01 00:00:00", 0, 60},
    {"the last second of the clock", 0, false, UINT32_MAX, "2106-02-07 06:28:15", UINT32_MAX, 0},
};

}  // namespace

TEST_F(ClockTest, WallStandardAndUtcTime)
{
    for (const WallCase& c : kWallCases) {
        SCOPED_TRACE(c.name);
        m_Clock.SetTimeZoneOffset(c.zone);
        m_Clock.EnableDaylightSavings(c.dst);
        RtcSetSeconds(c.rtc);
        MonTm wall = {};
        ASSERT_EQ(1, m_Clock.GetLocalTime(&wall, false));
        EXPECT_EQ(std::string(c.wall), Text(wall));
        // Reads back the time kept by the GetLocalTime call above, so it has to come after that
        // call.
        EXPECT_EQ(std::string(c.wall), Text(m_Clock.GetLastLocalTime()));
        // The form that returns seconds stays on standard time: in the first case the wall shows
        // 10:00 but this gives 09:00.
        EXPECT_EQ(c.rtc, m_Clock.GetLocalTime(false));
        EXPECT_EQ(c.utc, m_Clock.GetGMTime(false));
        MonTm utc = {};
        // Passing true asks for the RTC itself. With no software clock running, it has to agree
        // with the false form one line group earlier.
        ASSERT_EQ(1, m_Clock.GetGMTime(&utc, true));
        MonTm expectedUtc = {};
        seconds_to_tm(c.utc, &expectedUtc);
        EXPECT_EQ(Text(expectedUtc), Text(utc));
        EXPECT_EQ(c.dstOffset, m_Clock.GetDSTimeZoneOffset());
        // Daylight saving is in force exactly when the offset differs from the plain zone, so one
        // column of the table serves both checks.
        EXPECT_EQ(c.dstOffset != c.zone, m_Clock.IsDaylightSavings(nullptr));
    }
}

TEST_F(ClockTest, WithoutTheMonitorNothingIsRead)
{
    monConnect(&NoServices, nullptr, nullptr);
    MonTm t = Tm(2001, 1, 1, 0, 0, 0);
    EXPECT_EQ(0, m_Clock.GetLocalTime(&t, false));
    EXPECT_EQ(101, t.tm_year);   // unchanged
    // 0 is the failure result here, the same number as midnight on 1 January 1970.
    EXPECT_EQ(0u, m_Clock.GetLocalTime(false));
    EXPECT_EQ(0, m_Clock.GetLocalTime(nullptr, false));
    EXPECT_EQ(0, m_Clock.GetGMTime(nullptr, false));
    EXPECT_FALSE(m_Clock.IsDaylightSavings(nullptr));
}

// UTC from GPS, SNTP or a protocol becomes local standard time in the RTC, whatever the DST state.
TEST_F(ClockTest, SetFromUtc)
{
    // At -300 minutes, 14:00 UTC is stored as 09:00. The RTC starts in January so that the write
    // is visible, and the wall time then reads 10:00 because July adds the daylight hour on
    // reading, not on storing.
    m_Clock.SetTimeZoneOffset(-300);
    RtcSetSeconds(Seconds(2007, 1, 1, 0, 0, 0));
    EXPECT_EQ(0, m_Clock.SetGMTime(Seconds(2007, 7, 4, 14, 0, 0)));
    EXPECT_EQ(Seconds(2007, 7, 4, 9, 0, 0), RtcGetSeconds());
    MonTm wall = {};
    ASSERT_EQ(1, m_Clock.GetLocalTime(&wall, false));
    EXPECT_EQ("2007-07-04 10:00:00 DST", Text(wall));
    // A UTC time whose local time would lie before 1970 is refused.
    EXPECT_EQ(-1, m_Clock.SetGMTime(3600));
    // 3600 - 300 * 60 is -14400, which an unsigned clock cannot hold; the refused call must leave
    // the earlier time in place.
    EXPECT_EQ(Seconds(2007, 7, 4, 9, 0, 0), RtcGetSeconds());
    m_Clock.SetTimeZoneOffset(120);
    // The other end of the range: 120 minutes add 7200 seconds to a value 60 below the maximum,
    // which would wrap round to early 1970.
    EXPECT_EQ(-1, m_Clock.SetGMTime(UINT32_MAX - 60));
    EXPECT_EQ(Seconds(2007, 7, 4, 9, 0, 0), RtcGetSeconds());
}

TEST_F(ClockTest, SetFromLocalTimeRefusesTimesThatDoNotExist)
{
    RtcSetSeconds(Seconds(2007, 1, 1, 0, 0, 0));
    // 02:30 on 11 March is skipped by the wall clock but exists in standard time. SetLTime takes
    // the fields as standard time: it stores 02:30 without moving it by an hour and clears the DST
    // flag it was given.
    MonTm t = Tm(2007, 3, 11, 2, 30, 0);
    t.tm_isdst = 1;
    EXPECT_EQ(Seconds(2007, 3, 11, 2, 30, 0), m_Clock.SetLTime(&t));
    EXPECT_EQ(0, t.tm_isdst);
    EXPECT_EQ(Seconds(2007, 3, 11, 2, 30, 0), RtcGetSeconds());
    struct Bad { const char* name; MonTm tm; };
    const Bad kBad[] = {
        {"30 February", Tm(2007, 2, 30, 12, 0, 0)},
        {"24:00", Tm(2007, 3, 12, 24, 0, 0)},
        {"minute 60", Tm(2007, 3, 12, 10, 60, 0)},
        {"before 1970", Tm(1960, 3, 12, 10, 0, 0)},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        // SetLTime writes to its argument, as the cleared flag above shows, so it gets a copy of
        // the constant table entry.
        MonTm bad = b.tm;
        EXPECT_EQ(0u, m_Clock.SetLTime(&bad));
        EXPECT_EQ(Seconds(2007, 3, 11, 2, 30, 0), RtcGetSeconds());
    }
    EXPECT_EQ(0u, m_Clock.SetLTime(nullptr));
}

TEST_F(ClockTest, ClockSources)
{
    struct Source { uint8_t set; uint8_t stored; bool sntp; };
    // The order matters because one clock goes through the whole list. 9 and 6 are out of range
    // and are stored as 1; the entries before 5 must see SNTP off, and those after it must still
    // see it on.
    const Source kSources[] = {{9, 1, false}, {6, 1, false}, {2, 2, false}, {5, 5, true}, {3, 3, true}, {0, 0, true}};
    for (const Source& s : kSources) {
        SCOPED_TRACE(testing::Message() << "source " << int(s.set));
        EXPECT_EQ(1, m_Clock.SetClockSource(s.set));
        EXPECT_EQ(s.stored, m_Clock.GetClockSource());
        EXPECT_EQ(s.sntp, m_Clock.IsSntpOn());   // 5 switches SNTP on; nothing switches it off
    }
}

TEST_F(ClockTest, InternetTimeAndTimeFields)
{
    struct Field { const char* name; uint32_t utc; const char* format; int size; const char* text; };
    // A day has 1000 beats and starts at 23:00 UTC. 11:00 UTC is half a day later, hence 500;
    // 22:59:59 is 86399 s in, and 86399 * 1000 / 86400 is cut to 999. The size includes the
    // terminator: "500" needs 4 and "12:34" needs 6, so 3 and 5 give an empty text.
    const Field kFields[] = {
        {"beats at 23:00 UTC", Seconds(2007, 7, 4, 23, 0, 0), "%Q", 50, "0"},
        {"beats at 11:00 UTC", Seconds(2007, 7, 4, 11, 0, 0), "%Q", 50, "500"},
        {"beats ignore the rest", Seconds(2007, 7, 4, 22, 59, 59), "%Q %H", 50, "999"},
        {"beats that do not fit", Seconds(2007, 7, 4, 11, 0, 0), "%Q", 3, ""},
        {"a format goes to strftime2", Seconds(2007, 7, 4, 11, 0, 0), "%H:%M", 50, "12:34"},
        {"a field that does not fit", Seconds(2007, 7, 4, 11, 0, 0), "%H:%M", 5, ""},
    };
    m_Clock.SetTimeZoneOffset(-300);   // beats follow UTC, not the zone
    const MonTm shown = Tm(2007, 7, 4, 12, 34, 0);
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        // Stores the standard time that belongs to the wanted UTC in zone -300. It differs from
        // the 12:34 in shown, so the results tell apart beats, taken from the clock, and other
        // fields, taken from the time passed in.
        RtcSetSeconds(f.utc - 300 * 60);
        char aOut[50];
        const int nLength = m_Clock.GetTimeDateField(0, f.format, aOut, f.size, &shown, false);
        // aOut is not initialised, so the call has to terminate it even when the text does not
        // fit.
        EXPECT_EQ(std::string(f.text), std::string(aOut));
        EXPECT_EQ(int(std::string(f.text).size()), nLength);
    }
    char aOut[8];
    EXPECT_EQ(0, m_Clock.GetTimeDateField(0, nullptr, aOut, sizeof aOut, &shown, false));
    EXPECT_EQ(0, m_Clock.GetTimeDateField(0, "%H", nullptr, sizeof aOut, &shown, false));
    EXPECT_EQ(0, m_Clock.GetTimeDateField(0, "%H", aOut, 0, &shown, false));
}

TEST_F(ClockTest, ZoneNameIsKeptCut)
{
    m_Clock.SetZoneName("Eastern Standard Time");
    EXPECT_STREQ("Eastern Standard Time", m_Clock.GetZoneName());
    // Longer than the name buffer: the kept name is kZoneNameSize - 1 characters, leaving one
    // place for the terminator.
    const std::string sLong(300, 'z');
    m_Clock.SetZoneName(sLong.c_str());
    EXPECT_EQ(std::string(CClock::kZoneNameSize - 1, 'z'), m_Clock.GetZoneName());
    m_Clock.SetZoneName(nullptr);
    EXPECT_STREQ("", m_Clock.GetZoneName());
}
