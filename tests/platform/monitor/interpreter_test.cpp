// tests/platform/monitor/interpreter_test.cpp: mirrors platform/monitor/interpreter.cpp and the
// built-in commands of interpreter_commands.cpp that need no flash (help, set, reset, idev with
// its console and baud forms).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/board/uart16550.h"
#include "platform/board/uic.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/environment.h"
#include "platform/monitor/interpreter.h"
#include "platform/monitor/monitor_stop.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// Tests the command line splitter, the lookup and running of commands, and the built-in commands
// that need no flash. Most tests walk a table of lines, run each through MonDoCommand and compare
// the result code and the captured console text. The fixture registers two firmware tables whose
// names overlap on purpose, so the order of registration decides which command runs. Firmware
// commands leave their arguments in s_aSeen, the only trace that they ran. The idev tests put UART
// models on the bus and look at what reaches them.
std::string Repeat(const std::string& s, int n)
{
    std::string sOut;
    for (int i = 0; i < n; ++i)
        sOut += s;
    return sOut;
}

// The lines of a "help" listing that list sName.
std::vector<std::string> ListedLines(const std::string& sList, const std::string& sName)
{
    std::vector<std::string> aLines;
    size_t nStart = 0;
    // Only text that ends in a line feed counts as a line; an unfinished tail is left out.
    for (size_t nEnd; (nEnd = sList.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
        const std::string sLine = sList.substr(nStart, nEnd - nStart);
        // rfind with position 0 can match only at the start of the line, and the added blank ends
        // the name: "set" finds neither "reset" nor a longer name that begins with "set".
        if (sLine.rfind(sName + " ", 0) == 0)
            aLines.push_back(sLine);
    }
    return aLines;
}

// ---- splitting ----

struct SplitCase {
    const char* name;
    std::string line;
    int result;                      // CMD_LINE_ERROR or the argument count
    std::vector<std::string> args;
};

// The last two rows stand on either side of the limit: 32 arguments pass, 33 are refused. Repeat
// leaves a blank after the last "a", which must not count as one more argument.
const SplitCase kSplitCases[] = {
    {"one word", "ls", 1, {"ls"}},
    {"blanks and tabs separate", "  a   b\tc  ", 3, {"a", "b", "c"}},
    {"empty", "", 0, {}},
    {"only blanks", " \t ", 0, {}},
    {"quotes group", "set X \"a  b\"", 3, {"set", "X", "a  b"}},
    {"quotes inside a word", "a\"b c\"d", 1, {"ab cd"}},
    {"empty quotes are an empty argument", "x \"\" y", 3, {"x", "", "y"}},
    {"unbalanced quote", "set X \"a b", CMD_LINE_ERROR, {}},
    {"32 arguments", Repeat("a ", 32), 32, std::vector<std::string>(32, "a")},
    {"33 arguments", Repeat("a ", 33), CMD_LINE_ERROR, {}},
};

}  // namespace

TEST(Interpreter, SplitsLines)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        // The splitter takes a writable buffer, so it gets a copy and the shared table stays as it
        // is.
        std::string sLine = c.line;
        // One slot more than the most arguments allowed, for the null pointer that ends the list.
        char* apArgv[kCmdMaxArgs + 1];
        const char* pError = nullptr;
        const int nArgs = MonSplitCommandLine(&sLine[0], apArgv, &pError);
        EXPECT_EQ(c.result, nArgs);
        if (nArgs < 0) {
            EXPECT_NE(nullptr, pError);
            // After an error only the message pointer is checked; apArgv is not read, since its
            // contents are not defined here.
            continue;
        }
        EXPECT_EQ(c.args, std::vector<std::string>(apArgv, apArgv + nArgs));
        // The list ends in a null pointer as main's argv does, also for an empty line, where it is
        // the first slot.
        EXPECT_EQ(nullptr, apArgv[nArgs]);
    }
}

namespace {

// ---- running lines ----

std::vector<std::string> s_aSeen;   // the arguments the last firmware command got

int EchoCommand(int argc, char* argv[])
{
    // Copies the words into strings, since argv need not outlive the call. The command's own name
    // is included as argv[0].
    s_aSeen.assign(argv, argv + argc);
    return CMD_SUCCESS;
}
// argc counts the command name too, so exactly one argument gives 2. "needs" on its own gives 1
// and takes the usage path.
int NeedsArgCommand(int argc, char*[]) { return argc == 2 ? CMD_SUCCESS : CMD_PARAM_ERROR; }
int FailCommand(int, char*[]) { return CMD_FAILURE; }
int ShadowedCommand(int, char*[])
{
    // Leaves a mark no real argument list in these tests has, so a run of the wrong duplicate
    // shows up.
    s_aSeen = {"shadowed"};
    return CMD_SUCCESS;
}

// A help array holds the description, then the text that follows the name in the usage line, then
// further lines printed as they stand, and ends with nullptr. An array may stop after the
// description, as kDescriptionOnly does.
const char* kEchoHelp[] = {"Echo the arguments", "[args]", nullptr};
const char* kNeedsHelp[] = {"Takes one argument", "{arg}", " arg   what to use", nullptr};
const char* kDescriptionOnly[] = {"Has no usage line", nullptr};

// The row of null pointers ends the table. The rows cover each shape of help: full, none at all,
// and a description without usage.
const monCommand kFirmwareTable[] = {
    {"echo", &EchoCommand, kEchoHelp},
    {"needs", &NeedsArgCommand, kNeedsHelp},
    {"bare", &NeedsArgCommand, nullptr},
    {"terse", &NeedsArgCommand, kDescriptionOnly},
    {"fail", &FailCommand, nullptr},
    {"help", &ShadowedCommand, kEchoHelp},     // the monitor's own help runs
    {"nofunc", nullptr, kEchoHelp},            // not runnable
    {nullptr, nullptr, nullptr},
};
const monCommand kSecondTable[] = {
    {"echo", &ShadowedCommand, kNeedsHelp},    // the first table's echo runs
    {"second", &EchoCommand, kEchoHelp},
    {nullptr, nullptr, nullptr},
};

// The command tables, the environment and the last stop are shared by the whole process, so they
// are cleared both before and after each test. Otherwise a table or variable from one test would
// show up in the next one's listings.
class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonInterpreterReset();
        MonEnvClear();
        MonStopReset();
        s_aSeen.clear();
        // kFirmwareTable must go in first: the tests expect its "echo" to win over the one in
        // kSecondTable.
        ASSERT_EQ(0, MonAddCommand(kFirmwareTable));
        ASSERT_EQ(0, MonAddCommand(kSecondTable));
    }
    void TearDown() override
    {
        MonInterpreterReset();
        MonEnvClear();
        MonStopReset();
    }

    CConsoleCapture m_capture;
};

struct LineCase {
    const char* name;
    std::string line;
    int result;
    std::string output;
};

// The limits are tried from both sides. A line of 255 characters gets as far as the lookup and
// fails there as an unknown name, while 256 is refused for its length. "echo" with 32 words after
// it makes 33 arguments, because the name counts as one.
const LineCase kLineCases[] = {
    {"unknown command", "nosuch a b", CMD_NOT_FOUND, "Command not found: nosuch\n"},
    {"empty line", "", CMD_SUCCESS, ""},
    {"too long", std::string(kCmdMaxLineLength + 1, 'x'), CMD_LINE_ERROR,
     "Command line too long (at most 255 characters)\n"},
    {"longest line is taken", std::string(kCmdMaxLineLength, 'x'), CMD_NOT_FOUND,
     "Command not found: " + std::string(kCmdMaxLineLength, 'x') + "\n"},
    {"too many arguments", "echo" + Repeat(" a", 32), CMD_LINE_ERROR, "Too many arguments (at most 32)\n"},
    {"unbalanced quote", "echo \"a", CMD_LINE_ERROR, "Unbalanced quote\n"},
    {"firmware command", "echo a \"b c\"", CMD_SUCCESS, ""},
    {"command's own failure", "fail", CMD_FAILURE, ""},
    {"parameter error shows the usage", "needs", CMD_PARAM_ERROR, "Usage: needs {arg}\n"},
    {"usage of a command without help", "bare", CMD_PARAM_ERROR, "Usage: bare\n"},
    {"usage of a command without a usage line", "terse", CMD_PARAM_ERROR, "Usage: terse\n"},
    {"entry without a function", "nofunc", CMD_NOT_FOUND, "Command not found: nofunc\n"},
    {"monitor command with bad arguments", "reset now", CMD_PARAM_ERROR, "Usage: reset\n"},
    {"idev with a bad device", "idev -d2 console", CMD_PARAM_ERROR,
     "Usage: idev [{-d0|-d1|-ds} console | {-d0|-d1} baud {rate}]\n"},
    {"help of an unknown command", "help nosuch", CMD_FAILURE, "Command not found: nosuch\n"},
};

}  // namespace

TEST_F(InterpreterTest, RunsLinesAndReportsErrors)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MonDoCommand(c.line.c_str(), 0));
        EXPECT_EQ(c.output, m_capture.Take());
    }
    // A null line is an error with some message, unlike an empty line, which succeeds silently.
    EXPECT_EQ(CMD_LINE_ERROR, MonDoCommand(nullptr, 0));
    EXPECT_NE("", m_capture.Take());
}

TEST_F(InterpreterTest, FirmwareCommandGetsItsArguments)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("  echo one \"two three\"  ", 0));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"echo", "one", "two three"}), s_aSeen);
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("second x", 0));
    EXPECT_EQ((std::vector<std::string>{"second", "x"}), s_aSeen);
}

TEST_F(InterpreterTest, VerboseEchoesTheLine)
{
    EXPECT_EQ(CMD_NOT_FOUND, MonDoCommand("nosuch x", 1));
    // With the verbose argument set, the line is printed before it runs, so it stands ahead of the
    // error message.
    EXPECT_EQ("nosuch x\nCommand not found: nosuch\n", m_capture.Take());
}

TEST_F(InterpreterTest, DuplicateNamesAreShadowedEverywhere)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("echo", 0));
    EXPECT_EQ(std::vector<std::string>{"echo"}, s_aSeen);   // the first table's, not the second's
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("help", 0));
    // Had the firmware's "help" run, s_aSeen would now hold "shadowed"; it still holds what "echo"
    // left.
    EXPECT_EQ(std::vector<std::string>{"echo"}, s_aSeen);   // the monitor's help, not the firmware's
    const std::string sList = m_capture.Take();
    const std::vector<std::string> aEcho = ListedLines(sList, "echo");
    // One line only, although both tables have an "echo"; the description shows that it is the one
    // that runs.
    ASSERT_EQ(1u, aEcho.size()) << sList;
    EXPECT_NE(std::string::npos, aEcho[0].find("Echo the arguments"));
    const std::vector<std::string> aHelp = ListedLines(sList, "help");
    ASSERT_EQ(1u, aHelp.size()) << sList;
    EXPECT_NE(std::string::npos, aHelp[0].find("Show the commands"));
}

TEST_F(InterpreterTest, AddCommandRefusesNullAndAFullTableButNotARepeat)
{
    EXPECT_EQ(-1, MonAddCommand(nullptr));
    // A table already registered reports success without taking a slot; the count of 2 below
    // relies on this.
    EXPECT_EQ(0, MonAddCommand(kFirmwareTable));   // already in: nothing added
    // Zeroed entries have a null name, so each one is an empty table. Each needs its own address,
    // since a table added twice would not use up a slot.
    static const monCommand kEmpty[kCmdMaxTables][1] = {};
    // Starts at 2 for the tables SetUp added, so the loop adds kCmdMaxTables - 2 more and fills
    // the list exactly.
    int nAdded = 2;
    for (int i = 0; nAdded < kCmdMaxTables; ++i, ++nAdded)
        ASSERT_EQ(0, MonAddCommand(kEmpty[i]));
    // The loop stops before this index, so the table is a new one and the refusal comes from the
    // full list, not from a repeat.
    EXPECT_EQ(-1, MonAddCommand(kEmpty[kCmdMaxTables - 1]));
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("second", 0));   // earlier tables still run
}

TEST_F(InterpreterTest, HelpListsEveryCommandAndShowsOne)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("help", 0));
    const std::string sList = m_capture.Take();
    for (const char* pName : {"help", "ls", "cat", "rm", "set", "reset", "idev", "echo", "needs", "second"})
        EXPECT_EQ(1u, ListedLines(sList, pName).size()) << pName << " in\n" << sList;
    // An entry without a function cannot run, so help leaves it out as well.
    EXPECT_EQ(std::string::npos, sList.find("nofunc"));

    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("help needs", 0));
    EXPECT_EQ("needs: Takes one argument\nUsage: needs {arg}\n arg   what to use\n", m_capture.Take());
    EXPECT_EQ(CMD_PARAM_ERROR, MonDoCommand("help a b", 0));
    EXPECT_EQ("Usage: help [command]\n", m_capture.Take());
}

TEST_F(InterpreterTest, SetListsSetsAndUnsets)
{
    struct SetStep { const char* line; int result; const char* var; const char* value; };
    const std::string sLongName(kEnvMaxNameLength + 1, 'N');
    const std::string sTooLong = "set " + sLongName + " 1";
    // The steps build on each other: PLATFORM is set twice and keeps the later value, and IPADD is
    // set and later removed by naming it without a value. Unquoted words are joined with one
    // blank, so "PPC405   J4 board" loses two of its three blanks, while a quoted value keeps
    // them. A name holding "=" or longer than the limit is refused.
    const SetStep kSteps[] = {
        {"set IPADD 10.0.0.9", CMD_SUCCESS, "IPADD", "10.0.0.9"},
        {"set PLATFORM PPC405   J4 board", CMD_SUCCESS, "PLATFORM", "PPC405 J4 board"},
        {"set PLATFORM \"two  blanks\"", CMD_SUCCESS, "PLATFORM", "two  blanks"},
        {"set IPADD", CMD_SUCCESS, "IPADD", nullptr},
        {"set A=B 1", CMD_FAILURE, "A=B", nullptr},
        {sTooLong.c_str(), CMD_FAILURE, sLongName.c_str(), nullptr},
    };
    for (const SetStep& step : kSteps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(step.result, MonDoCommand(step.line, 0));
        const char* pValue = MonGetenv(step.var);
        // A null pointer becomes "(unset)" on both sides, so a missing variable can be compared as
        // text.
        EXPECT_EQ(step.value ? step.value : "(unset)", std::string(pValue ? pValue : "(unset)"));
        const std::string sOut = m_capture.Take();
        // Output must be empty exactly when the step succeeds, so a refusal has to say something.
        EXPECT_EQ(step.result == CMD_SUCCESS, sOut.empty()) << sOut;
    }
    ASSERT_EQ(0, MonSetenv("ETHERADD", "02:7B:4F:05:00:01"));
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("set", 0));
    // Names are padded to 16 columns. ETHERADD comes first although it was set last, and IPADD is
    // gone because a step above removed it.
    EXPECT_EQ("ETHERADD         = 02:7B:4F:05:00:01\nPLATFORM         = two  blanks\n", m_capture.Take());
}

TEST_F(InterpreterTest, ResetRestartsWithReasonZero)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("reset", 0));
    // The reset command returns here like any other; the restart is seen only in the recorded
    // stop.
    EXPECT_EQ(EMonStop::Restart, MonLastStop().m_eKind);
    EXPECT_EQ(0, MonLastStop().m_nValue);
}

TEST_F(InterpreterTest, IdevMovesTheConsoleToAUart)
{
    CStubUart uart1;
    ASSERT_EQ(1, BusAttach(uart16550::kUart1Base, uart16550::kWindowSize, &uart1));
    m_capture.Remove();   // the hook would take the output from any device

    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("idev -d1 console", 0));
    EXPECT_EQ(EConsoleDevice::Uart1, MonConsoleDevice());
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("idev", 0));
    // Returns the number of characters sent: "x=42" is 4, and the carriage return and line feed
    // make 6.
    EXPECT_EQ(6, MonConsolePrintf("x=%d\r\n", 42));
    EXPECT_EQ("console: UART1\nx=42\r\n", uart1.m_sSent);
    uart1.m_aReceive = {'o', 'k'};
    // Asking whether a character waits does not take it: 'o' is still there for the next read.
    EXPECT_EQ(1, MonGotachar());
    EXPECT_EQ('o', MonGetchar());
    EXPECT_EQ('k', MonGetchar());
    EXPECT_EQ(0, MonGotachar());
    EXPECT_EQ(-1, MonGetchar());   // not a thread: no waiting

    // UART0 has no model here: the console there is silent, and nothing hangs.
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("idev -d0 console", 0));
    // Returns the character as if it had been sent, although no device is attached at UART0.
    EXPECT_EQ('z', MonPutchar('z'));
    EXPECT_EQ(0, MonGotachar());
    EXPECT_EQ(0u, MonConsoleCounters().m_nUartTxDropped);

    // The hook goes back in before the console returns to standard I/O, so the capture is in place
    // for any later output.
    m_capture.Install();
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("idev -ds console", 0));
    EXPECT_EQ(EConsoleDevice::StdIo, MonConsoleDevice());
    // Unchanged since the check above, so nothing written after the move to UART0 went to UART1.
    EXPECT_EQ("console: UART1\nx=42\r\n", uart1.m_sSent);
    // The bus was given a pointer to this local object, so it must be detached before the test
    // returns.
    BusDetach(&uart1);
}

TEST_F(InterpreterTest, IdevBaudSetsTheUartsDivisorAndKeepsItsLine)
{
    // Both UARTs as the board has them, set up by the monitor at 19200 8N1 with a byte waiting.
    CUic uic;
    CUart16550 uart0(uic, uic::kSrcUart0), uart1(uic, uic::kSrcUart1);
    ASSERT_EQ(1, uart0.Attach(uart16550::kUart0Base));
    ASSERT_EQ(1, uart1.Attach(uart16550::kUart1Base));
    constexpr uint16_t k19200 = 6;   // 1.8432 MHz / 16 / 19200
    ASSERT_EQ(0, MonComInit(0, 19200, 8, 0));
    ASSERT_EQ(0, MonComInit(1, 19200, 7, 0));
    const uint8_t kByte = 'z';
    ASSERT_EQ(1u, uart0.Receive(&kByte, 1));
    // Taken after the setup, as the line settings that every rate change below must leave alone.
    const uint8_t nLcr0 = uart0.Lcr(), nLcr1 = uart1.Lcr();

    struct Case {
        const char* name;
        const char* line;
        int result;
        uint16_t divisor0, divisor1;   // after the line
        const char* output;
    };
    // Rows run in order on the same two UARTs, so each gives both divisors as they stand after it,
    // and a refused rate repeats the values before it. The divisor is 115200 over the rate: 2400
    // gives 48 and 28800 gives 4. 230400 would need one half, and 100000 would need 1.152, where
    // the nearest whole divisor, 1, runs at 115200.
    const Case kCases[] = {
        {"UART0 to 115200", "idev -d0 baud 115200", CMD_SUCCESS, 1, k19200, ""},
        {"UART1 to 2400", "idev -d1 baud 2400", CMD_SUCCESS, 1, 48, ""},
        {"UART0 to 28800", "idev -d0 baud 28800", CMD_SUCCESS, 4, 48, ""},
        {"a rate above the clock's", "idev -d0 baud 230400", CMD_FAILURE, 4, 48,
         "idev: UART0 cannot run at 230400 baud\n"},
        {"a rate the divisor cannot make", "idev -d1 baud 100000", CMD_FAILURE, 4, 48,
         "idev: UART1 cannot run at 100000 baud\n"},
        {"not a number", "idev -d1 baud fast", CMD_FAILURE, 4, 48, "idev: UART1 cannot run at fast baud\n"},
        {"trailing characters", "idev -d0 baud 9600x", CMD_FAILURE, 4, 48, "idev: UART0 cannot run at 9600x baud\n"},
        {"zero", "idev -d0 baud 0", CMD_FAILURE, 4, 48, "idev: UART0 cannot run at 0 baud\n"},
        {"standard I/O has no rate", "idev -ds baud 9600", CMD_PARAM_ERROR, 4, 48,
         "Usage: idev [{-d0|-d1|-ds} console | {-d0|-d1} baud {rate}]\n"},
        {"no rate", "idev -d0 baud", CMD_PARAM_ERROR, 4, 48,
         "Usage: idev [{-d0|-d1|-ds} console | {-d0|-d1} baud {rate}]\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MonDoCommand(c.line, 0));
        EXPECT_EQ(c.output, m_capture.Take());
        EXPECT_EQ(c.divisor0, uart0.Divisor());
        // Both UARTs are checked after every line, so a command that touched the wrong one would
        // fail here.
        EXPECT_EQ(c.divisor1, uart1.Divisor());
        EXPECT_EQ(nLcr0, uart0.Lcr()) << "the line format stays, the divisor latch is closed again";
        EXPECT_EQ(nLcr1, uart1.Lcr());
    }
    EXPECT_EQ(1u, uart0.PendingReceive()) << "a rate change drops no received byte";
    EXPECT_EQ(EConsoleDevice::StdIo, MonConsoleDevice()) << "the console stays where it was";
}
