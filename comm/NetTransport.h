// What the TCP and UDP transports (server.cpp, UDPDriver.cpp) share: handing a received stream
// packet up the stack, and the status lines of their set-up on the firmware's debug channel.
//
// Calling context: the server threads, the UDP thread and the network bring-up.
#pragma once
#include <cstdint>

#include "comm/Protocol.h"
#include "platform/net/nx_api.h"

// Hands every packet of the chain to pUpper's ProcessData in order (a chain is one message longer
// than a packet; the layers above take a byte stream, so each piece goes up as it lies).
void HandUpChain(CProtocol* pUpper, NX_PACKET* pPacket);
// Writes pFormat (one %d, for the status) as a line on the debug channel.
void WriteStatusLine(const char* pFormat, UINT nStatus);
// How long a transport waits for a free packet before it gives the send up.
constexpr ULONG kSendPacketWaitTicks = 100;
