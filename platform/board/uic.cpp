// platform/board/uic.cpp: the universal interrupt controller model (see uic.h).
#include "platform/board/uic.h"

#include "platform/board/uic_regs.h"
#include "platform/rtos/tx_host.h"

uint32_t CUic::Read32(uint32_t nOffset)
{
    switch (nOffset + uic::kDcrBase) {
    case uic::kDcrSr: return m_nStatus;
    case uic::kDcrEr: return m_nEnable;
    case uic::kDcrCr: return m_nCritical;
    case uic::kDcrPr: return m_nPolarity;
    case uic::kDcrTr: return m_nTrigger;
    case uic::kDcrMsr: return MaskedStatus();
    default: return 0;   // VR, VCR and the reserved DCR inside the block
    }
}

void CUic::Write32(uint32_t nOffset, uint32_t nValue)
{
    switch (nOffset + uic::kDcrBase) {
    case uic::kDcrSr: {
        // A level source still held high sets its bit again at once.
        const uint32_t nStatus = (m_nStatus & ~nValue) | m_nLevels;
        if (nStatus != m_nStatus) {
            m_nStatus = nStatus;
            Changed();
        }
        break;
    }
    case uic::kDcrEr:
        if (nValue != m_nEnable) {
            m_nEnable = nValue;
            Changed();
        }
        break;
    case uic::kDcrCr: m_nCritical = nValue; break;
    case uic::kDcrPr: m_nPolarity = nValue; break;
    case uic::kDcrTr: m_nTrigger = nValue; break;
    default: break;   // MSR is read only; VR and VCR are not modelled
    }
}

void CUic::Raise(uint32_t nBits)
{
    if (nBits == 0)
        return;
    // Every edge is a new event, even on a bit already pending.
    m_nStatus |= nBits;
    Changed();
}

void CUic::SetLevel(uint32_t nBits, bool bHigh)
{
    if (!bHigh) {
        m_nLevels &= ~nBits;
        return;
    }
    m_nLevels |= nBits;
    if ((m_nStatus & nBits) != nBits) {
        m_nStatus |= nBits;
        Changed();
    }
}

void CUic::SetHandler(void (*pfnHandler)(void))
{
    m_pfnHandler = pfnHandler;
    Changed();   // sources latched before the handler existed are served now
}

void CUic::Reset(void)
{
    m_nStatus = m_nEnable = m_nCritical = m_nPolarity = m_nTrigger = 0;
    m_nLevels = m_nChanges = m_nDispatches = m_nUnserved = 0;
    m_bRequested = false;
    m_pfnHandler = nullptr;
}

void CUic::Changed(void)
{
    ++m_nChanges;
    if (m_bRequested || m_pfnHandler == nullptr || MaskedStatus() == 0)
        return;
    m_bRequested = true;
    TxHostRaiseInterrupt(&CUic::Dispatch, this);
}

void CUic::Dispatch(void* pContext) { static_cast<CUic*>(pContext)->Serve(); }

void CUic::Serve(void)
{
    // The sources may have been cleared (or the board reset) since the request was made.
    if (m_pfnHandler == nullptr || MaskedStatus() == 0) {
        m_bRequested = false;
        return;
    }
    const uint32_t nChangesBefore = m_nChanges;
    ++m_nDispatches;
    m_pfnHandler();
    m_bRequested = false;
    if (MaskedStatus() == 0)
        return;
    if (m_nChanges == nChangesBefore) {
        ++m_nUnserved;
        return;
    }
    Changed();
}
