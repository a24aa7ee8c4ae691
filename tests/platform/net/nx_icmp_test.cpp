// tests/platform/net/nx_icmp_test.cpp: mirrors platform/net/nx_icmp.cpp on virtual time: an
// echo request from the network is answered only by an instance with ICMP on and the address it
// names; a ping from the firmware gets its data back from an answering host, and waits out its
// time for one that does not answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/nx_icmp.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"

using rtos_test::CKernelTest;
using rtos_test::OnCpu;

namespace {

// Each test brings up a kernel with the IP instance in s_net, with ICMP on or off, and then acts
// from one of two sides. Pings run in the thread body handed to StartIp, because they may block.
// Echo requests from the network go in through OnCpu, once WaitForAll has seen the body finish.
// s_net is static and created again at each bring-up, so a test that calls StartIp twice stops the
// first kernel with TxHostStop.
constexpr UINT kBodyPriority = 10;
constexpr ULONG kOwnAddress = IP_ADDRESS(10, 1, 2, 3);
constexpr ULONG kRouter = IP_ADDRESS(10, 1, 2, 1);
constexpr ULONG kPingWait = 300;

nettest::CTestIp<8 * 1700> s_net;

class NxIcmpTest : public CKernelTest {
protected:
    void TearDown() override
    {
        // The answering host is set outside the kernel's bring-up, so it is put back here; left
        // on, the router would also answer in the silent-host test.
        CKernelTest::TearDown();
        NxIcmpSetNetworkHost(kRouter, false);
    }
    void StartIp(bool bIcmp, std::function<void()> fnBody = [] {})
    {
        Start({{kBodyPriority, std::move(fnBody)}}, rtos_test::EMode::Manual, [bIcmp] {
            s_net.Create(kOwnAddress, 0xFFFFFF00);
            if (bIcmp) {
                ASSERT_EQ(NX_SUCCESS, nx_icmp_enable(&s_net.m_Ip));
            }
        });
    }
};

}  // namespace

TEST_F(NxIcmpTest, EchoFromTheNetworkIsAnsweredOnlyWithIcmpOn)
{
    struct Case { const char* name; bool icmp; ULONG address; int answered; };
    const Case kCases[] = {
        {"on, own address", true, kOwnAddress, 1},
        {"on, another address", true, IP_ADDRESS(10, 1, 2, 4), 0},
        {"on, address 0", true, 0, 0},
        {"off, own address", false, kOwnAddress, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StartIp(c.icmp);
        ASSERT_TRUE(WaitForAll());
        // No case expects -1, so a call that never ran cannot pass for "no answer".
        int nAnswered = -1;
        OnCpu([&] { nAnswered = NxIcmpEchoFromNetwork(c.address); });
        EXPECT_EQ(c.answered, nAnswered);
        TxHostStop();
    }
}

TEST_F(NxIcmpTest, EnableTwiceIsRefusedAndANewBringUpStartsWithIcmpOff)
{
    // The first enable was made in StartIp's setup, so this one is the second.
    StartIp(true, [] { EXPECT_EQ(NX_ALREADY_ENABLED, nx_icmp_enable(&s_net.m_Ip)); });
    ASSERT_TRUE(WaitForAll());
    TxHostStop();
    StartIp(false);
    ASSERT_TRUE(WaitForAll());
    int nAnswered = -1;
    OnCpu([&] { nAnswered = NxIcmpEchoFromNetwork(kOwnAddress); });
    EXPECT_EQ(0, nAnswered);
}

TEST_F(NxIcmpTest, PingGetsItsDataBackFromAnAnsweringHost)
{
    NxIcmpSetNetworkHost(kRouter, true);
    StartIp(true, [] {
        static const char kData[] = "ABCDEFGHIJ";
        NX_PACKET* pReply = nullptr;
        // sizeof kData is 11 with the closing zero; minus one, the ping carries the 10 letters
        // that the comparison below expects back.
        ASSERT_EQ(NX_SUCCESS, nx_icmp_ping(&s_net.m_Ip, kRouter, kData, sizeof kData - 1, &pReply, kPingWait));
        ASSERT_NE(nullptr, pReply);
        EXPECT_EQ(std::string(kData), std::string(reinterpret_cast<char*>(pReply->nx_packet_prepend_ptr),
                                                  pReply->nx_packet_length));
        EXPECT_EQ(NX_SUCCESS, nx_packet_release(pReply));
        // The instance answers itself too.
        ASSERT_EQ(NX_SUCCESS, nx_icmp_ping(&s_net.m_Ip, kOwnAddress, kData, 1, &pReply, kPingWait));
        EXPECT_EQ(NX_SUCCESS, nx_packet_release(pReply));
    });
    ASSERT_TRUE(WaitForAll());
}

TEST_F(NxIcmpTest, PingOfASilentHostWaitsOutItsTime)
{
    StartIp(true, [] {
        NX_PACKET* pReply = nullptr;
        const ULONG nStart = tx_time_get();
        EXPECT_EQ(NX_NO_RESPONSE, nx_icmp_ping(&s_net.m_Ip, kRouter, "x", 1, &pReply, kPingWait));
        // Time is virtual, so the wait can be checked as exactly 300 ticks.
        EXPECT_EQ(kPingWait, tx_time_get() - nStart);
        EXPECT_EQ(nullptr, pReply);
    });
    ASSERT_TRUE(WaitForAll());
}

TEST_F(NxIcmpTest, PingWithIcmpOffIsRefused)
{
    StartIp(false, [] {
        NX_PACKET* pReply = nullptr;
        // The own address answers when ICMP is on, so a missing host cannot be the cause of this
        // refusal.
        EXPECT_EQ(NX_NOT_ENABLED, nx_icmp_ping(&s_net.m_Ip, kOwnAddress, "x", 1, &pReply, kPingWait));
    });
    ASSERT_TRUE(WaitForAll());
}
