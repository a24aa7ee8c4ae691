// platform/rtos/tx_mutex.cpp: mutexes, recursive for their owner, and priority inheritance.
//
// Waiters are served most urgent first (first come first served within a priority), with or
// without inheritance. With TX_INHERIT the owner runs at the most urgent waiter's priority while
// it holds the mutex; the last put gives back what that mutex lent (the owner keeps what other
// inheriting mutexes it holds still lend), and the mutex goes straight to the first waiter. A
// thread that completes or is terminated releases every mutex it owns the same way.
#include <algorithm>

#include "platform/rtos/tx_internal.h"

namespace {

void Mirror(const TxMutexHost* p)
{
    p->m_pBlock->tx_mutex_owner = p->m_pOwner != nullptr ? p->m_pOwner->m_pBlock : nullptr;
    p->m_pBlock->tx_mutex_ownership_count = p->m_nCount;
}

void TakeOwnership(TxMutexHost* pMutex, TxThreadHost* pThread)
{
    pMutex->m_pOwner = pThread;
    pMutex->m_nCount = 1;
    pThread->m_aOwned.push_back(pMutex);
    Mirror(pMutex);
}

// The owner lets go completely; the first waiter, if any, owns the mutex next.
void Release(CKernel& kernel, TxMutexHost* pMutex)
{
    TxThreadHost* pOwner = pMutex->m_pOwner;
    pOwner->m_aOwned.erase(std::find(pOwner->m_aOwned.begin(), pOwner->m_aOwned.end(), pMutex));
    pMutex->m_pOwner = nullptr;
    pMutex->m_nCount = 0;
    Mirror(pMutex);
    kernel.UpdatePriority(pOwner);
    if (pMutex->m_waiters.Empty())
        return;
    TxThreadHost* pNext = pMutex->m_waiters.Front();
    TakeOwnership(pMutex, pNext);
    kernel.Wake(pNext, TX_SUCCESS);   // it inherits from the waiters still queued
}

}  // namespace

UINT MutexInheritedPriority(const TxThreadHost* pThread)
{
    UINT nPriority = TX_MAX_PRIORITIES;
    for (const TxMutexHost* p : pThread->m_aOwned) {
        if (p->m_bInherit && !p->m_waiters.Empty())
            nPriority = std::min(nPriority, p->m_waiters.Front()->m_nPriority);
    }
    return nPriority;
}

void MutexReleaseAll(CKernel& kernel, TxThreadHost* pThread)
{
    while (!pThread->m_aOwned.empty())
        Release(kernel, pThread->m_aOwned.front());
}

void MutexWaitersChanged(CKernel& kernel, TxMutexHost* pMutex)
{
    if (pMutex->m_pOwner != nullptr)
        kernel.UpdatePriority(pMutex->m_pOwner);
}

UINT tx_mutex_create(TX_MUTEX* mutex_ptr, const CHAR* name_ptr, UINT inherit)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (mutex_ptr == nullptr || kernel.m_mutexes.Find(mutex_ptr) != nullptr)
        return TX_MUTEX_ERROR;
    if (inherit > TX_INHERIT)
        return TX_INHERIT_ERROR;
    TxMutexHost* p = kernel.m_mutexes.Add(mutex_ptr);
    p->m_bInherit = inherit == TX_INHERIT;
    mutex_ptr->tx_mutex_name = name_ptr;
    Mirror(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_mutex_delete(TX_MUTEX* mutex_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxMutexHost* p = kernel.m_mutexes.Find(mutex_ptr);
    if (p == nullptr)
        return TX_MUTEX_ERROR;
    while (!p->m_waiters.Empty())
        kernel.Wake(p->m_waiters.Front(), TX_DELETED);
    if (TxThreadHost* pOwner = p->m_pOwner) {
        pOwner->m_aOwned.erase(std::find(pOwner->m_aOwned.begin(), pOwner->m_aOwned.end(), p));
        kernel.UpdatePriority(pOwner);
    }
    (void)kernel.m_mutexes.Take(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_mutex_get(TX_MUTEX* mutex_ptr, ULONG wait_option)
{
    CCall call;
    if (call.Refused() || !call.InThread())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxMutexHost* p = kernel.m_mutexes.Find(mutex_ptr);
    if (p == nullptr)
        return TX_MUTEX_ERROR;
    TxThreadHost* pSelf = call.Self();
    if (p->m_pOwner == nullptr) {
        TakeOwnership(p, pSelf);
        return call.Done(TX_SUCCESS);
    }
    if (p->m_pOwner == pSelf) {
        ++p->m_nCount;
        Mirror(p);
        return call.Done(TX_SUCCESS);
    }
    if (wait_option == TX_NO_WAIT)
        return call.Done(TX_NOT_AVAILABLE);
    pSelf->m_pWaitMutex = p;   // the owner inherits as soon as the caller is queued
    return call.Wait(EWait::Mutex, TX_MUTEX_SUSP, &p->m_waiters, wait_option, TX_NOT_AVAILABLE);
}

UINT tx_mutex_put(TX_MUTEX* mutex_ptr)
{
    CCall call;
    if (call.Refused() || !call.InThread())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxMutexHost* p = kernel.m_mutexes.Find(mutex_ptr);
    if (p == nullptr)
        return TX_MUTEX_ERROR;
    if (p->m_pOwner != call.Self())
        return TX_NOT_OWNED;
    if (--p->m_nCount > 0) {
        Mirror(p);
        return call.Done(TX_SUCCESS);
    }
    Release(kernel, p);
    return call.Done(TX_SUCCESS);
}
