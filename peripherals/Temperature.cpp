// The temperature node: readings, spike filter, offset and the message field (see Temperature.h).
#include "peripherals/Temperature.h"

#include <climits>
#include <cstdio>

#include "core/BoardRevision.h"
#include "core/LogManager.h"
#include "core/globals.h"
#include "peripherals/SensorField.h"

namespace {

// An offset from the configuration or a protocol may be any int: sums are made wide and clamped.
int ClampToInt(int64_t nValue)
{
    return nValue > INT_MAX ? INT_MAX : nValue < INT_MIN ? INT_MIN : int(nValue);
}

int FahrenheitFromCelsius(int nCelsius)
{
    // Multiplying before dividing keeps the fraction until the end: 21 C gives 189 / 5 = 37, then
    // 69 F. The 64-bit product cannot overflow for any int.
    return ClampToInt(int64_t(nCelsius) * 9 / 5 + 32);
}

class CTemperatureFieldSource : public CSensorFieldSource {
public:
    CTemperatureFieldSource(const CTemperature& node, int* pCache) : m_Node(node), m_pCache(pCache) {}
    int Convert(char cLetter, char* pText) override
    {
        if (cLetter != 'C' && cLetter != 'F')
            return -1;
        const int nCelsius = Celsius();
        return std::snprintf(pText, kTextSize, "%i", cLetter == 'C' ? nCelsius : FahrenheitFromCelsius(nCelsius));
    }

private:
    int Celsius(void)
    {
        if (m_pCache == nullptr)
            return m_Node.GetCelsiusTemp();
        // The first field of a pass fills the cache and later ones reuse it. Celsius is what is
        // stored, so a "%C" and a "%F" sharing the cache show the same reading.
        if (*m_pCache == CTemperature::kCacheUntaken)
            *m_pCache = m_Node.GetCelsiusTemp();
        return *m_pCache;
    }
    const CTemperature& m_Node;
    int* m_pCache;
};

}  // namespace

void CTemperature::SetDefault(void)
{
    // The filter's run of absorbed readings is not cleared here; Take clears it at the next
    // reading, because it is then told that none is in force.
    m_nReading = kNoReading;   // the next reading is taken whatever it is
}

void CTemperature::Set(uint8_t* pData)
{
    // The cast restores the sign: byte 0xF6 is -10 degrees.
    const int8_t nNew = int8_t(pData[0]);
    const int nStep = int(nNew) - int(m_nReading);
    // Steps are measured from the reading in force, not from the last absorbed one. With 20 in
    // force, 30 and 31 are absorbed and a following 30 is taken; a 22 in between would be taken at
    // once and restart the count.
    if (m_Filter.Take(m_nReading != kNoReading, nStep)) {
        m_nReading = nNew;
    } else if (BoardRevision() >= kFirstLoggingRevision) {
        char aText[kLogTextLength + 1];
        std::snprintf(aText, sizeof aText, "TMP: %d", nStep);
        (void)g_Log.AddEntry(logcode::kTemperature, aText);
    }
    SkipNextPoll();
}

int CTemperature::GetCelsiusTemp(void) const
{
    return ClampToInt(int64_t(m_nReading) + m_nOffset);
}

int CTemperature::GetFahrenheitTemp(void) const
{
    return FahrenheitFromCelsius(GetCelsiusTemp());
}

int CTemperature::GetTemperatureField(const char* pFormat, char* pOut, int nSize, int* pCache) const
{
    CTemperatureFieldSource source(*this, pCache);
    return ExpandSensorField(pFormat, pOut, nSize, source);
}
