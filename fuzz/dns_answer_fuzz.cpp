// Fuzz target of the DNS client's message codec. The input is an answer datagram: it is read as
// the answer to its own query id (the path an answer from the server takes) and to another id, in
// a buffer of exactly its size, so that a read past the datagram shows up under the address
// sanitizer. The input is also taken as a host name: a query built for it must be answered, when
// the server's reply is that query with one A record behind a pointer to the question's name, with
// exactly that record's address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/net/nx_dns_message.h"

namespace {

constexpr uint32_t kAnswerAddress = 0xC0000207u;   // 192.0.2.7
constexpr uint16_t kResponseFlags = 0x8180;        // a response, recursion desired and available
constexpr size_t kRecordBytes = 16;                // name pointer, type, class, TTL, length, address

void Fail(const char* pWhat)
{
    std::fprintf(stderr, "dns_answer_fuzz: %s\n", pWhat);
    std::abort();
}

void ReadAnswer(const std::vector<uint8_t>& aAnswer, uint16_t nId)
{
    uint32_t nAddress = 0;
    const EDnsAnswer eAnswer = DnsParseAnswer(aAnswer.data(), aAnswer.size(), nId, &nAddress);
    if (eAnswer == EDnsAnswer::Address && aAnswer.size() < kDnsHeaderSize + kRecordBytes)
        Fail("an address came from an answer too short to hold one");
}

// The server's reply to a query: the query with the response flags, one answer, and the record.
std::vector<uint8_t> ReplyTo(const uint8_t* pQuery, size_t nQuery)
{
    std::vector<uint8_t> aReply(pQuery, pQuery + nQuery);
    PutBe16(&aReply[2], kResponseFlags);
    PutBe16(&aReply[6], 1);
    const uint8_t aRecord[kRecordBytes] = {0xC0, uint8_t(kDnsHeaderSize), 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4,
                                           uint8_t(kAnswerAddress >> 24), uint8_t(kAnswerAddress >> 16),
                                           uint8_t(kAnswerAddress >> 8), uint8_t(kAnswerAddress)};
    aReply.insert(aReply.end(), aRecord, aRecord + sizeof aRecord);
    return aReply;
}

void QueryAndAnswer(const uint8_t* pData, size_t nSize)
{
    const std::string sName(reinterpret_cast<const char*>(pData), nSize);   // cut at a NUL, as a C name is
    uint8_t aQuery[kDnsMaxMessageSize];
    const uint16_t nId = nSize >= 2 ? GetBe16(pData) : 0;
    const size_t nQuery = DnsBuildQuery(nId, sName.c_str(), aQuery, sizeof aQuery);
    if (nQuery == 0)
        return;
    uint32_t nAddress = 0;
    const std::vector<uint8_t> aReply = ReplyTo(aQuery, nQuery);
    if (DnsParseAnswer(aReply.data(), aReply.size(), nId, &nAddress) != EDnsAnswer::Address || nAddress != kAnswerAddress)
        Fail("the reply to a query built here does not give its address");
    if (DnsParseAnswer(aReply.data(), aReply.size(), uint16_t(nId + 1), &nAddress) != EDnsAnswer::NotOurs)
        Fail("a reply to another query is taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::vector<uint8_t> aAnswer(pData, pData + nSize);
    const uint16_t nId = nSize >= 2 ? GetBe16(pData) : 0;
    ReadAnswer(aAnswer, nId);
    ReadAnswer(aAnswer, uint16_t(nId ^ 0x5A5A));
    QueryAndAnswer(pData, nSize);
    return 0;
}
