// tests/platform/monitor/console_thread_test.cpp: mirrors platform/monitor/console_thread.cpp and
// the waiting side of console.cpp, on the RTOS in virtual time: MonGetchar in a thread, in
// interrupt context, and the interactive console thread reading standard input's queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/monitor/console.h"
#include "platform/monitor/environment.h"
#include "platform/monitor/interpreter.h"
#include "platform/rtos/tx_host.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// Standard input's bytes as the host half hands them over: in interrupt context.
void Type(const std::string& sText)
{
    struct CText { const std::string* m_pText; int m_nTaken; } text = {&sText, 0};
    TxHostCallInInterrupt([](void* p) {
        CText& t = *static_cast<CText*>(p);
        t.m_nTaken = ConsoleQueueInput(reinterpret_cast<const uint8_t*>(t.m_pText->data()), int(t.m_pText->size()));
    }, &text);
    ASSERT_EQ(int(sText.size()), text.m_nTaken);
}

void OnCpu(void (*pfn)(void)) { TxHostCallInInterrupt([](void* p) { reinterpret_cast<void (*)(void)>(p)(); }, reinterpret_cast<void*>(pfn)); }

// ---- MonGetchar ----

int s_nGot = 0;
TX_THREAD s_reader;
alignas(16) uint8_t s_aReaderStack[8192];

void ReaderEntry(ULONG)
{
    s_nGot = MonGetchar();
}

class ConsoleWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_nGot = 0;
        TxHostStart(TxHostOptions(), [](void*) {
            ASSERT_EQ(TX_SUCCESS, tx_thread_create(&s_reader, "reader", &ReaderEntry, 0, s_aReaderStack,
                                                   sizeof s_aReaderStack, 10, 10, TX_NO_TIME_SLICE, TX_AUTO_START));
        });
    }
    void TearDown() override { TxHostStop(); }

    CConsoleCapture m_capture;
};

}  // namespace

TEST_F(ConsoleWaitTest, GetcharWaitsTickByTickForInput)
{
    TxHostAdvance(100);
    EXPECT_EQ(0, s_nGot);   // still waiting
    Type("q");
    TxHostAdvance(1);
    EXPECT_EQ('q', s_nGot);
}

TEST_F(ConsoleWaitTest, GetcharGivesUpWhenInputEnds)
{
    TxHostAdvance(10);
    OnCpu(&ConsoleInputEnded);
    TxHostAdvance(1);
    EXPECT_EQ(-1, s_nGot);
}

TEST_F(ConsoleWaitTest, GetcharNeverWaitsInInterruptContext)
{
    static int s_nInInterrupt = 0;
    OnCpu([] { s_nInInterrupt = MonGetchar(); });
    EXPECT_EQ(-1, s_nInInterrupt);
    Type("a");
    OnCpu([] { s_nInInterrupt = MonGetchar(); });
    EXPECT_EQ('a', s_nInInterrupt);
}

namespace {

// ---- the console thread ----

class ConsoleThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonEnvClear();
        MonInterpreterReset();
        TxHostStart(TxHostOptions(), [](void*) { MonConsoleStart(); });
        TxHostAdvance(1);
    }
    void TearDown() override
    {
        TxHostStop();
        MonEnvClear();
    }

    CConsoleCapture m_capture;
};

}  // namespace

TEST_F(ConsoleThreadTest, PromptsEditsAndRunsLines)
{
    EXPECT_EQ("uMON>", m_capture.Take());
    Type("set A 1\r\n");
    TxHostAdvance(2);
    EXPECT_EQ("set A 1\r\nuMON>", m_capture.Take());
    EXPECT_STREQ("1", MonGetenv("A"));
    Type("nosu");
    TxHostAdvance(2);
    Type("x\bch\r");   // a line typed in two pieces, with a correction
    TxHostAdvance(2);
    EXPECT_EQ("nosux\b \bch\r\nCommand not found: nosuch\nuMON>", m_capture.Take());
}

TEST_F(ConsoleThreadTest, LeavesAUartAloneAndComesBack)
{
    CStubUart uart1;
    ASSERT_EQ(1, BusAttach(uart16550::kUart1Base, uart16550::kWindowSize, &uart1));
    m_capture.Take();
    OnCpu([] { MonConsoleSelect(EConsoleDevice::Uart1); });
    m_capture.Remove();
    uart1.m_aReceive = {'x'};
    Type("set B 2\r");
    TxHostAdvance(200);
    EXPECT_EQ("", uart1.m_sSent);              // no prompt, no echo on the firmware's UART
    EXPECT_EQ(1u, uart1.m_aReceive.size());    // its input is the firmware's
    EXPECT_EQ(nullptr, MonGetenv("B"));        // standard input waits meanwhile

    m_capture.Install();
    OnCpu([] { MonConsoleSelect(EConsoleDevice::StdIo); });
    TxHostAdvance(100);
    EXPECT_EQ("uMON>set B 2\r\nuMON>", m_capture.Take());
    EXPECT_STREQ("2", MonGetenv("B"));
    BusDetach(&uart1);
}

TEST_F(ConsoleThreadTest, EndsWithStandardInput)
{
    Type("set C 3\r");
    OnCpu(&ConsoleInputEnded);
    TxHostAdvance(10);
    EXPECT_STREQ("3", MonGetenv("C"));   // what was typed before the end still runs
    EXPECT_EQ("uMON>set C 3\r\nuMON>", m_capture.Take());
    Type("set D 4\r");   // cannot happen after the end; shows that nobody reads any more
    TxHostAdvance(100);
    EXPECT_EQ("", m_capture.Take());
    EXPECT_EQ(nullptr, MonGetenv("D"));
}
