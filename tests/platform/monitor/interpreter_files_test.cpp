// tests/platform/monitor/interpreter_files_test.cpp: the flash commands of
// platform/monitor/interpreter_commands.cpp ("ls", "cat", "rm") on a real flash image in a
// temporary file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/monitor/interpreter.h"
#include "platform/monitor/tfs.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// Runs the flash commands through MonDoCommand and compares result codes and console text. The
// fixture gives each test a newly mounted image holding three files, with the time hooks fixed so
// that every listed time is the same. Console output collects in m_capture, and Take hands back
// what came since the last call, so each check sees only its own command's output.
constexpr uint32_t kStamp = 1234;

uint32_t Stamp(void) { return kStamp; }
char* FormatTime(uint32_t nSeconds, char* pBuffer, int nSize)
{
    std::snprintf(pBuffer, size_t(nSize), "T%u\n", unsigned(nSeconds));   // with a line end, as the firmware's
    return pBuffer;
}

class InterpreterFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sImage = ::testing::TempDir() + "interpreter_files_" + std::to_string(getpid()) + ".img";
        // A leftover image under this name would bring its old files into the mount and upset the
        // "Total: 3 files, 16 bytes" check.
        std::remove(m_sImage.c_str());
        ASSERT_EQ(kTfsMountOk, TfsMount(m_sImage.c_str()));
        (void)MonTfsCtrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&Stamp), reinterpret_cast<long>(&FormatTime));
        Add("CONFIG.XML", "<CFG/>", "p");
        // The length is given because the data holds a zero byte: built from the literal alone,
        // the string would end after "a" and be one byte long, not four.
        Add("BIN.DAT", std::string("a\0b\xff", 4), "");
        Add("SECRET", "hidden", "u");
        // Drops whatever the setup printed, so a test's first Take starts from nothing.
        m_capture.Take();
    }
    void TearDown() override
    {
        // Unmount comes before the remove, so the image is no longer in use when its file goes.
        TfsUnmount();
        std::remove(m_sImage.c_str());
    }

    // A failed ASSERT here leaves only this helper, not SetUp, so the test body still runs and may
    // report follow-on failures.
    static void Add(const char* pName, const std::string& sData, const char* pFlags)
    {
        ASSERT_EQ(TFS_OKAY, MonTfsAdd(pName, nullptr, pFlags, reinterpret_cast<const uint8_t*>(sData.data()),
                                      int(sData.size())));
    }

    CConsoleCapture m_capture;
    std::string m_sImage;
};

}  // namespace

TEST_F(InterpreterFilesTest, LsListsNameSizeFlagsAndTime)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("ls", 0));
    const std::string sOut = m_capture.Take();
    // The lines are searched for one by one, so their order in the listing is not checked. The
    // total is 6 + 4 + 6 = 16 bytes.
    for (const char* pLine : {" CONFIG.XML                              6  p          T1234\n",
                              " BIN.DAT                                 4             T1234\n",
                              " SECRET                                  6  u          T1234\n",
                              "Total: 3 files, 16 bytes\n"})
        EXPECT_NE(std::string::npos, sOut.find(pLine)) << pLine << "in\n" << sOut;
    EXPECT_EQ(CMD_PARAM_ERROR, MonDoCommand("ls x", 0));
    EXPECT_EQ("Usage: ls\n", m_capture.Take());
}

struct FileCase {
    const char* name;
    const char* line;
    int result;
    std::string output;
};

// All rows run against one mounted image, so none of them may delete or change a file a later row
// reads.
const FileCase kCases[] = {
    {"cat shows the stored bytes", "cat BIN.DAT", CMD_SUCCESS, std::string("a\0b\xff", 4)},
    {"cat of several files", "cat CONFIG.XML BIN.DAT", CMD_SUCCESS, "<CFG/>" + std::string("a\0b\xff", 4)},
    {"cat of a missing file", "cat NOPE", CMD_FAILURE, "NOPE: no such file\n"},
    {"cat goes on after a missing file", "cat NOPE CONFIG.XML", CMD_FAILURE, "NOPE: no such file\n<CFG/>"},
    {"cat of an unreadable file", "cat SECRET", CMD_FAILURE, "SECRET: not readable\n"},
    {"cat without a name", "cat", CMD_PARAM_ERROR, "Usage: cat {name} [name ...]\n"},
    {"rm of a missing file", "rm NOPE", CMD_FAILURE, "NOPE: no such file\n"},
    {"rm without a name", "rm", CMD_PARAM_ERROR, "Usage: rm {name} [name ...]\n"},
};

TEST_F(InterpreterFilesTest, CatAndRmReportEachName)
{
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MonDoCommand(c.line, 0));
        EXPECT_EQ(c.output, m_capture.Take());
    }
}

TEST_F(InterpreterFilesTest, RmDeletesFiles)
{
    EXPECT_EQ(CMD_SUCCESS, MonDoCommand("rm BIN.DAT SECRET", 0));
    // A successful rm prints nothing, even for two names.
    EXPECT_EQ("", m_capture.Take());
    EXPECT_EQ(nullptr, MonTfsStat("BIN.DAT"));
    EXPECT_EQ(nullptr, MonTfsStat("SECRET"));
    // The file that was not named must survive.
    EXPECT_NE(nullptr, MonTfsStat("CONFIG.XML"));
}
