// The network manager's DHCP side: "thread 0", which takes the first lease when no fixed address
// is configured, records it in SYSTEM.XML and rewrites SYSTEM.XML at every later bind, and the
// renewal that reads the lease's DNS servers and renewal time.
//
// Not here yet: the scheduled refresh of the lease (the schedule entry at the renewal time and
// DHCPRefresh) and the dynamic-DNS request after the first lease; their place is after
// RenewDHCP in RunDhcpThread.
//
// Calling context: "thread 0" only (and RenewDHCP from the schedule thread's refresh, once there).
#include <cstring>

#include "comm/J4Enet.h"
#include "core/SystemFile.h"
#include "platform/base/byte_order.h"
#include "core/globals.h"
#include "core/monlib.h"

// "thread 0", once it runs: the bound-state callback resumes it.
TX_THREAD* dhcp_thread = nullptr;

namespace {

constexpr ULONG kLinkWaitTicks = 10;
constexpr uint32_t kLinkTries = 1000001;
constexpr ULONG kAddressWaitTicks = 100000;
constexpr int kOptionTries = 50;
constexpr ULONG kOptionRetryTicks = 10;
constexpr uint32_t kMissingRenewalSeconds = 300;
constexpr uint32_t kZeroRenewalSeconds = 60;
constexpr UINT kDnsOptionBytes = 8;   // the primary and the secondary server
constexpr UINT kRenewalOptionBytes = 4;
constexpr UINT kRenewAlreadyRunning = 0x12;   // the client's thread ran when the renewal was forced

void DhcpStateChange(NX_DHCP*, UCHAR nNewState)
{
    // A resume of "thread 0" while it still runs its start sequence is lost, as it should be.
    if (nNewState == NX_DHCP_STATE_BOUND && dhcp_thread != nullptr)
        (void)tx_thread_resume(dhcp_thread);
}

void WriteSystemFile(void)
{
    CSystemFile system;
    (void)system.ToFile(nullptr, 0);
}

// Option nOption of the lease into pDest (nSize bytes at most), tried kOptionTries times.
// Returns the option's length, or 0 when every try failed.
UINT ReadOption(NX_DHCP* pClient, UINT nOption, uint8_t* pDest, UINT nSize)
{
    for (int i = 0; i < kOptionTries; ++i) {
        UINT nLength = nSize;
        if (nx_dhcp_user_option_retrieve(pClient, nOption, pDest, &nLength) == NX_SUCCESS)
            return nLength;
        (void)tx_thread_sleep(kOptionRetryTicks);
    }
    return 0;
}

}  // namespace

void dhcp_init_thread(ULONG)
{
    if (CJ4Enet::Running() != nullptr)
        CJ4Enet::Running()->RunDhcpThread();
}

void CJ4Enet::RunDhcpThread(void)
{
    dhcp_thread = tx_thread_identify();
    uint32_t nTry = 0;
    for (ULONG nActual = 0; nTry < kLinkTries; ++nTry) {
        if (nx_ip_status_check(&m_Ip, NX_IP_LINK_ENABLED, &nActual, kLinkWaitTicks) == NX_SUCCESS)
            break;
    }
    if (nTry == kLinkTries)
        (void)mon_printf("not enabled\n\r");
    const UINT nStatus = nx_dhcp_create(&m_Dhcp, &m_Ip, m_szHostName);
    if (nStatus != NX_SUCCESS)
        LogStatus(logcode::kDhcp, "Create Error-%d", nStatus);
    (void)nx_dhcp_state_change_notify(&m_Dhcp, &DhcpStateChange);
    m_bRenewalFailed = 0;
    (void)RenewDHCP(true);
    (void)Init_DNS_Client();
    WriteSystemFile();
    for (;;) {
        (void)tx_thread_suspend(dhcp_thread);
        WriteSystemFile();
    }
}

int CJ4Enet::RenewDHCP(bool bStart)
{
    UINT nStatus = bStart ? nx_dhcp_start(&m_Dhcp) : nx_dhcp_force_renew(&m_Dhcp);
    bool bError = bStart ? nStatus != NX_SUCCESS : nStatus != NX_SUCCESS && nStatus != kRenewAlreadyRunning;
    ULONG nActual = 0;
    if (!bError && nx_ip_status_check(&m_Ip, NX_IP_ADDRESS_RESOLVED, &nActual, kAddressWaitTicks) != NX_SUCCESS)
        bError = true;
    if (bError) {
        m_bRenewalFailed = 1;
        return 0;
    }
    // A DNS server already set (CONFIG.XML, SYSTEM.XML or an earlier lease) stays.
    if (m_aDns[0][0] == 0) {
        uint8_t aServers[kDnsOptionBytes] = {};
        const UINT nLength = ReadOption(&m_Dhcp, NX_DHCP_OPTION_DNS_SVR, aServers, sizeof aServers);
        if (nLength == 0)
            bError = true;
        std::memcpy(m_aDns, aServers, nLength);
    }
    uint8_t aT1[kRenewalOptionBytes] = {};
    if (ReadOption(&m_Dhcp, NX_DHCP_OPTION_RENEWAL, aT1, sizeof aT1) != kRenewalOptionBytes)
        bError = true;
    if (bError) {
        uint8_t aFallback[kRenewalOptionBytes];
        PutBe32(aFallback, kMissingRenewalSeconds);
        (void)SetRenewTime(aFallback);
        m_bRenewalFailed = 1;
        return 0;
    }
    (void)SetRenewTime(aT1);
    m_bRenewalFailed = 0;
    return 1;
}

uint32_t CJ4Enet::SetRenewTime(const uint8_t* pT1)
{
    const uint32_t nNow = g_Peripheral.m_Clock.GetLocalTime(false);
    uint32_t nT1 = GetBe32(pT1);
    if (nT1 == 0)
        nT1 = kZeroRenewalSeconds;
    m_nRenewTimeStamp = nNow + nT1;
    return nNow;
}
