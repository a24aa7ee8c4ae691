// The host half of a restart: the program re-executes itself on the same flash image, carrying
// what the board keeps over a reset (the battery-backed clock, UART0's scratch register). Plain
// types only.
#pragma once

// Remembers the program's own command line (call once from main).
void HostRestartRemember(int argc, char** argv);
// Installs the stop handler of the running program: every stop (a restart, the firmware's return
// to the monitor, a watchdog expiry) re-executes the program.
void HostRestartInstall(void);
