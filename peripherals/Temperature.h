// CTemperature: the sign's temperature from the temperature node, degrees C plus the configured
// offset. Provisional: no node reading arrives yet, so the value is the "no reading" value plus
// the offset; not there yet: the node's replies.
//
// Calling context: any thread; no lock.
#pragma once
#include <cstdint>

class CTemperature {
public:
    static constexpr int kNoReading = -127;   // degrees C before the node answered

    CTemperature() = default;
    CTemperature(const CTemperature&) = delete;
    CTemperature& operator=(const CTemperature&) = delete;
    virtual ~CTemperature() = default;

    int GetCelsiusTemp(void) const { return m_nReading + m_nOffset; }
    void SetTemperatureOffset(int nOffset) { m_nOffset = nOffset; }
    int GetTemperatureOffset(void) const { return m_nOffset; }

private:
    int m_nReading = kNoReading;
    int m_nOffset = 0;
};
