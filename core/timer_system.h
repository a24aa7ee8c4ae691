// The timer scheduler: deferred one-shot events on one RTOS timer. Provisional: the singleton
// is built at start-up; events come with the communications spine.
#pragma once

class timer_scheduler_tx_rtos {
public:
    // Builds the one scheduler (once) and returns it.
    static timer_scheduler_tx_rtos* build(void);
};

extern timer_scheduler_tx_rtos* scheduler;
