// tests/platform/net/nx_socket_test.cpp: mirrors platform/net/nx_tcp.cpp and nx_udp.cpp over
// real loopback sockets (platform/host/net_host.cpp carries them): accept, data both ways and the
// peer's close with its callback on the IP thread; a receive's wait in virtual ticks and its
// abort; the listen queue of one, a refused third client and the relisten that finds the queued
// one; a port the host has taken, and a listen after the host's shutdown; UDP's sender, the
// reply to it and a full queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host/net_host.h"
#include "platform/net/nx_api.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"

using nettest::CTcpClient;
using nettest::CUdpClient;
using nettest::WaitOnCpu;
using rtos_test::CKernelTest;

namespace {

// Two sides meet in each test: thread bodies call the socket API inside the kernel, while the test
// itself plays the remote peer with real loopback clients. The bodies report statuses as numbers
// in the shared log, and the test compares that text, so it checks order as well as results. Host
// traffic takes real time, so the test polls with WaitOnCpu or LogHas before its next step. The
// host side is started before the kernel, because a listen without it is refused.
constexpr UINT kPort = 3001;
constexpr UINT kBodyPriority = 10;

nettest::CTestIp<64 * 1600> s_net;
NX_TCP_SOCKET s_socket;
NX_UDP_SOCKET s_udp;

// Copies the text out and leaves the packet with the caller, who still has to release it.
std::string Text(NX_PACKET* p)
{
    std::string s(p->nx_packet_length, '\0');
    ULONG nCopied = 0;
    (void)nx_packet_data_retrieve(p, &s[0], &nCopied);
    return s;
}

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. The caller owns
// the packet until a successful send takes it over, which is why the bodies do not release what
// they send.
NX_PACKET* PacketWith(const std::string& s)
{
    NX_PACKET* p = nullptr;
    EXPECT_EQ(NX_SUCCESS, nx_packet_allocate(&s_net.m_Pool, &p, NX_TCP_PACKET, NX_NO_WAIT));
    EXPECT_EQ(NX_SUCCESS, nx_packet_data_append(p, s.data(), ULONG(s.size()), &s_net.m_Pool, NX_NO_WAIT));
    return p;
}

void OnListen(NX_TCP_SOCKET*, UINT nPort) { CKernelTest::Log("listen-callback:" + std::to_string(nPort)); }
void OnDisconnect(NX_TCP_SOCKET*) { CKernelTest::Log("disconnect-callback"); }

class NxSocketTest : public CKernelTest {
protected:
    void SetUp() override { ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset)); }
    void TearDown() override
    {
        // The host sockets feed the kernel, so they stop before the kernel is torn down.
        NetHostShutdown();
        CKernelTest::TearDown();
    }
    // The IP instance with TCP and UDP, then the bodies as threads.
    void StartNet(std::vector<CBody> aBodies)
    {
        Start(std::move(aBodies), rtos_test::EMode::Manual, [] {
            s_net.Create(IP_ADDRESS(127, 0, 0, 1), 0xFF000000);
            ASSERT_EQ(NX_SUCCESS, nx_tcp_enable(&s_net.m_Ip));
            ASSERT_EQ(NX_SUCCESS, nx_udp_enable(&s_net.m_Ip));
        });
    }
    // Runs in a thread body. A failed ASSERT leaves only this function, not the body that called
    // it. The listen comes last and puts the socket in the listen state, which the tests wait for
    // before they connect.
    static void CreateAndListen(UINT nQueue = 1)
    {
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_create(&s_net.m_Ip, &s_socket, "socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                                   128, 8191, nullptr, &OnDisconnect));
        ASSERT_EQ(NX_SUCCESS, nx_tcp_server_socket_listen(&s_net.m_Ip, kPort, &s_socket, nQueue, &OnListen));
    }
    bool LogHas(const std::string& s) { return WaitOnCpu([&] { return LogText().find(s) != std::string::npos; }); }
    // The firmware keeps using its own port, as the logged 3001 shows; only the host's real port
    // is moved by the offset, so clients must connect through this.
    int HostPort(UINT nPort) const { return int(nPort) + m_nOffset; }

    const int m_nOffset = nettest::TestPortOffset();
};

}  // namespace

TEST_F(NxSocketTest, AcceptEchoAndThePeersClose)
{
    StartNet({{kBodyPriority, [] {
        CreateAndListen();
        Log("accept=" + std::to_string(nx_tcp_server_socket_accept(&s_socket, NX_WAIT_FOREVER)));
        NX_PACKET* p = nullptr;
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER));
        ULONG nMss = 0;
        (void)nx_tcp_socket_mss_peer_get(&s_socket, &nMss);
        // Logged as yes or no, so the expected text does not depend on the exact segment size the
        // host reports.
        Log(std::string("mss-ok=") + (nMss > 0 && nMss <= 1460 ? "1" : "0"));
        // The reply is built from the text of p, so p is released only afterwards.
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_send(&s_socket, PacketWith("echo:" + Text(p)), NX_WAIT_FOREVER));
        (void)nx_packet_release(p);
        // The client has closed by now, so this endless wait ends with 56, NX_NOT_CONNECTED, after
        // the disconnect callback has been logged.
        Log("receive=" + std::to_string(nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER)));
        Log("disconnect=" + std::to_string(nx_tcp_socket_disconnect(&s_socket, 4)));
        Log("unaccept=" + std::to_string(nx_tcp_server_socket_unaccept(&s_socket)));
    }}});
    ASSERT_TRUE(WaitOnCpu([] { return s_socket.nx_tcp_socket_state == NX_TCP_LISTEN_STATE; }));
    CTcpClient client;
    ASSERT_TRUE(client.Connect(HostPort(kPort)));
    client.Send("ping");
    // "echo:" and "ping" make 9 bytes.
    EXPECT_EQ("echo:ping", client.Receive(9));
    client.Close();
    // The unaccept is the body's last entry, so the whole log can be compared once it is there.
    ASSERT_TRUE(LogHas("unaccept"));
    // The callbacks run on the IP thread, more urgent than the socket's user.
    EXPECT_EQ("listen-callback:3001 accept=0 mss-ok=1 disconnect-callback receive=56 disconnect=0 unaccept=0",
              LogText());
}

TEST_F(NxSocketTest, AReceiveWaitsItsTicksAndAnAbortEndsIt)
{
    StartNet({{kBodyPriority, [] {
        CreateAndListen();
        (void)nx_tcp_server_socket_accept(&s_socket, NX_WAIT_FOREVER);
        NX_PACKET* p = nullptr;
        Log("waiting");
        Log("timed=" + std::to_string(nx_tcp_socket_receive(&s_socket, &p, 50)));
        Log("aborted=" + std::to_string(nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER)));
    }}});
    ASSERT_TRUE(WaitOnCpu([] { return s_socket.nx_tcp_socket_state == NX_TCP_LISTEN_STATE; }));
    CTcpClient client;
    ASSERT_TRUE(client.Connect(HostPort(kPort)));
    ASSERT_TRUE(LogHas("waiting"));
    // 49 ticks must leave the 50-tick receive waiting and the next one must end it, which pins the
    // timeout to the exact tick.
    TxHostAdvance(49);
    EXPECT_EQ(std::string::npos, LogText().find("timed"));
    TxHostAdvance(1);
    EXPECT_NE(std::string::npos, LogText().find("timed=1"));   // NX_NO_PACKET
    // The second receive has no time limit and the client stays silent, so only this abort can end
    // it.
    rtos_test::OnCpu([this] { (void)tx_thread_wait_abort(&Thread(0)); });
    ASSERT_TRUE(LogHas("aborted=26"));                          // NX_WAIT_ABORTED
}

TEST_F(NxSocketTest, OneRequestQueuesAThirdIsRefusedAndRelistenTakesTheQueuedOne)
{
    StartNet({{kBodyPriority, [] {
        CreateAndListen(1);
        (void)nx_tcp_server_socket_accept(&s_socket, NX_WAIT_FOREVER);
        NX_PACKET* p = nullptr;
        // Runs until the first client closes; the socket is then disconnected and unaccepted, in
        // that order, before it can listen again.
        while (nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER) == NX_SUCCESS)
            (void)nx_packet_release(p);
        (void)nx_tcp_socket_disconnect(&s_socket, 4);
        (void)nx_tcp_server_socket_unaccept(&s_socket);
        // Returns 72, NX_CONNECTION_PENDING, instead of success when a queued request was waiting
        // and has been attached.
        Log("relisten=" + std::to_string(nx_tcp_server_socket_relisten(&s_net.m_Ip, kPort, &s_socket)));
        // NX_NO_WAIT is enough, since the relisten already attached the second client.
        Log("accept=" + std::to_string(nx_tcp_server_socket_accept(&s_socket, NX_NO_WAIT)));
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER));
        Log("got=" + Text(p));
        (void)nx_packet_release(p);
    }}});
    ASSERT_TRUE(WaitOnCpu([] { return s_socket.nx_tcp_socket_state == NX_TCP_LISTEN_STATE; }));
    CTcpClient first, second, third;
    ASSERT_TRUE(first.Connect(HostPort(kPort)));
    // The first client must hold the socket before the others come, so that the second is queued
    // and the third finds the queue full.
    ASSERT_TRUE(WaitOnCpu([] { return s_socket.nx_tcp_socket_state == NX_TCP_ESTABLISHED; }));
    ASSERT_TRUE(second.Connect(HostPort(kPort)));
    ASSERT_TRUE(third.Connect(HostPort(kPort)));
    // The third's Connect succeeded at the host, so the refusal shows only as a close afterwards.
    EXPECT_TRUE(third.WaitClosed());         // the queue holds one
    EXPECT_FALSE(second.WaitClosed(100));
    // Sent while the second client is still queued, so its data must be kept until the relisten
    // and accept; closing the first is what lets the body get there.
    second.Send("second");
    first.Close();
    ASSERT_TRUE(LogHas("got=second"));
    // The relisten found the queued request: attached, its callback called before it returned.
    EXPECT_NE(std::string::npos, LogText().find("listen-callback:3001 relisten=72 accept=0 got=second"));
}

TEST_F(NxSocketTest, APortTheHostHasTakenIsRefused)
{
    constexpr UINT kTakenPort = 3009;   // used by no other test: no connection of theirs lingers on it
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int nOne = 1;
    (void)setsockopt(nFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    // Goes through HostPort, so the test's own listener sits on the very host port that the
    // firmware's listen will ask for.
    const sockaddr_in address = nettest::Loopback(HostPort(kTakenPort));
    ASSERT_EQ(0, bind(nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(nFd, 1));
    StartNet({{kBodyPriority, [] {
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_create(&s_net.m_Ip, &s_socket, "socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                                   128, 8191, nullptr, nullptr));
        Log("listen=" + std::to_string(nx_tcp_server_socket_listen(&s_net.m_Ip, kTakenPort, &s_socket, 1, &OnListen)));
    }}});
    ASSERT_TRUE(LogHas("listen="));
    EXPECT_EQ("listen=35", LogText());   // NX_PORT_UNAVAILABLE
    close(nFd);
}

TEST_F(NxSocketTest, AListenAfterTheHostsShutdownIsRefusedAndHoldsNoPort)
{
    // Both rounds run this same body, so the only difference between 35 and 0 is whether the host
    // is running.
    const auto fnListen = [] {
        ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_create(&s_net.m_Ip, &s_socket, "socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                                   128, 8191, nullptr, nullptr));
        Log("listen=" + std::to_string(nx_tcp_server_socket_listen(&s_net.m_Ip, kPort, &s_socket, 1, nullptr)));
    };
    NetHostShutdown();
    StartNet({{kBodyPriority, fnListen}});
    ASSERT_TRUE(LogHas("listen="));
    EXPECT_EQ("listen=35", LogText());   // NX_PORT_UNAVAILABLE
    // The first kernel is stopped before the host restarts and a second one comes up. The exact
    // comparison below also relies on the log starting empty again.
    TxHostStop();
    ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset));
    StartNet({{kBodyPriority, fnListen}});
    ASSERT_TRUE(LogHas("listen="));
    EXPECT_EQ("listen=0", LogText()) << "the refused listen left nothing on the port";
}

TEST_F(NxSocketTest, UdpRepliesToTheSenderAndAFullQueueDrops)
{
    StartNet({{kBodyPriority, [] {
        // The last argument, 2, is the length of the receive queue that the three datagrams at the
        // end overfill.
        ASSERT_EQ(NX_SUCCESS, nx_udp_socket_create(&s_net.m_Ip, &s_udp, "udp", NX_IP_NORMAL, NX_FRAGMENT_OKAY, 128, 2));
        ASSERT_EQ(NX_SUCCESS, nx_udp_socket_bind(&s_udp, kPort, NX_NO_WAIT));
        NX_PACKET* p = nullptr;
        ASSERT_EQ(NX_SUCCESS, nx_udp_socket_receive(&s_udp, &p, NX_WAIT_FOREVER));
        ULONG nAddress = 0;
        UINT nSourcePort = 0;
        (void)nx_udp_source_extract(p, &nAddress, &nSourcePort);
        // The sender's address and port are read while p is still held, because they come from the
        // packet itself.
        Log("from=" + std::to_string(nAddress == IP_ADDRESS(127, 0, 0, 1)));
        NX_PACKET* pReply = PacketWith("pong:" + Text(p));
        (void)nx_packet_release(p);
        ASSERT_EQ(NX_SUCCESS, nx_udp_socket_send(&s_udp, pReply, nAddress, nSourcePort));
        (void)tx_thread_suspend(tx_thread_identify());
    }}});
    ASSERT_TRUE(WaitOnCpu([] { return s_udp.nx_udp_socket_port == kPort; }));
    CUdpClient client;
    client.SendTo(HostPort(kPort), "x");
    EXPECT_EQ("pong:x", client.Receive());
    EXPECT_EQ("from=1", LogText());
    for (const char* pText : {"a", "b", "c"})
        client.SendTo(HostPort(kPort), pText);
    // The body suspended itself after its reply, so nothing drains the queue: of three datagrams
    // two stay and one is counted as dropped.
    EXPECT_TRUE(WaitOnCpu([] { return s_udp.nx_udp_socket_dropped == 1 && s_udp.nx_udp_socket_receive_count == 2; }));
}
