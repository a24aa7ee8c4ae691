// tests/comm/enet_review_test.cpp: mirrors the places of comm/J4Enet.cpp and comm/HttpHooks.cpp
// where the brought-up network meets bad input: a DNS client whose servers were refused is set
// up afresh once they are mended, and a web client that never ends its request, or sends
// garbage, holds up neither the Z40 TCP service nor the UDP one; the login it is then asked for
// names the realm "J4http"; the console lines of the request methods and of query parameters cut
// to 30 bytes. The network comes up as the comm thread's first act, on virtual time,
// with the host sockets on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/comm/enet_fixture.h"
#include "tests/platform/monitor/console_test_support.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/support/log_reader.h"

using namespace commtest;
using nettest::CTcpClient;
using nettest::WaitOnCpu;

namespace {

class EnetReviewTest : public CEnetTest {
protected:
    void SetUp() override
    {
        CEnetTest::SetUp();
        SetLoopbackAddresses();
    }
    int WebPort(void) const { return Port(int(NX_HTTP_SERVER_PORT)); }
};

}  // namespace

TEST_F(EnetReviewTest, ADnsClientWhoseServerWasRefusedIsSetUpAfreshOnceItIsMended)
{
    struct Case {
        const char* name;
        const char* primary; const char* secondary;   // as configured (null: not set)
        int bad;                                        // which of the two is refused
        const char* logged;
    };
    const Case kCases[] = {
        {"primary refused", "255.255.255.255", nullptr, 0, "Invalid DNS Server Address"},
        {"secondary refused", "127.0.0.3", "255.255.255.255", 1, "Invalid Secondary DNS Server Address"},
    };
    const char kMended[] = "127.0.0.4";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ResetEnet();
        SetLoopbackAddresses();
        ASSERT_EQ(0, g_Enet.SetDnsAddress(c.primary, 0));
        if (c.secondary != nullptr) {
            ASSERT_EQ(0, g_Enet.SetDnsAddress(c.secondary, 1));
        }
        const int nLoggedBefore = CountLogEntries(logcode::kNameServers, c.logged);
        int nRetry = -1, nMended = -1;
        RunOnCommThread([&] {
            ASSERT_EQ(1, g_Enet.InitNX());
            nRetry = g_Enet.Init_DNS_Client();   // still refused
            (void)g_Enet.SetDnsAddress(kMended, c.bad);
            nMended = g_Enet.Init_DNS_Client();
        });
        EXPECT_EQ(0, nRetry);
        EXPECT_EQ(1, nMended);
        EXPECT_EQ(nLoggedBefore + 2, CountLogEntries(logcode::kNameServers, c.logged));
        EXPECT_EQ(0, CountLogEntries(logcode::kNameServers, "DNS CREATE ERROR-7"));
        // Exactly the configured servers, in order: none left over from the refused set-up.
        const std::vector<ULONG> aWant = c.bad == 0 ? std::vector<ULONG>{IP_ADDRESS(127, 0, 0, 4), 0}
                                                    : std::vector<ULONG>{IP_ADDRESS(127, 0, 0, 3), IP_ADDRESS(127, 0, 0, 4)};
        const ULONG* pServers = g_Enet.DnsClient()->nx_dns_server_ip_array;
        EXPECT_EQ(aWant, std::vector<ULONG>(pServers, pServers + aWant.size()));
        EXPECT_EQ(0u, pServers[aWant.size()]);
        StopNet();
        ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset));
    }
}

TEST_F(EnetReviewTest, AWebClientThatStallsOrSendsGarbageHoldsUpNeitherZ40NorUdp)
{
    g_Enet.SetWebUser("tech");
    g_Enet.SetWebPassword("s3cret");
    BringUpWithPorts();
    CTcpClient stalled;
    ASSERT_TRUE(stalled.Connect(WebPort()));
    ASSERT_TRUE(WaitOnCpu([] { return g_Enet.HttpServer()->m_socket.nx_tcp_socket_state == NX_TCP_ESTABLISHED; }));
    stalled.Send("GET /index.htm HTTP/1.0\r\n");   // the head never ends
    ExpectServicesAnswer("while a request stalls");
    TxHostAdvance(kNxHttpRequestTicks);
    EXPECT_EQ("HTTP/1.0 408", stalled.Receive(12).substr(0, 12));

    CTcpClient garbage;
    ASSERT_TRUE(garbage.Connect(WebPort()));
    garbage.Send(std::string("\x16\x03\x01\0\xff hello\r\n\r\n", 15));
    EXPECT_EQ("HTTP/1.0 400", garbage.Receive(12).substr(0, 12));
    ExpectServicesAnswer("after a garbled request");

    // The web server itself goes on, and asks for the configured login in its realm.
    CTcpClient browser;
    ASSERT_TRUE(browser.Connect(WebPort()));
    browser.Send("GET /index.htm HTTP/1.0\r\n\r\n");
    const std::string sReply = browser.Receive(4096, 2000);
    EXPECT_EQ(0u, sReply.find("HTTP/1.0 401")) << sReply;
    EXPECT_NE(std::string::npos, sReply.find("WWW-Authenticate: Basic realm=\"J4http\"\r\n")) << sReply;
}

TEST_F(EnetReviewTest, EachMethodAndQueryParameterHasItsConsoleLine)
{
    const std::string sLong(40, 'q');
    const std::string sQueryLines = "Query 0 is: a=1\nQuery 1 is: " + sLong.substr(0, 30) + "\n";
    // The server serves no file yet, and stores or deletes none.
    struct Case { const char* method; const char* line; const char* status; };
    const Case kCases[] = {
        {"GET", "", "HTTP/1.0 404"},
        {"HEAD", "Head Request\n\r", "HTTP/1.0 404"},
        {"PUT", "Put_request\n\r", "HTTP/1.0 501"},
        {"DELETE", "delete_request\n\r", "HTTP/1.0 501"},
    };
    g_Enet.SetWebUser("");
    g_Enet.SetWebPassword("");
    BringUpWithPorts();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.method);
        CConsoleCapture console;
        CTcpClient client;
        ASSERT_TRUE(client.Connect(WebPort()));
        client.Send(std::string(c.method) + " /a.htm?a=1&" + sLong + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(c.status, client.Receive(12).substr(0, 12));
        EXPECT_EQ(c.line + sQueryLines, console.Take());
    }
}
