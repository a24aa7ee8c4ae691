// What the TCP and UDP transports share (see NetTransport.h).
#include "comm/NetTransport.h"

#include <cstdio>

#include "core/globals.h"

namespace {
constexpr size_t kStatusLineSize = 48;
}  // namespace

// Passes the data up piece by piece without copying or releasing the packet. Without an upper
// protocol the data is ignored.
void HandUpChain(CProtocol* pUpper, NX_PACKET* pPacket)
{
    if (pUpper == nullptr)
        return;
    ULONG nLeft = pPacket->nx_packet_length;
    for (NX_PACKET* p = pPacket; p != nullptr && nLeft > 0; p = p->nx_packet_next) {
        ULONG nPiece = ULONG(p->nx_packet_append_ptr - p->nx_packet_prepend_ptr);
        // The packet length caps the sum: length 100 over two 60-byte pieces hands up 60, then 40.
        if (nPiece > nLeft)
            nPiece = nLeft;
        (void)pUpper->ProcessData(p->nx_packet_prepend_ptr, nPiece);
        nLeft -= nPiece;
    }
}

void WriteStatusLine(const char* pFormat, UINT nStatus)
{
    char szLine[kStatusLineSize];
    // Text beyond 47 characters is cut off.
    std::snprintf(szLine, sizeof szLine, pFormat, int(nStatus));
    g_Comm.WriteDebugString(szLine);
}
