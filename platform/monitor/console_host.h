// The console's host half: the program's standard output and input. console_host.cpp is the
// only code that reads or writes those descriptors; the rest of the console sees plain bytes.
//
//  - Output is written to standard output at once, whole (a short write is continued). When
//    standard output is gone (a closed pipe) the bytes are lost, never the controller.
//  - Input is read by the host I/O pump's thread, outside the CPU, and handed to the console's
//    queue in interrupt context (TxHostCallInInterrupt), so the queue is touched only on the CPU
//    and no firmware thread ever waits in a host call. What the queue cannot take yet is kept
//    here and offered again before anything more is read.
#pragma once

// Any context on the CPU, or the host program before the kernel starts.
void ConsoleHostWrite(const char* pData, int nLen);

// Results of ConsoleHostPumpInput.
constexpr int kConsoleInputEnded = 0;     // end of input (or a read error): stop watching
constexpr int kConsoleInputMore = 1;      // delivered; watch for more
constexpr int kConsoleInputQueueFull = 2; // bytes still kept: call again shortly, readiness or not

// The pump thread only (never the CPU's owner): reads what standard input holds, or first offers
// again what is kept, and hands it to the console. At end of input it tells the console that
// input has ended. Returns one of the three results above.
[[nodiscard]] int ConsoleHostPumpInput(void);

// Wires standard input to the console: raw mode when it is a terminal (restored at exit and on
// signals), a watch on the host I/O pump, and the pump started. The host program calls it once,
// before the kernel starts. It lives with the pump in platform/host (io_pump_stdin.cpp), which
// the monitor's library does not link.
void ConsoleHostStart(void);
