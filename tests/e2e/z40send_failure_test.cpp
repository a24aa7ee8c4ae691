// z40send when the sign lets it down: a fake sign on loopback that speaks just enough Z40 to reach
// the first command and then resets the connection, closes it, or stays silent; and the running
// program requiring a login, which answers no status request before one. Each ends in one line
// that says what happened and exit 3 (no sign answering), never in a signal; the login is named
// only where a sign requiring one would act so.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
#include "tests/support/z40_client.h"

using z40client::Bytes;

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kTool = Z40SEND_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kZ40Port = 3001;
constexpr int kFakeWaitMillis = 20000;   // the fake gives up on a client that never comes or goes
constexpr uint8_t kLoginCode = 24;

// How the fake sign ends the conversation once the link and long-frame queries are answered.
enum class EEnd {
    kResetAtLinkQuery,   // resets instead of answering the first link query
    kResetAtLongQuery,   // answers the link query, resets at the long-frame query
    kResetAtCommand,     // resets on the first command's frame
    kCloseAtCommand,     // closes in order on the first command's frame
    kSilent,             // answers a login, and nothing else
};

// A sign on an ephemeral loopback port that serves one connection on a thread of its own.
class CFakeSign {
public:
    explicit CFakeSign(EEnd eEnd) : m_eEnd(eEnd)
    {
        m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLen = sizeof addr;
        if (bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_nListen, 1) == 0 &&
            getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &nLen) == 0)
            m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CFakeSign()
    {
        m_thread.join();
        close(m_nListen);
    }
    CFakeSign(const CFakeSign&) = delete;
    CFakeSign& operator=(const CFakeSign&) = delete;

    std::string Target() const { return "127.0.0.1:" + std::to_string(m_nPort); }

private:
    void Serve()
    {
        pollfd pfd{m_nListen, POLLIN, 0};
        if (m_nPort == 0 || poll(&pfd, 1, kFakeWaitMillis) != 1)
            return;
        const int nFd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (nFd < 0)
            return;
        if (Converse(nFd))
            Reset(nFd);
        else
            close(nFd);
    }

    // Answers until the case's end; true when the connection is to be reset.
    bool Converse(int nFd)
    {
        z40client::CFrameReader reader;
        uint8_t aBuffer[4096];
        for (;;) {
            pollfd pfd{nFd, POLLIN, 0};
            if (poll(&pfd, 1, kFakeWaitMillis) != 1)
                return false;
            const ssize_t n = read(nFd, aBuffer, sizeof aBuffer);
            if (n <= 0)
                return false;   // the client went
            reader.Feed(aBuffer, size_t(n));
            z40client::Frame frame;
            while (reader.Next(frame)) {
                if (frame.m_nType == z40client::kLinkQuery) {
                    if (m_eEnd == EEnd::kResetAtLinkQuery)
                        return true;
                    Reply(nFd, frame, z40client::kLinkQuery, {0x02, 0xFF});
                } else if (frame.m_nType == z40client::kLongQuery) {
                    if (m_eEnd == EEnd::kResetAtLongQuery)
                        return true;
                    Reply(nFd, frame, z40client::kLongQuery, {0x02, 0xFF, 1});   // multiplier 1
                } else if (m_eEnd == EEnd::kSilent) {
                    const Bytes& p = frame.m_data;
                    if (p.size() >= 2 && p[0] == z40client::kJ4 && p[1] == kLoginCode)
                        Reply(nFd, frame, z40client::kAck, {z40client::kJ4, kLoginCode, 0});
                } else {
                    return m_eEnd == EEnd::kResetAtCommand;
                }
            }
        }
    }

    // A reply frame with data: header with the request's address and tag, data, data checksum.
    static void Reply(int nFd, const z40client::Frame& request, uint8_t nType, const Bytes& data)
    {
        Bytes frame = {0x55, 0xAA, request.m_nAddress, uint8_t(data.size()), uint8_t(nType | request.m_nTag)};
        frame.push_back(z40client::Checksum(frame.data(), frame.size()));
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(z40client::Checksum(data.data(), data.size()));
        EXPECT_EQ(ssize_t(frame.size()), send(nFd, frame.data(), frame.size(), MSG_NOSIGNAL));
    }

    // Closes with a reset (RST) instead of the orderly end (FIN).
    static void Reset(int nFd)
    {
        const linger noLinger{1, 0};
        (void)setsockopt(nFd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        close(nFd);
    }

    EEnd m_eEnd;
    int m_nListen = -1;
    uint16_t m_nPort = 0;
    std::thread m_thread;
};

// Runs z40send as a shell starts it, with SIGPIPE at its default action: the test process ignores
// the signal, and a child would inherit that and hide a write that kills the tool. (Starting the
// child sets the test process's own ignoring back.)
int RunToolWithSigpipe(const std::vector<std::string>& aArgs, std::string& sOutput, const std::string& sDir)
{
    (void)signal(SIGPIPE, SIG_DFL);
    return RunProgram(kTool, aArgs, sOutput, "", sDir);
}

struct FailureCase {
    const char* name;
    EEnd end;
    std::vector<std::string> args;   // after --tcp and --timeout
    std::string line;                // all the tool says
};

}  // namespace

TEST(Z40SendFailures, ADroppedOrSilentSignEndsInOneLineAndExit3)
{
    const FailureCase kCases[] = {
        {"reset at the link query", EEnd::kResetAtLinkQuery, {"status"}, "z40send: the sign reset the connection\n"},
        // The tool reads on without long frames; its next write meets the reset connection.
        {"reset at the long-frame query", EEnd::kResetAtLongQuery, {"put", "HELLO.J4M"},
         "z40send: put HELLO.J4M: the sign reset the connection\n"},
        {"reset in the middle of a put", EEnd::kResetAtCommand, {"put", "HELLO.J4M"},
         "z40send: put HELLO.J4M: the sign reset the connection\n"},
        {"reset at the status request", EEnd::kResetAtCommand, {"status"},
         "z40send: status: the sign reset the connection\n"},
        {"closed in the middle of a play", EEnd::kCloseAtCommand, {"play", "HELLO.J4M"},
         "z40send: play HELLO.J4M: the sign closed the connection\n"},
        // What a sign requiring a login does with a status request without one.
        {"silent on the status request", EEnd::kSilent, {"status"},
         "z40send: status: no answer from the sign; it may require a login (--password)\n"},
        {"silent on the status request after a login", EEnd::kSilent, {"--password", "pw", "status"},
         "z40send: status: no answer from the sign\n"},
        {"silent on a J4 command", EEnd::kSilent, {"playing"}, "z40send: playing: no answer from the sign\n"},
    };
    CTempDir dir;
    std::ofstream(dir.File("HELLO.J4M"), std::ios::binary) << "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>";
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeSign sign(c.end);
        std::vector<std::string> aArgs = {"--tcp", sign.Target(), "--timeout", "500"};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        std::string sOutput;
        EXPECT_EQ(3, RunToolWithSigpipe(aArgs, sOutput, dir.Path())) << "-1: ended by a signal";
        EXPECT_EQ(c.line, sOutput);
    }
}

struct LoginCase {
    const char* name;
    std::vector<std::string> args;   // after --tcp and --timeout
    int exit;
    std::string says;                // found in the tool's output
};

TEST(Z40SendFailures, ASignRequiringALoginIsNamedAsSuch)
{
    const LoginCase kCases[] = {
        {"status without a login", {"status"}, 3,
         "z40send: status: no answer from the sign; it may require a login (--password)\n"},
        {"status with the login", {"--password", "s3cret", "status"}, 0, "size:        64 rows x 256 columns\n"},
        {"a J4 command without a login", {"playing"}, 1, "z40send: playing: the sign wants a login (--password)\n"},
        {"a wrong password", {"--password", "guess", "status"}, 1, "z40send: login: login refused (code 12)\n"},
    };
    CTempDir dir;
    const std::string sImage = dir.File("f.img");
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", "CONFIG.XML", "--flags", "p"}, sOut,
                            "<CFG type=\"64x256RGB32K.NIM.J4\">\r\n"
                            "<PORT type=\"TCPIP\" num=\"3001\"  protocol=\"Z40\"/>\r\n"
                            "<SCRTY user=\"tech\" pswrd=\"s3cret\" auth=\"ON\"/>\r\n"
                            "</CFG>"))
        << sOut;
    CSimProcess sim;
    const int nOffset = testports::PortOffset();
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--uart1", "none", "--uart2", "none", "--port-offset",
                                 std::to_string(nOffset)}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    const int nFd = z40client::ConnectTcp(uint16_t(kZ40Port + nOffset));
    ASSERT_GE(nFd, 0) << "the sign's Z40 port never listened";
    close(nFd);
    for (const LoginCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> aArgs = {"--tcp", "127.0.0.1:" + std::to_string(kZ40Port + nOffset), "--timeout",
                                          "1000"};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        std::string sOutput;
        EXPECT_EQ(c.exit, RunProgram(kTool, aArgs, sOutput, "", dir.Path()));
        EXPECT_NE(std::string::npos, sOutput.find(c.says)) << sOutput;
    }
}
