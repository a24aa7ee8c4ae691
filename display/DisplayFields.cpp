// The live text fields of a message turned into text each time the window's text is rendered:
// time and date, temperature, humidity, counters, timers and the slice of the RTD buffer with its
// justification and its control bytes. Every field's text comes from a format or a buffer that a
// message file or a peer wrote, so each formatter is bounded to the field's 50 bytes and never
// reads past the RTD buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "display/Display.h"
#include "peripherals/DAYNUM.h"

namespace {
constexpr int kFieldTextLimit = 50;   // bytes a field formatter may write, its NUL included
constexpr uint8_t kControlActive = 0x80;
constexpr int kSecondsPerHour = 3600;

// Counters are 1 to 3; any other number means counter 1.
int32_t CounterValue(uint8_t nNumber)
{
    const CCounter* pCounter = g_Peripheral.GetCounter(nNumber >= 1 && nNumber <= 3 ? nNumber : 1);
    return pCounter != nullptr ? pCounter->GetValue() : 0;
}

// The format holds at most one integer conversion (the parser's check, repeated here because the
// text reaches printf); a format with no conversion letter shows nothing.
int CounterText(const char* pFormat, int32_t nValue, char* pOut)
{
    if (!IsSafeCounterFormat(pFormat) || std::strpbrk(pFormat, "diouxX") == nullptr)
        return 0;
    const int nLength = std::snprintf(pOut, kFieldTextLimit + 1, pFormat, nValue);
    return std::clamp(nLength, 0, kFieldTextLimit);
}

// Whether a timer format shows nothing but the time of day (hours, minutes, seconds): then the
// hours carry every whole day of the count, so a timer of 25 hours reads 25, not 01.
bool ShowsOnlyTimeOfDay(const char* pFormat)
{
    for (const char* p = std::strchr(pFormat, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
        ++p;
        if (*p == '@' || *p == '$')
            ++p;
        if (*p == '#')
            ++p;
        if (*p == '\0' || std::strchr("HIMSpXZ%", *p) == nullptr)
            return false;
    }
    return true;
}

// A count of seconds as a time: a negative count gets its '-' in front of the format's text.
int TimerText(uint8_t nLanguage, const char* pFormat, int32_t nValue, char* pOut)
{
    char aFormat[kFieldFormatSize + 1] = {};   // the '-' and 49 characters of the format
    int64_t nSeconds = nValue;
    size_t nAt = 0;
    if (nSeconds < 0) {
        aFormat[nAt++] = '-';
        nSeconds = -nSeconds;
    }
    std::memcpy(aFormat + nAt, pFormat, strnlen(pFormat, kFieldFormatSize - 1));
    MonTm time = {};
    seconds_to_tm(uint64_t(nSeconds), &time);
    if (ShowsOnlyTimeOfDay(aFormat))
        time.tm_hour = int(nSeconds / kSecondsPerHour);
    return std::max(0, g_Peripheral.m_Clock.GetTimeDateField(nLanguage, aFormat, pOut, kFieldTextLimit, &time, false));
}

// The font an XTD control byte names, by the sign's height.
const char* ControlFont(uint8_t nFont, uint32_t nRows)
{
    static const char* const kFonts[][4] = {
        {"07X04_1.FNT", "08X04_1.FNT", "07X04_1.FNT", "07X04_1.FNT"},
        {"07X06_2.FNT", "08X06_2.FNT", "07X06_2.FNT", "07X06_2.FNT"},
        {"FW07X5_1.FNT", "FW08X5_1.FNT", "FW07X5_1.FNT", "FW07X5_1.FNT"},
        {"07GRAPH.FNT", "07GRAPH.FNT", "07GRAPH.FNT", "07GRAPH.FNT"},
        {"07X04_1.FNT", "08X04_1.FNT", "16X08_2.FNT", "15X08_2.FNT"},
        {"07X04_1.FNT", "08X04_1.FNT", "15GRAPH.FNT", "15GRAPH.FNT"},
        {"07X04_1.FNT", "08X04_1.FNT", "FUJ23X15.FNT", "FUJ23X15.FNT"},
        {"07X04_1.FNT", "08X04_1.FNT", "FUJ31X13.FNT", "FUJ31X13.FNT"},
        {"07X04_1.FNT", "08X04_1.FNT", "FW15X9_2.FNT", "FW15X9_2.FNT"},
    };
    const size_t nColumn = nRows <= 7 ? 0 : nRows == 8 ? 1 : nRows <= 16 ? 2 : 3;
    return nFont < sizeof kFonts / sizeof kFonts[0] ? kFonts[nFont][nColumn] : kFonts[0][nColumn];
}

// The text colour bits 0, 1 and 2 of an XTD control byte stand for at a depth; none at a depth
// that has no such list.
bool ControlColorValues(uint8_t nBitsPerPixel, const ColorValue*& pValues)
{
    static const ColorValue kFewBits[3] = {4, 2, 1};
    static const ColorValue k8Bits[3] = {0, 0x0F, 0xF0};
    static const ColorValue k15Bits[3] = {0x001F, 0x03E0, 0xFC00};
    pValues = nBitsPerPixel >= 1 && nBitsPerPixel <= 3 ? kFewBits
            : nBitsPerPixel == 8                         ? k8Bits
            : nBitsPerPixel == 15                        ? k15Bits
                                                         : nullptr;
    return pValues != nullptr;
}

}  // namespace

void CDisplay::SetRTDJustification(char* pText, unsigned nLength, uint8_t nJustification)
{
    if (nLength == 0 || nJustification == kRtdJustifyNone)
        return;
    unsigned nLeading = 0;
    while (nLeading < nLength && pText[nLeading] == ' ')
        ++nLeading;
    unsigned nLast = nLength - 1;   // the last byte that is not a space (0 when all are)
    while (nLast > 0 && pText[nLast] == ' ')
        --nLast;
    unsigned nFrom = 0, nCount = 0, nTo = 0;
    if (nJustification == kRtdJustifyLeft) {
        if (nLeading == 0 || nLeading >= nLength)
            return;
        nFrom = nLeading;
        nCount = nLength - nLeading;
        nTo = 0;
    } else if (nJustification == kRtdJustifyRight) {
        if (nLast >= nLength - 1)
            return;
        nFrom = 0;
        nCount = nLast + 1;
        nTo = nLength - nCount;
    } else if (nJustification == kRtdJustifyCentre) {
        if (nLast + 1 <= nLeading)
            return;
        nFrom = nLeading;
        nCount = nLast + 1 - nLeading;
        nTo = (nLength - nCount) / 2;
    } else {
        return;
    }
    std::memmove(pText + nTo, pText + nFrom, nCount);
    std::memset(pText, ' ', nTo);
    std::memset(pText + nTo + nCount, ' ', nLength - nTo - nCount);
}

void CDisplay::ApplyRTDControls(const uint8_t (&abyControl)[4], const CTextFormat& saved)
{
    CTextFormat& format = m_Message.m_TextFormat;
    if (abyControl[0] & kControlActive)
        format.m_nStyle = (abyControl[0] & 0x01) ? uint8_t(format.m_nStyle | style::kFlash)
                                                 : uint8_t(format.m_nStyle & ~style::kFlash);
    if (abyControl[1] & kControlActive) {
        const char* pFont = ControlFont(uint8_t(abyControl[1] & 0x7F), m_nRows);
        std::snprintf(format.m_szFontName, sizeof format.m_szFontName, "%s", pFont);
    }
    const ColorValue* pValues = nullptr;
    if ((abyControl[2] & kControlActive) && ControlColorValues(m_TextImage.m_nBitsPerPixel, pValues)) {
        ColorValue nColor = 0;
        for (int nBit = 0; nBit < 3; ++nBit)
            if (abyControl[2] & (1u << nBit))
                nColor |= pValues[nBit];
        format.m_nColor = nColor != 0 ? nColor : saved.m_nColor;
    }
}

unsigned CDisplay::RenderRTD(char* pOut, const CTextFormat& saved, bool* pbFormatChanged)
{
    const CFieldData& item = m_Message.m_Field;
    CWindow& window = m_Message.m_Window;
    if (window.m_nWidth > m_nColumns)
        window.m_nWidth = uint16_t(m_nColumns);
    // Only bytes inside the buffer are shown: a slice that runs past its end is cut there.
    uint16_t nAvailable = 0;
    const char* pSlice = g_Peripheral.m_RTD.Read(item.m_nRtdItem, nAvailable);
    const unsigned nLength = pSlice != nullptr ? std::min<unsigned>(item.m_nRtdLength, nAvailable) : 0;
    if (nLength != 0)
        std::memcpy(pOut, pSlice, nLength);
    SetRTDJustification(pOut, nLength, item.m_nRtdJustification);
    if (item.m_nRtdControl == kRtdControlXtd) {
        *pbFormatChanged = true;
        // The four control bytes lie before the slice; a slice at the buffer's start has none.
        const char* pControl =
            item.m_nRtdItem >= 4 ? g_Peripheral.m_RTD.Read(uint16_t(item.m_nRtdItem - 4), nAvailable) : nullptr;
        if (pControl != nullptr && nAvailable >= 4) {
            uint8_t abyControl[4];
            std::memcpy(abyControl, pControl, sizeof abyControl);
            ApplyRTDControls(abyControl, saved);
        }
    }
    m_Message.m_TextFormat.m_nStyle |= style::kRtdText;
    return nLength;
}

unsigned CDisplay::ExpandField(char* pOut, const char** ppText, bool bClockFlag, const CTextFormat& saved,
                               bool* pbFormatChanged)
{
    const CFieldData& item = m_Message.m_Field;
    CClock& clock = g_Peripheral.m_Clock;
    int nLength = 0;
    switch (m_Message.m_nFieldKind) {
    case field::kRtd: return RenderRTD(pOut, saved, pbFormatChanged);
    case field::kTime: {
        const MonTm now = clock.GetLastLocalTime();
        nLength = clock.GetTimeDateField(item.m_nLanguage, item.m_szFormat, pOut, kFieldTextLimit, &now, bClockFlag);
        break;
    }
    case field::kTemperature:
        nLength = g_Peripheral.m_Temperature.GetTemperatureField(item.m_szFormat, pOut, kFieldTextLimit, nullptr);
        break;
    case field::kCounter: nLength = CounterText(item.m_szFormat, CounterValue(item.m_nCounter), pOut); break;
    case field::kTimer:
        nLength = TimerText(item.m_nLanguage, item.m_szFormat, CounterValue(item.m_nCounter), pOut);
        break;
    case field::kHumidity:
        nLength = g_Peripheral.m_Humidity.GetHumidityField(item.m_szFormat, pOut, kFieldTextLimit);
        break;
    default:
        if (item.m_pText == nullptr)
            return 0;
        *ppText = item.m_pText;   // a text run is shown where it lies in the message buffer
        return item.m_nTextLength;
    }
    return unsigned(std::clamp(nLength, 0, kFieldTextLimit));
}

unsigned CDisplay::ExpandTravelField(char* pOut, const char** ppText, const CWindowState& state,
                                     const CTextFormat& saved, bool* pbFormatChanged)
{
    const CFieldData& item = m_Message.m_Field;
    const bool bNewPass = state.m_nTravelPosition == 0;
    int nLength = 0;
    switch (m_Message.m_nFieldKind) {
    case field::kTemperature:
        // Read once a pass, so the value holds still while it travels.
        if (bNewPass)
            m_nTravelTemperature = CTemperature::kCacheUntaken;
        nLength = g_Peripheral.m_Temperature.GetTemperatureField(item.m_szFormat, pOut, kFieldTextLimit,
                                                                 &m_nTravelTemperature);
        break;
    case field::kTime: {
        CClock& clock = g_Peripheral.m_Clock;
        if (bNewPass || m_nTravelTime == 0) {
            const MonTm now = clock.GetLastLocalTime();
            if (tm_to_seconds(&now, &m_nTravelTime) == 0)
                m_nTravelTime = 0;
        }
        MonTm time = {};
        seconds_to_tm(m_nTravelTime, &time);
        nLength = clock.GetTimeDateField(item.m_nLanguage, item.m_szFormat, pOut, kFieldTextLimit, &time, false);
        break;
    }
    case field::kRtd: return RenderRTD(pOut, saved, pbFormatChanged);
    case field::kText:
        if (item.m_pText == nullptr)
            return 0;
        *ppText = item.m_pText;
        return item.m_nTextLength;
    default: return 0;   // the other fields do not travel
    }
    return unsigned(std::clamp(nLength, 0, kFieldTextLimit));
}
