// platform/net/nx_udp.cpp: UDP sockets over the host's sockets (see nx_api.h). Datagrams wait in
// the socket's queue (at most the queue maximum; more are dropped and counted) as chains from the
// IP instance's default pool, each with its sender.
#include "platform/net/nx_internal.h"

namespace {

NxUdpSocketHost* SocketOf(NX_UDP_SOCKET* pSocket) { return NxState().m_udpSockets.Find(pSocket); }
const NetHostIo* Io(void) { return NxState().m_pIo; }

}  // namespace

UINT nx_udp_socket_create(NX_IP* ip_ptr, NX_UDP_SOCKET* socket_ptr, const CHAR* name, ULONG /*type_of_service*/,
                          ULONG /*fragment*/, UINT /*time_to_live*/, ULONG queue_maximum)
{
    NxIpHost* pIp = NxState().m_ips.Find(ip_ptr);
    // A live block must not be added again, or it would have two host parts.
    if (pIp == nullptr || socket_ptr == nullptr || SocketOf(socket_ptr) != nullptr)
        return NX_PTR_ERROR;
    if (!pIp->m_bUdp)
        return NX_NOT_ENABLED;
    NxUdpSocketHost* pHost = NxState().m_udpSockets.Add(socket_ptr);
    // The flags are part of the host part, so that is added first and taken back when their
    // creation fails.
    if (tx_event_flags_create(&pHost->m_events, name) != TX_SUCCESS) {
        NxState().m_udpSockets.Remove(pHost);
        return NX_PTR_ERROR;
    }
    pHost->m_pIp = ip_ptr;
    // With a maximum of 0 every datagram that arrives is dropped.
    pHost->m_nQueueMax = queue_maximum;
    socket_ptr->nx_udp_socket_name = name;
    socket_ptr->nx_udp_socket_port = 0;
    socket_ptr->nx_udp_socket_receive_count = 0;
    socket_ptr->nx_udp_socket_dropped = 0;
    return NX_SUCCESS;
}

UINT nx_udp_socket_delete(NX_UDP_SOCKET* socket_ptr)
{
    NxUdpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    // Unbinding first is required because it empties the queue and removes the map entry that
    // points to this block; neither is done here.
    if (pHost->m_nSocket >= 0)
        return NX_STILL_BOUND;
    (void)tx_event_flags_delete(&pHost->m_events);
    NxState().m_udpSockets.Remove(pHost);
    return NX_SUCCESS;
}

UINT nx_udp_socket_bind(NX_UDP_SOCKET* socket_ptr, UINT port, ULONG /*wait_option*/)
{
    NxUdpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (Io() == nullptr)
        return NX_NOT_ENABLED;
    if (pHost->m_nSocket >= 0)
        return NX_ALREADY_BOUND;
    if (port == 0 || port > 0xFFFF)
        return NX_INVALID_PORT;
    const int nSocket = Io()->pfnUdpBind(uint16_t(port));
    if (nSocket < 0)
        return NX_PORT_UNAVAILABLE;
    pHost->m_nSocket = nSocket;
    // Leads the host's socket number back to the block when a datagram arrives, so the block must
    // stay in place until unbind.
    NxState().m_aUdpSockets[nSocket] = socket_ptr;
    socket_ptr->nx_udp_socket_port = port;
    return NX_SUCCESS;
}

UINT nx_udp_socket_unbind(NX_UDP_SOCKET* socket_ptr)
{
    NxUdpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (pHost->m_nSocket < 0)
        return NX_NOT_BOUND;
    // Removed before the host closes the socket, so a datagram that still comes in finds no entry
    // and is discarded.
    NxState().m_aUdpSockets.erase(pHost->m_nSocket);
    Io()->pfnUdpClose(pHost->m_nSocket);
    pHost->m_nSocket = -1;
    pHost->m_rx.ReleaseAll();
    socket_ptr->nx_udp_socket_port = 0;
    socket_ptr->nx_udp_socket_receive_count = 0;
    // The wake comes after m_nSocket is -1, so a receiver waiting in nx_udp_socket_receive checks
    // again and returns NX_NOT_BOUND.
    NxWake(&pHost->m_events);
    return NX_SUCCESS;
}

UINT nx_udp_socket_receive(NX_UDP_SOCKET* socket_ptr, NX_PACKET** packet_ptr, ULONG wait_option)
{
    NxUdpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    *packet_ptr = nullptr;
    return NxWait(&pHost->m_events, wait_option, NX_NO_PACKET, [socket_ptr, pHost, packet_ptr]() -> UINT {
        // Tested on each pass, not just on entry, because another thread may unbind the socket
        // during the wait.
        if (pHost->m_nSocket < 0)
            return NX_NOT_BOUND;
        NX_PACKET* p = pHost->m_rx.Pop();
        if (p == nullptr)
            return NX_IN_PROGRESS;
        // The public count mirrors the queue and is updated wherever a packet enters or leaves.
        socket_ptr->nx_udp_socket_receive_count = pHost->m_rx.m_nCount;
        *packet_ptr = p;
        return NX_SUCCESS;
    });
}

// The whole chain goes out as one datagram, without waiting. The packet is released only on
// success; after an error it remains the caller's.
UINT nx_udp_socket_send(NX_UDP_SOCKET* socket_ptr, NX_PACKET* packet_ptr, ULONG ip_address, UINT port)
{
    NxUdpSocketHost* pHost = SocketOf(socket_ptr);
    if (pHost == nullptr || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    if (!packet_ptr->m_bAllocated)
        return NX_INVALID_PACKET;
    if (pHost->m_nSocket < 0)
        return NX_NOT_BOUND;
    if (ip_address == 0)
        return NX_IP_ADDRESS_ERROR;
    if (port == 0 || port > 0xFFFF)
        return NX_INVALID_PORT;
    const std::vector<uint8_t> aBytes = NxChainBytes(packet_ptr);
    if (Io()->pfnUdpSendTo(pHost->m_nSocket, ip_address, uint16_t(port), aBytes.data(), uint32_t(aBytes.size())) < 0)
        return NX_NOT_SUCCESSFUL;
    (void)nx_packet_release(packet_ptr);
    return NX_SUCCESS;
}

// Reads the sender that NetHostUdpDatagram stored in the first packet of the chain.
UINT nx_udp_source_extract(NX_PACKET* packet_ptr, ULONG* ip_address, UINT* port)
{
    if (packet_ptr == nullptr || ip_address == nullptr || port == nullptr)
        return NX_PTR_ERROR;
    *ip_address = packet_ptr->m_nSourceAddress;
    *port = packet_ptr->m_nSourcePort;
    return NX_SUCCESS;
}

// Returns 1 when the host is done with the datagram, whether queued or dropped, and 0 when the
// pool has no packets for it now, so that it can be offered again.
int NetHostUdpDatagram(int nSocket, uint32_t nSourceAddress, uint16_t nSourcePort, const uint8_t* pData,
                       uint32_t nLen)
{
    const auto it = NxState().m_aUdpSockets.find(nSocket);
    if (it == NxState().m_aUdpSockets.end())
        return 1;   // unbound since: the datagram goes nowhere
    NX_UDP_SOCKET* pSocket = it->second;
    NxUdpSocketHost* pHost = pSocket->m_pHost;
    // Checked before packets are allocated, so a full queue does not use up the pool.
    if (pHost->m_rx.m_nCount >= pHost->m_nQueueMax) {
        ++pSocket->nx_udp_socket_dropped;
        return 1;
    }
    NX_PACKET_POOL* pPool = pHost->m_pIp->nx_ip_default_packet_pool;
    // The pool's packets times the usable bytes in each: 20 packets with 1000 usable bytes hold
    // 20000. The product is 64 bits wide because 65536 packets of 65536 bytes would wrap to 0 in
    // 32.
    const uint64_t nFits = uint64_t(pPool->nx_packet_pool_total) * (pPool->nx_packet_pool_payload_size - NX_UDP_PACKET);
    if (nLen > nFits) {
        ++pSocket->nx_udp_socket_dropped;   // larger than the whole pool: it could never be taken
        return 1;
    }
    NX_PACKET* p = NxPacketsFor(pPool, NX_UDP_PACKET, pData, nLen);
    if (p == nullptr)
        return 0;
    // The sender is stored before the packet is queued, so a receiver finds it complete.
    p->m_nSourceAddress = nSourceAddress;
    p->m_nSourcePort = nSourcePort;
    pHost->m_rx.Push(p);
    pSocket->nx_udp_socket_receive_count = pHost->m_rx.m_nCount;
    // Wakes a waiting receiver once the packet and the count are both in place.
    NxWake(&pHost->m_events);
    return 1;
}
