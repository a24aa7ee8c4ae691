// platform/board/board.h: the simulated board as a whole: its own devices (interrupt controller,
// fixed-interval timer, board register block with the chip-select-3 latch, GPIO), the inputs the
// host program and tests set (address switch, board temperature, external pin levels), the two
// interrupt handlers the RTOS port's low-level start installs, and the FPGA-programming hook.
//
// Other device models (UARTs, FPGA, Ethernet) attach to the bus themselves; the board only builds
// its own. Calling context: the Board... calls are made by the host program, the monitor and
// tests while the CPU is idle, from initialisation context or on the CPU; none blocks.
#pragma once
#include <cstdint>

#include "platform/board/fit.h"
#include "platform/board/uic.h"

constexpr uint8_t kPowerOnAddressSwitch = 1;
constexpr int kPowerOnTemperatureCelsius = 25;

// Puts every board device and input back to its power-on value (registers 0, no handlers, the
// slower FIT clock, the MSR as the monitor starts the firmware (cpu.h), switch
// kPowerOnAddressSwitch, kPowerOnTemperatureCelsius) and, on the first call, attaches the
// board's devices to the bus and the FIT to the RTOS tick. The FPGA programmer is wiring, not
// state: it stays installed.
void BoardReset(void);

// The board's own devices, for device models that raise interrupts and for tests.
CUic& BoardUic(void);
CFit& BoardFit(void);

// What the RTOS port's low-level start does before tx_application_define: hooks the external-
// interrupt handler to the interrupt controller and the FIT handler to the fixed-interval timer.
// Either may be null (not installed).
void BoardInstallHandlers(void (*pfnExternal)(void), void (*pfnFit)(void));

// The hardware address switch, 0..255.
void BoardSetAddressSwitch(uint8_t nValue);
uint8_t BoardAddressSwitch(void);

// The on-board temperature sensor, whole degrees Celsius.
void BoardSetTemperature(int nCelsius);
int BoardTemperature(void);

// The chip-select-3 output latch as the board drives it now.
uint16_t BoardCs3Latch(void);

// GPIO port 0, pins 0..31. Returns the level (1 high, 0 low), or -1 for another port or pin.
[[nodiscard]] int BoardGpioRead(int nPort, int nPin);
// The level an outside circuit puts on an undriven pin. Returns 1, or 0 for another port or pin.
[[nodiscard]] int BoardGpioSetExternal(int nPort, int nPin, bool bHigh);

// FPGA programming: the FPGA model installs the function that loads a logic file from flash into
// it (0 = programmed, anything else = failed); null removes it.
typedef int (*BoardEpldProgrammer)(const char* pLogicFile);
void BoardSetEpldProgrammer(BoardEpldProgrammer pfnProgrammer);
// Returns the programmer's result, or -1 when none is installed or the name is null.
[[nodiscard]] int BoardProgramEpld(const char* pLogicFile);
