// platform/net/nx_tcp.cpp: TCP server sockets over the host's connections (see nx_api.h).
//
// A listening port is a CNxListen with the host's listening socket: the socket that takes the
// next request, and a queue of the requests that came while the port had none. A request is
// attached to the socket (SYN_RECEIVED) and the listen callback queued for the IP thread; accept
// starts the host's reading. The peer's close makes the socket CLOSE_WAIT and queues the
// disconnect callback. Received bytes are held up to the socket's window; what a full window
// refused, the host offers again as soon as the receiver has drained half of it.
#include <algorithm>

#include "platform/net/nx_internal.h"

namespace {

// The limit is compared with the size of one IP instance's list of ports, so the seventeenth
// listen on an instance gets NX_MAX_LISTEN.
constexpr UINT kMaxListens = 16;              // the ten server records, the web server, spare
constexpr ULONG kDefaultRetransmitTicks = 100;
// With the 100 ticks above, a send may go 100 * (10 + 1) = 1100 ticks (11 s) without progress
// before it gives up. nx_tcp_socket_transmit_configure replaces that limit.
constexpr UINT kDefaultRetries = 10;
constexpr ULONG kClientMss = 1460;            // what a peer on the board's Ethernet would announce

// Null means the block is not a live socket, so the public calls test the result before they touch
// the host part.
NxTcpSocketHost* SocketOf(NX_TCP_SOCKET* pSocket) { return NxState().m_tcpSockets.Find(pSocket); }
NxIpHost* IpOf(NX_IP* pIp) { return NxState().m_ips.Find(pIp); }
const NetHostIo* Io(void) { return NxState().m_pIo; }

// The result is borrowed. The instance's list owns each CNxListen by unique_ptr, so its address
// survives growth of the list and is valid until nx_tcp_server_socket_unlisten erases it.
CNxListen* FindListen(NxIpHost* pIp, UINT nPort)
{
    for (const auto& pListen : pIp->m_aListens) {
        if (pListen->m_nPort == nPort)
            return pListen.get();
    }
    return nullptr;
}

// The host connection is the socket's no more.
void DropConnection(NxTcpSocketHost* pHost, bool bReset)
{
    // A negative number means no connection, which makes a second call harmless: unaccept may
    // follow disconnect.
    if (pHost->m_nConnection < 0)
        return;
    // The map entry goes before the host closes, so a late event for this number no longer finds
    // the socket: NetHostTcpData discards its bytes and NetHostTcpClosed does nothing.
    NxState().m_aConnections.erase(pHost->m_nConnection);
    if (Io() != nullptr)
        Io()->pfnTcpClose(pHost->m_nConnection, bReset);
    // A sender sleeping in nx_tcp_socket_send tests this value when it wakes, and so learns that
    // its connection was dropped.
    pHost->m_nConnection = -1;
    // The refusal belonged to the old connection. Left set, it would make ReopenWindow signal the
    // next connection although nothing of it had been refused.
    pHost->m_bOfferRefused = false;
}

// Links socket and connection both ways: the socket holds the number for its calls to the host,
// and the map leads the host's events back to the socket. The socket must have no connection yet.
void Attach(NX_TCP_SOCKET* pSocket, const CNxPending& request)
{
    NxTcpSocketHost* pHost = pSocket->m_pHost;
    pHost->m_nConnection = request.m_nConnection;
    NxState().m_aConnections[request.m_nConnection] = pSocket;
    pSocket->nx_tcp_socket_state = NX_TCP_SYN_RECEIVED;
    pSocket->nx_tcp_socket_connect_ip = request.m_nPeerAddress;
    pSocket->nx_tcp_socket_connect_port = request.m_nPeerPort;
    pSocket->nx_tcp_socket_connect_mss = request.m_nPeerMss;
    // An accept that waits in LISTEN state checks again and now finds SYN_RECEIVED.
    NxWake(&pHost->m_events);
}

UINT Establish(NX_TCP_SOCKET* pSocket)
{
    // The state must be set before reading starts. A client socket is still CLOSED up to here, and
    // PeerClosed would ignore a close reported in that state.
    pSocket->nx_tcp_socket_state = NX_TCP_ESTABLISHED;
    Io()->pfnTcpStartReading(pSocket->m_pHost->m_nConnection);
    return NX_SUCCESS;
}

// The peer is gone: CLOSE_WAIT, and the disconnect callback for the IP thread.
void PeerClosed(NX_TCP_SOCKET* pSocket)
{
    NxTcpSocketHost* pHost = pSocket->m_pHost;
    // Only the first report counts. When a send fails and the host then reports the close as well,
    // the second call finds CLOSE_WAIT and the disconnect callback is not queued twice. The
    // connection number and the received packets are kept, so the receiver can still drain them.
    if (pSocket->nx_tcp_socket_state != NX_TCP_ESTABLISHED && pSocket->nx_tcp_socket_state != NX_TCP_SYN_RECEIVED)
        return;
    pSocket->nx_tcp_socket_state = NX_TCP_CLOSE_WAIT;
    if (pHost->m_pfnDisconnect != nullptr)
        NxPostWork(pHost->m_pIp, CNxWork{pSocket, 0, nullptr, pHost->m_pfnDisconnect});
    // A waiting receiver must look again, since with an empty queue it now has to return
    // NX_NOT_CONNECTED instead of waiting on.
    NxWake(&pHost->m_events);
}

// The receiver took data: once half the window is free again, the host offers what the full
// window refused, at once rather than after its retry delay (a send larger than the window
// would otherwise stall that long every time the window fills).
void ReopenWindow(NxTcpSocketHost* pHost)
{
    // With a window of 8192 bytes, 4097 bytes still queued keep the window shut and 4096 reopen
    // it. Without a refused offer the host has nothing to repeat, so it is not called.
    if (!pHost->m_bOfferRefused || pHost->m_rx.m_nBytes > pHost->m_nWindow / 2 || Io() == nullptr)
        return;
    // Cleared before the call, so that a new refusal recorded while the host offers its bytes
    // again is not wiped out.
    pHost->m_bOfferRefused = false;
    Io()->pfnTcpWindowOpen(pHost->m_nConnection);
}

// Queued requests were never attached and have no entry in the connection map, so resetting them
// at the host is all the cleanup they need.
void CloseQueued(CNxListen* pListen)
{
    for (const CNxPending& request : pListen->m_aQueue)
        Io()->pfnTcpClose(request.m_nConnection, true);
    pListen->m_aQueue.clear();
}

}  // namespace

UINT nx_tcp_socket_create(NX_IP* ip_ptr, NX_TCP_SOCKET* socket_ptr, const CHAR* name, ULONG /*type_of_service*/,
                          ULONG /*fragment*/, UINT /*time_to_live*/, ULONG window_size,
                          VOID (* /*urgent_data_callback*/)(NX_TCP_SOCKET*),
                          VOID (*disconnect_callback)(NX_TCP_SOCKET*))
{
    NxIpHost* pIp = IpOf(ip_ptr);
    // A block that is already live is rejected, because adding it again would give one block two
    // host parts.
    if (pIp == nullptr || socket_ptr == nullptr || SocketOf(socket_ptr) != nullptr)
        return NX_PTR_ERROR;
    if (!pIp->m_bTcp)
        return NX_NOT_ENABLED;
    // A zero window would refuse every byte, since NetHostTcpData takes data only while the queue
    // holds less than the window.
    if (window_size == 0)
        return NX_SIZE_ERROR;
    NxTcpSocketHost* pHost = NxState().m_tcpSockets.Add(socket_ptr);
    // The event flags live in the host part, which therefore has to be added first and is removed
    // again when they cannot be created.
    if (tx_event_flags_create(&pHost->m_events, name) != TX_SUCCESS) {
        NxState().m_tcpSockets.Remove(pHost);
        return NX_PTR_ERROR;
    }
    pHost->m_pIp = ip_ptr;
    pHost->m_nWindow = window_size;
    pHost->m_nGiveUpTicks = kDefaultRetransmitTicks * (kDefaultRetries + 1);
    pHost->m_pfnDisconnect = disconnect_callback;
    socket_ptr->nx_tcp_socket_name = name;
    socket_ptr->nx_tcp_socket_state = NX_TCP_CLOSED;
    // Port 0 marks the socket as unbound; the client calls test for it.
    socket_ptr->nx_tcp_socket_port = 0;
    socket_ptr->nx_tcp_socket_connect_ip = 0;
    socket_ptr->nx_tcp_socket_connect_port = 0;
    socket_ptr->nx_tcp_socket_connect_mss = 0;
    return NX_SUCCESS;
}

UINT nx_tcp_socket_delete(NX_TCP_SOCKET* socket_ptr)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    // A server socket that served a connection needs unaccept as well as disconnect before this
    // passes, because only unaccept clears m_pListen.
    if (socket_ptr->nx_tcp_socket_state != NX_TCP_CLOSED || pHost->m_pListen != nullptr)
        return NX_NOT_CLOSED;
    pHost->m_rx.ReleaseAll();
    (void)tx_event_flags_delete(&pHost->m_events);
    NxState().m_tcpSockets.Remove(pHost);
    return NX_SUCCESS;
}

UINT nx_tcp_socket_transmit_configure(NX_TCP_SOCKET* socket_ptr, ULONG /*max_queue_depth*/, ULONG timeout,
                                      UINT max_retries, ULONG /*timeout_shift*/)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    // A zero timeout would make the limit 0 ticks, and a send would give up the first time the
    // host took nothing.
    if (timeout == 0)
        return NX_SIZE_ERROR;
    // Timeout and retries are folded into one limit on the time without progress: 50 ticks with 3
    // retries give 200 ticks, and 0 retries still leave one full timeout.
    pHost->m_nGiveUpTicks = timeout * (max_retries + 1);
    return NX_SUCCESS;
}

UINT nx_tcp_server_socket_listen(NX_IP* ip_ptr, UINT port, NX_TCP_SOCKET* socket_ptr, UINT queue_maximum,
                                 VOID (*listen_callback)(NX_TCP_SOCKET*, UINT))
{
    NxIpHost* pIp = IpOf(ip_ptr);
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pIp == nullptr || pHost == nullptr)
        return NX_PTR_ERROR;
    if (!pIp->m_bTcp || Io() == nullptr)
        return NX_NOT_ENABLED;
    if (port == 0 || port > 0xFFFF)
        return NX_INVALID_PORT;
    if (socket_ptr->nx_tcp_socket_state != NX_TCP_CLOSED || pHost->m_pListen != nullptr)
        return NX_NOT_CLOSED;
    if (FindListen(pIp, port) != nullptr)
        return NX_DUPLICATE_LISTEN;
    if (pIp->m_aListens.size() >= kMaxListens)
        return NX_MAX_LISTEN;
    // The host is asked only after all the other checks, so the earlier error returns have nothing
    // to close. The port was checked to fit 16 bits.
    const int nListener = Io()->pfnTcpListen(uint16_t(port));
    if (nListener < 0)
        return NX_PORT_UNAVAILABLE;
    std::unique_ptr<CNxListen> pListen(new CNxListen);
    pListen->m_pIp = ip_ptr;
    pListen->m_nPort = port;
    pListen->m_nListener = nListener;
    pListen->m_pSocket = socket_ptr;
    pListen->m_nQueueMax = queue_maximum;
    pListen->m_pfnListen = listen_callback;
    // The raw pointers here and in the socket are taken before the move below empties pListen. The
    // list becomes the owner; the map serves NetHostTcpArrived.
    NxState().m_aListeners[nListener] = pListen.get();
    pHost->m_pListen = pListen.get();
    pIp->m_aListens.push_back(std::move(pListen));
    socket_ptr->nx_tcp_socket_port = port;
    socket_ptr->nx_tcp_socket_state = NX_TCP_LISTEN_STATE;
    return NX_SUCCESS;
}

// Gives the port its next socket after the previous one took a request. NX_SUCCESS means the
// socket now listens; NX_CONNECTION_PENDING means it got a queued request at once and can be
// accepted without waiting.
UINT nx_tcp_server_socket_relisten(NX_IP* ip_ptr, UINT port, NX_TCP_SOCKET* socket_ptr)
{
    NxIpHost* pIp = IpOf(ip_ptr);
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pIp == nullptr || pHost == nullptr)
        return NX_PTR_ERROR;
    CNxListen* pListen = FindListen(pIp, port);
    if (pListen == nullptr)
        return NX_NOT_LISTEN_STATE;
    if (pListen->m_pSocket == socket_ptr)
        return NX_SUCCESS;
    // Another socket is still listening on the port, and a port has room for one at a time.
    if (pListen->m_pSocket != nullptr)
        return NX_INVALID_RELISTEN;
    if (socket_ptr->nx_tcp_socket_state != NX_TCP_CLOSED || pHost->m_pListen != nullptr)
        return NX_NOT_CLOSED;
    pHost->m_pListen = pListen;
    socket_ptr->nx_tcp_socket_port = port;
    if (pListen->m_aQueue.empty()) {
        pListen->m_pSocket = socket_ptr;
        socket_ptr->nx_tcp_socket_state = NX_TCP_LISTEN_STATE;
        return NX_SUCCESS;
    }
    // The oldest request is served first, and it is copied because pop_front destroys the entry.
    // m_pSocket stays null here: this socket is already taken, so later requests keep queuing
    // until another relisten.
    const CNxPending request = pListen->m_aQueue.front();
    pListen->m_aQueue.pop_front();
    Attach(socket_ptr, request);
    // The callback runs right here in the caller's thread, before relisten returns, whereas
    // NetHostTcpArrived posts it. The socket is already in SYN_RECEIVED by then.
    if (pListen->m_pfnListen != nullptr)
        pListen->m_pfnListen(socket_ptr, port);
    return NX_CONNECTION_PENDING;
}

UINT nx_tcp_server_socket_accept(NX_TCP_SOCKET* socket_ptr, ULONG wait_option)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (socket_ptr->nx_tcp_socket_state == NX_TCP_CLOSED)
        return NX_NOT_LISTEN_STATE;
    if (socket_ptr->nx_tcp_socket_state == NX_TCP_ESTABLISHED)
        return NX_SUCCESS;
    // The check looks at the state afresh on each pass. LISTEN means no request has come yet, and
    // SYN_RECEIVED is completed on the spot.
    return NxWait(&pHost->m_events, wait_option, NX_NOT_CONNECTED, [socket_ptr]() -> UINT {
        switch (socket_ptr->nx_tcp_socket_state) {
        case NX_TCP_SYN_RECEIVED: return Establish(socket_ptr);
        case NX_TCP_LISTEN_STATE: return NX_IN_PROGRESS;
        // Reached when the peer closed before the accept (CLOSE_WAIT), or when the socket was
        // closed while the caller waited.
        default: return NX_NOT_CONNECTED;
        }
    });
}

// Frees a server socket for the next relisten or for deletion. It does not test the state, so it
// also works after a disconnect or on a socket that is still listening.
UINT nx_tcp_server_socket_unaccept(NX_TCP_SOCKET* socket_ptr)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    // Once this socket took a request, another may have been put in its place by relisten; that
    // one must stay the port's socket.
    if (pHost->m_pListen != nullptr && pHost->m_pListen->m_pSocket == socket_ptr)
        pHost->m_pListen->m_pSocket = nullptr;
    pHost->m_pListen = nullptr;
    // A request attached but never served is refused now.
    DropConnection(pHost, true);
    pHost->m_rx.ReleaseAll();
    socket_ptr->nx_tcp_socket_state = NX_TCP_CLOSED;
    return NX_SUCCESS;
}

UINT nx_tcp_server_socket_unlisten(NX_IP* ip_ptr, UINT port)
{
    NxIpHost* pIp = IpOf(ip_ptr);
    if (pIp == nullptr)
        return NX_PTR_ERROR;
    CNxListen* pListen = FindListen(pIp, port);
    if (pListen == nullptr)
        return NX_NOT_LISTEN_STATE;
    // Only a socket still waiting for a request is closed here. One that already took a request is
    // no longer m_pSocket, and its connection goes on.
    if (NX_TCP_SOCKET* pSocket = pListen->m_pSocket) {
        pSocket->m_pHost->m_pListen = nullptr;
        pSocket->nx_tcp_socket_state = NX_TCP_CLOSED;
    }
    CloseQueued(pListen);
    Io()->pfnTcpCloseListener(pListen->m_nListener);
    NxState().m_aListeners.erase(pListen->m_nListener);
    // Erasing destroys the CNxListen, so it comes last: the queue and the listener number are read
    // from it above, and its map entry must be gone before the pointer dies.
    pIp->m_aListens.erase(std::find_if(pIp->m_aListens.begin(), pIp->m_aListens.end(),
                                       [pListen](const std::unique_ptr<CNxListen>& p) { return p.get() == pListen; }));
    return NX_SUCCESS;
}

// Closes without a reset, does not wait and discards unread data. The port and m_pListen remain,
// so a server socket still needs unaccept before a relisten, and a client socket can connect again
// or be unbound.
UINT nx_tcp_socket_disconnect(NX_TCP_SOCKET* socket_ptr, ULONG /*wait_option*/)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    const UINT nState = socket_ptr->nx_tcp_socket_state;
    if (nState == NX_TCP_CLOSED || nState == NX_TCP_LISTEN_STATE)
        return NX_NOT_CONNECTED;
    DropConnection(pHost, false);
    pHost->m_rx.ReleaseAll();
    socket_ptr->nx_tcp_socket_state = NX_TCP_CLOSED;
    return NX_SUCCESS;
}

UINT nx_tcp_socket_receive(NX_TCP_SOCKET* socket_ptr, NX_PACKET** packet_ptr, ULONG wait_option)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    *packet_ptr = nullptr;
    return NxWait(&pHost->m_events, wait_option, NX_NO_PACKET, [socket_ptr, pHost, packet_ptr]() -> UINT {
        // The queue is looked at before the state, so data that came before the peer's close is
        // still delivered; only an empty queue reports the lost connection.
        if (NX_PACKET* p = pHost->m_rx.Pop()) {
            *packet_ptr = p;
            // Has to follow Pop, because it judges the bytes still queued.
            ReopenWindow(pHost);
            return NX_SUCCESS;
        }
        return socket_ptr->nx_tcp_socket_state == NX_TCP_ESTABLISHED ? NX_IN_PROGRESS : NX_NOT_CONNECTED;
    });
}

// On success the packet is released here; after any error it still belongs to the caller.
UINT nx_tcp_socket_send(NX_TCP_SOCKET* socket_ptr, NX_PACKET* packet_ptr, ULONG wait_option)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    if (!packet_ptr->m_bAllocated)
        return NX_INVALID_PACKET;
    const UINT nState = socket_ptr->nx_tcp_socket_state;
    // CLOSE_WAIT may still send, since in TCP a peer that finished sending can go on receiving.
    if (pHost->m_nConnection < 0 || (nState != NX_TCP_ESTABLISHED && nState != NX_TCP_CLOSE_WAIT))
        return NX_NOT_CONNECTED;
    // A flat copy lets a partial send resume at any byte, whatever the packet bounds. Of 3000
    // bytes with 1000 taken, the next call offers 2000 from offset 1000.
    const std::vector<uint8_t> aBytes = NxChainBytes(packet_ptr);
    size_t nSent = 0;
    const ULONG nStart = tx_time_get();
    // Two times are kept: nStart measures the caller's wait option, nLastProgress the connection's
    // give-up limit, which starts anew whenever the host takes bytes.
    ULONG nLastProgress = nStart;
    while (nSent < aBytes.size()) {
        const int32_t n = Io()->pfnTcpSend(pHost->m_nConnection, aBytes.data() + nSent, uint32_t(aBytes.size() - nSent));
        if (n < 0) {
            PeerClosed(socket_ptr);
            return NX_NOT_CONNECTED;
        }
        const ULONG nNow = tx_time_get();
        if (n > 0) {
            nSent += size_t(n);
            nLastProgress = nNow;
            continue;
        }
        // The peer takes nothing: wait a tick at a time. Part of the data is on its way, so a
        // give-up must reset the connection rather than leave a hole in the stream.
        const bool bWaitOver = wait_option != NX_WAIT_FOREVER && nNow - nStart >= wait_option;
        if (bWaitOver || nNow - nLastProgress >= pHost->m_nGiveUpTicks || NxSleepTick() != NX_SUCCESS) {
            DropConnection(pHost, true);
            pHost->m_rx.ReleaseAll();
            socket_ptr->nx_tcp_socket_state = NX_TCP_CLOSED;
            return NX_TX_QUEUE_DEPTH;
        }
        if (pHost->m_nConnection < 0)
            return NX_NOT_CONNECTED;   // disconnected while this sender waited
    }
    (void)nx_packet_release(packet_ptr);
    return NX_SUCCESS;
}

// Gives 0 before the first connection. Afterwards the value of the latest connection stays, even
// when that is closed.
UINT nx_tcp_socket_mss_peer_get(NX_TCP_SOCKET* socket_ptr, ULONG* peer_mss)
{
    if (SocketOf(socket_ptr) == nullptr || peer_mss == nullptr)
        return NX_PTR_ERROR;
    *peer_mss = socket_ptr->nx_tcp_socket_connect_mss;
    return NX_SUCCESS;
}

// Only records the number, which connect demands; the host is not told of it.
UINT nx_tcp_client_socket_bind(NX_TCP_SOCKET* socket_ptr, UINT port, ULONG /*wait_option*/)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (port == 0 || port > 0xFFFF)
        return NX_INVALID_PORT;
    if (pHost->m_pListen != nullptr || socket_ptr->nx_tcp_socket_port != 0)
        return NX_ALREADY_BOUND;
    socket_ptr->nx_tcp_socket_port = port;
    return NX_SUCCESS;
}

UINT nx_tcp_client_socket_connect(NX_TCP_SOCKET* socket_ptr, ULONG server_ip, UINT server_port, ULONG /*wait_option*/)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (Io() == nullptr || Io()->pfnTcpConnect == nullptr)
        return NX_NOT_ENABLED;
    if (pHost->m_pListen != nullptr || socket_ptr->nx_tcp_socket_port == 0)
        return NX_NOT_BOUND;
    if (socket_ptr->nx_tcp_socket_state != NX_TCP_CLOSED)
        return NX_NOT_CLOSED;
    if (server_ip == 0)
        return NX_IP_ADDRESS_ERROR;
    if (server_port == 0 || server_port > 0xFFFF)
        return NX_INVALID_PORT;
    const int nConnection = Io()->pfnTcpConnect(uint32_t(server_ip), uint16_t(server_port));
    if (nConnection < 0)
        return NX_NOT_CONNECTED;
    pHost->m_nConnection = nConnection;
    // The map entry must exist before Establish starts the reading, or NetHostTcpData would
    // discard the first bytes as those of an unknown connection.
    NxState().m_aConnections[nConnection] = socket_ptr;
    socket_ptr->nx_tcp_socket_connect_ip = server_ip;
    socket_ptr->nx_tcp_socket_connect_port = server_port;
    socket_ptr->nx_tcp_socket_connect_mss = kClientMss;
    return Establish(socket_ptr);
}

UINT nx_tcp_client_socket_unbind(NX_TCP_SOCKET* socket_ptr)
{
    NxTcpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (pHost->m_pListen != nullptr || socket_ptr->nx_tcp_socket_port == 0)
        return NX_NOT_BOUND;
    // A socket in CLOSE_WAIT has to be disconnected first.
    if (socket_ptr->nx_tcp_socket_state != NX_TCP_CLOSED)
        return NX_NOT_CLOSED;
    socket_ptr->nx_tcp_socket_port = 0;
    return NX_SUCCESS;
}

// Returns 1 when the request was attached or queued and 0 when it was not taken.
int NetHostTcpArrived(int nListener, int nConnection, uint32_t nPeerAddress, uint16_t nPeerPort, uint32_t nPeerMss)
{
    const auto it = NxState().m_aListeners.find(nListener);
    if (it == NxState().m_aListeners.end())
        return 0;
    CNxListen* pListen = it->second;
    const CNxPending request{nConnection, nPeerAddress, nPeerPort, nPeerMss};
    NX_TCP_SOCKET* pSocket = pListen->m_pSocket;
    if (pSocket != nullptr && pSocket->nx_tcp_socket_state == NX_TCP_LISTEN_STATE) {
        pListen->m_pSocket = nullptr;   // further requests queue until a relisten
        Attach(pSocket, request);
        if (pListen->m_pfnListen != nullptr)
            NxPostWork(pListen->m_pIp, CNxWork{pSocket, pListen->m_nPort, pListen->m_pfnListen, nullptr});
        return 1;
    }
    // With a queue maximum of 2 the third waiting request is turned away; with 0 each request is,
    // unless a socket is listening.
    if (pListen->m_aQueue.size() >= pListen->m_nQueueMax)
        return 0;
    pListen->m_aQueue.push_back(request);
    return 1;
}

uint32_t NetHostTcpData(int nConnection, const uint8_t* pData, uint32_t nLen)
{
    const auto it = NxState().m_aConnections.find(nConnection);
    if (it == NxState().m_aConnections.end())
        return nLen;   // a connection the layer has let go of: its bytes go nowhere
    NX_TCP_SOCKET* pSocket = it->second;
    NxTcpSocketHost* pHost = pSocket->m_pHost;
    NX_PACKET_POOL* pPool = pHost->m_pIp->nx_ip_default_packet_pool;
    const ULONG nPerPacket = pPool->nx_packet_pool_payload_size - NX_TCP_PACKET;
    uint32_t nTaken = 0;
    while (nTaken < nLen && pHost->m_rx.m_nBytes < pHost->m_nWindow) {
        // With a window of 4096 and 4000 bytes held, an offer of 500 yields a chunk of at most 96.
        // The window is then full, and the host is told that 96 were taken.
        const ULONG nChunk = std::min<ULONG>({nLen - nTaken, nPerPacket, pHost->m_nWindow - pHost->m_rx.m_nBytes});
        NX_PACKET* p = NxPacketsFor(pPool, NX_TCP_PACKET, pData + nTaken, nChunk);
        // An exhausted pool ends the loop like a full window: what was queued stays, and the rest
        // counts as refused.
        if (p == nullptr)
            break;
        pHost->m_rx.Push(p);
        nTaken += nChunk;
    }
    if (nTaken > 0)
        NxWake(&pHost->m_events);
    if (nTaken < nLen)
        pHost->m_bOfferRefused = true;
    return nTaken;
}

void NetHostTcpClosed(int nConnection)
{
    const auto it = NxState().m_aConnections.find(nConnection);
    // The map entry stays, because the socket holds its connection until DropConnection gives it
    // up.
    if (it != NxState().m_aConnections.end())
        PeerClosed(it->second);
}
