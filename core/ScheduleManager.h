// The schedule entries and the controller's half-second heartbeat thread "Schedule Task".
// Provisional: the thread, its timer and its event flags run and kick the watchdog through the
// display's heartbeat; the entries, the built-in jobs and the schedule files come with the
// schedules' own work.
#pragma once
#include "platform/rtos/tx_api.h"

class CScheduleManager {
public:
    CScheduleManager() = default;
    CScheduleManager(const CScheduleManager&) = delete;
    CScheduleManager& operator=(const CScheduleManager&) = delete;
    virtual ~CScheduleManager() = default;

    // Starts the thread and its timer; 1 ok, 0 when an RTOS object cannot be created (logged).
    int Initialize(void);
    void ScheduleThreadProc(void);

    TX_MUTEX m_Mutex;   // "ScheduleManagerMutex", created at start-up

private:
    friend void schedule_timer_expiration_callback(ULONG nId);
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "SCHEDULE_EVENT_FLAGS": 0x1 = run one pass
    TX_THREAD m_Thread;                  // "Schedule Task"
    TX_TIMER m_Timer;                    // "Schedule Timer"
};
