// platform/monitor/rtc.h: the board's battery-backed real-time clock. It holds local standard
// time as seconds since 1970-01-01 00:00 (counted as if it were UTC: no zone, no daylight saving)
// and runs on RTOS time: the seconds set plus the ticks elapsed since (tx_time_get) / 100, so a
// virtual-time test moves it with the kernel's time and it costs nothing per tick. The monitor's
// clock services (MonGetTime, MonSetTime, MonEnads in monitor.h) read and set it as a broken-down
// MonTm; the calendar is our own, valid from 1970 to 2106-02-07 06:28:15, independent of the
// host's time zone and time_t.
//
// A kernel start resets the RTOS tick: a reading that finds the tick behind the clock's base takes
// the new tick as the base (the clock then goes on from the value it had), so tests set the clock
// after TxHostStart. The firmware never sets the RTOS tick; tx_time_set would move this clock too.
//
// Calling context: any (threads, interrupt handlers, the host program and tests off the CPU);
// nothing blocks. In a thread, a reading is an RTOS call and so a switch point.
#pragma once
#include <cstdint>

struct MonTm;

// The start value at boot, or the value carried over a restart; the second starts afresh.
void RtcSetSeconds(uint32_t nSeconds);
uint32_t RtcGetSeconds(void);
// The automatic daylight-saving flag MonEnads stores. The model never shifts the hour itself.
bool RtcAutoDstEnabled(void);
// nSeconds since 1970-01-01 00:00 broken down by the clock's own calendar (tm_isdst 0), for the
// node models that report a time of their own (the GPS node). Does nothing for a null pointer.
void RtcBreakDown(uint32_t nSeconds, MonTm* pTime);
