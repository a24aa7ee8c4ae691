// The simulated board's host side for the running program: the RTOS time mode, the board's
// low-level start (platform threads, interrupt handlers) and the host I/O of the console.
#pragma once

// Configures the kernel that FirmwareMain enters and starts the host I/O. Call once, after
// BootMonitor.
void SimHostStart(bool bVirtualTime);
