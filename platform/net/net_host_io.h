// platform/net/net_host_io.h: the boundary between the TCP/IP layer and the host sockets that
// carry it. The host half (platform/host/net_host.cpp) owns the sockets and the host I/O pump's
// watches; the layer knows connections and sockets only by handle. Plain types only.
//
// Calls into the host (the NetHostIo table) run on the CPU and never block. Calls from the host
// (NetHost... below) run in interrupt context: the host half makes them through
// TxHostCallInInterrupt, one at a time.
//
// Ports given to the host are the firmware's own port numbers; the host adds its port offset.
// Addresses are IPv4 values with the first octet in the top byte.
#pragma once
#include <cstdint>

struct NetHostIo {
    // A listening TCP socket on nPort: a handle >= 0, or -1 when the host refused the port.
    int (*pfnTcpListen)(uint16_t nPort);
    void (*pfnTcpCloseListener)(int nListener);
    // Starts delivering a connection's bytes (NetHostTcpData) once the layer accepted it.
    void (*pfnTcpStartReading)(int nConnection);
    // Writes what the host takes now: the bytes written (0 when its buffer is full), or -1 when
    // the connection is broken.
    int32_t (*pfnTcpSend)(int nConnection, const uint8_t* pData, uint32_t nLen);
    // Closes a connection; bReset ends it with a reset instead of an orderly close.
    void (*pfnTcpClose)(int nConnection, bool bReset);
    // A UDP socket bound to nPort: a handle >= 0, or -1.
    int (*pfnUdpBind)(uint16_t nPort);
    void (*pfnUdpClose)(int nSocket);
    // Sends one datagram: the bytes sent, or -1.
    int32_t (*pfnUdpSendTo)(int nSocket, uint32_t nAddress, uint16_t nPort, const uint8_t* pData, uint32_t nLen);
    // A TCP connection to a peer outside the simulation (its own address and port, no offset),
    // for the client sockets: a connection handle >= 0 once connected (bytes arrive after
    // pfnTcpStartReading), or -1 when refused or not connected within a short host time-out (the
    // one call that may wait on the host, for at most that time-out).
    int (*pfnTcpConnect)(uint32_t nAddress, uint16_t nPort);
    // The receive window of a connection that refused part of an offer (NetHostTcpData) has
    // room again: offer the rest now.
    void (*pfnTcpWindowOpen)(int nConnection);
};

// Installs the host half (null: none; the layer's TCP and UDP calls then fail with
// NX_NOT_ENABLED). The host program and tests call it while the CPU is idle.
void NetSetHostIo(const NetHostIo* pIo);

// A connection request reached listener nListener. Returns 1 when the layer took it (attached
// or queued), 0 when it refused it (the host then resets and closes it).
[[nodiscard]] int NetHostTcpArrived(int nListener, int nConnection, uint32_t nPeerAddress, uint16_t nPeerPort,
                                    uint32_t nPeerMss);
// Bytes a connection received; returns how many the layer took. The rest is offered again on
// pfnTcpWindowOpen (or, should that never come, after the host's own retry delay).
[[nodiscard]] uint32_t NetHostTcpData(int nConnection, const uint8_t* pData, uint32_t nLen);
// The peer closed the connection (or it broke).
void NetHostTcpClosed(int nConnection);
// A datagram a UDP socket received. Returns 1 when taken (or dropped for a full queue), 0 when
// the pool had no packets for it (offer it again later).
[[nodiscard]] int NetHostUdpDatagram(int nSocket, uint32_t nSourceAddress, uint16_t nSourcePort,
                                     const uint8_t* pData, uint32_t nLen);
