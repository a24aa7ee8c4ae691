// The 16550 register map, with the data sheet's names, and where the board puts its two UARTs.
// The firmware's UART driver, the monitor console and the device model all include it, so they
// cannot disagree.
#pragma once
#include <cstdint>
namespace uart16550 {
constexpr uint32_t kUart0Base = 0xEF600300;   // the board's UART0
constexpr uint32_t kUart1Base = 0xEF600400;   // the board's UART1
constexpr uint32_t kWindowSize = 8;

constexpr uint32_t kRbrThr = 0;  // read: receive buffer, write: transmit holding; DLL when DLAB
constexpr uint32_t kIer = 1;     // interrupt enable; DLM when DLAB
constexpr uint32_t kIirFcr = 2;  // read: interrupt identification, write: FIFO control
constexpr uint32_t kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

constexpr uint8_t kIerRxData = 0x01, kIerThrEmpty = 0x02, kIerLineStatus = 0x04, kIerModemStatus = 0x08;
constexpr uint8_t kIirNoInterrupt = 0x01;     // IIR[0]: 1 = nothing pending
constexpr uint8_t kIirIdMask = 0x0F;          // IIR[3:0]
constexpr uint8_t kIirModemStatus = 0x00, kIirThrEmpty = 0x02, kIirRxData = 0x04,
                  kIirLineStatus = 0x06, kIirCharTimeout = 0x0C;
constexpr uint8_t kIirFifosEnabled = 0xC0;    // IIR[7:6]: both set while the FIFOs are on
constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
constexpr uint8_t kFcrTriggerMask = 0xC0;     // FCR[7:6]: receive trigger 1, 4, 8 or 14 bytes
constexpr uint8_t kFcrTriggerShift = 6;
constexpr uint8_t kLcrDlab = 0x80;            // LCR[7]: offsets 0 and 1 become the divisor latch
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04, kLsrFraming = 0x08,
                  kLsrBreak = 0x10, kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40;
constexpr uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;   // cleared by reading LSR
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04, kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDeltas = 0x0F;          // MSR[3:0]: changes since the last MSR read
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint32_t kFifoDepth = 16;

// What the board keeps in UART0's scratch register across a restart (the register is not reset
// by it): the low-level start reads kScrFastClock, the firmware writes the restart reasons.
constexpr uint8_t kScrDefragRestart = 0x01;   // the restart follows a defragment screen
constexpr uint8_t kScrFastClock = 0x02;       // the faster processor clock: the faster timer reload
}  // namespace uart16550
