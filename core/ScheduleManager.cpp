#include "core/ScheduleManager.h"

#include "core/globals.h"

namespace {

constexpr ULONG kPassFlag = 0x1;
constexpr ULONG kStackSize = 2048;
constexpr UINT kPriority = 14;
constexpr ULONG kTimerId = 12345;
constexpr ULONG kPassTicks = 50;   // half a second
constexpr int kLogRtosError = 11;

void ScheduleThreadEntry(ULONG) { g_ScheduleManager.ScheduleThreadProc(); }

}  // namespace

void schedule_timer_expiration_callback(ULONG)
{
    (void)tx_event_flags_set(&g_ScheduleManager.m_EventFlags, kPassFlag, TX_OR);
}

int CScheduleManager::Initialize(void)
{
    if (tx_event_flags_create(&m_EventFlags, "SCHEDULE_EVENT_FLAGS") != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_event_flags_create SCHEDULE ERROR");
        return 0;
    }
    VOID* pStack = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pStack, kStackSize, TX_NO_WAIT) != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_byte_allocate SCHEDULE ERROR");
        return 0;
    }
    if (tx_thread_create(&m_Thread, "Schedule Task", ScheduleThreadEntry, 0, pStack, kStackSize, kPriority,
                         kPriority, TX_NO_TIME_SLICE, TX_AUTO_START) != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_thread_create SCHEDULE ERROR");
        return 0;
    }
    if (tx_timer_create(&m_Timer, "Schedule Timer", schedule_timer_expiration_callback, kTimerId, kPassTicks,
                        kPassTicks, TX_AUTO_ACTIVATE) != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_timer_create SCHEDULE ERROR");
        return 0;
    }
    return 1;
}

void CScheduleManager::ScheduleThreadProc(void)
{
    for (;;) {
        ULONG nActual = 0;
        if (tx_event_flags_get(&m_EventFlags, kPassFlag, TX_OR_CLEAR, &nActual, TX_WAIT_FOREVER) != TX_SUCCESS)
            continue;
        g_Display.Heartbeat();
    }
}
