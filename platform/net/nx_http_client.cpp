// platform/net/nx_http_client.cpp: the HTTP/1.0 client (see nx_http_client.h): a TCP client
// socket per request, the request sent in one go, the answer's head read within the caller's
// wait and bounded, the body handed out packet by packet up to the receive window.
#include "platform/net/nx_http_client.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/nx_base64.h"
#include "platform/net/nx_internal.h"

namespace {

constexpr char kUserAgent[] = "J4 Firmware/3.11 Korvanelle INC";
constexpr char kHeadEnd[] = "\r\n\r\n";
constexpr size_t kHeadEndSize = 4;
constexpr UINT kTimeToLive = 0x80;
constexpr UINT kFirstSuccess = 200, kLastSuccess = 299;
constexpr size_t kStatusCodeAt = 9;        // "HTTP/1.0 " precedes the code
constexpr size_t kStatusCodeDigits = 3;
// Nine digits at most, so the largest accepted value is 999999999, which fits a 32-bit ULONG and
// needs no overflow check after strtoul.
constexpr size_t kMaxLengthDigits = 9;
constexpr ULONG kDisconnectTicks = 100;

// One value for all clients of the process. Connect reads it anew for each request.
UINT s_nServerPort = NX_HTTP_CLIENT_PORT;

// The two request forms: the stack's own, and the dynamic-DNS update's, whose bytes the update
// service has always been sent.
struct CRequestForm {
    const CHAR* m_pHost;   // the DNS form's Host header; null: the stack's form
};

// The flag alone is not enough: a block can still carry m_bCreated from an earlier kernel, so its
// socket must also be registered in the current stack state. The null test comes first because the
// other two read the block.
bool IsCreated(NX_HTTP_CLIENT* pClient)
{
    return pClient != nullptr && pClient->m_bCreated &&
           NxState().m_tcpSockets.Find(&pClient->nx_http_client_socket) != nullptr;
}

bool HasText(const CHAR* p) { return p != nullptr && p[0] != '\0'; }

// Puts the whole request into one string, so its size can be checked before a connection is
// opened. For the stack's form, resource "status" without input gives "GET /status HTTP/1.0", then
// an empty line. Credentials appear only when user and password both have text.
std::string BuildRequest(const CRequestForm& form, const CHAR* pResource, const CHAR* pInput, UINT nInput,
                         const CHAR* pUser, const CHAR* pPassword)
{
    const bool bDns = form.m_pHost != nullptr;
    std::string s = nInput != 0 ? "POST " : "GET ";
    // An empty resource has NUL as its first character, so it too gets the slash and asks for "/".
    if (pResource[0] != '/')
        s += '/';
    s += pResource;
    // The blank before the line end in the DNS form is part of the bytes that form must keep.
    s += bDns ? " HTTP/1.0 \r\n" : " HTTP/1.0\r\n";
    if (bDns)
        s += std::string("Host: ") + form.m_pHost + "\r\n";
    if (HasText(pUser) && HasText(pPassword)) {
        const std::string sPair = std::string(pUser) + ":" + pPassword;
        s += "Authorization: Basic " + NxBase64Encode(sPair.data(), sPair.size()) + "\r\n";
    }
    if (bDns)
        s += std::string("User-Agent: ") + kUserAgent + "\r\n";
    else if (nInput != 0)
        s += "Content-Length: " + std::to_string(nInput) + "\r\n";
    s += "\r\n";
    if (nInput != 0)
        s.append(pInput, nInput);
    return s;
}

// What is left of a wait that began at tick nStart. Start 100 and wait 50 give 20 at tick 130, and
// 0 from tick 150 on. The unsigned difference also holds when the tick counter wraps between the
// two readings.
ULONG Remaining(ULONG nStart, ULONG nWait)
{
    // Must come before the arithmetic, which would otherwise count "forever" down like a finite
    // wait.
    if (nWait == NX_WAIT_FOREVER)
        return NX_WAIT_FOREVER;
    const ULONG nElapsed = tx_time_get() - nStart;
    return nElapsed >= nWait ? 0 : nWait - nElapsed;
}

// Binds the local port, then connects. m_bConnected is set only when both steps succeeded, and it
// is what get_packet and disconnect go by.
UINT Connect(NX_HTTP_CLIENT* pClient, ULONG nServer)
{
    NX_TCP_SOCKET* pSocket = &pClient->nx_http_client_socket;
    UINT nStatus = nx_tcp_client_socket_bind(pSocket, kNxHttpClientLocalPort, NX_NO_WAIT);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    nStatus = nx_tcp_client_socket_connect(pSocket, nServer, s_nServerPort, NX_NO_WAIT);
    // Gives the local port back, so that a later request can bind the socket again. Disconnect
    // would not do it, as it returns early while m_bConnected is false.
    if (nStatus != NX_SUCCESS) {
        (void)nx_tcp_client_socket_unbind(pSocket);
        return nStatus;
    }
    pClient->m_bConnected = true;
    return NX_SUCCESS;
}

UINT Send(NX_HTTP_CLIENT* pClient, const std::string& sData, ULONG nWait)
{
    NX_PACKET_POOL* pPool = pClient->nx_http_client_packet_pool_ptr;
    NX_PACKET* pPacket = nullptr;
    UINT nStatus = nx_packet_allocate(pPool, &pPacket, NX_TCP_PACKET, nWait);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    nStatus = nx_packet_data_append(pPacket, sData.data(), ULONG(sData.size()), pPool, nWait);
    if (nStatus == NX_SUCCESS)
        nStatus = nx_tcp_socket_send(&pClient->nx_http_client_socket, pPacket, nWait);
    // A successful send passes the packet to the stack, so it is released here only when the
    // append or the send failed.
    if (nStatus != NX_SUCCESS)
        (void)nx_packet_release(pPacket);
    return nStatus;
}

// The status code of "HTTP/d.d nnn ...", or 0.
UINT StatusCodeOf(const std::string& sHead)
{
    // The size test guards the fixed indexes after it: at least 9 + 3 = 12 characters must be
    // there. In "HTTP/1.1 200 OK" the digits sit at 5 and 7, the dot at 6, the blank at 8 and the
    // code at 9 to 11.
    if (sHead.size() < kStatusCodeAt + kStatusCodeDigits || sHead.compare(0, 5, "HTTP/") != 0 ||
        !isdigit(static_cast<unsigned char>(sHead[5])) || sHead[6] != '.' ||
        !isdigit(static_cast<unsigned char>(sHead[7])) || sHead[8] != ' ')
        return 0;
    UINT nCode = 0;
    for (size_t i = kStatusCodeAt; i < kStatusCodeAt + kStatusCodeDigits; ++i) {
        if (!isdigit(static_cast<unsigned char>(sHead[i])))
            return 0;
        nCode = nCode * 10 + UINT(sHead[i] - '0');
    }
    const size_t nAfter = kStatusCodeAt + kStatusCodeDigits;
    // The code must end after three digits, so "2000" yields 0. The end of the string is allowed
    // because the head is passed without its closing blank line, and a bare "HTTP/1.0 200" can be
    // all of it.
    return sHead.size() == nAfter || sHead[nAfter] == ' ' || sHead[nAfter] == '\r' ? nCode : 0;
}

// The Content-Length header's value, or NX_HTTP_NO_CONTENT_LENGTH (none, or not a number).
ULONG ContentLengthOf(const std::string& sHead)
{
    // The leading line break ties the match to the start of a header line, so the same words
    // inside another header's value don't count. The comparison ignores case.
    static const char kName[] = "\r\ncontent-length:";
    // The first hit is the end of the status line. Stepping on by 2 passes the line break just
    // tested. The first matching header decides, and later ones are not looked at.
    for (size_t nLine = sHead.find("\r\n"); nLine != std::string::npos; nLine = sHead.find("\r\n", nLine + 2)) {
        if (strncasecmp(sHead.c_str() + nLine, kName, sizeof kName - 1) != 0)
            continue;
        size_t nAt = nLine + sizeof kName - 1;
        while (nAt < sHead.size() && sHead[nAt] == ' ')
            ++nAt;
        const size_t nStop = sHead.find_first_not_of("0123456789", nAt);
        const size_t nDigits = (nStop == std::string::npos ? sHead.size() : nStop) - nAt;
        // An empty or over-long number is treated as no length at all, which leaves the body
        // bounded by the receive window.
        if (nDigits == 0 || nDigits > kMaxLengthDigits)
            return NX_HTTP_NO_CONTENT_LENGTH;
        return ULONG(strtoul(sHead.c_str() + nAt, nullptr, 10));
    }
    return NX_HTTP_NO_CONTENT_LENGTH;
}

// Reads the answer's head within nWait; body bytes that came with it wait in m_pBodyStart.
UINT ReadHead(NX_HTTP_CLIENT* pClient, ULONG nStart, ULONG nWait)
{
    std::string sData;
    size_t nEnd = std::string::npos;
    // Searches all the bytes gathered so far each time, so an end mark split between two packets
    // is still found.
    while ((nEnd = sData.find(kHeadEnd)) == std::string::npos) {
        if (sData.size() >= kNxHttpClientMaxHeadBytes)
            return NX_HTTP_BAD_RESPONSE;
        // Counted from the request's start, so the ticks spent on connecting and sending shorten
        // the wait for the head.
        const ULONG nLeft = Remaining(nStart, nWait);
        if (nLeft == 0)
            return NX_HTTP_TIMEOUT;
        NX_PACKET* pPacket = nullptr;
        const UINT nStatus = nx_tcp_socket_receive(&pClient->nx_http_client_socket, &pPacket, nLeft);
        if (nStatus == NX_NO_PACKET)
            return NX_HTTP_TIMEOUT;
        if (nStatus != NX_SUCCESS)
            return nStatus == NX_NOT_CONNECTED ? NX_HTTP_BAD_RESPONSE : nStatus;   // closed before a head
        const std::vector<uint8_t> aBytes = NxChainBytes(pPacket);
        (void)nx_packet_release(pPacket);
        sData.append(aBytes.begin(), aBytes.end());
    }
    // The loop's limit is tested only before a receive, so the last packet may bring the end mark
    // in beyond it. An end mark at 2044 passes (2044 + 4 = 2048), one at 2045 does not.
    if (nEnd + kHeadEndSize > kNxHttpClientMaxHeadBytes)
        return NX_HTTP_BAD_RESPONSE;
    const std::string sHead = sData.substr(0, nEnd);
    const UINT nCode = StatusCodeOf(sHead);
    if (nCode == 0)
        return NX_HTTP_BAD_RESPONSE;
    // Stored before the result is chosen, so the caller can read the code and the length after
    // NX_HTTP_REQUEST_UNSUCCESSFUL as well.
    pClient->nx_http_client_status_code = nCode;
    pClient->nx_http_client_content_length = ContentLengthOf(sHead);
    // With 300 bytes gathered and the end mark at 196, 300 - 196 - 4 = 100 bytes already belong to
    // the body. They go back into a packet so that get_packet can hand them out first.
    const size_t nBody = sData.size() - nEnd - kHeadEndSize;
    if (nBody > 0) {
        pClient->m_pBodyStart = NxPacketsFor(pClient->nx_http_client_packet_pool_ptr, NX_RECEIVE_PACKET,
                                             reinterpret_cast<const uint8_t*>(sData.data()) + nEnd + kHeadEndSize,
                                             ULONG(nBody));
        if (pClient->m_pBodyStart == nullptr)
            return NX_NO_PACKET;
    }
    return nCode >= kFirstSuccess && nCode <= kLastSuccess ? NX_SUCCESS : NX_HTTP_REQUEST_UNSUCCESSFUL;
}

// Drops body bytes nobody fetched and restarts the body count. It releases whatever m_pBodyStart
// points to, so that pointer must be null or a packet the client owns.
void ResetAnswer(NX_HTTP_CLIENT* pClient)
{
    if (pClient->m_pBodyStart != nullptr)
        (void)nx_packet_release(pClient->m_pBodyStart);
    pClient->m_pBodyStart = nullptr;
    pClient->m_nBodyRead = 0;
    pClient->m_bBodyDone = false;
}

// The common path of both request forms: check, build, connect, send, read the head. On a 2xx or
// another status the connection stays open for the body, and the caller has to disconnect.
UINT GetStart(NX_HTTP_CLIENT* pClient, const CRequestForm& form, ULONG nServer, const CHAR* pResource,
              const CHAR* pInput, UINT nInput, const CHAR* pUser, const CHAR* pPassword, ULONG nWait)
{
    if (!IsCreated(pClient) || pResource == nullptr || (pInput == nullptr && nInput != 0))
        return NX_PTR_ERROR;
    // The previous request must be disconnected first, even if its body was read to the end.
    if (pClient->m_bConnected)
        return NX_HTTP_ERROR;
    const std::string sRequest = BuildRequest(form, pResource, pInput, nInput, pUser, pPassword);
    // Refused before any state changes, so the previous answer's status and length stay readable.
    if (sRequest.size() > kNxHttpClientMaxRequestBytes)
        return NX_SIZE_ERROR;
    ResetAnswer(pClient);
    pClient->nx_http_client_status_code = 0;
    pClient->nx_http_client_content_length = NX_HTTP_NO_CONTENT_LENGTH;
    const ULONG nStart = tx_time_get();
    UINT nStatus = Connect(pClient, nServer);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    nStatus = Send(pClient, sRequest, nWait);
    if (nStatus == NX_SUCCESS)
        nStatus = ReadHead(pClient, nStart, nWait);
    // Without a usable head there is no body to fetch. Closing here leaves the client ready for
    // the next request.
    if (nStatus != NX_SUCCESS && nStatus != NX_HTTP_REQUEST_UNSUCCESSFUL)
        (void)nx_http_client_disconnect(pClient, kDisconnectTicks);
    return nStatus;
}

// Cuts a body packet to the body's bound: the packet to hand out (a copy of its first nKeep
// bytes when it is longer), or null when no packet was free for the copy.
NX_PACKET* Bounded(NX_HTTP_CLIENT* pClient, NX_PACKET* pPacket, ULONG nKeep)
{
    // With nKeep 40, a packet of 40 bytes or fewer passes through as it is, while one of 100 is
    // replaced by a new packet with its first 40 bytes. The original is released either way once
    // it is replaced, so the caller must go on with the returned pointer only.
    if (pPacket->nx_packet_length <= nKeep)
        return pPacket;
    const std::vector<uint8_t> aBytes = NxChainBytes(pPacket);
    (void)nx_packet_release(pPacket);
    return NxPacketsFor(pClient->nx_http_client_packet_pool_ptr, NX_RECEIVE_PACKET, aBytes.data(), nKeep);
}

}  // namespace

UINT nx_http_client_create(NX_HTTP_CLIENT* client_ptr, const CHAR* client_name, NX_IP* ip_ptr,
                           NX_PACKET_POOL* pool_ptr, ULONG window_size)
{
    if (client_ptr == nullptr || ip_ptr == nullptr || pool_ptr == nullptr || IsCreated(client_ptr))
        return NX_PTR_ERROR;
    // The socket comes first: if it can't be created, the block's other fields are left as they
    // were.
    const UINT nStatus = nx_tcp_socket_create(ip_ptr, &client_ptr->nx_http_client_socket, client_name, NX_IP_NORMAL,
                                              NX_FRAGMENT_OKAY, kTimeToLive, window_size, nullptr, nullptr);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    client_ptr->nx_http_client_name = client_name;
    client_ptr->nx_http_client_ip_ptr = ip_ptr;
    client_ptr->nx_http_client_packet_pool_ptr = pool_ptr;
    client_ptr->nx_http_client_total_receive_window = window_size;
    client_ptr->nx_http_client_status_code = 0;
    client_ptr->nx_http_client_content_length = NX_HTTP_NO_CONTENT_LENGTH;
    client_ptr->m_bConnected = false;
    client_ptr->m_pBodyStart = nullptr;   // a packet of an earlier kernel is not ours to release
    ResetAnswer(client_ptr);
    client_ptr->m_bCreated = true;
    return NX_SUCCESS;
}

UINT nx_http_client_delete(NX_HTTP_CLIENT* client_ptr)
{
    if (!IsCreated(client_ptr))
        return NX_PTR_ERROR;
    (void)nx_http_client_disconnect(client_ptr, kDisconnectTicks);
    (void)nx_tcp_socket_delete(&client_ptr->nx_http_client_socket);
    client_ptr->m_bCreated = false;
    return NX_SUCCESS;
}

UINT nx_http_client_get_start(NX_HTTP_CLIENT* client_ptr, ULONG ip_address, const CHAR* resource,
                              const CHAR* input_ptr, UINT input_size, const CHAR* username, const CHAR* password,
                              ULONG wait_option)
{
    // The null host selects the stack's own form, without Host and User-Agent headers.
    return GetStart(client_ptr, CRequestForm{nullptr}, ip_address, resource, input_ptr, input_size, username,
                    password, wait_option);
}

UINT nx_http_client_get_packet(NX_HTTP_CLIENT* client_ptr, NX_PACKET** packet_ptr, ULONG wait_option)
{
    if (!IsCreated(client_ptr) || packet_ptr == nullptr)
        return NX_PTR_ERROR;
    *packet_ptr = nullptr;
    if (!client_ptr->m_bConnected)
        return NX_HTTP_NOT_READY;
    const ULONG nLength = client_ptr->nx_http_client_content_length;
    const ULONG nWindow = client_ptr->nx_http_client_total_receive_window;
    // The smaller of the announced length and the window: length 500 with window 1024 gives 500,
    // and no length gives 1024.
    const ULONG nBound = nLength != NX_HTTP_NO_CONTENT_LENGTH && nLength < nWindow ? nLength : nWindow;
    // A Content-Length of 0 ends here on the first call, without waiting on the socket. Past this
    // test nBound - m_nBodyRead is at least 1, which the cut below relies on.
    if (client_ptr->m_bBodyDone || client_ptr->m_nBodyRead >= nBound) {
        client_ptr->m_bBodyDone = true;
        return NX_HTTP_GET_DONE;
    }
    NX_PACKET* pPacket = client_ptr->m_pBodyStart;
    // Ownership moves to the local pointer. If the field kept it, ResetAnswer would release a
    // packet the caller already has.
    client_ptr->m_pBodyStart = nullptr;
    if (pPacket == nullptr) {
        const UINT nStatus = nx_tcp_socket_receive(&client_ptr->nx_http_client_socket, &pPacket, wait_option);
        // The server's close ends the body even when fewer bytes than the Content-Length came, so
        // a caller that needs the full length must compare it with what it received.
        if (nStatus == NX_NOT_CONNECTED) {
            client_ptr->m_bBodyDone = true;
            return NX_HTTP_GET_DONE;
        }
        // A timeout changes nothing in the body state, so the caller may simply call again.
        if (nStatus != NX_SUCCESS)
            return nStatus;
    }
    // With a bound of 500 and 460 bytes handed out, a packet of 100 is cut to 40. The next call
    // then reports the end.
    pPacket = Bounded(client_ptr, pPacket, nBound - client_ptr->m_nBodyRead);
    if (pPacket == nullptr)
        return NX_NO_PACKET;
    client_ptr->m_nBodyRead += pPacket->nx_packet_length;
    *packet_ptr = pPacket;
    return NX_SUCCESS;
}

UINT nx_http_client_disconnect(NX_HTTP_CLIENT* client_ptr, ULONG wait_option)
{
    if (!IsCreated(client_ptr))
        return NX_PTR_ERROR;
    // Makes the call harmless when no request is open, which lets delete call it unconditionally.
    if (!client_ptr->m_bConnected)
        return NX_SUCCESS;
    (void)nx_tcp_socket_disconnect(&client_ptr->nx_http_client_socket, wait_option);
    (void)nx_tcp_client_socket_unbind(&client_ptr->nx_http_client_socket);
    // Packets already handed out stay the caller's. The status code and content length survive, so
    // they can be read after disconnecting.
    ResetAnswer(client_ptr);
    client_ptr->m_bConnected = false;
    return NX_SUCCESS;
}

UINT _nx_http_client_get_start_DNS(NX_HTTP_CLIENT* client_ptr, ULONG server_ip, const CHAR* host_name,
                                   const CHAR* resource, const CHAR* input_ptr, UINT input_size,
                                   const CHAR* username, const CHAR* password, ULONG wait_option, CHAR* result)
{
    if (result == nullptr || host_name == nullptr)
        return NX_PTR_ERROR;
    // Done before anything can fail, so each later return leaves a terminated string.
    result[0] = '\0';
    // Taken before the request starts, so request and body reading share one wait.
    const ULONG nStart = tx_time_get();
    UINT nStatus = GetStart(client_ptr, CRequestForm{host_name}, server_ip, resource, input_ptr, input_size, username,
                            password, wait_option);
    // GetStart leaves no connection of its own open on these failures. Another status than 2xx
    // goes on, as its body is wanted too.
    if (nStatus != NX_SUCCESS && nStatus != NX_HTTP_REQUEST_UNSUCCESSFUL)
        return nStatus;
    // The answer's first bytes, whatever the status line said.
    size_t nHave = 0;
    bool bEnded = false;
    // Gathers across packets until 5 bytes are stored, leaving room for the NUL: a body "abcdefg"
    // gives "abcde". A NUL in the body ends it sooner.
    while (nHave < kNxHttpDnsResultSize - 1 && !bEnded) {
        const ULONG nLeft = Remaining(nStart, wait_option);
        NX_PACKET* pPacket = nullptr;
        // The end of the body, a timeout and an error all stop the reading alike. What was
        // gathered until then still counts.
        if (nLeft == 0 || nx_http_client_get_packet(client_ptr, &pPacket, nLeft) != NX_SUCCESS)
            break;
        const std::vector<uint8_t> aBytes = NxChainBytes(pPacket);
        (void)nx_packet_release(pPacket);
        for (size_t i = 0; i < aBytes.size() && nHave < kNxHttpDnsResultSize - 1 && !bEnded; ++i) {
            bEnded = aBytes[i] == 0;
            if (!bEnded)
                result[nHave++] = CHAR(aBytes[i]);
        }
    }
    result[nHave] = '\0';
    (void)nx_http_client_disconnect(client_ptr, kDisconnectTicks);
    return nHave > 0 ? NX_SUCCESS : NX_HTTP_TIMEOUT;
}

UINT _nxe_http_client_get_start_DNS(NX_HTTP_CLIENT* client_ptr, ULONG server_ip, const CHAR* host_name,
                                    const CHAR* resource, const CHAR* input_ptr, UINT input_size,
                                    const CHAR* username, const CHAR* password, ULONG wait_option, CHAR* result)
{
    // Tested before the call below touches result, so a client that was not created leaves the
    // caller's buffer unchanged.
    if (!IsCreated(client_ptr) || host_name == nullptr || resource == nullptr || result == nullptr)
        return NX_PTR_ERROR;
    return _nx_http_client_get_start_DNS(client_ptr, server_ip, host_name, resource, input_ptr, input_size, username,
                                         password, wait_option, result);
}

// Connections already open keep their port, since the value is read only when connecting.
void NxHttpClientSetServerPort(UINT nPort) { s_nServerPort = nPort == 0 ? NX_HTTP_CLIENT_PORT : nPort; }
