// Day numbers of the calendar: whether a date exists, the day of the week, and the clock's
// seconds count (seconds since 1970-01-01 00:00, counted without zone or daylight saving) to and
// from a broken-down time. Built on the scalar dates of SCALDATE.h, never on the host's time
// functions, so the results do not depend on the host's time zone or the width of time_t; the
// 32-bit count reaches 2106-02-07 06:28:15. Pure functions; any context.
#pragma once
#include <cstdint>

#include "platform/monitor/mon_types.h"

// The length of month nMonth (1..12) of a full year, or 0 for another month.
uint32_t days_in_month(uint32_t nYear, uint32_t nMonth);

// 1 when the date exists (month 1..12, day 1..the month's length, year 1 or later), else 0.
int valiDate(uint32_t nYear, uint32_t nMonth, uint32_t nDay);

// The day of the week, 0 Sunday .. 6 Saturday (the scalar date mod 7). Meaningful for a valid date.
uint32_t dow(uint32_t nYear, uint32_t nMonth, uint32_t nDay);

// Breaks nSeconds since 1970-01-01 00:00 down into *pOut, with the weekday and the day of the year
// (tm_isdst 0). 64 bits wide so that a count just past the 32-bit range (the wall time an hour
// ahead of the last standard second) still breaks down. Does nothing for a null pointer.
void seconds_to_tm(uint64_t nSeconds, MonTm* pOut);

// The seconds since 1970-01-01 00:00 of a broken-down time (tm_wday, tm_yday and tm_isdst are
// not inputs). Returns 1 with *pnSeconds set, or 0 when a field is out of range (a day the month
// does not have, 24:00, a 60th second) or the time lies outside 1970..2106-02-07 06:28:15.
[[nodiscard]] int tm_to_seconds(const MonTm* pTime, uint32_t* pnSeconds);
