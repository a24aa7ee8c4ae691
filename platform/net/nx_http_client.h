// platform/net/nx_http_client.h: the TCP/IP stack's HTTP/1.0 client, in the shape of the board
// stack's: create on an IP instance with a packet pool and a receive window, start a GET (with
// Basic credentials when a user and password are given) to a server's address, read the answer's
// body packet by packet, delete. _nx_http_client_get_start_DNS is the firmware's addition for
// the dynamic-DNS update: a GET with fixed Host, Authorization and User-Agent headers that reads
// the answer at once and hands back the first bytes of its body.
//
// A GET connects to the server's port NX_HTTP_CLIENT_PORT (NxHttpClientSetServerPort on the
// host), sends the request and reads the status line and headers (at most
// kNxHttpClientMaxHeadBytes) within the caller's wait. The body is at most the receive window
// bytes; the server closing the connection ends it. After the answer the caller disconnects
// with nx_http_client_disconnect (the DNS variant does so itself).
//
// Calling context: threads; one request at a time per client.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/nx_api.h"
#include "platform/net/nx_http_server.h"   // the shared NX_HTTP_ status values

constexpr UINT NX_HTTP_CLIENT_PORT = 80;
constexpr UINT NX_HTTP_GET_DONE = 0xF1;               // get_packet: the body has been read
constexpr UINT NX_HTTP_REQUEST_UNSUCCESSFUL = 0xF2;   // the status line was not 2xx
constexpr UINT NX_HTTP_BAD_RESPONSE = 0xF3;           // no "HTTP/x.y nnn" line, or a head too long
constexpr UINT NX_HTTP_NOT_READY = 0xF4;              // get_packet without a started GET

constexpr size_t kNxHttpClientMaxHeadBytes = 2048;
constexpr size_t kNxHttpClientMaxRequestBytes = 1024;
constexpr size_t kNxHttpDnsResultSize = 6;           // the DNS variant's result: 5 bytes and a NUL
constexpr UINT kNxHttpClientLocalPort = 4080;        // the client socket's port (the host picks its own)

// The client's control block: the caller's, in place from create to delete, never copied; its
// nx_ fields may be read, never written.
struct NX_HTTP_CLIENT {
    const CHAR* nx_http_client_name = nullptr;
    NX_IP* nx_http_client_ip_ptr = nullptr;
    NX_PACKET_POOL* nx_http_client_packet_pool_ptr = nullptr;
    ULONG nx_http_client_total_receive_window = 0;
    UINT nx_http_client_status_code = 0;             // the last answer's status (200 ...), 0: none
    ULONG nx_http_client_content_length = 0;         // the last answer's Content-Length, or
                                                     // NX_HTTP_NO_CONTENT_LENGTH
    // The layer's part.
    bool m_bCreated = false;
    bool m_bConnected = false;
    bool m_bBodyDone = false;
    ULONG m_nBodyRead = 0;
    NX_PACKET* m_pBodyStart = nullptr;               // body bytes that came with the head
    NX_TCP_SOCKET nx_http_client_socket;
    NX_HTTP_CLIENT() = default;
    NX_HTTP_CLIENT(const NX_HTTP_CLIENT&) = delete;
    NX_HTTP_CLIENT& operator=(const NX_HTTP_CLIENT&) = delete;
};

// NX_SUCCESS, NX_PTR_ERROR (a null argument, or already created), NX_NOT_ENABLED, or the TCP
// layer's status.
UINT nx_http_client_create(NX_HTTP_CLIENT* client_ptr, const CHAR* client_name, NX_IP* ip_ptr,
                           NX_PACKET_POOL* pool_ptr, ULONG window_size);
// Disconnects when connected, then deletes. NX_SUCCESS or NX_PTR_ERROR.
UINT nx_http_client_delete(NX_HTTP_CLIENT* client_ptr);
// Sends "GET resource HTTP/1.0" (POST with input_ptr when input_size is not 0) with Basic
// credentials when username and password are both non-null and non-empty, and reads the answer's
// head within wait_option. NX_SUCCESS (2xx), NX_HTTP_REQUEST_UNSUCCESSFUL (another status: see
// nx_http_client_status_code), NX_HTTP_BAD_RESPONSE, NX_HTTP_TIMEOUT, NX_PTR_ERROR,
// NX_HTTP_ERROR (already connected), NX_SIZE_ERROR (request longer than
// kNxHttpClientMaxRequestBytes), NX_NOT_CONNECTED (refused), or the TCP layer's status.
UINT nx_http_client_get_start(NX_HTTP_CLIENT* client_ptr, ULONG ip_address, const CHAR* resource,
                              const CHAR* input_ptr, UINT input_size, const CHAR* username, const CHAR* password,
                              ULONG wait_option);
// The next body packet (the caller releases it): NX_SUCCESS, NX_HTTP_GET_DONE (the body is
// complete: Content-Length reached, the window full, or the server closed), NX_NO_PACKET after
// the wait, NX_HTTP_NOT_READY (no GET started).
UINT nx_http_client_get_packet(NX_HTTP_CLIENT* client_ptr, NX_PACKET** packet_ptr, ULONG wait_option);
// Ends the connection of the last GET. NX_SUCCESS (also when none), NX_PTR_ERROR.
UINT nx_http_client_disconnect(NX_HTTP_CLIENT* client_ptr, ULONG wait_option);

// The dynamic-DNS update: a GET of resource at server_ip carrying "Host: host_name", Basic
// credentials when username and password are given, and "User-Agent: J4 Firmware/3.11
// Korvanelle INC"; the first five bytes of the answer's body (up to a NUL) go to result, which
// holds kNxHttpDnsResultSize bytes and is always NUL-terminated (empty when no body came). The
// answer's status line does not matter: NX_SUCCESS once any body byte arrived, else the GET's
// failure status (NX_HTTP_TIMEOUT when the answer had no body). Disconnects before it returns.
UINT _nx_http_client_get_start_DNS(NX_HTTP_CLIENT* client_ptr, ULONG server_ip, const CHAR* host_name,
                                   const CHAR* resource, const CHAR* input_ptr, UINT input_size,
                                   const CHAR* username, const CHAR* password, ULONG wait_option, CHAR* result);
// The checking wrapper: NX_PTR_ERROR for a null client, host name, resource or result, or a
// client not created; else the call above.
UINT _nxe_http_client_get_start_DNS(NX_HTTP_CLIENT* client_ptr, ULONG server_ip, const CHAR* host_name,
                                    const CHAR* resource, const CHAR* input_ptr, UINT input_size,
                                    const CHAR* username, const CHAR* password, ULONG wait_option, CHAR* result);

// The servers' TCP port from now on (0: NX_HTTP_CLIENT_PORT). Host program and tests.
void NxHttpClientSetServerPort(UINT nPort);
