// z40send as a person uses it against the running program: a message file sent over TCP port
// 3001 (moved by the port offset) and put into the playlist lights the sign's PNG, the same over
// the serial pseudo-terminal in one run of the tool, and bad use (a missing file, an unknown
// command, no sign listening, a refusal by the sign) is answered with one error line and a
// non-zero exit.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/frame_png.h"
#include "tests/support/boot_screens.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
#include "tests/support/z40_client.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kTool = Z40SEND_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kZ40Port = 3001;
constexpr int kShowMillis = 15000;   // a real-time sign: the display thread picks the message up
const std::string kMessage = "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n";

using testports::PortOffset;   // each test process its own ports (the tests run side by side)

// How many LEDs the PNG at sPath shows lit (the middle of a dot not black); -1 without a PNG.
int LitLeds(const std::string& sPath)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, sPath.c_str()) == 0)
        return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> aRgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, aRgb.data(), 0, nullptr) == 0)
        return -1;
    int nLit = 0;
    const size_t nMiddle = kFramePngCell / 2;
    for (size_t y = nMiddle; y < image.height; y += kFramePngCell) {
        for (size_t x = nMiddle; x < image.width; x += kFramePngCell) {
            const png_byte* p = &aRgb[(y * image.width + x) * 3];
            nLit += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        }
    }
    return nLit;
}

// Waits until the PNG shows at least nAtLeast lit LEDs (0: until there is a PNG); returns the
// last count read.
int WaitForLitLeds(const std::string& sPath, int nAtLeast)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShowMillis);
    int nLit = LitLeds(sPath);
    while (nLit < nAtLeast && std::chrono::steady_clock::now() < tEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        nLit = LitLeds(sPath);
    }
    return nLit;
}

// j4sim on a fresh flash with its PNG, serial port 1 on a pseudo-terminal link, and the message
// file on the host.
class Z40Send : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_dir.File("HELLO.J4M"), std::ios::binary) << kMessage;
        ASSERT_TRUE(m_sim.Start(kSim, {"--flash", m_dir.File("f.img"), "--png", Png(), "--uart1",
                                       "pty:" + m_dir.File("port1"), "--uart2", "none", "--port-offset",
                                       std::to_string(PortOffset())}));
        ASSERT_TRUE(m_sim.WaitForOutput(kBootLine)) << m_sim.Output();
        // The comm thread binds the TCP port a moment after the boot line; the tool, as a person
        // would want, says at once that nothing listens.
        const int nFd = z40client::ConnectTcp(uint16_t(kZ40Port + PortOffset()));
        ASSERT_GE(nFd, 0) << "the sign's Z40 port never listened";
        close(nFd);
    }
    // Runs z40send with aArgs in the test directory; its output (both streams) into m_sOutput.
    int Tool(const std::vector<std::string>& aArgs)
    {
        return RunProgram(kTool, aArgs, m_sOutput, "", m_dir.Path());
    }
    std::string Tcp() const { return "127.0.0.1:" + std::to_string(kZ40Port + PortOffset()); }
    std::string Png() const { return m_dir.File("sign.png"); }

    CTempDir m_dir;
    CSimProcess m_sim;
    std::string m_sOutput;
};

}  // namespace

TEST_F(Z40Send, AMessageSentOverTcpAndPlayedLightsTheSign)
{
    ASSERT_TRUE(WaitForBootScreensToEnd(m_sim)) << m_sim.Output();
    ASSERT_EQ(0, WaitForLitLeds(Png(), 0)) << "a factory-new flash plays nothing";
    ASSERT_EQ(0, Tool({"--tcp", Tcp(), "put", "HELLO.J4M"})) << m_sOutput;
    EXPECT_EQ("HELLO.J4M: stored (" + std::to_string(kMessage.size()) + " bytes)\n", m_sOutput);
    ASSERT_EQ(0, Tool({"--tcp", Tcp(), "play", "HELLO.J4M"})) << m_sOutput;
    EXPECT_EQ(0u, m_sOutput.rfind("HELLO.J4M: in the playlist (entry ", 0)) << m_sOutput;
    EXPECT_GT(WaitForLitLeds(Png(), 1), 0) << "the message never showed";
    ASSERT_EQ(0, Tool({"--tcp", Tcp(), "playing"})) << m_sOutput;
    EXPECT_EQ("HELLO.J4M\n", m_sOutput);
    ASSERT_EQ(0, Tool({"--tcp", Tcp(), "status"})) << m_sOutput;
    EXPECT_NE(std::string::npos, m_sOutput.find("size:        64 rows x 256 columns\n")) << m_sOutput;
    EXPECT_NE(std::string::npos, m_sOutput.find("message:     HELLO\n")) << m_sOutput;
}

TEST_F(Z40Send, OneRunOverTheSerialLinkSendsPlaysAndStops)
{
    ASSERT_TRUE(WaitForBootScreensToEnd(m_sim)) << m_sim.Output();
    ASSERT_EQ(0, Tool({"--serial", m_dir.File("port1"), "put", "HELLO.J4M", "PACKED.J4M", "--compress", "play",
                       "PACKED.J4M"}))
        << m_sOutput;
    EXPECT_EQ(0u, m_sOutput.find("PACKED.J4M: stored (" + std::to_string(kMessage.size()) + " bytes)\n"
                                 "PACKED.J4M: in the playlist (entry "))
        << m_sOutput;
    EXPECT_GT(WaitForLitLeds(Png(), 1), 0) << "the message never showed";
    ASSERT_EQ(0, Tool({"--serial", m_dir.File("port1"), "playing"})) << m_sOutput;
    EXPECT_EQ("PACKED.J4M\n", m_sOutput);
    ASSERT_EQ(0, Tool({"--serial", m_dir.File("port1"), "stop", "PACKED.J4M", "--delete"})) << m_sOutput;
    EXPECT_EQ("PACKED.J4M: out of the playlist, deleted\n", m_sOutput);
    EXPECT_EQ(1, Tool({"--serial", m_dir.File("port1"), "play", "PACKED.J4M"})) << "the file is gone";
}

TEST_F(Z40Send, BadUseGetsOneErrorAndANonZeroExit)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;   // "SIGN" stands for the sign's TCP address
        int exit;
        std::string error;               // the start of the error line
    };
    const Case kCases[] = {
        {"no such file", {"--tcp", "SIGN", "put", "NOSUCH.J4M"}, 2, "z40send: cannot read NOSUCH.J4M: "},
        {"unknown command", {"--tcp", "SIGN", "frob"}, 2, "z40send: unknown command frob\n"},
        {"unknown option of a command", {"--tcp", "SIGN", "play", "X", "--now"}, 2,
         "z40send: play: unknown option --now\n"},
        {"missing argument", {"--tcp", "SIGN", "play"}, 2, "z40send: play: wrong number of arguments\n"},
        {"no channel", {"status"}, 2, "z40send: give one of --tcp HOST:PORT and --serial DEVICE\n"},
        {"bad address", {"--tcp", "SIGN", "--address", "0", "status"}, 2,
         "z40send: --address takes a number from 1 to 255\n"},
        {"no sign listening", {"--tcp", "127.0.0.1:1", "status"}, 3, "z40send: no sign listening at 127.0.0.1:1"},
        {"no such serial port", {"--serial", "nosuch-port", "status"}, 3, "z40send: cannot open nosuch-port: "},
        {"a message the sign does not hold", {"--tcp", "SIGN", "play", "NOSUCH.J4M"}, 1,
         "z40send: play NOSUCH.J4M: not found, or not done (code 1)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> aArgs = c.args;
        for (std::string& s : aArgs)
            s = s == "SIGN" ? Tcp() : s;
        EXPECT_EQ(c.exit, Tool(aArgs));
        EXPECT_EQ(0u, m_sOutput.rfind(c.error, 0)) << m_sOutput;
    }
    EXPECT_EQ(0, WaitForLitLeds(Png(), 0)) << "nothing reached the playlist";
}

TEST(Z40SendHelp, HelpNamesEveryCommandAndExitsZero)
{
    std::string sOutput;
    ASSERT_EQ(0, RunProgram(kTool, {"--help"}, sOutput));
    for (const char* pCommand : {"put FILE", "play NAME", "stop NAME", "status", "playing"})
        EXPECT_NE(std::string::npos, sOutput.find(pCommand)) << pCommand;
}
