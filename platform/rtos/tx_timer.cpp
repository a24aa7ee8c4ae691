// platform/rtos/tx_timer.cpp: application timers. The callback runs in timer context on the CPU
// thread, after initial_ticks and then every reschedule_ticks (0: one-shot); timers expiring at
// the same tick run in the order they were armed.
//
// As on the board's RTOS: activate continues with the ticks left when the timer was deactivated;
// an expired one-shot cannot be activated again until tx_timer_change gives it new ticks;
// tx_timer_change of an active timer changes nothing and still returns TX_SUCCESS.
#include "platform/rtos/tx_internal.h"

void TimerExpired(CKernel& kernel, CCpuLock& lock, TxTimerHost* pTimer)
{
    pTimer->m_nRemaining = pTimer->m_nReschedule;
    if (pTimer->m_nReschedule != 0)
        kernel.Arm(pTimer->m_expiry, pTimer->m_nReschedule);
    // Copied: the callback may delete its own timer.
    void (*pfnExpire)(ULONG) = pTimer->m_pfnExpire;
    const ULONG nInput = pTimer->m_nInput;
    kernel.RunOnCpu(lock, EContext::Timer, [pfnExpire, nInput] { pfnExpire(nInput); });
}

UINT tx_timer_create(TX_TIMER* timer_ptr, const CHAR* name_ptr, VOID (*expiration_function)(ULONG),
                     ULONG expiration_input, ULONG initial_ticks, ULONG reschedule_ticks, UINT auto_activate)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (timer_ptr == nullptr || kernel.m_timers.Find(timer_ptr) != nullptr)
        return TX_TIMER_ERROR;
    if (expiration_function == nullptr)
        return TX_PTR_ERROR;
    if (initial_ticks == 0)
        return TX_TICK_ERROR;
    if (auto_activate > TX_AUTO_ACTIVATE)
        return TX_ACTIVATE_ERROR;
    TxTimerHost* p = kernel.m_timers.Add(timer_ptr);
    p->m_pfnExpire = expiration_function;
    p->m_nInput = expiration_input;
    p->m_nRemaining = initial_ticks;
    p->m_nReschedule = reschedule_ticks;
    p->m_expiry.m_pTimer = p;
    timer_ptr->tx_timer_name = name_ptr;
    if (auto_activate == TX_AUTO_ACTIVATE)
        kernel.Arm(p->m_expiry, initial_ticks);
    return call.Done(TX_SUCCESS);
}

UINT tx_timer_delete(TX_TIMER* timer_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxTimerHost* p = kernel.m_timers.Find(timer_ptr);
    if (p == nullptr)
        return TX_TIMER_ERROR;
    kernel.Disarm(p->m_expiry);
    (void)kernel.m_timers.Take(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_timer_activate(TX_TIMER* timer_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxTimerHost* p = kernel.m_timers.Find(timer_ptr);
    if (p == nullptr)
        return TX_TIMER_ERROR;
    if (p->m_expiry.m_bArmed || p->m_nRemaining == 0)
        return TX_ACTIVATE_ERROR;
    kernel.Arm(p->m_expiry, p->m_nRemaining);
    return call.Done(TX_SUCCESS);
}

UINT tx_timer_deactivate(TX_TIMER* timer_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxTimerHost* p = kernel.m_timers.Find(timer_ptr);
    if (p == nullptr)
        return TX_TIMER_ERROR;
    if (p->m_expiry.m_bArmed) {
        // Due this very tick (an interrupt ran first): one tick left, not an expired one-shot.
        const uint64_t nLeft = p->m_expiry.m_nTick - kernel.Ticks();
        p->m_nRemaining = nLeft > 0 ? ULONG(nLeft) : 1;
        kernel.Disarm(p->m_expiry);
    }
    return call.Done(TX_SUCCESS);
}

UINT tx_timer_change(TX_TIMER* timer_ptr, ULONG initial_ticks, ULONG reschedule_ticks)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxTimerHost* p = call.Kernel().m_timers.Find(timer_ptr);
    if (p == nullptr)
        return TX_TIMER_ERROR;
    if (initial_ticks == 0)
        return TX_TICK_ERROR;
    if (!p->m_expiry.m_bArmed) {
        p->m_nRemaining = initial_ticks;
        p->m_nReschedule = reschedule_ticks;
    }
    return call.Done(TX_SUCCESS);
}
