// tests/comm/enet_fixture.h: what the tests of the network's bring-up share: a fresh g_Enet on an
// empty environment, the loopback addresses, a comm thread with "byte pool 0" big enough for
// the network, and the port table's Z40 TCP and ERTD UDP entries bound to echo stacks.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "comm/J4Enet.h"
#include "core/J4XMLParser.h"
#include "platform/monitor/environment.h"
#include "tests/comm/comm_test_support.h"
#include "tests/platform/net/loopback_client.h"

namespace commtest {

class CEnetTest : public CNetCommTest {
protected:
    void SetUp() override
    {
        CNetCommTest::SetUp();
        ResetEnet();
    }
    static void ResetEnet(void)
    {
        MonEnvClear();
        g_Enet.~CJ4Enet();
        new (&g_Enet) CJ4Enet();
    }
    // The addresses of a sign alone on loopback: 127.0.0.1/8 with 127.0.0.2 as its gateway.
    static void SetLoopbackAddresses(void)
    {
        ASSERT_EQ(0, mon_setenv("IPADD", "127.0.0.1"));
        ASSERT_EQ(0, mon_setenv("NETMASK", "255.0.0.0"));
        ASSERT_EQ(0, mon_setenv("GIPADD", "127.0.0.2"));
    }
    // Runs fnThread as the comm thread; bBigPool gives "byte pool 0" room for the network.
    void RunOnCommThread(const std::function<void()>& fnThread, bool bBigPool = true)
    {
        Start(
            [bBigPool] {
                ASSERT_EQ(TX_SUCCESS, tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT));
                ASSERT_EQ(TX_SUCCESS, tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT));
                if (bBigPool) {
                    ASSERT_EQ(TX_SUCCESS, tx_byte_pool_delete(&g_BytePool));
                    ASSERT_EQ(TX_SUCCESS,
                              tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aNetPool, sizeof s_aNetPool));
                }
            },
            fnThread);
        ASSERT_TRUE(ThreadDone());
    }
    // The comm thread's first act with a Z40 TCP and an ERTD UDP entry bound to the echo stacks.
    void BringUpWithPorts(void)
    {
        CCommStacks stacks;
        stacks.m_pZ40Tcp = &m_Tcp;
        stacks.m_pErtdUdp = &m_Udp;
        g_Comm.AttachStacks(stacks);
        const CCommEntry tcpEntry(CCommEntry::TCPIP, kZ40Port, 0, CCommEntry::Z40);
        const CCommEntry udpEntry(CCommEntry::UDPIP, kErtdPort, 0, CCommEntry::RTD);
        ASSERT_EQ(1, g_Comm.AddEntry(&tcpEntry));
        ASSERT_EQ(1, g_Comm.AddEntry(&udpEntry));
        RunOnCommThread([] { g_Comm.InitPorts(); });
    }
    // Whether the Z40 TCP service and the UDP service echo.
    void ExpectServicesAnswer(const char* pWhat)
    {
        SCOPED_TRACE(pWhat);
        nettest::CTcpClient z40;
        ASSERT_TRUE(z40.Connect(Port(kZ40Port)));
        z40.Send("over tcp");
        EXPECT_EQ("over tcp", z40.Receive(8));
        nettest::CUdpClient peer;
        peer.SendTo(Port(kErtdPort), "over udp");
        EXPECT_EQ("over udp", peer.Receive());
    }

    static constexpr int kZ40Port = 3001;
    static constexpr int kErtdPort = 3002;
    // Torn down after the network and the kernel (the fixture's TearDown): no server thread
    // touches them once they go.
    CEchoTcpStack m_Tcp;
    CEchoUdpStack m_Udp;

private:
    alignas(16) static inline uint8_t s_aNetPool[512 * 1024];   // "byte pool 0" with room for the stack block
};

}  // namespace commtest
