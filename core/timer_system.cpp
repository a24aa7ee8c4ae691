// The timer scheduler (see timer_system.h).
#include "core/timer_system.h"

#include <algorithm>

timer_scheduler_tx_rtos* scheduler = nullptr;

std::vector<timer_event*> timer_scheduler_tx_rtos::s_aQueue;
TX_MUTEX timer_scheduler_tx_rtos::s_mutex;
TX_TIMER timer_scheduler_tx_rtos::s_timer;
timer_scheduler_tx_rtos* timer_scheduler_tx_rtos::s_pInstance = nullptr;
uint32_t timer_scheduler_tx_rtos::instance = 0;

namespace {

constexpr ULONG kInitialTicks = 100;
constexpr uint32_t kNothingQueued = 0x7FFFFFFF;
constexpr uint32_t kBusyRetryTicks = 1;

// The signed difference keeps the order across the tick wrap: due 5 at tick 0xFFFFFFFE gives 7,
// not yet due, while due 0xFFFFFFFE at tick 5 gives -7, overdue. This holds for delays below 2^31
// ticks.
bool IsDue(const timer_event* pEvent, uint32_t nNow) { return int32_t(pEvent->m_nDue - nNow) <= 0; }

}  // namespace

timer_scheduler_tx_rtos* timer_scheduler_tx_rtos::build(void)
{
    if (s_pInstance == nullptr)
        s_pInstance = new timer_scheduler_tx_rtos;
    // Creating the objects again fails while they live; it succeeds only in a kernel of its own,
    // where the queue of an earlier one means nothing.
    const UINT nMutex = tx_mutex_create(&s_mutex, "Scheduler", TX_INHERIT);
    const UINT nTimer = tx_timer_create(&s_timer, "Scheduler", &timer_expiration_event, 0, kInitialTicks,
                                        kInitialTicks, TX_NO_ACTIVATE);
    // Only when both objects are new is the old queue dropped; a repeated call in the same kernel
    // leaves the queued events alone. The global `scheduler` is not set here.
    if (nMutex == TX_SUCCESS && nTimer == TX_SUCCESS) {
        for (timer_event* pEvent : s_aQueue)
            delete pEvent;
        s_aQueue.clear();
    }
    return s_pInstance;
}

bool timer_scheduler_tx_rtos::Lock(void)
{
    if (tx_thread_identify() == nullptr)
        return true;   // start-up or an event's execute: no thread can run beside it
    return tx_mutex_get(&s_mutex, TX_WAIT_FOREVER) == TX_SUCCESS;
}

void timer_scheduler_tx_rtos::Unlock(void)
{
    // Must make the same test as Lock, so that a put happens only where a get did.
    if (tx_thread_identify() != nullptr)
        (void)tx_mutex_put(&s_mutex);
}

uint32_t timer_scheduler_tx_rtos::add(timer_event* pEvent, uint32_t nTicks, bool bRepeat)
{
    if (pEvent == nullptr)
        return 0;
    if ((bRepeat && nTicks == 0) || !Lock()) {
        delete pEvent;
        return 0;
    }
    const uint32_t nNow = tx_time_get();
    pEvent->m_bRepeat = bRepeat ? 1 : 0;
    pEvent->m_nPeriod = nTicks;
    // The sum may wrap: tick 0xFFFFFFF0 plus 32 gives 0x10, which IsDue still orders correctly.
    pEvent->m_nDue = nNow + nTicks;
    if (++instance == 0)
        instance = 1;   // 0 is the refusal
    pEvent->m_nId = instance;
    s_aQueue.push_back(pEvent);
    schedule_next_timer_event(nNow);
    Unlock();
    return pEvent->m_nId;
}

// An event is named by its id, not its pointer, since a one-shot may already have run and been
// deleted. A one-shot that removes itself from its own execute gets 0, being out of the queue by
// then.
int timer_scheduler_tx_rtos::remove(uint32_t nId)
{
    if (!Lock())
        return 0;
    const uint32_t nNow = tx_time_get();
    const auto it = std::find_if(s_aQueue.begin(), s_aQueue.end(), [nId](timer_event* p) { return p->m_nId == nId; });
    if (it == s_aQueue.end()) {
        Unlock();
        return 0;
    }
    timer_event* pEvent = *it;
    s_aQueue.erase(it);
    delete pEvent;
    Rearm(nNow);
    Unlock();
    return 1;
}

uint32_t timer_scheduler_tx_rtos::time_to_next_event(uint32_t nNow)
{
    uint32_t nNext = kNothingQueued;
    for (const timer_event* pEvent : s_aQueue) {
        // Without the IsDue test an overdue event would look far away: due 90 at tick 100 would
        // give 0xFFFFFFF6 instead of 0.
        const uint32_t nLeft = IsDue(pEvent, nNow) ? 0 : pEvent->m_nDue - nNow;
        nNext = std::min(nNext, nLeft);
    }
    return nNext;
}

void timer_scheduler_tx_rtos::schedule_next_timer_event(uint32_t nNow)
{
    const uint32_t nTicks = std::max<uint32_t>(time_to_next_event(nNow), 1);
    (void)tx_timer_deactivate(&s_timer);
    (void)tx_timer_change(&s_timer, nTicks, nTicks);
    (void)tx_timer_activate(&s_timer);
}

// Used where the queue may have become empty; add always has at least its own event, so it calls
// schedule_next_timer_event directly.
void timer_scheduler_tx_rtos::Rearm(uint32_t nNow)
{
    if (s_aQueue.empty())
        (void)tx_timer_deactivate(&s_timer);
    else
        schedule_next_timer_event(nNow);
}

void timer_scheduler_tx_rtos::timer_expiration_event(ULONG)
{
    const uint32_t nNow = tx_time_get();
    if (s_mutex.tx_mutex_owner != nullptr) {
        // A thread is changing the queue: come back when it is done.
        (void)tx_timer_deactivate(&s_timer);
        (void)tx_timer_change(&s_timer, kBusyRetryTicks, kBusyRetryTicks);
        (void)tx_timer_activate(&s_timer);
        return;
    }
    // A snapshot of ids: an event added by one of the executes below, even with 0 ticks, is not in
    // it and waits for a later expiry.
    std::vector<uint32_t> aDue;
    for (const timer_event* pEvent : s_aQueue) {
        if (IsDue(pEvent, nNow))
            aDue.push_back(pEvent->m_nId);
    }
    // Each is looked up again: an execute may remove events (its own among them) or add some.
    for (uint32_t nId : aDue) {
        const auto it = std::find_if(s_aQueue.begin(), s_aQueue.end(), [nId](timer_event* p) { return p->m_nId == nId; });
        if (it == s_aQueue.end())
            continue;
        timer_event* pEvent = *it;
        if (pEvent->m_bRepeat) {
            // Counted from this expiry, not from the old due tick: period 100, due at 1000 but
            // served at 1003, gives 1103. It is set before execute, after which pEvent is not
            // touched, because execute may have removed and deleted it.
            pEvent->m_nDue = nNow + pEvent->m_nPeriod;
            pEvent->execute();
        } else {
            // Taken out before execute, so that a remove from inside cannot find and delete it a
            // second time.
            s_aQueue.erase(it);
            pEvent->execute();
            delete pEvent;
        }
    }
    // Picks the earliest event from the whole queue, including those the executes added.
    Rearm(nNow);
}
