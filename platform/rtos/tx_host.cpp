// platform/rtos/tx_host.cpp: host control of the kernel (tx_host.h), over CKernel (tx_kernel.cpp).
#include <chrono>

#include "platform/rtos/tx_internal.h"

namespace {
// Starts with the defaults of TxHostOptions: virtual time, no auto advance, no low-level start. No
// lock guards it, so a write must not overlap a read from another host thread.
TxHostOptions g_configuredOptions;
}  // namespace

void TxHostConfigure(const TxHostOptions& options) { g_configuredOptions = options; }
// Returns a reference, not a copy: a later TxHostConfigure changes what a holder of it sees.
const TxHostOptions& TxHostConfiguredOptions(void) { return g_configuredOptions; }

void TxHostStart(const TxHostOptions& options, void (*pfnDefine)(void* pFirstFree))
{
    Kernel().Start(options, pfnDefine);
}

int TxHostRun(const TxHostOptions& options, void (*pfnDefine)(void* pFirstFree))
{
    return Kernel().Run(options, pfnDefine);
}

void TxHostStop(void) { Kernel().Stop(); }
void TxHostHalt(int nReason) { Kernel().Halt(nReason); }
int TxHostWaitHalted(uint32_t nMillis) { return Kernel().WaitHalted(nMillis); }
void TxHostAdvance(ULONG nTicks) { Kernel().Advance(nTicks); }
void TxHostWaitIdle(void) { Kernel().WaitIdle(); }
void TxHostRaiseInterrupt(TxHostIsr pfnIsr, void* pContext) { Kernel().RaiseInterrupt(pfnIsr, pContext); }
void TxHostCallInInterrupt(TxHostIsr pfn, void* pContext) { Kernel().CallInInterrupt(pfn, pContext); }
void TxHostAddTickHook(TxHostIsr pfn, void* pContext) { Kernel().AddTickHook(pfn, pContext); }
void TxHostRemoveTickHook(TxHostIsr pfn, void* pContext) { Kernel().RemoveTickHook(pfn, pContext); }

bool TxHostInInterrupt(void)
{
    // g_eContext is per host thread, so this needs no lock and answers for the caller alone: a
    // test thread gets false even while a handler runs on the CPU thread. Init also gives false.
    return g_eContext == EContext::Interrupt || g_eContext == EContext::Timer;
}

uint64_t TxHostMonotonicMillis(void)
{
    // The steady clock never goes back when the host's date is changed, but its epoch is
    // arbitrary, so only differences between two results mean anything.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast truncates: 1999 microseconds give 1.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
