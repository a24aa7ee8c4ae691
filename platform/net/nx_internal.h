// platform/net/nx_internal.h: the TCP/IP layer's private state, shared by the files of
// platform/net only. Everything here is touched on the CPU only (threads, interrupt context for
// the host's deliveries, the IP thread), so the single CPU is its lock.
//
// Host parts are found through a registry by the block's m_pHost, so a block left over from a
// previous bring-up (nx_system_initialize forgets them all) is compared, never followed.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/net/net_host_io.h"
#include "platform/net/nx_api.h"
#include "platform/rtos/object_registry.h"

constexpr ULONG kNxWakeFlag = 0x1;

// A connection request waiting for its port's socket (the listen queue).
struct CNxPending {
    int m_nConnection;
    uint32_t m_nPeerAddress;
    uint16_t m_nPeerPort;
    uint32_t m_nPeerMss;
};

// One listening port of an IP instance.
struct CNxListen {
    NX_IP* m_pIp = nullptr;
    UINT m_nPort = 0;
    int m_nListener = -1;                       // the host's listening socket
    NX_TCP_SOCKET* m_pSocket = nullptr;         // the socket that takes the next request, or null
    UINT m_nQueueMax = 0;
    VOID (*m_pfnListen)(NX_TCP_SOCKET*, UINT) = nullptr;
    std::deque<CNxPending> m_aQueue;
};

// Work the IP thread does for the others: the callbacks.
struct CNxWork {
    NX_TCP_SOCKET* m_pSocket;
    UINT m_nPort;
    VOID (*m_pfnListen)(NX_TCP_SOCKET*, UINT);       // one of these two is set
    VOID (*m_pfnDisconnect)(NX_TCP_SOCKET*);
};

struct NxPoolHost {
    NX_PACKET_POOL* m_pBlock = nullptr;
    NX_PACKET* m_pFree = nullptr;
    ULONG m_nDataRoom = 0;                      // bytes of each packet's buffer
};

struct NxIpHost {
    NX_IP* m_pBlock = nullptr;
    ULONG m_nId = 0;                            // the IP thread's entry argument
    bool m_bTcp = false;
    bool m_bUdp = false;
    bool m_bArp = false;
    bool m_bIcmp = false;                       // echo requests are answered
    TX_EVENT_FLAGS_GROUP m_work;                // kNxWakeFlag: m_aWork has items
    std::deque<CNxWork> m_aWork;
    std::vector<std::unique_ptr<CNxListen>> m_aListens;
};

// A packet queue (receive queues): oldest first, linked through m_pQueueNext.
struct CNxQueue {
    NX_PACKET* m_pHead = nullptr;
    NX_PACKET* m_pTail = nullptr;
    ULONG m_nCount = 0;
    ULONG m_nBytes = 0;
    void Push(NX_PACKET* p);
    NX_PACKET* Pop(void);
    void ReleaseAll(void);
};

struct NxTcpSocketHost {
    NX_TCP_SOCKET* m_pBlock = nullptr;
    NX_IP* m_pIp = nullptr;
    ULONG m_nWindow = 0;                        // receive bytes held at most
    ULONG m_nGiveUpTicks = 0;                   // a peer taking nothing this long is given up
    VOID (*m_pfnDisconnect)(NX_TCP_SOCKET*) = nullptr;
    CNxListen* m_pListen = nullptr;             // the port it listens on or was attached by
    int m_nConnection = -1;
    CNxQueue m_rx;
    bool m_bOfferRefused = false;               // the host holds bytes the full window refused
    TX_EVENT_FLAGS_GROUP m_events;              // kNxWakeFlag: a request, data or the close came
};

struct NxUdpSocketHost {
    NX_UDP_SOCKET* m_pBlock = nullptr;
    NX_IP* m_pIp = nullptr;
    ULONG m_nQueueMax = 0;
    int m_nSocket = -1;
    CNxQueue m_rx;
    TX_EVENT_FLAGS_GROUP m_events;
};

// The layer's state.
struct CNxState {
    const NetHostIo* m_pIo = nullptr;
    CObjectRegistry<NxPoolHost, NX_PACKET_POOL> m_pools;
    CObjectRegistry<NxIpHost, NX_IP> m_ips;
    CObjectRegistry<NxTcpSocketHost, NX_TCP_SOCKET> m_tcpSockets;
    CObjectRegistry<NxUdpSocketHost, NX_UDP_SOCKET> m_udpSockets;
    std::vector<NxIpHost*> m_aIpById;
    std::map<int, CNxListen*> m_aListeners;         // by host listener handle
    std::map<int, NX_TCP_SOCKET*> m_aConnections;   // by host connection handle
    std::map<int, NX_UDP_SOCKET*> m_aUdpSockets;    // by host socket handle
};
CNxState& NxState(void);

// Waits on pGroup until fnCheck returns something other than NX_IN_PROGRESS, for at most nWait
// ticks: fnCheck's status, nTimeoutStatus after the wait, NX_WAIT_ABORTED when the wait was
// aborted, NX_WAIT_ERROR where the caller cannot wait. fnCheck runs before every wait.
template <class F>
UINT NxWait(TX_EVENT_FLAGS_GROUP* pGroup, ULONG nWait, UINT nTimeoutStatus, F fnCheck)
{
    const ULONG nStart = tx_time_get();
    for (;;) {
        const UINT nStatus = fnCheck();
        if (nStatus != NX_IN_PROGRESS)
            return nStatus;
        if (nWait == NX_NO_WAIT)
            return nTimeoutStatus;
        ULONG nLeft = NX_WAIT_FOREVER;
        if (nWait != NX_WAIT_FOREVER) {
            const ULONG nElapsed = tx_time_get() - nStart;
            if (nElapsed >= nWait)
                return nTimeoutStatus;
            nLeft = nWait - nElapsed;
        }
        ULONG nActual = 0;
        const UINT nGot = tx_event_flags_get(pGroup, kNxWakeFlag, TX_OR_CLEAR, &nActual, nLeft);
        if (nGot == TX_WAIT_ABORTED)
            return NX_WAIT_ABORTED;
        if (nGot != TX_SUCCESS && nGot != TX_NO_EVENTS)
            return NX_WAIT_ERROR;
    }
}

inline void NxWake(TX_EVENT_FLAGS_GROUP* pGroup) { (void)tx_event_flags_set(pGroup, kNxWakeFlag, TX_OR); }

// Queues a callback for the IP thread.
void NxPostWork(NX_IP* pIp, const CNxWork& work);
// Packets for received bytes: a chain of nLen bytes from pPool with nRoom bytes of prepend room
// in each packet, or null when the pool has too few free packets (nothing is taken then).
NX_PACKET* NxPacketsFor(NX_PACKET_POOL* pPool, ULONG nRoom, const uint8_t* pData, ULONG nLen);
// The chain's bytes, gathered.
std::vector<uint8_t> NxChainBytes(const NX_PACKET* pPacket);
// Waits one tick in a thread (the retry step of a wait for a free packet or for room at the
// host); returns NX_SUCCESS, NX_WAIT_ABORTED, or NX_WAIT_ERROR where the caller cannot wait.
UINT NxSleepTick(void);
