// The shared form of the sensor fields of messages (see SensorField.h).
#include "peripherals/SensorField.h"

#include <cstring>

int ExpandSensorField(const char* pFormat, char* pOut, int nSize, CSensorFieldSource& source)
{
    if (pOut == nullptr || nSize < 1)
        return 0;
    // One byte is held back for the NUL, so the final write stays in bounds; an nSize of 1 gives
    // an empty text.
    const size_t nRoom = size_t(nSize) - 1;
    size_t nUsed = 0;
    for (const char* p = pFormat; p != nullptr && *p != '\0' && nUsed < nRoom; ++p) {
        if (p[0] != '%' || p[1] == '\0') {
            pOut[nUsed++] = *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            pOut[nUsed++] = '%';
            continue;
        }
        char aText[CSensorFieldSource::kTextSize] = {};
        const int nText = source.Convert(*p, aText);
        if (nText < 0)
            continue;
        // With nSize 4, "T:%C" and a reading of 25, one byte is left for two digits, so the result
        // is "T:".
        if (size_t(nText) > nRoom - nUsed)
            break;
        std::memcpy(&pOut[nUsed], aText, size_t(nText));
        nUsed += size_t(nText);
    }
    pOut[nUsed] = '\0';
    return int(nUsed);
}
