// The daylight-saving rule and its test (see ISDST.h).
#include "peripherals/ISDST.h"

#include "peripherals/DAYNUM.h"
#include "peripherals/SCALDATE.h"

namespace {

constexpr uint32_t kMonthsPerYear = 12;
constexpr uint32_t kMaxMonthDay = 31;
constexpr uint32_t kDaysPerWeek = 7;
constexpr uint32_t kLastHour = 23;
constexpr uint32_t kLastStopHour = 24;   // the configuration's end of day, 24:00 daylight time
constexpr uint32_t kLastWeekday = 6;
constexpr uint32_t kFixedWindows = 4;    // days 1-7, 8-14, 15-21, 22-28
constexpr uint32_t kLastWindow = 5;      // the last seven days of the month

uint32_t WindowOfDay(uint32_t nDay)
{
    return nDay > kFixedWindows * kDaysPerWeek ? kLastWindow : (nDay - 1) / kDaysPerWeek + 1;
}

// The date-time text: six digit groups of at most six digits each.
constexpr int kMaxGroupDigits = 6;
constexpr int kGroups = 6;
constexpr int kYearFirstDigits = 3;   // a first group this long is a year

}  // namespace

// The rule (local standard time), with the default that applies until the configuration sets one.
static uint32_t DST_start_mo = 3;
static uint32_t DST_start_dt = 8;
static uint32_t DST_start_hr = 2;
static uint32_t DST_start_dy = 0;
static uint32_t DST_start_week = 2;
static uint32_t DST_stop_mo = 11;
static uint32_t DST_stop_dt = 1;
static uint32_t DST_stop_hr = 1;
static uint32_t DST_stop_dy = 0;
static uint32_t DST_stop_week = 1;

int SetDSTDates(uint32_t nStartMonth, uint32_t nStartDay, uint32_t nStartHour, uint32_t nStartWeekday,
                uint32_t nStopMonth, uint32_t nStopDay, uint32_t nStopHour, uint32_t nStopWeekday)
{
    const auto Month = [](uint32_t n) { return n >= 1 && n <= kMonthsPerYear; };
    const auto Day = [](uint32_t n) { return n >= 1 && n <= kMaxMonthDay; };
    if (!Month(nStartMonth) || !Month(nStopMonth) || nStartMonth == nStopMonth || !Day(nStartDay) ||
        !Day(nStopDay) || nStartHour > kLastHour || nStopHour > kLastStopHour || nStartWeekday > kLastWeekday ||
        nStopWeekday > kLastWeekday)
        return 0;
    DST_start_mo = nStartMonth;
    DST_start_dt = nStartDay;
    DST_start_hr = nStartHour;
    DST_start_dy = nStartWeekday;
    DST_start_week = WindowOfDay(nStartDay);
    DST_stop_mo = nStopMonth;
    DST_stop_dt = nStopDay;
    // The stop hour is daylight time; one hour less is standard time. Midnight daylight time lies
    // on the day before, which the rule cannot name: such a period ends at 00:00 standard time.
    DST_stop_hr = nStopHour > 0 ? nStopHour - 1 : 0;
    DST_stop_dy = nStopWeekday;
    DST_stop_week = WindowOfDay(nStopDay);
    return 1;
}

int CheckWeek(uint32_t nWindow, uint32_t nDay, uint32_t nMonthLength, uint32_t* pnDaysLeft)
{
    if (nWindow < 1 || nWindow > kLastWindow)
        return -1;
    const uint32_t nLast = nWindow == kLastWindow ? nMonthLength : nWindow * kDaysPerWeek;
    const uint32_t nFirst = nLast + 1 - kDaysPerWeek;
    if (nDay < nFirst)
        return -1;
    if (nDay > nLast)
        return 1;
    if (pnDaysLeft)
        *pnDaysLeft = nLast - nDay;
    return 0;
}

int CheckDayOfWeek(uint32_t nTargetWeekday, uint32_t nWeekday, uint32_t nDaysLeft)
{
    if (nWeekday == nTargetWeekday)
        return 0;
    const uint32_t nUntil =
        nTargetWeekday > nWeekday ? nTargetWeekday - nWeekday : kDaysPerWeek - (nWeekday - nTargetWeekday);
    return nUntil > nDaysLeft ? 1 : -1;
}

namespace {

// The shared form of UpdateStartDate and UpdateStopDate.
int UpdateTransitionDate(uint32_t nWindow, uint32_t nTargetWeekday, uint32_t nWeekday, uint32_t nDay,
                         uint32_t nMonthLength, uint32_t& nTransitionDay)
{
    uint32_t nDaysLeft = 0;
    int nWhere = CheckWeek(nWindow, nDay, nMonthLength, &nDaysLeft);
    if (nWhere == 0)
        nWhere = CheckDayOfWeek(nTargetWeekday, nWeekday, nDaysLeft);
    if (nWhere == 0)
        nTransitionDay = nDay;
    return nWhere;
}

}  // namespace

int UpdateStartDate(uint32_t nWeekday, uint32_t nDay, uint32_t nMonthLength)
{
    return UpdateTransitionDate(DST_start_week, DST_start_dy, nWeekday, nDay, nMonthLength, DST_start_dt);
}

int UpdateStopDate(uint32_t nWeekday, uint32_t nDay, uint32_t nMonthLength)
{
    return UpdateTransitionDate(DST_stop_week, DST_stop_dy, nWeekday, nDay, nMonthLength, DST_stop_dt);
}

int isDST(uint32_t nYear, uint32_t nMonth, uint32_t nDay, uint32_t nWeekday, uint32_t nHour)
{
    if (!valiDate(nYear, nMonth, nDay) || nWeekday > kLastWeekday || nHour > kLastHour)
        return -1;
    const uint32_t nToday = ymd_to_scalar(nYear, nMonth, nDay);
    uint32_t nStartYear = nYear, nStopYear = nYear;
    if (DST_start_mo > DST_stop_mo) {   // the period spans the new year
        if (nMonth <= DST_stop_mo)
            nStartYear = nYear - 1;
        if (nMonth >= DST_start_mo)
            nStopYear = nYear + 1;
    }
    const uint32_t nMonthLength = days_in_month(nYear, nMonth);
    if (nMonth == DST_start_mo) {
        const int nWhere = UpdateStartDate(nWeekday, nDay, nMonthLength);
        if (nWhere != 0)
            return nWhere > 0 ? 1 : 0;
    } else if (nMonth == DST_stop_mo) {
        const int nWhere = UpdateStopDate(nWeekday, nDay, nMonthLength);
        if (nWhere != 0)
            return nWhere > 0 ? 0 : 1;
    }
    // Months strictly inside or outside the period compare with the stored days, which only shape
    // the comparison: any day of such a month lies on the same side of both transitions.
    const uint32_t nStart = ymd_to_scalar(nStartYear, DST_start_mo, DST_start_dt);
    const uint32_t nStop = ymd_to_scalar(nStopYear, DST_stop_mo, DST_stop_dt);
    if (nStart < nToday && nToday < nStop)
        return 1;
    if (nToday == nStart && nHour >= DST_start_hr)
        return 1;
    return nToday == nStop && nHour < DST_stop_hr ? 1 : 0;
}

int ParseTimeString(MonTm* pTime, const char* pText)
{
    if (pTime == nullptr || pText == nullptr)
        return 0;
    pTime->tm_isdst = 0;
    int aGroup[kGroups] = {};
    int nFirstDigits = 0;
    const char* p = pText;
    for (int g = 0; g < kGroups; ++g) {
        int nDigits = 0;
        while (nDigits < kMaxGroupDigits && *p >= '0' && *p <= '9') {
            aGroup[g] = aGroup[g] * 10 + (*p++ - '0');
            ++nDigits;
        }
        if (g == 0)
            nFirstDigits = nDigits;
        if (*p != '\0')   // the separator; the end of the text ends every later group too
            ++p;
    }
    const bool bYearFirst = nFirstDigits >= kYearFirstDigits;
    pTime->tm_year = bYearFirst ? aGroup[0] : aGroup[2];
    pTime->tm_mon = bYearFirst ? aGroup[1] : aGroup[0];
    pTime->tm_mday = bYearFirst ? aGroup[2] : aGroup[1];
    pTime->tm_hour = aGroup[3];
    pTime->tm_min = aGroup[4];
    pTime->tm_sec = aGroup[5];
    return 1;
}
