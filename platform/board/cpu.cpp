// platform/board/cpu.cpp: the machine state register (see cpu.h).
#include "platform/board/cpu.h"

#include "platform/rtos/tx_api.h"

namespace {
uint32_t s_nMsr = cpu::kMsrAtStart;
}  // namespace

uint32_t CpuReadMsr(void) { return s_nMsr; }

void CpuWriteMsr(uint32_t nValue)
{
    const bool bEnabling = !(s_nMsr & cpu::kMsrExternalEnable) && (nValue & cpu::kMsrExternalEnable);
    s_nMsr = nValue;
    // Setting MSR[EE] takes a pending external interrupt at once, as the processor does. On the
    // host an interrupt runs at an RTOS call: any cheap call is that switch point.
    if (bEnabling)
        (void)tx_time_get();
}

void CpuReset(void) { s_nMsr = cpu::kMsrAtStart; }
