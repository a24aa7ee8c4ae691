// platform/net/nx_base64.cpp: the Base64 encoder (see nx_base64.h).
#include "platform/net/nx_base64.h"

#include <cstdint>

namespace {

// Takes the input three bytes at a time, packs each group into 24 bits and reads it back as four
// 6-bit indexes into this table; '=' fills the places a short last group leaves empty.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupBytes = 3;

}  // namespace

std::string NxBase64Encode(const void* pData, size_t nLen)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    std::string sOut;
    sOut.reserve((nLen + kGroupBytes - 1) / kGroupBytes * 4);
    for (size_t i = 0; i < nLen; i += kGroupBytes) {
        const size_t nHere = nLen - i < kGroupBytes ? nLen - i : kGroupBytes;
        uint32_t nGroup = uint32_t(p[i]) << 16;
        if (nHere > 1)
            nGroup |= uint32_t(p[i + 1]) << 8;
        if (nHere > 2)
            nGroup |= p[i + 2];
        sOut += kAlphabet[(nGroup >> 18) & 0x3F];
        sOut += kAlphabet[(nGroup >> 12) & 0x3F];
        // A lone last byte 0x4D gives indexes 19 and 16, so the text ends "TQ==".
        sOut += nHere > 1 ? kAlphabet[(nGroup >> 6) & 0x3F] : '=';
        sOut += nHere > 2 ? kAlphabet[nGroup & 0x3F] : '=';
    }
    return sOut;
}
