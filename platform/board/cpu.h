// platform/board/cpu.h: the processor's machine state register (MSR) as the firmware's
// processor routines read and write it. The host runs no instructions: the register is a value.
// Its external-interrupt bit masks nothing (on the host an interrupt handler runs only at an RTOS
// call, so a stretch of firmware code without one is already uninterruptible), but setting it
// again lets a pending interrupt in at once, as on the processor: a driver that polls for what an
// interrupt brings, with interrupts disabled around each look, sees it arrive.
//
// Calling context: any context on the CPU; the setters also from a test or the host program
// while the CPU is idle.
#pragma once
#include <cstdint>

namespace cpu {
constexpr uint32_t kMsrExternalEnable = 0x8000;   // MSR[EE]: external interrupts enabled
constexpr uint32_t kMsrInstrRelocate = 0x0020;    // MSR[IR]: instruction address translation
constexpr uint32_t kMsrDataRelocate = 0x0010;     // MSR[DR]: data address translation
// As the boot monitor starts the firmware: translation on, interrupts enabled.
constexpr uint32_t kMsrAtStart = kMsrExternalEnable | kMsrInstrRelocate | kMsrDataRelocate;
}  // namespace cpu

uint32_t CpuReadMsr(void);
void CpuWriteMsr(uint32_t nValue);
// Back to cpu::kMsrAtStart (BoardReset does this).
void CpuReset(void);
