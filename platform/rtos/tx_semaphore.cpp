// platform/rtos/tx_semaphore.cpp: counting semaphores. Waiters are served first come first
// served; a put with waiters hands its instance straight to the first one.
#include "platform/rtos/tx_internal.h"

namespace {
// Counts units for threads that take and give them, with the host record's count as the working
// value and the firmware's control block as a copy refreshed after a change. Calls open a CCall,
// look the block up in the kernel's table and return their error before anything is altered. A get
// lowers the count or queues the caller; a put raises the count or wakes a waiter, not both, so
// the count is 0 while threads are queued.
void Mirror(const TxSemaphoreHost* p) { p->m_pBlock->tx_semaphore_count = p->m_nCount; }
}  // namespace

UINT tx_semaphore_create(TX_SEMAPHORE* semaphore_ptr, const CHAR* name_ptr, ULONG initial_count)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (semaphore_ptr == nullptr || kernel.m_semaphores.Find(semaphore_ptr) != nullptr)
        return TX_SEMAPHORE_ERROR;
    TxSemaphoreHost* p = kernel.m_semaphores.Add(semaphore_ptr);
    p->m_nCount = initial_count;
    semaphore_ptr->tx_semaphore_name = name_ptr;
    Mirror(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_semaphore_delete(TX_SEMAPHORE* semaphore_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxSemaphoreHost* p = kernel.m_semaphores.Find(semaphore_ptr);
    if (p == nullptr)
        return TX_SEMAPHORE_ERROR;
    // Ends because Wake takes the thread off the queue. The queue lives in the host record, so it
    // must be empty before Take removes that record.
    while (!p->m_waiters.Empty())
        kernel.Wake(p->m_waiters.Front(), TX_DELETED);
    (void)kernel.m_semaphores.Take(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_semaphore_get(TX_SEMAPHORE* semaphore_ptr, ULONG wait_option)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxSemaphoreHost* p = call.Kernel().m_semaphores.Find(semaphore_ptr);
    if (p == nullptr)
        return TX_SEMAPHORE_ERROR;
    // Tested ahead of the count, so a caller outside a thread that asks to wait is refused even
    // when an instance is available.
    if (wait_option != TX_NO_WAIT && !call.InThread())
        return TX_WAIT_ERROR;
    if (p->m_nCount > 0) {
        --p->m_nCount;
        Mirror(p);
        return call.Done(TX_SUCCESS);
    }
    if (wait_option == TX_NO_WAIT)
        return call.Done(TX_NO_INSTANCE);
    return call.Wait(EWait::Semaphore, TX_SEMAPHORE_SUSP, &p->m_waiters, wait_option, TX_NO_INSTANCE);
}

UINT tx_semaphore_put(TX_SEMAPHORE* semaphore_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxSemaphoreHost* p = kernel.m_semaphores.Find(semaphore_ptr);
    if (p == nullptr)
        return TX_SEMAPHORE_ERROR;
    if (p->m_waiters.Empty()) {
        ++p->m_nCount;
        Mirror(p);
    } else {
        // The count stays 0 and the woken get does not lower it: with two waiters, one put leaves
        // count 0 and one waiter.
        kernel.Wake(p->m_waiters.Front(), TX_SUCCESS);
    }
    return call.Done(TX_SUCCESS);
}
