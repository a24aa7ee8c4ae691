// The flash tool's looks at an image whose last write a crash cut: ls and cat leave the image
// byte for byte as they found it, print only the listing or the file on standard output and the
// repair notices on standard error; the controller booting on the image still repairs it. A look
// at a missing image creates none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
const std::string kTornNotice = "TFS: incomplete last write dropped";
const std::string kKept = "kept\n";

std::string Contents(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs j4sim flash with its standard error in a file of its own. Returns the exit code; sOut gets
// standard output, sErr standard error.
int Flash(const CTempDir& dir, const std::vector<std::string>& aArgs, std::string& sOut, std::string& sErr,
          const std::string& sInput = "")
{
    const std::string sErrFile = dir.File("stderr.txt");
    std::vector<std::string> aShell = {"-c", "e=$1; shift; exec \"$0\" \"$@\" 2>\"$e\"", kSim, sErrFile, "flash"};
    aShell.insert(aShell.end(), aArgs.begin(), aArgs.end());
    const int nExit = RunProgram("/bin/sh", aShell, sOut, sInput);
    sErr = Contents(sErrFile);
    return nExit;
}

// An image holding KEPT.TXT whose next file, LOST.BIN, was cut halfway through its writing.
std::string CutImage(const CTempDir& dir)
{
    const std::string sImage = dir.File("f.img");
    std::string sOut, sErr;
    EXPECT_EQ(0, Flash(dir, {sImage, "put", "KEPT.TXT"}, sOut, sErr, kKept)) << sErr;
    const uintmax_t nKept = std::filesystem::file_size(sImage);
    EXPECT_EQ(0, Flash(dir, {sImage, "put", "LOST.BIN"}, sOut, sErr, std::string(4000, 'x'))) << sErr;
    std::filesystem::resize_file(sImage, nKept + (std::filesystem::file_size(sImage) - nKept) / 2);
    return sImage;
}

struct LookCase {
    const char* name;
    std::vector<std::string> args;   // after the image
    int exit;
    std::string out;                 // all of standard output
    std::string err;                 // found on standard error, besides the notice
};

}  // namespace

TEST(FlashTool, LooksAtACutImageLeaveItAsItIs)
{
    CTempDir dir;
    const std::string sImage = CutImage(dir);
    const std::string sCut = Contents(sImage);
    const LookCase kCases[] = {
        {"ls", {"ls"}, 0, "KEPT.TXT                                          5  flags 0x00000000  time 0\n", ""},
        {"cat", {"cat", "KEPT.TXT"}, 0, kKept, ""},
        {"cat of the cut file", {"cat", "LOST.BIN"}, 1, "", "j4sim flash: LOST.BIN: no such file\n"},
    };
    for (const LookCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> aArgs = {sImage};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        std::string sOut, sErr;
        EXPECT_EQ(c.exit, Flash(dir, aArgs, sOut, sErr));
        EXPECT_EQ(c.out, sOut);
        EXPECT_NE(std::string::npos, sErr.find(kTornNotice)) << sErr;
        EXPECT_NE(std::string::npos, sErr.find(c.err)) << sErr;
        EXPECT_TRUE(Contents(sImage) == sCut) << "the look changed the image";
    }

    // The controller booting on the image repairs it, and says so on its console.
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--uart1", "none", "--uart2", "none"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    sim.Kill();
    EXPECT_NE(std::string::npos, sim.Output().find(kTornNotice)) << sim.Output();
    std::string sOut, sErr;
    EXPECT_EQ(0, Flash(dir, {sImage, "ls"}, sOut, sErr));
    EXPECT_EQ("", sErr) << "repaired: nothing left to say";
    EXPECT_NE(std::string::npos, sOut.find("KEPT.TXT")) << sOut;
    EXPECT_NE(std::string::npos, sOut.find("QN40110.EXE")) << sOut;
    EXPECT_EQ(std::string::npos, sOut.find("LOST.BIN")) << sOut;
}

TEST(FlashTool, ALookAtAMissingImageCreatesNone)
{
    CTempDir dir;
    const std::string sImage = dir.File("none.img");
    for (const std::vector<std::string>& aArgs :
         std::vector<std::vector<std::string>>{{sImage, "ls"}, {sImage, "cat", "X.TXT"}}) {
        SCOPED_TRACE(aArgs[1]);
        std::string sOut, sErr;
        EXPECT_EQ(aArgs[1] == "ls" ? 0 : 1, Flash(dir, aArgs, sOut, sErr));
        EXPECT_EQ("", sOut);
        EXPECT_FALSE(std::filesystem::exists(sImage));
    }
}
