// The HTTP server's two hooks, as the network bring-up gives them to "J4 HTTP Server": the
// authentication check, which asks for the web user and password of g_Enet, and the request
// notify, which hands each request to the web pages before the server sends the file the pages
// prepared. Not there yet: the web pages and their read-only file calls, so
// the notify prepares nothing yet and every file is not found.
//
// Calling context: the HTTP server's thread only.
#pragma once
#include <cstddef>

#include "platform/net/nx_http_server.h"

// The media the server reads its files through (the read-only file calls). Provisional: empty.
struct CHttpFileMedia {};

constexpr size_t kMaxPostContent = 350;   // bytes of a form the web pages take

// NX_HTTP_DONT_AUTHENTICATE when the web user and password are both empty; otherwise
// NX_HTTP_BASIC_AUTHENTICATE with them and the realm "J4http".
UINT authentication_check(NX_HTTP_SERVER* server_ptr, UINT request_type, CHAR* resource, CHAR** name,
                          CHAR** password, CHAR** realm);
// Writes the console lines of HEAD, PUT and DELETE requests and of each query parameter, refuses
// a POST whose content is longer than kMaxPostContent (413; NX_HTTP_CALLBACK_COMPLETED), and
// otherwise returns NX_SUCCESS: the server then sends the file named by the resource.
UINT nx_http_server_request_notify(NX_HTTP_SERVER* server_ptr, UINT request_type, CHAR* resource,
                                   NX_PACKET* packet_ptr);
