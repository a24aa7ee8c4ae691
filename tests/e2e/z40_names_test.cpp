// The running program refuses, over Z40 on TCP, what would reach the boot monitor as commands: a
// file name with a line feed in it (the monitor's listing would show its second half as a line of
// its own) and a start-up script "monrc" with a line the firmware never writes there. The flash
// image is read back with the program's own flash tool once the program is stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
#include "tests/support/z40_client.h"

using z40client::Bytes;
using z40client::CClient;
using z40client::CFdChannel;

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr uint16_t kZ40Port = 3001;
constexpr int kRefused = 2;           // the upload's refusal code
constexpr int kLinkTries = 10;        // the ports are bound by the comm thread after the boot line
constexpr int kLinkTryMillis = 500;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(Z40NamesE2e, UploadsThatWouldReachTheMonitorAsCommandsAreRefusedOverTcp)
{
    CTempDir dir;
    CSimProcess sim;
    const std::string sImage = dir.File("f.img");
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--uart1", "none", "--uart2", "none", "--port-offset",
                                 std::to_string(testports::PortOffset())}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    const int nFd = z40client::ConnectTcp(uint16_t(kZ40Port + testports::PortOffset()));
    ASSERT_GE(nFd, 0);
    CFdChannel channel(nFd);
    CClient client(channel);
    client.SetTimeout(kLinkTryMillis);
    bool bLinked = false;
    for (int i = 0; i < kLinkTries && !bLinked; ++i)
        bLinked = client.LinkQuery();
    ASSERT_TRUE(bLinked);
    client.SetTimeout(5000);
    (void)client.LongQuery();

    EXPECT_EQ(kRefused, client.SendFile("A\nset X 1", ToBytes("text")));
    EXPECT_EQ(kRefused, client.SendFile("monrc", ToBytes("set IPADD 10.0.0.9\r\nset INJF direct\r\n")));
    ASSERT_EQ(0, client.SendFile("GOOD.TXT", ToBytes("text"))) << "the sign still takes files";
    sim.Kill();

    std::string sListing;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sListing));
    EXPECT_NE(std::string::npos, sListing.find("GOOD.TXT")) << sListing;
    EXPECT_EQ(std::string::npos, sListing.find("set X 1")) << sListing;
    EXPECT_EQ(std::string::npos, sListing.find("monrc")) << sListing;
    std::string sOut;
    EXPECT_NE(0, RunProgram(kSim, {"flash", sImage, "cat", "A\nset X 1"}, sOut)) << sOut;
    std::string sLog;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "cat", "LOG.XML"}, sLog));
    sLog.resize(std::min(sLog.size(), sLog.find('\xFF')));   // the erased rest of the log
    EXPECT_NE(std::string::npos, sLog.find("Z40 script refused: monrc")) << sLog;
}
