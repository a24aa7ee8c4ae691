// tests/platform/monitor/console_host_test.cpp: mirrors platform/monitor/console_host.cpp, with a
// pipe in place of standard input and the RTOS running, called as the pump thread calls it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/monitor/console.h"
#include "platform/monitor/console_host.h"
#include "platform/rtos/tx_host.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// Connects a pipe to descriptor 0 and follows bytes from there into the console's queue. Write
// puts text into the pipe, ConsoleHostPumpInput moves it on, and Drain empties the queue in
// interrupt context. The tests call the pump themselves, so each step happens in a fixed order and
// its result code can be checked.
class ConsoleHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, pipe(m_aPipe));
        // Kept so that TearDown can give the rest of the process its own standard input back.
        m_nSavedStdin = dup(STDIN_FILENO);
        ASSERT_EQ(STDIN_FILENO, dup2(m_aPipe[0], STDIN_FILENO));
        TxHostStart(TxHostOptions(), [](void*) {});
    }
    void TearDown() override
    {
        TxHostStop();
        dup2(m_nSavedStdin, STDIN_FILENO);
        close(m_nSavedStdin);
        close(m_aPipe[0]);
        // CloseWriter leaves -1 here, so a descriptor that is already closed is not closed a
        // second time.
        if (m_aPipe[1] >= 0)
            close(m_aPipe[1]);
    }

    void Write(const std::string& s) { ASSERT_EQ(ssize_t(s.size()), write(m_aPipe[1], s.data(), s.size())); }
    // This is the pipe's only write end, so once the remaining bytes are read the reader sees end
    // of file.
    void CloseWriter()
    {
        close(m_aPipe[1]);
        m_aPipe[1] = -1;
    }
    // Everything the console's queue holds, read on the CPU.
    static std::string Drain()
    {
        std::string s;
        TxHostCallInInterrupt([](void* p) {
            while (MonGotachar())
                *static_cast<std::string*>(p) += char(MonGetchar());
        }, &s);
        return s;
    }

    CConsoleCapture m_capture;
    int m_aPipe[2] = {-1, -1};
    int m_nSavedStdin = -1;
};

}  // namespace

TEST_F(ConsoleHostTest, HandsInputToTheQueueAndTellsTheEnd)
{
    Write("ls\r");
    EXPECT_EQ(kConsoleInputMore, ConsoleHostPumpInput());
    EXPECT_EQ("ls\r", Drain());
    CloseWriter();
    EXPECT_EQ(kConsoleInputEnded, ConsoleHostPumpInput());
    bool bEnded = false;
    TxHostCallInInterrupt([](void* p) { *static_cast<bool*>(p) = ConsoleInputHasEnded(); }, &bEnded);
    EXPECT_TRUE(bEnded);
}

TEST_F(ConsoleHostTest, FullQueueKeepsTheBytesInOrder)
{
    std::string sSent;
    for (int i = 0; i < kConsoleInputQueueSize + 700; ++i)
        sSent += char('a' + i % 26);
    // Nothing reads yet, so the whole text must fit in the pipe's buffer or this write would
    // block.
    Write(sSent);
    int nResult = kConsoleInputMore;
    // The test does not depend on how many bytes one call moves. The limit of 100 calls ends the
    // loop even if the queue never reports full.
    for (int nCalls = 0; nCalls < 100 && nResult == kConsoleInputMore; ++nCalls)
        nResult = ConsoleHostPumpInput();
    EXPECT_EQ(kConsoleInputQueueFull, nResult);
    std::string sGot = Drain();
    EXPECT_EQ(sSent.substr(0, kConsoleInputQueueSize), sGot);
    EXPECT_EQ(kConsoleInputMore, ConsoleHostPumpInput());   // the kept bytes first, then the rest
    sGot += Drain();
    EXPECT_EQ(sSent, sGot);
}
