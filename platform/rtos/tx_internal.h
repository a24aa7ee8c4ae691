// platform/rtos/tx_internal.h: the host kernel's private state, shared by the files of
// platform/rtos only (the firmware and the other layers include tx_api.h and tx_host.h).
//
// One lock, CKernel::m_cpu, guards every field here and every host part of an RTOS object. The
// CPU belongs to the thread m_pRunning or, while that is null, to the kernel's CPU thread, which
// runs interrupt handlers, tick hooks, timer callbacks and the scheduling decisions
// (tx_kernel.cpp describes its loop). Host parts live from create to delete or to the kernel's
// stop; a control block is found through its kind's CObjectRegistry, so the stale m_pHost of a block
// left over from a stopped kernel is compared, never followed.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtos/host_thread.h"
#include "platform/rtos/object_registry.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

typedef std::unique_lock<std::mutex> CCpuLock;

// What the calling host thread is doing on the simulated CPU.
enum class EContext : uint8_t {
    Outside,     // not on the CPU: a test, the host pump, the host program's own threads
    Thread,      // an RTOS thread that owns the CPU
    Interrupt,   // an interrupt handler or tick hook, on the CPU thread
    Timer,       // an application timer callback, on the CPU thread
    Init,        // the low-level start and the application's define function
};
// Per host thread (thread_local): the context, and the RTOS thread the host thread carries.
extern thread_local EContext g_eContext;
extern thread_local TxThreadHost* g_pSelf;

// Thrown inside the RTOS call of a thread that must end (terminated, or its kernel stopping) and
// caught by the thread's trampoline. Deliberately not a std::exception, so no handler of the
// firmware's stands in its way.
struct CThreadUnwind {};

// What a thread waits for; None while it is ready or running.
enum class EWait : uint8_t { None, Sleep, Suspend, Mutex, Semaphore, EventFlags, BytePool, Halt };

// One entry of the kernel's timeout list: a thread's wait or a timer's expiry. Exactly one of
// m_pThread and m_pTimer is set, by the entry's owner, at creation.
struct CTimeout {
    uint64_t m_nTick = 0;    // kernel tick of expiry (64 bits: never wraps)
    uint64_t m_nSeq = 0;     // arming order: entries of one tick expire in the order armed
    bool m_bArmed = false;
    TxThreadHost* m_pThread = nullptr;
    TxTimerHost* m_pTimer = nullptr;
};
struct CTimeoutOrder {
    bool operator()(const CTimeout* pA, const CTimeout* pB) const
    {
        return pA->m_nTick != pB->m_nTick ? pA->m_nTick < pB->m_nTick : pA->m_nSeq < pB->m_nSeq;
    }
};

// The threads waiting on one object, in the order they are served.
enum class EWaitOrder : uint8_t { Fifo, Priority };   // Priority: most urgent first, FIFO within
class CWaitQueue {
public:
    explicit CWaitQueue(EWaitOrder eOrder) : m_eOrder(eOrder) {}
    CWaitQueue(const CWaitQueue&) = delete;
    CWaitQueue& operator=(const CWaitQueue&) = delete;

    void Add(TxThreadHost* pThread);
    void Remove(TxThreadHost* pThread);
    void Reposition(TxThreadHost* pThread);   // after pThread's priority changed
    bool Empty() const { return m_aWaiters.empty(); }
    TxThreadHost* Front() const { return m_aWaiters.front(); }
    // A copy, for walks that wake waiters (waking removes them from the queue).
    std::vector<TxThreadHost*> Snapshot() const { return {m_aWaiters.begin(), m_aWaiters.end()}; }

private:
    EWaitOrder m_eOrder;
    std::deque<TxThreadHost*> m_aWaiters;
};

struct TxThreadHost {
    TX_THREAD* m_pBlock = nullptr;
    void (*m_pfnEntry)(ULONG) = nullptr;
    ULONG m_nEntryInput = 0;
    void* m_pStack = nullptr;       // the caller's stack, recorded only: code runs on the host stack
    ULONG m_nStackSize = 0;
    UINT m_nUserPriority = 0;       // as set by create and the change calls
    UINT m_nUserThreshold = 0;
    UINT m_nPriority = 0;           // in force: the user's, or one lent by priority inheritance
    UINT m_nThreshold = 0;          // in force: never above m_nPriority
    UINT m_nState = TX_SUSPENDED;   // mirrored into the block's tx_thread_state
    EWait m_eWait = EWait::None;
    CWaitQueue* m_pWaitQueue = nullptr;    // the queue it waits in, if any
    TxMutexHost* m_pWaitMutex = nullptr;   // the mutex it waits for (EWait::Mutex; set before Block)
    UINT m_nWaitStatus = TX_SUCCESS;       // what the wait returns; set by whoever ends it
    UINT m_nTimeoutStatus = TX_SUCCESS;    // what the wait returns when its timeout expires
    ULONG m_nEventRequest = 0;             // EWait::EventFlags: the request and what satisfied it
    UINT m_nEventOption = 0;
    ULONG m_nEventActual = 0;
    ULONG m_nPoolRequest = 0;              // EWait::BytePool: the size asked for and the block got
    void* m_pPoolMemory = nullptr;
    std::vector<TxMutexHost*> m_aOwned;    // mutexes it owns, in the order taken
    CTimeout m_timeout;
    bool m_bInReady = false;               // in a ready list (not running)
    bool m_bPreempted = false;             // lost the CPU while running: its threshold still counts
    bool m_bSuspendPending = false;        // suspended while waiting: suspends when the wait ends
    bool m_bDoomed = false;                // must unwind when it next has the CPU
    bool m_bFinished = false;              // its entry function is over (returned or unwound)
    bool m_bReaped = false;                // its host thread has been joined
    bool m_bDeleted = false;               // tx_thread_delete: the block is not ours any more
    std::condition_variable m_cv;          // it waits here for the CPU
    CHostThread m_hostThread;
};

struct TxMutexHost {
    TX_MUTEX* m_pBlock = nullptr;
    bool m_bInherit = false;
    TxThreadHost* m_pOwner = nullptr;
    UINT m_nCount = 0;
    CWaitQueue m_waiters{EWaitOrder::Priority};
};

struct TxSemaphoreHost {
    TX_SEMAPHORE* m_pBlock = nullptr;
    ULONG m_nCount = 0;
    CWaitQueue m_waiters{EWaitOrder::Fifo};
};

struct TxEventFlagsHost {
    TX_EVENT_FLAGS_GROUP* m_pBlock = nullptr;
    ULONG m_nCurrent = 0;
    CWaitQueue m_waiters{EWaitOrder::Fifo};
};

struct TxTimerHost {
    TX_TIMER* m_pBlock = nullptr;
    void (*m_pfnExpire)(ULONG) = nullptr;
    ULONG m_nInput = 0;
    ULONG m_nRemaining = 0;    // ticks to run when next activated; 0 after a one-shot expired
    ULONG m_nReschedule = 0;   // 0: one-shot
    CTimeout m_expiry;         // armed while the timer is active
};

struct TxBytePoolHost {
    TX_BYTE_POOL* m_pBlock = nullptr;
    uint8_t* m_pStart = nullptr;   // first block header (aligned)
    uint8_t* m_pEnd = nullptr;     // the end marker's header, just past the last block
    ULONG m_nAvailable = 0;
    ULONG m_nFragments = 0;
    CWaitQueue m_waiters{EWaitOrder::Fifo};
};

enum class EKernelState : uint8_t { Off, Running, Stopping };

class CKernel {
public:
    CKernel() = default;
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // Kernel life and host control (tx_host.h); none is called with m_cpu held.
    void Start(const TxHostOptions& options, void (*pfnDefine)(void*));
    int Run(const TxHostOptions& options, void (*pfnDefine)(void*));
    void Stop(void);
    void Halt(int nReason);
    int WaitHalted(uint32_t nMillis);
    void Advance(ULONG nTicks);
    void WaitIdle(void);
    void RaiseInterrupt(TxHostIsr pfnIsr, void* pContext);
    void CallInInterrupt(TxHostIsr pfnIsr, void* pContext);
    void AddTickHook(TxHostIsr pfn, void* pContext);
    void RemoveTickHook(TxHostIsr pfn, void* pContext);

    // For the object calls, with m_cpu held.
    bool IsRunning(void) const { return m_eState == EKernelState::Running; }
    TxThreadHost* Running(void) const { return m_pRunning; }   // the thread owning the CPU, or null
    uint64_t Ticks(void) const { return m_nTicks; }
    void SetState(TxThreadHost* pThread, UINT nState);
    // Puts a thread at the back of its priority's ready list.
    void MakeReady(TxThreadHost* pThread);
    void RemoveFromReady(TxThreadHost* pThread);
    // Ends pThread's wait (queue, timeout) with nStatus; it becomes ready, or suspended when a
    // suspension was asked for during the wait.
    void Wake(TxThreadHost* pThread, UINT nStatus);
    // Takes a thread out of its wait (queue, timeout) and its ready list, ready for nothing (terminate).
    void Unhook(TxThreadHost* pThread);
    // The caller (pSelf, owning the CPU) waits: state nState, in pQueue if given, for at most
    // nWait ticks (TX_WAIT_FOREVER: no limit; then nTimeoutStatus). Returns the wake status.
    // Throws CThreadUnwind when the thread must end instead.
    UINT Block(CCpuLock& lock, TxThreadHost* pSelf, EWait eWait, UINT nState, CWaitQueue* pQueue,
               ULONG nWait, UINT nTimeoutStatus);
    // The caller gives the CPU to the other ready threads of its priority, if any.
    void Relinquish(CCpuLock& lock, TxThreadHost* pSelf);
    // A switch point of the running thread: it yields when an interrupt, a timer, an unwinding
    // thread or a thread more urgent than its threshold is waiting for the CPU.
    void SwitchPoint(CCpuLock& lock, TxThreadHost* pSelf);
    // Recomputes the priority and threshold in force from the user's values and inheritance,
    // moving the thread in its ready list or wait queue and passing the change on to the owner
    // of the mutex it waits for.
    void UpdatePriority(TxThreadHost* pThread);
    void Arm(CTimeout& timeout, ULONG nTicks);
    void Disarm(CTimeout& timeout);
    // Marks a thread to be unwound when it next has the CPU (queued unless it has it now).
    void Doom(TxThreadHost* pThread);
    // The thread's host thread is at its end: it gives the CPU back for the last time.
    void FinishThread(TxThreadHost* pThread);
    // tx_thread_delete: the block is free at once; the host part goes once its host thread ended.
    void RetireThread(TxThreadHost* pThread);
    // Runs f() in context eContext on the calling (CPU) host thread, with m_cpu released.
    template <class F>
    void RunOnCpu(CCpuLock& lock, EContext eContext, F&& f)
    {
        lock.unlock();
        const EContext eWas = g_eContext;
        g_eContext = eContext;
        f();
        g_eContext = eWas;
        lock.lock();
    }

    std::mutex m_cpu;
    ULONG m_nTimeOffset = 0;   // tx_time_get() - the kernel tick (tx_time_set)
    CObjectRegistry<TxThreadHost, TX_THREAD> m_threads;
    CObjectRegistry<TxMutexHost, TX_MUTEX> m_mutexes;
    CObjectRegistry<TxSemaphoreHost, TX_SEMAPHORE> m_semaphores;
    CObjectRegistry<TxEventFlagsHost, TX_EVENT_FLAGS_GROUP> m_eventFlags;
    CObjectRegistry<TxTimerHost, TX_TIMER> m_timers;
    CObjectRegistry<TxBytePoolHost, TX_BYTE_POOL> m_bytePools;

private:
    struct CIsrRequest {
        TxHostIsr m_pfn;
        void* m_pContext;
        bool* m_pDone;   // set once it ran (TxHostCallInInterrupt), or null
    };
    struct CTickHook {
        TxHostIsr m_pfn;
        void* m_pContext;
    };
    typedef std::chrono::steady_clock CClock;

    static void CpuThreadMain(void* pKernel);
    void Reset(const TxHostOptions& options, bool bRunMode);
    void Define(CCpuLock& lock, void (*pfnDefine)(void*));
    void Loop(CCpuLock& lock);
    void BeginStop(void);
    void Cleanup(void);
    void RunThread(CCpuLock& lock, TxThreadHost* pThread);
    void Reap(CCpuLock& lock, TxThreadHost* pThread);
    void RunIsr(CCpuLock& lock);
    bool ExpireOne(CCpuLock& lock);
    void AdvanceTick(CCpuLock& lock);
    void IdleStep(CCpuLock& lock);
    void IdleWait(CCpuLock& lock, bool bTicking);
    void WaitIdleLocked(CCpuLock& lock);
    bool RealTickDue(void) const;
    CClock::time_point TickTime(uint64_t nTick) const;
    // Wakes the CPU thread when it idles: there is work (a ready thread, an interrupt, a timeout).
    void Nudge(void);
    // The thread the CPU should run next and its rank (lower runs first), or null.
    TxThreadHost* PickReady(int* pRank) const;
    void Preempt(CCpuLock& lock, TxThreadHost* pSelf);
    void GiveUpCpu(CCpuLock& lock, TxThreadHost* pSelf);

    EKernelState m_eState = EKernelState::Off;
    TxHostOptions m_options;
    bool m_bRunMode = false;          // the loop runs on TxHostRun's caller
    void (*m_pfnDefine)(void*) = nullptr;
    bool m_bDefining = false;
    bool m_bJoining = false;          // a TxHostStop is joining the CPU thread
    bool m_bHalted = false;           // kept after the stop, until the next start
    int m_nHaltReason = -1;
    uint64_t m_nGeneration = 0;       // counts kernel starts
    TxThreadHost* m_pRunning = nullptr;
    std::deque<TxThreadHost*> m_aReady[TX_MAX_PRIORITIES];
    std::vector<TxThreadHost*> m_aPreempted;   // ready threads with m_bPreempted
    std::deque<TxThreadHost*> m_aDoomed;       // to unwind, in this order
    std::vector<std::unique_ptr<TxThreadHost>> m_aRetired;   // deleted, host thread not yet joined
    std::deque<CIsrRequest> m_aIsr;
    std::set<CTimeout*, CTimeoutOrder> m_aTimeouts;
    std::vector<CTickHook> m_aTickHooks;       // kept across starts
    uint64_t m_nTicks = 0;
    uint64_t m_nArmSeq = 0;
    CClock::time_point m_tStart;
    ULONG m_nAdvancePending = 0;
    uint64_t m_nIdleAtLastAdvance = 0;
    bool m_bIdle = false;              // the CPU thread sleeps for want of work
    uint64_t m_nIdleCount = 0;         // times the CPU ran out of work
    std::condition_variable m_cvKernel;   // the CPU thread waits here (CPU back, or work)
    std::condition_variable m_cvHost;     // host callers wait here (idle, halted, stopped, done)
    CHostThread m_cpuThread;
};

// The one kernel of the process.
CKernel& Kernel(void);
// What tx_kernel_enter runs the kernel with (TxHostConfigure; tx_host.cpp).
const TxHostOptions& TxHostConfiguredOptions(void);

// One RTOS call, from any context: holds m_cpu for its duration. A thread's call is a switch
// point on entry (what is pending runs first) and, through Done(), on exit.
class CCall {
public:
    // May throw CThreadUnwind into a thread that must end.
    CCall();
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

    // True when the call must do nothing: no kernel runs or it is stopping, or the caller is a
    // thread being unwound (its destructors' calls). The call then returns TX_CALLER_ERROR.
    bool Refused() const { return m_bRefused; }
    // The caller is a thread that owns the CPU (it may wait, take mutexes, sleep).
    bool InThread() const { return m_pSelf != nullptr; }
    TxThreadHost* Self() const { return m_pSelf; }
    CKernel& Kernel() const { return m_kernel; }
    CCpuLock& Lock() { return m_lock; }
    // Returns nStatus after the exit switch point.
    UINT Done(UINT nStatus);
    // Blocks the calling thread (see CKernel::Block); returns the wake status.
    UINT Wait(EWait eWait, UINT nState, CWaitQueue* pQueue, ULONG nWait, UINT nTimeoutStatus);

private:
    CKernel& m_kernel;
    CCpuLock m_lock;
    TxThreadHost* m_pSelf = nullptr;
    bool m_bRefused = false;
};

// Priority inheritance (tx_mutex.cpp): the most urgent priority lent to pThread by the waiters of
// the inheriting mutexes it owns, or TX_MAX_PRIORITIES when none.
UINT MutexInheritedPriority(const TxThreadHost* pThread);
// A thread that owned mutexes completed or was terminated: each is released to its next waiter.
void MutexReleaseAll(CKernel& kernel, TxThreadHost* pThread);
// A thread joined or left pMutex's queue: the priority the owner inherits is redone.
void MutexWaitersChanged(CKernel& kernel, TxMutexHost* pMutex);

// A timer's expiry came (tx_timer.cpp): re-arms a periodic timer and runs the callback in timer
// context, with m_cpu released during the callback.
void TimerExpired(CKernel& kernel, CCpuLock& lock, TxTimerHost* pTimer);

// The trampoline of an RTOS thread's host thread (tx_thread.cpp).
void ThreadMain(void* pThread);
