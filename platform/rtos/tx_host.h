// Host control of the RTOS kernel, for platform/ and tests only: the firmware never includes it.
//
// Time modes:
//  - real: the tick follows the host's monotonic clock (10 ms a tick), catching up after a busy
//    stretch without skipping an expiry;
//  - virtual: an infinitely fast CPU. Time stands still while anything runs. With auto advance the
//    tick jumps to the next timeout whenever every thread waits (the program's --time virtual);
//    without it (tests) time moves only inside TxHostAdvance.
//
// Any host thread may call these functions unless a line says otherwise; none of them may be called
// by the thread that currently owns the CPU except TxHostHalt and TxHostInInterrupt.
#pragma once
#include <cstdint>
#include "platform/rtos/tx_api.h"

enum class TxTimeMode { Real, Virtual };

struct TxHostOptions {
    TxTimeMode m_eMode = TxTimeMode::Virtual;
    bool m_bAutoAdvance = false;   // virtual time only
    // Run in initialisation context just before the application's define function, as the
    // board's low-level start would (the host program installs its own platform threads there).
    void (*m_pfnLowLevelStart)(void) = nullptr;
};

// Starts a kernel on a host thread of its own: resets every kernel object list, runs
// pfnDefine(first free memory) in initialisation context, then schedules. Returns once pfnDefine
// has returned. One kernel at a time.
void TxHostStart(const TxHostOptions& options, void (*pfnDefine)(void* pFirstFree));

// Runs the kernel on the calling host thread, as tx_kernel_enter does; returns only after
// TxHostHalt, with the reason given there.
int TxHostRun(const TxHostOptions& options, void (*pfnDefine)(void* pFirstFree));

// Sets the options tx_kernel_enter runs the kernel with (until then: TxHostOptions()). Call it
// before tx_kernel_enter, from the host program's start.
void TxHostConfigure(const TxHostOptions& options);

// Stops the kernel: every thread is unwound (its host thread ends; destructors of its frames run),
// nothing more is scheduled. Returns when the kernel has stopped. Safe after TxHostHalt.
void TxHostStop(void);

// From the CPU's owner (a thread, an interrupt handler or a timer callback): stop the kernel with
// a reason (TxHostRun returns it; TxHostWaitHalted sees it). A calling thread never returns.
void TxHostHalt(int nReason);
// Waits until the kernel halted by itself; returns the reason, or -1 after nMillis of host time.
int TxHostWaitHalted(uint32_t nMillis);

// Virtual time without auto advance: lets the CPU run until idle, then moves time forward by
// nTicks, running every expiry on the way in order and letting the CPU run until idle after each.
// Returns with the CPU idle at the new time.
void TxHostAdvance(ULONG nTicks);
// Waits until no thread is ready and no interrupt is pending (any mode).
void TxHostWaitIdle(void);

// Interrupts. pfnIsr runs in interrupt context at the CPU's next switch point, or at once when it
// is idle; requests are served in the order made. Thread-safe; the call never waits for the ISR.
typedef void (*TxHostIsr)(void* pContext);
void TxHostRaiseInterrupt(TxHostIsr pfnIsr, void* pContext);

// Runs pfn in interrupt context and returns after it ran (a test's or the host pump's way to
// touch firmware state with the CPU held). Not from the CPU's owner.
void TxHostCallInInterrupt(TxHostIsr pfn, void* pContext);

// Tick hooks run in interrupt context after every tick, in the order added (device models that
// run on RTOS time: the fixed-interval timer, the real-time clock, the watchdog). Hooks are kept
// across TxHostStart calls; remove them with TxHostRemoveTickHook.
void TxHostAddTickHook(TxHostIsr pfn, void* pContext);
void TxHostRemoveTickHook(TxHostIsr pfn, void* pContext);

// True in interrupt or timer context (on the CPU); false in a thread or off the CPU.
bool TxHostInInterrupt(void);

// Host wall time in milliseconds, for the real-time mode's bookkeeping and for devices that
// must follow the host in real time; not a firmware clock.
uint64_t TxHostMonotonicMillis(void);
