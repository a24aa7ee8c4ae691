// The controller's time keeper (see Clock.h).
#include "peripherals/Clock.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/monlib.h"
#include "peripherals/DAYNUM.h"
#include "peripherals/ISDST.h"
#include "peripherals/strftime2.h"
#include "platform/board/uic_regs.h"
#include "platform/base/text_field.h"

namespace {

constexpr uint32_t kSecondsPerHour = 3600, kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int kDstMinutes = 60;
constexpr int kTmYearBase = 1900;
constexpr uint8_t kTenthsPerSecond = 10;
constexpr uint8_t kEdgesPerTenth50Hz = 5, kEdgesPerTenth60Hz = 6;
// Edge counts of one RTC second that automatic mode takes for 60 and for 50 Hz.
constexpr uint32_t k60HzLow = 55, k60HzHigh = 69, k50HzLow = 41, k50HzHigh = 54;
// The hourly correction falls at hh:59:55, away from the minute and hour changes.
constexpr uint32_t kCorrectionLead = 5;
constexpr int64_t kDriftLogSeconds = 2;
constexpr int kLogDrift = 19;
constexpr int kLogRtosError = 11;
// "Clock Task": more urgent than every firmware thread but the network's, so the RTC is
// written close to the edge that stepped the software clock. It only waits and calls the monitor.
constexpr UINT kClockTaskPriority = 3;
constexpr ULONG kClockTaskStackSize = 2048;
// What the mains interrupt hands to "Clock Task".
constexpr ULONG kWorkSetFromRtc = 0x1, kWorkCorrectRtc = 0x2;

// The board has one mains input: the clock whose Init started "Clock Task" serves it.
CClock* s_pMainsClock = nullptr;

void SetDcrBits(uint32_t nDcr, uint32_t nBits) { mon_setdcr(nDcr, mon_getdcr(nDcr) | nBits); }

uint32_t ClampToSeconds(int64_t nSeconds)
{
    return nSeconds < 0 ? 0 : nSeconds > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(nSeconds);
}

// The RTC's seconds field, or -1 when the RTC cannot be read.
int RtcSecond(void)
{
    MonTm t = {};
    return mon_gettime(&t) == 0 ? t.tm_sec : -1;
}

}  // namespace

CClock::CClock() = default;

uint32_t CClock::Init(void)
{
    // Rising edge, edge-triggered, enabled.
    SetDcrBits(uic::kDcrPr, uic::kSrcMainsFrequency);
    SetDcrBits(uic::kDcrTr, uic::kSrcMainsFrequency);
    SetDcrBits(uic::kDcrEr, uic::kSrcMainsFrequency);
    m_nActiveSource = m_nConfiguredSource;
    (void)mon_enads(0);   // the RTC keeps standard time; daylight saving is the clock's own
    m_bMainsEnabled = false;
    m_nEdgesPerTenth = 0;
    m_nMainsMeasured = 0;
    if (m_nConfiguredSource == kSource50Hz || m_nConfiguredSource == kSource60Hz) {
        m_nMainsMeasured = uint8_t(MeasureMains());
        m_bMainsEnabled = true;
        m_nEdgesPerTenth = m_nConfiguredSource == kSource50Hz ? kEdgesPerTenth50Hz : kEdgesPerTenth60Hz;
    } else if (m_nConfiguredSource != kSourceRtc) {
        m_nActiveSource = kSourceRtc;
        const uint32_t nCount = MeasureMains();
        if (nCount >= k60HzLow && nCount <= k60HzHigh) {
            m_nMainsMeasured = uint8_t(nCount);
            m_nEdgesPerTenth = kEdgesPerTenth60Hz;
            m_bMainsEnabled = true;
            m_nActiveSource = kSource60Hz;
        } else if (nCount >= k50HzLow && nCount <= k50HzHigh) {
            m_nMainsMeasured = uint8_t(nCount);
            m_nEdgesPerTenth = kEdgesPerTenth50Hz;
            m_bMainsEnabled = true;
            m_nActiveSource = kSource50Hz;
        }
    }
    if (m_bMainsEnabled && !StartClockTask()) {
        // Without the thread the software clock can never be set: the RTC keeps the time.
        m_bMainsEnabled = false;
        m_nEdgesPerTenth = 0;
        m_nMainsMeasured = 0;
        m_nActiveSource = kSourceRtc;
    }
    m_nStartTime = GetGMTime(false);
    return m_nStartTime;
}

uint32_t CClock::MeasureMains(void)
{
    const ULONG nStartTick = tx_time_get();
    if (!WaitForRtcSecondChange(nStartTick))
        return 0;
    m_nRawEdges = 0;
    if (!WaitForRtcSecondChange(nStartTick))
        return 0;
    return m_nRawEdges;
}

bool CClock::WaitForRtcSecondChange(ULONG nStartTick)
{
    const int nSecond = RtcSecond();
    for (;;) {
        mon_watchdog();
        // A tick per turn lets the RTC run; outside a thread no time can pass, so give up.
        if (tx_thread_sleep(1) != TX_SUCCESS)
            return false;
        if (RtcSecond() != nSecond)
            return true;
        if (tx_time_get() - nStartTick >= kMeasureTimeoutTicks)
            return false;
    }
}

bool CClock::StartClockTask(void)
{
    if (tx_event_flags_create(&m_WorkFlags, "CLOCK_EVENT_FLAGS") != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_event_flags_create CLOCK ERROR");
        return false;
    }
    VOID* pStack = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pStack, kClockTaskStackSize, TX_NO_WAIT) != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_byte_allocate CLOCK ERROR");
        return false;
    }
    s_pMainsClock = this;
    if (tx_thread_create(&m_Thread, "Clock Task", &CClock::ClockThreadProc, 0, pStack, kClockTaskStackSize,
                         kClockTaskPriority, kClockTaskPriority, TX_NO_TIME_SLICE, TX_AUTO_START) != TX_SUCCESS) {
        (void)g_Log.AddEntry(kLogRtosError, "tx_thread_create CLOCK ERROR");
        return false;
    }
    return true;
}

void CClock::ClockThreadProc(ULONG) { s_pMainsClock->ServeMainsWork(); }

void CClock::ServeMainsWork(void)
{
    for (;;) {
        ULONG nWork = 0;
        if (tx_event_flags_get(&m_WorkFlags, kWorkSetFromRtc | kWorkCorrectRtc, TX_OR_CLEAR, &nWork,
                               TX_WAIT_FOREVER) != TX_SUCCESS)
            return;   // the flags are gone: nothing will be handed over any more
        if (nWork & kWorkSetFromRtc)
            SetSoftwareClockFromRtc();
        if (nWork & kWorkCorrectRtc)
            CorrectRtc(m_nCorrectionSeconds);
    }
}

void CClock::SetSoftwareClockFromRtc(void)
{
    uint32_t nSeconds = 0;
    if (ReadStandardSeconds(true, nSeconds))
        SetSoftwareClock(nSeconds);
}

void CClock::CorrectRtc(uint32_t nMainsSeconds)
{
    uint32_t nRtc = 0;
    if (ReadStandardSeconds(true, nRtc)) {
        const int64_t nDrift = int64_t(nMainsSeconds) - int64_t(nRtc);
        m_nLastDrift = int32_t(nDrift);
        if (nDrift >= kDriftLogSeconds || nDrift <= -kDriftLogSeconds) {
            char szText[24];
            (void)std::snprintf(szText, sizeof szText, "DIFF: %d", int(m_nLastDrift));
            (void)g_Log.AddEntry(kLogDrift, szText);
        }
    }
    // The RTC follows the mains clock every hour, whatever the difference.
    MonTm t = {};
    seconds_to_tm(nMainsSeconds, &t);
    (void)mon_settime(&t);
    ++m_nRtcCorrections;
}

void CClock::SetSoftwareClock(uint32_t nSeconds)
{
    // The new second starts now, as the RTC's does when it is set.
    m_nSoftwareClock = nSeconds;
    m_nEdgesInTenth = 0;
    m_nTenths = 0;
}

void CClock::Interrupt(void)
{
    ++m_nRawEdges;
    if (!m_bMainsEnabled)
        return;
    const ULONG nNow = tx_time_get();
    if (m_bEdgeSeen && nNow == m_nLastEdgeTick)
        return;   // less than a tick after the last edge: the same edge bouncing
    const bool bResumed = m_bEdgeSeen && nNow - m_nLastEdgeTick > kMissingEdgeTicks;
    m_bEdgeSeen = true;
    m_nLastEdgeTick = nNow;
    if (bResumed)
        m_nSoftwareClock = 0;   // it stood still while the edges were missing: take the RTC again
    if (m_nSoftwareClock == 0) {
        // Edges are dropped until "Clock Task" has set the software clock from the RTC.
        (void)tx_event_flags_set(&m_WorkFlags, kWorkSetFromRtc, TX_OR);
        return;
    }
    if (++m_nEdgesInTenth < m_nEdgesPerTenth)
        return;
    m_nEdgesInTenth = 0;
    if (++m_nTenths < kTenthsPerSecond)
        return;
    m_nTenths = 0;
    ++m_nSoftwareClock;
    if ((uint64_t(m_nSoftwareClock) + kCorrectionLead) % kSecondsPerHour == 0) {
        m_nCorrectionSeconds = m_nSoftwareClock;
        (void)tx_event_flags_set(&m_WorkFlags, kWorkCorrectRtc, TX_OR);
    }
}

bool CClock::SoftwareClockSupplies(void) const
{
    return m_nMainsMeasured != 0 && m_bMainsEnabled && m_nSoftwareClock != 0 && m_bEdgeSeen &&
           tx_time_get() - m_nLastEdgeTick <= kMissingEdgeTicks;
}

int CClock::ReadStandardSeconds(bool bForceRtc, uint32_t& nSeconds)
{
    if (!bForceRtc && SoftwareClockSupplies()) {
        nSeconds = m_nSoftwareClock;
        return 1;
    }
    MonTm t = {};
    if (mon_gettime(&t) != 0 || !tm_to_seconds(&t, &nSeconds)) {
        nSeconds = 0;
        return 0;
    }
    return 1;
}

int CClock::GetLocalTime(MonTm* pOut, bool bForceRtc)
{
    uint32_t nSeconds = 0;
    if (pOut == nullptr || !ReadStandardSeconds(bForceRtc, nSeconds))
        return 0;
    MonTm t = {};
    seconds_to_tm(nSeconds, &t);
    if (IsDaylightSavings(&t)) {
        seconds_to_tm(uint64_t(nSeconds) + kSecondsPerHour, &t);
        t.tm_isdst = 1;
    }
    *pOut = t;
    m_LastLocalTime = t;
    return 1;
}

uint32_t CClock::GetLocalTime(bool bForceRtc)
{
    uint32_t nSeconds = 0;
    (void)ReadStandardSeconds(bForceRtc, nSeconds);   // 0 when unreadable
    return nSeconds;
}

uint32_t CClock::GetGMTime(bool bForceRtc)
{
    return ClampToSeconds(int64_t(GetLocalTime(bForceRtc)) - m_nZoneOffset * kSecondsPerMinute);
}

int CClock::GetGMTime(MonTm* pOut, bool bForceRtc)
{
    uint32_t nSeconds = 0;
    if (pOut == nullptr || !ReadStandardSeconds(bForceRtc, nSeconds))
        return 0;
    seconds_to_tm(ClampToSeconds(int64_t(nSeconds) - m_nZoneOffset * kSecondsPerMinute), pOut);
    return 1;
}

int CClock::SetGMTime(uint32_t nUtc)
{
    const int64_t nLocal = int64_t(nUtc) + m_nZoneOffset * kSecondsPerMinute;
    if (nLocal < 0 || nLocal > int64_t(UINT32_MAX))
        return -1;
    MonTm t = {};
    seconds_to_tm(uint64_t(nLocal), &t);
    const int nResult = mon_settime(&t);
    if (nResult == 0)
        SetSoftwareClock(uint32_t(nLocal));
    return nResult;
}

uint32_t CClock::SetLTime(MonTm* pTime)
{
    uint32_t nSeconds = 0;
    if (pTime == nullptr)
        return 0;
    pTime->tm_isdst = 0;
    if (!tm_to_seconds(pTime, &nSeconds) || mon_settime(pTime) != 0)
        return 0;
    SetSoftwareClock(nSeconds);
    return nSeconds;
}

bool CClock::IsDaylightSavings(const MonTm* pTime)
{
    if (!m_bDstEnabled)
        return false;
    MonTm rtc = {};
    if (pTime == nullptr) {
        if (mon_gettime(&rtc) != 0)
            return false;
        pTime = &rtc;
    }
    // Fields far out of range become values isDST refuses.
    const int64_t nYear = int64_t(pTime->tm_year) + kTmYearBase, nMonth = int64_t(pTime->tm_mon) + 1;
    return isDST(uint32_t(nYear), uint32_t(nMonth), uint32_t(pTime->tm_mday), uint32_t(pTime->tm_wday),
                 uint32_t(pTime->tm_hour)) == 1;
}

int CClock::GetDSTimeZoneOffset(void) { return m_nZoneOffset + (IsDaylightSavings(nullptr) ? kDstMinutes : 0); }

int CClock::SetClockSource(uint8_t nSource)
{
    if (nSource > kSourceSntp)
        nSource = kSourceRtc;
    if (nSource == kSourceSntp)
        m_bSntpOn = true;
    m_nConfiguredSource = nSource;
    return 1;
}

void CClock::SetZoneName(const char* pName)
{
    (void)CopyTextField(m_szZoneName, pName);
}

uint32_t CClock::GetInternetTime(void)
{
    constexpr uint32_t kBeatZoneSeconds = 3600;   // beat 0 is midnight at UTC+1
    constexpr uint32_t kTenthsPerBeat = 864;      // a beat is 86.4 s
    const uint32_t nSecondOfDay = uint32_t((uint64_t(GetGMTime(false)) + kBeatZoneSeconds) % kSecondsPerDay);
    return nSecondOfDay * 10 / kTenthsPerBeat;
}

int CClock::GetTimeDateField(int, const char* pFormat, char* pOut, int nSize, const MonTm* pTime, bool bNoDayPadding)
{
    if (pOut == nullptr || nSize <= 0)
        return 0;
    if (pFormat != nullptr && std::strncmp(pFormat, "%Q", 2) == 0) {
        const int nLength = std::snprintf(pOut, size_t(nSize), "%i", int(GetInternetTime()));
        if (nLength < 0 || nLength >= nSize) {
            pOut[0] = '\0';
            return 0;
        }
        return nLength;
    }
    return int(strftime2(pOut, uint32_t(nSize), pFormat, pTime, bNoDayPadding));
}
