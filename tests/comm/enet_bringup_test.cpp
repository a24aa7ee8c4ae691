// tests/comm/enet_bringup_test.cpp: mirrors CJ4Enet::InitNX (comm/J4Enet.cpp, J4EnetDhcp.cpp)
// and the HTTP hooks (comm/HttpHooks.cpp) on virtual time, with the host sockets on loopback:
// a fixed-address bring-up with its addresses, DNS from GIPADD, host name and watchdog; DHCP
// mode with the simulated lease, its DNS servers, renewal time and SYSTEM.XML; the failures that
// are logged (a gateway outside the network, a bad DNS server) and the ones that stop it (no data
// translation, no memory); ICMP and the web server on and off; the web login over a real socket; the port table's
// TCP and UDP entries served once the comm thread's first act brought the network up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/cpu.h"
#include "platform/host/net_host.h"
#include "platform/monitor/watchdog.h"
#include "platform/net/nx_icmp.h"
#include "tests/comm/enet_fixture.h"
#include "tests/platform/monitor/console_test_support.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_lease.h"
#include "tests/support/log_reader.h"

using namespace commtest;
using nettest::CTcpClient;

namespace {

// The renewal time is the one checked: the renewal time stamp must come out as the bind time plus
// 3600 seconds.
constexpr ULONG kRenewalSeconds = 3600;
constexpr ULONG kLeaseSeconds = 86400;

struct EnvVar { const char* name; const char* value; };

// How many entries of LOG.XML carry nCode, whatever their text.
int EntriesWithCode(int nCode)
{
    // The result of the read is dropped on purpose: if no lines come back the count is simply 0,
    // which the tests that expect no entries accept.
    std::vector<CLogLine> lines;
    (void)ReadLogEntries(lines);
    int nCount = 0;
    for (const CLogLine& line : lines)
        nCount += line.m_nCode == nCode;
    return nCount;
}

// Runs CJ4Enet::InitNX on the global g_Enet. Tests set the environment and g_Enet's settings
// first, because InitNX takes them up while it runs, then call BringUp and look at m_nResult, the
// log, the console and the files.
class EnetBringUpTest : public CEnetTest {
protected:
    void SetUp() override
    {
        CEnetTest::SetUp();
        // The simulated lease is global state, not part of the fixture. It is cleared before and
        // after each test, so that a lease offered by one cannot answer the DHCP client of
        // another.
        NxDhcpSetNetworkLease(nullptr);
    }
    void TearDown() override
    {
        CEnetTest::TearDown();
        NxDhcpSetNetworkLease(nullptr);
    }
    // Must return void because ASSERT_EQ returns from the function it stands in. A failure
    // therefore ends this helper but not the test that called it.
    static void SetEnv(std::initializer_list<EnvVar> aVars)
    {
        for (const EnvVar& v : aVars)
            ASSERT_EQ(0, mon_setenv(v.name, v.value));
    }
    // Runs InitNX on a thread, as the comm thread does; bBigPool gives "byte pool 0" room for it.
    void BringUp(bool bBigPool = true) { RunOnCommThread([this] { m_nResult = g_Enet.InitNX(); }, bBigPool); }
    // Makes one request on a new connection and returns the reply up to its first line end, or the
    // whole reply if it has none. nPort is the host's port, so callers add m_nOffset to the
    // firmware's port 80. A refused connection gives a text of its own, which a test can expect
    // just like a status line.
    static std::string HttpStatusLine(int nPort, const std::string& sRequest)
    {
        CTcpClient client;
        if (!client.Connect(nPort))
            return "no connection";
        client.Send(sRequest);
        const std::string sReply = client.Receive(4096, 2000);
        return sReply.substr(0, sReply.find("\r\n"));
    }
    // TX_SUSPENDED is the state of a thread that was created without being started or was
    // suspended explicitly. A thread waiting on a queue, a flag group or a sleep has another state
    // and counts as started here. The state is read on the CPU, since the kernel may be running.
    static bool ThreadStarted(TX_THREAD* pThread)
    {
        bool bStarted = false;
        OnCpu([&] { bStarted = pThread->tx_thread_state != TX_SUSPENDED; });
        return bStarted;
    }

    // Neither of InitNX's results, 1 and 0, so a bring-up that never got to run shows up as a
    // failure.
    int m_nResult = -1;
};

}  // namespace

TEST_F(EnetBringUpTest, FixedAddressesComeFromTheEnvironment)
{
    SetEnv({{"ETHERADD", "00:11:22:aa:bb:cc"}, {"IPADD", "127.0.0.1"}, {"NETMASK", "255.0.0.0"},
            {"GIPADD", "127.0.0.2"}});
    CConsoleCapture console;
    BringUp();
    EXPECT_EQ(1, m_nResult);
    EXPECT_EQ("", console.Take());
    EXPECT_STREQ("127.0.0.1", g_Enet.GetIPAddress());
    EXPECT_EQ(IP_ADDRESS(127, 0, 0, 2), g_Enet.IpInstance()->nx_ip_gateway_address);
    EXPECT_STREQ("kortaabbcc", g_Enet.GetHostName());
    // No DNS server configured: the gateway's address serves.
    EXPECT_STREQ("127.0.0.2", g_Enet.GetDnsAddress(nullptr, 0));
    EXPECT_EQ(IP_ADDRESS(127, 0, 0, 2), g_Enet.DnsClient()->nx_dns_server_ip_array[0]);
    EXPECT_EQ(0, g_Enet.IsDhcpMode());
    // With a fixed address neither thread has work at the start, and both must still be suspended.
    EXPECT_FALSE(ThreadStarted(g_Enet.Thread0()));
    EXPECT_FALSE(ThreadStarted(g_Enet.Thread1()));
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);
    EXPECT_EQ(0, EntriesWithCode(logcode::kNetworkError));
    EXPECT_EQ(0, EntriesWithCode(logcode::kNameServers));
    EXPECT_EQ(0, EntriesWithCode(logcode::kResourceError));
}

TEST_F(EnetBringUpTest, ConfiguredHostNameAndDnsServersStay)
{
    SetEnv({{"ETHERADD", "00:11:22:aa:bb:cc"}, {"IPADD", "127.0.0.1"}, {"NETMASK", "255.0.0.0"},
            {"GIPADD", "127.0.0.2"}});
    // Set before the bring-up, which fills in only what is empty: without these lines the name
    // would be "kortaabbcc" and the first DNS server 127.0.0.2.
    g_Enet.SetHostName("sign7");
    ASSERT_EQ(0, g_Enet.SetDnsAddress("10.9.9.9", 0));
    ASSERT_EQ(0, g_Enet.SetDnsAddress("10.9.9.10", 1));
    BringUp();
    EXPECT_STREQ("sign7", g_Enet.GetHostName());
    EXPECT_EQ(IP_ADDRESS(10, 9, 9, 9), g_Enet.DnsClient()->nx_dns_server_ip_array[0]);
    EXPECT_EQ(IP_ADDRESS(10, 9, 9, 10), g_Enet.DnsClient()->nx_dns_server_ip_array[1]);
    EXPECT_EQ(1, g_Enet.Init_DNS_Client());   // ready already
}

TEST_F(EnetBringUpTest, MalformedAddressesRunOnTheDefaults)
{
    SetEnv({{"ETHERADD", "00:11:22:aa:bb"}, {"IPADD", "192.168.1.256"}, {"NETMASK", "255.255.0.0"},
            {"GIPADD", "172.16.192.14"}});
    CConsoleCapture console;
    BringUp();
    EXPECT_EQ(1, m_nResult);
    EXPECT_EQ("Warning: Misformed MAC addr - Using Default\n\r"
              "Warning: Misformed IP addr - Using Default\n\r",
              console.Take());
    EXPECT_STREQ("172.16.192.25", g_Enet.GetIPAddress());
    EXPECT_STREQ("", g_Enet.GetHostName());   // no accepted MAC text to take it from
}

TEST_F(EnetBringUpTest, AGatewayOutsideTheNetworkClearsNetmaskForTheNextStart)
{
    SetEnv({{"IPADD", "10.0.0.9"}, {"NETMASK", "255.255.255.0"}, {"GIPADD", "10.0.1.1"}});
    PutFile("CONFIG.XML", "<CFG/>");
    CConsoleCapture console;
    BringUp();
    // The refused gateway does not stop the bring-up; the remedy is the cleared NETMASK, which
    // takes effect at the next start.
    EXPECT_EQ(1, m_nResult);
    EXPECT_EQ(1, CountLogEntries(logcode::kNetworkError, "GATEWAY SET ERROR-33"));
    EXPECT_NE(std::string::npos, console.Take().find("Status 6 Gateway = 33\n\r"));
    EXPECT_STREQ("0.0.0.0", mon_getenv("NETMASK"));
    // The running configuration and the start-up script were written again, with the new mask.
    EXPECT_NE("<CFG/>", FileText("CONFIG.XML"));
    EXPECT_NE(std::string::npos, FileText("monrc").find("NETMASK 0.0.0.0")) << FileText("monrc");
}

TEST_F(EnetBringUpTest, AnInvalidDnsServerIsLogged)
{
    SetLoopbackAddresses();
    // The text parser accepts this address, hence the 0; it is refused only when the DNS client is
    // given it during the bring-up.
    ASSERT_EQ(0, g_Enet.SetDnsAddress("255.255.255.255", 0));
    BringUp();
    EXPECT_EQ(1, m_nResult);
    EXPECT_EQ(1, CountLogEntries(logcode::kNameServers, "Invalid DNS Server Address"));
    EXPECT_EQ(0, g_Enet.Init_DNS_Client());   // and stays not ready
}

TEST_F(EnetBringUpTest, NoNetworkWithoutDataTranslationOrMemory)
{
    struct Case { const char* name; bool translation; bool bigPool; int logged; };
    // Both cases end in result 0, but only the failed allocation leaves a log entry. The silent
    // case comes first, as the loop itself has no step that empties the log between them.
    const Case kCases[] = {
        {"no data translation", false, true, 0},
        {"byte pool too small", true, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetLoopbackAddresses();
        // Has to happen before BringUp, since InitNX looks at the data translation bit as it runs.
        // CpuReset at the end of the round undoes it; otherwise the second case would fail for the
        // first one's reason.
        if (!c.translation)
            CpuWriteMsr(CpuReadMsr() & ~cpu::kMsrDataRelocate);
        BringUp(c.bigPool);
        EXPECT_EQ(0, m_nResult);
        EXPECT_EQ(c.logged, CountLogEntries(logcode::kResourceError, "BYTE ALLOCATION ERROR"));
        EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);   // on also without a network
        EXPECT_STREQ("0.0.0.0", g_Enet.GetIPAddress());
        TxHostStop();
        CpuReset();
    }
}

TEST_F(EnetBringUpTest, PingAnsweringAndWebServerFollowTheSettings)
{
    struct Case { bool ping, web; };
    // The third pair switches the two settings apart, so a bring-up that let one setting govern
    // both would fail.
    const Case kCases[] = {{true, true}, {false, false}, {true, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("ping ") + (c.ping ? "on" : "off") + ", web " + (c.web ? "on" : "off"));
        SetLoopbackAddresses();
        g_Enet.SetPingAnswering(c.ping);
        g_Enet.SetWebServer(c.web);
        BringUp();
        ASSERT_EQ(1, m_nResult);
        int nAnswered = -1;
        OnCpu([&] { nAnswered = NxIcmpEchoFromNetwork(IP_ADDRESS(127, 0, 0, 1)); });
        EXPECT_EQ(c.ping ? 1 : 0, nAnswered);
        const std::string sStatus = HttpStatusLine(80 + m_nOffset, "GET /index.htm HTTP/1.0\r\n\r\n");
        // No credentials are sent, so a running server answers 401, and a server that is off
        // accepts no connection. Only as many characters as the expected text has are compared,
        // which leaves the reason phrase after the code open.
        const std::string sExpected = c.web ? "HTTP/1.0 401" : "no connection";   // the factory login
        EXPECT_EQ(sExpected, sStatus.substr(0, sExpected.size()));
        // Each case needs a bring-up from the beginning. Stopping the network also shuts down the
        // host sockets, which SetUp started only once, so they are started again for the next case
        // and for TearDown.
        StopNet();
        ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset));
    }
}

TEST_F(EnetBringUpTest, DhcpModeTakesTheLeaseAndRecordsIt)
{
    SetEnv({{"ETHERADD", "00:11:22:aa:bb:cc"}, {"IPADD", "0.0.0.0"}, {"NETMASK", "255.255.0.0"},
            {"GIPADD", "172.16.192.14"}});
    NxDhcpLease lease = nettest::TestLease(kRenewalSeconds, kLeaseSeconds);
    NxDhcpSetNetworkLease(&lease);
    BringUp();
    ASSERT_EQ(1, m_nResult);
    // The lease is recorded by a thread of its own after InitNX has returned, so time is moved
    // until the file exists, at most 100 ticks. The checks below depend on that.
    ASSERT_TRUE(AdvanceUntil([] { return HasFile("SYSTEM.XML"); }, 100));
    EXPECT_EQ(1, g_Enet.IsDhcpMode());
    EXPECT_STREQ("192.168.7.20", g_Enet.GetIPAddress());
    EXPECT_STREQ("kortaabbcc", g_Enet.DhcpClient()->nx_dhcp_name);
    EXPECT_STREQ("192.168.7.2", g_Enet.GetDnsAddress(nullptr, 0));
    EXPECT_STREQ("8.8.4.4", g_Enet.GetDnsAddress(nullptr, 1));
    EXPECT_EQ(IP_ADDRESS(192, 168, 7, 2), g_Enet.DnsClient()->nx_dns_server_ip_array[0]);
    EXPECT_EQ(kStoreTestTime + kRenewalSeconds, g_Enet.GetRenewTimeStamp());
    EXPECT_EQ(0, g_Enet.RenewalFailed());
    const std::string sSystem = FileText("SYSTEM.XML");
    EXPECT_NE(std::string::npos, sSystem.find("dhcp=\"kortaabbcc\" ip=\"192.168.7.20\" pri=\"192.168.7.2\""))
        << sSystem;
    EXPECT_EQ(0, EntriesWithCode(logcode::kNetworkError));   // no gateway set without an address

    // Every later bind wakes "thread 0", which records the address again.
    lease.m_nAddress = IP_ADDRESS(192, 168, 7, 21);
    OnCpu([&lease] {
        NxDhcpSetNetworkLease(&lease);
        EXPECT_EQ(NX_SUCCESS, nx_dhcp_force_renew(g_Enet.DhcpClient()));
    });
    // SYSTEM.XML exists already from the first bind, so only the new address in its text shows
    // that it was written again.
    EXPECT_TRUE(AdvanceUntil([] { return FileText("SYSTEM.XML").find("ip=\"192.168.7.21\"") != std::string::npos; },
                             100));
}

TEST_F(EnetBringUpTest, DhcpWithoutAnswerGivesUpAfterItsWaitAndMarksTheRenewalFailed)
{
    // In ticks of virtual time. The test stops at 99990 and then at 100010, ten ticks on either
    // side of the limit, so a wait that is noticeably shorter or longer fails.
    constexpr ULONG kAddressWait = 100000;
    SetEnv({{"IPADD", "0.0.0.0"}, {"NETMASK", "255.255.0.0"}});
    BringUp();
    ASSERT_EQ(1, m_nResult);
    EXPECT_EQ(1, g_Enet.IsDhcpMode());
    TxHostAdvance(kAddressWait - 10);
    EXPECT_FALSE(HasFile("SYSTEM.XML"));   // still waiting for a lease
    EXPECT_EQ(0, g_Enet.RenewalFailed());
    TxHostAdvance(20);
    EXPECT_EQ(1, g_Enet.RenewalFailed());
    EXPECT_EQ(0u, g_Enet.GetRenewTimeStamp());   // left as it was
    EXPECT_NE(std::string::npos, FileText("SYSTEM.XML").find("ip=\"0.0.0.0\""));
}

TEST_F(EnetBringUpTest, WebLoginOverARealSocket)
{
    // A 404 means the login was passed: the server got as far as looking for a page that does not
    // exist, while 401 means it stopped before that. Each auth text brings its own line end, so
    // the empty line closing the request is right with or without one.
    struct Case { const char* name; const char* user; const char* password; const char* auth; const char* status; };
    const Case kCases[] = {
        {"factory login, none sent", "Admin", "", "", "HTTP/1.0 401"},
        {"factory login sent", "Admin", "", "Authorization: Basic QWRtaW46\r\n", "HTTP/1.0 404"},
        {"wrong password", "tech", "s3cret", "Authorization: Basic dGVjaDpzM2NyZXU=\r\n", "HTTP/1.0 401"},
        {"right password", "tech", "s3cret", "Authorization: Basic dGVjaDpzM2NyZXQ=\r\n", "HTTP/1.0 404"},
        {"no login configured", "", "", "", "HTTP/1.0 404"},
    };
    SetLoopbackAddresses();
    BringUp();
    ASSERT_EQ(1, m_nResult);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Changed while the server is running, which works only because the login is compared anew
        // for each request. Both values are set in every round, so nothing is left over from the
        // case before.
        g_Enet.SetWebUser(c.user);
        g_Enet.SetWebPassword(c.password);
        EXPECT_EQ(c.status, HttpStatusLine(80 + m_nOffset, std::string("GET /index.htm HTTP/1.0\r\n") + c.auth + "\r\n")
                                .substr(0, 12));
    }
}

TEST_F(EnetBringUpTest, RequestNotifyWritesItsConsoleLinesAndRefusesAnOversizePost)
{
    SetLoopbackAddresses();
    // With user and password both empty no login is asked for, so the requests below reach the
    // notify hook's later steps instead of ending in 401.
    g_Enet.SetWebUser("");
    g_Enet.SetWebPassword("");
    BringUp();
    ASSERT_EQ(1, m_nResult);
    // Opened only after the bring-up, so the exact comparison sees nothing but the lines of this
    // one request. The query is split at each "&" and numbered from 0.
    CConsoleCapture console;
    EXPECT_EQ("HTTP/1.0 404",
              HttpStatusLine(80 + m_nOffset, "HEAD /a.htm?x=1&name=sign HTTP/1.0\r\n\r\n").substr(0, 12));
    EXPECT_EQ("Head Request\n\rQuery 0 is: x=1\nQuery 1 is: name=sign\n", console.Take());
    // One byte over the limit must give 413. The second form has exactly kMaxPostContent bytes and
    // must pass the size check, which shows as 404 for the missing page, so the limit itself is
    // still allowed.
    const std::string sForm(kMaxPostContent + 1, 'a');
    EXPECT_EQ("HTTP/1.0 413", HttpStatusLine(80 + m_nOffset, "POST /f.htm HTTP/1.0\r\nContent-Length: " +
                                                                 std::to_string(sForm.size()) + "\r\n\r\n" + sForm)
                                  .substr(0, 12));
    const std::string sFits(kMaxPostContent, 'a');
    EXPECT_EQ("HTTP/1.0 404", HttpStatusLine(80 + m_nOffset, "POST /f.htm HTTP/1.0\r\nContent-Length: " +
                                                                 std::to_string(sFits.size()) + "\r\n\r\n" + sFits)
                                  .substr(0, 12));
}

TEST_F(EnetBringUpTest, TheCommThreadsBindingServesTcpAndUdpOnTheNetworkItBroughtUp)
{
    SetLoopbackAddresses();
    // This path does not go through BringUp, so m_nResult stays -1 here; success is judged by the
    // services answering.
    BringUpWithPorts();
    ExpectServicesAnswer("after the bring-up");
}
