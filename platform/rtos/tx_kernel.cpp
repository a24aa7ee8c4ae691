// platform/rtos/tx_kernel.cpp: the host kernel: one simulated CPU handed between host threads.
//
// Every RTOS thread is a host thread that runs firmware code only while it owns the CPU
// (m_pRunning); the others wait on their own condition variables inside an RTOS call. A thread
// gives the CPU up when it waits, relinquishes, or a switch point (entry and exit of every RTOS
// call) finds something more urgent; the CPU then goes to the kernel's CPU thread, whose loop
// decides what runs next, in this order:
//   1. threads to unwind, one at a time, each with the CPU;
//   2. pending interrupts, in the order raised (interrupt context);
//   3. expired thread timeouts and timers of the current tick, in the order armed (timer context);
//   4. in real time, a tick that is due (then the tick hooks, in interrupt context);
//   5. the most urgent ready thread: lowest priority number, first come first served within a
//      priority. A thread preempted while running waits at the front of its list and ranks at its
//      preemption threshold, so only threads more urgent than the threshold pass it;
//   6. nothing: the CPU is idle. Virtual time moves here (TxHostAdvance, or with auto advance the
//      next timeout); real time sleeps until the next tick or until work arrives.
// While a handler or callback runs, m_cpu is released but the CPU stays with the CPU thread.
//
// Unwinding: a thread that must end (terminated by another, its kernel stopping, or halting the
// kernel) is doomed; when it next has the CPU, the RTOS call it is in throws CThreadUnwind, a
// private type (tx_internal.h) that its trampoline catches (tx_thread.cpp), so its frames'
// destructors run; RTOS calls made by those destructors are refused. Its host thread then ends and
// the CPU thread joins it. A thread that never gets to an RTOS call again (a busy loop) cannot be
// unwound, so TxHostStop would wait for it.
//
// Time is a 64-bit kernel tick advanced one tick at a time so no expiry is skipped; tx_time_get
// adds m_nTimeOffset to it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/rtos/tx_internal.h"

thread_local EContext g_eContext = EContext::Outside;
thread_local TxThreadHost* g_pSelf = nullptr;

namespace {

constexpr uint32_t kTickMillis = 1000 / TX_TIMER_TICKS_PER_SECOND;
// The define function, interrupt handlers, tick hooks and timer callbacks run on the CPU thread.
constexpr size_t kCpuThreadStackBytes = 8 * 1024 * 1024;
// What the define function gets as first free memory (the firmware lays its 1 MB byte pool there).
constexpr size_t kFirstFreeBytes = 2 * 1024 * 1024;
alignas(16) uint8_t g_aFirstFree[kFirstFreeBytes];

// Runs pfn in interrupt context on the calling host thread.
void RunHere(TxHostIsr pfn, void* pContext)
{
    const EContext eWas = g_eContext;
    g_eContext = EContext::Interrupt;
    pfn(pContext);
    g_eContext = eWas;
}

}  // namespace

CKernel& Kernel(void)
{
    // Never destroyed: host threads a test leaves running must not find it gone at exit.
    static CKernel* s_pKernel = new CKernel;
    return *s_pKernel;
}

// ---- kernel life ----

void CKernel::Start(const TxHostOptions& options, void (*pfnDefine)(void*))
{
    if (g_eContext != EContext::Outside)
        return;   // from the CPU it would have to stop itself
    Stop();       // one kernel at a time
    CCpuLock lock(m_cpu);
    Reset(options, false);
    m_pfnDefine = pfnDefine;
    if (!m_cpuThread.Start(&CKernel::CpuThreadMain, this, kCpuThreadStackBytes)) {
        std::fputs("rtos: the host cannot create the CPU thread\n", stderr);
        std::abort();
    }
    m_cvHost.wait(lock, [this] { return !m_bDefining; });
}

int CKernel::Run(const TxHostOptions& options, void (*pfnDefine)(void*))
{
    if (g_eContext != EContext::Outside)
        return -1;
    Stop();
    CCpuLock lock(m_cpu);
    Reset(options, true);
    Define(lock, pfnDefine);
    Loop(lock);
    Cleanup();
    return m_bHalted ? m_nHaltReason : -1;
}

void CKernel::CpuThreadMain(void* pKernel)
{
    CKernel* pSelf = static_cast<CKernel*>(pKernel);
    CCpuLock lock(pSelf->m_cpu);
    pSelf->Define(lock, pSelf->m_pfnDefine);
    pSelf->Loop(lock);
}

void CKernel::Reset(const TxHostOptions& options, bool bRunMode)
{
    m_eState = EKernelState::Running;
    m_options = options;
    m_bRunMode = bRunMode;
    m_bDefining = true;
    m_bHalted = false;
    m_nHaltReason = -1;
    ++m_nGeneration;
    m_nTicks = 0;
    m_nTimeOffset = 0;
    m_nArmSeq = 0;
    m_tStart = CClock::now();
    m_nAdvancePending = 0;
    m_nIdleAtLastAdvance = 0;
    m_bIdle = false;
    m_nIdleCount = 0;
}

void CKernel::Define(CCpuLock& lock, void (*pfnDefine)(void*))
{
    void (*pfnLowLevelStart)(void) = m_options.m_pfnLowLevelStart;
    RunOnCpu(lock, EContext::Init, [pfnLowLevelStart, pfnDefine] {
        if (pfnLowLevelStart != nullptr)
            pfnLowLevelStart();
        if (pfnDefine != nullptr)
            pfnDefine(g_aFirstFree);
    });
    m_bDefining = false;
    m_cvHost.notify_all();
}

void CKernel::Stop(void)
{
    if (g_eContext != EContext::Outside)
        return;   // the CPU's owner would wait for itself
    CCpuLock lock(m_cpu);
    if (m_eState == EKernelState::Off)
        return;
    if (m_eState == EKernelState::Running)
        BeginStop();
    if (m_bRunMode || m_bJoining) {   // the loop's own caller, or another TxHostStop, cleans up
        m_cvHost.wait(lock, [this] { return m_eState == EKernelState::Off; });
        return;
    }
    m_bJoining = true;
    lock.unlock();
    m_cpuThread.Join();
    lock.lock();
    m_bJoining = false;
    Cleanup();
}

void CKernel::BeginStop(void)
{
    m_eState = EKernelState::Stopping;
    auto doom = [this](TxThreadHost* p) {
        if (!p->m_bFinished && !p->m_bDoomed)
            Doom(p);
    };
    m_threads.ForEach(doom);
    for (const std::unique_ptr<TxThreadHost>& p : m_aRetired)
        doom(p.get());
    Nudge();
    m_cvHost.notify_all();
}

void CKernel::Cleanup(void)
{
    // Every thread has finished and been joined: the loop served them all before it ended.
    for (std::deque<TxThreadHost*>& list : m_aReady)
        list.clear();
    m_aPreempted.clear();
    m_aDoomed.clear();
    m_aIsr.clear();
    m_aTimeouts.clear();
    m_aRetired.clear();
    m_threads.Clear();
    m_mutexes.Clear();
    m_semaphores.Clear();
    m_eventFlags.Clear();
    m_timers.Clear();
    m_bytePools.Clear();
    m_pRunning = nullptr;
    m_eState = EKernelState::Off;
    m_cvHost.notify_all();
}

void CKernel::Halt(int nReason)
{
    CCpuLock lock(m_cpu);
    if (m_eState != EKernelState::Running)
        return;
    if (!m_bHalted) {
        m_bHalted = true;
        m_nHaltReason = nReason;
        Nudge();
        m_cvHost.notify_all();
    }
    TxThreadHost* pSelf = g_eContext == EContext::Thread ? g_pSelf : nullptr;
    if (pSelf == nullptr || pSelf->m_bDoomed)
        return;   // interrupt, timer or define context; or a destructor while unwinding
    // A halting thread never returns: it waits until the stop unwinds it.
    (void)Block(lock, pSelf, EWait::Halt, TX_SUSPENDED, nullptr, TX_WAIT_FOREVER, TX_SUCCESS);
}

int CKernel::WaitHalted(uint32_t nMillis)
{
    CCpuLock lock(m_cpu);
    m_cvHost.wait_for(lock, std::chrono::milliseconds(nMillis), [this] { return m_bHalted; });
    return m_bHalted ? m_nHaltReason : -1;
}

// ---- host control of time and interrupts ----

void CKernel::Advance(ULONG nTicks)
{
    if (g_eContext != EContext::Outside)
        return;
    CCpuLock lock(m_cpu);
    if (nTicks == 0 || m_options.m_eMode == TxTimeMode::Real) {
        WaitIdleLocked(lock);
        return;
    }
    if (m_eState != EKernelState::Running)
        return;
    const uint64_t nGeneration = m_nGeneration;
    m_nAdvancePending += nTicks;
    Nudge();
    m_cvHost.wait(lock, [this, nGeneration] {
        return m_nGeneration != nGeneration || m_eState != EKernelState::Running || m_bHalted ||
               (m_nAdvancePending == 0 && (m_bIdle || m_nIdleCount > m_nIdleAtLastAdvance));
    });
}

void CKernel::WaitIdle(void)
{
    if (g_eContext != EContext::Outside)
        return;
    CCpuLock lock(m_cpu);
    WaitIdleLocked(lock);
}

void CKernel::WaitIdleLocked(CCpuLock& lock)
{
    const uint64_t nGeneration = m_nGeneration, nIdleCount = m_nIdleCount;
    m_cvHost.wait(lock, [this, nGeneration, nIdleCount] {
        return m_nGeneration != nGeneration || m_eState != EKernelState::Running || m_bHalted || m_bIdle ||
               m_nIdleCount > nIdleCount;
    });
}

void CKernel::RaiseInterrupt(TxHostIsr pfnIsr, void* pContext)
{
    if (pfnIsr == nullptr)
        return;
    CCpuLock lock(m_cpu);
    if (m_eState == EKernelState::Off) {   // no CPU to wait for: it runs at once
        lock.unlock();
        RunHere(pfnIsr, pContext);
        return;
    }
    if (m_eState == EKernelState::Stopping)
        return;
    m_aIsr.push_back({pfnIsr, pContext, nullptr});
    Nudge();
}

void CKernel::CallInInterrupt(TxHostIsr pfnIsr, void* pContext)
{
    if (pfnIsr == nullptr)
        return;
    if (g_eContext != EContext::Outside) {   // already on the CPU: queueing would wait for ourselves
        RunHere(pfnIsr, pContext);
        return;
    }
    CCpuLock lock(m_cpu);
    if (m_eState == EKernelState::Off) {
        lock.unlock();
        RunHere(pfnIsr, pContext);
        return;
    }
    if (m_eState == EKernelState::Stopping)
        return;
    const uint64_t nGeneration = m_nGeneration;
    bool bDone = false;
    m_aIsr.push_back({pfnIsr, pContext, &bDone});
    Nudge();
    m_cvHost.wait(lock, [this, nGeneration, &bDone] {
        return bDone || m_nGeneration != nGeneration || m_eState == EKernelState::Off;
    });
}

void CKernel::AddTickHook(TxHostIsr pfn, void* pContext)
{
    if (pfn == nullptr)
        return;
    CCpuLock lock(m_cpu);
    m_aTickHooks.push_back({pfn, pContext});
}

void CKernel::RemoveTickHook(TxHostIsr pfn, void* pContext)
{
    CCpuLock lock(m_cpu);
    const auto it = std::find_if(m_aTickHooks.begin(), m_aTickHooks.end(), [pfn, pContext](const CTickHook& h) {
        return h.m_pfn == pfn && h.m_pContext == pContext;
    });
    if (it != m_aTickHooks.end())
        m_aTickHooks.erase(it);
}

// ---- the CPU thread's loop ----

void CKernel::Loop(CCpuLock& lock)
{
    for (;;) {
        if (!m_aDoomed.empty()) {
            TxThreadHost* p = m_aDoomed.front();
            m_aDoomed.pop_front();
            RunThread(lock, p);
            continue;
        }
        if (m_eState == EKernelState::Stopping)
            return;
        if (m_bHalted && m_bRunMode) {   // TxHostRun returns once the threads are unwound
            BeginStop();
            continue;
        }
        if (!m_aIsr.empty()) {
            RunIsr(lock);
            continue;
        }
        if (m_bHalted) {   // a halted CPU still serves interrupts (TxHostCallInInterrupt), nothing else
            IdleWait(lock, false);
            continue;
        }
        if (ExpireOne(lock))
            continue;
        if (RealTickDue()) {
            AdvanceTick(lock);
            continue;
        }
        if (TxThreadHost* p = PickReady(nullptr)) {
            RemoveFromReady(p);
            RunThread(lock, p);
            continue;
        }
        IdleStep(lock);
    }
}

void CKernel::RunThread(CCpuLock& lock, TxThreadHost* pThread)
{
    m_pRunning = pThread;
    pThread->m_cv.notify_one();
    m_cvKernel.wait(lock, [this] { return m_pRunning == nullptr; });
    if (pThread->m_bFinished)
        Reap(lock, pThread);
}

void CKernel::Reap(CCpuLock& lock, TxThreadHost* pThread)
{
    lock.unlock();
    pThread->m_hostThread.Join();   // it only has to return from its trampoline
    lock.lock();
    pThread->m_bReaped = true;
    const auto it = std::find_if(m_aRetired.begin(), m_aRetired.end(),
                                 [pThread](const std::unique_ptr<TxThreadHost>& p) { return p.get() == pThread; });
    if (it != m_aRetired.end())
        m_aRetired.erase(it);
}

void CKernel::RunIsr(CCpuLock& lock)
{
    const CIsrRequest request = m_aIsr.front();
    m_aIsr.pop_front();
    RunOnCpu(lock, EContext::Interrupt, [&request] { request.m_pfn(request.m_pContext); });
    if (request.m_pDone != nullptr) {
        *request.m_pDone = true;
        m_cvHost.notify_all();
    }
}

bool CKernel::ExpireOne(CCpuLock& lock)
{
    if (m_aTimeouts.empty() || (*m_aTimeouts.begin())->m_nTick > m_nTicks)
        return false;
    CTimeout* pTimeout = *m_aTimeouts.begin();
    Disarm(*pTimeout);
    if (pTimeout->m_pThread != nullptr)
        Wake(pTimeout->m_pThread, pTimeout->m_pThread->m_nTimeoutStatus);
    else
        TimerExpired(*this, lock, pTimeout->m_pTimer);
    return true;
}

void CKernel::AdvanceTick(CCpuLock& lock)
{
    ++m_nTicks;
    const std::vector<CTickHook> aHooks = m_aTickHooks;   // a hook may add or remove hooks
    for (const CTickHook& hook : aHooks) {
        if (m_eState != EKernelState::Running || m_bHalted)
            return;
        RunOnCpu(lock, EContext::Interrupt, [&hook] { hook.m_pfn(hook.m_pContext); });
    }
}

void CKernel::IdleStep(CCpuLock& lock)
{
    ++m_nIdleCount;
    m_cvHost.notify_all();
    if (m_nAdvancePending > 0) {
        if (--m_nAdvancePending == 0)
            m_nIdleAtLastAdvance = m_nIdleCount;
        AdvanceTick(lock);
        return;
    }
    if (m_options.m_eMode == TxTimeMode::Virtual && m_options.m_bAutoAdvance && !m_aTimeouts.empty()) {
        // Until the next timeout only tick hooks could run; with none, the ticks between are skipped.
        const uint64_t nNext = (*m_aTimeouts.begin())->m_nTick;
        if (m_aTickHooks.empty() && nNext > m_nTicks + 1)
            m_nTicks = nNext - 1;
        AdvanceTick(lock);
        return;
    }
    // Nothing at all has a timeout (or time is the test's): wait for work from outside.
    IdleWait(lock, m_options.m_eMode == TxTimeMode::Real);
}

void CKernel::IdleWait(CCpuLock& lock, bool bTicking)
{
    m_bIdle = true;
    m_cvHost.notify_all();
    if (bTicking)
        m_cvKernel.wait_until(lock, TickTime(m_nTicks + 1), [this] { return !m_bIdle; });
    else
        m_cvKernel.wait(lock, [this] { return !m_bIdle; });
    m_bIdle = false;
}

bool CKernel::RealTickDue(void) const
{
    return m_options.m_eMode == TxTimeMode::Real && CClock::now() >= TickTime(m_nTicks + 1);
}

CKernel::CClock::time_point CKernel::TickTime(uint64_t nTick) const
{
    return m_tStart + std::chrono::milliseconds(nTick * kTickMillis);
}

void CKernel::Nudge(void)
{
    if (!m_bIdle)
        return;
    m_bIdle = false;
    m_cvKernel.notify_one();
}

// ---- scheduling ----

TxThreadHost* CKernel::PickReady(int* pRank) const
{
    // Ranks: a ready thread 2 x priority; a preempted one 2 x threshold - 1, just ahead of
    // every thread its threshold keeps out.
    TxThreadHost* pBest = nullptr;
    int nBest = INT_MAX;
    for (UINT n = 0; n < TX_MAX_PRIORITIES; ++n) {
        if (!m_aReady[n].empty()) {
            pBest = m_aReady[n].front();
            nBest = 2 * int(n);
            break;
        }
    }
    for (TxThreadHost* p : m_aPreempted) {
        const int nRank = 2 * int(p->m_nThreshold) - 1;
        if (nRank < nBest) {
            pBest = p;
            nBest = nRank;
        }
    }
    if (pRank != nullptr)
        *pRank = nBest;
    return pBest;
}

void CKernel::SwitchPoint(CCpuLock& lock, TxThreadHost* pSelf)
{
    int nRank = INT_MAX;
    PickReady(&nRank);
    const bool bExpiryDue = !m_aTimeouts.empty() && (*m_aTimeouts.begin())->m_nTick <= m_nTicks;
    if (!m_aDoomed.empty() || !m_aIsr.empty() || m_bHalted || bExpiryDue || RealTickDue() ||
        nRank < 2 * int(pSelf->m_nThreshold) - 1)
        Preempt(lock, pSelf);
}

void CKernel::Preempt(CCpuLock& lock, TxThreadHost* pSelf)
{
    pSelf->m_bPreempted = true;
    m_aPreempted.push_back(pSelf);
    m_aReady[pSelf->m_nPriority].push_front(pSelf);
    pSelf->m_bInReady = true;
    GiveUpCpu(lock, pSelf);
}

void CKernel::GiveUpCpu(CCpuLock& lock, TxThreadHost* pSelf)
{
    m_pRunning = nullptr;
    m_cvKernel.notify_one();
    pSelf->m_cv.wait(lock, [this, pSelf] { return m_pRunning == pSelf; });
    if (pSelf->m_bDoomed)
        throw CThreadUnwind();
}

void CKernel::Relinquish(CCpuLock& lock, TxThreadHost* pSelf)
{
    std::deque<TxThreadHost*>& list = m_aReady[pSelf->m_nPriority];
    if (list.empty())
        return;
    list.push_back(pSelf);
    pSelf->m_bInReady = true;
    GiveUpCpu(lock, pSelf);
}

void CKernel::SetState(TxThreadHost* pThread, UINT nState)
{
    pThread->m_nState = nState;
    pThread->m_pBlock->tx_thread_state = nState;
}

void CKernel::MakeReady(TxThreadHost* pThread)
{
    pThread->m_eWait = EWait::None;
    SetState(pThread, TX_READY);
    m_aReady[pThread->m_nPriority].push_back(pThread);
    pThread->m_bInReady = true;
    Nudge();
}

void CKernel::RemoveFromReady(TxThreadHost* pThread)
{
    if (!pThread->m_bInReady)
        return;
    std::deque<TxThreadHost*>& list = m_aReady[pThread->m_nPriority];
    list.erase(std::find(list.begin(), list.end(), pThread));
    pThread->m_bInReady = false;
    if (pThread->m_bPreempted) {
        m_aPreempted.erase(std::find(m_aPreempted.begin(), m_aPreempted.end(), pThread));
        pThread->m_bPreempted = false;
    }
}

void CKernel::Unhook(TxThreadHost* pThread)
{
    TxMutexHost* pMutex = pThread->m_pWaitMutex;
    if (pThread->m_pWaitQueue != nullptr) {
        pThread->m_pWaitQueue->Remove(pThread);
        pThread->m_pWaitQueue = nullptr;
    }
    pThread->m_pWaitMutex = nullptr;
    pThread->m_eWait = EWait::None;
    Disarm(pThread->m_timeout);
    RemoveFromReady(pThread);
    if (pMutex != nullptr)
        MutexWaitersChanged(*this, pMutex);
}

void CKernel::Wake(TxThreadHost* pThread, UINT nStatus)
{
    Unhook(pThread);
    pThread->m_nWaitStatus = nStatus;
    if (pThread->m_bSuspendPending) {
        pThread->m_bSuspendPending = false;
        pThread->m_eWait = EWait::Suspend;
        SetState(pThread, TX_SUSPENDED);
        return;
    }
    MakeReady(pThread);
}

UINT CKernel::Block(CCpuLock& lock, TxThreadHost* pSelf, EWait eWait, UINT nState, CWaitQueue* pQueue,
                    ULONG nWait, UINT nTimeoutStatus)
{
    pSelf->m_eWait = eWait;
    pSelf->m_pWaitQueue = pQueue;
    if (pQueue != nullptr)
        pQueue->Add(pSelf);
    if (pSelf->m_pWaitMutex != nullptr)
        MutexWaitersChanged(*this, pSelf->m_pWaitMutex);
    SetState(pSelf, nState);
    pSelf->m_nWaitStatus = TX_SUCCESS;
    pSelf->m_nTimeoutStatus = nTimeoutStatus;
    if (nWait != TX_WAIT_FOREVER)
        Arm(pSelf->m_timeout, nWait);
    GiveUpCpu(lock, pSelf);
    return pSelf->m_nWaitStatus;
}

void CKernel::UpdatePriority(TxThreadHost* pThread)
{
    const UINT nPriority = std::min(pThread->m_nUserPriority, MutexInheritedPriority(pThread));
    pThread->m_nThreshold = std::min(pThread->m_nUserThreshold, nPriority);
    pThread->m_pBlock->tx_thread_preempt_threshold = pThread->m_nThreshold;
    if (nPriority == pThread->m_nPriority)
        return;
    const bool bReady = pThread->m_bInReady, bPreempted = pThread->m_bPreempted;
    RemoveFromReady(pThread);
    pThread->m_nPriority = nPriority;
    pThread->m_pBlock->tx_thread_priority = nPriority;
    if (bPreempted) {   // it keeps its place at the front
        pThread->m_bPreempted = true;
        m_aPreempted.push_back(pThread);
        m_aReady[nPriority].push_front(pThread);
        pThread->m_bInReady = true;
    } else if (bReady) {
        m_aReady[nPriority].push_back(pThread);
        pThread->m_bInReady = true;
    }
    if (pThread->m_pWaitQueue != nullptr)
        pThread->m_pWaitQueue->Reposition(pThread);
    if (pThread->m_pWaitMutex != nullptr && pThread->m_pWaitMutex->m_pOwner != nullptr)
        UpdatePriority(pThread->m_pWaitMutex->m_pOwner);   // what it lends changed
}

void CKernel::Arm(CTimeout& timeout, ULONG nTicks)
{
    Disarm(timeout);
    timeout.m_nTick = m_nTicks + nTicks;
    timeout.m_nSeq = ++m_nArmSeq;
    timeout.m_bArmed = true;
    m_aTimeouts.insert(&timeout);
    Nudge();   // an idle CPU with auto advance now has a timeout to go to
}

void CKernel::Disarm(CTimeout& timeout)
{
    if (!timeout.m_bArmed)
        return;
    m_aTimeouts.erase(&timeout);
    timeout.m_bArmed = false;
}

void CKernel::Doom(TxThreadHost* pThread)
{
    pThread->m_bDoomed = true;
    if (pThread != m_pRunning)   // the running thread unwinds at its next RTOS call
        m_aDoomed.push_back(pThread);
    Nudge();
}

void CKernel::FinishThread(TxThreadHost* pThread)
{
    if (m_eState == EKernelState::Running && !pThread->m_bDeleted && pThread->m_nState != TX_TERMINATED) {
        SetState(pThread, TX_COMPLETED);
        MutexReleaseAll(*this, pThread);
    }
    pThread->m_bFinished = true;
    m_pRunning = nullptr;
    m_cvKernel.notify_one();
}

void CKernel::RetireThread(TxThreadHost* pThread)
{
    pThread->m_bDeleted = true;
    std::unique_ptr<TxThreadHost> pHost = m_threads.Take(pThread);
    if (!pThread->m_bReaped)
        m_aRetired.push_back(std::move(pHost));   // freed once its host thread is joined
}

// ---- one RTOS call ----

CCall::CCall() : m_kernel(::Kernel()), m_lock(m_kernel.m_cpu)
{
    if (g_eContext == EContext::Thread) {
        TxThreadHost* pSelf = g_pSelf;
        if (pSelf->m_bDoomed) {
            if (std::uncaught_exceptions() == 0)
                throw CThreadUnwind();   // again: something swallowed the first one
            m_bRefused = true;           // a destructor's call during the unwinding
            return;
        }
        m_pSelf = pSelf;
        m_kernel.SwitchPoint(m_lock, pSelf);
    }
    m_bRefused = !m_kernel.IsRunning();
}

UINT CCall::Done(UINT nStatus)
{
    if (m_pSelf != nullptr && !m_bRefused)
        m_kernel.SwitchPoint(m_lock, m_pSelf);
    return nStatus;
}

UINT CCall::Wait(EWait eWait, UINT nState, CWaitQueue* pQueue, ULONG nWait, UINT nTimeoutStatus)
{
    return m_kernel.Block(m_lock, m_pSelf, eWait, nState, pQueue, nWait, nTimeoutStatus);
}
