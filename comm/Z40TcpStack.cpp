// The TCP Z40 stack (see Z40TcpStack.h).
#include "comm/Z40TcpStack.h"

// Wires transport, data link and application layer into one chain, and clears the per-peer state
// of the upper two between connections.
CZ40TcpStack g_Z40TcpStack;

CZ40TcpStack::CZ40TcpStack()
{
    m_Transport.SetLayers(&m_DataLink, nullptr);
    m_DataLink.SetLayers(&m_AppLayer, &m_Transport);
    m_DataLink.Configure(1, 1, false, false);
    m_AppLayer.SetLayers(nullptr, &m_DataLink);
}

void CZ40TcpStack::ResetSession(void)
{
    m_DataLink.ResetSession();
    m_AppLayer.ResetSession();
}
