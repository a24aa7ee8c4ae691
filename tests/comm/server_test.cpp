// tests/comm/server_test.cpp: mirrors comm/server.cpp and comm/UDPDriver.cpp over real loopback
// sockets, with echo stacks on top: accept, the idle time-out, the peer's close and the relisten;
// the second client that waits in the queue and is served next, a third that is refused; ten
// ports and an eleventh that finds no record; sends chunked by the segment size (and a segment size
// of 0); a peer that takes nothing is given up instead of blocking its thread; UDP replies to the
// sender of the last datagram (a datagram longer than a packet too), and only one UDP port binds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/comm/comm_test_support.h"

using namespace commtest;
using nettest::CTcpClient;
using nettest::CUdpClient;
using nettest::WaitOnCpu;

namespace {

// An echo layer that answers "big" with nBytes of its own, sent with the given segment size.
class CBigReply : public CEchoLayer {
public:
    int ProcessData(uint8_t* pData, uint32_t nLength) override
    {
        if (std::string(reinterpret_cast<char*>(pData), nLength) != "big")
            return CEchoLayer::ProcessData(pData, nLength);
        std::string sReply(m_nBytes, '\0');
        for (size_t i = 0; i < sReply.size(); ++i)
            sReply[i] = char('a' + i % 26);
        if (m_bZeroMss)
            static_cast<CServer*>(m_pLower)->m_nPeerMss = 0;
        m_nResult = m_pLower->SendData(reinterpret_cast<uint8_t*>(&sReply[0]), uint32_t(sReply.size()));
        return 0;
    }
    size_t m_nBytes = 3000;
    bool m_bZeroMss = false;
    int m_nResult = 1;
};

class CBigTcpStack : public CNetPortStack {
public:
    CBigTcpStack()
    {
        m_Server.SetLayers(&m_Top, nullptr);
        m_Top.SetLayers(nullptr, &m_Server);
    }
    int Poll(void) override { return 1; }
    int ConfigureDriver(uint16_t nPort) override { return m_Server.ConfigureDriver(nPort); }
    CServer m_Server;
    CBigReply m_Top;
};

class ServerTest : public CNetCommTest {
protected:
    void SetUp() override
    {
        CNetCommTest::SetUp();
        server_thread_set_tcp_timeout(kDefaultTcpTimeoutTicks);
    }
    static bool Echoes(CTcpClient& client, const std::string& s)
    {
        client.Send(s);
        return client.Receive(s.size()) == s;
    }

    CEchoTcpStack m_echo;
};

}  // namespace

TEST_F(ServerTest, AcceptEchoAndAfterThePeersCloseTheNextClient)
{
    StartNet([this] { ASSERT_EQ(0, m_echo.ConfigureDriver(3001)); });
    for (const char* pText : {"first client", "second client"}) {
        SCOPED_TRACE(pText);
        CTcpClient client;
        ASSERT_TRUE(client.Connect(Port(3001)));
        EXPECT_TRUE(Echoes(client, pText));
        client.Close();
        EXPECT_TRUE(WaitOnCpu([] { return server_thread_array[0].m_nConnected == 0; }));
    }
    EXPECT_EQ("first clientsecond client", m_echo.m_Echo.m_sSeen);
}

TEST_F(ServerTest, AnIdleConnectionIsClosedAfterTheTimeoutAndThePortServesAgain)
{
    server_thread_set_tcp_timeout(100);
    StartNet([this] { ASSERT_EQ(0, m_echo.ConfigureDriver(3001)); });
    CTcpClient idle;
    ASSERT_TRUE(idle.Connect(Port(3001)));
    ASSERT_TRUE(WaitOnCpu([] { return server_thread_array[0].m_nConnected == 1; }));
    TxHostAdvance(99);
    EXPECT_FALSE(idle.WaitClosed(50));
    TxHostAdvance(1);
    EXPECT_TRUE(idle.WaitClosed());
    CTcpClient next;
    ASSERT_TRUE(next.Connect(Port(3001)));
    EXPECT_TRUE(Echoes(next, "next"));
}

TEST_F(ServerTest, ASecondClientWaitsItsTurnAndAThirdIsRefused)
{
    StartNet([this] { ASSERT_EQ(0, m_echo.ConfigureDriver(3001)); });
    CTcpClient first, second, third;
    ASSERT_TRUE(first.Connect(Port(3001)));
    ASSERT_TRUE(Echoes(first, "1"));
    ASSERT_TRUE(second.Connect(Port(3001)));
    ASSERT_TRUE(third.Connect(Port(3001)));
    EXPECT_TRUE(third.WaitClosed());
    second.Send("2");
    EXPECT_EQ("", second.Receive(1, 100));   // queued: nobody reads it yet
    first.Close();
    EXPECT_EQ("2", second.Receive(1));       // served as soon as the first ended
    EXPECT_TRUE(Echoes(second, "again"));
}

TEST_F(ServerTest, TenPortsListenAndAnEleventhFindsNoRecord)
{
    std::unique_ptr<CEchoTcpStack> aStacks[kServerRecords + 1];
    for (auto& p : aStacks)
        p.reset(new CEchoTcpStack);
    int aResults[kServerRecords + 1] = {};
    StartNet([&] {
        for (int i = 0; i <= kServerRecords; ++i)
            aResults[i] = aStacks[i]->ConfigureDriver(uint16_t(4000 + i));
    });
    for (int i = 0; i < kServerRecords; ++i)
        EXPECT_EQ(0, aResults[i]) << i;
    EXPECT_EQ(1, aResults[kServerRecords]);
    CTcpClient last;
    ASSERT_TRUE(last.Connect(Port(4000 + kServerRecords - 1)));
    EXPECT_TRUE(Echoes(last, "tenth"));
    EXPECT_EQ("tenth", aStacks[kServerRecords - 1]->m_Echo.m_sSeen);
    StopNet();
}

TEST_F(ServerTest, AStackBoundTwiceIsRefusedTheSecondTime)
{
    int nFirst = -1, nSecond = -1;
    StartNet([&] {
        nFirst = m_echo.ConfigureDriver(3001);
        nSecond = m_echo.ConfigureDriver(3003);
    });
    EXPECT_EQ(0, nFirst);
    EXPECT_EQ(1, nSecond);
    CTcpClient client;
    EXPECT_TRUE(client.Connect(Port(3001)));
    EXPECT_FALSE(client.Connect(Port(3003)));
}

TEST_F(ServerTest, RepliesGoOutWholeWhateverTheSegmentSize)
{
    for (bool bZeroMss : {false, true}) {
        SCOPED_TRACE(bZeroMss ? "segment size 0" : "the peer's segment size");
        TearDown();
        SetUp();
        CBigTcpStack stack;
        stack.m_Top.m_bZeroMss = bZeroMss;
        StartNet([&] { ASSERT_EQ(0, stack.ConfigureDriver(3001)); });
        CTcpClient client;
        ASSERT_TRUE(client.Connect(Port(3001)));
        client.Send("big");
        const std::string sReply = client.Receive(3000);
        ASSERT_EQ(3000u, sReply.size());
        EXPECT_EQ("abcdefghij", sReply.substr(0, 10));
        EXPECT_EQ(char('a' + 2999 % 26), sReply.back());
        EXPECT_TRUE(WaitOnCpu([&] { return stack.m_Top.m_nResult == 0; }));
        StopNet();
    }
}

TEST_F(ServerTest, APeerThatTakesNothingIsGivenUpAndThePortServesAgain)
{
    CBigTcpStack stack;
    stack.m_Top.m_nBytes = 16 * 1024 * 1024;
    StartNet([&] { ASSERT_EQ(0, stack.ConfigureDriver(3001)); });
    CTcpClient deaf;
    deaf.SetReceiveBuffer(4096);
    ASSERT_TRUE(deaf.Connect(Port(3001)));
    deaf.Send("big");
    ASSERT_TRUE(WaitOnCpu([] { return server_thread_array[0].m_nConnected == 1; }));
    // The sender waits a tick at a time for room; it gives up after 11 x 300 ticks without any.
    // The host's buffers fill first (it keeps taking while they grow), then the give-up comes.
    ASSERT_TRUE(AdvanceUntil([&] { return stack.m_Top.m_nResult == -1; }, 40000));
    EXPECT_TRUE(WaitOnCpu([] { return server_thread_array[0].m_nConnected == 0; }));
    CTcpClient next;
    ASSERT_TRUE(next.Connect(Port(3001)));
    EXPECT_TRUE(Echoes(next, "after"));
    StopNet();
}

TEST_F(ServerTest, UdpRepliesToTheLastSenderAndBindsOnePortOnly)
{
    CEchoUdpStack udp, second;
    int nFirst = -1, nSecond = -1;
    StartNet([&] {
        nFirst = udp.ConfigureDriver(3002);
        nSecond = second.ConfigureDriver(3004);
    });
    EXPECT_EQ(0, nFirst);
    EXPECT_EQ(1, nSecond);
    CUdpClient a, b;
    for (int i = 0; i < 2; ++i) {
        a.SendTo(Port(3002), "from a");
        EXPECT_EQ("from a", a.Receive());
        b.SendTo(Port(3002), "from b");
        EXPECT_EQ("from b", b.Receive());
    }
    EXPECT_EQ("", a.Receive(50));   // nothing went to the wrong sender
    const std::string sLong(3000, 'L');   // longer than a packet: a chain both ways
    a.SendTo(Port(3002), sLong);
    EXPECT_EQ(sLong, a.Receive());
    StopNet();
}
