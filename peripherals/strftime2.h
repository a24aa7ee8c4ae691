// strftime2: formats a broken-down time for the time and date fields of messages. The standard
// conversions (English names) plus three that message authors use: a case modifier ('@' upper,
// '$' lower case for the names of %a %A %b %B %p), '#' for numbers without leading zeros, and a
// flag that drops the leading zero of the day of the month. Pure; any context.
//
//   %a %A  day name, 3 letters / full      %b %B  month name, 3 letters / full
//   %c     "%a %b %d %H:%M:%S %Y"          %x "%a %b %d %Y"      %X "%H:%M:%S"
//   %d     day 01-31 (1-31 with bNoDayPadding)                   %j day of the year 001-366
//   %H %I  hour 00-23 / 01-12   %M minute   %S second   %m month 01-12   %p AM / PM
//   %U %W  week of the year, weeks from Sunday / Monday, 2 digits       %w weekday 0-6
//   %y %Y  year in the century, 2 digits / full year                   %Z nothing   %% '%'
// Any other conversion ends the text there. The composite conversions use no day flag.
#pragma once
#include <cstdint>

#include "platform/monitor/mon_types.h"

// Writes the text and its NUL into pOut, never more than nSize bytes in all. Returns the length
// (without the NUL), or 0 when pFormat or pTime is null, nSize is 0 or the text with its NUL does
// not fit; pOut then holds an empty text (when nSize > 0). Weekday and month fields outside their
// range are clamped to the nearest name.
uint32_t strftime2(char* pOut, uint32_t nSize, const char* pFormat, const MonTm* pTime, bool bNoDayPadding);
