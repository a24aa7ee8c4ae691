// The thread-priority events of the timer scheduler (see timer_events.h).
#include "core/timer_events.h"

#include "comm/UDPDriver.h"
#include "core/globals.h"
#include "core/monlib.h"

void use_alt_priority::execute(void)
{
    mon_printf("alternate\r\n");
    g_Comm.UseAlternatePriority();
    g_Display.UseAlternatePriority();
    udp_use_alt_priority();
}

void use_original_priority::execute(void)
{
    mon_printf("primary\r\n");
    g_Comm.UseOriginalPriority();
    g_Display.UseOriginalPriority();
    udp_use_original_priority();
}

uint32_t queue_thread_priorities(bool bAlternate)
{
    // Tested before the allocation, so no event is created without a scheduler to own it.
    if (scheduler == nullptr)
        return 0;
    // The casts give both branches the common type that the conditional operator needs. Nothing is
    // deleted here, because add destroys an event it refuses.
    timer_event* pEvent = bAlternate ? static_cast<timer_event*>(new use_alt_priority)
                                     : static_cast<timer_event*>(new use_original_priority);
    return scheduler->add(pEvent, kThreadPriorityDelayTicks, false);
}
