// platform/net/nx_dhcp.h: the TCP/IP stack's DHCP client, in the shape of the board stack's:
// create on an IP instance with the host name to announce, a state-change callback, start,
// stop, forced renewal, and the lease's options (6 the DNS servers, 58 the renewal time T1, 51
// the lease time) as the server sent them, in network byte order. nx_dhcp_set_pool_area is the
// firmware's addition: the client's control block and packet area at a place of its choosing.
//
// On the host no DHCP message leaves the program: the lease comes from the simulated network
// (NxDhcpSetNetworkLease below; j4sim --dhcp and tests set it). The client's thread "NetX DHCP
// Client" (priority 1) asks the network for the lease when started, binds it to the IP instance
// (address, mask, gateway), tells the state-change callback, renews at T1 and asks again every
// kNxDhcpRetryTicks while the network offers none. The given packet area is recorded, never
// carved: the simulated exchange needs no packets.
//
// Calling context: threads (the callback runs on the client's thread); NxDhcpSetNetworkLease
// from the host program or a test while the CPU is idle, or on the CPU.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/nx_api.h"

// Status values of the DHCP calls (besides the stack's).
constexpr UINT NX_DHCP_ALREADY_STARTED = 0x93;
constexpr UINT NX_DHCP_NOT_BOUND = 0x94;
constexpr UINT NX_DHCP_NOT_STARTED = 0x96;
constexpr UINT NX_DHCP_PARSE_ERROR = 0x97;   // the lease has no such option, or it is too long

// Client states (the callback's new state).
constexpr UCHAR NX_DHCP_STATE_NOT_STARTED = 1, NX_DHCP_STATE_INIT = 2, NX_DHCP_STATE_SELECTING = 3,
                NX_DHCP_STATE_REQUESTING = 4, NX_DHCP_STATE_BOUND = 5, NX_DHCP_STATE_RENEWING = 6;

// Option numbers the firmware reads.
constexpr UINT NX_DHCP_OPTION_DNS_SVR = 6;
constexpr UINT NX_DHCP_OPTION_LEASE_TIME = 51;
constexpr UINT NX_DHCP_OPTION_RENEWAL = 58;

constexpr ULONG kNxDhcpStackSize = 4096;
constexpr ULONG kNxDhcpRetryTicks = 400;       // a new discover while the network offers nothing
constexpr size_t kNxDhcpHostNameSize = 50;     // with the NUL

// What the simulated network's DHCP server hands out. Addresses as IP_ADDRESS gives them; a
// server address of 0 is an option the lease leaves out.
struct NxDhcpLease {
    ULONG m_nAddress = 0;
    ULONG m_nMask = 0;
    ULONG m_nGateway = 0;                      // 0: no router option
    ULONG m_aDns[2] = {};                      // 0: not given; both 0: no option 6
    bool m_bHasRenewal = true;                 // false: no option 58
    ULONG m_nRenewalSeconds = 43200;           // T1
    ULONG m_nLeaseSeconds = 86400;
};

// The client's control block: the caller's, in place from create to delete, never copied; its
// nx_ fields may be read, never written.
struct NX_DHCP {
    NX_IP* nx_dhcp_ip_ptr = nullptr;
    UCHAR nx_dhcp_state = NX_DHCP_STATE_NOT_STARTED;
    CHAR nx_dhcp_name[kNxDhcpHostNameSize] = {};   // the host name announced
    VOID* nx_dhcp_pool_area = nullptr;              // recorded by nx_dhcp_set_pool_area
    ULONG nx_dhcp_bind_count = 0;                   // binds since create (renewals count)
    // The layer's part.
    VOID (*m_pfnStateChange)(NX_DHCP*, UCHAR) = nullptr;
    bool m_bCreated = false;
    bool m_bStarted = false;
    NxDhcpLease m_lease;                            // the lease bound
    TX_THREAD m_thread;
    TX_EVENT_FLAGS_GROUP m_events;
    alignas(16) UCHAR m_aStack[kNxDhcpStackSize];
    NX_DHCP() = default;
    NX_DHCP(const NX_DHCP&) = delete;
    NX_DHCP& operator=(const NX_DHCP&) = delete;
};

// Set by nx_dhcp_set_pool_area: the next nx_dhcp_create keeps the cleared block and its area.
extern UCHAR byDHCPClear;

// Clears the control block, records pArea as the client's packet area and sets byDHCPClear.
// Returns NX_SUCCESS, or NX_PTR_ERROR for a null block.
UINT nx_dhcp_set_pool_area(NX_DHCP* dhcp_ptr, VOID* pArea);
// Creates the client and its (suspended) thread on ip_ptr; name_ptr (cut to 49 characters) is
// the host name announced. NX_SUCCESS, NX_PTR_ERROR, or the RTOS's status of the thread.
UINT nx_dhcp_create(NX_DHCP* dhcp_ptr, NX_IP* ip_ptr, const CHAR* name_ptr);
UINT nx_dhcp_delete(NX_DHCP* dhcp_ptr);
// pfnChange(client, new state) runs on the client's thread at each state change.
UINT nx_dhcp_state_change_notify(NX_DHCP* dhcp_ptr, VOID (*pfnChange)(NX_DHCP*, UCHAR));
// Starts asking for a lease: NX_SUCCESS, NX_DHCP_ALREADY_STARTED, NX_PTR_ERROR.
UINT nx_dhcp_start(NX_DHCP* dhcp_ptr);
// Gives the lease up: the IP instance's address goes back to 0. NX_DHCP_NOT_STARTED when idle.
UINT nx_dhcp_stop(NX_DHCP* dhcp_ptr);
// Renews the bound lease now: NX_SUCCESS, or NX_DHCP_NOT_BOUND.
UINT nx_dhcp_force_renew(NX_DHCP* dhcp_ptr);
// Copies option nOption of the bound lease (network byte order) to pDest, which holds *pSize
// bytes; *pSize becomes the option's length. NX_DHCP_NOT_BOUND, or NX_DHCP_PARSE_ERROR when the
// lease has no such option or it does not fit.
UINT nx_dhcp_user_option_retrieve(NX_DHCP* dhcp_ptr, UINT nOption, UCHAR* pDest, UINT* pSize);

// The lease the simulated network hands out from now on (null: no DHCP server answers). A
// client already bound keeps its lease until it renews.
void NxDhcpSetNetworkLease(const NxDhcpLease* pLease);

// ---- The answer, apart from the client (its thread binds what these give) ----
// The network server's answer: true and *pLease when a lease is offered, false when none is.
[[nodiscard]] bool NxDhcpNetworkAnswer(NxDhcpLease* pLease);
// Option nOption of a lease as the answer carries it (network byte order) into pDest, which holds
// *pSize bytes; *pSize becomes the option's length. NX_SUCCESS; NX_DHCP_PARSE_ERROR when the lease
// has no such option or it does not fit (nothing written); NX_PTR_ERROR for a null pointer.
[[nodiscard]] UINT NxDhcpLeaseOption(const NxDhcpLease& lease, UINT nOption, UCHAR* pDest, UINT* pSize);
// Ticks from a bind of the lease to its renewal: T1, or half the lease time without option 58;
// one second for a zero time (the client must not spin), at most 0x7FFFFFFF ticks.
ULONG NxDhcpRenewalTicks(const NxDhcpLease& lease);
