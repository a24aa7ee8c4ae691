// Processor support routines (see cacheop.h), over the board's processor registers.
#include "core/cacheop.h"

#include "platform/board/cpu.h"

// The simulated board's DMA engine reads the very memory the CPU writes: there is no cache to
// write back (and reading the 16 KB from address 0, as the board does, would touch no memory).
void cache_flush(void) {}

uint32_t ppcMfmsr(void) { return CpuReadMsr(); }
void ppcMtmsr(uint32_t nValue) { CpuWriteMsr(nValue); }

uint32_t ppcDisableInterrupts(void)
{
    const uint32_t nMsr = ppcMfmsr();
    ppcMtmsr(nMsr & ~cpu::kMsrExternalEnable);
    return nMsr;
}

void ppcRestoreInterrupts(uint32_t nSavedMsr) { ppcMtmsr(nSavedMsr); }
