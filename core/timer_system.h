// The timer scheduler: deferred actions (timer events) on one RTOS timer "Scheduler". Each queued
// event has its due tick, an optional repeat period and an execute operation; the timer is kept
// armed for the earliest due event. The one scheduler is built at start-up and reached through
// `scheduler`. The scheduler owns an event from add on and destroys it after its last run.
//
// Choices where the board's scheduler leaves room:
//  - the expiry runs in timer context and cannot wait for the lock: when a thread holds it (in
//    the middle of add or remove), the expiry leaves the queue alone and comes back a tick later;
//  - due ticks are compared as (int32_t)(due - now), so the queue works across the tick wrap;
//  - an overdue event re-arms the timer for 1 tick (the RTOS refuses 0);
//  - a repeating event with a period of 0 would run without end: add refuses it.
//
// Calling context: add and remove from threads (serialised on the mutex "Scheduler"), from start-
// up and from an event's execute (where no thread runs, they take no lock); the expiry in timer
// context. Times are RTOS ticks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtos/tx_api.h"

class timer_event {
public:
    timer_event() = default;
    timer_event(const timer_event&) = delete;
    timer_event& operator=(const timer_event&) = delete;
    virtual ~timer_event() = default;

    virtual void execute(void) = 0;

    uint32_t m_nDue = 0;      // absolute RTOS tick
    uint32_t m_nPeriod = 0;   // ticks
    uint8_t m_bRepeat = 0;
    uint32_t m_nId = 0;
};

class timer_scheduler {
public:
    timer_scheduler() = default;
    timer_scheduler(const timer_scheduler&) = delete;
    timer_scheduler& operator=(const timer_scheduler&) = delete;
    virtual ~timer_scheduler() = default;

    // Queues pEvent to run nTicks from now (with bRepeat, every nTicks until removed). Returns its
    // id (never 0), or 0 when refused: a null event, a repeating one with nTicks 0, or the lock not
    // taken; a refused event is destroyed.
    virtual uint32_t add(timer_event* pEvent, uint32_t nTicks, bool bRepeat) = 0;
    // Unqueues and destroys the event with id nId. Returns 1, or 0 when none is queued with it.
    virtual int remove(uint32_t nId) = 0;
};

class timer_scheduler_tx_rtos : public timer_scheduler {
public:
    // The scheduler, created on the first call with its mutex and its timer (inactive). A kernel
    // started afresh (the host's tests) gets a new mutex and timer and an empty queue.
    static timer_scheduler_tx_rtos* build(void);

    uint32_t add(timer_event* pEvent, uint32_t nTicks, bool bRepeat) override;
    int remove(uint32_t nId) override;

    // The ticks to the earliest due event (0 when one is overdue), 0x7FFFFFFF with none queued.
    static uint32_t time_to_next_event(uint32_t nNow);
    // Re-arms the timer for the earliest due event.
    static void schedule_next_timer_event(uint32_t nNow);
    // The timer's expiry: runs every due event in queue order.
    static void timer_expiration_event(ULONG nInput);

    static size_t queued(void) { return s_aQueue.size(); }

private:
    timer_scheduler_tx_rtos() = default;
    static bool Lock(void);
    static void Unlock(void);
    static void Rearm(uint32_t nNow);

    static std::vector<timer_event*> s_aQueue;   // in insertion order
    static TX_MUTEX s_mutex;
    static TX_TIMER s_timer;
    static timer_scheduler_tx_rtos* s_pInstance;
    static uint32_t instance;                     // the last id given
};

extern timer_scheduler_tx_rtos* scheduler;
