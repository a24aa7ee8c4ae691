// Scalar dates: a calendar date as one day number, in the proleptic Gregorian calendar, with
// 0001-01-01 as day 1. The daylight-saving rule compares dates this way, and the clock counts its
// seconds from the scalar date of 1970-01-01. Plain 32-bit unsigned arithmetic: the results are
// the same on any host, whatever the width of long or time_t. Years are full (2007, not 107),
// months 1..12, days 1..31. Pure functions; any context.
#pragma once
#include <cstdint>

// 1 for a leap year (divisible by 4, and by 400 when divisible by 100), else 0.
int isleap(uint32_t nYear);

// The scalar date of a day, or 0 when the year is 0, the month is outside 1..12, the day is
// outside 1..31 or the day number would not fit 32 bits (0 is never a valid scalar date). A day
// past the month's end counts on into the next month (31 April is 1 May); valiDate tells whether
// a date exists.
uint32_t ymd_to_scalar(uint32_t nYear, uint32_t nMonth, uint32_t nDay);

// The calendar date of scalar date nScalar. Returns 1, or 0 for scalar date 0 (then nothing is
// written). Any pointer may be null when its field is not wanted.
int scalar_to_ymd(uint32_t nScalar, uint32_t* pnYear, uint32_t* pnMonth, uint32_t* pnDay);

// The scalar date of 1970-01-01, day 0 of the clock's seconds count.
constexpr uint32_t kScalar1970 = 719163;
