// The host half of the TCP/IP layer (see net_host.h): the NetHostIo table over non-blocking host
// sockets. A table under s_mutex maps the layer's handles to descriptors; the pump's callbacks read
// and accept, the CPU's calls write and close. s_mutex is never held while a callback waits for the
// CPU. A watched descriptor is closed only by its callback (a close from the CPU shuts it down,
// which wakes the callback), and only after the callback dropped its watch, so no descriptor number
// is reused while the pump still watches it.
#include "platform/host/net_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/io_pump.h"
#include "platform/net/net_host_io.h"
#include "platform/net/nx_dhcp.h"
#include "platform/rtos/tx_host.h"

namespace {

constexpr int kListenBacklog = 16;
constexpr uint32_t kEthernetMss = 1460;   // what a peer on the board's Ethernet would announce
constexpr size_t kTcpReadChunk = 16384;
constexpr size_t kUdpMaxDatagram = 65536;
constexpr int kMaxPort = 0xFFFF;
constexpr int kConnectMillis = 2000;   // a client connect's longest wait on the host

enum class EKind { Listener, Connection, Udp };

struct CSocket {
    int m_nFd = -1;
    EKind m_eKind = EKind::Connection;
    bool m_bWatched = false;
    bool m_bClosing = false;
    std::vector<uint8_t> m_aPending;   // read, not yet taken by the layer (pump thread only)
    uint32_t m_nPendingAddress = 0;
    uint16_t m_nPendingPort = 0;
};

std::mutex s_mutex;
std::map<int, CSocket> s_aSockets;   // by handle
int s_nNextHandle = 1;
in_addr s_address = {};
int s_nPortOffset = 0;
bool s_bRunning = false;   // between NetHostStart and NetHostShutdown: no socket outlives a shutdown

// With s_mutex held: a new socket's handle, or -1 (the descriptor closed) once the host half was
// shut down.
int RegisterLocked(int nFd, EKind eKind)
{
    if (!s_bRunning) {
        close(nFd);
        return -1;
    }
    const int nHandle = s_nNextHandle++;
    CSocket& socket = s_aSockets[nHandle];
    socket.m_nFd = nFd;
    socket.m_eKind = eKind;
    return nHandle;
}

int Register(int nFd, EKind eKind)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return RegisterLocked(nFd, eKind);
}

void* ContextOf(int nHandle) { return reinterpret_cast<void*>(intptr_t(nHandle)); }
int HandleOf(void* pContext) { return int(reinterpret_cast<intptr_t>(pContext)); }

bool LocalAddress(uint16_t nPort, sockaddr_in& address)
{
    const int nLocal = int(nPort) + s_nPortOffset;
    if (nLocal <= 0 || nLocal > kMaxPort)
        return false;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr = s_address;
    address.sin_port = htons(uint16_t(nLocal));
    return true;
}

void SetReset(int nFd)
{
    const linger reset = {1, 0};
    (void)setsockopt(nFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// A watched socket marked closing: its callback closes it. Returns true when it did.
bool CloseIfClosing(int nHandle)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nHandle);
    if (it == s_aSockets.end())
        return true;
    if (!it->second.m_bClosing)
        return false;
    HostPumpUnwatch(it->second.m_nFd);   // from its own callback: returns at once
    close(it->second.m_nFd);
    s_aSockets.erase(it);
    return true;
}

int OnListenerReadable(int nFd, void* pContext);
int OnConnectionReadable(int nFd, void* pContext);
int OnUdpReadable(int nFd, void* pContext);

// Registers a new socket and has the pump watch it; returns its handle, or -1 (the descriptor
// closed) when the pump cannot take it. A watch is made and marked under s_mutex, so the shutdown
// (which unwatches what is marked) never misses one: a watch left on a closed descriptor would
// take the number from the next socket that gets it.
int RegisterWatched(int nFd, EKind eKind, HostPumpCallback pfnReadable)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const int nHandle = RegisterLocked(nFd, eKind);
    if (nHandle < 0)
        return -1;
    if (!HostPumpWatch(nFd, pfnReadable, ContextOf(nHandle))) {
        close(nFd);
        s_aSockets.erase(nHandle);
        return -1;
    }
    s_aSockets[nHandle].m_bWatched = true;
    return nHandle;
}

// ---- CPU side: the layer's calls ----

int TcpListen(uint16_t nPort)
{
    sockaddr_in address;
    if (!LocalAddress(nPort, address))
        return -1;
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nFd < 0)
        return -1;
    const int nOne = 1;
    (void)setsockopt(nFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    if (bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(nFd, kListenBacklog) != 0) {
        close(nFd);
        return -1;
    }
    return RegisterWatched(nFd, EKind::Listener, &OnListenerReadable);
}

// Closes a socket of any kind: at once when unwatched, else through its callback.
void CloseHandle(int nHandle, bool bReset)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nHandle);
    if (it == s_aSockets.end())
        return;
    CSocket& socket = it->second;
    if (bReset)
        SetReset(socket.m_nFd);
    if (!socket.m_bWatched) {
        if (socket.m_nFd >= 0)
            close(socket.m_nFd);
        s_aSockets.erase(it);
        return;
    }
    socket.m_bClosing = true;
    if (socket.m_eKind == EKind::Udp) {
        // A datagram to itself wakes the callback (a UDP socket has no shutdown to do it).
        sockaddr_in self;
        socklen_t nLen = sizeof self;
        if (getsockname(socket.m_nFd, reinterpret_cast<sockaddr*>(&self), &nLen) == 0)
            (void)sendto(socket.m_nFd, "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&self), nLen);
    } else {
        (void)shutdown(socket.m_nFd, SHUT_RDWR);
    }
}

void TcpCloseListener(int nListener) { CloseHandle(nListener, false); }
void TcpClose(int nConnection, bool bReset) { CloseHandle(nConnection, bReset); }

void TcpStartReading(int nConnection)
{
    std::lock_guard<std::mutex> lock(s_mutex);   // as in RegisterWatched
    const auto it = s_aSockets.find(nConnection);
    if (it == s_aSockets.end() || it->second.m_bWatched || !s_bRunning)
        return;
    it->second.m_bWatched = HostPumpWatch(it->second.m_nFd, &OnConnectionReadable, ContextOf(nConnection)) != 0;
}

int32_t TcpSend(int nConnection, const uint8_t* pData, uint32_t nLen)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nConnection);
    if (it == s_aSockets.end() || it->second.m_bClosing)
        return -1;
    const ssize_t nSent = send(it->second.m_nFd, pData, nLen, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (nSent >= 0)
        return int32_t(nSent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int UdpBind(uint16_t nPort)
{
    sockaddr_in address;
    if (!LocalAddress(nPort, address))
        return -1;
    const int nFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nFd < 0)
        return -1;
    if (bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(nFd);
        return -1;
    }
    return RegisterWatched(nFd, EKind::Udp, &OnUdpReadable);
}

void UdpClose(int nSocket) { CloseHandle(nSocket, false); }

int32_t UdpSendTo(int nSocket, uint32_t nAddress, uint16_t nPort, const uint8_t* pData, uint32_t nLen)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(nAddress);
    peer.sin_port = htons(nPort);
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nSocket);
    if (it == s_aSockets.end() || it->second.m_bClosing)
        return -1;
    const ssize_t nSent = sendto(it->second.m_nFd, pData, nLen, MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    return nSent >= 0 ? int32_t(nSent) : -1;
}

int TcpConnect(uint32_t nAddress, uint16_t nPort)
{
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nFd < 0)
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(nAddress);
    peer.sin_port = htons(nPort);
    if (connect(nFd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        pollfd pfd{nFd, POLLOUT, 0};
        int nError = 0;
        socklen_t nLen = sizeof nError;
        if (errno != EINPROGRESS || poll(&pfd, 1, kConnectMillis) != 1 ||
            getsockopt(nFd, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0 || nError != 0) {
            close(nFd);
            return -1;
        }
    }
    const int nOne = 1;
    (void)setsockopt(nFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
    return Register(nFd, EKind::Connection);
}

// The pump retries the connection's refused bytes now (its callback offers them first).
void TcpWindowOpen(int nConnection)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nConnection);
    if (it != s_aSockets.end() && it->second.m_bWatched)
        HostPumpRetryNow(it->second.m_nFd);
}

const NetHostIo kHostIo = {&TcpListen, &TcpCloseListener, &TcpStartReading, &TcpSend,    &TcpClose,
                           &UdpBind,   &UdpClose,         &UdpSendTo,       &TcpConnect, &TcpWindowOpen};

// ---- Pump side: what the sockets bring, handed to the CPU ----

struct CArrival {
    int m_nListener, m_nConnection;
    uint32_t m_nAddress;
    uint16_t m_nPort;
    uint32_t m_nMss;
    int m_nTaken;
};

void ArriveOnCpu(void* p)
{
    CArrival* pArrival = static_cast<CArrival*>(p);
    pArrival->m_nTaken = NetHostTcpArrived(pArrival->m_nListener, pArrival->m_nConnection, pArrival->m_nAddress,
                                           pArrival->m_nPort, pArrival->m_nMss);
}

struct CDelivery {
    int m_nHandle;
    const uint8_t* m_pData;
    uint32_t m_nLen;
    uint32_t m_nAddress;
    uint16_t m_nPort;
    uint32_t m_nTaken;
};

void TcpDataOnCpu(void* p)
{
    CDelivery* pDelivery = static_cast<CDelivery*>(p);
    pDelivery->m_nTaken = NetHostTcpData(pDelivery->m_nHandle, pDelivery->m_pData, pDelivery->m_nLen);
}

void TcpClosedOnCpu(void* p) { NetHostTcpClosed(*static_cast<int*>(p)); }

void UdpOnCpu(void* p)
{
    CDelivery* pDelivery = static_cast<CDelivery*>(p);
    pDelivery->m_nTaken = NetHostUdpDatagram(pDelivery->m_nHandle, pDelivery->m_nAddress, pDelivery->m_nPort,
                                             pDelivery->m_pData, pDelivery->m_nLen)
                              ? pDelivery->m_nLen
                              : 0;
}

int OnListenerReadable(int nFd, void* pContext)
{
    const int nListener = HandleOf(pContext);
    if (CloseIfClosing(nListener))
        return kHostPumpStop;
    for (;;) {
        sockaddr_in peer{};
        socklen_t nLen = sizeof peer;
        const int nConnFd = accept4(nFd, reinterpret_cast<sockaddr*>(&peer), &nLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (nConnFd < 0)
            return kHostPumpKeep;
        const int nOne = 1;
        (void)setsockopt(nConnFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        int nMss = 0;
        socklen_t nMssLen = sizeof nMss;
        if (getsockopt(nConnFd, IPPROTO_TCP, TCP_MAXSEG, &nMss, &nMssLen) != 0 || nMss <= 0)
            nMss = int(kEthernetMss);
        const int nConnection = Register(nConnFd, EKind::Connection);
        if (nConnection < 0)
            return kHostPumpKeep;
        CArrival arrival = {nListener, nConnection, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port),
                            std::min<uint32_t>(uint32_t(nMss), kEthernetMss), 0};
        TxHostCallInInterrupt(&ArriveOnCpu, &arrival);
        if (!arrival.m_nTaken)
            CloseHandle(nConnection, true);   // refused: the peer sees a reset
    }
}

// Offers the socket's pending bytes to the CPU; true when all were taken.
template <class F>
bool OfferPending(int nHandle, CSocket& socket, F fnDeliver)
{
    CDelivery delivery = {nHandle, socket.m_aPending.data(), uint32_t(socket.m_aPending.size()),
                          socket.m_nPendingAddress, socket.m_nPendingPort, 0};
    TxHostCallInInterrupt(fnDeliver, &delivery);
    socket.m_aPending.erase(socket.m_aPending.begin(), socket.m_aPending.begin() + delivery.m_nTaken);
    return socket.m_aPending.empty();
}

// The pending bytes live in the table entry; the entry stays while its callback runs (only the
// callback erases a watched entry), so the reference is kept across the unlocked delivery.
CSocket* Entry(int nHandle)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_aSockets.find(nHandle);
    return it == s_aSockets.end() ? nullptr : &it->second;
}

int OnConnectionReadable(int nFd, void* pContext)
{
    const int nConnection = HandleOf(pContext);
    if (CloseIfClosing(nConnection))
        return kHostPumpStop;
    CSocket* pSocket = Entry(nConnection);
    if (pSocket == nullptr)
        return kHostPumpStop;
    if (!pSocket->m_aPending.empty() && !OfferPending(nConnection, *pSocket, &TcpDataOnCpu))
        return kHostPumpRetry;
    uint8_t aBuffer[kTcpReadChunk];
    const ssize_t nRead = read(nFd, aBuffer, sizeof aBuffer);
    if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return kHostPumpKeep;
    if (nRead <= 0) {
        {
            // The peer is gone: the descriptor goes now, the handle when the layer closes it.
            std::lock_guard<std::mutex> lock(s_mutex);
            HostPumpUnwatch(nFd);
            close(nFd);
            pSocket->m_nFd = -1;
            pSocket->m_bWatched = false;
        }
        int nHandle = nConnection;
        TxHostCallInInterrupt(&TcpClosedOnCpu, &nHandle);
        return kHostPumpStop;
    }
    pSocket->m_aPending.assign(aBuffer, aBuffer + nRead);
    return OfferPending(nConnection, *pSocket, &TcpDataOnCpu) ? kHostPumpKeep : kHostPumpRetry;
}

int OnUdpReadable(int nFd, void* pContext)
{
    const int nSocket = HandleOf(pContext);
    if (CloseIfClosing(nSocket))
        return kHostPumpStop;
    CSocket* pSocket = Entry(nSocket);
    if (pSocket == nullptr)
        return kHostPumpStop;
    if (!pSocket->m_aPending.empty() && !OfferPending(nSocket, *pSocket, &UdpOnCpu))
        return kHostPumpRetry;
    std::vector<uint8_t> aBuffer(kUdpMaxDatagram);
    sockaddr_in peer{};
    socklen_t nLen = sizeof peer;
    const ssize_t nRead = recvfrom(nFd, aBuffer.data(), aBuffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&peer), &nLen);
    if (nRead < 0)
        return kHostPumpKeep;
    pSocket->m_aPending.assign(aBuffer.begin(), aBuffer.begin() + nRead);
    pSocket->m_nPendingAddress = ntohl(peer.sin_addr.s_addr);
    pSocket->m_nPendingPort = ntohs(peer.sin_port);
    return OfferPending(nSocket, *pSocket, &UdpOnCpu) ? kHostPumpKeep : kHostPumpRetry;
}

}  // namespace

int NetHostStart(const char* pAddress, int nPortOffset)
{
    in_addr address{};
    if (pAddress == nullptr || inet_pton(AF_INET, pAddress, &address) != 1)
        return 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_address = address;
        s_nPortOffset = nPortOffset;
        s_bRunning = true;
    }
    NetSetHostIo(&kHostIo);
    return HostPumpStart();
}

void NetHostShutdown(void)
{
    std::vector<int> aFds;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_bRunning = false;   // a listen the CPU makes from now on is refused, not left open
        for (const auto& entry : s_aSockets) {
            if (entry.second.m_bWatched)
                aFds.push_back(entry.second.m_nFd);
        }
    }
    for (int nFd : aFds)
        HostPumpUnwatch(nFd);
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const auto& entry : s_aSockets) {
        const CSocket& socket = entry.second;
        if (socket.m_nFd < 0)
            continue;
        // The pump's poll may still hold a descriptor a moment after its unwatch, and a socket
        // closed meanwhile goes only when that poll returns; a listener shut down leaves its
        // port at once, so the next start listens there again.
        if (socket.m_eKind == EKind::Listener)
            (void)shutdown(socket.m_nFd, SHUT_RDWR);
        close(socket.m_nFd);
    }
    s_aSockets.clear();
}

namespace {

constexpr int kMaskBits = 32;
constexpr long kMaxRenewalSeconds = 0x7FFFFFFF;

// A dotted quad (first octet in the top byte); an empty text is 0 when bEmptyIsZero.
bool ReadQuad(const std::string& sText, bool bEmptyIsZero, ULONG& nAddress)
{
    if (sText.empty()) {
        nAddress = 0;
        return bEmptyIsZero;
    }
    in_addr address{};
    if (inet_pton(AF_INET, sText.c_str(), &address) != 1)
        return false;
    nAddress = ntohl(address.s_addr);
    return true;
}

bool ReadMask(const std::string& sText, ULONG& nMask)
{
    if (sText.find('.') != std::string::npos)
        return ReadQuad(sText, false, nMask);
    char* pEnd = nullptr;
    const long nBits = std::strtol(sText.c_str(), &pEnd, 10);
    if (sText.empty() || *pEnd != '\0' || nBits < 0 || nBits > kMaskBits)
        return false;
    nMask = nBits == 0 ? 0 : ULONG(0xFFFFFFFFu << (kMaskBits - nBits));
    return true;
}

}  // namespace

int NetHostSetDhcpLease(const char* pSpec)
{
    if (pSpec == nullptr)
        return 0;
    std::vector<std::string> aFields(1);
    for (const char* p = pSpec; *p != '\0'; ++p) {
        if (*p == ',')
            aFields.emplace_back();
        else
            aFields.back() += *p;
    }
    const size_t nSlash = aFields[0].find('/');
    if (aFields.size() < 3 || aFields.size() > 4 || nSlash == std::string::npos)
        return 0;
    NxDhcpLease lease;
    if (!ReadQuad(aFields[0].substr(0, nSlash), false, lease.m_nAddress) || lease.m_nAddress == 0 ||
        !ReadMask(aFields[0].substr(nSlash + 1), lease.m_nMask) || !ReadQuad(aFields[1], true, lease.m_nGateway) ||
        !ReadQuad(aFields[2], true, lease.m_aDns[0]))
        return 0;
    if (aFields.size() == 4) {
        char* pEnd = nullptr;
        const long nSeconds = std::strtol(aFields[3].c_str(), &pEnd, 10);
        if (aFields[3].empty() || *pEnd != '\0' || nSeconds < 0 || nSeconds > kMaxRenewalSeconds / 2)
            return 0;
        lease.m_nRenewalSeconds = ULONG(nSeconds);
        lease.m_nLeaseSeconds = ULONG(nSeconds) * 2;
    }
    NxDhcpSetNetworkLease(&lease);
    return 1;
}
