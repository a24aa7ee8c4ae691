// The TCP transport and the pool of ten server threads. Every stack that listens on a TCP port
// (Z40, ERTD, the monitor console) has a CServer as its bottom layer; the records of
// server_thread_array each hold a socket and a "server thread" that accepts one connection for the
// CServer bound to it, pumps its Poll until the peer closes or the receive time-out ends the
// connection, and listens again. The comm thread never polls a TCP stack.
//
// One CServer serves one connection at a time; a second binding of the same CServer (a stack
// bound to a second TCP port) is refused, so no two connections ever share its socket field. A
// port accepts one client at a time; one more waits in the listen queue, further ones are refused.
//
// Calling context: server_thread_initialize from the network bring-up; ConfigureDriver from the
// comm thread's port binding; Poll and SendData on the server thread that holds the connection;
// the callbacks on the IP thread.
#pragma once
#include <cstdint>

#include "comm/Protocol.h"
#include "platform/net/nx_api.h"

constexpr int kServerRecords = 10;
constexpr ULONG kServerStackSize = 20048;
constexpr ULONG kDefaultTcpTimeoutTicks = 9000;
constexpr ULONG kMinimumPeerMss = 536;   // a peer announcing less (or nothing) is sent this much

struct ServerRecord;

class CServer : public CProtocol {
public:
    CServer() = default;

    // One packet from the connection up the stack (waiting at most the receive time-out).
    // Returns 1 when one came, 0 when the wait ended without (time-out, aborted, closed).
    int Poll(void) override;
    // Sends the bytes in packets of the peer's segment size. Returns 0, or -1 when the send could
    // not complete (no packet came free, or the peer took nothing): the connection is then ended,
    // so a reply is never sent with a hole in it.
    int SendData(uint8_t* pData, uint32_t nLength) override;
    // Not used on this layer: -1.
    int ProcessData(uint8_t* pData, uint32_t nLength) override;
    // Listens on nPort for this layer. Returns 0 when a record listens, 1 when none could be bound
    // (or this layer is bound already).
    [[nodiscard]] int ConfigureDriver(uint16_t nPort);
    // Called by the server thread at each accept, before the first Poll of the connection: a stack
    // whose layers keep per-peer state (the Z40 login, tags, stored reply) starts it afresh here.
    virtual void OnAccept(void) {}

    // Set by the server thread at each accept.
    ULONG m_nPeerMss = 0;
    ServerRecord* m_pSocket = nullptr;

private:
    bool m_bBound = false;
};

// One record of the pool. The socket is the first member: the stack's callbacks receive the
// socket, and the record is found by it.
struct ServerRecord {
    NX_TCP_SOCKET m_Socket;
    TX_THREAD m_Thread;
    NX_IP* m_pIp = nullptr;
    ULONG m_nFree = 0;        // 1 while not bound to a port
    ULONG m_nPort = 0;
    ULONG m_nConnected = 0;   // 1 while the thread pumps an accepted connection
    ULONG m_nRelisten = 0;    // 1 when it ended a connection and waits to be bound again
    CServer* m_pOwner = nullptr;
};

extern ServerRecord server_thread_array[kServerRecords];
extern TX_MUTEX server_mutex;
extern NX_PACKET_POOL* pool_ptr;
extern ULONG tcp_timeout;

// Creates the ten threads (not started) and sockets on ip, their stacks the next kServerStackSize
// bytes of pStackArea each; failures are reported as status lines and the rest goes on. Returns the
// status of creating "server mutex".
UINT server_thread_initialize(NX_IP* ip, VOID* pStackArea, NX_PACKET_POOL* pPool);
// The receive time-out of a connection, in ticks.
void server_thread_set_tcp_timeout(ULONG nTicks);
// Binds the first free record to nPort and pOwner and listens. 0 when one listens, else 1.
int server_thread_listen_setup(ULONG nPort, CServer* pOwner);
int server_thread_relisten_setup(ULONG nPort, CServer* pOwner);
int server_thread_relisten_retry(void);
void server_thread_entry(ULONG nRecord);
void server_thread_listen_callback(NX_TCP_SOCKET* pSocket, UINT nPort);
void server_thread_disconnect_callback(NX_TCP_SOCKET* pSocket);
