// Day numbers of the calendar (see DAYNUM.h).
#include "peripherals/DAYNUM.h"

#include "peripherals/SCALDATE.h"

namespace {

constexpr uint32_t kDaysPerWeek = 7;
constexpr uint32_t kMonthsPerYear = 12;
constexpr int kMaxMonthDay = 31;
constexpr uint32_t kSecondsPerMinute = 60, kMinutesPerHour = 60, kHoursPerDay = 24;
constexpr uint32_t kSecondsPerHour = kSecondsPerMinute * kMinutesPerHour;
constexpr uint32_t kSecondsPerDay = kSecondsPerHour * kHoursPerDay;
constexpr int kTmYearBase = 1900;   // tm_year counts from it; tm_mon counts months from 0
constexpr int kFirstYear = 1970, kLastYear = 2106;   // the 32-bit seconds count

bool InRange(int nValue, int nLow, int nHigh) { return nValue >= nLow && nValue <= nHigh; }

}  // namespace

uint32_t days_in_month(uint32_t nYear, uint32_t nMonth)
{
    static const uint8_t kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > kMonthsPerYear)
        return 0;
    // The month test above keeps the index within 0..11. February adds isleap's result to its 28
    // days, so February 2000 has 29.
    return kDays[nMonth - 1] + (nMonth == 2 ? uint32_t(isleap(nYear)) : 0);
}

int valiDate(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    // A month outside 1..12 has length 0, so no day can pass and the month needs no test of its
    // own.
    return nYear >= 1 && nDay >= 1 && nDay <= days_in_month(nYear, nMonth) ? 1 : 0;
}

uint32_t dow(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    return ymd_to_scalar(nYear, nMonth, nDay) % kDaysPerWeek;
}

void seconds_to_tm(uint64_t nSeconds, MonTm* pOut)
{
    if (pOut == nullptr)
        return;
    // The count splits into whole days and a rest: 90061 is 1 day and 3661 seconds, which gives
    // 1970-01-02 01:01:01. The division runs in 64 bits, before the narrowing.
    const uint32_t nScalar = uint32_t(kScalar1970 + nSeconds / kSecondsPerDay);
    const uint32_t nTimeOfDay = uint32_t(nSeconds % kSecondsPerDay);
    uint32_t nYear = 0, nMonth = 0, nDay = 0;
    (void)scalar_to_ymd(nScalar, &nYear, &nMonth, &nDay);   // never 0: the scalar is past 1970
    pOut->tm_year = int(nYear) - kTmYearBase;
    pOut->tm_mon = int(nMonth) - 1;
    pOut->tm_mday = int(nDay);
    pOut->tm_hour = int(nTimeOfDay / kSecondsPerHour);
    pOut->tm_min = int(nTimeOfDay / kSecondsPerMinute % kMinutesPerHour);
    pOut->tm_sec = int(nTimeOfDay % kSecondsPerMinute);
    pOut->tm_wday = int(nScalar % kDaysPerWeek);
    // Counted from 1 January of the same year, which is day 0.
    pOut->tm_yday = int(nScalar - ymd_to_scalar(nYear, 1, 1));
    pOut->tm_isdst = 0;
}

int tm_to_seconds(const MonTm* pTime, uint32_t* pnSeconds)
{
    if (pTime == nullptr || pnSeconds == nullptr)
        return 0;
    const MonTm& t = *pTime;
    // These tests come before the casts to unsigned below, where a negative field would turn into
    // a huge value. tm_year may be 70..206.
    if (!InRange(t.tm_year, kFirstYear - kTmYearBase, kLastYear - kTmYearBase) ||
        !InRange(t.tm_mon, 0, int(kMonthsPerYear) - 1) ||
        !InRange(t.tm_mday, 1, kMaxMonthDay) || !InRange(t.tm_hour, 0, int(kHoursPerDay) - 1) ||
        !InRange(t.tm_min, 0, int(kMinutesPerHour) - 1) || !InRange(t.tm_sec, 0, int(kSecondsPerMinute) - 1))
        return 0;
    const uint32_t nYear = uint32_t(t.tm_year + kTmYearBase), nMonth = uint32_t(t.tm_mon + 1);
    const uint32_t nDay = uint32_t(t.tm_mday);
    // The range test lets day 31 through for every month; 31 April is refused here.
    if (!valiDate(nYear, nMonth, nDay))
        return 0;
    const uint64_t nDays = ymd_to_scalar(nYear, nMonth, nDay) - kScalar1970;
    // Summed in 64 bits because the year 2106 is accepted whole: 2106-02-07 06:28:16 gives
    // 4294967296, which 32 bits would wrap to 0. On any refusal *pnSeconds keeps its old value.
    const uint64_t nSeconds = nDays * kSecondsPerDay + uint64_t(t.tm_hour) * kSecondsPerHour +
                              uint64_t(t.tm_min) * kSecondsPerMinute + uint64_t(t.tm_sec);
    if (nSeconds > UINT32_MAX)
        return 0;
    *pnSeconds = uint32_t(nSeconds);
    return 1;
}
