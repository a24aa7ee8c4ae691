// platform/rtos/tx_event_flags.cpp: event flag groups of 32 flags.
//
// A set wakes every waiter whose request the flags now satisfy, first come first served; each
// waiter's clear (TX_AND_CLEAR, TX_OR_CLEAR) is applied as it is woken, so a later waiter sees the
// flags an earlier one left. *actual_flags_ptr is written only on success: the flags as they
// were when the request was satisfied, before its clear.
#include "platform/rtos/tx_internal.h"

namespace {

constexpr UINT kClearBit = 1;   // TX_OR_CLEAR and TX_AND_CLEAR
constexpr UINT kAndBit = 2;     // TX_AND and TX_AND_CLEAR

bool Satisfied(ULONG nCurrent, ULONG nRequested, UINT nOption)
{
    return (nOption & kAndBit) != 0 ? (nCurrent & nRequested) == nRequested : (nCurrent & nRequested) != 0;
}

// Takes a satisfied request: returns the flags that satisfied it and applies its clear.
ULONG Consume(TxEventFlagsHost* p, ULONG nRequested, UINT nOption)
{
    const ULONG nActual = p->m_nCurrent;
    if ((nOption & kClearBit) != 0)
        p->m_nCurrent &= ~nRequested;
    p->m_pBlock->tx_event_flags_group_current = p->m_nCurrent;
    return nActual;
}

}  // namespace

UINT tx_event_flags_create(TX_EVENT_FLAGS_GROUP* group_ptr, const CHAR* name_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (group_ptr == nullptr || kernel.m_eventFlags.Find(group_ptr) != nullptr)
        return TX_GROUP_ERROR;
    (void)kernel.m_eventFlags.Add(group_ptr);
    group_ptr->tx_event_flags_group_name = name_ptr;
    group_ptr->tx_event_flags_group_current = 0;
    return call.Done(TX_SUCCESS);
}

UINT tx_event_flags_delete(TX_EVENT_FLAGS_GROUP* group_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxEventFlagsHost* p = kernel.m_eventFlags.Find(group_ptr);
    if (p == nullptr)
        return TX_GROUP_ERROR;
    while (!p->m_waiters.Empty())
        kernel.Wake(p->m_waiters.Front(), TX_DELETED);
    (void)kernel.m_eventFlags.Take(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_event_flags_get(TX_EVENT_FLAGS_GROUP* group_ptr, ULONG requested_flags, UINT get_option,
                        ULONG* actual_flags_ptr, ULONG wait_option)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxEventFlagsHost* p = call.Kernel().m_eventFlags.Find(group_ptr);
    if (p == nullptr)
        return TX_GROUP_ERROR;
    if (actual_flags_ptr == nullptr)
        return TX_PTR_ERROR;
    if (get_option > TX_AND_CLEAR)
        return TX_OPTION_ERROR;
    if (wait_option != TX_NO_WAIT && !call.InThread())
        return TX_WAIT_ERROR;
    if (Satisfied(p->m_nCurrent, requested_flags, get_option)) {
        *actual_flags_ptr = Consume(p, requested_flags, get_option);
        return call.Done(TX_SUCCESS);
    }
    if (wait_option == TX_NO_WAIT)
        return call.Done(TX_NO_EVENTS);
    TxThreadHost* pSelf = call.Self();
    pSelf->m_nEventRequest = requested_flags;
    pSelf->m_nEventOption = get_option;
    const UINT nStatus = call.Wait(EWait::EventFlags, TX_EVENT_FLAG, &p->m_waiters, wait_option, TX_NO_EVENTS);
    if (nStatus == TX_SUCCESS)
        *actual_flags_ptr = pSelf->m_nEventActual;
    return nStatus;
}

UINT tx_event_flags_set(TX_EVENT_FLAGS_GROUP* group_ptr, ULONG flags_to_set, UINT set_option)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxEventFlagsHost* p = kernel.m_eventFlags.Find(group_ptr);
    if (p == nullptr)
        return TX_GROUP_ERROR;
    if (set_option != TX_OR && set_option != TX_AND)
        return TX_OPTION_ERROR;
    if (set_option == TX_OR)
        p->m_nCurrent |= flags_to_set;
    else
        p->m_nCurrent &= flags_to_set;
    group_ptr->tx_event_flags_group_current = p->m_nCurrent;
    for (TxThreadHost* pWaiter : p->m_waiters.Snapshot()) {
        if (!Satisfied(p->m_nCurrent, pWaiter->m_nEventRequest, pWaiter->m_nEventOption))
            continue;
        pWaiter->m_nEventActual = Consume(p, pWaiter->m_nEventRequest, pWaiter->m_nEventOption);
        kernel.Wake(pWaiter, TX_SUCCESS);
    }
    return call.Done(TX_SUCCESS);
}
