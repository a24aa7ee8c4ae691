#include "core/timer_system.h"

timer_scheduler_tx_rtos* scheduler = nullptr;

timer_scheduler_tx_rtos* timer_scheduler_tx_rtos::build(void)
{
    static timer_scheduler_tx_rtos s_instance;
    return &s_instance;
}
