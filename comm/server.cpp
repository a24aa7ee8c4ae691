// The TCP transport and the server-thread pool (see server.h).
#include "comm/server.h"

#include "comm/NetTransport.h"

// Serves TCP ports from a fixed pool of records, each pairing a thread with a socket. Binding a
// port claims a free record and listens; an arriving client resumes the record's thread, which
// accepts, pumps the owner's Poll until it returns 0, then frees the record and tries to listen
// again before it suspends. Claims run under server_mutex, so the pool must be initialised before
// a port is bound. Received packets go up through HandUpChain, and replies leave through SendData
// on the same socket.
ServerRecord server_thread_array[kServerRecords];
TX_MUTEX server_mutex;
NX_PACKET_POOL* pool_ptr = nullptr;
ULONG tcp_timeout = kDefaultTcpTimeoutTicks;

namespace {

constexpr UINT kServerPriority = 13;
constexpr UINT kTimeToLive = 128;
constexpr ULONG kReceiveWindow = 8191;
constexpr UINT kListenQueueDepth = 1;
constexpr ULONG kTransmitQueueDepth = 20;
constexpr ULONG kRetransmitTicks = 300;
constexpr UINT kRetransmitRetries = 10;
constexpr ULONG kAcceptWaitTicks = 500;
constexpr ULONG kDisconnectWaitTicks = 4;

ServerRecord* RecordOf(NX_TCP_SOCKET* pSocket)
{
    for (ServerRecord& record : server_thread_array) {
        if (&record.m_Socket == pSocket)
            return &record;
    }
    return nullptr;
}

// The walk of the listen and relisten set-up: claims free records in array order until one
// listens. Returns 0 when one does, 1 when none is left.
template <class F>
int ClaimRecord(ULONG nPort, CServer* pOwner, F fnListen)
{
    (void)tx_mutex_get(&server_mutex, TX_WAIT_FOREVER);
    for (ServerRecord& record : server_thread_array) {
        if (record.m_nFree == 0)
            continue;
        // Owner and port are stored before listening, because a client may arrive as soon as the
        // listen succeeds, and the resumed thread then reads m_pOwner.
        record.m_nRelisten = 0;
        record.m_pOwner = pOwner;
        record.m_nPort = nPort;
        record.m_nFree = 0;
        if (fnListen(record)) {
            (void)tx_mutex_put(&server_mutex);
            return 0;
        }
        record.m_nFree = 1;
    }
    (void)tx_mutex_put(&server_mutex);
    return 1;
}

}  // namespace

UINT server_thread_initialize(NX_IP* ip, VOID* pStackArea, NX_PACKET_POOL* pPool)
{
    pool_ptr = pPool;
    uint8_t* pStack = static_cast<uint8_t*>(pStackArea);
    for (ULONG i = 0; i < ULONG(kServerRecords); ++i) {
        ServerRecord& record = server_thread_array[i];
        // The stack of record 2 starts at 2 x 20048 = 40096. The thread must not start here: its
        // entry uses m_pOwner, which is null until a port claims the record.
        UINT nStatus = tx_thread_create(&record.m_Thread, "server thread", &server_thread_entry, i,
                                        pStack + i * kServerStackSize, kServerStackSize, kServerPriority,
                                        kServerPriority, TX_NO_TIME_SLICE, TX_DONT_START);
        if (nStatus != TX_SUCCESS)
            WriteStatusLine("Status 5 = %d\n\r", nStatus);
        nStatus = nx_tcp_socket_create(ip, &record.m_Socket, "server thread socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                       kTimeToLive, kReceiveWindow, nullptr, &server_thread_disconnect_callback);
        if (nStatus != NX_SUCCESS)
            WriteStatusLine("Status 6 = %d\n\r", nStatus);
        // The last argument, 0, keeps the retransmit interval constant, so a silent peer is given
        // up after roughly 10 x 300 = 3000 ticks.
        nStatus = nx_tcp_socket_transmit_configure(&record.m_Socket, kTransmitQueueDepth, kRetransmitTicks,
                                                   kRetransmitRetries, 0);
        if (nStatus != NX_SUCCESS)
            WriteStatusLine("TX Config = %d\n\r", nStatus);
        record.m_pIp = ip;
        record.m_nFree = 1;
        record.m_nConnected = 0;
        record.m_nRelisten = 0;
        record.m_pOwner = nullptr;
    }
    return tx_mutex_create(&server_mutex, "server mutex", TX_NO_INHERIT);
}

void server_thread_set_tcp_timeout(ULONG nTicks) { tcp_timeout = nTicks; }

int server_thread_listen_setup(ULONG nPort, CServer* pOwner)
{
    return ClaimRecord(nPort, pOwner, [nPort](ServerRecord& record) {
        const UINT nStatus = nx_tcp_server_socket_listen(record.m_pIp, nPort, &record.m_Socket, kListenQueueDepth,
                                                         &server_thread_listen_callback);
        if (nStatus == NX_SUCCESS)
            return true;
        WriteStatusLine("Status 5 = %d\n\r", nStatus);
        return false;
    });
}

int server_thread_relisten_setup(ULONG nPort, CServer* pOwner)
{
    return ClaimRecord(nPort, pOwner, [nPort](ServerRecord& record) {
        const UINT nStatus = nx_tcp_server_socket_relisten(record.m_pIp, nPort, &record.m_Socket);
        // Pending counts as success: a client that was waiting in the queue now has this socket.
        return nStatus == NX_SUCCESS || nStatus == NX_CONNECTION_PENDING;
    });
}

int server_thread_relisten_retry(void)
{
    for (ServerRecord& record : server_thread_array) {
        // Only the first waiting record is tried. The claim searches from the start of the array,
        // so the port may move to another free record. The caller may already hold server_mutex,
        // since the owner of a ThreadX mutex can take it again.
        if (record.m_nRelisten == 1)
            return server_thread_relisten_setup(record.m_nPort, record.m_pOwner);
    }
    return 0;
}

void server_thread_entry(ULONG nRecord)
{
    ServerRecord& record = server_thread_array[nRecord];
    for (;;) {
        if (nx_tcp_server_socket_accept(&record.m_Socket, kAcceptWaitTicks) == NX_SUCCESS) {
            record.m_nConnected = 1;
            CServer* pOwner = record.m_pOwner;
            pOwner->m_pSocket = &record;
            (void)nx_tcp_socket_mss_peer_get(&record.m_Socket, &pOwner->m_nPeerMss);
            pOwner->OnAccept();
            // The peer may have closed during OnAccept; the disconnect callback has then cleared
            // the flag, and pumping is skipped.
            if (record.m_nConnected == 1) {
                while (pOwner->Poll() != 0) {
                }
            }
            // A disconnect callback that arrives during the wait below finds 0 here and does not
            // abort it.
            record.m_nConnected = 0;
        }
        (void)nx_tcp_socket_disconnect(&record.m_Socket, kDisconnectWaitTicks);
        (void)nx_tcp_server_socket_unaccept(&record.m_Socket);

        (void)tx_mutex_get(&server_mutex, TX_WAIT_FOREVER);
        record.m_nConnected = 0;
        // Freed before the retry, so that this record can itself be claimed.
        record.m_nFree = 1;
        record.m_nRelisten = 1;
        (void)server_thread_relisten_retry();
        (void)tx_mutex_put(&server_mutex);

        // With preemption off, no listen callback can fall between the check and the suspension;
        // a socket the relisten already attached must not wait for a callback that came already.
        UINT nOldThreshold = kServerPriority;
        (void)tx_thread_preemption_change(&record.m_Thread, 0, &nOldThreshold);
        if (record.m_nFree == 1 || record.m_Socket.nx_tcp_socket_state != NX_TCP_SYN_RECEIVED)
            (void)tx_thread_suspend(&record.m_Thread);
        UINT nThreshold = 0;
        (void)tx_thread_preemption_change(&record.m_Thread, nOldThreshold, &nThreshold);
    }
}

void server_thread_listen_callback(NX_TCP_SOCKET* pSocket, UINT)
{
    // The first resume starts the thread; later ones wake it from the suspension at the end of its
    // loop.
    if (ServerRecord* pRecord = RecordOf(pSocket))
        (void)tx_thread_resume(&pRecord->m_Thread);
}

void server_thread_disconnect_callback(NX_TCP_SOCKET* pSocket)
{
    ServerRecord* pRecord = RecordOf(pSocket);
    if (pRecord == nullptr || pRecord->m_nConnected != 1)
        return;
    // With the flag cleared first, a connection is aborted at most once. The abort ends a receive
    // in progress, so Poll returns 0 and the pump loop stops.
    pRecord->m_nConnected = 0;
    (void)tx_thread_wait_abort(&pRecord->m_Thread);
}

int CServer::ConfigureDriver(uint16_t nPort)
{
    if (m_bBound)
        return 1;
    const int nResult = server_thread_listen_setup(nPort, this);
    // Set only on success, so a failed binding can be tried again; relistening does not consult
    // this flag.
    m_bBound = nResult == 0;
    return nResult;
}

int CServer::Poll(void)
{
    if (m_pSocket == nullptr)
        return 0;
    NX_PACKET* pPacket = nullptr;
    // The time-out is read at each call, so a new value applies from the next receive. A failure
    // returns 0, on which the server thread ends the connection.
    if (nx_tcp_socket_receive(&m_pSocket->m_Socket, &pPacket, tcp_timeout) != NX_SUCCESS)
        return 0;
    HandUpChain(m_pUpper, pPacket);
    (void)nx_packet_release(pPacket);
    return 1;
}

int CServer::SendData(uint8_t* pData, uint32_t nLength)
{
    if (m_pSocket == nullptr || pool_ptr == nullptr)
        return -1;
    NX_TCP_SOCKET* pSocket = &m_pSocket->m_Socket;
    // A chunk is one packet: the peer's segment size, within what a packet holds.
    ULONG nChunk = m_nPeerMss < kMinimumPeerMss ? kMinimumPeerMss : m_nPeerMss;
    // Leaves room for the protocol headers in front of the data.
    const ULONG nRoom = pool_ptr->nx_packet_pool_payload_size - NX_TCP_PACKET;
    if (nChunk > nRoom)
        nChunk = nRoom;
    for (uint32_t nSent = 0; nSent < nLength;) {
        // With a chunk of 536, 1000 bytes go out as 536 and then 464.
        const ULONG nThis = nLength - nSent < nChunk ? nLength - nSent : nChunk;
        NX_PACKET* pPacket = nullptr;
        UINT nStatus = nx_packet_allocate(pool_ptr, &pPacket, NX_TCP_PACKET, kSendPacketWaitTicks);
        if (nStatus == NX_SUCCESS) {
            nStatus = nx_packet_data_append(pPacket, pData + nSent, nThis, pool_ptr, kSendPacketWaitTicks);
            if (nStatus == NX_SUCCESS)
                nStatus = nx_tcp_socket_send(pSocket, pPacket, NX_WAIT_FOREVER);
            // A successful send hands the packet to the stack; after a failure it still belongs to
            // this method and must go back to the pool.
            if (nStatus != NX_SUCCESS)
                (void)nx_packet_release(pPacket);
        }
        if (nStatus != NX_SUCCESS) {
            (void)nx_tcp_socket_disconnect(pSocket, kDisconnectWaitTicks);
            return -1;
        }
        nSent += nThis;
    }
    return 0;
}

int CServer::ProcessData(uint8_t*, uint32_t) { return -1; }
