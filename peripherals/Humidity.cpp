// The humidity node: readings, spike filter and the message field (see Humidity.h).
#include "peripherals/Humidity.h"

#include <cstdio>

#include "peripherals/SensorField.h"

namespace {

constexpr int kPercentByte = 2, kTenthsByte = 3;

class CHumidityFieldSource : public CSensorFieldSource {
public:
    explicit CHumidityFieldSource(const CHumidity& node) : m_Node(node) {}
    int Convert(char cLetter, char* pText) override
    {
        if (cLetter != 'H')
            return -1;
        // Two plain integers around a point, so 45 and 7 give "45.7" without floating point.
        return std::snprintf(pText, kTextSize, "%d.%d", int(m_Node.GetValue()), int(m_Node.GetTenths()));
    }

private:
    const CHumidity& m_Node;
};

}  // namespace

void CHumidity::SetDefault(void)
{
    m_nValue = kNoReading;
    m_nTenths = 0;
}

void CHumidity::Set(uint8_t* pData)
{
    const uint8_t nPercent = pData[kPercentByte];
    const uint8_t nTenths = pData[kTenthsByte];
    // 100.0 is the highest reading taken; 100 with any tenths is refused. kNoReading lies above
    // the range, so no reply can imitate it.
    if (nPercent > kMaxPercent || nTenths > kMaxTenths || (nPercent == kMaxPercent && nTenths != 0))
        return;
    // The filter gets the signed step in whole percent, tenths left out: 40.9 to 48.0 counts as 8.
    // Without a value in force the first argument is false.
    if (!m_Filter.Take(m_nValue != kNoReading, int(nPercent) - int(m_nValue)))
        return;
    m_nValue = nPercent;
    m_nTenths = nTenths;
    SkipNextPoll();
}

int CHumidity::GetHumidityField(const char* pFormat, char* pOut, int nSize) const
{
    CHumidityFieldSource source(*this);
    return ExpandSensorField(pFormat, pOut, nSize, source);
}
