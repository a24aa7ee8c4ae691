// The UART driver (see J4SerialDriver.h).
#include "comm/J4SerialDriver.h"

#include "core/cacheop.h"
#include "core/monlib.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"

using namespace uart16550;

namespace {

// The UART's source bit in the interrupt controller.
uint32_t UicSource(uint32_t nBase) { return nBase == kUart0Base ? uic::kSrcUart0 : uic::kSrcUart1; }

// Changes only nBits and writes the other bits back as read. The read and the write are separate
// accesses, so WriteChar calls this with interrupts disabled: TxIsr changes the same
// interrupt-enable register.
void SetRegisterBits(uint32_t nAddr, uint8_t nBits, bool bOn)
{
    const uint8_t nValue = reg8(nAddr);
    reg8(nAddr, bOn ? uint8_t(nValue | nBits) : uint8_t(nValue & ~nBits));
}

}  // namespace

int CJ4SerialDriver::Initialize(int nPort, int nBaud, int nDataBits, int nFlags, int nRingSize)
{
    if (nRingSize <= 0)
        return 0;
    // A port opened again keeps its rings: the interrupt handlers may be using them.
    if (m_pRxRing == nullptr && !CreateRings(uint32_t(nRingSize)))
        return 0;
    m_nUartBase = nPort != 0 ? kUart1Base : kUart0Base;
    const int nLine = mon_cominit(nPort, nBaud, nDataBits, nFlags);
    m_pCs3Copy = mon_getCS3ptr();
    // SetCTRL does nothing while the latch pointer is null and SetRTS nothing while the UART base
    // is 0, so both must come after the assignments above.
    SetCTRL(false);
    SetRTS(false);
    // The transmitter interrupts from now on (WriteChar enables it); the receiver waits for a stack.
    mon_setdcr(uic::kDcrEr, mon_getdcr(uic::kDcrEr) | UicSource(m_nUartBase));
    // The monitor reports success as 0. After a refusal the rings, the UART base and the interrupt
    // source stay set up.
    return nLine == 0 ? 1 : 0;
}

void CJ4SerialDriver::StartReceiving(void)
{
    if (m_nUartBase != 0)
        SetRegisterBits(m_nUartBase + kIer, kIerRxData, true);
}

int CJ4SerialDriver::WriteChar(uint8_t c)
{
    if (m_pTxRing == nullptr)
        return 1;
    const uint32_t nMsr = ppcDisableInterrupts();
    // A full ring loses the new byte; the caller still gets 1, and only the counter shows the
    // loss.
    if (!m_pTxRing->Put(c))
        ++m_nTxDropped;
    // With the transmitter already empty, this raises the interrupt that starts sending. Put and
    // enable share one interrupt-free section, so TxIsr cannot find the ring empty in between and
    // end the transmission.
    SetRegisterBits(m_nUartBase + kIer, kIerThrEmpty, true);
    ppcRestoreInterrupts(nMsr);
    return 1;
}

// The result tells whether more bytes wait, not whether one was read. With two bytes queued the
// calls return 1, then 0, and both deliver a byte; an empty ring gives 0 and -1 in *pc. Callers
// must therefore test *pc.
int CJ4SerialDriver::ReadChar(int* pc)
{
    *pc = -1;
    if (m_pRxRing == nullptr)
        return 0;
    const uint32_t nMsr = ppcDisableInterrupts();
    uint8_t c = 0;
    int nMore = 0;
    if (m_pRxRing->Get(&c)) {
        *pc = c;
        nMore = m_pRxRing->Count() > 0 ? 1 : 0;
    }
    ppcRestoreInterrupts(nMsr);
    return nMore;
}

void CJ4SerialDriver::TxIsr(void)
{
    uint8_t c = 0;
    if (m_pTxRing != nullptr && m_pTxRing->Count() > 0) {
        SetRTS(false);
        SetCTRL(true);
        m_bTxIdle = 0;
        // The limit is tested before Get, so no byte leaves the ring without being sent. Forty
        // queued bytes go out as 15, 15 and 10; the next interrupt finds the ring empty and ends
        // the transmission.
        for (uint32_t n = 0; n < kTxBurstBytes && m_pTxRing->Get(&c); ++n)
            reg8(m_nUartBase + kRbrThr, c);
        return;
    }
    SetRegisterBits(m_nUartBase + kIer, kIerThrEmpty, false);
    // An empty holding register still leaves the last byte in the shift register, and releasing
    // the line now would cut it off.
    for (uint32_t n = 0; n < kTxEmptyPolls && !(reg8(m_nUartBase + kLsr) & kLsrTxEmpty); ++n) {
    }
    m_bTxIdle = 1;
    SetRTS(true);
    SetCTRL(false);
}

void CJ4SerialDriver::RxIsr(uint8_t c)
{
    if (m_pRxRing == nullptr || !m_pRxRing->Put(c))
        ++m_nRxDropped;
    // Set even after a drop, so that the reader wakes and drains a full ring.
    if (m_pRxEvent != nullptr)
        (void)tx_event_flags_set(m_pRxEvent, kRxEventFlag, TX_OR);
}

void CJ4SerialDriver::WriteString(const char* pText)
{
    while (*pText != '\0')
        (void)WriteChar(uint8_t(*pText++));
}

int CJ4SerialDriver::GetDCD(void) const
{
    return m_nUartBase != 0 && (reg8(m_nUartBase + kMsr) & kMsrDcd) ? 1 : 0;
}

void CJ4SerialDriver::SetRTS(bool bOn)
{
    if (m_nUartBase != 0)
        SetRegisterBits(m_nUartBase + kMcr, kMcrRts, bOn);
}

void CJ4SerialDriver::SetCTRL(bool bOn)
{
    if (m_pCs3Copy == nullptr)
        return;
    const uint16_t nLatch = *m_pCs3Copy;
    *m_pCs3Copy = bOn ? uint16_t(nLatch | boardregs::kCs3LineDriverEnable)
                      : uint16_t(nLatch & ~boardregs::kCs3LineDriverEnable);
    reg16(boardregs::kBase + boardregs::kCs3Latch, *m_pCs3Copy);
}
