// platform/monitor/can_sensor_nodes.cpp: the simulated temperature, humidity and GPS nodes (see
// can_sensor_nodes.h).
#include "platform/monitor/can_sensor_nodes.h"

#include "platform/monitor/mon_types.h"
#include "platform/monitor/rtc.h"

namespace {

constexpr uint16_t kVersion = 0x0100;
constexpr int kTmYearBase = 1900, kFirstYear = 2000, kLastYear = 2255;   // the year byte's range
// Ticks "elapsed" beyond this mean the tick went backwards: a new kernel started from tick 0.
constexpr ULONG kMaxPlausibleElapsed = 0x80000000u;

// The identification answer's type: the identifier's type byte.
uint16_t TypeOf(uint32_t nId) { return uint16_t((nId >> 8) & 0xFF); }

// A reading poll: command 0 in one fragment.
bool IsReadingPoll(uint8_t nCommand, uint8_t nFragment, uint8_t nCount)
{
    return nCommand == CPolledNodeModel::kCommandReading && nFragment == 1 && nCount == 1;
}

}  // namespace

CTemperatureNodeModel::CTemperatureNodeModel(int8_t nCelsius)
    : CPolledNodeModel(kCanTemperatureNodeId, TypeOf(kCanTemperatureNodeId), kVersion), m_nCelsius(nCelsius)
{
}

void CTemperatureNodeModel::OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* /*pData*/)
{
    if (IsReadingPoll(nCommand, nFragment, nCount))
        (void)Reply(kCommandReading, {uint8_t(m_nCelsius), 0, 0, 0, 0});
}

CHumidityNodeModel::CHumidityNodeModel(uint8_t nPercent, uint8_t nTenths)
    : CPolledNodeModel(kCanHumidityNodeId, TypeOf(kCanHumidityNodeId), kVersion), m_nPercent(nPercent),
      m_nTenths(nTenths)
{
}

void CHumidityNodeModel::OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* /*pData*/)
{
    if (IsReadingPoll(nCommand, nFragment, nCount))
        (void)Reply(kCommandReading, {0, 0, m_nPercent, m_nTenths, 0});
}

CGpsNodeModel::CGpsNodeModel() : CPolledNodeModel(kCanGpsNodeId, TypeOf(kCanGpsNodeId), kVersion) {}

void CGpsNodeModel::SetUtc(uint32_t nUtc)
{
    m_nBaseUtc = nUtc;
    m_nBaseTick = tx_time_get();
    m_bStarted = true;
}

uint32_t CGpsNodeModel::Utc(void)
{
    if (!m_bStarted)
        SetUtc(RtcGetSeconds());
    const ULONG nTick = tx_time_get();
    const ULONG nElapsed = nTick - m_nBaseTick;
    if (nElapsed >= kMaxPlausibleElapsed) {
        m_nBaseTick = nTick;
        return m_nBaseUtc;
    }
    // Whole seconds are folded into the base, so the tick counter may wrap between readings.
    const ULONG nSeconds = nElapsed / TX_TIMER_TICKS_PER_SECOND;
    m_nBaseUtc += nSeconds;
    m_nBaseTick += nSeconds * TX_TIMER_TICKS_PER_SECOND;
    return m_nBaseUtc;
}

void CGpsNodeModel::OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData)
{
    if (!IsReadingPoll(nCommand, nFragment, nCount) || pData[0] != kPollRequest)
        return;
    MonTm now = {};
    RtcBreakDown(Utc(), &now);
    const int nYear = now.tm_year + kTmYearBase;
    // A time the year byte cannot carry goes out without a fix.
    const uint8_t nFix = m_bValid && nYear >= kFirstYear && nYear <= kLastYear ? kValidFix : 0;
    (void)Reply(kCommandReading,
                {uint8_t(nFix | kKindTime), uint8_t(now.tm_hour), uint8_t(now.tm_min), uint8_t(now.tm_sec), 0});
    (void)Reply(kCommandReading, {uint8_t(nFix | kKindDate), uint8_t(now.tm_mon + 1), uint8_t(now.tm_mday),
                                  uint8_t(nYear - kFirstYear), uint8_t(now.tm_wday + 1)});
}
