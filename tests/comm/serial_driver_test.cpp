// tests/comm/serial_driver_test.cpp: mirrors comm/J4SerialDriver.cpp on the 16550 model: the
// transmitter interrupt's 15-byte bursts and the line envelope around a transmission (RTS, the
// line driver on the chip-select-3 latch, transmitter idle), the receive interrupt that wakes the
// comm thread even when the ring is full, and bytes moved by interrupt end to end.
#include <gtest/gtest.h>

#include "platform/board/board_regs.h"
#include "tests/comm/comm_test_support.h"

using namespace commtest;
using namespace uart16550;

namespace {

class SerialDriverTest : public CCommTest {
protected:
    CJ4SerialDriver& Driver() { return g_Comm.m_Port1Driver; }
    bool LineDriverOn() { return (BoardCs3Latch() & boardregs::kCs3LineDriverEnable) != 0; }
    bool RtsOn() { return (m_uart0.Mcr() & kMcrRts) != 0; }
};

}  // namespace

TEST_F(SerialDriverTest, TwentyBytesGoOutFifteenThenFiveInsideTheLineEnvelope)
{
    Start([] { ASSERT_EQ(1, g_Comm.m_Port1Driver.Initialize(0, 19200, 8, 0x1121, 65535)); });
    BoardInstallHandlers(nullptr, nullptr);   // the test calls the transmitter interrupt itself
    OnCpu([this] {
        for (char c = 'a'; c < 'a' + 20; ++c)
            (void)Driver().WriteChar(uint8_t(c));
    });
    EXPECT_TRUE(m_uart0.Ier() & kIerThrEmpty);
    EXPECT_FALSE(LineDriverOn());
    EXPECT_FALSE(RtsOn());   // RTS is off from Initialize on

    // Each row: one transmitter interrupt, then what went out and the line's state.
    struct Step { const char* name; const char* sent; bool lineDriver, rts, idle, thrInterrupt; };
    const Step kSteps[] = {
        {"first burst", "abcdefghijklmno", true, false, false, true},
        {"the rest", "abcdefghijklmnopqrst", true, false, false, true},
        {"ring empty: the transmission ends", "abcdefghijklmnopqrst", false, true, true, false},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        OnCpu([this] { Driver().TxIsr(); });
        EXPECT_EQ(step.sent, m_peer0.m_sHeard);
        EXPECT_EQ(step.lineDriver, LineDriverOn());
        EXPECT_EQ(step.rts, RtsOn());
        EXPECT_EQ(step.idle, Driver().TxIdle() == 1);
        EXPECT_EQ(step.thrInterrupt, (m_uart0.Ier() & kIerThrEmpty) != 0);
    }
}

TEST_F(SerialDriverTest, AReceivedByteWakesTheCommThreadEvenWhenTheRingIsFull)
{
    Start([] {
        ASSERT_EQ(TX_SUCCESS, tx_event_flags_create(&g_Comm.m_RxEvent, "RX_EVENT_FLAGS"));
        g_Comm.m_Port1Driver.SetRxEvent(&g_Comm.m_RxEvent);
        ASSERT_EQ(1, g_Comm.m_Port1Driver.Initialize(0, 19200, 8, 0x1121, 2));
    });
    for (uint8_t c : {'x', 'y', 'z'}) {
        ULONG nFlags = 0;
        OnCpu([&] {
            (void)tx_event_flags_get(&g_Comm.m_RxEvent, kRxEventFlag, TX_OR_CLEAR, &nFlags, TX_NO_WAIT);
            Driver().RxIsr(c);
            (void)tx_event_flags_get(&g_Comm.m_RxEvent, kRxEventFlag, TX_OR_CLEAR, &nFlags, TX_NO_WAIT);
        });
        EXPECT_EQ(kRxEventFlag, nFlags) << c;
    }
    EXPECT_EQ(1u, Driver().RxDropped());
    EXPECT_EQ(0u, Driver().GetRxFree());
}

TEST_F(SerialDriverTest, BytesMoveByInterruptBothWays)
{
    Start([] {
        ASSERT_EQ(1, g_Comm.m_Port1Driver.Initialize(0, 19200, 8, 0x1121, 65535));
        g_Comm.m_Port1Driver.StartReceiving();
    });
    m_peer0.Say("hello");
    TxHostWaitIdle();
    std::string sRead;
    OnCpu([&] {
        int c = 0;
        do {
            (void)Driver().ReadChar(&c);
            if (c >= 0)
                sRead += char(c);
        } while (c >= 0);
        Driver().WriteString("a longer reply than one burst of fifteen");
    });
    TxHostWaitIdle();
    EXPECT_EQ("hello", sRead);
    EXPECT_EQ("a longer reply than one burst of fifteen", m_peer0.m_sHeard);
    EXPECT_EQ(1, Driver().TxIdle());
    EXPECT_FALSE(LineDriverOn());   // released after the last byte
}
