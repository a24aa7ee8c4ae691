// tests/platform/net/loopback_client.h: what the network tests talk to the simulation with: TCP
// and UDP clients on real loopback sockets (the far side of the host sockets), a read of a
// stream until it holds enough, and a wait for a condition read on the CPU while the CPU runs
// the deliveries.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/rtos/tx_host.h"
#include "tests/support/test_ports.h"

namespace nettest {

inline sockaddr_in Loopback(int nPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(nPort));
    return address;
}

// The local port the socket nFd is bound to.
inline int LocalPort(int nFd)
{
    sockaddr_in address{};
    socklen_t nLen = sizeof address;
    (void)getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLen);
    return ntohs(address.sin_port);
}

// Waits until fnHolds, read in interrupt context on the CPU, is true (the CPU runs between the
// looks), for at most nMillis of host time. Virtual time does not move meanwhile.
inline bool WaitOnCpu(const std::function<bool()>& fnHolds, int nMillis = 5000)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    for (;;) {
        TxHostWaitIdle();
        bool bHolds = false;
        std::function<void()> fnLook = [&] { bHolds = fnHolds(); };
        TxHostCallInInterrupt([](void* p) { (*static_cast<std::function<void()>*>(p))(); }, &fnLook);
        if (bHolds)
            return true;
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Reads what arrives on the stream nFd until fnEnough holds for all read so far, the peer
// closes, or nMillis of host time passed.
inline std::string ReadUntil(int nFd, const std::function<bool(const std::string&)>& fnEnough, int nMillis = 5000)
{
    std::string s;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    while (!fnEnough(s) && std::chrono::steady_clock::now() < tEnd) {
        pollfd pfd{nFd, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0)
            continue;
        char aBuffer[4096];
        const ssize_t n = recv(nFd, aBuffer, sizeof aBuffer, 0);
        if (n <= 0)
            break;
        s.append(aBuffer, size_t(n));
    }
    return s;
}

class CTcpClient {
public:
    CTcpClient() = default;
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;
    ~CTcpClient() { Close(); }

    // A small receive buffer, fixed (set before Connect).
    void SetReceiveBuffer(int nBytes) { m_nReceiveBuffer = nBytes; }
    bool Connect(int nPort)
    {
        m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_nReceiveBuffer > 0)
            (void)setsockopt(m_nFd, SOL_SOCKET, SO_RCVBUF, &m_nReceiveBuffer, sizeof m_nReceiveBuffer);
        const sockaddr_in address = Loopback(nPort);
        return m_nFd >= 0 && connect(m_nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    void Send(const std::string& s) { (void)send(m_nFd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Reads until nBytes arrived, the peer closed, or nMillis passed.
    std::string Receive(size_t nBytes, int nMillis = 5000)
    {
        return ReadUntil(m_nFd, [nBytes](const std::string& s) { return s.size() >= nBytes; }, nMillis);
    }
    // True when the peer closed (or reset) the connection within nMillis.
    bool WaitClosed(int nMillis = 5000)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        while (std::chrono::steady_clock::now() < tEnd) {
            pollfd pfd{m_nFd, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            char c;
            if (recv(m_nFd, &c, 1, 0) <= 0)
                return true;
        }
        return false;
    }
    void Close()
    {
        if (m_nFd >= 0)
            close(m_nFd);
        m_nFd = -1;
    }

private:
    int m_nFd = -1;
    int m_nReceiveBuffer = 0;
};

class CUdpClient {
public:
    CUdpClient()
    {
        m_nFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        (void)bind(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    CUdpClient(const CUdpClient&) = delete;
    CUdpClient& operator=(const CUdpClient&) = delete;
    ~CUdpClient() { close(m_nFd); }

    int LocalPort() const { return nettest::LocalPort(m_nFd); }
    void SendTo(int nPort, const std::string& s)
    {
        const sockaddr_in address = Loopback(nPort);
        (void)sendto(m_nFd, s.data(), s.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // One datagram, or "" after nMillis.
    std::string Receive(int nMillis = 5000)
    {
        pollfd pfd{m_nFd, POLLIN, 0};
        if (poll(&pfd, 1, nMillis) <= 0)
            return "";
        char aBuffer[65536];
        const ssize_t n = recv(m_nFd, aBuffer, sizeof aBuffer, 0);
        return n > 0 ? std::string(aBuffer, size_t(n)) : "";
    }

private:
    int m_nFd = -1;
};

// This test process's port offset, its own among the test processes running beside it.
inline int TestPortOffset() { return testports::PortOffset(); }

}  // namespace nettest
