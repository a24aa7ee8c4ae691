// platform/board/mains_generator.cpp: the mains-frequency input (see mains_generator.h).
#include "platform/board/mains_generator.h"

#include "platform/board/uic_regs.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace {
// An edge is due each time the phase gains a whole second's worth of millihertz-ticks.
constexpr uint32_t kPhasePerEdge = TX_TIMER_TICKS_PER_SECOND * 1000;
}  // namespace

CMainsGenerator::~CMainsGenerator() { Stop(); }

int CMainsGenerator::Start(uint32_t nMilliHertz)
{
    if (!SetFrequency(nMilliHertz))
        return 0;
    if (!m_bRunning) {
        // The first edge comes on the next tick.
        m_nPhase = kPhasePerEdge - m_nMilliHertz;
        TxHostAddTickHook(&CMainsGenerator::OnTick, this);
        m_bRunning = true;
    }
    return 1;
}

int CMainsGenerator::SetFrequency(uint32_t nMilliHertz)
{
    if (nMilliHertz == 0 || nMilliHertz > kMaxMilliHertz)
        return 0;
    m_nMilliHertz = nMilliHertz;
    return 1;
}

void CMainsGenerator::Stop(void)
{
    if (!m_bRunning)
        return;
    TxHostRemoveTickHook(&CMainsGenerator::OnTick, this);
    m_bRunning = false;
}

void CMainsGenerator::OnTick(void* pContext)
{
    CMainsGenerator& self = *static_cast<CMainsGenerator*>(pContext);
    self.m_nPhase += self.m_nMilliHertz;
    if (self.m_nPhase < kPhasePerEdge)
        return;
    self.m_nPhase -= kPhasePerEdge;
    ++self.m_nEdges;
    self.m_rUic.Raise(uic::kSrcMainsFrequency);
}
