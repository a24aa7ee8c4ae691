// tests/comm/z40_stack_test.cpp: mirrors comm/Z40SerialStack.cpp and comm/Z40TcpStack.cpp. The
// serial stack bound by the port table to serial port 1 and driven by the comm thread, spoken to
// by the test client through the simulated UART: link query, status, a J4 command, a baud-rate
// change, a repeat; the unbound transport. The TCP stack on the server threads over a loopback
// socket: each new connection starts a fresh session (no tag, stored reply or login carried over),
// and the client's login (digest and plain buffer, a password beyond ASCII) is the one the sign
// checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/Z40SerialStack.h"
#include "comm/Z40TcpStack.h"
#include "tests/comm/comm_test_support.h"
#include "tests/support/z40_client.h"

using namespace commtest;
using z40client::Bytes;
using z40client::CClient;
using z40client::Frame;

namespace {

constexpr int kSwitchAddress = 5;   // no radio or modem detection at this address
constexpr ULONG kTicksPerRead = 1;
constexpr int kMillisPerTick = 10;

// The client's channel to serial port 1: bytes go in at the UART's far end, replies come from
// what the far end heard; waiting moves virtual time.
class CUartChannel : public z40client::CChannel {
public:
    explicit CUartChannel(CScriptedPeer& peer) : m_peer(peer) {}
    bool Write(const uint8_t* pData, size_t nLength) override
    {
        m_peer.Say(std::string(reinterpret_cast<const char*>(pData), nLength));
        TxHostWaitIdle();
        return true;
    }
    long Read(uint8_t* pData, size_t nRoom, int nMillis) override
    {
        TxHostWaitIdle();
        for (int nWaited = 0; m_peer.m_sHeard.empty() && nWaited < nMillis; nWaited += kMillisPerTick)
            TxHostAdvance(kTicksPerRead);
        const size_t n = std::min(nRoom, m_peer.m_sHeard.size());
        std::memcpy(pData, m_peer.m_sHeard.data(), n);
        m_peer.m_sHeard.erase(0, n);
        return long(n);
    }

private:
    CScriptedPeer& m_peer;
};

class Z40SerialStackTest : public CCommTest {
protected:
    void SetUp() override
    {
        CCommTest::SetUp();
        BoardSetAddressSwitch(kSwitchAddress);
        m_pStack = std::make_unique<CZ40SerialStack>();
        CCommStacks stacks;
        stacks.m_pZ40Serial = m_pStack.get();
        g_Comm.AttachStacks(stacks);
        Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });
        m_client.SetAddress(uint8_t(kSwitchAddress));
    }
    void TearDown() override
    {
        CCommTest::TearDown();   // the kernel stops before the stack goes
        m_pStack.reset();
    }

    std::unique_ptr<CZ40SerialStack> m_pStack;
    CUartChannel m_channel{m_peer0};
    CClient m_client{m_channel};
};

}  // namespace

TEST_F(Z40SerialStackTest, ThePortTableBindsItToSerialPortOneWithTheSwitchAddress)
{
    EXPECT_EQ(&g_Comm.m_Port1Driver, m_pStack->m_Transport.GetDriver());
    EXPECT_EQ(kSwitchAddress, m_pStack->m_DataLink.GetAddress());
    EXPECT_EQ(1, m_pStack->m_DataLink.GetMultiplier());
    EXPECT_EQ(1, m_pStack->m_AppLayer.GetMultiplier());
}

TEST_F(Z40SerialStackTest, TheClientIsAnsweredThroughTheUart)
{
    EXPECT_TRUE(m_client.LinkQuery());
    EXPECT_EQ(1, m_client.LongQuery());
    Bytes record;
    ASSERT_TRUE(m_client.Status(record));
    EXPECT_EQ(2, record[0]);
    EXPECT_EQ(0, m_client.Logout()) << "login and logout answer 0 when no login is required";

    // A frame sent again with its tag is answered with the stored reply, not run again.
    Frame first, again;
    ASSERT_TRUE(m_client.Transact(z40client::kShortData, {z40client::kLegacyStatus}, first));
    ASSERT_TRUE(m_client.Repeat(again));
    EXPECT_EQ(first.m_data, again.m_data);
    EXPECT_EQ(first.m_nTag, again.m_nTag);
    EXPECT_EQ(1u, m_pStack->m_DataLink.GetCounters().m_nRepeats);
}

TEST_F(Z40SerialStackTest, ABaudRateChangeIsAcknowledgedBeforeItApplies)
{
    Frame reply;
    ASSERT_TRUE(m_client.Transact(z40client::kBaudRate, {0x00, 0x96, 0x00, 0x00}, reply));   // 38400
    EXPECT_EQ(z40client::kAck, reply.m_nType);
    EXPECT_TRUE(m_client.LinkQuery()) << "the link goes on after the change";
}

TEST_F(Z40SerialStackTest, AnUnboundTransportReadsAndSendsNothing)
{
    CZ40SerialStack unbound;
    uint8_t aByte[] = {0x55};
    OnCpu([&] {
        EXPECT_EQ(0, unbound.Poll());
        EXPECT_EQ(0, unbound.m_Transport.SendData(aByte, sizeof aByte));
        unbound.ConfigureDriver(&g_Comm.m_Port1Driver);
        EXPECT_EQ(0, unbound.m_Transport.SendData(aByte, 0));
    });
    TxHostWaitIdle();
    EXPECT_TRUE(m_peer0.m_sHeard.empty());
}

namespace {

constexpr uint16_t kZ40Port = 3001;

// The TCP stack on port 3001 over the network as the bring-up leaves it.
class Z40TcpStackTest : public CNetCommTest {
protected:
    void SetUp() override
    {
        CNetCommTest::SetUp();
        m_pStack = std::make_unique<CZ40TcpStack>();
        StartNet([this] { m_nBound = m_pStack->ConfigureDriver(kZ40Port); });
        ASSERT_EQ(0, m_nBound);
    }
    void TearDown() override
    {
        g_Enet.SetAuthentication(false);
        CNetCommTest::TearDown();
        m_pStack.reset();
    }
    // A connected client channel; the server thread has accepted it.
    std::unique_ptr<z40client::CFdChannel> Connect()
    {
        auto pChannel = std::make_unique<z40client::CFdChannel>(z40client::ConnectTcp(uint16_t(Port(kZ40Port))));
        EXPECT_GE(pChannel->Fd(), 0);
        EXPECT_TRUE(nettest::WaitOnCpu([] { return server_thread_array[0].m_nConnected == 1; }));
        return pChannel;
    }
    void WaitDisconnected()
    {
        EXPECT_TRUE(nettest::WaitOnCpu([] { return server_thread_array[0].m_nConnected == 0; }));
    }

    std::unique_ptr<CZ40TcpStack> m_pStack;
    int m_nBound = -1;
};

}  // namespace

// True when the client's J4 request is refused for want of a login (0x80, 25, the code).
bool RefusedForLogin(CClient& client)
{
    Bytes reply;
    (void)client.J4(z40client::kJ4RunningMessageName, 0, {}, &reply);
    return reply.size() == 8 && reply[1] == CZ40ApplicationLayer::kUnAuthenticated &&
           reply[2] == z40client::kJ4RunningMessageName;
}

TEST_F(Z40TcpStackTest, TheNextPeerGetsItsOwnAnswerNotThePreviousPeersStoredReply)
{
    {
        auto pChannel = Connect();
        CClient first(*pChannel);
        Bytes record;
        ASSERT_TRUE(first.Status(record));   // tag 0x00; its 128-byte reply is the stored frame
    }
    WaitDisconnected();
    auto pChannel = Connect();
    CClient next(*pChannel);
    Bytes reply;
    // The same first tag: taken for a repeat, it would be answered with the status record.
    EXPECT_EQ(0, next.J4(z40client::kJ4CloseAuthentication, 0, {}, &reply));
    EXPECT_EQ(8u, reply.size());
}

TEST_F(Z40TcpStackTest, ALoginDoesNotCarryOverToTheNextConnection)
{
    CZ40LinkSettings settings;
    settings.m_nAddress = 1;
    settings.m_bAuthentication = true;
    OnCpu([&] {
        g_Enet.SetAuthentication(true);
        g_Enet.SetWebPassword("secret");
        m_pStack->ConfigureLink(settings);
    });
    {
        auto pChannel = Connect();
        CClient first(*pChannel);
        EXPECT_TRUE(RefusedForLogin(first));
        ASSERT_EQ(0, first.Login(1, 60, "secret"));
        EXPECT_FALSE(RefusedForLogin(first));
    }
    WaitDisconnected();
    auto pChannel = Connect();
    CClient next(*pChannel);
    EXPECT_TRUE(RefusedForLogin(next)) << "the next peer must log in itself";
}

TEST_F(Z40TcpStackTest, TheClientsLoginIsTheOneTheSignChecks)
{
    struct Case { const char* name; const char* configured; uint8_t method; uint16_t timeout; const char* sent; int code; };
    const Case kCases[] = {
        {"digest", "secret", 1, 60, "secret", CZ40ApplicationLayer::kJ4Done},
        {"digest of a wrong password", "secret", 1, 60, "secreT", CZ40ApplicationLayer::kJ4LoginRefused},
        {"the buffer itself", "secret", 3, 60, "secret", CZ40ApplicationLayer::kJ4Done},
        {"a password beyond ASCII", "p\xC3\xA4ss\xE2\x82\xAC", 1, 60, "p\xC3\xA4ss\xE2\x82\xAC",
         CZ40ApplicationLayer::kJ4Done},
        {"zero time-out", "secret", 1, 0, "secret", CZ40ApplicationLayer::kJ4ZeroTimeout},
    };
    CZ40LinkSettings settings;
    settings.m_nAddress = 1;
    settings.m_bAuthentication = true;
    OnCpu([&] {
        g_Enet.SetAuthentication(true);
        m_pStack->ConfigureLink(settings);
    });
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OnCpu([&] { g_Enet.SetWebPassword(c.configured); });
        auto pChannel = Connect();
        CClient client(*pChannel);
        EXPECT_EQ(c.code, client.Login(c.method, c.timeout, c.sent));
        EXPECT_EQ(c.code != CZ40ApplicationLayer::kJ4Done, RefusedForLogin(client));
        pChannel.reset();
        WaitDisconnected();
    }
}
