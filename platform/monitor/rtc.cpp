// platform/monitor/rtc.cpp: the real-time clock model and the monitor's clock services (see
// rtc.h), with the calendar arithmetic they need.
#include "platform/monitor/rtc.h"

#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_api.h"

namespace {

constexpr int kEpochYear = 1970;
constexpr int kTmYearBase = 1900;
constexpr int kLastYear = 2106;            // the seconds counter is 32 bits wide
constexpr int kEpochWeekday = 4;           // 1970-01-01 was a Thursday
constexpr uint32_t kSecondsPerMinute = 60, kSecondsPerHour = 3600, kSecondsPerDay = 86400;
constexpr int kMonthsPerYear = 12, kDaysPerWeek = 7, kDaysPerYear = 365;
constexpr int kHoursPerDay = 24, kMinutesPerHour = 60;

// The clock is s_nBaseSeconds at RTOS tick s_nBaseTick and counts on from there. Each reading
// folds the whole seconds passed into the base, so the 32-bit tick counter may wrap (after 497
// days) between readings without losing time.
uint32_t s_nBaseSeconds = 0;
ULONG s_nBaseTick = 0;
bool s_bAutoDst = false;
// Ticks "elapsed" beyond this mean the tick went backwards: a new kernel started from tick 0.
constexpr ULONG kMaxPlausibleElapsed = 0x80000000u;

bool IsLeapYear(int nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

int DaysInMonth(int nYear, int nMonth)   // nMonth 0..11
{
    static const int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[nMonth] + (nMonth == 1 && IsLeapYear(nYear) ? 1 : 0);
}

// Leap days in the years 1..nYear.
int LeapDaysThrough(int nYear) { return nYear / 4 - nYear / 100 + nYear / 400; }

// Days from 1970-01-01 to January 1st of nYear (nYear >= 1970).
uint32_t DaysBeforeYear(int nYear)
{
    return uint32_t(kDaysPerYear * (nYear - kEpochYear) + LeapDaysThrough(nYear - 1) -
                    LeapDaysThrough(kEpochYear - 1));
}

int DaysBeforeMonth(int nYear, int nMonth)
{
    int nDays = 0;
    for (int m = 0; m < nMonth; ++m)
        nDays += DaysInMonth(nYear, m);
    return nDays;
}

void ToCalendar(uint32_t nSeconds, MonTm& tm)
{
    const uint32_t nDays = nSeconds / kSecondsPerDay;
    const uint32_t nTimeOfDay = nSeconds % kSecondsPerDay;
    tm.tm_hour = int(nTimeOfDay / kSecondsPerHour);
    tm.tm_min = int(nTimeOfDay % kSecondsPerHour / kSecondsPerMinute);
    tm.tm_sec = int(nTimeOfDay % kSecondsPerMinute);
    tm.tm_wday = int((nDays + kEpochWeekday) % kDaysPerWeek);

    // A year is at most 366 days, so this guess is never late and at most one year early.
    int nYear = kEpochYear + int(nDays / (kDaysPerYear + 1));
    while (DaysBeforeYear(nYear + 1) <= nDays)
        ++nYear;
    int nDayOfYear = int(nDays - DaysBeforeYear(nYear));
    tm.tm_year = nYear - kTmYearBase;
    tm.tm_yday = nDayOfYear;
    int nMonth = 0;
    while (nDayOfYear >= DaysInMonth(nYear, nMonth))
        nDayOfYear -= DaysInMonth(nYear, nMonth++);
    tm.tm_mon = nMonth;
    tm.tm_mday = nDayOfYear + 1;
    tm.tm_isdst = 0;
}

bool InRange(int nValue, int nLow, int nHigh) { return nValue >= nLow && nValue <= nHigh; }

// Returns 1 and the seconds of a valid date and time, or 0 (a field out of range, or a time the
// 32-bit counter cannot hold). The weekday, day of the year and DST fields are not inputs.
int FromCalendar(const MonTm& tm, uint32_t& nSeconds)
{
    const int nYear = tm.tm_year + kTmYearBase;
    if (!InRange(nYear, kEpochYear, kLastYear) || !InRange(tm.tm_mon, 0, kMonthsPerYear - 1) ||
        !InRange(tm.tm_hour, 0, kHoursPerDay - 1) || !InRange(tm.tm_min, 0, kMinutesPerHour - 1) ||
        !InRange(tm.tm_sec, 0, int(kSecondsPerMinute) - 1))
        return 0;
    if (!InRange(tm.tm_mday, 1, DaysInMonth(nYear, tm.tm_mon)))
        return 0;
    const uint64_t nDays = uint64_t(DaysBeforeYear(nYear)) + DaysBeforeMonth(nYear, tm.tm_mon) + (tm.tm_mday - 1);
    const uint64_t nTotal = nDays * kSecondsPerDay + uint64_t(tm.tm_hour) * kSecondsPerHour +
                            uint64_t(tm.tm_min) * kSecondsPerMinute + uint64_t(tm.tm_sec);
    if (nTotal > UINT32_MAX)
        return 0;
    nSeconds = uint32_t(nTotal);
    return 1;
}

uint32_t Now(void)
{
    const ULONG nTick = tx_time_get();
    const ULONG nElapsed = nTick - s_nBaseTick;
    if (nElapsed >= kMaxPlausibleElapsed) {
        s_nBaseTick = nTick;   // the time before the new kernel's first reading is not counted
        return s_nBaseSeconds;
    }
    const ULONG nSeconds = nElapsed / TX_TIMER_TICKS_PER_SECOND;
    s_nBaseSeconds += nSeconds;
    s_nBaseTick += nSeconds * TX_TIMER_TICKS_PER_SECOND;
    return s_nBaseSeconds;
}

void SetSeconds(uint32_t nSeconds)
{
    s_nBaseSeconds = nSeconds;
    s_nBaseTick = tx_time_get();
}

}  // namespace

void RtcSetSeconds(uint32_t nSeconds) { SetSeconds(nSeconds); }
uint32_t RtcGetSeconds(void) { return Now(); }
bool RtcAutoDstEnabled(void) { return s_bAutoDst; }

void RtcBreakDown(uint32_t nSeconds, MonTm* pTime)
{
    if (pTime != nullptr)
        ToCalendar(nSeconds, *pTime);
}

// 0 with the clock's local standard time in *pTime (tm_isdst 0), or -1 for a null pointer.
int MonGetTime(MonTm* pTime)
{
    if (pTime == nullptr)
        return -1;
    ToCalendar(Now(), *pTime);
    return 0;
}

// 0 when the clock was set to *pTime (local standard time; tm_wday, tm_yday and tm_isdst are
// ignored), or -1 for a null pointer or a field out of range, with the clock unchanged.
int MonSetTime(const MonTm* pTime)
{
    uint32_t nSeconds = 0;
    if (pTime == nullptr || !FromCalendar(*pTime, nSeconds))
        return -1;
    SetSeconds(nSeconds);
    return 0;
}

// Stores the automatic daylight-saving flag (nonzero = on); returns 0.
int MonEnads(int nEnable)
{
    s_bAutoDst = nEnable != 0;
    return 0;
}
