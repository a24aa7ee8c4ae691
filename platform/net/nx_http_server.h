// platform/net/nx_http_server.h: the TCP/IP stack's HTTP/1.0 server, in the shape of the board
// stack's: create on an IP instance with the file media, a thread stack, a packet pool and the
// firmware's two hooks, start, stop, delete; the calls a request-notify hook answers with; and
// the calls that read a request's query, content length and content.
//
// One request at a time on its own thread (priority kNxHttpServerPriority), TCP port
// NX_HTTP_SERVER_PORT: a request line and headers of at most kNxHttpMaxHeadBytes, a content of
// at most kNxHttpMaxContentBytes, all of it within kNxHttpRequestTicks. Otherwise the answer is
// 400 (malformed: no "METHOD /path HTTP/x.y" line, a bad Content-Length, an unknown method),
// 413 (too long) or 408 (too slow), and the connection is closed; no other service waits for it.
//
// Per request: the authentication hook says whether it needs Basic credentials and gives the
// name, password and realm; the request's "Authorization: Basic" must then carry exactly
// base64(name ":" password), else 401 with WWW-Authenticate: Basic realm="...". Then the notify
// hook: NX_SUCCESS lets the server serve the resource's file (GET, and POST whose answer is the
// page its path names: 200 with the file, 404 when the file calls do not find it; HEAD: the
// header only; PUT and DELETE: 501, files are never written),
// NX_HTTP_CALLBACK_COMPLETED says the hook answered itself, anything else gets a 500. Files are
// read through the file calls the firmware installs (nx_http_server_file_calls_set); without
// them every file is not found.
//
// Calling context: threads; the hooks and the file calls run on the server's thread, the
// callback_ and request-reading calls are for the hooks only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/nx_api.h"

// Request types (the hooks' request_type).
constexpr UINT NX_HTTP_SERVER_GET_REQUEST = 1, NX_HTTP_SERVER_POST_REQUEST = 2, NX_HTTP_SERVER_HEAD_REQUEST = 3,
               NX_HTTP_SERVER_PUT_REQUEST = 4, NX_HTTP_SERVER_DELETE_REQUEST = 5;

// Status values of the HTTP calls and hooks (besides the stack's).
constexpr UINT NX_HTTP_ERROR = 0xE0;
constexpr UINT NX_HTTP_TIMEOUT = 0xE1;
constexpr UINT NX_HTTP_DONT_AUTHENTICATE = 0xE3;    // authentication hook: no credentials needed
constexpr UINT NX_HTTP_BASIC_AUTHENTICATE = 0xE4;   // authentication hook: Basic credentials needed
constexpr UINT NX_HTTP_NOT_FOUND = 0xE9;            // no such query parameter / header
constexpr UINT NX_HTTP_ALREADY_STARTED = 0xEB;
constexpr UINT NX_HTTP_NOT_STARTED = 0xEC;
constexpr UINT NX_HTTP_CALLBACK_COMPLETED = 0xF0;   // notify hook: it answered the request itself

constexpr UINT NX_HTTP_SERVER_PORT = 80;
constexpr UINT kNxHttpServerPriority = 16;
constexpr size_t kNxHttpMaxHeadBytes = 2048;         // request line and headers, with the blank line
constexpr size_t kNxHttpMaxContentBytes = 1024;
constexpr size_t kNxHttpMaxResourceSize = 255;       // the path's characters, without the NUL
constexpr size_t kNxHttpMaxCredentialSize = 80;      // name or password, without the NUL
constexpr ULONG kNxHttpRequestTicks = 500;           // the whole request must arrive within this
constexpr size_t kNxHttpFileObjectSize = 64;         // the file calls' object, owned by the server
constexpr ULONG NX_HTTP_NO_CONTENT_LENGTH = 0xFFFFFFFF;   // a response header without Content-Length

// How the server reads files: the firmware's file interface. pFile is the server's
// kNxHttpFileObjectSize-byte object for the open file. Every call returns 0 on success.
struct NX_HTTP_FILE_CALLS {
    // The size in bytes of the file named pName (the request's path, with its leading "/").
    UINT (*pfnSize)(VOID* pMedia, const CHAR* pName, ULONG* pSize);
    UINT (*pfnOpen)(VOID* pMedia, VOID* pFile, const CHAR* pName);
    // Up to nSize bytes; *pActual gets the count (0 at the end).
    UINT (*pfnRead)(VOID* pFile, VOID* pBuffer, ULONG nSize, ULONG* pActual);
    UINT (*pfnClose)(VOID* pFile);
};

struct NX_HTTP_SERVER;
struct NxHttpRequest;   // the request being served (the server's thread only)

// authentication_check(server, request type, resource, name out, password out, realm out):
// NX_HTTP_DONT_AUTHENTICATE, or NX_HTTP_BASIC_AUTHENTICATE with the three texts set (they must
// stay valid until the request is answered).
typedef UINT (*NxHttpAuthenticationCheck)(NX_HTTP_SERVER* server_ptr, UINT request_type, CHAR* resource,
                                          CHAR** name, CHAR** password, CHAR** realm);
// request_notify(server, request type, resource, request packet): see the file comment. The
// packet holds the whole request (head and content); it stays the server's.
typedef UINT (*NxHttpRequestNotify)(NX_HTTP_SERVER* server_ptr, UINT request_type, CHAR* resource,
                                    NX_PACKET* packet_ptr);

// The server's control block: the caller's, in place from create to delete, never copied; its
// nx_ fields may be read, never written.
struct NX_HTTP_SERVER {
    const CHAR* nx_http_server_name = nullptr;
    NX_IP* nx_http_server_ip_ptr = nullptr;
    VOID* nx_http_server_media_ptr = nullptr;
    NX_PACKET_POOL* nx_http_server_packet_pool_ptr = nullptr;
    // Counters.
    ULONG nx_http_server_requests = 0;                 // requests whose head was read
    ULONG nx_http_server_unauthorized_requests = 0;    // answered 401
    ULONG nx_http_server_invalid_requests = 0;         // answered 400 or 413
    ULONG nx_http_server_timeouts = 0;                 // answered 408
    // The layer's part.
    NxHttpAuthenticationCheck m_pfnAuthenticate = nullptr;
    NxHttpRequestNotify m_pfnNotify = nullptr;
    const NX_HTTP_FILE_CALLS* m_pFileCalls = nullptr;
    bool m_bCreated = false;
    bool m_bStarted = false;
    bool m_bStopping = false;
    bool m_bThreadStarted = false;                     // resumed once; later starts wake it
    NxHttpRequest* m_pRequest = nullptr;
    TX_THREAD m_thread;
    TX_EVENT_FLAGS_GROUP m_events;
    NX_TCP_SOCKET m_socket;
    alignas(16) UCHAR m_aFile[kNxHttpFileObjectSize];
    NX_HTTP_SERVER() = default;
    NX_HTTP_SERVER(const NX_HTTP_SERVER&) = delete;
    NX_HTTP_SERVER& operator=(const NX_HTTP_SERVER&) = delete;
};

// Creates the server and its (not yet started) thread on the caller's stack. NX_SUCCESS,
// NX_PTR_ERROR (a null argument, or already created), NX_NOT_ENABLED (TCP not enabled), or the
// RTOS's or the TCP layer's status.
UINT nx_http_server_create(NX_HTTP_SERVER* http_server_ptr, const CHAR* http_server_name, NX_IP* ip_ptr,
                           VOID* media_ptr, VOID* stack_ptr, ULONG stack_size, NX_PACKET_POOL* pool_ptr,
                           NxHttpAuthenticationCheck authentication_check, NxHttpRequestNotify request_notify);
// Listens on NX_HTTP_SERVER_PORT and starts serving. NX_SUCCESS, NX_PTR_ERROR,
// NX_HTTP_ALREADY_STARTED, or the TCP layer's status of the listen.
UINT nx_http_server_start(NX_HTTP_SERVER* http_server_ptr);
// Ends the request being served and stops listening. NX_SUCCESS, NX_PTR_ERROR,
// NX_HTTP_NOT_STARTED. Not from the server's own thread (NX_CALLER_ERROR).
UINT nx_http_server_stop(NX_HTTP_SERVER* http_server_ptr);
// Stops (when started) and deletes the server. NX_SUCCESS, NX_PTR_ERROR, NX_CALLER_ERROR.
UINT nx_http_server_delete(NX_HTTP_SERVER* http_server_ptr);
// The file interface from now on (null: none). NX_SUCCESS or NX_PTR_ERROR.
UINT nx_http_server_file_calls_set(NX_HTTP_SERVER* http_server_ptr, const NX_HTTP_FILE_CALLS* file_calls);

// ---- For the notify hook: answering ----
// Sends a response header: "HTTP/1.0 <status_code> <reason>", Content-Type (content_type, or
// "text/html" when null), Content-Length unless content_length is NX_HTTP_NO_CONTENT_LENGTH, then
// the blank line.
// NX_SUCCESS, NX_PTR_ERROR, NX_HTTP_ERROR (outside a hook, or the header was sent already), or
// the TCP layer's status of the send.
UINT nx_http_server_callback_generate_response_header(NX_HTTP_SERVER* server_ptr, UINT status_code,
                                                      ULONG content_length, const CHAR* content_type);
// Sends body bytes after the header. NX_SUCCESS, NX_PTR_ERROR, NX_HTTP_ERROR (no header sent),
// or the TCP layer's status.
UINT nx_http_server_callback_data_send(NX_HTTP_SERVER* server_ptr, const VOID* data_ptr, ULONG data_length);
// A whole short answer: the header with status_code and the text body (may be null).
UINT nx_http_server_callback_response_send(NX_HTTP_SERVER* server_ptr, UINT status_code, const CHAR* body);

// ---- For the hooks: reading the request ----
// The Content-Length of the request: NX_SUCCESS and *length, or NX_HTTP_NOT_FOUND (none given).
UINT nx_http_server_content_length_get(NX_PACKET* packet_ptr, ULONG* length);
// Copies up to destination_size bytes of the content from byte offset on; *actual_size gets the
// count. NX_SUCCESS, NX_PTR_ERROR, NX_HTTP_NOT_FOUND (offset at or past the content's end).
UINT nx_http_server_content_get(NX_HTTP_SERVER* server_ptr, NX_PACKET* packet_ptr, ULONG byte_offset,
                                CHAR* destination_ptr, UINT destination_size, UINT* actual_size);
// The query parameter number query_number (from 0) of the request line ("a=1" of "/x?a=1&b=2"),
// NUL-terminated, cut to destination_size - 1 characters. NX_SUCCESS, NX_PTR_ERROR,
// NX_HTTP_NOT_FOUND.
UINT nx_http_server_query_get(NX_HTTP_SERVER* server_ptr, NX_PACKET* packet_ptr, UINT query_number,
                              CHAR* destination_ptr, UINT destination_size);
