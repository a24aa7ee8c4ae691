// The timer scheduler's events: the switch of the comm, display and UDP threads between their
// normal priorities (11, 16, 12) and the alternate set (12, 9, 13), which the configuration
// setting "tpo" asks for 5 s after the configuration was read.
//
// Calling context: execute runs in timer context (the scheduler's expiry); queue_thread_priorities
// from start-up or any thread.
#pragma once
#include "core/timer_system.h"

constexpr uint32_t kThreadPriorityDelayTicks = 500;

class use_alt_priority : public timer_event {
public:
    void execute(void) override;
};

class use_original_priority : public timer_event {
public:
    void execute(void) override;
};

// Queues the switch to the alternate set (bAlternate) or back to the normal one, once,
// kThreadPriorityDelayTicks from now. Returns the event's id, or 0 when it could not be queued.
uint32_t queue_thread_priorities(bool bAlternate);
