// platform/board/uart16550.cpp: the 16550 model (see uart16550.h).
#include "platform/board/uart16550.h"

#include <algorithm>

#include "platform/board/uic.h"
#include "platform/rtos/tx_host.h"

using namespace uart16550;

namespace {

// Turns register accesses at byte offsets into FIFO and interrupt state for one serial port.
// Outgoing bytes pass from WriteThr through the transmit ring to the link in Drain; incoming ones
// go from Receive through the line ring and FillFifoFromLine to ReadRbr. HighestCause derives the
// pending cause from counts and flags on demand, so code that changes them has to finish with
// UpdateIrq to keep the interrupt output in step. The tick hook resumes a transmission that the
// link cut short.
constexpr uint8_t kIerMask = kIerRxData | kIerThrEmpty | kIerLineStatus | kIerModemStatus;
constexpr uint8_t kFcrStored = kFcrEnable | kFcrTriggerMask;
constexpr uint8_t kModemLineMask = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;
constexpr uint32_t kTriggerLevels[] = {1, 4, 8, 14};   // by FCR[7:6]

}  // namespace

CByteLink::~CByteLink() = default;

CUart16550::CUart16550(CUic& uic, uint32_t nIrqBit) : m_uic(uic), m_nIrqBit(nIrqBit)
{
    TxHostAddTickHook(&CUart16550::TickHook, this);
}

CUart16550::~CUart16550()
{
    // The hook holds a raw pointer to this object, so it must be gone before the object is.
    TxHostRemoveTickHook(&CUart16550::TickHook, this);
    Detach();
}

int CUart16550::Attach(uint32_t nBase)
{
    // The flag is tested first, so a second Attach fails without claiming another window.
    if (m_bAttached || !BusAttach(nBase, kWindowSize, this))
        return 0;
    m_nBase = nBase;
    m_bAttached = true;
    return 1;
}

void CUart16550::Detach(void)
{
    if (!m_bAttached)
        return;
    BusDetach(this);
    m_bAttached = false;
    m_uic.SetLevel(m_nIrqBit, false);
}

void CUart16550::TickHook(void* pContext) { static_cast<CUart16550*>(pContext)->RetryTransmit(); }

uint8_t CUart16550::Read8(uint32_t nOffset)
{
    // DLAB redirects only offsets 0 and 1; while it is set, reading offset 0 takes no byte from
    // the receive FIFO.
    const bool bDlab = (m_nLcr & kLcrDlab) != 0;
    switch (nOffset) {
    case kRbrThr: return bDlab ? m_nDll : ReadRbr();
    case kIer: return bDlab ? m_nDlm : m_nIer;
    case kIirFcr: return ReadIir();
    case kLcr: return m_nLcr;
    case kMcr: return m_nMcr;
    case kLsr: return ReadLsr();
    case kMsr: {
        // The value is built before the deltas are zeroed, otherwise the reader would lose them.
        const uint8_t nValue = uint8_t(m_nModemLines | m_nModemDeltas);
        m_nModemDeltas = 0;
        UpdateIrq();
        return nValue;
    }
    case kScr: return m_nScratch;
    default: return 0xFF;
    }
}

void CUart16550::Write8(uint32_t nOffset, uint8_t nValue)
{
    const bool bDlab = (m_nLcr & kLcrDlab) != 0;
    switch (nOffset) {
    case kRbrThr:
        if (bDlab)
            m_nDll = nValue;
        else
            WriteThr(nValue);
        break;
    case kIer:
        if (bDlab)
            m_nDlm = nValue;
        else
            WriteIer(nValue);
        break;
    case kIirFcr: WriteFcr(nValue); break;
    case kLcr: m_nLcr = nValue; break;
    case kMcr: m_nMcr = nValue; break;
    case kScr: m_nScratch = nValue; break;
    default: break;   // LSR and MSR are read only here (their writes are factory tests)
    }
}

uint32_t CUart16550::TriggerLevel(void) const
{
    if (!(m_nFcr & kFcrEnable))
        return 1;
    // FCR 0x81 gives index 2, a trigger of 8: seven waiting bytes report CharTimeout, eight report
    // RxData.
    return kTriggerLevels[(m_nFcr & kFcrTriggerMask) >> kFcrTriggerShift];
}

CUart16550::ECause CUart16550::HighestCause(void) const
{
    // The order of these tests is the interrupt priority, and a cause masked in IER falls through
    // to the next.
    if ((m_nIer & kIerLineStatus) && m_nLineErrors != 0)
        return ECause::LineStatus;
    if ((m_nIer & kIerRxData) && m_nRxCount > 0)
        return m_nRxCount >= TriggerLevel() ? ECause::RxData : ECause::CharTimeout;
    if ((m_nIer & kIerThrEmpty) && m_bThrePending)
        return ECause::ThrEmpty;
    if ((m_nIer & kIerModemStatus) && m_nModemDeltas != 0)
        return ECause::ModemStatus;
    return ECause::None;
}

uint8_t CUart16550::ReadIir(void)
{
    const uint8_t nFifos = (m_nFcr & kFcrEnable) ? kIirFifosEnabled : 0;
    uint8_t nId = kIirNoInterrupt;
    switch (HighestCause()) {
    case ECause::LineStatus: nId = kIirLineStatus; break;
    case ECause::RxData: nId = kIirRxData; break;
    case ECause::CharTimeout: nId = kIirCharTimeout; break;
    case ECause::ThrEmpty:
        nId = kIirThrEmpty;
        m_bThrePending = false;   // reading IIR while it reports THRE clears it
        UpdateIrq();
        break;
    case ECause::ModemStatus: nId = kIirModemStatus; break;
    case ECause::None: break;
    }
    return uint8_t(nId | nFifos);
}

uint8_t CUart16550::ReadRbr(void)
{
    if (m_nRxCount == 0)
        return 0;
    const uint8_t c = m_aRx[m_nRxHead];
    m_nRxHead = (m_nRxHead + 1) % kFifoDepth;
    --m_nRxCount;
    // Refilling before UpdateIrq keeps the FIFO at 16 while the line still holds bytes, so the
    // count falls towards the trigger level only once the line is empty.
    FillFifoFromLine();
    UpdateIrq();
    return c;
}

uint8_t CUart16550::ReadLsr(void)
{
    uint8_t nValue = m_nLineErrors;
    if (m_nRxCount > 0)
        nValue |= kLsrDataReady;
    if (m_nTxCount == 0)
        nValue |= kLsrThrEmpty | kLsrTxEmpty;   // the shift register empties with the FIFO
    m_nLineErrors = 0;
    UpdateIrq();
    return nValue;
}

void CUart16550::WriteThr(uint8_t nValue)
{
    // Must precede Drain, which sets the flag again when the FIFO empties; clearing it afterwards
    // would lose that interrupt.
    m_bThrePending = false;
    if (m_nTxCount < kFifoDepth) {
        m_aTx[(m_nTxHead + m_nTxCount) % kFifoDepth] = nValue;
        ++m_nTxCount;
    }   // a full FIFO drops the byte, as the chip does
    Drain();
    UpdateIrq();
}

void CUart16550::WriteIer(uint8_t nValue)
{
    const uint8_t nWas = m_nIer;
    m_nIer = nValue & kIerMask;
    // Enabling the THRE interrupt while THR is empty interrupts at once.
    if (!(nWas & kIerThrEmpty) && (m_nIer & kIerThrEmpty) && m_nTxCount == 0)
        m_bThrePending = true;
    UpdateIrq();
}

void CUart16550::WriteFcr(uint8_t nValue)
{
    // The two clear bits act once, below, and are not stored.
    m_nFcr = nValue & kFcrStored;
    if (nValue & kFcrClearRx) {
        m_nRxHead = 0;
        m_nRxCount = 0;
        FillFifoFromLine();
    }
    // Clearing a FIFO that is already empty raises no new THRE cause.
    if ((nValue & kFcrClearTx) && m_nTxCount > 0) {
        m_nTxHead = 0;
        m_nTxCount = 0;
        TransmitterEmptied();
    }
    UpdateIrq();
}

uint32_t CUart16550::Receive(const uint8_t* pData, uint32_t nLen)
{
    // The line count never exceeds kLineBytes, so the subtraction cannot wrap. With 4090 bytes
    // waiting, an offer of 10 takes 6.
    const uint32_t nTaken = std::min(nLen, kLineBytes - m_nLineCount);
    for (uint32_t i = 0; i < nTaken; ++i)
        m_aLine[(m_nLineHead + m_nLineCount + i) % kLineBytes] = pData[i];
    m_nLineCount += nTaken;
    FillFifoFromLine();
    UpdateIrq();
    return nTaken;
}

void CUart16550::SetModemLines(uint8_t nLines)
{
    nLines &= kModemLineMask;
    // Deltas accumulate until MSR is read. Going from RI (0x40) to CTS (0x10) changes 0x50 and
    // sets deltas 0x05.
    const uint8_t nChanged = m_nModemLines ^ nLines;
    if (nChanged & kMsrCts)
        m_nModemDeltas |= kMsrDeltaCts;
    if (nChanged & kMsrDsr)
        m_nModemDeltas |= kMsrDeltaDsr;
    if ((m_nModemLines & kMsrRi) && !(nLines & kMsrRi))
        m_nModemDeltas |= kMsrTrailingRi;   // the trailing edge of a ring
    if (nChanged & kMsrDcd)
        m_nModemDeltas |= kMsrDeltaDcd;
    m_nModemLines = nLines;
    UpdateIrq();
}

void CUart16550::InjectLineStatus(uint8_t nErrors)
{
    // The mask keeps out the data-ready and transmitter-empty bits, which ReadLsr computes from
    // the FIFO counts.
    m_nLineErrors |= nErrors & kLsrErrors;
    UpdateIrq();
}

void CUart16550::RetryTransmit(void)
{
    if (m_nTxCount == 0)
        return;
    Drain();
    UpdateIrq();
}

void CUart16550::FillFifoFromLine(void)
{
    // Bytes stay on the line only while the FIFO is full, which preserves their order. Callers
    // update the interrupt afterwards.
    while (m_nLineCount > 0 && m_nRxCount < kFifoDepth) {
        m_aRx[(m_nRxHead + m_nRxCount) % kFifoDepth] = m_aLine[m_nLineHead];
        ++m_nRxCount;
        m_nLineHead = (m_nLineHead + 1) % kLineBytes;
        --m_nLineCount;
    }
}

void CUart16550::Drain(void)
{
    // An empty FIFO must not reach TransmitterEmptied, which would raise THRE again without a byte
    // having left.
    if (m_nTxCount == 0)
        return;
    while (m_nTxCount > 0) {
        // A chunk stops at the end of the array because Send needs contiguous bytes: head 12 with
        // 10 queued sends 4, then 6 from index 0.
        const uint32_t nChunk = std::min(m_nTxCount, kFifoDepth - m_nTxHead);
        // Nothing connected: the bytes go out on a line nobody listens to.
        const uint32_t nSent = m_pLink != nullptr ? std::min(m_pLink->Send(&m_aTx[m_nTxHead], nChunk), nChunk) : nChunk;
        m_nTxHead = (m_nTxHead + nSent) % kFifoDepth;
        m_nTxCount -= nSent;
        if (nSent < nChunk)
            return;
    }
    TransmitterEmptied();
}

void CUart16550::TransmitterEmptied(void)
{
    // Restarting at index 0 lets the next bytes go out without wrapping. The flag is set even when
    // IER masks it; HighestCause applies the mask.
    m_nTxHead = 0;
    m_bThrePending = true;
}

void CUart16550::UpdateIrq(void) { m_uic.SetLevel(m_nIrqBit, HighestCause() != ECause::None); }

void CUart16550::Reset(void)
{
    // The modem lines, the link and the attachment also survive, since this clears only registers,
    // pending causes and queues.
    m_nIer = m_nLcr = m_nMcr = m_nFcr = 0;
    m_nDll = m_nDlm = 0;
    m_nLineErrors = 0;
    m_nModemDeltas = 0;
    m_bThrePending = false;
    m_nTxHead = m_nTxCount = 0;
    m_nRxHead = m_nRxCount = 0;
    m_nLineHead = m_nLineCount = 0;
    UpdateIrq();
}
