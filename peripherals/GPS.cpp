// The GPS node: time and date collected and set into the clock (see GPS.h).
#include "peripherals/GPS.h"

#include "peripherals/Clock.h"
#include "peripherals/DAYNUM.h"

namespace {

// Reply bytes of the two frames.
constexpr int kStatus = 0;
constexpr int kHour = 1, kMinute = 2, kSecond = 3;
constexpr int kMonth = 1, kDay = 2, kYear = 3, kWeekday = 4;
constexpr uint32_t kFirstYear = 2000;   // the year byte counts from it
constexpr int kTmYearOffset = 100;      // 2000 in tm_year
constexpr uint8_t kHours = 24, kMinutes = 60, kSeconds = 60, kWeekdays = 7;
constexpr uint32_t kSecondsPerHour = 3600, kSecondsPerMinute = 60, kSecondsPerDay = 86400;
constexpr ULONG kPairWindowTicks = CGPS::kPairWindowSeconds * TX_TIMER_TICKS_PER_SECOND;

}  // namespace

bool CGPS::IsValidTime(const uint8_t* pData)
{
    // The bytes are unsigned, so upper bounds are enough: 23:59:59 passes, a leap second's 60 is
    // refused.
    return pData[kHour] < kHours && pData[kMinute] < kMinutes && pData[kSecond] < kSeconds;
}

bool CGPS::IsValidDate(const uint8_t* pData)
{
    // The year byte is widened first, so 24 is checked as 2024 and 29 February passes. The weekday
    // is range-checked only, not compared with the date.
    return valiDate(kFirstYear + pData[kYear], pData[kMonth], pData[kDay]) != 0 && pData[kWeekday] >= 1 &&
           pData[kWeekday] <= kWeekdays;
}

void CGPS::SetDefault(void)
{
    m_bTimeHeld = 0;
    m_bDateHeld = 0;
}

void CGPS::Set(uint8_t* pData)
{
    const uint8_t nSource = m_rClock.GetClockSource();
    if ((pData[kStatus] & kValidFix) == 0 || (nSource != CClock::kSourceAutomatic && nSource != CClock::kSourceGps))
        return;
    const uint8_t nKind = pData[kStatus] & kKindMask;
    if ((nKind == kKindTime && !IsValidTime(pData)) || (nKind == kKindDate && !IsValidDate(pData)))
        return;
    m_rClock.SetActiveSource(CClock::kSourceGps);

    const ULONG nNow = tx_time_get();
    // Must come before the duplicate tests below: an expired half would otherwise cancel against
    // the fresh frame of its kind instead of making room for it.
    DropStaleHalves(nNow);
    if (nKind == kKindTime) {
        if (m_bTimeHeld) {
            m_bTimeHeld = 0;
            return;
        }
        TakeTime(pData, nNow);
    } else if (nKind == kKindDate) {
        if (m_bDateHeld) {
            m_bDateHeld = 0;
            return;
        }
        TakeDate(pData, nNow);
    }
    if (m_bTimeHeld && m_bDateHeld)
        SetClockFromPair();
}

void CGPS::DropStaleHalves(ULONG nNow)
{
    // Unsigned subtraction keeps the age right when the tick counter wraps. A half exactly
    // kPairWindowTicks old is kept.
    if (m_bTimeHeld && nNow - m_nTimeTick > kPairWindowTicks)
        m_bTimeHeld = 0;
    if (m_bDateHeld && nNow - m_nDateTick > kPairWindowTicks)
        m_bDateHeld = 0;
}

void CGPS::TakeTime(const uint8_t* pData, ULONG nNow)
{
    m_Collected.tm_hour = pData[kHour];
    m_Collected.tm_min = pData[kMinute];
    m_Collected.tm_sec = pData[kSecond];
    m_nTimeTick = nNow;
    m_bTimeHeld = 1;
}

void CGPS::TakeDate(const uint8_t* pData, ULONG nNow)
{
    // Month and weekday become 0-based and the year counts from 1900: month 5, year 24, weekday 1
    // give 4, 124 and 0.
    m_Collected.tm_mon = pData[kMonth] - 1;
    m_Collected.tm_mday = pData[kDay];
    m_Collected.tm_year = pData[kYear] + kTmYearOffset;
    m_Collected.tm_wday = pData[kWeekday] - 1;
    m_nDateTick = nNow;
    m_bDateHeld = 1;
}

void CGPS::SetClockFromPair(void)
{
    // Near midnight the date may belong to the other side of it: wait for the next pair.
    const uint32_t nTimeOfDay = uint32_t(m_Collected.tm_hour) * kSecondsPerHour +
                                uint32_t(m_Collected.tm_min) * kSecondsPerMinute + uint32_t(m_Collected.tm_sec);
    uint32_t nUtc = 0;
    m_Collected.tm_isdst = 0;
    // With a 2 s window, 00:00:00, 00:00:01, 23:59:58 and 23:59:59 are refused. Both halves are
    // dropped, so collecting starts afresh.
    if (nTimeOfDay < kPairWindowSeconds || nTimeOfDay >= kSecondsPerDay - kPairWindowSeconds ||
        tm_to_seconds(&m_Collected, &nUtc) == 0) {
        SetDefault();
        return;
    }
    // Zero means nothing accepted yet, so the first pair may move the clock by any amount.
    if (m_nLastAccepted != 0) {
        const uint32_t nClock = m_rClock.GetGMTime(false);
        // Smaller from larger, as the unsigned difference would wrap for a clock that is ahead. A
        // step of exactly 7200 passes.
        const uint32_t nStep = nUtc > nClock ? nUtc - nClock : nClock - nUtc;
        if (nStep > kMaxStepSeconds)
            return;
    }
    // A result of 0 counts as accepted; otherwise the previous accepted time stands. The halves
    // are released either way.
    if (m_rClock.SetGMTime(nUtc) == 0)
        m_nLastAccepted = nUtc;
    SetDefault();
}
