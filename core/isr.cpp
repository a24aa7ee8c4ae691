// The external-interrupt dispatcher and the fixed-interval-timer handler (see isr.h).
#include "core/isr.h"

#include "comm/nx_ppc405_ether.h"
#include "core/cacheop.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"

uint8_t bPacketReceived = 0;
uint32_t gdwFrequencyCnt = 0;

namespace {

constexpr ULONG kPeripheralCanFlag = 0x1;
constexpr ULONG kDisplayTickFlag = 0x1;

void ClearSource(uint32_t nBits) { mon_setdcr(uic::kDcrSr, nBits); }

// Serves one UART until it reports nothing pending. The driver is looked up on every cause: the
// console's move between the ports exchanges the drivers' UARTs.
void ServeUart(uint32_t nBase)
{
    using namespace uart16550;
    for (;;) {
        const uint8_t nIir = reg8(nBase + kIirFcr);
        if (nIir & kIirNoInterrupt)
            return;
        CJ4SerialDriver* pDriver = g_Comm.DriverForUart(nBase);
        switch (nIir & kIirIdMask) {
        case kIirThrEmpty:
            if (pDriver != nullptr)
                pDriver->TxIsr();
            break;
        case kIirRxData:
        case kIirCharTimeout:
            while (reg8(nBase + kLsr) & kLsrDataReady) {
                const uint8_t c = reg8(nBase + kRbrThr);
                if (pDriver != nullptr)
                    pDriver->RxIsr(c);
            }
            break;
        case kIirLineStatus: (void)reg8(nBase + kLsr); break;
        case kIirModemStatus: (void)reg8(nBase + kMsr); break;
        default: return;   // no 16550 reports another cause; leave rather than spin on it
        }
    }
}

void ServeEthernet(uint32_t nStatus, bool& bServed)
{
    if (nStatus & uic::kSrcEthDmaSystemError)
        nx_enet_SerrInt();
    if (nStatus & uic::kSrcEthDmaTxDone) {
        nx_enet_TxInt();
        bServed = true;
    }
    if (nStatus & uic::kSrcEthDmaRxDone) {
        mon_watchdog2();   // a steady stream of frames must keep the watchdog quiet
        nx_enet_RxInt();
        bPacketReceived = 1;
        bServed = true;
    }
    if (nStatus & uic::kSrcEthTxDescriptorError)
        nx_enet_txdeInt();
    if (nStatus & uic::kSrcEthRxDescriptorError)
        nx_enet_rxdeInt();
    if (nStatus & uic::kSrcEthMacError)
        nx_enet_EmacErr();
    if (nStatus & uic::kSrcEthernetAll)
        ClearSource(uic::kSrcEthernetAll);
}

}  // namespace

void external(void)
{
    // The serial line driver is released once UART0 has shifted its last bit out.
    if (reg8(uart16550::kUart0Base + uart16550::kLsr) & uart16550::kLsrTxEmpty) {
        const uint32_t nLatch = mon_readnwriteCS3(1, 0);
        (void)mon_readnwriteCS3(0, nLatch & ~uint32_t(boardregs::kCs3LineDriverEnable));
    }
    const uint32_t nMsr = ppcDisableInterrupts();
    for (;;) {
        const uint32_t nStatus = mon_getdcr(uic::kDcrMsr);
        bool bServed = false;
        ServeEthernet(nStatus, bServed);
        if (nStatus & uic::kSrcMainsFrequency) {
            g_Peripheral.m_Clock.Interrupt();
            ClearSource(uic::kSrcMainsFrequency);
            bServed = true;
        }
        if (nStatus & uic::kSrcModuleDiagFifo) {
            // Not there yet: the module diagnostics' FIFO handler; the source is only cleared.
            ClearSource(uic::kSrcModuleDiagFifo);
            bServed = true;
        }
        if (nStatus & uic::kSrcUart0) {
            ServeUart(uart16550::kUart0Base);
            ClearSource(uic::kSrcUart0);
            bServed = true;
        }
        if (nStatus & uic::kSrcUart1) {
            ServeUart(uart16550::kUart1Base);
            ClearSource(uic::kSrcUart1);
            bServed = true;
        }
        if (nStatus & uic::kSrcCanRx) {
            (void)tx_event_flags_set(&g_Peripheral.m_EventFlags, kPeripheralCanFlag, TX_OR);
            ClearSource(uic::kSrcCanRx);
            bServed = true;
        }
        if (nStatus & uic::kSrcFrequencyPulse) {
            if (++gdwFrequencyCnt >= kFrequencyPulseLimit)
                mon_setdcr(uic::kDcrEr, mon_getdcr(uic::kDcrEr) & ~uic::kSrcFrequencyPulse);
            ClearSource(uic::kSrcFrequencyPulse);
            continue;
        }
        if (!bServed)
            break;
    }
    ppcRestoreInterrupts(nMsr);
}

void fit_handler(void)
{
    const uint16_t nCount = uint16_t(g_Display.m_nDividerCount + 1);
    g_Display.m_nDividerCount = nCount;
    // A limit of 0 (no frame rate) gives no frame clock rather than one on every interrupt.
    if (g_Display.m_nDividerLimit == 0 || nCount < g_Display.m_nDividerLimit)
        return;
    (void)tx_event_flags_set(&g_Display.m_EventFlags, kDisplayTickFlag, TX_OR);
    g_Display.m_nTextAge = uint8_t(g_Display.m_nTextAge + 1);
    g_Display.m_nDividerCount = 0;
}
