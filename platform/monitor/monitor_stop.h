// How the monitor ends a run: a restart (mon_restart, or mon_appexit: the firmware returning to
// the monitor, which starts the board again as the board's monitor does) or a watchdog expiry.
// The board has no "exit": every stop restarts it. The monitor records what happened and halts
// the RTOS kernel; the host program then re-executes itself on the same flash image, and tests
// read the record instead.
#pragma once
#include <cstdint>

enum class EMonStop : int { None = 0, Restart, Watchdog };

struct MonStopRecord {
    EMonStop m_eKind = EMonStop::None;
    int m_nValue = 0;          // mon_restart's reason or mon_appexit's code; 0 for the watchdog
    uint32_t m_nCount = 0;     // stops recorded since the last MonStopReset
};

// What the host program does at a stop instead of halting the kernel (re-execute itself);
// null (the default, and what tests use) halts the kernel so the test can read the record.
typedef void (*MonStopHandler)(EMonStop eKind, int nValue);
void MonSetStopHandler(MonStopHandler pfnHandler);

// Records a stop and hands it to the stop handler or halts the kernel; the calling thread does not return. Off the CPU (no kernel
// running) it only records. Used by restart.cpp and watchdog.cpp.
void MonStop(EMonStop eKind, int nValue);
MonStopRecord MonLastStop(void);
void MonStopReset(void);
