// The RTD area (see RTD.h).
#include "peripherals/RTD.h"

#include <cstring>

CRTD::CRTD()
{
    std::memset(m_aLive, ' ', sizeof m_aLive);
    std::memset(m_aPending, ' ', sizeof m_aPending);
}

int CRTD::Store(uint16_t nOffset, const char* pSource, char c, uint16_t nLength, bool bNow)
{
    // Both ends are checked before either buffer is touched, so a refused write changes nothing:
    // at offset 19,990 a length of 10 is accepted and 11 is refused.
    if (nOffset >= kSize || uint32_t(nOffset) + nLength > kSize)
        return 0;
    // Immediate writes must reach the pending copy too: UpdateRTD copies that whole buffer over
    // the live one and would otherwise bring back the old text.
    char* aTargets[] = {m_aPending, bNow ? m_aLive : nullptr};
    for (char* pTarget : aTargets) {
        if (pTarget == nullptr || nLength == 0)
            continue;
        if (pSource != nullptr)
            std::memcpy(pTarget + nOffset, pSource, nLength);
        else
            std::memset(pTarget + nOffset, c, nLength);
    }
    // An immediate write leaves the flag alone, so deferred writes made before it still wait for
    // UpdateRTD.
    if (!bNow)
        m_bPending = true;
    return 1;
}

int CRTD::Write(uint16_t nOffset, const char* pData, uint16_t nLength, bool bNow)
{
    // Store reads a null source as an order to fill, so without this check null data would blank
    // the range.
    if (pData == nullptr && nLength != 0)
        return 0;
    return Store(nOffset, pData, ' ', nLength, bNow);
}

int CRTD::WriteAll(uint16_t nOffset, char c, uint16_t nLength, bool bNow)
{
    return Store(nOffset, nullptr, c, nLength, bNow);
}

const char* CRTD::Read(uint16_t nOffset, uint16_t& nAvailable) const
{
    if (nOffset >= kSize) {
        nAvailable = 0;
        return nullptr;
    }
    nAvailable = uint16_t(kSize - nOffset);
    return m_aLive + nOffset;
}

void CRTD::UpdateRTD(void)
{
    if (!m_bPending)
        return;
    std::memcpy(m_aLive, m_aPending, sizeof m_aLive);
    m_bPending = false;
}
