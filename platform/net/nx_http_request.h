// platform/net/nx_http_request.h: an HTTP/1.x request's head as the HTTP server reads it: the
// request line (method, path, query) and the headers it acts on (Content-Length, Authorization),
// every part bounded. Internal to platform/net (the server and its tests).
#pragma once
#include <cstddef>
#include <string>

#include "platform/net/nx_api.h"

enum class EHttpHead {
    Complete,     // the head up to its blank line is read into the result
    Incomplete,   // no blank line yet (and still within kNxHttpMaxHeadBytes)
    Malformed,    // 400
    TooLong,      // 413: the head, the path or the declared content is over its bound
};

struct CHttpHead {
    UINT m_nType = 0;               // NX_HTTP_SERVER_..._REQUEST
    std::string m_sResource;        // the path, up to a '?'
    std::string m_sQuery;           // after the '?' (empty without one)
    bool m_bHasLength = false;
    ULONG m_nContentLength = 0;
    std::string m_sCredentials;     // the token of "Authorization: Basic <token>", or empty
    size_t m_nHeadSize = 0;         // bytes up to and with the blank line
};

// Reads the head at the start of the nLen bytes at pData into *pHead (only Complete fills it).
[[nodiscard]] EHttpHead HttpParseHead(const char* pData, size_t nLen, CHttpHead* pHead);
