// tests/e2e/comm_uart_test.cpp: the running program's serial ports through their host ends: the
// start-up's detection of a radio or a modem talks on serial port 1's pseudo-terminal and leaves
// the monitor console on standard I/O; at address switch 0 the port asks for a key ("M"), and a
// key typed on the pseudo-terminal reaches the port and keeps the console where it was. (The
// protocol stacks that answer on the ports have end-to-end tests of their own, through these
// same host ends.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/sim_process.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";

// The far end of a serial port: the pseudo-terminal behind the link the program made.
class CSerialPeer {
public:
    ~CSerialPeer()
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }
    bool Open(const std::string& sLink, int nMillis = 5000)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        while (m_nFd < 0 && std::chrono::steady_clock::now() < tEnd) {
            m_nFd = open(sLink.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (m_nFd < 0)
                usleep(10000);
        }
        return m_nFd >= 0;
    }
    // Reads until what arrived contains sPattern, or nMillis passed.
    bool WaitFor(const std::string& sPattern, int nMillis = 5000)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        while (m_sHeard.find(sPattern) == std::string::npos && std::chrono::steady_clock::now() < tEnd) {
            pollfd pfd{m_nFd, POLLIN, 0};
            if (poll(&pfd, 1, 5) <= 0)
                continue;
            char aBuffer[256];
            const ssize_t n = read(m_nFd, aBuffer, sizeof aBuffer);
            if (n > 0)
                m_sHeard.append(aBuffer, size_t(n));
        }
        return m_sHeard.find(sPattern) != std::string::npos;
    }
    void Write(const std::string& s) { (void)!write(m_nFd, s.data(), s.size()); }
    const std::string& Heard() const { return m_sHeard; }

private:
    int m_nFd = -1;
    std::string m_sHeard;
};

}  // namespace

TEST(CommUart, TheStartUpDetectionTalksOnSerialPortOne)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img"), "--uart1", "pty:" + dir.File("port1"), "--uart2",
                                 "pty:" + dir.File("port2")}));
    CSerialPeer port1;
    ASSERT_TRUE(port1.Open(dir.File("port1")));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    // The radio's query, then the modem's "AT" with nobody answering, then the line feed.
    EXPECT_TRUE(port1.WaitFor("+C\rAT\r\n")) << port1.Heard();
    sim.Write("idev\r");
    EXPECT_TRUE(sim.WaitForOutput("console: standard I/O", 5000)) << sim.Output();
}

TEST(CommUart, AtSwitchZeroAKeyOnPortOneAnswersTheM)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img"), "--switch", "0", "--uart1", "pty:" + dir.File("port1"),
                                 "--uart2", "none"}));
    CSerialPeer port1;
    ASSERT_TRUE(port1.Open(dir.File("port1")));
    ASSERT_TRUE(port1.WaitFor("+C\rAT\r\nM")) << port1.Heard();
    port1.Write("k");
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    sim.Write("idev\r");
    EXPECT_TRUE(sim.WaitForOutput("console: standard I/O", 5000)) << sim.Output();
}

TEST(CommUart, AHostEndThatCannotBeMadeIsAClearError)
{
    struct Case { std::vector<std::string> args; const char* message; };
    const Case kCases[] = {
        {{"--uart1", "serial"}, "--uart1 takes pty, pty:LINK, tcp:PORT, fd:N, fd:R,W or none, not serial"},
        {{"--uart2", "tcp:99999"}, "--uart2 tcp: takes a port from 1 to 65535, not 99999"},
        {{"--net-host", "localhost"}, "--net-host takes a dotted quad, not localhost"},
        {{"--port-offset", "-1"}, "--port-offset takes a number from 0 to 65535, not -1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        CTempDir dir;
        std::vector<std::string> aArgs = {"--flash", dir.File("f.img")};
        aArgs.insert(aArgs.end(), c.args.begin(), c.args.end());
        std::string sOutput;
        EXPECT_EQ(2, RunProgram(kSim, aArgs, sOutput));
        EXPECT_NE(std::string::npos, sOutput.find(c.message)) << sOutput;
    }
}
