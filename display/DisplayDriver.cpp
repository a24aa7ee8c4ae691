#include "display/DisplayDriver.h"

#include <cstdlib>
#include <cstring>

#include "platform/board/bus.h"

namespace {

struct SGammaCode {
    uint16_t m_nGamma;
    uint16_t m_nCode;
};
constexpr SGammaCode kGammaCodes[] = {
    {210, 0}, {215, 1}, {225, 15}, {230, 4}, {235, 5}, {240, 6}, {245, 7},
    {250, 8}, {255, 9}, {260, 10}, {265, 11}, {270, 12}, {275, 13},
};
constexpr uint16_t kGammaCodeOther = 14;

constexpr int kRefreshLow = 30;
constexpr int kRefreshMid = 60;
constexpr int kRefreshHigh = 120;
constexpr uint8_t kRefreshLowCodes[] = {30, 40, 50};
constexpr uint8_t kRefreshMidCodes[] = {60, 70, 80, 90, 100, 110};

template <size_t N>
bool Contains(const uint8_t (&codes)[N], uint8_t nCode)
{
    for (uint8_t n : codes)
        if (n == nCode)
            return true;
    return false;
}

}  // namespace

uint16_t CDisplayDriver::GammaCode(uint16_t nGamma)
{
    for (const SGammaCode& entry : kGammaCodes)
        if (entry.m_nGamma == nGamma)
            return entry.m_nCode;
    return kGammaCodeOther;
}

int CDisplayDriver::RefreshRateOfCode(uint8_t nCode)
{
    if (Contains(kRefreshLowCodes, nCode))
        return kRefreshLow;
    if (Contains(kRefreshMidCodes, nCode))
        return kRefreshMid;
    return kRefreshHigh;
}

uint16_t CDisplayDriver::GetFpgaColumns(void) const { return reg16(kFpgaWidth); }
uint16_t CDisplayDriver::GetFpgaRows(void) const { return reg16(kFpgaHeight); }

void CDisplayDriver::SetModuleID(const char* pText)
{
    if (pText == nullptr)
        return;
    const char* pDash = std::strchr(pText, '-');
    size_t nLength = pDash != nullptr ? size_t(pDash - pText) : std::strlen(pText);
    if (nLength >= kModuleIdSize)
        nLength = kModuleIdSize - 1;
    std::memset(m_szModuleId, 0, sizeof m_szModuleId);
    std::memcpy(m_szModuleId, pText, nLength);
    m_nType = pDash != nullptr ? uint8_t(std::strtol(pDash + 1, nullptr, 10)) : 0;
}
