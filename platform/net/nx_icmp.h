// platform/net/nx_icmp.h: ICMP echo of the TCP/IP stack, in the shape of the board stack's: an
// IP instance answers echo requests once ICMP is enabled on it, and can send one itself
// (nx_icmp_ping, the router ping's call).
//
// On the host no ICMP leaves the program: echo travels on the simulated network inside the
// layer. An echo request reaches an IP instance whose address it names (NxIcmpEchoFromNetwork,
// what a peer's ping would do) and is answered there when ICMP is enabled; the hosts of the
// simulated network that answer a ping from the firmware are set with NxIcmpSetNetworkHost.
//
// Calling context: nx_icmp_enable and nx_icmp_ping from threads (the ping waits, in ticks);
// NxIcmpEchoFromNetwork and NxIcmpSetNetworkHost on the CPU (tests call them in interrupt
// context) or while the CPU is idle.
#pragma once
#include <cstdint>

#include "platform/net/nx_api.h"

constexpr UINT NX_NO_RESPONSE = 0x29;   // no echo reply within the wait

// Enables ICMP on ip_ptr: NX_SUCCESS, NX_ALREADY_ENABLED, NX_PTR_ERROR.
UINT nx_icmp_enable(NX_IP* ip_ptr);
// Sends an echo request with data_size bytes of data_ptr to ip_address and waits up to
// wait_option ticks for the reply, which comes back as a packet of ip_ptr's default pool holding
// the echoed data (the caller releases it). NX_SUCCESS, NX_NO_RESPONSE, NX_NOT_ENABLED (ICMP is
// off on ip_ptr), NX_NO_PACKET (no packet for the reply), NX_PTR_ERROR.
UINT nx_icmp_ping(NX_IP* ip_ptr, ULONG ip_address, const CHAR* data_ptr, ULONG data_size, NX_PACKET** response_ptr,
                  ULONG wait_option);

// An echo request from the network to nAddress: 1 when an IP instance with that address and
// ICMP enabled answered it, 0 when none did.
[[nodiscard]] int NxIcmpEchoFromNetwork(ULONG nAddress);
// Whether the simulated network's host at nAddress answers echo requests (none does at first).
void NxIcmpSetNetworkHost(ULONG nAddress, bool bAnswers);
