// Processor support routines: the data-cache write-back before a display DMA transfer, the
// machine state register, and the external-interrupt lock that the serial driver and the port
// swap use around data an interrupt handler shares.
//
// Calling context: any context.
#pragma once
#include <cstdint>

// Writes every dirty data-cache line back to memory (the DMA engine reads memory, not the cache).
void cache_flush(void);

// The machine state register; its bits are named in platform/board/cpu.h (cpu::kMsr...).
uint32_t ppcMfmsr(void);
void ppcMtmsr(uint32_t nValue);

// Disables external interrupts and returns the MSR as it was, for ppcRestoreInterrupts.
[[nodiscard]] uint32_t ppcDisableInterrupts(void);
void ppcRestoreInterrupts(uint32_t nSavedMsr);
