// CLight: how bright the sign is: a manual level or the automatic level, each within the
// configured minimum and maximum (percent, 1..100); 0 blanks the sign.
// Provisional: the mode and the levels exist, as the schedule's DIM action, SYSTEM.XML and the
// Z40 dimming commands set and read them; the light sensor node, the pulse input (GetDirectLight)
// and the thermal derating (CheckThreshold) are not there yet and do nothing.
//
// Calling context: any thread; no lock (one CPU, single-byte fields).
#pragma once
#include <cstdint>

class CLight {
public:
    static constexpr uint8_t kMaxLevel = 100;
    static constexpr uint16_t kNoLightReading = 0xFFFF;

    CLight() = default;
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;
    virtual ~CLight() = default;

    // Automatic: the level follows the ambient light (nLevel is ignored); returns 1. Manual: a
    // level of 0 is refused (returns 0, nothing changes); otherwise the level, clamped to the
    // minimum..maximum, is the one shown; returns 1.
    int SetMode(bool bAutomatic, uint8_t nLevel)
    {
        if (!bAutomatic && nLevel == 0)
            return 0;
        if (!bAutomatic)
            m_nManualLevel = Clamp(nLevel);
        m_bAutomatic = bAutomatic ? 1 : 0;
        return 1;
    }
    uint8_t GetMode(void) const { return m_bAutomatic; }   // 1 automatic, 0 manual
    // The brightness in force, percent; 0 blanks.
    uint8_t GetSignBrightness(void) const
    {
        const uint8_t nLevel = m_bAutomatic ? m_nAutomaticLevel : m_nManualLevel;
        return nLevel == 0 ? 0 : Clamp(nLevel);
    }
    // The last raw light reading; kNoLightReading before the first.
    uint16_t GetLightLevel(void) const { return m_nLightLevel; }
    // One thermal derating step from the board's and the sign's temperature, degrees C.
    void CheckThreshold(int16_t /*nBoardTemperature*/, int16_t /*nSignTemperature*/) {}
    // Starts one measurement of the pulse light input.
    void GetDirectLight(void) {}

    // The configuration's brightness limits (ldl, hdl), each kept within 1..kMaxLevel; a minimum
    // above the maximum is lowered to it, so a level always lies between them.
    void SetBrightnessLimits(uint8_t nMinimum, uint8_t nMaximum)
    {
        m_nMaximum = nMaximum == 0 ? 1 : nMaximum > kMaxLevel ? kMaxLevel : nMaximum;
        m_nMinimum = nMinimum == 0 ? 1 : nMinimum > m_nMaximum ? m_nMaximum : nMinimum;
    }
    // The thermal derating thresholds, degrees C (tph, tpl; 65 and 55 by default).
    void SetThermalThresholds(int16_t nHigh, int16_t nLow)
    {
        m_nThermalHigh = nHigh;
        m_nThermalLow = nLow;
    }
    int16_t GetThermalHigh(void) const { return m_nThermalHigh; }
    int16_t GetThermalLow(void) const { return m_nThermalLow; }

    uint8_t m_nMinimum = 1;            // configuration ldl
    uint8_t m_nMaximum = kMaxLevel;    // configuration hdl

private:
    uint8_t Clamp(uint8_t nLevel) const
    {
        return nLevel < m_nMinimum ? m_nMinimum : nLevel > m_nMaximum ? m_nMaximum : nLevel;
    }

    uint8_t m_nManualLevel = kMaxLevel;
    uint8_t m_bAutomatic = 1;
    uint8_t m_nAutomaticLevel = kMaxLevel;
    uint16_t m_nLightLevel = kNoLightReading;
    int16_t m_nThermalHigh = 65;
    int16_t m_nThermalLow = 55;
};
