// platform/monitor/board_services.cpp: the boot monitor's board services: FPGA programming, the
// address switch, the board temperature, GPIO pins, device-control registers, the chip-select-3
// latch and its copy, UART set-up and rate changes. Each goes through the bus (or the board's own
// inputs), as the monitor's code on the board goes through the hardware.
#include <cstdint>

#include "platform/board/board.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/gpio_regs.h"
#include "platform/board/uart16550_regs.h"
#include "platform/monitor/monitor.h"

namespace {

// The UARTs' clock as the divisor sees it: 1.8432 MHz, 16 samples a bit, so 115200 baud at most.
constexpr long kUartClockHz = 1843200;
constexpr long kUartSamplesPerBit = 16;
constexpr long kUartMaxDivisor = 0xFFFF;
// Asynchronous serial links tolerate a few per cent of rate error; a baud the divisor cannot make
// within that is refused rather than set wrong.
constexpr long kMaxBaudErrorPercent = 3;
constexpr int kMinDataBits = 5, kMaxDataBits = 8;   // LCR[1:0] holds data bits - 5

// The monitor's copy of the chip-select-3 latch: drivers change their bits in the copy and write
// it out whole, so each keeps the others' bits.
volatile uint16_t s_nCs3Copy = 0;

// The divisor latch value that makes nBaud: 1 and *pDivisor, or 0 when the divisor cannot make
// the rate within kMaxBaudErrorPercent.
int BaudDivisor(long nBaud, long* pDivisor)
{
    if (nBaud <= 0)
        return 0;
    const long nBitClock = kUartClockHz / kUartSamplesPerBit;
    const long nDivisor = (nBitClock + nBaud / 2) / nBaud;   // nearest
    if (nDivisor < 1 || nDivisor > kUartMaxDivisor)
        return 0;
    const long nError = nBitClock / nDivisor - nBaud;
    if ((nError < 0 ? -nError : nError) * 100 > kMaxBaudErrorPercent * nBaud)
        return 0;
    *pDivisor = nDivisor;
    return 1;
}

// The register window of UART nPort (0 or 1): 1 and *pBase, or 0 for another port.
int UartBase(int nPort, uint32_t* pBase)
{
    if (nPort != 0 && nPort != 1)
        return 0;
    *pBase = nPort == 0 ? uart16550::kUart0Base : uart16550::kUart1Base;
    return 1;
}

// Loads the divisor latch, then leaves LCR at nLcr (DLAB clear).
void WriteDivisor(uint32_t nBase, long nDivisor, uint8_t nLcr)
{
    reg8(nBase + uart16550::kLcr, uint8_t(nLcr | uart16550::kLcrDlab));
    reg8(nBase + uart16550::kRbrThr, uint8_t(nDivisor));        // DLL
    reg8(nBase + uart16550::kIer, uint8_t(nDivisor >> 8));      // DLM
    reg8(nBase + uart16550::kLcr, nLcr);
}

int SetPin(int nPort, int nBit, bool bHigh)
{
    if (!gpio::ValidPin(nPort, nBit))
        return -1;
    const uint32_t nMask = gpio::PinMask(nBit);
    const uint32_t nOutput = reg32(gpio::kBase + gpio::kOr);
    reg32(gpio::kBase + gpio::kOr, bHigh ? (nOutput | nMask) : (nOutput & ~nMask));
    reg32(gpio::kBase + gpio::kTcr, reg32(gpio::kBase + gpio::kTcr) | nMask);   // drive the pin
    return 0;
}

}  // namespace

// 0 when the FPGA was programmed; -1 without a logic file name or an FPGA programmer, else the
// programmer's failure code.
int MonProgEpld(const char* pLogicFile) { return BoardProgramEpld(pLogicFile); }

int MonAddress(void) { return BoardAddressSwitch(); }

int MonGetTemp(void) { return BoardTemperature(); }

// Drive GPIO pin nBit of port 0 high or low: 0, or -1 for another port or a bit outside 0..31.
int MonPioSet(int nPort, int nBit) { return SetPin(nPort, nBit, true); }
int MonPioClr(int nPort, int nBit) { return SetPin(nPort, nBit, false); }

uint32_t MonGetDcr(uint32_t nDcr) { return BusReadDcr(nDcr); }
void MonSetDcr(uint32_t nDcr, uint32_t nValue) { BusWriteDcr(nDcr, nValue); }

// bRead nonzero: the latch as it reads now. Zero: writes the low 16 bits of nValue into the latch
// and the monitor's copy, and returns them.
uint32_t MonReadnWriteCS3(int bRead, uint32_t nValue)
{
    if (bRead)
        return reg16(boardregs::kBase + boardregs::kCs3Latch);
    const uint16_t nLatch = uint16_t(nValue);
    s_nCs3Copy = nLatch;
    reg16(boardregs::kBase + boardregs::kCs3Latch, nLatch);
    return nLatch;
}

// The copy belongs to the monitor and lives as long as the program.
volatile uint16_t* MonGetCS3ptr(void) { return &s_nCs3Copy; }

// Sets UART nPort (0 or 1) to nBaud with nDataBits (5..8), no parity and one stop bit, FIFOs on
// and cleared. nFlags is the caller's line option word; this monitor sets no other option from it.
// Returns 0, or -1 for a bad port, a baud the divisor cannot make, or a bad data-bit count.
int MonComInit(int nPort, long nBaud, int nDataBits, int /*nFlags*/)
{
    uint32_t nBase = 0;
    long nDivisor = 0;
    if (!UartBase(nPort, &nBase) || !BaudDivisor(nBaud, &nDivisor) || nDataBits < kMinDataBits ||
        nDataBits > kMaxDataBits)
        return -1;
    WriteDivisor(nBase, nDivisor, uint8_t(nDataBits - kMinDataBits));
    reg8(nBase + uart16550::kIirFcr,
         uart16550::kFcrEnable | uart16550::kFcrClearRx | uart16550::kFcrClearTx);
    return 0;
}

// Changes only the rate of UART nPort (0 or 1): the line format stays, the FIFOs keep their bytes
// (a link changes its rate between frames, right after its last acknowledge has left).
// Returns 0, or -1 for a bad port or a baud the divisor cannot make.
int MonComSetBaud(int nPort, long nBaud)
{
    uint32_t nBase = 0;
    long nDivisor = 0;
    if (!UartBase(nPort, &nBase) || !BaudDivisor(nBaud, &nDivisor))
        return -1;
    WriteDivisor(nBase, nDivisor, uint8_t(reg8(nBase + uart16550::kLcr) & ~uart16550::kLcrDlab));
    return 0;
}
