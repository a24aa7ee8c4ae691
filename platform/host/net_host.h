// The host half of the TCP/IP layer (platform/net): TCP and UDP carried by host sockets on one
// host address, every port the firmware uses shifted by a port offset (so an unprivileged run can
// serve port 80 as 10080). The sockets are watched by the host I/O pump; what they bring enters
// the simulation in interrupt context. Also the simulated network's DHCP lease, as the command
// line gives it. Plain types only.
//
// Calling context: host threads (the host program, tests), never the CPU's owner.
#pragma once

// Installs the host half for the TCP/IP layer: sockets on pAddress (a dotted quad), ports shifted
// by nPortOffset. Returns 1, or 0 for an address that is not a dotted quad. Starts the pump.
[[nodiscard]] int NetHostStart(const char* pAddress, int nPortOffset);

// Stops watching and closes every socket of the layer (tests, before the kernel stops). Until the
// next NetHostStart the host refuses new sockets, so a listen the firmware still makes meanwhile
// fails instead of holding its port into the next test.
void NetHostShutdown(void);

// The lease the simulated network's DHCP server hands out, from "ADDR/MASK,GATEWAY,DNS[,T1]":
// MASK a dotted quad or a prefix length 0..32, GATEWAY and DNS dotted quads or empty (not
// given), T1 the renewal time in seconds (default 43200; the lease lasts twice as long).
// Returns 1, or 0 for a malformed text (then nothing changes). Call before the kernel starts.
[[nodiscard]] int NetHostSetDhcpLease(const char* pSpec);
