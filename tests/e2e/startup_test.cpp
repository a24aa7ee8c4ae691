// The controller as a technician starts it: the start-up transcript on the console, the monitor
// console answering, the factory reset at address switch 254, and the flash tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

namespace {

// Each test works in a temporary directory of its own and drives the real j4sim binary in one of
// two ways. CSimProcess keeps the controller running while its console is watched, and RunProgram
// runs a command to its end and hands back exit code and output. The flash image on disk is the
// state they share: FlashPut prepares it before a start, and FlashLs or a cat reads it back
// afterwards. Where a test inspects the image a controller has used, it kills that process first,
// so the tool reads an image nobody is writing.
const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";   // the banner, then nine dots

// A failing tool is recorded as a test failure but doesn't stop the caller, which then searches
// whatever was printed.
std::string FlashLs(const std::string& sImage)
{
    std::string sOut;
    EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sOut));
    return sOut;
}

// sData goes to the tool's standard input and becomes the file's content; an image that doesn't
// exist yet is created. A failed ASSERT returns from this helper alone, so the calling test runs
// on.
void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData,
              const std::vector<std::string>& aExtra = {})
{
    std::vector<std::string> aArgs = {"flash", sImage, "put", sName};
    aArgs.insert(aArgs.end(), aExtra.begin(), aExtra.end());
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, aArgs, sOut, sData)) << sOut;
}

TEST(Startup, TranscriptOnAFactoryNewFlash)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {}, dir.Path()));   // flash.img in the working directory
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    // Cutting at the end of the boot line leaves later console output out of the comparison, while
    // anything extra before or between the two lines still fails it.
    EXPECT_EQ("New Flash Detected. MAC(02:7B:4F:05:00:01)\n" + kBootLine,
              sim.Output().substr(0, sim.Output().find(kBootLine) + kBootLine.size()));
    sim.Kill();
    EXPECT_NE(std::string::npos, FlashLs(dir.File("flash.img")).find("QN40110.EXE"));
}

struct MacCase { const char* name; std::vector<std::string> args; const char* expected; };
// The second and third cases bound the prefix: 02:7B:4F:05 counts as new, and 02:7B:4F:0, one
// character less, already as old. An empty value is printed as empty brackets.
const MacCase kMacCases[] = {
    {"new prefix", {"--env", "ETHERADD=02:7B:4F:05:12:34"}, "New Flash Detected. MAC(02:7B:4F:05:12:34)\n"},
    {"other prefix", {"--env", "ETHERADD=00:11:22:33:44:55"}, "Old Flash Detected. MAC(00:11:22:33:44:55)\n"},
    {"prefix one character short", {"--env", "ETHERADD=02:7B:4F:0"}, "Old Flash Detected. MAC(02:7B:4F:0)\n"},
    {"unset", {"--env", "ETHERADD="}, "Old Flash Detected. MAC()\n"},
};

TEST(Startup, FlashMessageFollowsTheMacPrefix)
{
    for (const MacCase& c : kMacCases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case means a new image, so nothing stored by an earlier start
        // can influence the message.
        CTempDir dir;
        CSimProcess sim;
        std::vector<std::string> aArgs = {"--flash", dir.File("f.img")};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(sim.Start(kSim, aArgs));
        ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
        // Position 0 requires the transcript to open the output, with the boot line directly after
        // the flash message.
        EXPECT_EQ(0u, sim.Output().find(std::string(c.expected) + kBootLine)) << sim.Output();
    }
}

TEST(Startup, MonitorConsoleAnswers)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img")}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    // The carriage return ends the command, as the Enter key would.
    sim.Write("ls\r");
    EXPECT_TRUE(sim.WaitForOutput("QN40110.EXE", 5000)) << sim.Output();
    sim.Write("nosuchcommand\r");
    EXPECT_TRUE(sim.WaitForOutput("Command not found", 5000)) << sim.Output();
}

TEST(Startup, SwitchAt254RestoresTheFactoryStateEveryStart)
{
    CTempDir dir;
    const std::string sImage = dir.File("f.img");
    // The second pass plants the same files again on the image the first has reset, so a reset
    // done just once would be caught.
    for (int nStart = 0; nStart < 2; ++nStart) {
        SCOPED_TRACE(nStart);
        FlashPut(sImage, "MSG1.J4M", "message");
        FlashPut(sImage, "PLAYLIST.XML", "<PL/>");
        FlashPut(sImage, "monrc", "set IPADD 10.0.0.9\n", {"--flags", "e"});
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--switch", "254"}));
        // kBootLine can't be awaited here: the reset notice comes between the banner's three dots
        // and the nine that follow, so the twelve never stand together.
        ASSERT_TRUE(sim.WaitForOutput(".........\r\n")) << sim.Output();
        EXPECT_NE(std::string::npos, sim.Output().find("Executing QN40110.EXE...Address 0xFE - reset controller "
                                                       "to factory state\n.........\r\n"))
            << sim.Output();
        sim.Kill();
        const std::string sFiles = FlashLs(sImage);
        for (const char* pKept : {"QN40110.EXE", "CONFIG.XML"})
            EXPECT_NE(std::string::npos, sFiles.find(pKept)) << pKept << " not in\n" << sFiles;
        // PLAYLIST.XML is in neither list because a listing can't tell the planted playlist from
        // the rewritten one; its content is checked below.
        for (const char* pGone : {"MSG1.J4M", "monrc"})
            EXPECT_EQ(std::string::npos, sFiles.find(pGone)) << pGone << " in\n" << sFiles;
        // The playlist was deleted and written again empty.
        std::string sPlaylist;
        EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "cat", "PLAYLIST.XML"}, sPlaylist));
        EXPECT_EQ(std::string::npos, sPlaylist.find("<PL/>")) << sPlaylist;
    }
}

// args follow the image path, and says is a fragment of the message, not the whole line.
struct ToolCase { const char* name; std::vector<std::string> args; int code; const char* says; };
const ToolCase kToolErrors[] = {
    {"unknown action", {"frob"}, 1, "unknown action"},
    {"cat of a missing file", {"cat", "NOPE"}, 1, "NOPE: no such file"},
    {"rm of a missing file", {"rm", "NOPE"}, 1, "NOPE: no such file"},
    {"bad flag letter", {"put", "X", "--flags", "q"}, 1, "unknown flag letter"},
    {"name too long", {"put", std::string(200, 'N')}, 1, "longer than"},
};

TEST(FlashTool, StoresShowsAndDeletes)
{
    CTempDir dir;
    const std::string sImage = dir.File("f.img");
    // The explicit length 8 keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after "hi". This shows that put and cat are binary-clean.
    FlashPut(sImage, "HELLO.TXT", std::string("hi\0there", 8));
    std::string sOut;
    EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "cat", "HELLO.TXT"}, sOut));
    EXPECT_EQ(std::string("hi\0there", 8), sOut);
    EXPECT_NE(std::string::npos, FlashLs(sImage).find("HELLO.TXT"));
    EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "rm", "HELLO.TXT"}, sOut));
    EXPECT_EQ(std::string::npos, FlashLs(sImage).find("HELLO.TXT"));
}

TEST(FlashTool, ErrorsAreOneLineAndNonZero)
{
    CTempDir dir;
    for (const ToolCase& c : kToolErrors) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> aArgs = {"flash", dir.File("f.img")};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        std::string sOut;
        EXPECT_EQ(c.code, RunProgram(kSim, aArgs, sOut, "data"));
        // RunProgram's output includes standard error, which is where the tool prints its
        // complaints.
        EXPECT_NE(std::string::npos, sOut.find(c.says)) << sOut;
        EXPECT_EQ(1, std::count(sOut.begin(), sOut.end(), '\n')) << sOut;
    }
}

TEST(Program, BadArgumentsAreOneLineAndNonZero)
{
    // Code 2 marks a bad command line, as against the flash tool's 1. Among the cases, "=x" has no
    // variable name and the last --flash lacks its value.
    for (const std::vector<std::string>& aArgs :
         std::vector<std::vector<std::string>>{{"--switch", "300"}, {"--time", "fast"}, {"--bogus"},
                                               {"--env", "=x"}, {"--flash"}}) {
        std::string sOut;
        EXPECT_EQ(2, RunProgram(kSim, aArgs, sOut)) << aArgs[0];
        EXPECT_NE(std::string::npos, sOut.find("j4sim: ")) << sOut;
    }
    std::string sHelp;
    EXPECT_EQ(0, RunProgram(kSim, {"--help"}, sHelp));
    EXPECT_NE(std::string::npos, sHelp.find("--switch N"));
}

}  // namespace

namespace {

// After a defragment restart (bit 0x01 of UART0's scratch register) the monitor compacts the
// flash before the firmware runs: the dead space of a replaced file is gone from the image.
TEST(Startup, DefragmentRestartCompactsTheFlash)
{
    CTempDir dir;
    std::vector<long> aSizes;
    // The run with "0" is the control: same files, same start, no defragment bit. Each run has its
    // own image, f0.img or f1.img.
    for (const char* pScratch : {"0", "1"}) {
        const std::string sImage = dir.File(std::string("f") + pScratch + ".img");
        FlashPut(sImage, "BIG.BIN", std::string(200000, 'a'));
        FlashPut(sImage, "BIG.BIN", std::string(200000, 'b'));   // the first copy is dead space now
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--uart1", "none", "--uart2", "none",
                                     "--uart0-scratch", pScratch}));
        ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
        sim.Kill();
        // Stored signed, so that a compacted image larger than the control gives a negative
        // difference and fails; unsigned sizes would wrap round to a huge number and pass.
        aSizes.push_back(long(std::filesystem::file_size(sImage)));
        std::string sBig;
        EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "cat", "BIG.BIN"}, sBig));
        // Compaction must drop the old copy of a's and keep the live one of b's.
        EXPECT_EQ(std::string(200000, 'b'), sBig);
    }
    // The dead copy alone is 200000 bytes, so the control should be larger by about that much;
    // 190000 leaves 10000 bytes for other differences between the two images.
    EXPECT_GE(aSizes[0] - aSizes[1], 190000) << aSizes[0] << " vs " << aSizes[1];
}

}  // namespace
