// tests/platform/net/nx_tcp_window_test.cpp: the receive window's side of the host boundary
// (platform/net/nx_tcp.cpp), against a scripted host table: an offer larger than the window is
// taken up to the window, and the host is told the window opened once the receiver has drained
// half of it, once per refused offer, so a sender larger than the window never waits for the
// host's retry delay. Also through the real host sockets: a send of several windows at once
// arrives whole and in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/net_host.h"
#include "platform/net/net_host_io.h"
#include "platform/net/nx_api.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"

using nettest::WaitOnCpu;
using rtos_test::CKernelTest;
using rtos_test::OnCpu;

namespace {

constexpr UINT kPort = 3001;
constexpr UINT kBodyPriority = 10;
constexpr ULONG kWindow = 8191;
constexpr int kListener = 7;
constexpr int kConnection = 42;
constexpr size_t kSendBytes = 3 * kWindow + 1000;   // a Z40 frame of the largest blocks is four windows

nettest::CTestIp<64 * 1600> s_net;
NX_TCP_SOCKET s_socket;

// What the receiver saw: the bytes in order, and at each packet the window-open calls so far.
struct CReceived {
    std::string m_sBytes;
    std::vector<std::pair<size_t, int>> m_aOpensAt;   // bytes received so far, opens so far
};
CReceived s_received;
int s_nOpens = 0;
int s_nOpenedConnection = -1;
bool s_bReading = false;

// The scripted host: takes every send, records the window-open calls.
int Listen(uint16_t) { return kListener; }
void CloseListener(int) {}
void StartReading(int) { s_bReading = true; }
int32_t Send(int, const uint8_t*, uint32_t nLen) { return int32_t(nLen); }
void Close(int, bool) {}
int UdpBind(uint16_t) { return -1; }
void UdpClose(int) {}
int32_t UdpSendTo(int, uint32_t, uint16_t, const uint8_t*, uint32_t) { return -1; }
int Connect(uint32_t, uint16_t) { return -1; }
void WindowOpen(int nConnection)
{
    ++s_nOpens;
    s_nOpenedConnection = nConnection;
}
const NetHostIo kScriptedHost = {&Listen, &CloseListener, &StartReading, &Send,    &Close,
                                 &UdpBind, &UdpClose,     &UdpSendTo,    &Connect, &WindowOpen};

std::string Pattern(size_t nBytes)
{
    std::string s(nBytes, '\0');
    for (size_t i = 0; i < nBytes; ++i)
        s[i] = char('a' + i % 23);
    return s;
}

// Accepts one connection and keeps receiving, recording every packet.
void ReceiveAll(void)
{
    ASSERT_EQ(NX_SUCCESS, nx_tcp_socket_create(&s_net.m_Ip, &s_socket, "socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY, 128,
                                               kWindow, nullptr, nullptr));
    ASSERT_EQ(NX_SUCCESS, nx_tcp_server_socket_listen(&s_net.m_Ip, kPort, &s_socket, 1, nullptr));
    ASSERT_EQ(NX_SUCCESS, nx_tcp_server_socket_accept(&s_socket, NX_WAIT_FOREVER));
    NX_PACKET* p = nullptr;
    while (nx_tcp_socket_receive(&s_socket, &p, NX_WAIT_FOREVER) == NX_SUCCESS) {
        std::string s(p->nx_packet_length, '\0');
        ULONG nCopied = 0;
        (void)nx_packet_data_retrieve(p, &s[0], &nCopied);
        (void)nx_packet_release(p);
        s_received.m_sBytes += s;
        s_received.m_aOpensAt.emplace_back(s_received.m_sBytes.size(), s_nOpens);
    }
}

class NxTcpWindowTest : public CKernelTest {
protected:
    void TearDown() override
    {
        NetHostShutdown();
        CKernelTest::TearDown();
        NetSetHostIo(nullptr);
    }
    // The IP instance over the host table installed, and the receiver.
    void StartNet(void)
    {
        s_received = CReceived();
        s_nOpens = 0;
        s_nOpenedConnection = -1;
        s_bReading = false;
        Start({{kBodyPriority, &ReceiveAll}}, rtos_test::EMode::Manual, [] {
            s_net.Create(IP_ADDRESS(127, 0, 0, 1), 0xFF000000);
            ASSERT_EQ(NX_SUCCESS, nx_tcp_enable(&s_net.m_Ip));
        });
        ASSERT_TRUE(WaitOnCpu([] { return s_socket.nx_tcp_socket_state == NX_TCP_LISTEN_STATE; }));
    }
    // Offers bytes as the host does (in interrupt context); returns how many the layer took.
    static uint32_t Offer(const std::string& s, size_t nFrom)
    {
        uint32_t nTaken = 0;
        OnCpu([&] {
            nTaken = NetHostTcpData(kConnection, reinterpret_cast<const uint8_t*>(s.data()) + nFrom,
                                    uint32_t(s.size() - nFrom));
        });
        TxHostWaitIdle();   // the receiver drains what was taken
        return nTaken;
    }
};

}  // namespace

TEST_F(NxTcpWindowTest, ARefusedOfferIsAskedForAgainOnceHalfTheWindowIsFree)
{
    NetSetHostIo(&kScriptedHost);
    StartNet();
    int nArrived = 0;
    OnCpu([&] { nArrived = NetHostTcpArrived(kListener, kConnection, IP_ADDRESS(127, 0, 0, 1), 40000, 1460); });
    ASSERT_EQ(1, nArrived);
    ASSERT_TRUE(WaitOnCpu([] { return s_bReading; }));

    const std::string sData = Pattern(kSendBytes);
    EXPECT_EQ(kWindow, Offer(sData, 0)) << "an offer is taken up to the window";
    EXPECT_EQ(1, s_nOpens);
    EXPECT_EQ(kConnection, s_nOpenedConnection);
    // The host hears of the room only once half the window is free (no call per packet).
    for (const auto& at : s_received.m_aOpensAt) {
        SCOPED_TRACE("after " + std::to_string(at.first) + " bytes");
        EXPECT_EQ(kWindow - at.first <= kWindow / 2 ? 1 : 0, at.second);
    }

    // The host offers the rest on each call, as its pump does; every refusal brings one call.
    size_t nOffered = kWindow;
    int nRefusals = 1;
    while (nOffered < sData.size()) {
        const uint32_t nTaken = Offer(sData, nOffered);
        ASSERT_GT(nTaken, 0u);
        nOffered += nTaken;
        nRefusals += nOffered < sData.size() ? 1 : 0;
        EXPECT_EQ(nRefusals, s_nOpens);
    }
    EXPECT_TRUE(sData == s_received.m_sBytes) << "the bytes arrive whole and in order";
    EXPECT_EQ(nRefusals, s_nOpens) << "an offer taken whole asks for nothing";
}

TEST_F(NxTcpWindowTest, ASendOfSeveralWindowsArrivesWholeThroughTheHostSockets)
{
    ASSERT_EQ(1, NetHostStart("127.0.0.1", nettest::TestPortOffset()));
    StartNet();
    nettest::CTcpClient client;
    ASSERT_TRUE(client.Connect(nettest::TestPortOffset() + int(kPort)));
    const std::string sData = Pattern(kSendBytes);
    client.Send(sData);
    ASSERT_TRUE(WaitOnCpu([] { return s_received.m_sBytes.size() >= kSendBytes; }));
    EXPECT_TRUE(sData == s_received.m_sBytes) << "the bytes arrive whole and in order";
}
