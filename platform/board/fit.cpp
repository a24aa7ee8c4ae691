// platform/board/fit.cpp: the fixed-interval timer model (see fit.h).
#include "platform/board/fit.h"

#include "platform/rtos/tx_host.h"

void CFit::InstallTickHook(void)
{
    // Reset leaves m_bHooked set, so repeated board resets never register a second hook, which
    // would double the rate.
    if (m_bHooked)
        return;
    TxHostAddTickHook(&CFit::TickHook, this);
    m_bHooked = true;
}

void CFit::TickHook(void* pContext) { static_cast<CFit*>(pContext)->OnTick(); }

void CFit::OnTick(void)
{
    // On the slow clock the first tick gives 244 fires and leaves 1152; by the eighth, 8064 +
    // 2000000 gives 245 and leaves 1024.
    m_nRemainder += m_eClock == EFitClock::Fast ? kTimebasePerRtosTickFast : kTimebasePerRtosTickSlow;
    const uint32_t nFires = m_nRemainder / kFitPeriodTimebaseTicks;
    m_nRemainder %= kFitPeriodTimebaseTicks;
    m_nExpiries += nFires;
    if (m_pfnHandler == nullptr)
        return;
    for (uint32_t i = 0; i < nFires; ++i)
        m_pfnHandler();
}

void CFit::Reset(void)
{
    m_eClock = EFitClock::Slow;
    m_nRemainder = 0;
    m_nExpiries = 0;
    m_pfnHandler = nullptr;
}
