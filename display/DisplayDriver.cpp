#include "display/DisplayDriver.h"

#include <cstdlib>
#include <cstring>

#include "platform/board/bus.h"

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
