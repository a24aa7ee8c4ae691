// platform/board/uic_regs.h: the PowerPC 405's universal interrupt controller (UIC0): its
// device-control registers and the board's interrupt sources. The firmware's interrupt dispatcher,
// the board's device models and the controller model all include it, so they cannot disagree.
//
// Each register holds one bit per source, at the same position in every register.
#pragma once
#include <cstdint>
namespace uic {
// Device-control register numbers (mfdcr/mtdcr; the monitor's getdcr/setdcr).
constexpr uint32_t kDcrBase = 0xC0;
constexpr uint32_t kDcrSr = 0xC0;    // status: a 1 is a pending source; writing 1 clears it
constexpr uint32_t kDcrEr = 0xC2;    // enable: a 1 lets the source interrupt the processor
constexpr uint32_t kDcrCr = 0xC3;    // critical: 1 = critical interrupt (this board uses none)
constexpr uint32_t kDcrPr = 0xC4;    // polarity: 1 = rising edge / active high
constexpr uint32_t kDcrTr = 0xC5;    // trigger: 1 = edge, 0 = level
constexpr uint32_t kDcrMsr = 0xC6;   // masked status, read only: SR & ER
constexpr uint32_t kDcrVr = 0xC7;    // vector (not used by the firmware)
constexpr uint32_t kDcrVcr = 0xC8;   // vector configuration (not used by the firmware)
constexpr uint32_t kDcrCount = kDcrVcr - kDcrBase + 1;

// The sources the firmware serves, one bit each.
constexpr uint32_t kSrcUart0 = 0x80000000;
constexpr uint32_t kSrcUart1 = 0x40000000;
constexpr uint32_t kSrcEthDmaSystemError = 0x00200000;
constexpr uint32_t kSrcEthDmaTxDone = 0x00100000;
constexpr uint32_t kSrcEthDmaRxDone = 0x00080000;
constexpr uint32_t kSrcEthTxDescriptorError = 0x00040000;
constexpr uint32_t kSrcEthRxDescriptorError = 0x00020000;
constexpr uint32_t kSrcEthMacError = 0x00010000;
constexpr uint32_t kSrcEthernetAll = 0x003F0000;   // the six above: the dispatcher clears them together
constexpr uint32_t kSrcMainsFrequency = 0x00000040;
constexpr uint32_t kSrcModuleDiagFifo = 0x00000010;
constexpr uint32_t kSrcCanRx = 0x00000004;
constexpr uint32_t kSrcFrequencyPulse = 0x00000002;   // the light sensor's pulse input
}  // namespace uic
