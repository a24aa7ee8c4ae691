// platform/net/nx_dns.h: the TCP/IP stack's DNS client: A-record look-ups of a host name at the
// configured name servers over UDP (through the stack's UDP sockets), in the shape of the board
// stack's client: create on an IP instance, add and remove servers, look a name up, delete.
// nx_dns_set_pool_area is the firmware's addition: the client's control block and packet area at
// a place of its choosing.
//
// A look-up asks each server in the order added, kNxDnsTriesPerServer rounds over the list; a
// try sends one query from a fresh local port and waits its share of the caller's wait for the
// answer. Only an answer from the asked server's address and port with the query's id counts;
// anything else that arrives is dropped. Every length of an answer is checked (names, compression
// pointers with a bounded number of jumps, records against the datagram's end), so a garbled or
// truncated answer counts as no answer from that server and the next one is asked.
//
// On the host the queries leave through the host's UDP sockets to the servers' real addresses,
// at port kNxDnsServerPort unless NxDnsSetServerPort chose another (tests run a server on
// loopback). The given pool area is recorded, never carved: queries use the IP instance's pool.
//
// Calling context: threads. One look-up at a time per client (a second caller waits for the
// first); the client's calls may come from several threads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/nx_api.h"

// Status values of the DNS calls (besides the stack's NX_PTR_ERROR, NX_IP_ADDRESS_ERROR ...).
constexpr UINT NX_DNS_NO_SERVER = 0xA1;           // no server configured
constexpr UINT NX_DNS_QUERY_FAILED = 0xA3;        // no server gave a usable answer within the wait
constexpr UINT NX_DNS_NAME_NOT_FOUND = 0xA4;      // a server answered: no such name, or no A record
constexpr UINT NX_DNS_BAD_NAME = 0xA5;            // empty, too long, or a label longer than 63
constexpr UINT NX_DNS_DUPLICATE_ENTRY = 0xA6;     // server_add: already in the list
constexpr UINT NX_DNS_SERVER_LIST_FULL = 0xA7;    // server_add: kNxDnsMaxServers already
constexpr UINT NX_DNS_SERVER_NOT_FOUND = 0xA8;    // server_remove: not in the list

constexpr UINT kNxDnsMaxServers = 5;
constexpr UINT kNxDnsTriesPerServer = 2;
constexpr UINT kNxDnsServerPort = 53;
constexpr size_t kNxDnsMaxNameSize = 253;         // a host name's characters, without the NUL

// The client's control block: the caller's, in place from create to delete, never copied; its
// nx_ fields may be read, never written.
struct NX_DNS {
    const CHAR* nx_dns_name = nullptr;
    NX_IP* nx_dns_ip_ptr = nullptr;
    ULONG nx_dns_server_ip_array[kNxDnsMaxServers] = {};   // 0: free slot
    VOID* nx_dns_pool_area = nullptr;                      // recorded by nx_dns_set_pool_area
    UINT nx_dns_transmit_id = 0;                           // the id of the last query sent
    // The layer's part.
    bool m_bCreated = false;
    UINT m_nNextLocalPort = 0;                             // rotates over the client's local ports
    TX_MUTEX m_mutex;                                      // one look-up at a time
    NX_UDP_SOCKET m_socket;
    NX_DNS() = default;
    NX_DNS(const NX_DNS&) = delete;
    NX_DNS& operator=(const NX_DNS&) = delete;
};

// Set by nx_dns_set_pool_area: the next nx_dns_create keeps the cleared block and its area.
extern UCHAR byDnsClear;

// Clears the control block, records pArea as the client's packet area and sets byDnsClear.
// NX_SUCCESS, or NX_PTR_ERROR for a null block.
UINT nx_dns_set_pool_area(NX_DNS* dns_ptr, VOID* pArea);
// Creates the client on ip_ptr (UDP must be enabled). NX_SUCCESS, NX_PTR_ERROR (null, or already
// created), NX_NOT_ENABLED, or the RTOS's status of the mutex.
UINT nx_dns_create(NX_DNS* dns_ptr, NX_IP* ip_ptr, const CHAR* name);
// NX_SUCCESS or NX_PTR_ERROR (not created).
UINT nx_dns_delete(NX_DNS* dns_ptr);
// Adds a server at the end of the list. NX_SUCCESS, NX_PTR_ERROR, NX_IP_ADDRESS_ERROR (0, or
// 255.255.255.255), NX_DNS_DUPLICATE_ENTRY, NX_DNS_SERVER_LIST_FULL.
UINT nx_dns_server_add(NX_DNS* dns_ptr, ULONG server_address);
// NX_SUCCESS, NX_PTR_ERROR, NX_IP_ADDRESS_ERROR, NX_DNS_SERVER_NOT_FOUND.
UINT nx_dns_server_remove(NX_DNS* dns_ptr, ULONG server_address);
// Looks host_name (NUL-terminated) up; *host_address gets the first A record's address (first
// octet in the top byte). wait_option is the whole look-up's wait in ticks, shared among the
// tries (each try waits at least one tick). NX_SUCCESS, NX_PTR_ERROR, NX_DNS_BAD_NAME,
// NX_DNS_NO_SERVER, NX_DNS_NAME_NOT_FOUND, NX_DNS_QUERY_FAILED, NX_WAIT_ABORTED, NX_NO_PACKET
// (the pool gave no packet), NX_PORT_UNAVAILABLE (no local port could be bound).
UINT nx_dns_host_by_name_get(NX_DNS* dns_ptr, const UCHAR* host_name, ULONG* host_address, ULONG wait_option);

// The servers' UDP port from now on (0: kNxDnsServerPort). Host program and tests.
void NxDnsSetServerPort(UINT nPort);
