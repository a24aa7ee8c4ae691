// tests/support/sign_process.h: the running program as a Z40 peer meets it over TCP: j4sim on a
// fresh flash image in a temporary directory, its serial ports off, on this test process's ports
// (test_ports.h), and Z40 clients linked to its TCP port. For end-to-end tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
#include "tests/support/z40_client.h"

// The start-up transcript's last line: the banner, then nine dots.
inline const std::string kSignBootLine = "Executing QN40110.EXE............\r\n";

// A Z40 client over its own TCP connection.
struct CZ40TcpLink {
    explicit CZ40TcpLink(int nFd) : m_channel(nFd), m_client(m_channel) {}
    z40client::CFdChannel m_channel;
    z40client::CClient m_client;
};

class CSignProcess {
public:
    static constexpr uint16_t kZ40Port = 3001;
    static constexpr int kLinkTries = 10;   // the comm thread binds the port after the boot line
    static constexpr int kLinkTryMillis = 500;

    // Starts j4sim (with aExtra after the usual options); true once the boot line came.
    bool Start(const std::vector<std::string>& aExtra = {})
    {
        std::vector<std::string> aArgs = {"--flash", FlashImage(), "--uart1", "none", "--uart2", "none",
                                          "--port-offset", std::to_string(testports::PortOffset())};
        aArgs.insert(aArgs.end(), aExtra.begin(), aExtra.end());
        return m_sim.Start(J4SIM_PATH, aArgs) && m_sim.WaitForOutput(kSignBootLine);
    }
    // A client linked (answered link query) on the Z40 TCP port; null when none answers.
    std::unique_ptr<CZ40TcpLink> Link() const
    {
        const int nFd = z40client::ConnectTcp(TcpPort());
        if (nFd < 0)
            return nullptr;
        auto pLink = std::make_unique<CZ40TcpLink>(nFd);
        pLink->m_client.SetTimeout(kLinkTryMillis);
        bool bLinked = false;
        for (int i = 0; i < kLinkTries && !bLinked; ++i)
            bLinked = pLink->m_client.LinkQuery();
        if (!bLinked)
            return nullptr;
        pLink->m_client.SetTimeout(5000);
        return pLink;
    }
    uint16_t TcpPort() const { return uint16_t(kZ40Port + testports::PortOffset()); }
    std::string TcpAddress() const { return "127.0.0.1:" + std::to_string(TcpPort()); }
    std::string FlashImage() const { return m_dir.File("f.img"); }
    const CTempDir& Dir() const { return m_dir; }
    CSimProcess& Process() { return m_sim; }

private:
    CTempDir m_dir;
    CSimProcess m_sim;   // after m_dir: the program is killed before its directory goes
};
