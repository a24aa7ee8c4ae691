// platform/net/nx_dns_message.h: the DNS client's wire format, apart from its sockets: a query for
// a host name's A record, and the answer read with every length checked against the datagram.
// Internal to platform/net (nx_dns.cpp and its tests).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/nx_dns.h"

constexpr size_t kDnsHeaderSize = 12;
constexpr size_t kDnsMaxMessageSize = 512;   // a UDP message without extensions

// Writes the query (recursion desired, one question: name, type A, class IN) into pBuffer of
// nSize bytes. Returns its length, or 0 when the name is empty, longer than kNxDnsMaxNameSize, has
// an empty label or one longer than 63, or does not fit.
[[nodiscard]] size_t DnsBuildQuery(uint16_t nId, const char* pName, uint8_t* pBuffer, size_t nSize);

enum class EDnsAnswer {
    Address,     // *pAddress holds the first A record's address
    NoAddress,   // a well-formed answer without an A record (no such name, a server failure ...)
    NotOurs,     // not an answer to query nId (another id, not a response, a different question count)
    Malformed,   // truncated, a bad name or pointer, a record running past the end
};

// Reads an answer to query nId: the header, the question (skipped), then the answer records up
// to the first of type A and class IN with four bytes of data.
[[nodiscard]] EDnsAnswer DnsParseAnswer(const uint8_t* pData, size_t nLen, uint16_t nId, uint32_t* pAddress);
