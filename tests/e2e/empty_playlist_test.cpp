// An emptied playlist names nothing: a message put, played and stopped with z40send over TCP
// leaves the running sign naming no message, in the running-message name and in the status
// record, not the message it played last.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/boot_screens.h"
#include "tests/support/sign_process.h"

namespace {

const std::string kTool = Z40SEND_PATH;
constexpr int kShowMillis = 15000;   // a real-time sign: the display thread picks a change up
const std::string kMessage = "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n";

class EmptyPlaylist : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_sign.Dir().File("HELLO.J4M"), std::ios::binary) << kMessage;
        ASSERT_TRUE(m_sign.Start()) << m_sign.Process().Output();
        ASSERT_NE(nullptr, m_sign.Link()) << "the sign's Z40 port never answered";
    }
    // z40send's output for aArgs against the sign; empty (with a failure) when it fails.
    std::string Tool(const std::vector<std::string>& aArgs)
    {
        std::vector<std::string> aAll = {"--tcp", m_sign.TcpAddress()};
        aAll.insert(aAll.end(), aArgs.begin(), aArgs.end());
        std::string sOutput;
        EXPECT_EQ(0, RunProgram(kTool, aAll, sOutput, "", m_sign.Dir().Path())) << sOutput;
        return sOutput;
    }
    // Asks until the answer to aArgs contains sWanted or the sign had its time; the last answer.
    std::string ToolUntil(const std::vector<std::string>& aArgs, const std::string& sWanted)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShowMillis);
        std::string sAnswer = Tool(aArgs);
        while (sAnswer.find(sWanted) == std::string::npos && std::chrono::steady_clock::now() < tEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            sAnswer = Tool(aArgs);
        }
        return sAnswer;
    }

    CSignProcess m_sign;
};

}  // namespace

TEST_F(EmptyPlaylist, AStoppedMessageIsNoLongerNamed)
{
    ASSERT_TRUE(WaitForBootScreensToEnd(m_sign.Process())) << m_sign.Process().Output();
    (void)Tool({"put", "HELLO.J4M", "play", "HELLO.J4M"});
    ASSERT_EQ("HELLO.J4M\n", ToolUntil({"playing"}, "HELLO.J4M")) << "the message never played";
    ASSERT_NE(std::string::npos, Tool({"status"}).find("message:     HELLO\n"));

    EXPECT_EQ("HELLO.J4M: out of the playlist\n", Tool({"stop", "HELLO.J4M"}));
    EXPECT_EQ("(no message)\n", ToolUntil({"playing"}, "(no message)"));
    const std::string sStatus = ToolUntil({"status"}, "message:     (none)\n");
    EXPECT_NE(std::string::npos, sStatus.find("message:     (none)\n")) << sStatus;
}
