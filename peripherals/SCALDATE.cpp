// Scalar dates (see SCALDATE.h).
#include "peripherals/SCALDATE.h"

namespace {

constexpr uint32_t kMonthsPerYear = 12;
constexpr uint32_t kMaxDay = 31;
constexpr uint64_t kDaysPerYear = 365;
constexpr uint64_t kDaysPer400Years = 146097;

// Days in the years 1..nYear, wide enough for every 32-bit year.
uint64_t days_through_year(uint64_t nYear) { return nYear * kDaysPerYear + nYear / 4 - nYear / 100 + nYear / 400; }

// Days before the first of nMonth (1..12) as if February had 30 days; scalar_of takes off the
// two (in a leap year one) days February lacks for the months after it.
uint32_t days_before_month(uint32_t nMonth) { return (3057 * nMonth - 3007) / 100; }

// The day number of a date whose month and day are in range, without the 32-bit limit.
uint64_t scalar_of(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    uint64_t nScalar = nDay + days_before_month(nMonth) + days_through_year(nYear - 1);
    if (nMonth > 2)
        nScalar -= isleap(nYear) ? 1 : 2;
    return nScalar;
}

}  // namespace

int isleap(uint32_t nYear)
{
    if (nYear % 400 == 0)
        return 1;
    if (nYear % 4 != 0)
        return 0;
    return nYear % 100 != 0 ? 1 : 0;
}

uint32_t ymd_to_scalar(uint32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    if (nYear == 0 || nMonth < 1 || nMonth > kMonthsPerYear || nDay < 1 || nDay > kMaxDay)
        return 0;
    const uint64_t nScalar = scalar_of(nYear, nMonth, nDay);
    return nScalar <= UINT32_MAX ? uint32_t(nScalar) : 0;   // past the last 32-bit day number
}

int scalar_to_ymd(uint32_t nScalar, uint32_t* pnYear, uint32_t* pnMonth, uint32_t* pnDay)
{
    if (nScalar == 0)
        return 0;
    // An estimate from the mean year length, at most a year off, then corrected.
    uint32_t nYear = uint32_t(uint64_t(nScalar) * 400 / kDaysPer400Years) + 1;
    while (nYear > 1 && days_through_year(nYear - 1) >= nScalar)
        --nYear;
    while (days_through_year(nYear) < nScalar)
        ++nYear;
    uint32_t nMonth = kMonthsPerYear;
    while (nMonth > 1 && scalar_of(nYear, nMonth, 1) > nScalar)
        --nMonth;
    if (pnYear)
        *pnYear = nYear;
    if (pnMonth)
        *pnMonth = nMonth;
    if (pnDay)
        *pnDay = uint32_t(nScalar - scalar_of(nYear, nMonth, 1) + 1);
    return 1;
}
