// tests/platform/monitor/console_test.cpp: mirrors platform/monitor/console.cpp and
// console_printf.cpp: the output hook, the printf service and the standard-input queue, with
// no kernel running (nothing may wait).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/monitor/console.h"
#include "tests/platform/monitor/console_test_support.h"

TEST(Console, PrintfWritesThroughTheHook)
{
    CConsoleCapture capture;
    EXPECT_EQ(14, MonConsolePrintf("%s=%d\n", "IPADD", 1234567));
    EXPECT_EQ("IPADD=1234567\n", capture.Take());
    EXPECT_EQ('\n', MonPutchar('\n'));   // written as it is, no CR added
    EXPECT_EQ(0xE9, MonPutchar(char(0xE9)));
    EXPECT_EQ("\n\xE9", capture.Take());
}

TEST(Console, PrintfOfAnyLengthArrivesWhole)
{
    CConsoleCapture capture;
    const std::string sLong(1000, 'r');
    EXPECT_EQ(1003, MonConsolePrintf("<%s>\n", sLong.c_str()));
    EXPECT_EQ("<" + sLong + ">\n", capture.Take());
}

TEST(Console, PrintfRefusesTooManyValuesAndStopsAtAMissingOne)
{
    CConsoleCapture capture;
    const intptr_t aValues[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(-1, MonPrintfValues("%d", 13, aValues));
    EXPECT_EQ("", capture.Take());
    EXPECT_EQ(15, MonPrintfValues("%d%d%d%d%d%d%d%d%d%d%d%d", 12, aValues));
    EXPECT_EQ("123456789101112", capture.Take());
    EXPECT_EQ(-1, MonPrintfValues("a=%d b=%d\n", 1, aValues));
    EXPECT_EQ("a=1 b=", capture.Take());
    EXPECT_EQ(-1, MonPrintfValues(nullptr, 0, nullptr));
    EXPECT_EQ("", capture.Take());
}

TEST(Console, HookCanBeRemovedThroughTheMonitorEntry)
{
    CConsoleCapture capture;
    EXPECT_EQ(0, MonitorEntry(MON_COM_CONSOLE_HOOK, 0, 0, 0));   // removed: output to the device
    CStubUart uart0;
    ASSERT_EQ(1, BusAttach(uart16550::kUart0Base, uart16550::kWindowSize, &uart0));
    MonConsoleSelect(EConsoleDevice::Uart0);
    MonPutchar('a');
    capture.Install();
    MonPutchar('b');   // with a hook, only the hook sees it
    EXPECT_EQ("a", uart0.m_sSent);
    EXPECT_EQ("b", capture.Take());
    BusDetach(&uart0);
}

TEST(Console, StandardInputQueueIsBoundedAndEnds)
{
    CConsoleCapture capture;
    EXPECT_EQ(0, MonGotachar());
    EXPECT_EQ(-1, MonGetchar());   // no kernel: no waiting
    std::vector<uint8_t> aBytes(kConsoleInputQueueSize + 10);
    for (size_t i = 0; i < aBytes.size(); ++i)
        aBytes[i] = uint8_t(i);
    EXPECT_EQ(kConsoleInputQueueSize, ConsoleQueueInput(aBytes.data(), int(aBytes.size())));
    EXPECT_EQ(0, ConsoleQueueInput(aBytes.data(), 1));   // full: the rest is offered again later
    EXPECT_EQ(1, MonGotachar());
    EXPECT_EQ(0, MonGetchar());
    EXPECT_EQ(1, MonGetchar());
    EXPECT_EQ(1, ConsoleQueueInput(&aBytes[kConsoleInputQueueSize], 1));   // room for one again
    for (int i = 2; i < kConsoleInputQueueSize; ++i)
        ASSERT_EQ(i & 0xFF, MonGetchar()) << i;
    EXPECT_EQ(kConsoleInputQueueSize & 0xFF, MonGetchar());   // order kept across the wrap
    EXPECT_FALSE(ConsoleInputHasEnded());
    ConsoleInputEnded();
    EXPECT_TRUE(ConsoleInputHasEnded());
    EXPECT_EQ(-1, MonGetchar());
}
