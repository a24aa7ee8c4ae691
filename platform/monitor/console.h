// The boot monitor's console: the device that MonPutchar, MonPrintfValues, MonGetchar and
// MonGotachar (monitor.h) use, the console output hook of mon_com request 300, the input queue
// that the host half (console_host.h) fills from standard input, and the interactive console
// thread ("uMON>" prompt, line editor, command interpreter).
//
// Devices: standard I/O (the default), or UART0 / UART1 after "idev -d0 console" /
// "idev -d1 console", driven by polling their 16550 registers on the bus.
//  - Output: while a hook is installed every character goes to the hook instead of the device
//    (the firmware's TCP console collects a command's output that way). "\n" is written as it
//    is; whoever wants "\r\n" writes both.
//  - Input: on standard I/O, bytes that the host pump delivered; on a UART, the receive buffer
//    while LSR says data ready. MonGetchar waits by sleeping one tick at a time; it returns -1 at
//    once where it cannot sleep (interrupt or timer context, initialisation, no kernel) and, on
//    standard I/O, once standard input has ended and every byte was read. MonGotachar returns 1
//    when a character waits, else 0. MonPutchar returns the character written (0..255).
//
// Calling context: the Mon... services from any context on the CPU (only MonGetchar waits);
// the rest as each line says. The state is the CPU's: one thread or handler runs at a time.
#pragma once
#include <cstdint>

#include "platform/monitor/monitor.h"

enum class EConsoleDevice : int { StdIo = 0, Uart0, Uart1 };

// Moves the console (the "idev" command). Any context on the CPU.
void MonConsoleSelect(EConsoleDevice eDevice);
EConsoleDevice MonConsoleDevice(void);

// Writes nLen bytes to the hook or the current device, as MonPutchar would one by one.
void MonConsoleWrite(const char* pData, int nLen);

// The monitor's own printf onto the console: a format and at most 12 integer, character or
// pointer values, as mon_printf takes them. Returns MonPrintfValues's result.
template <typename... Args>
int MonConsolePrintf(const char* pFormat, Args... args)
{
    static_assert(sizeof...(Args) <= 12, "the monitor's printf takes at most 12 values");
    const intptr_t aValues[sizeof...(Args) + 1] = {(intptr_t)args..., 0};
    return MonPrintfValues(pFormat, int(sizeof...(Args)), aValues);
}

// Standard input's side, in interrupt context (the host half calls them through
// TxHostCallInInterrupt) or from a test with no kernel running. ConsoleQueueInput takes as many
// of the nLen bytes as the queue (kConsoleInputQueueSize) has room for and returns that count;
// the caller offers the rest again later. ConsoleInputEnded marks the end of standard input.
constexpr int kConsoleInputQueueSize = 4096;
[[nodiscard]] int ConsoleQueueInput(const uint8_t* pData, int nLen);
void ConsoleInputEnded(void);
bool ConsoleInputHasEnded(void);

// Failures, counted for tests.
struct ConsoleCounters {
    uint32_t m_nUartTxDropped = 0;   // characters dropped because THR never emptied
};
ConsoleCounters MonConsoleCounters(void);

// Back to the power-on state: standard I/O, no hook, empty input queue, input not ended,
// counters 0. Boot and tests, with the console thread not running.
void MonConsoleReset(void);

// Creates the interactive console thread "monitor console" (priority 30, the least urgent): it
// shows the prompt "uMON>", edits lines typed on standard input and runs each with
// MonDoCommand. It reads only while the console is on standard I/O (elsewhere the firmware owns
// the UART) and ends when standard input has ended. Call from initialisation context
// (tx_application_define or the low-level start) or from a thread, once per kernel; a failure
// is reported on the console.
void MonConsoleStart(void);
