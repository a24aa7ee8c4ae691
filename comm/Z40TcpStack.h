// The Z40 protocol on a TCP port: CZ40TcpStack holds the TCP transport, the Z40 data link and the
// Z40 application layer by value. g_Comm binds it to TCP port 3001 in the factory configuration;
// the server thread that accepts a connection pumps it, one connection at a time. Each new
// connection starts a fresh session: no login, tag or stored reply is carried over from the
// previous peer.
//
// Calling context: the comm thread binds it (ConfigureDriver, ConfigureLink, SetMultiplier at
// start-up); the server thread holding the connection runs everything else.
#pragma once
#include <cstdint>

#include "comm/PortStacks.h"
#include "comm/Z40ApplicationLayer.h"
#include "comm/Z40DataLinkLayer.h"
#include "comm/server.h"

class CZ40TcpStack : public CNetPortStack {
public:
    CZ40TcpStack();

    // The connection is pumped by its server thread: always 1.
    int Poll(void) override { return 1; }
    // Has a server thread listen on nPort. Returns 0 when one listens, 1 when none could be bound.
    [[nodiscard]] int ConfigureDriver(uint16_t nPort) override { return m_Transport.ConfigureDriver(nPort); }
    // The port table's set-up of the data link (groups are not reset).
    void ConfigureLink(const CZ40LinkSettings& settings) override { m_DataLink.Configure(settings); }
    void SetMultiplier(uint8_t nMultiplier) override { m_AppLayer.SetMultiplier(nMultiplier); }
    // A new peer: data link and application layer forget the previous one.
    void ResetSession(void);

    // The TCP transport, which starts a fresh session at every accept.
    class CTransport : public CServer {
    public:
        explicit CTransport(CZ40TcpStack& stack) : m_Stack(stack) {}
        void OnAccept(void) override { m_Stack.ResetSession(); }

    private:
        CZ40TcpStack& m_Stack;
    };

    CTransport m_Transport{*this};
    CZ40DataLinkLayer m_DataLink;
    CZ40ApplicationLayer m_AppLayer;
};

// The TCP Z40 stack that g_Comm binds (attached at start-up).
extern CZ40TcpStack g_Z40TcpStack;
