// CLight: the light sensor node (CAN identifier 0x42002) and how bright the sign is. The
// brightness is a manual level or the automatic level, each within the configured minimum and
// maximum (percent, 1..100), unless thermal derating has taken over; 0 blanks the sign.
// The automatic level follows the ambient light: the CAN light sensor's readings, or, on a sign
// without one, the board's pulse-frequency light input ("frequency_timer" windows of 25 ticks,
// pulses counted by the external-interrupt dispatcher into gdwFrequencyCnt, averaged over the
// last 120 windows). Derating dims the sign when the board or the sign runs hot and blanks it
// above the high threshold.
//
// Calling context: GetSignBrightness on the display thread; Set (through CCANNode::Process) on
// the peripheral thread; CheckThreshold, GetDirectLight and polls on the schedule thread;
// CalcFrequency in the frequency timer's expiry (timer context); SetMode and the setters on the
// schedule, comm, server, display and configuration threads. Nothing is locked: every field is a
// byte or a 16-bit word written whole (one CPU), so a reader acts on a value at most one step old.
// The pulse input's interrupt-controller bits are changed with external interrupts disabled,
// since the dispatcher writes the same enable register.
#pragma once
#include <cstdint>

#include "peripherals/CANNode.h"
#include "platform/rtos/tx_api.h"

class CLight : public CCANNode {
public:
    static constexpr uint8_t kMaxLevel = 100;
    static constexpr uint16_t kNoLightReading = 0xFFFF;
    // Derating thresholds, degrees C: the defaults, and the range a threshold is kept in.
    static constexpr int16_t kDefaultThermalHigh = 65, kDefaultThermalLow = 55;
    static constexpr int16_t kMaxThermalHigh = 85, kMinThermalLow = 40;
    static constexpr uint16_t kPulseSamples = 120;     // windows the pulse average spans
    static constexpr ULONG kPulseWindowTicks = 25;     // one window of the pulse input

    CLight() = default;
    ~CLight() override;

    // The CAN reading: pData is byte 3 of a data reply to command 0; the raw light value is in
    // its bytes 2..3, big-endian. A value more than 40 off the last one is refused twice in a
    // row (a flash or a shadow on the sensor), the third is taken. A reading taken skips the
    // next poll.
    void Set(uint8_t* pData) override;
    // The light node stopped answering: its last reading no longer counts, the pulse input
    // measures again, the next CAN reading is taken whatever its value. The automatic level
    // keeps its last value until a new reading comes.
    void SetDefault(void) override;

    // Automatic: the level follows the light (nLevel is ignored); returns 1. Manual: a level of
    // 0 is refused (returns 0, nothing changes); otherwise nLevel, clamped to the limits, is the
    // one shown; returns 1. Either way the new level also becomes the derated level, so a
    // derating in progress goes on from it.
    [[nodiscard]] int SetMode(bool bAutomatic, uint8_t nLevel);
    uint8_t GetMode(void) const { return m_bAutomatic; }   // 1 automatic, 0 manual
    // The brightness in force, percent: the derated level while derating, else the mode's
    // level, clamped to the limits; 0 blanks the sign.
    uint8_t GetSignBrightness(void) const;
    // For the status report: manual mode the level as requested (before clamping); automatic
    // mode where the brightness lies between the limits, in percent (kept as the requested
    // level).
    uint8_t GetVirtualBrightness(void);
    // (b - minimum + 1) x 100 / (maximum - minimum + 1), brightness b within the limits, in
    // percent. A blank sign (b 0) gives 0. Computed in int, so limits 0..255 give their 256
    // steps; limits with no level between them (minimum above maximum) give b itself.
    static uint8_t VirtualBrightnessOf(uint8_t nBrightness, uint8_t nMinimum, uint8_t nMaximum);
    // The last raw light value (CAN reading or pulse average); kNoLightReading before the first.
    uint16_t GetLightLevel(void) const { return m_nLightLevel; }
    uint8_t GetAutomaticLevel(void) const { return m_nAutomaticLevel; }
    uint8_t IsDerating(void) const { return m_bDerating; }

    // One thermal derating step (the schedule calls it once a minute) from the board's and the
    // sign's temperature, degrees C: above the high threshold the sign blanks; within 5 degrees
    // of it the level loses a tenth (1 below 10); below the low threshold a derated level gains
    // a tenth (1 below 10) until it is back at the mode's level.
    void CheckThreshold(int16_t nBoardTemperature, int16_t nSignTemperature);

    // Starts one measurement of the pulse input (the schedule calls it at its start and every
    // 5 s): clears the pulse count, starts the frequency timer and enables the pulse interrupt.
    // Only until a CAN light reading has been taken. The first call configures the input.
    void GetDirectLight(void);
    // The frequency timer's expiry: with no pulse yet the window stays open; otherwise the
    // input is switched off, the timer stopped, and the count goes into the running average,
    // which becomes the light level.
    void CalcFrequency(void);

    // The brightness limits (configuration ldl, hdl; the web pages). Kept within 1..kMaxLevel;
    // a minimum above the maximum is lowered to it, so a level always lies between them. Each
    // value is kept as given, so the order in which the two are set does not matter.
    void SetBrightnessLimits(uint8_t nMinimum, uint8_t nMaximum);
    void SetMinimumBrightness(uint8_t nMinimum) { SetBrightnessLimits(nMinimum, m_nMaximumAsSet); }
    void SetMaximumBrightness(uint8_t nMaximum) { SetBrightnessLimits(m_nMinimumAsSet, nMaximum); }
    uint8_t GetMinimumBrightness(void) const { return m_nMinimum; }
    uint8_t GetMaximumBrightness(void) const { return m_nMaximum; }

    // The derating thresholds, degrees C (configuration tph, tpl; the web pages). Kept so that
    // kMinThermalLow <= low <= high <= kMaxThermalHigh: a low above the high resets both to the
    // defaults, the high is cut to 85, the low raised to 40, and what still is out of order
    // falls back to the defaults; an unchecked value could switch the protection off. Each
    // value is kept as given, so the order in which the two are set does not matter.
    void SetThermalThresholds(int16_t nHigh, int16_t nLow);
    void SetThermalHigh(int16_t nHigh) { SetThermalThresholds(nHigh, m_nThermalLowAsSet); }
    void SetThermalLow(int16_t nLow) { SetThermalThresholds(m_nThermalHighAsSet, nLow); }
    int16_t GetThermalHigh(void) const { return m_nThermalHigh; }
    int16_t GetThermalLow(void) const { return m_nThermalLow; }

private:
    uint8_t Clamp(uint8_t nLevel) const;
    uint8_t ModeLevel(void) const { return m_bAutomatic ? m_nAutomaticLevel : m_nManualLevel; }
    void TakeLightLevel(uint16_t nLevel);
    void AddPulseSample(uint16_t nCount);
    void ConfigurePulseInput(void);
    void StartFrequencyTimer(void);

    uint8_t m_nManualLevel = kMaxLevel;       // clamped to the limits when set
    uint8_t m_nCurrentLevel = kMaxLevel;      // the derated level
    uint8_t m_bAutomatic = 1;
    uint8_t m_bDerating = 0;
    uint8_t m_bSensorSeen = 0;                // a CAN light reading has been taken
    uint16_t m_nLightLevel = kNoLightReading;
    int16_t m_nThermalLow = kDefaultThermalLow;
    int16_t m_nThermalHigh = kDefaultThermalHigh;
    uint16_t m_aPulseSamples[kPulseSamples] = {};
    uint8_t m_nAutomaticLevel = kMaxLevel;
    uint8_t m_nMinimum = 1;
    uint8_t m_nMaximum = kMaxLevel;
    uint8_t m_nRequestedLevel = kMaxLevel;    // the manual level as asked, or the last virtual one

    uint8_t m_nRejected = 0;                  // CAN readings refused in a row
    uint16_t m_nPulseSampleCount = 0;
    uint16_t m_nNextPulseSample = 0;
    uint32_t m_nPulseSum = 0;
    uint8_t m_bPulseInputReady = 0;           // the first GetDirectLight configured the input
    uint8_t m_bThresholdsChecked = 0;         // the first derating step checked the thresholds
    uint8_t m_nMinimumAsSet = 1, m_nMaximumAsSet = kMaxLevel;
    int16_t m_nThermalHighAsSet = kDefaultThermalHigh, m_nThermalLowAsSet = kDefaultThermalLow;
    TX_TIMER m_FrequencyTimer;                // "frequency_timer"
};
