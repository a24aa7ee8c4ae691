// The light sensor node and the sign's brightness (see Light.h).
#include "peripherals/Light.h"

#include "core/cacheop.h"
#include "core/isr.h"
#include "core/monlib.h"
#include "platform/base/byte_order.h"
#include "platform/board/uic_regs.h"

namespace {

constexpr uint8_t kReadingOffset = 2;        // the raw light value within the reply's data
constexpr uint16_t kMaxReadingJump = 40;     // a larger change is refused ...
constexpr uint8_t kMaxRejectedInARow = 2;    // ... this many times in a row
constexpr uint16_t kFullLightLevel = 400;    // raw light that gives the full automatic level
constexpr uint16_t kLightPerLevel = 4;
constexpr int16_t kWarningBand = 5;          // degrees below the high threshold where dimming starts
constexpr uint8_t kStepOfOneBelow = 10;      // below this level derating steps by 1, else by a tenth
constexpr uint8_t kTenth = 10;
constexpr int kPercent = 100;

// The light whose frequency timer runs: a timer's 32-bit input cannot carry a pointer here, and
// the board has one light input.
CLight* s_pPulseLight = nullptr;

void FrequencyTimerExpired(ULONG)
{
    if (s_pPulseLight != nullptr)
        s_pPulseLight->CalcFrequency();
}

// Read-modify-write of one interrupt-controller register. Callers disable external interrupts
// around it: the dispatcher writes the enable register too (it switches the pulse input off at
// its 1000th pulse), so an interrupt between the read and the write would have its change undone.
void ChangeUicBits(uint32_t nDcr, uint32_t nSet, uint32_t nClear)
{
    mon_setdcr(nDcr, (mon_getdcr(nDcr) & ~nClear) | nSet);
}

void SetPulseInterrupt(bool bEnabled)
{
    const uint32_t nMsr = ppcDisableInterrupts();
    ChangeUicBits(uic::kDcrEr, bEnabled ? uic::kSrcFrequencyPulse : 0, bEnabled ? 0 : uic::kSrcFrequencyPulse);
    ppcRestoreInterrupts(nMsr);
}

// Puts a pair of thresholds in order: a low above the high trusts neither (the defaults); then
// the high is cut to 85 and the low raised to 40.
void KeepThresholdsInOrder(int16_t& nHigh, int16_t& nLow)
{
    if (nLow > nHigh) {
        nHigh = CLight::kDefaultThermalHigh;
        nLow = CLight::kDefaultThermalLow;
    }
    if (nHigh > CLight::kMaxThermalHigh)
        nHigh = CLight::kMaxThermalHigh;
    if (nLow < CLight::kMinThermalLow)
        nLow = CLight::kMinThermalLow;
    // A high below 40, or a low above 85, cannot be cut into order: the defaults protect.
    if (nLow > nHigh) {
        nHigh = CLight::kDefaultThermalHigh;
        nLow = CLight::kDefaultThermalLow;
    }
}

}  // namespace

CLight::~CLight()
{
    // The timer itself belongs to the kernel it was made in; only the way back to this light ends.
    if (s_pPulseLight == this)
        s_pPulseLight = nullptr;
}

uint8_t CLight::Clamp(uint8_t nLevel) const
{
    return nLevel < m_nMinimum ? m_nMinimum : nLevel > m_nMaximum ? m_nMaximum : nLevel;
}

void CLight::TakeLightLevel(uint16_t nLevel)
{
    m_nLightLevel = nLevel;
    const uint16_t nAutomatic = nLevel >= kFullLightLevel ? kMaxLevel : nLevel / kLightPerLevel;
    m_nAutomaticLevel = nAutomatic == 0 ? 1 : uint8_t(nAutomatic);
}

void CLight::Set(uint8_t* pData)
{
    const uint16_t nValue = GetBe16(&pData[kReadingOffset]);
    const uint16_t nJump = nValue > m_nLightLevel ? uint16_t(nValue - m_nLightLevel) : uint16_t(m_nLightLevel - nValue);
    if (m_bSensorSeen && m_nRejected < kMaxRejectedInARow && nJump > kMaxReadingJump) {
        ++m_nRejected;
        return;
    }
    m_nRejected = 0;
    m_bSensorSeen = 1;
    TakeLightLevel(nValue);
    SkipNextPoll();
}

void CLight::SetDefault(void)
{
    if (!m_bSensorSeen)
        return;   // no CAN reading was taken: the pulse input's level stands
    m_bSensorSeen = 0;
    m_nRejected = 0;
    m_nLightLevel = kNoLightReading;
}

int CLight::SetMode(bool bAutomatic, uint8_t nLevel)
{
    if (bAutomatic) {
        m_nCurrentLevel = m_nAutomaticLevel;
        m_bAutomatic = 1;
        return 1;
    }
    if (nLevel == 0)
        return 0;
    m_nRequestedLevel = nLevel;
    m_nManualLevel = Clamp(nLevel);
    m_nCurrentLevel = m_nManualLevel;
    m_bAutomatic = 0;
    return 1;
}

uint8_t CLight::GetSignBrightness(void) const
{
    const uint8_t nLevel = m_bDerating ? m_nCurrentLevel : ModeLevel();
    return nLevel == 0 ? 0 : Clamp(nLevel);
}

uint8_t CLight::VirtualBrightnessOf(uint8_t nBrightness, uint8_t nMinimum, uint8_t nMaximum)
{
    if (nBrightness == 0)
        return 0;
    const int nSpan = int(nMaximum) - int(nMinimum) + 1;
    if (nSpan <= 0)
        return nBrightness;
    int nStep = int(nBrightness) - int(nMinimum) + 1;
    nStep = nStep < 0 ? 0 : nStep > nSpan ? nSpan : nStep;
    return uint8_t(nStep * kPercent / nSpan);
}

uint8_t CLight::GetVirtualBrightness(void)
{
    if (m_bAutomatic)
        m_nRequestedLevel = VirtualBrightnessOf(GetSignBrightness(), m_nMinimum, m_nMaximum);
    return m_nRequestedLevel;
}

void CLight::CheckThreshold(int16_t nBoardTemperature, int16_t nSignTemperature)
{
    if (!m_bThresholdsChecked) {
        // Once more on the first step, whatever wrote them.
        KeepThresholdsInOrder(m_nThermalHigh, m_nThermalLow);
        m_bThresholdsChecked = 1;
    }
    const int nHottest = nBoardTemperature > nSignTemperature ? nBoardTemperature : nSignTemperature;
    if (nHottest > m_nThermalHigh) {
        m_nCurrentLevel = 0;
        m_bDerating = 1;
        return;
    }
    if (nHottest > m_nThermalHigh - kWarningBand) {
        // The derated level starts from what the sign shows now: the level last set by SetMode
        // may be long out of date (an automatic level that has followed the light since).
        if (!m_bDerating)
            m_nCurrentLevel = GetSignBrightness();
        m_bDerating = 1;
        if (m_nCurrentLevel >= 2 && m_nCurrentLevel < kStepOfOneBelow) {
            --m_nCurrentLevel;
        } else {
            const uint8_t nShown = GetSignBrightness();
            m_nCurrentLevel = uint8_t(nShown - nShown / kTenth);
        }
        return;
    }
    if (nHottest >= m_nThermalLow || !m_bDerating)
        return;
    if (m_nCurrentLevel < kStepOfOneBelow) {
        ++m_nCurrentLevel;
    } else {
        const uint8_t nShown = GetSignBrightness();
        m_nCurrentLevel = uint8_t(nShown + nShown / kTenth);
    }
    if (m_nCurrentLevel >= ModeLevel())
        m_bDerating = 0;
}

void CLight::ConfigurePulseInput(void)
{
    constexpr uint32_t kPulse = uic::kSrcFrequencyPulse;
    const uint32_t nMsr = ppcDisableInterrupts();
    ChangeUicBits(uic::kDcrEr, 0, kPulse);   // stays off until a measurement starts
    ChangeUicBits(uic::kDcrCr, 0, kPulse);   // non-critical
    ChangeUicBits(uic::kDcrTr, kPulse, 0);   // edge-triggered
    ChangeUicBits(uic::kDcrPr, 0, kPulse);   // polarity bit cleared
    mon_setdcr(uic::kDcrSr, kPulse);         // a 1 clears the status bit alone
    ppcRestoreInterrupts(nMsr);
}

void CLight::StartFrequencyTimer(void)
{
    // A timer this kernel does not know (the first measurement, or a kernel started since) is
    // made anew, already running.
    if (tx_timer_activate(&m_FrequencyTimer) != TX_TIMER_ERROR)
        return;
    if (tx_timer_create(&m_FrequencyTimer, "frequency_timer", &FrequencyTimerExpired, 0, kPulseWindowTicks,
                        kPulseWindowTicks, TX_AUTO_ACTIVATE) == TX_SUCCESS)
        s_pPulseLight = this;
}

void CLight::GetDirectLight(void)
{
    if (!m_bPulseInputReady) {
        ConfigurePulseInput();
        m_bPulseInputReady = 1;
    }
    if (m_bSensorSeen)
        return;
    gdwFrequencyCnt = 0;
    StartFrequencyTimer();
    SetPulseInterrupt(true);
}

void CLight::CalcFrequency(void)
{
    if (gdwFrequencyCnt == 0)
        return;   // no pulse yet: the window stays open
    SetPulseInterrupt(false);
    (void)tx_timer_deactivate(&m_FrequencyTimer);
    // Read once the input is off; the dispatcher stops counting at kFrequencyPulseLimit.
    const uint32_t nCount = gdwFrequencyCnt;
    AddPulseSample(nCount > UINT16_MAX ? UINT16_MAX : uint16_t(nCount));
}

void CLight::AddPulseSample(uint16_t nCount)
{
    if (m_nPulseSampleCount < kPulseSamples) {
        ++m_nPulseSampleCount;
    } else {
        const uint16_t nOldest = m_aPulseSamples[m_nNextPulseSample];
        m_nPulseSum = m_nPulseSum > nOldest ? m_nPulseSum - nOldest : 0;
    }
    m_aPulseSamples[m_nNextPulseSample] = nCount;
    m_nPulseSum += nCount;
    m_nNextPulseSample = uint16_t((m_nNextPulseSample + 1) % kPulseSamples);
    TakeLightLevel(uint16_t(m_nPulseSum / m_nPulseSampleCount));
}

void CLight::SetBrightnessLimits(uint8_t nMinimum, uint8_t nMaximum)
{
    m_nMinimumAsSet = nMinimum;
    m_nMaximumAsSet = nMaximum;
    m_nMaximum = nMaximum == 0 ? 1 : nMaximum > kMaxLevel ? kMaxLevel : nMaximum;
    m_nMinimum = nMinimum == 0 ? 1 : nMinimum > m_nMaximum ? m_nMaximum : nMinimum;
}

void CLight::SetThermalThresholds(int16_t nHigh, int16_t nLow)
{
    m_nThermalHighAsSet = nHigh;
    m_nThermalLowAsSet = nLow;
    KeepThresholdsInOrder(nHigh, nLow);
    m_nThermalHigh = nHigh;
    m_nThermalLow = nLow;
}
