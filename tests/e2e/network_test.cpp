// The running program's network as a peer on the host sees it: the configured TCP port and the
// web port accept connections on the host address (moved by the port offset) once the bring-up
// has run, a port that is not configured does not; with IPADD 0.0.0.0 the lease given with
// --dhcp becomes the controller's address and is recorded in SYSTEM.XML; a malformed --dhcp is
// refused at the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kZ40Port = 3001;     // the factory configuration's TCP port
constexpr int kWebPort = 80;
constexpr int kUnusedPort = 3005;
constexpr int kWaitMillis = 5000;
constexpr int kRetryMillis = 50;

using testports::PortOffset;   // each test process its own ports (the tests run side by side)

bool ConnectOnce(int nPort)
{
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(nPort));
    const bool bConnected = connect(nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(nFd);
    return bConnected;
}

// Tries until the program's comm thread has bound the port, for at most kWaitMillis.
bool Connects(int nPort)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while (!ConnectOnce(nPort)) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMillis));
    }
    return true;
}

std::string FlashCat(const std::string& sImage, const std::string& sName)
{
    std::string sOut;
    return RunProgram(kSim, {"flash", sImage, "cat", sName}, sOut) == 0 ? sOut : "";
}

}  // namespace

TEST(Network, TcpServicesAnswerOnTheHostAddress)
{
    CTempDir dir;
    CSimProcess sim;
    const int nOffset = PortOffset();
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img"), "--uart1", "none", "--uart2", "none", "--port-offset",
                                 std::to_string(nOffset)}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    EXPECT_TRUE(Connects(kZ40Port + nOffset));
    EXPECT_TRUE(Connects(kWebPort + nOffset));
    EXPECT_FALSE(ConnectOnce(kUnusedPort + nOffset));
}

TEST(Network, DhcpLeaseFromTheCommandLine)
{
    CTempDir dir;
    const std::string sImage = dir.File("f.img");
    // CONFIG.XML's address goes into IPADD at start: 0.0.0.0 there selects DHCP.
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", "CONFIG.XML", "--flags", "p"}, sOut,
                            "<CFG type=\"64x256RGB32K.NIM.J4\">\r\n"
                            "<ADDR ip=\"0.0.0.0\" msk=\"255.255.255.0\"/>\r\n"
                            "<PORT type=\"TCPIP\" num=\"3001\"  protocol=\"Z40\"/>\r\n"
                            "</CFG>"))
        << sOut;
    CSimProcess sim;
    const int nOffset = PortOffset();
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--uart1", "none", "--uart2", "none", "--port-offset",
                                 std::to_string(nOffset), "--env", "ETHERADD=00:11:22:aa:bb:cc", "--dhcp",
                                 "192.168.7.20/24,192.168.7.1,192.168.7.2,3600"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    EXPECT_TRUE(Connects(kZ40Port + nOffset));   // served on the host address whatever the lease says
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    std::string sSystem;
    while ((sSystem = FlashCat(sImage, "SYSTEM.XML")).find("ip=\"192.168.7.20\"") == std::string::npos &&
           std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMillis));
    EXPECT_NE(std::string::npos, sSystem.find("dhcp=\"kortaabbcc\" ip=\"192.168.7.20\" pri=\"192.168.7.2\""))
        << sSystem;
}

TEST(Network, MalformedDhcpLeaseIsRefused)
{
    const char* const kBad[] = {"192.168.7.20", "192.168.7.20/33,,", "192.168.7/24,,", "0.0.0.0/24,,",
                                "192.168.7.20/24,1.2.3,", "192.168.7.20/24,,,-5", "192.168.7.20/24,,,1,2"};
    for (const char* pLease : kBad) {
        SCOPED_TRACE(pLease);
        std::string sOut;
        EXPECT_EQ(2, RunProgram(kSim, {"--dhcp", pLease}, sOut));
        EXPECT_NE(std::string::npos, sOut.find("--dhcp takes ADDR/MASK,GATEWAY,DNS[,T1]")) << sOut;
    }
    std::string sHelp;
    EXPECT_EQ(0, RunProgram(kSim, {"--help"}, sHelp));
    EXPECT_NE(std::string::npos, sHelp.find("--dhcp LEASE")) << sHelp;
}
