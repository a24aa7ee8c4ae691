// The TCP/IP calls the firmware makes, in the shape of the board's TCP/IP stack: the IP instance
// and its thread, packet pools and packets (allocate, release, chains, prepend room), TCP server
// sockets (listen, accept, relisten, receive with a wait in ticks, send, disconnect) and UDP
// sockets (bind, receive, send, the sender of a datagram).
//
// On the host, TCP and UDP are carried by host sockets (net_host_io.h; platform/host installs
// them): a socket's port is a port on the host address the program was given, shifted by the
// port offset. Frames never reach an Ethernet driver; addresses are IPv4 values with the first
// octet in the top byte (IP_ADDRESS).
//
// Calling context: threads; the NX_NO_WAIT forms also from interrupt and timer context. Waits are
// RTOS waits in ticks that tx_thread_wait_abort ends (NX_WAIT_ABORTED). The listen and disconnect
// callbacks run on the IP instance's thread (a relisten that finds a queued request calls the
// listen callback itself, before it returns). Control blocks are the caller's, stay in place from
// create to delete, and are never copied; their nx_ fields may be read, never written.
#pragma once
#include <cstdint>

#include "platform/rtos/tx_api.h"

constexpr ULONG NX_NO_WAIT = TX_NO_WAIT;
constexpr ULONG NX_WAIT_FOREVER = TX_WAIT_FOREVER;

// Status values.
constexpr UINT NX_SUCCESS = 0x00;
constexpr UINT NX_NO_PACKET = 0x01;           // nothing arrived (or no free packet) within the wait
constexpr UINT NX_POOL_ERROR = 0x06;
constexpr UINT NX_PTR_ERROR = 0x07;
constexpr UINT NX_WAIT_ERROR = 0x08;          // a wait asked for where the caller cannot wait
constexpr UINT NX_SIZE_ERROR = 0x09;
constexpr UINT NX_OPTION_ERROR = 0x0A;
constexpr UINT NX_CALLER_ERROR = 0x11;
constexpr UINT NX_INVALID_PACKET = 0x12;      // a packet that is not allocated (released twice)
constexpr UINT NX_NOT_ENABLED = 0x14;         // TCP or UDP not enabled, or no host sockets
constexpr UINT NX_ALREADY_ENABLED = 0x15;
constexpr UINT NX_WAIT_ABORTED = 0x1A;
constexpr UINT NX_IP_ADDRESS_ERROR = 0x21;
constexpr UINT NX_ALREADY_BOUND = 0x22;
constexpr UINT NX_PORT_UNAVAILABLE = 0x23;    // the host refused the port (in use, out of range)
constexpr UINT NX_NOT_BOUND = 0x24;
constexpr UINT NX_NOT_CREATED = 0x27;
constexpr UINT NX_MAX_LISTEN = 0x33;
constexpr UINT NX_DUPLICATE_LISTEN = 0x34;
constexpr UINT NX_NOT_CLOSED = 0x35;
constexpr UINT NX_NOT_LISTEN_STATE = 0x36;
constexpr UINT NX_IN_PROGRESS = 0x37;
constexpr UINT NX_NOT_CONNECTED = 0x38;
constexpr UINT NX_STILL_BOUND = 0x42;
constexpr UINT NX_NOT_SUCCESSFUL = 0x43;
constexpr UINT NX_INVALID_PORT = 0x46;
constexpr UINT NX_INVALID_RELISTEN = 0x47;
constexpr UINT NX_CONNECTION_PENDING = 0x48;  // relisten: a queued request was attached at once
constexpr UINT NX_TX_QUEUE_DEPTH = 0x49;      // the peer took no data for the give-up time

// Prepend room of a packet for the headers below its data (nx_packet_allocate's packet type).
constexpr ULONG NX_RECEIVE_PACKET = 0;
constexpr ULONG NX_IP_PACKET = 36;
constexpr ULONG NX_UDP_PACKET = 44;
constexpr ULONG NX_TCP_PACKET = 56;

// Socket options of the create calls (stored; the host sockets use their own).
constexpr ULONG NX_IP_NORMAL = 0x00000000;
constexpr UINT NX_FRAGMENT_OKAY = 0x0000, NX_DONT_FRAGMENT = 0x4000;

// TCP socket states (nx_tcp_socket_state).
constexpr UINT NX_TCP_CLOSED = 1, NX_TCP_LISTEN_STATE = 2, NX_TCP_SYN_RECEIVED = 4,
               NX_TCP_ESTABLISHED = 5, NX_TCP_CLOSE_WAIT = 6;

constexpr ULONG IP_ADDRESS(ULONG a, ULONG b, ULONG c, ULONG d) { return (a << 24) | (b << 16) | (c << 8) | d; }

struct NX_PACKET_POOL;
struct NX_IP;
struct NxPoolHost;   // the layer's private part of each object
struct NxIpHost;
struct NxTcpSocketHost;
struct NxUdpSocketHost;

// A packet: a buffer of the pool's payload size. A message longer than one packet is a chain
// (nx_packet_next); nx_packet_length in the first packet counts the whole chain.
struct NX_PACKET {
    NX_PACKET_POOL* nx_packet_pool_owner = nullptr;
    NX_PACKET* nx_packet_next = nullptr;        // the next packet of this message's chain
    UCHAR* nx_packet_prepend_ptr = nullptr;     // first data byte
    UCHAR* nx_packet_append_ptr = nullptr;      // one past the last data byte of this packet
    UCHAR* nx_packet_data_start = nullptr;      // the buffer
    UCHAR* nx_packet_data_end = nullptr;
    ULONG nx_packet_length = 0;
    // The layer's bookkeeping.
    NX_PACKET* m_pQueueNext = nullptr;          // free list or receive queue
    ULONG m_nSourceAddress = 0;                 // a received datagram's sender
    UINT m_nSourcePort = 0;
    bool m_bAllocated = false;
    NX_PACKET() = default;
    NX_PACKET(const NX_PACKET&) = delete;
    NX_PACKET& operator=(const NX_PACKET&) = delete;
};

struct NX_PACKET_POOL {
    const CHAR* nx_packet_pool_name = nullptr;
    ULONG nx_packet_pool_payload_size = 0;
    ULONG nx_packet_pool_total = 0;
    ULONG nx_packet_pool_available = 0;
    ULONG nx_packet_pool_empty_requests = 0;    // allocations that found the pool empty
    NxPoolHost* m_pHost = nullptr;
    NX_PACKET_POOL() = default;
    NX_PACKET_POOL(const NX_PACKET_POOL&) = delete;
    NX_PACKET_POOL& operator=(const NX_PACKET_POOL&) = delete;
};

// What the IP instance hands its link driver (kept for the board's Ethernet driver; the host's
// sockets carry TCP and UDP without it).
struct NX_IP_DRIVER {
    UINT nx_ip_driver_command = 0;
    UINT nx_ip_driver_status = 0;
    NX_IP* nx_ip_driver_ptr = nullptr;
    NX_PACKET* nx_ip_driver_packet = nullptr;
};

struct NX_IP {
    const CHAR* nx_ip_name = nullptr;
    ULONG nx_ip_address = 0;
    ULONG nx_ip_network_mask = 0;
    ULONG nx_ip_gateway_address = 0;
    NX_PACKET_POOL* nx_ip_default_packet_pool = nullptr;
    VOID (*nx_ip_link_driver_entry)(NX_IP_DRIVER*) = nullptr;
    TX_THREAD nx_ip_thread;                     // the IP instance's thread: callbacks run here
    NxIpHost* m_pHost = nullptr;
    NX_IP() = default;
    NX_IP(const NX_IP&) = delete;
    NX_IP& operator=(const NX_IP&) = delete;
};

struct NX_TCP_SOCKET {
    const CHAR* nx_tcp_socket_name = nullptr;
    UINT nx_tcp_socket_state = NX_TCP_CLOSED;
    UINT nx_tcp_socket_port = 0;                // the local port (before the host's offset)
    ULONG nx_tcp_socket_connect_ip = 0;         // the peer, once a request is attached
    UINT nx_tcp_socket_connect_port = 0;
    ULONG nx_tcp_socket_connect_mss = 0;        // the segment size the peer announced
    NxTcpSocketHost* m_pHost = nullptr;
    NX_TCP_SOCKET() = default;
    NX_TCP_SOCKET(const NX_TCP_SOCKET&) = delete;
    NX_TCP_SOCKET& operator=(const NX_TCP_SOCKET&) = delete;
};

struct NX_UDP_SOCKET {
    const CHAR* nx_udp_socket_name = nullptr;
    UINT nx_udp_socket_port = 0;                // 0 while unbound
    ULONG nx_udp_socket_receive_count = 0;      // datagrams queued
    ULONG nx_udp_socket_dropped = 0;            // datagrams dropped for a full queue
    NxUdpSocketHost* m_pHost = nullptr;
    NX_UDP_SOCKET() = default;
    NX_UDP_SOCKET(const NX_UDP_SOCKET&) = delete;
    NX_UDP_SOCKET& operator=(const NX_UDP_SOCKET&) = delete;
};

// ---- System and IP instance ----
// Forgets every object of a previous bring-up (a new kernel). Call once before the first create.
VOID nx_system_initialize(VOID);
// Creates the IP instance and its thread (name, stack and priority as given; started at once).
UINT nx_ip_create(NX_IP* ip_ptr, const CHAR* name, ULONG ip_address, ULONG network_mask,
                  NX_PACKET_POOL* default_pool, VOID (*ip_link_driver)(NX_IP_DRIVER*), VOID* memory_ptr,
                  ULONG memory_size, UINT priority);
UINT nx_ip_address_get(NX_IP* ip_ptr, ULONG* ip_address, ULONG* network_mask);
UINT nx_ip_gateway_address_set(NX_IP* ip_ptr, ULONG ip_address);   // must lie in the local network
// Status bits of nx_ip_status_check. On the host the link is always enabled (frames never reach
// an Ethernet driver); the address is resolved once the instance has one (fixed, or bound by DHCP).
constexpr ULONG NX_IP_INITIALIZE_DONE = 0x0001, NX_IP_ADDRESS_RESOLVED = 0x0002, NX_IP_LINK_ENABLED = 0x0004;
// Waits up to wait_option ticks until every bit of needed_status holds; *actual_status gets the
// bits that hold. NX_SUCCESS, NX_NOT_SUCCESSFUL when the wait ended first, NX_PTR_ERROR.
UINT nx_ip_status_check(NX_IP* ip_ptr, ULONG needed_status, ULONG* actual_status, ULONG wait_option);
UINT nx_arp_enable(NX_IP* ip_ptr, VOID* arp_cache_memory, ULONG arp_cache_size);
UINT nx_tcp_enable(NX_IP* ip_ptr);
UINT nx_udp_enable(NX_IP* ip_ptr);

// ---- Packet pools and packets ----
// Carves packets of payload_size bytes (plus the layer's header) out of the caller's memory.
UINT nx_packet_pool_create(NX_PACKET_POOL* pool_ptr, const CHAR* name, ULONG payload_size, VOID* memory_ptr,
                           ULONG memory_size);
// A packet whose prepend pointer leaves packet_type bytes of room; NX_NO_PACKET when none came
// free within the wait.
UINT nx_packet_allocate(NX_PACKET_POOL* pool_ptr, NX_PACKET** packet_ptr, ULONG packet_type, ULONG wait_option);
// Releases a whole chain; NX_INVALID_PACKET for a packet that is not allocated.
UINT nx_packet_release(NX_PACKET* packet_ptr);
// Appends size bytes, chaining further packets from pool_ptr when the last is full.
UINT nx_packet_data_append(NX_PACKET* packet_ptr, const VOID* data_start, ULONG data_size,
                           NX_PACKET_POOL* pool_ptr, ULONG wait_option);
// Copies the whole chain's data into buffer (which must hold nx_packet_length bytes).
UINT nx_packet_data_retrieve(NX_PACKET* packet_ptr, VOID* buffer_start, ULONG* bytes_copied);
UINT nx_packet_length_get(NX_PACKET* packet_ptr, ULONG* length);

// ---- TCP ----
UINT nx_tcp_socket_create(NX_IP* ip_ptr, NX_TCP_SOCKET* socket_ptr, const CHAR* name, ULONG type_of_service,
                          ULONG fragment, UINT time_to_live, ULONG window_size,
                          VOID (*urgent_data_callback)(NX_TCP_SOCKET*),
                          VOID (*disconnect_callback)(NX_TCP_SOCKET*));
UINT nx_tcp_socket_delete(NX_TCP_SOCKET* socket_ptr);
// The retransmission set-up; a peer that takes nothing for timeout × (max_retries + 1) ticks is
// given up (the send returns NX_TX_QUEUE_DEPTH and the connection is reset).
UINT nx_tcp_socket_transmit_configure(NX_TCP_SOCKET* socket_ptr, ULONG max_queue_depth, ULONG timeout,
                                      UINT max_retries, ULONG timeout_shift);
// Listens on port with socket; up to queue_maximum further requests wait while the socket serves
// one (more are refused). listen_callback(socket, port) runs when a request is attached.
UINT nx_tcp_server_socket_listen(NX_IP* ip_ptr, UINT port, NX_TCP_SOCKET* socket_ptr, UINT queue_maximum,
                                 VOID (*listen_callback)(NX_TCP_SOCKET*, UINT));
// Gives a listening port a (closed) socket again: NX_SUCCESS, or NX_CONNECTION_PENDING when a
// queued request was attached to it at once (its listen callback already called).
UINT nx_tcp_server_socket_relisten(NX_IP* ip_ptr, UINT port, NX_TCP_SOCKET* socket_ptr);
// Completes the attached request; waits for one up to wait_option (NX_NOT_CONNECTED at the end).
UINT nx_tcp_server_socket_accept(NX_TCP_SOCKET* socket_ptr, ULONG wait_option);
// Takes the socket off its listening port (after disconnect, or when accept failed).
UINT nx_tcp_server_socket_unaccept(NX_TCP_SOCKET* socket_ptr);
UINT nx_tcp_server_socket_unlisten(NX_IP* ip_ptr, UINT port);
UINT nx_tcp_socket_disconnect(NX_TCP_SOCKET* socket_ptr, ULONG wait_option);
// The next received packet: NX_NO_PACKET after the wait, NX_NOT_CONNECTED once the peer closed
// and every byte was taken, NX_WAIT_ABORTED when the wait was aborted.
UINT nx_tcp_socket_receive(NX_TCP_SOCKET* socket_ptr, NX_PACKET** packet_ptr, ULONG wait_option);
// Sends the chain; on success the layer releases it, on failure the caller keeps it.
UINT nx_tcp_socket_send(NX_TCP_SOCKET* socket_ptr, NX_PACKET* packet_ptr, ULONG wait_option);
UINT nx_tcp_socket_mss_peer_get(NX_TCP_SOCKET* socket_ptr, ULONG* peer_mss);
// Client sockets (the HTTP client's). Bind gives a closed socket its local port (on the host the
// host picks the real one); connect reaches server_port of server_ip, which on the host is a
// peer's own address and port (no offset); unbind takes the port back from a closed socket.
// NX_SUCCESS, NX_PTR_ERROR, NX_INVALID_PORT, NX_ALREADY_BOUND, NX_NOT_BOUND, NX_NOT_CLOSED,
// NX_NOT_ENABLED, NX_IP_ADDRESS_ERROR (address 0), NX_NOT_CONNECTED (refused or unreachable).
UINT nx_tcp_client_socket_bind(NX_TCP_SOCKET* socket_ptr, UINT port, ULONG wait_option);
UINT nx_tcp_client_socket_connect(NX_TCP_SOCKET* socket_ptr, ULONG server_ip, UINT server_port, ULONG wait_option);
UINT nx_tcp_client_socket_unbind(NX_TCP_SOCKET* socket_ptr);

// ---- UDP ----
UINT nx_udp_socket_create(NX_IP* ip_ptr, NX_UDP_SOCKET* socket_ptr, const CHAR* name, ULONG type_of_service,
                          ULONG fragment, UINT time_to_live, ULONG queue_maximum);
UINT nx_udp_socket_delete(NX_UDP_SOCKET* socket_ptr);
UINT nx_udp_socket_bind(NX_UDP_SOCKET* socket_ptr, UINT port, ULONG wait_option);
UINT nx_udp_socket_unbind(NX_UDP_SOCKET* socket_ptr);
// The next datagram (a chain when it is longer than one packet): NX_NO_PACKET after the wait.
UINT nx_udp_socket_receive(NX_UDP_SOCKET* socket_ptr, NX_PACKET** packet_ptr, ULONG wait_option);
// Sends the chain as one datagram; on success the layer releases it.
UINT nx_udp_socket_send(NX_UDP_SOCKET* socket_ptr, NX_PACKET* packet_ptr, ULONG ip_address, UINT port);
// The sender of a received datagram.
UINT nx_udp_source_extract(NX_PACKET* packet_ptr, ULONG* ip_address, UINT* port);
