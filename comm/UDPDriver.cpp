// The UDP transport and its thread (see UDPDriver.h).
#include "comm/UDPDriver.h"

#include "comm/NetTransport.h"

// Moves datagrams between one UDP socket and the layers above one CUDPDriver.
// udp_thread_initialize has to run first; udp_thread_listen_setup then claims the single record,
// binds the port and wakes the thread, which loops in Poll. Poll notes the sender before handing
// data up, so a reply sent from within ProcessData reaches SendData with the right peer.
UdpRecord udp_thread_array;
TX_MUTEX udp_mutex;
NX_PACKET_POOL* udp_pool_ptr = nullptr;

namespace {

constexpr UINT kUdpPriority = 12;
constexpr UINT kUdpAlternatePriority = 13;
constexpr UINT kTimeToLive = 128;
constexpr ULONG kUdpQueueDepth = 1000;
constexpr ULONG kFailedReceiveSleepTicks = 1;
constexpr ULONG kMaxDatagram = 65536;

// A datagram longer than one packet is gathered here, so the stack above sees it whole, as one
// unit (UDP thread only).
uint8_t s_aDatagram[kMaxDatagram];

}  // namespace

UINT udp_thread_initialize(NX_IP* ip, VOID* pStack, NX_PACKET_POOL* pPool)
{
    udp_pool_ptr = pPool;
    UdpRecord& record = udp_thread_array;
    // Created suspended, because the thread's loop dereferences m_pOwner, which stays null until a
    // port is claimed.
    UINT nStatus = tx_thread_create(&record.m_Thread, "udp thread", &udp_thread_entry, 0, pStack, kUdpStackSize,
                                    kUdpPriority, kUdpPriority, TX_NO_TIME_SLICE, TX_DONT_START);
    if (nStatus != TX_SUCCESS)
        WriteStatusLine("Status 5 = %d\n\r", nStatus);
    nStatus = nx_udp_socket_create(ip, &record.m_Socket, "udp thread socket", NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                   kTimeToLive, kUdpQueueDepth);
    if (nStatus != NX_SUCCESS)
        WriteStatusLine("Status 6 = %d\n\r", nStatus);
    record.m_pIp = ip;
    // The record starts at 0, which reads as taken; this 1 opens it for binding.
    record.m_nFree = 1;
    record.m_pOwner = nullptr;
    return tx_mutex_create(&udp_mutex, "udp mutex", TX_NO_INHERIT);
}

int udp_thread_listen_setup(ULONG nPort, CUDPDriver* pDriver)
{
    UdpRecord& record = udp_thread_array;
    (void)tx_mutex_get(&udp_mutex, TX_WAIT_FOREVER);
    // Test and claim happen under the mutex, so two callers cannot both take the record.
    if (record.m_nFree != 1) {
        (void)tx_mutex_put(&udp_mutex);
        return 1;
    }
    record.m_nFree = 0;
    record.m_nPort = nPort;
    record.m_pOwner = pDriver;
    record.m_nReserved = 0;
    const UINT nStatus = nx_udp_socket_bind(&record.m_Socket, nPort, NX_NO_WAIT);
    if (nStatus != NX_SUCCESS) {
        WriteStatusLine("Status 5 = %d\n\r", nStatus);
        // Gives the claim back so a later call can try again; the thread is not resumed on this
        // path.
        record.m_nFree = 1;
        (void)tx_mutex_put(&udp_mutex);
        return 1;
    }
    (void)tx_mutex_put(&udp_mutex);
    (void)tx_thread_resume(&record.m_Thread);
    return 0;
}

void udp_thread_entry(ULONG)
{
    UdpRecord& record = udp_thread_array;
    for (;;) {
        // Set ahead of Poll, which returns 0 at once without a socket.
        record.m_pOwner->m_pSocket = &record.m_Socket;
        // A receive that keeps failing must not spin at this priority over the less urgent threads.
        if (record.m_pOwner->Poll() == 0)
            (void)tx_thread_sleep(kFailedReceiveSleepTicks);
    }
}

void udp_use_original_priority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&udp_thread_array.m_Thread, kUdpPriority, &nOld);
}

// A larger number is less urgent in ThreadX, so 13 lets threads at 12 go first.
void udp_use_alt_priority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&udp_thread_array.m_Thread, kUdpAlternatePriority, &nOld);
}

int CUDPDriver::ConfigureDriver(uint16_t nPort) { return udp_thread_listen_setup(nPort, this); }

int CUDPDriver::Poll(void)
{
    if (m_pSocket == nullptr)
        return 0;
    NX_PACKET* pPacket = nullptr;
    // After a successful receive the packet belongs to this method, so each path below must reach
    // the release or the pool loses a packet.
    if (nx_udp_socket_receive(m_pSocket, &pPacket, NX_WAIT_FOREVER) != NX_SUCCESS)
        return 0;
    UINT nPort = 0;
    (void)nx_udp_source_extract(pPacket, &m_nPeerAddress, &nPort);
    m_nPeerPort = nPort;
    // This length covers the whole chain: 3000 bytes spread over two packets count as 3000. A
    // chain that is too long or fails to copy is dropped, yet Poll returns 1 because the receive
    // itself worked.
    ULONG nLength = pPacket->nx_packet_length;
    if (pPacket->nx_packet_next == nullptr)
        HandUp(pPacket->nx_packet_prepend_ptr, nLength);
    else if (nLength <= kMaxDatagram && nx_packet_data_retrieve(pPacket, s_aDatagram, &nLength) == NX_SUCCESS)
        HandUp(s_aDatagram, nLength);
    (void)nx_packet_release(pPacket);
    return 1;
}

// pData points into the packet or the shared gather buffer, so it holds only during this call; a
// layer that needs the bytes later must copy them.
void CUDPDriver::HandUp(uint8_t* pData, ULONG nLength)
{
    if (m_pUpper != nullptr)
        (void)m_pUpper->ProcessData(pData, nLength);
}

int CUDPDriver::SendData(uint8_t* pData, uint32_t nLength)
{
    if (m_pSocket == nullptr || udp_pool_ptr == nullptr || m_nPeerAddress == 0)
        return -1;
    NX_PACKET* pPacket = nullptr;
    if (nx_packet_allocate(udp_pool_ptr, &pPacket, NX_UDP_PACKET, kSendPacketWaitTicks) != NX_SUCCESS)
        return -1;
    // A successful send passes the packet to NetX, so it is released here only when the append or
    // the send fails.
    if (nx_packet_data_append(pPacket, pData, nLength, udp_pool_ptr, kSendPacketWaitTicks) != NX_SUCCESS ||
        nx_udp_socket_send(m_pSocket, pPacket, m_nPeerAddress, UINT(m_nPeerPort)) != NX_SUCCESS) {
        (void)nx_packet_release(pPacket);
        return -1;
    }
    return int(nLength);
}

int CUDPDriver::ProcessData(uint8_t*, uint32_t) { return -1; }
