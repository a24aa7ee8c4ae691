// The UDP transport: the bottom layer of the ERTD UDP stack. One socket, one "udp thread" that
// pumps the bound driver's Poll; each reply goes to the sender of the last datagram. Only one UDP
// port can be bound. The peer is whoever sent last: nothing authenticates it. A datagram goes up
// in one ProcessData, straight from its packet, or gathered first when it needed a chain.
//
// Calling context: udp_thread_initialize from the network bring-up; ConfigureDriver from the comm
// thread's port binding; Poll and SendData on the UDP thread; the priority calls from the timer
// scheduler's events.
#pragma once
#include <cstdint>

#include "comm/Protocol.h"
#include "platform/net/nx_api.h"

constexpr ULONG kUdpStackSize = 2048;

class CUDPDriver : public CProtocol {
public:
    CUDPDriver() = default;

    // One datagram up the stack (waiting without limit); records its sender. Returns 1, or 0 when
    // the receive failed.
    int Poll(void) override;
    // One datagram with the bytes to the last sender. Returns the length, or -1 when there is no
    // sender yet or the send failed.
    int SendData(uint8_t* pData, uint32_t nLength) override;
    // Not used on this layer: -1.
    int ProcessData(uint8_t* pData, uint32_t nLength) override;
    // Binds the UDP socket to nPort for this driver. 0 when bound, 1 when not (bound already).
    [[nodiscard]] int ConfigureDriver(uint16_t nPort);

    NX_UDP_SOCKET* m_pSocket = nullptr;   // stored by the UDP thread
    ULONG m_nPeerPort = 0;
    ULONG m_nPeerAddress = 0;

private:
    void HandUp(uint8_t* pData, ULONG nLength);
};

struct UdpRecord {
    NX_UDP_SOCKET m_Socket;
    TX_THREAD m_Thread;
    NX_IP* m_pIp = nullptr;
    ULONG m_nFree = 0;        // 1 while no port is bound
    ULONG m_nPort = 0;
    ULONG m_nReserved = 0;    // cleared at binding
    CUDPDriver* m_pOwner = nullptr;
};

extern UdpRecord udp_thread_array;
extern TX_MUTEX udp_mutex;
extern NX_PACKET_POOL* udp_pool_ptr;

// Creates "udp thread" (not started) on its 2048-byte stack and the socket on ip; failures are
// reported as status lines. Returns the status of creating "udp mutex".
UINT udp_thread_initialize(NX_IP* ip, VOID* pStack, NX_PACKET_POOL* pPool);
// 0 when bound (the thread starts), 1 when bound already or the bind failed.
int udp_thread_listen_setup(ULONG nPort, CUDPDriver* pDriver);
void udp_thread_entry(ULONG nInput);
// The UDP thread's priority in the normal (12) and the alternate (13) set.
void udp_use_original_priority(void);
void udp_use_alt_priority(void);
