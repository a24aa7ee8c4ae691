// platform/net/nx_http_server.cpp: the HTTP/1.0 server (see nx_http_server.h): its thread takes
// one connection at a time from the listening port, reads the request within its bounds, checks
// the Basic credentials, calls the notify hook, serves the file, and closes the connection.
#include "platform/net/nx_http_server.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/nx_base64.h"
#include "platform/net/nx_http_request.h"
#include "platform/net/nx_internal.h"

// The request being served, for the hooks' answering calls.
struct NxHttpRequest {
    // Filled by ReadRequest, then used by the hooks and by Answer. The hooks get a pointer into
    // its path, so it has to stay in place while they run.
    CHttpHead m_head;
    // Set by SendHeader. It limits a request to one header and tells ServeConnection whether a
    // hook has already answered.
    bool m_bHeaderSent = false;
};

namespace {

// Both bits live in the server's one event group: the thread sets the first for
// nx_http_server_stop to wait on, and nx_http_server_start sets the second to wake the thread.
constexpr ULONG kStoppedFlag = 0x1, kStartFlag = 0x2;
constexpr UINT kListenQueue = 4;
constexpr ULONG kWindow = 4096;
constexpr UINT kTimeToLive = 0x80;
constexpr ULONG kSendTicks = 500;          // a peer that takes no answer this long is given up
constexpr ULONG kDisconnectTicks = 100;
constexpr ULONG kStopPollTicks = 1;
constexpr size_t kFileChunk = 1024;
constexpr size_t kMaxRealmSize = 64;

constexpr UINT kOk = 200, kBadRequest = 400, kUnauthorized = 401, kNotFound = 404, kRequestTimeout = 408,
               kTooLarge = 413, kServerError = 500, kNotImplemented = 501, kUnavailable = 503;
// Negative, so it can be told from 0 (a complete request) and from every HTTP status in
// ReadRequest's result.
constexpr int kDropConnection = -1;        // the peer left, or the server stops: nothing to answer

struct CStatusText {
    UINT m_nCode;
    const char* m_pText;
};
constexpr CStatusText kStatusTexts[] = {
    {kOk, "OK"},
    {kBadRequest, "Bad Request"},
    {kUnauthorized, "Unauthorized"},
    {kNotFound, "Not Found"},
    {kRequestTimeout, "Request Timeout"},
    {kTooLarge, "Request Entity Too Large"},
    {kServerError, "Internal Server Error"},
    {kNotImplemented, "Not Implemented"},
    {kUnavailable, "Service Unavailable"},
};

struct CContentType {
    const char* m_pExtension;
    const char* m_pType;
};
constexpr CContentType kContentTypes[] = {
    {".htm", "text/html"},  {".html", "text/html"},  {".xml", "text/xml"},   {".txt", "text/plain"},
    {".css", "text/css"},   {".js", "text/javascript"}, {".gif", "image/gif"}, {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"}, {".png", "image/png"},  {".ico", "image/x-icon"},
};
constexpr char kDefaultContentType[] = "text/plain";

const char* StatusText(UINT nCode)
{
    for (const CStatusText& status : kStatusTexts) {
        if (status.m_nCode == nCode)
            return status.m_pText;
    }
    return "Unknown";
}

const char* ContentTypeOf(const std::string& sResource)
{
    // The last dot decides and case is ignored: "/a.b/x.JPG" gives image/jpeg. For "/v1.2/page"
    // the text compared is ".2/page", which matches nothing and falls to the default.
    const size_t nDot = sResource.rfind('.');
    if (nDot != std::string::npos) {
        for (const CContentType& type : kContentTypes) {
            if (strcasecmp(sResource.c_str() + nDot, type.m_pExtension) == 0)
                return type.m_pType;
        }
    }
    return kDefaultContentType;
}

// The servers by the index their thread is given (ULONG cannot carry a pointer on every host).
std::vector<NX_HTTP_SERVER*>& Servers(void)
{
    // Entries are added by IndexOf and not removed, so an index handed to a thread keeps naming
    // the same block.
    static std::vector<NX_HTTP_SERVER*> s_aServers;
    return s_aServers;
}

// A block created before the last nx_system_initialize (a new kernel) counts as not created:
// its socket is no longer the layer's.
bool IsCreated(NX_HTTP_SERVER* pServer)
{
    // The flag alone is not enough, because it stays set in the caller's block when the network
    // layer is initialized anew; the socket lookup settles it.
    return pServer != nullptr && pServer->m_bCreated && NxState().m_tcpSockets.Find(&pServer->m_socket) != nullptr;
}

// Copies the bytes into a packet from the server's pool and sends it. A successful send hands the
// packet to the stack, while after a failed append or send it still belongs to this function and
// has to be released, or the pool would drain.
UINT SendBytes(NX_HTTP_SERVER* pServer, const void* pData, ULONG nLen)
{
    if (nLen == 0)
        return NX_SUCCESS;
    NX_PACKET_POOL* pPool = pServer->nx_http_server_packet_pool_ptr;
    NX_PACKET* pPacket = nullptr;
    UINT nStatus = nx_packet_allocate(pPool, &pPacket, NX_TCP_PACKET, kSendTicks);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    nStatus = nx_packet_data_append(pPacket, pData, nLen, pPool, kSendTicks);
    if (nStatus == NX_SUCCESS)
        nStatus = nx_tcp_socket_send(&pServer->m_socket, pPacket, kSendTicks);
    if (nStatus != NX_SUCCESS)
        (void)nx_packet_release(pPacket);
    return nStatus;
}

// All answers, from the server or from a hook, pass through here. sExtra holds whole header lines,
// each with its CRLF, and a null type means text/html.
UINT SendHeader(NX_HTTP_SERVER* pServer, UINT nCode, ULONG nLength, const char* pType, const std::string& sExtra)
{
    NxHttpRequest* pRequest = pServer->m_pRequest;
    // No request is set outside ServeConnection's span, so a call made at another time is refused,
    // as is a second header for the same request.
    if (pRequest == nullptr || pRequest->m_bHeaderSent)
        return NX_HTTP_ERROR;
    // Set before sending, so after a failed send no second header is tried on a connection that
    // may already carry part of the first.
    pRequest->m_bHeaderSent = true;
    std::string sHeader = "HTTP/1.0 " + std::to_string(nCode) + " " + StatusText(nCode) + "\r\n" + sExtra +
                          "Content-Type: " + (pType != nullptr ? pType : "text/html") + "\r\n";
    // Without a length line the client takes the closing of the connection as the end of the body.
    if (nLength != NX_HTTP_NO_CONTENT_LENGTH)
        sHeader += "Content-Length: " + std::to_string(nLength) + "\r\n";
    sHeader += "\r\n";
    return SendBytes(pServer, sHeader.data(), ULONG(sHeader.size()));
}

UINT SendResponse(NX_HTTP_SERVER* pServer, UINT nCode, const char* pBody, const std::string& sExtra = "")
{
    const ULONG nLength = pBody != nullptr ? ULONG(strlen(pBody)) : 0;
    const UINT nStatus = SendHeader(pServer, nCode, nLength, nullptr, sExtra);
    // The body goes out only after its header did; a refused header therefore also keeps a second
    // body off the connection.
    return nStatus != NX_SUCCESS ? nStatus : SendBytes(pServer, pBody, nLength);
}

// An error answer with its status line as the body.
void SendError(NX_HTTP_SERVER* pServer, UINT nCode, const std::string& sExtra = "")
{
    const std::string sBody = "<HTML><BODY>" + std::to_string(nCode) + " " + StatusText(nCode) + "</BODY></HTML>\r\n";
    (void)SendResponse(pServer, nCode, sBody.c_str(), sExtra);
}

// Reads the request into sData and *pHead within kNxHttpRequestTicks: 0 when it is complete,
// else the status to answer with, or kDropConnection.
int ReadRequest(NX_HTTP_SERVER* pServer, std::string& sData, CHttpHead* pHead)
{
    // The clock starts once for the whole request, so a peer sending a byte at a time cannot
    // extend its limit with each packet.
    const ULONG nStart = tx_time_get();
    bool bHead = false;
    for (;;) {
        // The head may arrive in pieces, so it is parsed again from the start after each packet
        // until complete; from then on only the size is checked.
        if (!bHead) {
            switch (HttpParseHead(sData.data(), sData.size(), pHead)) {
            case EHttpHead::Complete:
                bHead = true;
                break;
            case EHttpHead::Malformed:
                return int(kBadRequest);
            case EHttpHead::TooLong:
                return int(kTooLarge);
            case EHttpHead::Incomplete:
                break;
            }
        }
        if (bHead) {
            // Without a Content-Length the content counts as 0 and the request ends with its head.
            // A 60-byte head declaring 10 bytes needs 70 in all.
            const size_t nWhole = pHead->m_nHeadSize + pHead->m_nContentLength;
            if (sData.size() >= nWhole) {
                // nx_http_server_content_get takes everything after the head as content, so
                // surplus bytes left here would show up in it.
                sData.resize(nWhole);   // bytes after the content are not this request's
                return 0;
            }
        }
        // Unsigned subtraction gives the right elapsed time even when the tick counter wraps
        // between the two readings.
        const ULONG nElapsed = tx_time_get() - nStart;
        // Returning here also keeps the wait below at one tick or more; otherwise the subtraction
        // could reach zero or wrap to a very long wait.
        if (nElapsed >= kNxHttpRequestTicks)
            return int(kRequestTimeout);
        NX_PACKET* pPacket = nullptr;
        const UINT nStatus = nx_tcp_socket_receive(&pServer->m_socket, &pPacket, kNxHttpRequestTicks - nElapsed);
        if (nStatus == NX_NO_PACKET)
            continue;   // the time is up: the check above answers
        // Besides a disconnect by the peer, this covers the wait that nx_http_server_stop aborts.
        if (nStatus != NX_SUCCESS)
            return kDropConnection;
        // The bytes are copied out of the packet chain first, because the release returns its
        // memory to the pool.
        const std::vector<uint8_t> aBytes = NxChainBytes(pPacket);
        (void)nx_packet_release(pPacket);
        sData.append(aBytes.begin(), aBytes.end());
    }
}

// The realm as a quoted-string may carry it.
std::string RealmText(const char* pRealm)
{
    std::string sRealm;
    // The limit counts the characters kept, not those read. A null realm gives an empty string.
    for (size_t i = 0; pRealm != nullptr && pRealm[i] != '\0' && sRealm.size() < kMaxRealmSize; ++i) {
        const unsigned char c = static_cast<unsigned char>(pRealm[i]);
        // Dropped rather than escaped: a quote or backslash would change where the quoted string
        // ends, and a line break would end the header line.
        if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\')
            sRealm += char(c);
    }
    return sRealm;
}

// strnlen keeps the read within the bound even when no terminator is found there; a null pointer
// counts as empty text.
std::string Bounded(const char* p) { return p == nullptr ? "" : std::string(p, strnlen(p, kNxHttpMaxCredentialSize)); }

// Asks the authentication hook; true when the request may go on, else *pRealm is the realm to
// name in the 401.
bool Authenticate(NX_HTTP_SERVER* pServer, CHttpHead& head, std::string* pRealm)
{
    // Without a hook every request goes on.
    if (pServer->m_pfnAuthenticate == nullptr)
        return true;
    CHAR* pName = nullptr;
    CHAR* pPassword = nullptr;
    CHAR* pRealmText = nullptr;
    // The hook names the expected user, password and realm through the three pointers, which stay
    // null if it sets none. Any answer other than NX_HTTP_DONT_AUTHENTICATE leads to the
    // comparison below.
    const UINT nAnswer =
        pServer->m_pfnAuthenticate(pServer, head.m_nType, &head.m_sResource[0], &pName, &pPassword, &pRealmText);
    if (nAnswer == NX_HTTP_DONT_AUTHENTICATE)
        return true;
    *pRealm = RealmText(pRealmText);
    const std::string sPair = Bounded(pName) + ":" + Bounded(pPassword);
    // The expected pair is encoded and compared with the token as sent, so the client's text needs
    // no decoding: "a" and "b" make "a:b", which must arrive as "YTpi".
    return !head.m_sCredentials.empty() && head.m_sCredentials == NxBase64Encode(sPair.data(), sPair.size());
}

// Asks for the size and opens the file before any header goes out, since a missing file can still
// be answered with 404 only until then. Once the open has succeeded, every way out runs through
// the close at the end.
void ServeFile(NX_HTTP_SERVER* pServer, const std::string& sResource, bool bBody)
{
    const NX_HTTP_FILE_CALLS* pCalls = pServer->m_pFileCalls;
    VOID* pMedia = pServer->nx_http_server_media_ptr;
    ULONG nSize = 0;
    // The order of the tests matters: no call is made without a table, and a file whose size or
    // open fails is not closed.
    if (pCalls == nullptr || pCalls->pfnSize(pMedia, sResource.c_str(), &nSize) != 0 ||
        pCalls->pfnOpen(pMedia, pServer->m_aFile, sResource.c_str()) != 0) {
        SendError(pServer, kNotFound);
        return;
    }
    // A HEAD request gets the same header with the file's real size; bBody then keeps the loop
    // from running.
    UINT nStatus = SendHeader(pServer, kOk, nSize, ContentTypeOf(sResource), "");
    std::vector<uint8_t> aChunk(kFileChunk);
    for (ULONG nSent = 0; bBody && nStatus == NX_SUCCESS && nSent < nSize;) {
        ULONG nRead = 0;
        // A 2500-byte file goes out as 1024, 1024 and 452 bytes. An empty file sends its header
        // alone.
        const ULONG nWant = nSize - nSent < kFileChunk ? nSize - nSent : ULONG(kFileChunk);
        // A count above nWant would make SendBytes read past the buffer and could carry nSent
        // beyond nSize, and a count of 0 would loop forever.
        if (pCalls->pfnRead(pServer->m_aFile, aChunk.data(), nWant, &nRead) != 0 || nRead == 0 || nRead > nWant)
            break;   // the file ended early: the closed connection ends the body
        nStatus = SendBytes(pServer, aChunk.data(), nRead);
        nSent += nRead;
    }
    (void)pCalls->pfnClose(pServer->m_aFile);
}

// After the notify hook let the server go on.
void Answer(NX_HTTP_SERVER* pServer, const CHttpHead& head)
{
    switch (head.m_nType) {
    case NX_HTTP_SERVER_GET_REQUEST:
    case NX_HTTP_SERVER_POST_REQUEST:   // a form's answer is the page its path names
        ServeFile(pServer, head.m_sResource, true);
        break;
    case NX_HTTP_SERVER_HEAD_REQUEST:
        ServeFile(pServer, head.m_sResource, false);
        break;
    // PUT and DELETE are parsed and shown to the hooks like other methods, but get this answer
    // when the notify hook leaves them to the server.
    default:
        SendError(pServer, kNotImplemented);   // files are never written or deleted
        break;
    }
}

// Takes one accepted connection from reading to answer: ReadRequest, then Authenticate, then the
// notify hook, then Answer if the hook sent nothing. The caller closes the connection, so each
// path here may simply return.
void ServeConnection(NX_HTTP_SERVER* pServer)
{
    std::string sData;
    NxHttpRequest request;
    const int nRead = ReadRequest(pServer, sData, &request.m_head);
    if (nRead == kDropConnection)
        return;
    // Has to come before the first answer, error answers included, since SendHeader refuses to
    // work without a request. It points at a local object, so it is cleared on each way out from
    // here.
    pServer->m_pRequest = &request;
    if (nRead != 0) {
        // A timeout has its own counter; the 400 and 413 results count as invalid. A dropped
        // connection has already returned and counts nowhere.
        ++(nRead == int(kRequestTimeout) ? pServer->nx_http_server_timeouts : pServer->nx_http_server_invalid_requests);
        SendError(pServer, UINT(nRead));
        pServer->m_pRequest = nullptr;
        return;
    }
    // Counted before authentication, so a request refused with 401 appears in this counter and in
    // the unauthorized one.
    ++pServer->nx_http_server_requests;
    CHttpHead& head = request.m_head;
    std::string sRealm;
    if (!Authenticate(pServer, head, &sRealm)) {
        ++pServer->nx_http_server_unauthorized_requests;
        SendError(pServer, kUnauthorized, "WWW-Authenticate: Basic realm=\"" + sRealm + "\"\r\n");
    } else {
        // The received packets were released while reading, so the hook gets a new one holding
        // exactly the head and content. The content and query getters read from it.
        NX_PACKET* pPacket = NxPacketsFor(pServer->nx_http_server_packet_pool_ptr, NX_RECEIVE_PACKET,
                                          reinterpret_cast<const uint8_t*>(sData.data()), ULONG(sData.size()));
        if (pPacket == nullptr) {
            SendError(pServer, kUnavailable);
        } else {
            // The packet is lent to the hook: it is released below whatever the hook returns.
            const UINT nNotify = pServer->m_pfnNotify != nullptr
                                     ? pServer->m_pfnNotify(pServer, head.m_nType, &head.m_sResource[0], pPacket)
                                     : NX_SUCCESS;
            // A header already sent means the hook has answered, and its return value no longer
            // matters. Otherwise NX_SUCCESS lets the server answer, NX_HTTP_CALLBACK_COMPLETED
            // closes the connection without an answer, and any other value gives a 500.
            if (!request.m_bHeaderSent && nNotify == NX_SUCCESS)
                Answer(pServer, head);
            else if (!request.m_bHeaderSent && nNotify != NX_HTTP_CALLBACK_COMPLETED)
                SendError(pServer, kServerError);
            (void)nx_packet_release(pPacket);
        }
    }
    pServer->m_pRequest = nullptr;
}

// Runs until the server is deleted. While stopped it waits inside the loop, so a later start wakes
// the same thread instead of creating another.
void ServerThread(ULONG nIndex)
{
    NX_HTTP_SERVER* pServer = Servers()[nIndex];
    for (;;) {
        // The port is given up before the stopped flag is set, so when nx_http_server_stop
        // returns, the next start can listen on it again.
        if (pServer->m_bStopping) {
            (void)nx_tcp_server_socket_unlisten(pServer->nx_http_server_ip_ptr, NX_HTTP_SERVER_PORT);
            (void)tx_event_flags_set(&pServer->m_events, kStoppedFlag, TX_OR);
            ULONG nActual = 0;   // nx_http_server_start listens again, then sets the flag
            (void)tx_event_flags_get(&pServer->m_events, kStartFlag, TX_OR_CLEAR, &nActual, TX_WAIT_FOREVER);
            continue;
        }
        // The accept also ends without a connection, for instance when a stop aborts it. The
        // disconnect and unaccept below run in that case too, because the socket must leave its
        // accept state before it can be used again.
        if (nx_tcp_server_socket_accept(&pServer->m_socket, NX_WAIT_FOREVER) == NX_SUCCESS)
            ServeConnection(pServer);
        (void)nx_tcp_socket_disconnect(&pServer->m_socket, kDisconnectTicks);
        (void)nx_tcp_server_socket_unaccept(&pServer->m_socket);
        // When stopping, the port is not taken again, as the next turn unlistens it.
        if (!pServer->m_bStopping)
            (void)nx_tcp_server_socket_relisten(pServer->nx_http_server_ip_ptr, NX_HTTP_SERVER_PORT, &pServer->m_socket);
    }
}

ULONG IndexOf(NX_HTTP_SERVER* pServer)
{
    std::vector<NX_HTTP_SERVER*>& aServers = Servers();
    // A block created again after a delete gets its old index back, so the list does not grow with
    // each cycle.
    for (size_t i = 0; i < aServers.size(); ++i) {
        if (aServers[i] == pServer)
            return ULONG(i);
    }
    aServers.push_back(pServer);
    return ULONG(aServers.size() - 1);
}

// The request of a hook's packet: true and *pHead, *pData when it holds a complete head.
bool HeadOf(NX_PACKET* pPacket, CHttpHead* pHead, std::vector<uint8_t>* pData)
{
    if (pPacket == nullptr)
        return false;
    *pData = NxChainBytes(pPacket);
    // Parsing the packet afresh means the getters depend on its bytes alone and not on m_pRequest.
    return HttpParseHead(reinterpret_cast<const char*>(pData->data()), pData->size(), pHead) == EHttpHead::Complete;
}

}  // namespace

// Creates the socket, the event group and the thread in that order, and on a failure removes what
// was already made. It does not listen: the port is taken in nx_http_server_start.
UINT nx_http_server_create(NX_HTTP_SERVER* http_server_ptr, const CHAR* http_server_name, NX_IP* ip_ptr,
                           VOID* media_ptr, VOID* stack_ptr, ULONG stack_size, NX_PACKET_POOL* pool_ptr,
                           NxHttpAuthenticationCheck authentication_check, NxHttpRequestNotify request_notify)
{
    NX_HTTP_SERVER* pServer = http_server_ptr;
    if (pServer == nullptr || ip_ptr == nullptr || stack_ptr == nullptr || pool_ptr == nullptr || IsCreated(pServer))
        return NX_PTR_ERROR;
    UINT nStatus = nx_tcp_socket_create(ip_ptr, &pServer->m_socket, http_server_name, NX_IP_NORMAL, NX_FRAGMENT_OKAY,
                                        kTimeToLive, kWindow, nullptr, nullptr);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    nStatus = tx_event_flags_create(&pServer->m_events, http_server_name);
    if (nStatus == TX_SUCCESS) {
        // The thread is created suspended because the fields it reads are filled in only further
        // down. IndexOf runs while the arguments are evaluated, so the index is valid before the
        // thread exists.
        nStatus = tx_thread_create(&pServer->m_thread, http_server_name, &ServerThread, IndexOf(pServer), stack_ptr,
                                   stack_size, kNxHttpServerPriority, kNxHttpServerPriority, TX_NO_TIME_SLICE,
                                   TX_DONT_START);
        if (nStatus != TX_SUCCESS)
            (void)tx_event_flags_delete(&pServer->m_events);
    }
    // Reached for a failed event group as well as a failed thread; the socket exists in both
    // cases.
    if (nStatus != TX_SUCCESS) {
        (void)nx_tcp_socket_delete(&pServer->m_socket);
        return nStatus;
    }
    pServer->nx_http_server_name = http_server_name;
    pServer->nx_http_server_ip_ptr = ip_ptr;
    pServer->nx_http_server_media_ptr = media_ptr;
    pServer->nx_http_server_packet_pool_ptr = pool_ptr;
    pServer->nx_http_server_requests = 0;
    pServer->nx_http_server_unauthorized_requests = 0;
    pServer->nx_http_server_invalid_requests = 0;
    pServer->nx_http_server_timeouts = 0;
    pServer->m_pfnAuthenticate = authentication_check;
    pServer->m_pfnNotify = request_notify;
    // Cleared here, so nx_http_server_file_calls_set has to come after the create. Until then file
    // requests get 404.
    pServer->m_pFileCalls = nullptr;
    pServer->m_bStarted = false;
    pServer->m_bStopping = false;
    pServer->m_bThreadStarted = false;
    pServer->m_pRequest = nullptr;
    // Set last, so a create that failed halfway does not mark the block as usable.
    pServer->m_bCreated = true;
    return NX_SUCCESS;
}

UINT nx_http_server_start(NX_HTTP_SERVER* http_server_ptr)
{
    if (!IsCreated(http_server_ptr))
        return NX_PTR_ERROR;
    if (http_server_ptr->m_bStarted)
        return NX_HTTP_ALREADY_STARTED;
    // Listening comes first: if it fails, no flag has changed and the start can be tried again.
    const UINT nStatus = nx_tcp_server_socket_listen(http_server_ptr->nx_http_server_ip_ptr, NX_HTTP_SERVER_PORT,
                                                     &http_server_ptr->m_socket, kListenQueue, nullptr);
    if (nStatus != NX_SUCCESS)
        return nStatus;
    // Cleared before the thread is woken, or it would see the old request to stop and go back to
    // waiting.
    http_server_ptr->m_bStopping = false;
    http_server_ptr->m_bStarted = true;
    // On the first start the thread is still suspended from its creation and has to be resumed; on
    // later ones it waits for kStartFlag inside ServerThread.
    if (http_server_ptr->m_bThreadStarted)
        return tx_event_flags_set(&http_server_ptr->m_events, kStartFlag, TX_OR);
    http_server_ptr->m_bThreadStarted = true;
    return tx_thread_resume(&http_server_ptr->m_thread);
}

UINT nx_http_server_stop(NX_HTTP_SERVER* http_server_ptr)
{
    if (!IsCreated(http_server_ptr))
        return NX_PTR_ERROR;
    if (!http_server_ptr->m_bStarted)
        return NX_HTTP_NOT_STARTED;
    const TX_THREAD* pCaller = tx_thread_identify();
    // Stopping waits for the server thread, which needs a thread as the caller, and not the
    // server's own: that one would wait for itself. A hook, running on that thread, therefore gets
    // this error.
    if (pCaller == nullptr || pCaller == &http_server_ptr->m_thread)
        return NX_CALLER_ERROR;
    // Set before the first abort, so that a thread leaving its wait finds the reason when it
    // checks.
    http_server_ptr->m_bStopping = true;
    // The thread sees the flag once its wait ends; a thread not waiting at the abort gets it again.
    ULONG nActual = 0;
    // One abort may not be enough, since the thread can be between waits or enter another one
    // while closing a connection. Each round aborts again and then waits kStopPollTicks for the
    // acknowledgement.
    do {
        (void)tx_thread_wait_abort(&http_server_ptr->m_thread);
    } while (tx_event_flags_get(&http_server_ptr->m_events, kStoppedFlag, TX_OR_CLEAR, &nActual, kStopPollTicks) !=
             TX_SUCCESS);
    http_server_ptr->m_bStarted = false;
    return NX_SUCCESS;
}

UINT nx_http_server_delete(NX_HTTP_SERVER* http_server_ptr)
{
    if (!IsCreated(http_server_ptr))
        return NX_PTR_ERROR;
    // The thread is stopped first so it is not cut off in the middle of a connection. If the stop
    // is refused, the delete ends here with everything still in place.
    if (http_server_ptr->m_bStarted) {
        const UINT nStop = nx_http_server_stop(http_server_ptr);
        if (nStop != NX_SUCCESS)
            return nStop;
    }
    (void)tx_thread_terminate(&http_server_ptr->m_thread);
    (void)tx_thread_delete(&http_server_ptr->m_thread);
    (void)tx_event_flags_delete(&http_server_ptr->m_events);
    (void)nx_tcp_socket_delete(&http_server_ptr->m_socket);
    // From here IsCreated is false: start, stop and a second delete are refused, and the block may
    // be created again.
    http_server_ptr->m_bCreated = false;
    return NX_SUCCESS;
}

UINT nx_http_server_file_calls_set(NX_HTTP_SERVER* http_server_ptr, const NX_HTTP_FILE_CALLS* file_calls)
{
    if (http_server_ptr == nullptr)
        return NX_PTR_ERROR;
    // Only the pointer is kept, so the table must outlive its use by the server.
    http_server_ptr->m_pFileCalls = file_calls;
    return NX_SUCCESS;
}

UINT nx_http_server_callback_generate_response_header(NX_HTTP_SERVER* server_ptr, UINT status_code,
                                                      ULONG content_length, const CHAR* content_type)
{
    if (server_ptr == nullptr)
        return NX_PTR_ERROR;
    // Works during a request only; SendHeader answers NX_HTTP_ERROR outside one or after an
    // earlier header.
    return SendHeader(server_ptr, status_code, content_length, content_type, "");
}

UINT nx_http_server_callback_data_send(NX_HTTP_SERVER* server_ptr, const VOID* data_ptr, ULONG data_length)
{
    if (server_ptr == nullptr || (data_ptr == nullptr && data_length != 0))
        return NX_PTR_ERROR;
    // Data before the header would be read by the client as the status line. After the header a
    // hook may call this repeatedly to send a body in parts.
    if (server_ptr->m_pRequest == nullptr || !server_ptr->m_pRequest->m_bHeaderSent)
        return NX_HTTP_ERROR;
    return SendBytes(server_ptr, data_ptr, data_length);
}

UINT nx_http_server_callback_response_send(NX_HTTP_SERVER* server_ptr, UINT status_code, const CHAR* body)
{
    if (server_ptr == nullptr)
        return NX_PTR_ERROR;
    // Sends header and body in one call. A null body gives a Content-Length of 0 and no body.
    return SendResponse(server_ptr, status_code, body);
}

UINT nx_http_server_content_length_get(NX_PACKET* packet_ptr, ULONG* length)
{
    CHttpHead head;
    std::vector<uint8_t> aData;
    if (length == nullptr)
        return NX_PTR_ERROR;
    // A request without the header is NX_HTTP_NOT_FOUND, while an explicit "Content-Length: 0"
    // succeeds with 0.
    if (!HeadOf(packet_ptr, &head, &aData) || !head.m_bHasLength)
        return NX_HTTP_NOT_FOUND;
    *length = head.m_nContentLength;
    return NX_SUCCESS;
}

UINT nx_http_server_content_get(NX_HTTP_SERVER* server_ptr, NX_PACKET* packet_ptr, ULONG byte_offset,
                                CHAR* destination_ptr, UINT destination_size, UINT* actual_size)
{
    if (server_ptr == nullptr || packet_ptr == nullptr || destination_ptr == nullptr || actual_size == nullptr)
        return NX_PTR_ERROR;
    CHttpHead head;
    std::vector<uint8_t> aData;
    if (!HeadOf(packet_ptr, &head, &aData))
        return NX_HTTP_NOT_FOUND;
    // Cannot wrap: a complete head lies within the data, so its size is at most the data's.
    const size_t nContent = aData.size() - head.m_nHeadSize;
    // Lets a caller read in steps: with 10 bytes of content and a 4-byte buffer, offsets 0, 4 and
    // 8 give 4, 4 and 2 bytes, and offset 12 ends the loop here. It also keeps the subtraction
    // below from wrapping.
    if (byte_offset >= nContent)
        return NX_HTTP_NOT_FOUND;
    const size_t nCopy = nContent - byte_offset < destination_size ? nContent - byte_offset : destination_size;
    // Raw bytes without a terminator; *actual_size is the only mark of where they end.
    memcpy(destination_ptr, aData.data() + head.m_nHeadSize + byte_offset, nCopy);
    *actual_size = UINT(nCopy);
    return NX_SUCCESS;
}

UINT nx_http_server_query_get(NX_HTTP_SERVER* server_ptr, NX_PACKET* packet_ptr, UINT query_number,
                              CHAR* destination_ptr, UINT destination_size)
{
    if (server_ptr == nullptr || packet_ptr == nullptr || destination_ptr == nullptr || destination_size == 0)
        return NX_PTR_ERROR;
    CHttpHead head;
    std::vector<uint8_t> aData;
    if (!HeadOf(packet_ptr, &head, &aData) || head.m_sQuery.empty())
        return NX_HTTP_NOT_FOUND;
    size_t nStart = 0;
    // Parameters are numbered from 0. In "a=1&b=2&c=3" number 1 skips the '&' at 3 and starts at
    // 4; number 3 finds no further '&' and is not found.
    for (UINT i = 0; i < query_number; ++i) {
        nStart = head.m_sQuery.find('&', nStart);
        if (nStart == std::string::npos)
            return NX_HTTP_NOT_FOUND;
        ++nStart;
    }
    // The parameter is copied as sent, name included. For the last one find gives npos, and the
    // resulting large count is cut at the end of the string.
    const std::string sParameter = head.m_sQuery.substr(nStart, head.m_sQuery.find('&', nStart) - nStart);
    // One byte is kept for the terminator, so a longer parameter is cut without an error; the size
    // of 0 refused above would make this subtraction wrap.
    const size_t nCopy = sParameter.size() < destination_size - 1 ? sParameter.size() : destination_size - 1;
    memcpy(destination_ptr, sParameter.data(), nCopy);
    destination_ptr[nCopy] = '\0';
    return NX_SUCCESS;
}
