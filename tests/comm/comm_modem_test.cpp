// tests/comm/comm_modem_test.cpp: mirrors comm/CommModem.cpp with a scripted peer on serial port
// 1: the serial radio's four carriage returns, the modem's echo of "AT", a silent or a foreign
// peer; the modem's initialisation (echo, answer, carrier) and the comm thread's re-initialisation
// after a carrier loss, which backs off instead of running on every pass.
#include <gtest/gtest.h>

#include <string>

#include "platform/board/board_regs.h"
#include "tests/comm/comm_test_support.h"
#include "tests/support/log_reader.h"

using namespace commtest;

namespace {

constexpr char kInitString[] = "AT&F&D0&C0&K0V0S0=1&W0\r";

int Count(const std::string& sText, const std::string& sPart)
{
    int n = 0;
    for (size_t i = sText.find(sPart); i != std::string::npos; i = sText.find(sPart, i + 1))
        ++n;
    return n;
}

class CommModemTest : public CCommTest {
protected:
    static int CaptureConsole(int c)
    {
        s_sConsole += char(c);
        return c;
    }
    static inline std::string s_sConsole;
};

}  // namespace

TEST_F(CommModemTest, DetectionTellsARadioAModemAndNothing)
{
    struct Case {
        const char* name;
        bool echo;
        std::string trigger, answer;
        int radio, modem;
        std::string heard;
    };
    const Case kCases[] = {
        {"a radio answers four carriage returns", false, "+C\r", "OK\rA\rB\rC\r", 1, 0, "+C\rATE\r"},
        {"three are not a radio; silence is no modem", false, "+C\r", "OK\rA\rB\r", 0, 0, "+C\rAT\r\n"},
        // (the comm thread then initialises it: it must answer that too to stay a modem)
        {"a modem echoes AT", true, "&W0\r", "0\r", 0, 1, "+C\rAT\r"},
        {"a peer that answers something else is no modem", false, "A", "X", 0, 0, "+C\rA\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_peer0.m_bEcho = c.echo;
        if (!c.trigger.empty())
            m_peer0.Answer(c.trigger, c.answer);
        Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });   // switch 1: detection at start-up
        EXPECT_EQ(c.radio, g_Comm.m_bSerialRadio);
        EXPECT_EQ(c.modem, g_Comm.m_bModem);
        EXPECT_EQ(c.radio ? 1 : 128, g_Comm.GetZ40Multiplier());
        EXPECT_EQ(c.heard, c.echo ? m_peer0.m_sHeard.substr(0, c.heard.size()) : m_peer0.m_sHeard);
        EXPECT_EQ(c.radio, CountLogEntries(10, "Comm: Serial Radio Detected"));
        EXPECT_EQ(EConsoleDevice::StdIo, MonConsoleDevice());   // the console is back where it was
    }
}

TEST_F(CommModemTest, NoDetectionAtOtherAddresses)
{
    BoardSetAddressSwitch(5);
    m_peer0.m_bEcho = true;
    Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });
    EXPECT_EQ("", m_peer0.m_sHeard);
    EXPECT_EQ(0, g_Comm.m_bModem);
}

TEST_F(CommModemTest, InitialisationNeedsTheEchoTheAnswerAndTheCarrier)
{
    struct Case {
        const char* name;
        bool echo, answer;
        uint8_t lines;
        int result, modem;
        uint8_t entryType;
        const char* console;
    };
    const Case kCases[] = {
        {"echo, answer, carrier", true, true, kCarrier, 1, 1, CCommEntry::MODEM, "Modem Initialized\n\r"},
        {"no echo", false, false, kCarrier, 0, 0, CCommEntry::DIRECT, ""},
        {"no answer: failed, but a modem port", true, false, kCarrier, 1, 0, CCommEntry::MODEM, "Modem Init Failed\n\r"},
        {"answer without carrier", true, true, 0, 0, 0, CCommEntry::DIRECT, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_peer0.m_bEcho = c.echo;
        if (c.answer)
            m_peer0.Answer("&W0\r", "0\r");
        m_uart0.SetModemLines(c.lines);
        s_sConsole.clear();
        int nResult = -1;
        Start(nullptr, [&nResult] {
            ASSERT_EQ(1, g_Comm.m_Port1Driver.Initialize(0, 19200, 8, 0x1121, 65535));
            g_Comm.m_Port1Driver.StartReceiving();
            (void)MonSetConsoleHook(&CaptureConsole);
            nResult = g_Comm.InitModem(false);
            (void)MonSetConsoleHook(nullptr);
        });
        ASSERT_TRUE(ThreadDone());
        EXPECT_EQ(c.result, nResult);
        EXPECT_EQ(c.modem, g_Comm.m_bModem);
        EXPECT_EQ(c.entryType, g_Comm.GetEntry(0)->m_nType);
        EXPECT_EQ(c.echo ? std::string(kInitString) : std::string(1, kInitString[0]), m_peer0.m_sHeard);
        EXPECT_NE(std::string::npos, s_sConsole.find(c.console));
        if (c.echo) {
            EXPECT_EQ(0u, s_sConsole.find(kInitString));   // each echo shown as it came
        }
    }
}

TEST_F(CommModemTest, ALostCarrierIsRetriedButNotOnEveryPass)
{
    m_peer0.m_bEcho = true;
    m_peer0.Answer("&W0\r", "0\r");
    Start([] { ASSERT_EQ(1, g_Comm.Initialize()); });
    ASSERT_EQ(1, g_Comm.m_bModem);   // found at start-up; the comm thread then initialises it
    ASSERT_TRUE(AdvanceUntil([this] { return Count(m_peer0.m_sHeard, kInitString) == 1; }, 10));
    EXPECT_NE(0, BoardCs3Latch() & boardregs::kCs3ModemControl);   // the control line ends high
    EXPECT_EQ(CCommEntry::MODEM, g_Comm.GetEntry(0)->m_nType);

    OnCpu([this] { m_uart0.SetModemLines(0); });
    ASSERT_TRUE(AdvanceUntil([this] { return Count(m_peer0.m_sHeard, kInitString) == 2; }, 1100));
    TxHostAdvance(CComm::kModemRetryTicks / 2);
    EXPECT_EQ(2, Count(m_peer0.m_sHeard, kInitString));
    EXPECT_TRUE(AdvanceUntil([this] { return Count(m_peer0.m_sHeard, kInitString) == 3; }, CComm::kModemRetryTicks));

    OnCpu([this] { m_uart0.SetModemLines(kCarrier); });
    TxHostAdvance(3 * CComm::kModemRetryTicks);
    EXPECT_EQ(3, Count(m_peer0.m_sHeard, kInitString));   // the carrier is back: no more
}
