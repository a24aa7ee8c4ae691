// tests/comm/comm_thread_test.cpp: mirrors comm/Comm.cpp's comm thread: a byte on either UART
// reaches the stack bound to that port through the receive interrupt and "RX_EVENT_FLAGS", and the
// stack's reply goes back out of the same UART; a port whose stack does not read overruns its ring
// (counted) while the other port is served on.
#include <gtest/gtest.h>

#include <string>

#include "tests/comm/comm_test_support.h"

using namespace commtest;

namespace {

class CommThreadTest : public CCommTest {
protected:
    void SetUp() override
    {
        CCommTest::SetUp();
        BoardSetAddressSwitch(5);   // no radio or modem detection
    }
    // Offers s to the UART until the line took all of it, letting the CPU drain it.
    void Flood(CScriptedPeer& peer, CUart16550& uart, size_t nBytes)
    {
        const std::string sChunk(1024, 'f');
        for (size_t nSent = 0; nSent < nBytes; nSent += sChunk.size()) {
            while (uart.PendingReceive() > CUart16550::kLineBytes - sChunk.size())
                TxHostWaitIdle();
            peer.Say(sChunk);
            TxHostWaitIdle();
        }
    }

    CEchoSerialStack m_z40, m_ertd;
    CRecordingSerialStack m_deaf;
};

}  // namespace

TEST_F(CommThreadTest, EachPortsBytesReachItsStackAndTheReplyComesBack)
{
    CCommStacks stacks;
    stacks.m_pZ40Serial = &m_z40;
    stacks.m_pErtdSerial = &m_ertd;
    g_Comm.AttachStacks(stacks);
    Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });
    m_peer0.Say("to port one");
    m_peer1.Say("to port two");
    TxHostWaitIdle();
    EXPECT_EQ("to port one", m_z40.m_Echo.m_sSeen);
    EXPECT_EQ("to port two", m_ertd.m_Echo.m_sSeen);
    EXPECT_EQ("to port one", m_peer0.m_sHeard);
    EXPECT_EQ("to port two", m_peer1.m_sHeard);
}

TEST_F(CommThreadTest, APortThatIsNotReadOverrunsItsRingAndTheOtherIsServedOn)
{
    CCommStacks stacks;
    stacks.m_pZ40Serial = &m_deaf;
    stacks.m_pErtdSerial = &m_ertd;
    g_Comm.AttachStacks(stacks);
    Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });
    Flood(m_peer0, m_uart0, 70 * 1024);
    EXPECT_EQ(0u, g_Comm.m_Port1Driver.GetRxFree());
    EXPECT_EQ(70u * 1024 - 65535, g_Comm.m_Port1Driver.RxDropped());
    m_peer1.Say("still here");
    TxHostWaitIdle();
    EXPECT_EQ("still here", m_peer1.m_sHeard);
}
