// The two interrupt handlers the board's low-level start installs before tx_application_define:
// the external-interrupt dispatcher, which reads the interrupt controller and hands each source to
// its driver until no source it serves is pending, and the fixed-interval-timer handler, which
// divides the timer's rate down to the display's frame clock.
//
// Calling context: interrupt context only (the board calls them). Their monitor calls (device-
// control registers, the chip-select-3 latch, the second watchdog kick) run without
// "MicromonitorMutex", as every monitor call from an interrupt does.
#pragma once
#include <cstdint>

constexpr uint32_t kFrequencyPulseLimit = 1000;   // pulses counted before the input is switched off

// Set to 1 on every Ethernet receive interrupt.
extern uint8_t bPacketReceived;
// Pulses of the frequency (light-sensor) input; the light sensor's code resets it and enables the
// source again.
extern uint32_t gdwFrequencyCnt;

void external(void);
void fit_handler(void);
