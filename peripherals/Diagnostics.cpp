// The sign diagnostics node's configuration helpers.
#include "peripherals/Diagnostics.h"

#include <cstdlib>
#include <cstring>

uint8_t CDiagnostics::CalcVTol(const char* pText)
{
    if (pText == nullptr)
        return 0;
    constexpr long kTenths = 10;
    const long nVolts = std::strtol(pText, nullptr, 10);
    const char* pPoint = std::strchr(pText, '.');
    const long nTenths = pPoint != nullptr ? std::strtol(pPoint + 1, nullptr, 10) : 0;
    return uint8_t(nVolts * kTenths + nTenths);
}
