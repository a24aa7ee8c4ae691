// A counter of the controller (see Counter.h). Counting uses 32-bit wrapping arithmetic as the
// board does, computed in one step however large the step is; the catch-up works in 64 bits so
// that a long time multiplied by the step cannot overflow.
#include "peripherals/Counter.h"

#include <cstdio>
#include <cstring>

#include "peripherals/Clock.h"
#include "peripherals/RTD.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600, kSecondsPerMinute = 60;
constexpr int64_t kMaxDays = 999, kMinDays = -99;   // what three characters of days can show
constexpr size_t kDaysAt = 1, kTimeAt = 5;         // positions in the text

int32_t Wrap(int64_t nValue) { return int32_t(uint32_t(uint64_t(nValue))); }

}  // namespace

int CCounter::Set(int32_t nStep, int32_t nStart, int32_t nTarget, uint8_t nFlags, uint16_t nRtdOffset)
{
    m_nStep = nStep;
    m_nStart = nStart;
    m_nTarget = nTarget;
    m_nFlags = nFlags;
    m_nRtdOffset = nRtdOffset;
    m_nValue = nStart;
    m_bDone = false;
    return 1;
}

void CCounter::Start(bool bReset)
{
    if (bReset) {
        m_nValue = m_nStart;
        m_bDone = false;
    }
    m_bRunning = true;
}

int CCounter::Increment(void)
{
    if (!m_bRunning || m_bDone) {
        RefreshIfAsked();
        return 0;
    }
    const int nResult = m_nValue == m_nStart ? 1 : 0;
    // The single steps, each after a test for the target: the target is met within this call
    // when it lies fewer than |step| steps ahead (counting round the 32-bit circle, as the
    // board's arithmetic does); landing on it by the last step is seen by the next call.
    const bool bDown = m_nStep < 0;
    const uint32_t nSteps = bDown ? uint32_t(0) - uint32_t(m_nStep) : uint32_t(m_nStep);
    const uint32_t nAhead = bDown ? uint32_t(m_nValue) - uint32_t(m_nTarget) : uint32_t(m_nTarget) - uint32_t(m_nValue);
    if (nAhead < nSteps) {
        m_nValue = m_nTarget;
        m_bDone = true;
    } else {
        m_nValue = Wrap(int64_t(m_nValue) + (bDown ? -int64_t(nSteps) : int64_t(nSteps)));
    }
    RefreshIfAsked();
    return nResult;
}

int CCounter::Init(void)
{
    const uint32_t nNow = m_rClock.GetLocalTime(false);
    if (m_nActivationTime == 0) {
        m_nActivationTime = nNow;
        return 1;
    }
    if (nNow <= m_nActivationTime)
        return 0;
    const int64_t nDelta = int64_t(nNow - m_nActivationTime) * m_nStep;
    // Without kSigned the start and the target compare as unsigned 32-bit values.
    const bool bSigned = (m_nFlags & kSigned) != 0;
    const int64_t nStart = bSigned ? int64_t(m_nStart) : int64_t(uint32_t(m_nStart));
    const int64_t nTarget = bSigned ? int64_t(m_nTarget) : int64_t(uint32_t(m_nTarget));
    const int64_t nMagnitude = nDelta < 0 ? -nDelta : nDelta;
    const bool bOvershoot = nStart > nTarget ? nMagnitude > nStart - nTarget : nDelta > nTarget - nStart;
    if (bOvershoot) {
        m_nValue = m_nTarget;
        m_bDone = true;
    } else {
        m_nValue = Wrap(int64_t(m_nStart) + nDelta);
    }
    return 0;
}

void CCounter::FormatText(char (&aText)[kTextLength + 1]) const
{
    std::memset(aText, ' ', kTextLength);
    aText[kTextLength] = '\0';
    const bool bNegative = (m_nFlags & kSigned) != 0 && m_nValue < 0;
    const int64_t nShown = bNegative ? -int64_t(m_nValue) : int64_t(m_nValue);
    char aWork[kTextLength + 1];
    if ((m_nFlags & kNumber) == 0) {
        int64_t nDays = nShown / kSecondsPerDay;
        int64_t nTimeOfDay = (nShown % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
        if (nDays > kMaxDays) {
            nDays = kMaxDays;
            nTimeOfDay = kSecondsPerDay - 1;
        } else if (nDays < kMinDays) {
            nDays = kMinDays;
            nTimeOfDay = 0;
        }
        const int nDayLength = std::snprintf(aWork, sizeof aWork, "%03d", int(nDays));
        std::memcpy(aText + kDaysAt, aWork, size_t(nDayLength));
        (void)std::snprintf(aWork, sizeof aWork, "%02d:%02d.%02d", int(nTimeOfDay / kSecondsPerHour),
                            int(nTimeOfDay / kSecondsPerMinute % kSecondsPerMinute),
                            int(nTimeOfDay % kSecondsPerMinute));
        std::memcpy(aText + kTimeAt, aWork, std::strlen(aWork));
    } else {
        const int nDigits = std::snprintf(aWork, sizeof aWork, "%lld", static_cast<long long>(nShown));
        if ((m_nFlags & kLeftAlign) != 0) {
            std::memcpy(aText + 1, aWork, size_t(nDigits));
        } else {
            if ((m_nFlags & kZeroFill) != 0)
                std::memset(aText, '0', kTextLength);
            std::memcpy(aText + kTextLength - nDigits, aWork, size_t(nDigits));
        }
    }
    aText[0] = bNegative ? '-' : '+';
}

int CCounter::ToRTDBuffer(void)
{
    char aText[kTextLength + 1];
    FormatText(aText);
    return m_rRtd.Write(m_nRtdOffset, aText, kTextLength, true);
}

void CCounter::RefreshIfAsked(void)
{
    if ((m_nFlags & kRefresh) != 0)
        (void)ToRTDBuffer();   // an offset outside the RTD area is refused there, nothing else to do
}
