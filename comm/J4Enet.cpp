// The network manager: the address parsers, the settings and the bring-up (see J4Enet.h).
#include "comm/J4Enet.h"

#include <cstdio>
#include <cstring>

#include "comm/UDPDriver.h"
#include "comm/nx_ppc405_ether.h"
#include "comm/server.h"
#include "core/BoardRevision.h"
#include "core/CurrentConfigFile.h"
#include "platform/base/byte_order.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/board/bus.h"
#include "platform/board/cpu.h"
#include "platform/net/nx_icmp.h"
#include "platform/base/text_field.h"

namespace {

constexpr size_t kDottedSize = 16;   // "255.255.255.255" and the NUL
constexpr int kAddressBytes = 4;
constexpr unsigned kMaxOctet = 255;
constexpr int kMaxDecimalDigits = 3;
constexpr int kMaxHexDigits = 2;

// The network's fixed RAM region and what lies in it (the bus addresses the driver and the
// clients are given; on the host a static array registered with the bus).
constexpr uint32_t kNetworkRegionBase = 0xFC0000;
constexpr uint32_t kNetworkRegionSize = 256 * 1024;
constexpr uint32_t kDhcpAreaAddress = 0xFD6910;
constexpr uint32_t kDhcpAreaSize = 764;
constexpr uint32_t kDnsAreaAddress = 0xFD6C0C;
constexpr uint32_t kDnsAreaSize = 600;
constexpr uint32_t kMainPoolAddress = 0xFD6F08;
constexpr ULONG kMainPoolSize = 168000;
constexpr ULONG kPacketPayload = 1540;
alignas(16) uint8_t s_aNetworkRegion[kNetworkRegionSize];

// The stack block taken from "byte pool 0", in the order it is carved.
constexpr ULONG kNetThreadStackSize = 4096;   // "thread 0" and "thread 1"
constexpr ULONG kIpStackSize = 2048;
constexpr ULONG kArpCacheSize = 1024;
constexpr ULONG kHttpStackSize = 4096;        // only when the web server is on
constexpr ULONG kServerStacksSize = ULONG(kServerRecords) * kServerStackSize;
constexpr ULONG kBlockWithoutWeb = 2 * kNetThreadStackSize + kIpStackSize + kArpCacheSize + kServerStacksSize +
                                   kUdpStackSize;
static_assert(kBlockWithoutWeb + kHttpStackSize == 217888, "the stack block of the bring-up");

constexpr UINT kNetThreadPriority = 2;
constexpr UINT kIpPriority = 1;
constexpr int kWatchdogOn = 255;
constexpr uint8_t kFirstNewBoardRevision = 2;
constexpr size_t kLogTextSize = 48;

const char kMacWarning[] = "Warning: Misformed MAC addr - Using Default\n\r";
const char kIpWarning[] = "Warning: Misformed IP addr - Using Default\n\r";
const char kGatewayWarning[] = "Warning: Misformed GIP addr - Using Default\n\r";
const char kMaskWarning[] = "Warning: Misformed Net Mask addr - Using Default\n\r";

void FormatDotted(char (&aText)[kDottedSize], const uint8_t* pBytes)
{
    std::snprintf(aText, sizeof aText, "%u.%u.%u.%u", unsigned(pBytes[0]), unsigned(pBytes[1]), unsigned(pBytes[2]),
                  unsigned(pBytes[3]));
}

// Lines of the bring-up go to the boot monitor's console: no console port is bound yet when the
// bring-up runs, so the firmware's own console stack would drop them.
void ConsoleLine(const char* pText) { (void)mon_printf("%s", pText); }

// Reads one number of nMaxDigits digits at most in nBase from p (advanced past it). Returns 1
// and the value, or 0 when there is no digit or too many.
int ReadNumber(const char*& p, unsigned nBase, int nMaxDigits, unsigned& nValue)
{
    nValue = 0;
    int nDigits = 0;
    for (;; ++p, ++nDigits) {
        unsigned nDigit = 0;
        if (*p >= '0' && *p <= '9')
            nDigit = unsigned(*p - '0');
        else if (nBase == 16 && *p >= 'a' && *p <= 'f')
            nDigit = unsigned(*p - 'a' + 10);
        else if (nBase == 16 && *p >= 'A' && *p <= 'F')
            nDigit = unsigned(*p - 'A' + 10);
        else
            break;
        if (nDigits == nMaxDigits)
            return 0;
        nValue = nValue * nBase + nDigit;
    }
    return nDigits > 0 ? 1 : 0;
}

// Parses nCount numbers in nBase separated by cSeparator, each at most kMaxOctet, nothing after
// the last, into pBytes. Returns 0, or 1 when malformed (then pBytes is unchanged).
int ParseOctets(const char* pText, unsigned nBase, int nMaxDigits, char cSeparator, int nCount, uint8_t* pBytes)
{
    if (pText == nullptr || pBytes == nullptr)
        return 1;
    uint8_t aBytes[CJ4Enet::kMacBytes];
    const char* p = pText;
    for (int i = 0; i < nCount; ++i) {
        if (i > 0 && *p++ != cSeparator)
            return 1;
        unsigned nValue = 0;
        if (!ReadNumber(p, nBase, nMaxDigits, nValue) || nValue > kMaxOctet)
            return 1;
        aBytes[i] = uint8_t(nValue);
    }
    if (*p != '\0')
        return 1;
    std::memcpy(pBytes, aBytes, size_t(nCount));
    return 0;
}

bool IsOldBoard(void) { return BoardRevision() < kFirstNewBoardRevision; }

// The network region, cleared, registered with the bus the first time. Null when the bus refused it.
uint8_t* ClearedNetworkRegion(void)
{
    if (BusToHost(kNetworkRegionBase, kNetworkRegionSize) == nullptr &&
        !BusAddMemory(kNetworkRegionBase, s_aNetworkRegion, kNetworkRegionSize))
        return nullptr;
    std::memset(s_aNetworkRegion, 0, sizeof s_aNetworkRegion);
    return static_cast<uint8_t*>(BusToHost(kNetworkRegionBase, kNetworkRegionSize));
}

// InitNX's result without a network. Start-up left the watchdog off for the bring-up: a
// controller without a network needs it as much.
int NoNetwork(void)
{
    (void)mon_enawatchdog(kWatchdogOn);
    return 0;
}

uint8_t* Take(uint8_t*& pBlock, ULONG nSize)
{
    uint8_t* p = pBlock;
    pBlock += nSize;
    return p;
}

}  // namespace

void CJ4Enet::LogStatus(uint8_t nCode, const char* pFormat, UINT nStatus)
{
    char szText[kLogTextSize];
    std::snprintf(szText, sizeof szText, pFormat, int(nStatus));
    (void)g_Log.AddEntry(nCode, szText);
}

int CJ4Enet::Address_to_long(const char* pText, uint8_t* pBytes)
{
    return ParseOctets(pText, 10, kMaxDecimalDigits, '.', kAddressBytes, pBytes);
}

int CJ4Enet::ParseMac(const char* pText, uint8_t* pBytes)
{
    return ParseOctets(pText, 16, kMaxHexDigits, ':', int(kMacBytes), pBytes);
}

void CJ4Enet::DeriveHostName(const char* pText, const uint8_t* pMac, char* pName, size_t nSize)
{
    static const char kCanonical[] = "xx:xx:xx:xx:xx:xx";
    bool bCanonical = pText != nullptr && std::strlen(pText) == sizeof kCanonical - 1;
    for (size_t i = 0; bCanonical && i < sizeof kCanonical - 1; ++i)
        bCanonical = (kCanonical[i] == ':') == (pText[i] == ':');
    if (bCanonical)
        std::snprintf(pName, nSize, "kort%.2s%.2s%.2s", pText + 9, pText + 12, pText + 15);
    else
        std::snprintf(pName, nSize, "kort%02X%02X%02X", unsigned(pMac[3]), unsigned(pMac[4]), unsigned(pMac[5]));
}

void CJ4Enet::TakeAddress(const char* pText, uint32_t& nAddress, const char* pWarning)
{
    if (pText == nullptr)
        return;
    uint8_t aBytes[kAddressBytes];
    if (Address_to_long(pText, aBytes) == 0)
        nAddress = GetBe32(aBytes);
    else
        ConsoleLine(pWarning);
}

int CJ4Enet::SetAddresses(const char* pMac, const char* pIp, const char* pMask, const char* pGateway)
{
    uint8_t aMac[kMacBytes];
    if (pMac != nullptr) {
        if (ParseMac(pMac, aMac) == 0)
            nx_set_mac_address(aMac);
        else
            ConsoleLine(kMacWarning);
    }
    TakeAddress(pIp, m_nIpAddress, kIpWarning);
    TakeAddress(pGateway, m_nGateway, kGatewayWarning);
    TakeAddress(pMask, m_nNetMask, kMaskWarning);
    return 1;
}

void CJ4Enet::ReadAddresses(void)
{
    const char* pMac = mon_getenv("ETHERADD");
    (void)SetAddresses(pMac, mon_getenv("IPADD"), mon_getenv("NETMASK"), mon_getenv("GIPADD"));
    // The name comes from the MAC text only once that text was accepted as a MAC.
    uint8_t aMac[kMacBytes];
    if (m_szHostName[0] == '\0' && ParseMac(pMac, aMac) == 0)
        DeriveHostName(pMac, aMac, m_szHostName, sizeof m_szHostName);
}

int CJ4Enet::InitNX(void)
{
    CCurrentConfigFile running;
    if ((CpuReadMsr() & cpu::kMsrDataRelocate) == 0)
        return NoNetwork();
    s_pRunning = this;
    (void)mon_enawatchdog(0);
    ReadAddresses();
    nx_set_speed(m_nLinkSpeed, m_nLinkDuplex, IsOldBoard());
    uint8_t* pRegion = ClearedNetworkRegion();
    if (nx_set_packet_pool_address(pRegion) != 0)
        (void)g_Log.AddEntry(logcode::kNetworkError, "Driver Packet Pool Creation Error");
    (void)nx_dhcp_set_pool_area(&m_Dhcp, BusToHost(kDhcpAreaAddress, kDhcpAreaSize));
    (void)nx_dns_set_pool_area(&m_Dns, BusToHost(kDnsAreaAddress, kDnsAreaSize));

    const bool bWeb = m_bWebServer != 0;
    VOID* pMemory = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pMemory, kBlockWithoutWeb + (bWeb ? kHttpStackSize : 0), TX_NO_WAIT) !=
        TX_SUCCESS) {
        // Every later step needs a stack or a table of this block: without it there is no network.
        (void)g_Log.AddEntry(logcode::kResourceError, "BYTE ALLOCATION ERROR");
        return NoNetwork();
    }
    uint8_t* pBlock = static_cast<uint8_t*>(pMemory);
    mon_watchdog2();
    nx_system_initialize();
    CreateThreads(pBlock);
    UINT nStatus = nx_packet_pool_create(&m_MainPool, "NetX Main Packet Pool", kPacketPayload,
                                         BusToHost(kMainPoolAddress, kMainPoolSize), kMainPoolSize);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNetworkError, "PACKET POOL ERROR-%d", nStatus);
    CreateIp(pBlock);
    SetGateway(running);
    EnableProtocols();
    if (bWeb)
        StartHttpServer(pBlock);
    mon_watchdog2();
    (void)server_thread_initialize(&m_Ip, Take(pBlock, kServerStacksSize), &m_MainPool);
    (void)udp_thread_initialize(&m_Ip, Take(pBlock, kUdpStackSize), &m_MainPool);
    StartAddresses();
    if (HasDynDnsAccount())
        (void)tx_thread_resume(&m_Thread1);
    (void)mon_enawatchdog(kWatchdogOn);
    return 1;
}

void CJ4Enet::CreateThreads(uint8_t*& pBlock)
{
    struct ThreadRow { TX_THREAD* m_pThread; const char* m_pName; void (*m_pfnEntry)(ULONG); };
    const ThreadRow aRows[] = {{&m_Thread0, "thread 0", &dhcp_init_thread},
                               {&m_Thread1, "thread 1", &Router_Information}};
    for (const ThreadRow& row : aRows) {
        const UINT nStatus = tx_thread_create(row.m_pThread, row.m_pName, row.m_pfnEntry, 0,
                                              Take(pBlock, kNetThreadStackSize), kNetThreadStackSize,
                                              kNetThreadPriority, kNetThreadPriority, TX_NO_TIME_SLICE, TX_DONT_START);
        if (nStatus != TX_SUCCESS)
            LogStatus(logcode::kResourceError, "THREAD CREATE ERROR -%d", nStatus);
    }
}

void CJ4Enet::CreateIp(uint8_t*& pBlock)
{
    UINT nStatus = nx_ip_create(&m_Ip, "NetX IP Instance 0", m_nIpAddress, m_nNetMask, &m_MainPool,
                                &nx_ppc405_driver, Take(pBlock, kIpStackSize), kIpStackSize, kIpPriority);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNetworkError, "IP ERROR-%d", nStatus);
    nStatus = nx_arp_enable(&m_Ip, Take(pBlock, kArpCacheSize), kArpCacheSize);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNetworkError, "ARP ERROR-%d", nStatus);
}

void CJ4Enet::SetGateway(CCurrentConfigFile& running)
{
    // With DHCP the lease brings the gateway; an address of 0 has no network to check it against.
    if (m_nGateway == 0 || m_nIpAddress == 0)
        return;
    const UINT nStatus = nx_ip_gateway_address_set(&m_Ip, m_nGateway);
    if (nStatus == NX_SUCCESS)
        return;
    // A gateway outside the network: the next start treats every address as local.
    LogStatus(logcode::kNetworkError, "GATEWAY SET ERROR-%d", nStatus);
    (void)mon_printf("Status 6 Gateway = %d\n\r", int(nStatus));
    (void)mon_setenv("NETMASK", "0.0.0.0");
    (void)running.ToFile(nullptr, 0);
}

void CJ4Enet::EnableProtocols(void)
{
    UINT nStatus = nx_tcp_enable(&m_Ip);
    if (nStatus != NX_SUCCESS) {
        LogStatus(logcode::kNetworkError, "TCP ERROR-%d", nStatus);
        (void)mon_printf("Status 4 = %d\n\r", int(nStatus));
    }
    if (m_bPingAnswering != 0) {
        nStatus = nx_icmp_enable(&m_Ip);
        if (nStatus != NX_SUCCESS)
            LogStatus(logcode::kNetworkError, "ICMP ERROR-%d", nStatus);
    }
    nStatus = nx_udp_enable(&m_Ip);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNetworkError, "UDP ENABLE ERROR-%d", nStatus);
}

void CJ4Enet::StartHttpServer(uint8_t*& pBlock)
{
    UINT nStatus = nx_http_server_create(&m_HttpServer, "J4 HTTP Server", &m_Ip, &m_FileMedia,
                                         Take(pBlock, kHttpStackSize), kHttpStackSize, &m_MainPool,
                                         &authentication_check, &nx_http_server_request_notify);
    if (nStatus != NX_SUCCESS) {
        LogStatus(logcode::kNetworkError, "SERVER CREATE ERROR-%d", nStatus);
        return;
    }
    nStatus = nx_http_server_start(&m_HttpServer);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNetworkError, "SERVER START ERROR-%d", nStatus);
}

void CJ4Enet::StartAddresses(void)
{
    if (m_nIpAddress == 0) {
        m_bDhcpMode = 1;
        (void)tx_thread_resume(&m_Thread0);
        return;
    }
    if (m_aDns[0][0] == 0) {
        if (m_nGateway == 0)
            return;
        (void)Address_to_long(mon_getenv("GIPADD"), m_aDns[0]);
    }
    (void)Init_DNS_Client();
}

int CJ4Enet::Init_DNS_Client(void)
{
    if (m_bDnsCreated)
        return 1;
    const UINT nStatus = nx_dns_create(&m_Dns, &m_Ip, "DNS Instance");
    if (nStatus != NX_SUCCESS) {
        LogStatus(logcode::kNameServers, "DNS CREATE ERROR-%d", nStatus);
        return 0;
    }
    if (AddDnsServer(m_aDns[0], "Invalid DNS Server Address") &&
        (m_aDns[1][0] == 0 || AddDnsServer(m_aDns[1], "Invalid Secondary DNS Server Address"))) {
        m_bDnsCreated = 1;
        return 1;
    }
    // Undone, so that a later call (a lease's servers, the DHCP refresh) creates the client afresh
    // instead of failing for good on one that exists already.
    ULONG aAdded[kNxDnsMaxServers];
    std::memcpy(aAdded, m_Dns.nx_dns_server_ip_array, sizeof aAdded);
    for (const ULONG nServer : aAdded) {
        if (nServer != 0)
            (void)nx_dns_server_remove(&m_Dns, nServer);
    }
    (void)nx_dns_delete(&m_Dns);
    return 0;
}

bool CJ4Enet::AddDnsServer(const uint8_t* pAddress, const char* pInvalid)
{
    const UINT nStatus = nx_dns_server_add(&m_Dns, GetBe32(pAddress));
    if (nStatus == NX_IP_ADDRESS_ERROR)
        (void)g_Log.AddEntry(logcode::kNameServers, pInvalid);
    else if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kNameServers, "DNS SERVER ERROR-%d", nStatus);
    return nStatus == NX_SUCCESS;
}

const char* CJ4Enet::GetIPAddress(void) const
{
    static char s_aText[kDottedSize];
    uint8_t aBytes[kAddressBytes];
    PutBe32(aBytes, m_Ip.nx_ip_address);
    FormatDotted(s_aText, aBytes);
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
    (void)CopyTextField(pField, nSize, pText);
}

// Not there yet: the dynamic-DNS check; the thread ends at once.
void Router_Information(ULONG) {}
