// platform/board/uart16550.h: the model of a 16550 UART (registers in uart16550_regs.h) as the
// board's two on-chip UARTs use it. Its far end is a CByteLink (a pseudo-terminal, a TCP socket or
// test descriptors from platform/host, or a test's own link), so no host type appears here.
//
// What is modelled:
//  - the line is infinitely fast: a byte written to THR leaves as soon as the link takes it; bytes
//    the link refuses wait in the 16-byte transmit FIFO and are offered again after every RTOS
//    tick, so a slow reader slows the UART down instead of losing bytes;
//  - received bytes wait on the line (kLineBytes) and enter the 16-byte receive FIFO as it drains;
//    the far end offers bytes with Receive and offers again what the line did not take;
//  - the interrupt causes in 16550 priority order (line status, received data or character
//    time-out, transmitter empty, modem status) and their clearing rules: LSR read clears the line
//    status, draining RBR below the trigger level clears received data (RBR read: the time-out),
//    an IIR read that reports THRE or a THR write clears THRE, an MSR read clears the modem deltas.
//    A received-data cause below the trigger level is reported as a character time-out at once;
//  - enabling the THRE interrupt while THR is empty raises it at once, as on the chip;
//  - the interrupt output is a level source of the interrupt controller (high while an enabled
//    cause is pending);
//  - the divisor latch, LCR, MCR and the scratch register are stored; the scratch register keeps
//    its value over Reset (a board restart does not clear it).
// Not modelled: loopback, parity and framing (the line never corrupts a byte; line errors come
// only from InjectLineStatus), the baud rate's timing.
//
// Calling context: register accesses and the link calls run on the CPU (interrupt context for
// the host's deliveries); Attach, Detach and the constructor while the CPU is idle.
#pragma once
#include <cstdint>

#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"

class CUic;

// The far end of a UART. The UART calls it on the CPU.
class CByteLink {
public:
    CByteLink() = default;
    CByteLink(const CByteLink&) = delete;
    CByteLink& operator=(const CByteLink&) = delete;
    virtual ~CByteLink();

    // Bytes leaving the UART; returns how many the link took (0..nLen, never blocking). Bytes not
    // taken stay in the transmit FIFO and are offered again. The link may call the UART's Receive
    // from here (a peer that answers at once).
    virtual uint32_t Send(const uint8_t* pData, uint32_t nLen) = 0;
};

class CUart16550 : public CBusDevice {
public:
    static constexpr uint32_t kLineBytes = 4096;   // received bytes waiting before the FIFO

    // nIrqBit is the UART's source bit in the interrupt controller uic (borrowed).
    CUart16550(CUic& uic, uint32_t nIrqBit);
    ~CUart16550() override;

    // Attaches the register window at nBase. Returns 1, or 0 when the window is taken.
    [[nodiscard]] int Attach(uint32_t nBase);
    void Detach(void);
    // The far end (borrowed; null: nothing connected, sent bytes are lost).
    void SetLink(CByteLink* pLink) { m_pLink = pLink; }

    uint8_t Read8(uint32_t nOffset) override;
    void Write8(uint32_t nOffset, uint8_t nValue) override;

    // Host side: offers received bytes; returns how many the line took (offer the rest again later).
    uint32_t Receive(const uint8_t* pData, uint32_t nLen);
    // Host side: the modem lines the far end drives (kMsrDcd, kMsrCts, kMsrDsr, kMsrRi bits);
    // a change sets its delta bit.
    void SetModemLines(uint8_t nLines);
    // Host side or tests: line errors (kLsrErrors bits) as the receiver would flag them.
    void InjectLineStatus(uint8_t nErrors);
    // Offers the transmit FIFO to the link again (the tick hook does this after every tick).
    void RetryTransmit(void);

    // For tests and the host program.
    uint8_t Scratch(void) const { return m_nScratch; }
    void SetScratch(uint8_t nValue) { m_nScratch = nValue; }
    uint16_t Divisor(void) const { return uint16_t(m_nDll | (m_nDlm << 8)); }
    uint8_t Lcr(void) const { return m_nLcr; }
    uint8_t Mcr(void) const { return m_nMcr; }
    uint8_t Ier(void) const { return m_nIer; }
    uint32_t PendingTransmit(void) const { return m_nTxCount; }
    uint32_t PendingReceive(void) const { return m_nRxCount + m_nLineCount; }

    // Power-on registers (the scratch register keeps its value), FIFOs and the line empty.
    void Reset(void);

private:
    enum class ECause : uint8_t { None, LineStatus, RxData, CharTimeout, ThrEmpty, ModemStatus };

    static void TickHook(void* pContext);
    ECause HighestCause(void) const;
    uint8_t ReadIir(void);
    uint8_t ReadRbr(void);
    uint8_t ReadLsr(void);
    void WriteThr(uint8_t nValue);
    void WriteFcr(uint8_t nValue);
    void WriteIer(uint8_t nValue);
    void FillFifoFromLine(void);
    void Drain(void);
    void TransmitterEmptied(void);
    void UpdateIrq(void);
    uint32_t TriggerLevel(void) const;

    CUic& m_uic;
    uint32_t m_nIrqBit;
    CByteLink* m_pLink = nullptr;
    uint32_t m_nBase = 0;
    bool m_bAttached = false;

    uint8_t m_nIer = 0, m_nLcr = 0, m_nMcr = 0, m_nFcr = 0, m_nScratch = 0;
    uint8_t m_nDll = 0, m_nDlm = 0;
    uint8_t m_nLineErrors = 0;    // LSR error bits not yet read
    uint8_t m_nModemLines = 0;    // MSR[7:4]
    uint8_t m_nModemDeltas = 0;   // MSR[3:0]
    bool m_bThrePending = false;  // the THRE cause: set when THR empties, cleared as on the chip

    uint8_t m_aTx[uart16550::kFifoDepth] = {};   // transmit FIFO
    uint32_t m_nTxHead = 0, m_nTxCount = 0;
    uint8_t m_aRx[uart16550::kFifoDepth] = {};   // receive FIFO
    uint32_t m_nRxHead = 0, m_nRxCount = 0;
    uint8_t m_aLine[kLineBytes] = {};
    uint32_t m_nLineHead = 0, m_nLineCount = 0;
};
