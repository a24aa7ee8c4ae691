// The network manager's address state and settings. Provisional: see J4Enet.h.
#include "comm/J4Enet.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kDottedSize = 16;   // "255.255.255.255" and the NUL
constexpr int kAddressBytes = 4;
constexpr unsigned kMaxOctet = 255;

void FormatDotted(char (&aText)[kDottedSize], const uint8_t* pBytes)
{
    std::snprintf(aText, sizeof aText, "%u.%u.%u.%u", unsigned(pBytes[0]), unsigned(pBytes[1]), unsigned(pBytes[2]),
                  unsigned(pBytes[3]));
}

}  // namespace

int CJ4Enet::Address_to_long(const char* pText, uint8_t* pBytes)
{
    if (pText == nullptr || pBytes == nullptr)
        return 1;
    uint8_t aBytes[kAddressBytes];
    const char* p = pText;
    for (int i = 0; i < kAddressBytes; ++i) {
        if (i > 0 && *p++ != '.')
            return 1;
        unsigned nValue = 0;
        int nDigits = 0;
        for (; *p >= '0' && *p <= '9' && nDigits < 4; ++p, ++nDigits)
            nValue = nValue * 10u + unsigned(*p - '0');
        if (nDigits == 0 || nDigits > 3 || nValue > kMaxOctet)
            return 1;
        aBytes[i] = uint8_t(nValue);
    }
    if (*p != '\0')
        return 1;
    std::memcpy(pBytes, aBytes, sizeof aBytes);
    return 0;
}

const char* CJ4Enet::GetIPAddress(void) const
{
    static char s_aText[kDottedSize];
    FormatDotted(s_aText, m_aRunningAddress);
    return s_aText;
}

const char* CJ4Enet::GetDnsAddress(uint8_t* pCount, int nWhich) const
{
    static char s_aText[2][kDottedSize];
    const int nServer = nWhich == 0 ? 0 : 1;
    char (&aText)[kDottedSize] = s_aText[nServer];
    const bool bPrimarySet = m_aDns[0][0] != 0;
    if (pCount != nullptr) {
        *pCount = uint8_t(!bPrimarySet ? 0 : m_aDns[1][0] != 0 ? 2 : 1);
        if (!bPrimarySet) {
            aText[0] = '\0';
            return aText;
        }
    }
    FormatDotted(aText, m_aDns[nServer]);
    return aText;
}

int CJ4Enet::SetDnsAddress(const char* pText, int nWhich)
{
    return Address_to_long(pText, m_aDns[nWhich == 0 ? 0 : 1]);
}

void CJ4Enet::SetDynDnsAccount(const char* pHost, const char* pUser, const char* pPassword)
{
    CopyText(m_szDynDnsHost, kHostNameSize, pHost);
    CopyText(m_szDynDnsUser, kCredentialSize, pUser);
    CopyText(m_szDynDnsPassword, kCredentialSize, pPassword);
}

bool CJ4Enet::HasDynDnsAccount(void) const
{
    return m_szDynDnsHost[0] != '\0' && m_szDynDnsUser[0] != '\0' && m_szDynDnsPassword[0] != '\0';
}

void CJ4Enet::CopyText(char* pField, size_t nSize, const char* pText)
{
    std::memset(pField, 0, nSize);
    if (pText != nullptr)
        std::strncpy(pField, pText, nSize - 1);
}
