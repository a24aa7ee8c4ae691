// The console's UART half: polled 16550 access for a console moved to UART0 or UART1. Output
// waits for the transmit holding register to empty, for a bounded number of LSR polls (the
// models answer at once; a register that never empties drops the character instead of hanging
// the CPU). Input takes one byte when LSR says data ready.
//
// An absent UART reads all ones on the bus: its LSR (0xFF) says "transmitter empty" (writes are
// dropped by the bus) and is taken as "no data", so a console on a UART that no model serves is
// silent, never flooded with 0xFF bytes.
//
// Calling context: any context on the CPU; never blocks.
#pragma once
#include <cstdint>

constexpr int kConsoleUartTxPolls = 1000;

// Returns 1 when the character was written to THR, 0 when THR never emptied (dropped).
[[nodiscard]] int ConsoleUartPut(uint32_t nBase, char c);
// Returns 1 when a received byte waits.
[[nodiscard]] int ConsoleUartHasData(uint32_t nBase);
// Returns the received byte (0..255), or -1 when none waits.
[[nodiscard]] int ConsoleUartGet(uint32_t nBase);
