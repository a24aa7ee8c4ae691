// platform/net/nx_base64.h: Base64 (RFC 4648, with padding) for the HTTP server's and client's
// Basic credentials. Internal to platform/net.
#pragma once
#include <cstddef>
#include <string>

// The Base64 text of nLen bytes at pData.
std::string NxBase64Encode(const void* pData, size_t nLen);
