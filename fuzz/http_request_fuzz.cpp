// Fuzz target of the HTTP server's request reading: the head (request line, headers, the Basic
// credentials), the Base64 the credentials are compared in, and the calls a request hook reads the
// request with (content length, content, query parameters).
//
// Input: [0] how the request is cut into reads (fuzz::CChunks), then the bytes a client sends.
// The head is read again after every read, as the server does while the request arrives, until it
// is complete or refused. What must hold for a complete head:
//  - it ends with its blank line inside what had arrived, names a path of at most
//    kNxHttpMaxResourceSize characters from "/", and a content length within its bound;
//  - reading all the bytes at once gives the same head, however they were cut;
//  - the hook calls, on the request as a packet chain, give NUL-terminated parameters and content
//    within the buffers they are handed (each exactly its size).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/net/nx_base64.h"
#include "platform/net/nx_http_request.h"
#include "platform/net/nx_http_server.h"
#include "platform/net/nx_internal.h"

namespace {

constexpr char kHeadEnd[] = "\r\n\r\n";
constexpr size_t kHeadEndSize = 4;
constexpr ULONG kPacketPayload = 200;      // small packets, so that a request spans a chain
constexpr UINT kQueriesTried = 8;
constexpr UINT kParameterRooms[] = {1, 2, 16, 300};
constexpr UINT kContentRoom = 64;
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

NX_PACKET_POOL s_pool;
alignas(16) uint8_t s_aPoolMemory[64 * 256];

void Fail(const char* pWhat)
{
    std::fprintf(stderr, "http_request_fuzz: %s\n", pWhat);
    std::abort();
}

bool SameHead(const CHttpHead& a, const CHttpHead& b)
{
    return a.m_nType == b.m_nType && a.m_sResource == b.m_sResource && a.m_sQuery == b.m_sQuery &&
           a.m_bHasLength == b.m_bHasLength && a.m_nContentLength == b.m_nContentLength &&
           a.m_sCredentials == b.m_sCredentials && a.m_nHeadSize == b.m_nHeadSize;
}

void CheckHead(const CHttpHead& head, const std::string& sArrived)
{
    if (head.m_nHeadSize < kHeadEndSize || head.m_nHeadSize > sArrived.size() || head.m_nHeadSize > kNxHttpMaxHeadBytes ||
        sArrived.compare(head.m_nHeadSize - kHeadEndSize, kHeadEndSize, kHeadEnd) != 0)
        Fail("a complete head does not end with its blank line inside what arrived");
    if (head.m_sResource.empty() || head.m_sResource[0] != '/' || head.m_sResource.size() > kNxHttpMaxResourceSize)
        Fail("a complete head names a path that is not one");
    if (head.m_bHasLength && head.m_nContentLength > kNxHttpMaxContentBytes)
        Fail("a complete head declares more content than the bound");
    // The server compares the credentials in Base64; the encoding is whole groups of the alphabet.
    const std::string sEncoded = NxBase64Encode(head.m_sCredentials.data(), head.m_sCredentials.size());
    if (sEncoded.size() != (head.m_sCredentials.size() + 2) / 3 * 4 ||
        sEncoded.find_first_not_of(kBase64Alphabet) != std::string::npos)
        Fail("the Base64 of the credentials is not whole groups of its alphabet");
}

// What a request hook reads, on the request as the server hands it over: a packet chain.
void ReadAsHook(const std::string& sRequest)
{
    NX_PACKET* pChain = NxPacketsFor(&s_pool, 0, reinterpret_cast<const uint8_t*>(sRequest.data()), ULONG(sRequest.size()));
    if (pChain == nullptr)
        return;   // longer than the pool: the server would not have it in one piece either
    NX_HTTP_SERVER server;
    ULONG nLength = 0;
    (void)nx_http_server_content_length_get(pChain, &nLength);
    for (UINT nRoom : kParameterRooms) {
        for (UINT nQuery = 0; nQuery < kQueriesTried; ++nQuery) {
            std::vector<CHAR> aParameter(nRoom);
            if (nx_http_server_query_get(&server, pChain, nQuery, aParameter.data(), nRoom) != NX_SUCCESS)
                break;
            if (std::memchr(aParameter.data(), '\0', nRoom) == nullptr)
                Fail("a query parameter is not terminated inside its buffer");
        }
    }
    for (ULONG nOffset = 0;; nOffset += kContentRoom) {
        std::vector<CHAR> aContent(kContentRoom);
        UINT nActual = 0;
        if (nx_http_server_content_get(&server, pChain, nOffset, aContent.data(), kContentRoom, &nActual) != NX_SUCCESS)
            break;
        if (nActual == 0 || nActual > kContentRoom)
            Fail("a content read gives nothing, or more than its buffer");
    }
    (void)nx_packet_release(pChain);
}

void SetUp(void)
{
    if (nx_packet_pool_create(&s_pool, "http fuzz pool", kPacketPayload, s_aPoolMemory, sizeof s_aPoolMemory) != NX_SUCCESS)
        Fail("the packet pool cannot be made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool s_bSetUp = (SetUp(), true);
    (void)s_bSetUp;
    if (nSize < 1)
        return 0;
    const std::string sAll(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    fuzz::CChunks chunks(pData + 1, nSize - 1, pData[0]);
    std::string sArrived;
    const uint8_t* pPiece = nullptr;
    size_t nPiece = 0;
    while (chunks.Next(pPiece, nPiece)) {
        sArrived.append(reinterpret_cast<const char*>(pPiece), nPiece);
        CHttpHead head;
        const EHttpHead eHead = HttpParseHead(sArrived.data(), sArrived.size(), &head);
        if (eHead == EHttpHead::Incomplete)
            continue;
        if (eHead != EHttpHead::Complete)
            return 0;   // answered 400 or 413, and the connection closed
        CheckHead(head, sArrived);
        CHttpHead whole;
        if (HttpParseHead(sAll.data(), sAll.size(), &whole) != EHttpHead::Complete || !SameHead(head, whole))
            Fail("the head read from all the bytes at once differs from the one read as they came");
        const size_t nRequest = std::min(sAll.size(), head.m_nHeadSize + size_t(head.m_nContentLength));
        ReadAsHook(sAll.substr(0, nRequest));
        return 0;
    }
    return 0;
}
