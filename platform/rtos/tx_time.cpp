// platform/rtos/tx_time.cpp: the tick clock the firmware reads (10 ms ticks, wrapping at 2^32).
// tx_time_set moves only what tx_time_get reports; timeouts and timers run on undisturbed.
#include "platform/rtos/tx_internal.h"

ULONG tx_time_get(VOID)
{
    CCall call;
    const ULONG nNow = ULONG(call.Kernel().Ticks()) + call.Kernel().m_nTimeOffset;
    (void)call.Done(TX_SUCCESS);
    return nNow;
}

VOID tx_time_set(ULONG new_time)
{
    CCall call;
    if (call.Refused())
        return;
    call.Kernel().m_nTimeOffset = new_time - ULONG(call.Kernel().Ticks());
    (void)call.Done(TX_SUCCESS);
}
