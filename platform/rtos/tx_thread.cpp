// platform/rtos/tx_thread.cpp: the thread calls and the trampoline every RTOS thread's host
// thread runs.
//
// Choices where the board's RTOS leaves room:
//  - the caller's stack is recorded but code runs on a host stack of kHostStackBytes or more;
//  - tx_thread_priority_change sets the threshold to the new priority too (as the board's RTOS
//    does); a priority lent by inheritance stays in force until the mutex is released;
//  - suspending a waiting thread takes effect when its wait ends (TX_SUSPEND_LIFTED when resumed
//    before that); a host thread outside the CPU cannot suspend the thread that owns the CPU;
//  - a terminated thread never runs firmware code again: it is unwound at once if it is the
//    caller, otherwise when it next gets the CPU (right after the terminating call).
#include <algorithm>

#include "platform/rtos/tx_internal.h"

namespace {

// Below this the stack could not hold the board's smallest thread.
constexpr ULONG kMinimumStackBytes = 200;
// Firmware code runs on host stacks; host frames are far larger than the board's. Twice the
// 1 MB firmware code may count on: the host keeps thread-local storage there too (large under
// the sanitizers).
constexpr size_t kHostStackBytes = 2 * 1024 * 1024;

bool HasEnded(const TxThreadHost* p) { return p->m_nState == TX_COMPLETED || p->m_nState == TX_TERMINATED; }

bool IsAbortableWait(EWait eWait)
{
    return eWait == EWait::Sleep || eWait == EWait::Mutex || eWait == EWait::Semaphore ||
           eWait == EWait::EventFlags || eWait == EWait::BytePool;
}

}  // namespace

void ThreadMain(void* pArg)
{
    TxThreadHost* p = static_cast<TxThreadHost*>(pArg);
    CKernel& kernel = Kernel();
    g_pSelf = p;
    g_eContext = EContext::Thread;
    bool bRun = false;
    {
        CCpuLock lock(kernel.m_cpu);
        p->m_cv.wait(lock, [&kernel, p] { return kernel.Running() == p; });
        bRun = !p->m_bDoomed;
    }
    if (bRun) {
        try {
            p->m_pfnEntry(p->m_nEntryInput);
        } catch (const CThreadUnwind&) {
            // Terminated or stopped: the frames are unwound; the host thread ends here.
        }
    }
    CCpuLock lock(kernel.m_cpu);
    kernel.FinishThread(p);
}

UINT tx_thread_create(TX_THREAD* thread_ptr, const CHAR* name_ptr, VOID (*entry_function)(ULONG),
                      ULONG entry_input, VOID* stack_start, ULONG stack_size, UINT priority,
                      UINT preempt_threshold, ULONG, UINT auto_start)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    if (thread_ptr == nullptr || kernel.m_threads.Find(thread_ptr) != nullptr)
        return TX_THREAD_ERROR;
    if (entry_function == nullptr || stack_start == nullptr)
        return TX_PTR_ERROR;
    if (stack_size < kMinimumStackBytes)
        return TX_SIZE_ERROR;
    if (priority >= TX_MAX_PRIORITIES)
        return TX_PRIORITY_ERROR;
    if (preempt_threshold > priority)
        return TX_THRESH_ERROR;
    if (auto_start > TX_AUTO_START)
        return TX_START_ERROR;

    TxThreadHost* p = kernel.m_threads.Add(thread_ptr);
    p->m_pfnEntry = entry_function;
    p->m_nEntryInput = entry_input;
    p->m_pStack = stack_start;
    p->m_nStackSize = stack_size;
    p->m_nUserPriority = p->m_nPriority = priority;
    p->m_nUserThreshold = p->m_nThreshold = preempt_threshold;
    p->m_timeout.m_pThread = p;
    thread_ptr->tx_thread_name = name_ptr;
    thread_ptr->tx_thread_priority = priority;
    thread_ptr->tx_thread_preempt_threshold = preempt_threshold;
    if (!p->m_hostThread.Start(&ThreadMain, p, std::max(kHostStackBytes, size_t(stack_size)))) {
        (void)kernel.m_threads.Take(p);
        return TX_NO_MEMORY;   // the host would not give us a thread
    }
    if (auto_start == TX_AUTO_START) {
        kernel.MakeReady(p);
    } else {
        p->m_eWait = EWait::Suspend;
        kernel.SetState(p, TX_SUSPENDED);
    }
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_delete(TX_THREAD* thread_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxThreadHost* p = call.Kernel().m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (!HasEnded(p))
        return TX_DELETE_ERROR;
    call.Kernel().RetireThread(p);
    return TX_SUCCESS;
}

UINT tx_thread_terminate(TX_THREAD* thread_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxThreadHost* p = kernel.m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (HasEnded(p))
        return TX_SUCCESS;
    kernel.Unhook(p);
    p->m_bSuspendPending = false;
    kernel.SetState(p, TX_TERMINATED);
    MutexReleaseAll(kernel, p);
    kernel.Doom(p);
    if (p == call.Self())
        throw CThreadUnwind();   // the caller ends inside its own call
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_suspend(TX_THREAD* thread_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxThreadHost* p = kernel.m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (HasEnded(p))
        return TX_SUSPEND_ERROR;
    if (p == call.Self())
        return call.Wait(EWait::Suspend, TX_SUSPENDED, nullptr, TX_WAIT_FOREVER, TX_SUCCESS);
    if (p == kernel.Running())
        return TX_SUSPEND_ERROR;   // a host thread off the CPU cannot stop the CPU's owner
    if (p->m_bInReady) {
        kernel.RemoveFromReady(p);
        p->m_eWait = EWait::Suspend;
        kernel.SetState(p, TX_SUSPENDED);
    } else if (IsAbortableWait(p->m_eWait)) {
        p->m_bSuspendPending = true;
    }
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_resume(TX_THREAD* thread_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    CKernel& kernel = call.Kernel();
    TxThreadHost* p = kernel.m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (p->m_bSuspendPending) {
        p->m_bSuspendPending = false;
        return TX_SUSPEND_LIFTED;
    }
    if (p->m_eWait != EWait::Suspend)
        return TX_RESUME_ERROR;
    kernel.MakeReady(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_sleep(ULONG timer_ticks)
{
    CCall call;
    if (call.Refused() || !call.InThread())
        return TX_CALLER_ERROR;
    if (timer_ticks == 0)
        return call.Done(TX_SUCCESS);
    return call.Wait(EWait::Sleep, TX_SLEEP, nullptr, timer_ticks, TX_SUCCESS);
}

VOID tx_thread_relinquish(VOID)
{
    CCall call;
    if (call.Refused() || !call.InThread())
        return;
    call.Kernel().Relinquish(call.Lock(), call.Self());
}

UINT tx_thread_priority_change(TX_THREAD* thread_ptr, UINT new_priority, UINT* old_priority)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxThreadHost* p = call.Kernel().m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (new_priority >= TX_MAX_PRIORITIES)
        return TX_PRIORITY_ERROR;
    if (old_priority == nullptr)
        return TX_PTR_ERROR;
    *old_priority = p->m_nUserPriority;
    p->m_nUserPriority = new_priority;
    p->m_nUserThreshold = new_priority;
    call.Kernel().UpdatePriority(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_preemption_change(TX_THREAD* thread_ptr, UINT new_threshold, UINT* old_threshold)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxThreadHost* p = call.Kernel().m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (new_threshold > p->m_nUserPriority)
        return TX_THRESH_ERROR;
    if (old_threshold == nullptr)
        return TX_PTR_ERROR;
    *old_threshold = p->m_nUserThreshold;
    p->m_nUserThreshold = new_threshold;
    call.Kernel().UpdatePriority(p);
    return call.Done(TX_SUCCESS);
}

UINT tx_thread_wait_abort(TX_THREAD* thread_ptr)
{
    CCall call;
    if (call.Refused())
        return TX_CALLER_ERROR;
    TxThreadHost* p = call.Kernel().m_threads.Find(thread_ptr);
    if (p == nullptr)
        return TX_THREAD_ERROR;
    if (!IsAbortableWait(p->m_eWait))
        return TX_WAIT_ABORT_ERROR;
    call.Kernel().Wake(p, TX_WAIT_ABORTED);
    return call.Done(TX_SUCCESS);
}

TX_THREAD* tx_thread_identify(VOID)
{
    return g_eContext == EContext::Thread ? g_pSelf->m_pBlock : nullptr;
}
