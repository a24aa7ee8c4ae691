// The daylight-saving (DST) rule and its test: whether a local standard date and hour lie in the
// DST period, for a rule "from weekday W of week window N of month M, hour H, to weekday W' of
// window N' of month M', hour H'" (both hemispheres: a period may span the new year), and the
// parser of the date-time texts with which the configuration gives the rule.
//
// The rule is module state, set once by the configuration reader (or left at its default, the
// second Sunday of March 02:00 to the first Sunday of November 02:00 daylight time); isDST itself
// rewrites only the two transition days, each time it is asked about a day of a transition
// window. Callers on several threads use it without a lock: concurrent calls for the same year
// write the same values.
//
// Week windows: 1 days 1-7, 2 days 8-14, 3 days 15-21, 4 days 22-28, and 5 the last seven days of
// the month, so that window 5 names the month's last such weekday ("the last Sunday of March").
#pragma once
#include <cstdint>

#include "platform/monitor/mon_types.h"

// The rule, in local standard time. A transition day of month 1..12 (1..31; it selects the week
// window), a weekday 0 Sunday .. 6 Saturday, a start hour 0..23 from which the start day is in
// DST, and a stop hour 0..24 as the configuration gives it (daylight time; the stop day leaves DST
// from standard hour stopHour - 1, and a stop hour of 0 is taken as 1, the earliest the rule can
// express). Returns 1 when stored, or 0 when a value is out of range or both months are the same;
// then the rule in force is kept.
[[nodiscard]] int SetDSTDates(uint32_t nStartMonth, uint32_t nStartDay, uint32_t nStartHour, uint32_t nStartWeekday,
                              uint32_t nStopMonth, uint32_t nStopDay, uint32_t nStopHour, uint32_t nStopWeekday);

// 1 when the date and hour (local standard time, hour 0..23, weekday 0..6 as the date's own) lie
// in the DST period, 0 when not, -1 when the date does not exist or the hour or weekday is out of
// range.
int isDST(uint32_t nYear, uint32_t nMonth, uint32_t nDay, uint32_t nWeekday, uint32_t nHour);

// Where a day lies against week window nWindow (1..5) of a month of nMonthLength days: -1 before
// the window (and for a window outside 1..5), 1 after it, 0 inside with *pnDaysLeft := the last
// day of the window - day.
int CheckWeek(uint32_t nWindow, uint32_t nDay, uint32_t nMonthLength, uint32_t* pnDaysLeft);

// For a day inside its window: 0 when its weekday is the target, 1 when the target weekday of
// this window has passed, -1 when it is still to come (within the nDaysLeft days left).
int CheckDayOfWeek(uint32_t nTargetWeekday, uint32_t nWeekday, uint32_t nDaysLeft);

// CheckWeek and CheckDayOfWeek against the start (stop) window and weekday; when both are 0 the
// day is the transition day and becomes the rule's start (stop) day. Returns -1, 0 or 1 as they do.
int UpdateStartDate(uint32_t nWeekday, uint32_t nDay, uint32_t nMonthLength);
int UpdateStopDate(uint32_t nWeekday, uint32_t nDay, uint32_t nMonthLength);

// Parses a date-time text, month/day/year or year/month/day, then hour:minute:second, with any
// single non-digit separators; missing trailing groups read as 0. tm_mon gets the month as
// written (1..12, not 0-based) and tm_year the full year; tm_isdst := 0; tm_wday and tm_yday are
// left alone. Returns 1, or 0 for a null pointer (nothing written).
int ParseTimeString(MonTm* pTime, const char* pText);
