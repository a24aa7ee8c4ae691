// Building a broken-down clock time for tests, from a calendar date (month 1..12).
#pragma once
#include "platform/monitor/mon_types.h"

namespace j4test {

inline MonTm Tm(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    MonTm t = {};
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    return t;
}

}  // namespace j4test
