// The interrupt-driven driver of the board's two 16550 UARTs. Bytes go out through the TX ring
// and the transmitter-empty interrupt, 15 at a time; bytes come in one by one from the external-
// interrupt dispatcher (RxIsr), which also wakes the comm thread through "RX_EVENT_FLAGS". RTS and
// the board's two-wire line driver (bit 0x0100 of the chip-select-3 latch) are switched around
// every transmission, as an RS-485 style line needs: the driver is released only after the last
// stop bit.
//
// The UART stays polled after Initialize (the boot monitor's console can still read it) until a
// stack is bound to the driver: StartReceiving then switches the receive interrupt on.
//
// g_Comm owns the two drivers; CComm::DebugSerialPort exchanges their UARTs, so the dispatcher
// asks each driver for its UART (UartBase) every time.
//
// Calling context: WriteChar, ReadChar, WriteString from threads (external interrupts disabled
// around the ring access); TxIsr and RxIsr from the external-interrupt dispatcher only; the rest
// from the comm thread and start-up.
#pragma once
#include <cstdint>

#include "comm/SerialDriver.h"
#include "platform/rtos/tx_api.h"

constexpr uint32_t kTxBurstBytes = 15;            // bytes moved per transmitter-empty interrupt
constexpr uint32_t kTxEmptyPolls = 200000;        // wait for the last stop bit, then release anyway
constexpr ULONG kRxEventFlag = 0x1;               // "RX_EVENT_FLAGS": a byte was received

class CJ4SerialDriver : public CSerialDriver {
public:
    CJ4SerialDriver() = default;

    int WriteChar(uint8_t c) override;
    int ReadChar(int* pc) override;
    // nPort 0 selects UART0, any other UART1; the boot monitor sets the line up (mon_cominit).
    // Returns 1, or 0 when the rings could not be made or the monitor refused the line settings.
    int Initialize(int nPort, int nBaud, int nDataBits, int nFlags, int nRingSize) override;

    // Transmitter-empty interrupt: up to kTxBurstBytes from the TX ring into THR, or, with the
    // ring empty, the end of the transmission (interrupt off, wait for the shift register, RTS
    // on, line driver off).
    void TxIsr(void);
    // Receive interrupt for one byte: into the RX ring (dropped when full) and the comm thread
    // woken either way.
    void RxIsr(uint8_t c);

    // Switches the receive interrupt on (a stack is now bound to this driver).
    void StartReceiving(void);
    void WriteString(const char* pText);
    // 1 when the modem reports carrier detect.
    int GetDCD(void) const;
    void SetRTS(bool bOn);
    // Sets or clears the line-driver enable bit in the monitor's copy of the latch and writes the
    // copy out whole.
    void SetCTRL(bool bOn);

    void SetRxEvent(TX_EVENT_FLAGS_GROUP* pEvent) { m_pRxEvent = pEvent; }
    uint32_t UartBase(void) const { return m_nUartBase; }
    void SetUartBase(uint32_t nBase) { m_nUartBase = nBase; }
    // 1 while no transmission is in progress.
    uint8_t TxIdle(void) const { return m_bTxIdle; }

    // Counters for tests and diagnostics: bytes lost to a full ring.
    uint32_t RxDropped(void) const { return m_nRxDropped; }
    uint32_t TxDropped(void) const { return m_nTxDropped; }

private:
    uint8_t m_bTxIdle = 1;
    TX_EVENT_FLAGS_GROUP* m_pRxEvent = nullptr;
    volatile uint16_t* m_pCs3Copy = nullptr;
    uint32_t m_nUartBase = 0;   // 0 until Initialize: no UART is this driver's yet
    uint32_t m_nRxDropped = 0;
    uint32_t m_nTxDropped = 0;
};
