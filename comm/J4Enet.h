// The network manager g_Enet: the network's settings and address state, and the network jobs the
// schedule thread runs. Provisional: the settings and address state that SYSTEM.XML records and
// the schedule's jobs consult exist; the jobs themselves (router ping, public address, dynamic-DNS
// update, DHCP refresh) are entry points that do nothing until the network work brings up the
// TCP/IP stack, so there is no running address yet (GetIPAddress reads 0.0.0.0).
//
// Calling context: the setters from the configuration reader, the web pages and start-up; the jobs
// from the schedule thread; the address texts from any thread (each lives in a static buffer).
#pragma once
#include <cstddef>
#include <cstdint>

class CJ4Enet {
public:
    static constexpr size_t kHostNameSize = 50;     // host names, with the NUL
    static constexpr size_t kCredentialSize = 40;   // user names and passwords, with the NUL

    CJ4Enet() = default;
    CJ4Enet(const CJ4Enet&) = delete;
    CJ4Enet& operator=(const CJ4Enet&) = delete;
    virtual ~CJ4Enet() = default;

    // Parses a dotted quad ("10.0.0.9") into four bytes, most significant first. Returns 0, or 1
    // for a malformed address (then pBytes is unchanged).
    static int Address_to_long(const char* pText, uint8_t* pBytes);

    // ---- Address state (SYSTEM.XML) ----
    // The running IP address as "%d.%d.%d.%d", in a static buffer.
    const char* GetIPAddress(void) const;
    // The primary (nWhich 0) or secondary DNS server as "%d.%d.%d.%d", in a static buffer of its
    // own. With pCount, the number of servers set (0 when the primary is not) goes there, and the
    // text is empty when the primary is not set.
    const char* GetDnsAddress(uint8_t* pCount, int nWhich) const;
    // Parses pText into the primary (nWhich 0) or secondary DNS server; Address_to_long's result.
    int SetDnsAddress(const char* pText, int nWhich);
    // The address the last lease gave (from SYSTEM.XML), later the router's public address.
    int SetRecordedAddress(const char* pText) { return Address_to_long(pText, m_aRecordedAddress); }
    const uint8_t* GetRecordedAddress(void) const { return m_aRecordedAddress; }
    // Local standard seconds at which the DHCP lease is to be refreshed; 0 none.
    void SetRenewTimeStamp(uint32_t nSeconds) { m_nRenewTimeStamp = nSeconds; }
    uint32_t GetRenewTimeStamp(void) const { return m_nRenewTimeStamp; }
    // The name the DHCP client announces, cut to 49 characters.
    void SetHostName(const char* pName) { CopyText(m_szHostName, kHostNameSize, pName); }
    const char* GetHostName(void) const { return m_szHostName; }
    // The host name the recorded lease was taken under (from SYSTEM.XML), cut to 49 characters.
    void SetRememberedHostName(const char* pName) { CopyText(m_szRememberedHostName, kHostNameSize, pName); }
    const char* GetRememberedHostName(void) const { return m_szRememberedHostName; }

    // ---- Dynamic DNS and router mode ----
    // The dynamic-DNS account: host name (49 characters), user and password (39 characters each).
    void SetDynDnsAccount(const char* pHost, const char* pUser, const char* pPassword);
    // Whether host name, user and password are all set.
    bool HasDynDnsAccount(void) const;
    const char* GetDynDnsHost(void) const { return m_szDynDnsHost; }
    const char* GetDynDnsUser(void) const { return m_szDynDnsUser; }
    const char* GetDynDnsPassword(void) const { return m_szDynDnsPassword; }
    // Router mode: the controller sits behind a router whose public address must be learned.
    void SetRouterMode(uint8_t nMode) { m_nRouterMode = nMode; }
    uint8_t GetRouterMode(void) const { return m_nRouterMode; }

    // ---- Bring-up ----
    // Brings the network up, once, as the comm thread's first act; 1 when it came up. Provisional:
    // 0 (no network) until the bring-up is built, so the port table skips TCP and UDP entries.
    int InitNX(void) { return 0; }

    // ---- The schedule thread's network jobs ----
    // 1 when the recorded address answers an ICMP echo.
    int PingRouter(void) { return 0; }
    // Learns the public address into the recorded address; 1 on success.
    int GetRouterAddress(void) { return 0; }
    // 1 when a dynamic-DNS update must be sent.
    int IsDnsUpdateNeeded(void) { return 0; }
    // Sends the dynamic-DNS update; 1 after the service's "good".
    int DYN_DNS_Update(void) { return 0; }
    // The scheduled refresh of the DHCP lease.
    void DHCPRefresh(void) {}

private:
    static void CopyText(char* pField, size_t nSize, const char* pText);

    char m_szHostName[kHostNameSize] = {};
    char m_szRememberedHostName[kHostNameSize] = {};
    char m_szDynDnsHost[kHostNameSize] = {};
    char m_szDynDnsUser[kCredentialSize] = {};
    char m_szDynDnsPassword[kCredentialSize] = {};
    uint8_t m_nRouterMode = 0;
    uint8_t m_aDns[2][4] = {};            // primary, secondary; a first byte of 0 means not set
    uint8_t m_aRecordedAddress[4] = {};
    uint8_t m_aRunningAddress[4] = {};    // the IP instance's address (none yet)
    uint32_t m_nRenewTimeStamp = 0;
};
