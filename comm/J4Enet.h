// The network manager g_Enet: it owns the IP instance of the TCP/IP stack, the main packet pool,
// the DNS and DHCP clients, the HTTP server and client, the network addresses and the network
// settings that CONFIG.XML, SYSTEM.XML and the web pages change, and brings the network up once
// (InitNX, the comm thread's first act): addresses from the boot monitor's environment, the stack
// objects in a fixed order, the TCP server pool and the UDP thread, then DHCP ("thread 0") or the
// DNS client for fixed addresses.
//
// Provisional: the schedule thread's network jobs (router ping, public address, dynamic-DNS
// update, DHCP refresh) and "thread 1" (the dynamic-DNS check) are entry points that do nothing
// yet; the web pages answer nothing yet (HttpHooks.cpp). The SNTP client's start at the end
// of the bring-up (when it is switched on and has a first server) is not there yet either; its
// place is between the resume of "thread 1" and the watchdog's enable.
//
// Calling context: the setters from the configuration reader, the web pages and start-up; InitNX
// on the comm thread, once; the jobs from the schedule thread; the address texts from any thread
// (each lives in a static buffer of its own). The configuration fields are plain fields without a
// lock: each is written by one thread at a time. The authentication setting is atomic: both Z40
// links' threads read it while the configuration reader or the web pages may change it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "comm/HttpHooks.h"
#include "platform/net/nx_api.h"
#include "platform/net/nx_dhcp.h"
#include "platform/net/nx_dns.h"
#include "platform/net/nx_http_server.h"

class CCurrentConfigFile;

class CJ4Enet {
public:
    static constexpr size_t kHostNameSize = 50;     // host names, with the NUL
    static constexpr size_t kCredentialSize = 40;   // user names and passwords, with the NUL
    static constexpr size_t kMacBytes = 6;
    // The configured addresses until the environment gives others (first octet in the top byte).
    static constexpr uint32_t kDefaultIpAddress = IP_ADDRESS(172, 16, 192, 25);
    static constexpr uint32_t kDefaultGateway = IP_ADDRESS(172, 16, 192, 14);
    static constexpr uint32_t kDefaultNetMask = IP_ADDRESS(255, 255, 0, 0);
    // Link codes the Ethernet driver is given. Speed: kLinkCodeAuto lets the negotiation choose
    // (100 Mbit/s and full duplex allowed), kLinkSpeed100 allows 100 Mbit/s, kLinkSpeed10 10 Mbit/s
    // only. Duplex: kDuplexFull allows full duplex, kDuplexHalf half duplex only; kLinkCodeAuto (the
    // web pages' "Auto") allows full duplex only together with the automatic speed.
    static constexpr uint32_t kLinkCodeAuto = 100, kLinkSpeed100 = 101, kLinkSpeed10 = 102;
    static constexpr uint32_t kDuplexHalf = 10, kDuplexFull = 20;

    CJ4Enet() = default;
    CJ4Enet(const CJ4Enet&) = delete;
    CJ4Enet& operator=(const CJ4Enet&) = delete;
    virtual ~CJ4Enet() = default;

    // Parses a dotted quad ("10.0.0.9": four decimal numbers below 256, nothing after the
    // fourth) into four bytes, most significant first. Returns 0, or 1 for a malformed address
    // (then pBytes is unchanged).
    static int Address_to_long(const char* pText, uint8_t* pBytes);
    // Parses a MAC address: six hexadecimal numbers below 256 separated by ":", nothing after the
    // sixth. Returns 0, or 1 when malformed (then pBytes is unchanged).
    static int ParseMac(const char* pText, uint8_t* pBytes);
    // The host name a controller announces when none is configured: "kort" and the last three
    // octets of the MAC text as written ("00:11:22:aa:bb:cc" gives "kortaabbcc"), or of pMac
    // in two upper-case hexadecimal digits each when the text is not in that canonical form.
    static void DeriveHostName(const char* pText, const uint8_t* pMac, char* pName, size_t nSize);

    // ---- Bring-up ----
    // Brings the network up, once, on the comm thread. Returns 1 when it came up, 0 when the
    // network is not available (the processor runs without data address translation, or the
    // stack's memory could not be allocated); the caller then skips every TCP and UDP entry.
    // Failures of single steps are logged (codes 11, 14 and 17) and the rest goes on.
    [[nodiscard]] int InitNX(void);
    // The boot monitor's texts (null: the variable is missing, the default stays): the MAC goes
    // to the Ethernet driver, the addresses become the configured ones; a malformed one keeps
    // its default and writes a warning line on the console. Returns 1.
    int SetAddresses(const char* pMac, const char* pIp, const char* pMask, const char* pGateway);
    // Creates the DNS client with the configured servers. Returns 1 when it is ready (also when
    // it already was), 0 on failure (logged with code 14; the client is undone, so the next call
    // tries afresh with the servers set by then).
    [[nodiscard]] int Init_DNS_Client(void);

    // ---- Addresses ----
    // The IP instance's running address as "%d.%d.%d.%d", in a static buffer (0.0.0.0 before the
    // bring-up and while DHCP has no lease).
    const char* GetIPAddress(void) const;
    // The configured addresses (first octet in the top byte).
    uint32_t GetConfiguredAddress(void) const { return m_nIpAddress; }
    uint32_t GetConfiguredGateway(void) const { return m_nGateway; }
    uint32_t GetConfiguredMask(void) const { return m_nNetMask; }
    // 1 when the bring-up found IP address 0: the address comes from DHCP.
    uint8_t IsDhcpMode(void) const { return m_bDhcpMode; }
    // The primary (nWhich 0) or secondary DNS server as "%d.%d.%d.%d", in a static buffer of its
    // own. With pCount, the number of servers set (0 when the primary is not) goes there, and the
    // text is empty when the primary is not set.
    const char* GetDnsAddress(uint8_t* pCount, int nWhich) const;
    // Parses pText into the primary (nWhich 0) or secondary DNS server; Address_to_long's result
    // (a malformed text leaves the server as it was).
    int SetDnsAddress(const char* pText, int nWhich);
    // The address the last lease gave (from SYSTEM.XML), later the router's public address.
    int SetRecordedAddress(const char* pText) { return Address_to_long(pText, m_aRecordedAddress); }
    const uint8_t* GetRecordedAddress(void) const { return m_aRecordedAddress; }
    // Local standard seconds at which the DHCP lease is to be refreshed; 0 none. SYSTEM.XML's
    // "rtime" sets it at start; the first lease replaces it.
    void SetRenewTimeStamp(uint32_t nSeconds) { m_nRenewTimeStamp = nSeconds; }
    uint32_t GetRenewTimeStamp(void) const { return m_nRenewTimeStamp; }
    // The name the DHCP client announces, cut to 49 characters.
    void SetHostName(const char* pName) { CopyText(m_szHostName, kHostNameSize, pName); }
    const char* GetHostName(void) const { return m_szHostName; }
    // The host name the recorded lease was taken under (from SYSTEM.XML), cut to 49 characters.
    void SetRememberedHostName(const char* pName) { CopyText(m_szRememberedHostName, kHostNameSize, pName); }
    const char* GetRememberedHostName(void) const { return m_szRememberedHostName; }

    // ---- Logins ----
    // The web pages' user and password (39 characters each; both empty: no login asked). The
    // factory setting is user "Admin" with an empty password, changed like any other.
    void SetWebUser(const char* pUser) { CopyText(m_szWebUser, kCredentialSize, pUser); }
    void SetWebPassword(const char* pPassword) { CopyText(m_szWebPassword, kCredentialSize, pPassword); }
    const char* GetWebUser(void) const { return m_szWebUser; }
    const char* GetWebPassword(void) const { return m_szWebPassword; }
    // Whether the Z40 links require their login.
    void SetAuthentication(bool bOn) { m_bAuthentication.store(bOn); }
    bool GetAuthentication(void) const { return m_bAuthentication.load(); }

    // ---- Services and link (read by the bring-up, so a change takes effect at the next start) ----
    // Whether the IP instance answers ICMP echo requests.
    void SetPingAnswering(bool bOn) { m_bPingAnswering = bOn ? 1 : 0; }
    bool GetPingAnswering(void) const { return m_bPingAnswering != 0; }
    // Whether the HTTP server (the web pages) is created.
    void SetWebServer(bool bOn) { m_bWebServer = bOn ? 1 : 0; }
    bool GetWebServer(void) const { return m_bWebServer != 0; }
    // The link codes above. The factory setting is 10 Mbit/s half duplex, the safe link when
    // CONFIG.XML has no ENET element (the factory file asks for the automatic speed).
    void SetLinkSpeed(uint32_t nCode) { m_nLinkSpeed = nCode; }
    uint32_t GetLinkSpeed(void) const { return m_nLinkSpeed; }
    void SetLinkDuplex(uint32_t nCode) { m_nLinkDuplex = nCode; }
    uint32_t GetLinkDuplex(void) const { return m_nLinkDuplex; }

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

    // ---- The schedule thread's network jobs (provisional) ----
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

    // ---- DHCP ("thread 0", J4EnetDhcp.cpp) ----
    // Starts the DHCP client and waits for its lease, then takes the lease's DNS servers (only
    // while none is set) and its renewal time. Returns 1, or 0 when the lease or its options did
    // not come (then renewal failed is 1).
    [[nodiscard]] int RenewDHCP(bool bStart);
    // Renewal time stamp := now (local standard seconds) + the big-endian T1 in pT1 (0 counts as
    // 60 seconds). Returns now.
    uint32_t SetRenewTime(const uint8_t* pT1);
    uint8_t RenewalFailed(void) const { return m_bRenewalFailed; }
    // The body of "thread 0": the first lease, SYSTEM.XML, then a SYSTEM.XML at each bind.
    [[noreturn]] void RunDhcpThread(void);

    // The stack objects, for the network's threads and the tests. Valid after InitNX.
    NX_IP* IpInstance(void) { return &m_Ip; }
    NX_PACKET_POOL* MainPool(void) { return &m_MainPool; }
    NX_DHCP* DhcpClient(void) { return &m_Dhcp; }
    NX_DNS* DnsClient(void) { return &m_Dns; }
    NX_HTTP_SERVER* HttpServer(void) { return &m_HttpServer; }
    TX_THREAD* Thread0(void) { return &m_Thread0; }
    TX_THREAD* Thread1(void) { return &m_Thread1; }
    // The object the network's threads and callbacks serve: the one whose InitNX ran (a thread's
    // argument cannot carry a pointer on every host).
    static CJ4Enet* Running(void) { return s_pRunning; }

private:
    static void CopyText(char* pField, size_t nSize, const char* pText);
    // Logs a failed step: pFormat (one %d) with the stack's status.
    static void LogStatus(uint8_t nCode, const char* pFormat, UINT nStatus);
    // Parses pText into the field at pAddress; a malformed or missing text writes pWarning
    // (missing: nothing) and keeps the field.
    static void TakeAddress(const char* pText, uint32_t& nAddress, const char* pWarning);
    // Adds the DNS server at pAddress to the client; a refusal is logged (code 14: pInvalid for a
    // bad address, else "DNS SERVER ERROR-%d"). True when added.
    bool AddDnsServer(const uint8_t* pAddress, const char* pInvalid);
    // Steps of the bring-up, in order; each logs its own failures.
    void ReadAddresses(void);
    void CreateThreads(uint8_t*& pBlock);
    void CreateIp(uint8_t*& pBlock);
    void SetGateway(CCurrentConfigFile& running);
    void EnableProtocols(void);
    void StartHttpServer(uint8_t*& pBlock);
    void StartAddresses(void);

    static inline CJ4Enet* s_pRunning = nullptr;

    NX_IP m_Ip;
    uint8_t m_bDnsCreated = 0;
    uint8_t m_bRenewalFailed = 0;
    uint8_t m_bDhcpMode = 0;
    char m_szHostName[kHostNameSize] = {};
    char m_szRememberedHostName[kHostNameSize] = {};
    char m_szWebUser[kCredentialSize] = "Admin";
    char m_szWebPassword[kCredentialSize] = {};   // plain text; never logged or shown
    char m_szDynDnsHost[kHostNameSize] = {};
    char m_szDynDnsUser[kCredentialSize] = {};
    char m_szDynDnsPassword[kCredentialSize] = {};
    uint8_t m_nRouterMode = 0;
    NX_DNS m_Dns;
    NX_PACKET_POOL m_MainPool;
    uint8_t m_aDns[2][4] = {};            // primary, secondary; a first byte of 0 means not set
    uint8_t m_aRecordedAddress[4] = {};
    uint32_t m_nIpAddress = kDefaultIpAddress;
    uint32_t m_nGateway = kDefaultGateway;
    uint32_t m_nNetMask = kDefaultNetMask;
    CHttpFileMedia m_FileMedia;
    NX_HTTP_SERVER m_HttpServer;
    uint32_t m_nLinkSpeed = kLinkSpeed10;
    uint32_t m_nLinkDuplex = kDuplexHalf;
    uint8_t m_bPingAnswering = 1;
    uint8_t m_bWebServer = 1;
    std::atomic<bool> m_bAuthentication{false};
    TX_THREAD m_Thread0;
    TX_THREAD m_Thread1;
    NX_DHCP m_Dhcp;
    uint32_t m_nRenewTimeStamp = 0;
};

// The entries of "thread 0" (J4EnetDhcp.cpp) and "thread 1" (provisional: it ends at once).
void dhcp_init_thread(ULONG nInput);
void Router_Information(ULONG nInput);
