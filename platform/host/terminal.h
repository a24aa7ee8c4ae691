// The console's terminal: when standard input is a terminal, the program puts it in raw mode so
// the monitor's line editor sees every key at once (no line buffering, no echo, CR as CR,
// Ctrl-S/Ctrl-Q and Ctrl-V as plain keys). Output processing stays on (a "\n" still returns
// the carriage), and so do the signal keys: Ctrl-C ends the program, Ctrl-Z suspends it. The
// settings found are put back at exit, before a restart re-executes the program, on the fatal
// signals and while the program is suspended.
#pragma once

// Returns 1 when nFd is a terminal now in raw mode, 0 when it is not a terminal or refused the
// settings (then nothing changed). Call once, from the host program's thread.
[[nodiscard]] int TerminalEnterRaw(int nFd);

// Puts the saved settings back; harmless when raw mode was never entered or already left.
// Async-signal-safe.
void TerminalRestore(void);
