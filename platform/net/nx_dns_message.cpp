// platform/net/nx_dns_message.cpp: the DNS query and answer codec (see nx_dns_message.h).
#include "platform/net/nx_dns_message.h"

#include <cstring>

#include "platform/base/byte_order.h"

namespace {

constexpr size_t kMaxLabelLength = 63;
constexpr uint16_t kFlagRecursionDesired = 0x0100;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kOpcodeMask = 0x7800;
constexpr uint16_t kRcodeMask = 0x000F;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassIn = 1;
constexpr uint8_t kPointerBits = 0xC0;
constexpr size_t kMaxPointerJumps = 16;      // more than any honest answer needs: a loop ends here
constexpr size_t kQuestionTail = 4;          // type and class
constexpr size_t kRecordFixed = 10;          // type, class, TTL, data length
constexpr size_t kAddressSize = 4;

// Skips the name at nPos (labels, or a compression pointer that ends it). Returns the position
// after it, or 0 when it is malformed. Pointers are followed only to check where they lead.
size_t SkipName(const uint8_t* pData, size_t nLen, size_t nPos)
{
    size_t nAfter = 0;       // where the name ends in the record, once a pointer was met
    size_t nJumps = 0;
    size_t nCursor = nPos;
    for (;;) {
        if (nCursor >= nLen)
            return 0;
        const uint8_t nLabel = pData[nCursor];
        if ((nLabel & kPointerBits) == kPointerBits) {
            if (nCursor + 1 >= nLen || ++nJumps > kMaxPointerJumps)
                return 0;
            if (nAfter == 0)
                nAfter = nCursor + 2;
            const size_t nTarget = size_t(GetBe16(pData + nCursor) & 0x3FFF);
            if (nTarget < kDnsHeaderSize || nTarget >= nLen)
                return 0;
            nCursor = nTarget;
            continue;
        }
        if ((nLabel & kPointerBits) != 0)
            return 0;   // the reserved label kinds
        if (nLabel == 0)
            return nAfter != 0 ? nAfter : nCursor + 1;
        nCursor += 1 + size_t(nLabel);
    }
}

}  // namespace

size_t DnsBuildQuery(uint16_t nId, const char* pName, uint8_t* pBuffer, size_t nSize)
{
    const size_t nNameLength = pName == nullptr ? 0 : strnlen(pName, kNxDnsMaxNameSize + 1);
    // A trailing dot (a fully qualified name) adds no label.
    const size_t nUsed = nNameLength > 0 && pName[nNameLength - 1] == '.' ? nNameLength - 1 : nNameLength;
    const size_t nTotal = kDnsHeaderSize + nUsed + 2 + kQuestionTail;
    if (nUsed == 0 || nNameLength > kNxDnsMaxNameSize || nTotal > nSize)
        return 0;
    memset(pBuffer, 0, kDnsHeaderSize);
    PutBe16(pBuffer, nId);
    PutBe16(pBuffer + 2, kFlagRecursionDesired);
    PutBe16(pBuffer + 4, 1);   // one question
    size_t nOut = kDnsHeaderSize;
    size_t nStart = 0;
    while (nStart <= nUsed) {
        const char* pDot = static_cast<const char*>(memchr(pName + nStart, '.', nUsed - nStart));
        const size_t nEnd = pDot != nullptr ? size_t(pDot - pName) : nUsed;
        const size_t nLabel = nEnd - nStart;
        if (nLabel == 0 || nLabel > kMaxLabelLength)
            return 0;
        pBuffer[nOut++] = uint8_t(nLabel);
        memcpy(pBuffer + nOut, pName + nStart, nLabel);
        nOut += nLabel;
        nStart = nEnd + 1;
    }
    pBuffer[nOut++] = 0;
    PutBe16(pBuffer + nOut, kTypeA);
    PutBe16(pBuffer + nOut + 2, kClassIn);
    return nOut + kQuestionTail;
}

EDnsAnswer DnsParseAnswer(const uint8_t* pData, size_t nLen, uint16_t nId, uint32_t* pAddress)
{
    if (pData == nullptr || nLen < kDnsHeaderSize)
        return EDnsAnswer::Malformed;
    const uint16_t nFlags = GetBe16(pData + 2);
    if (GetBe16(pData) != nId || (nFlags & kFlagResponse) == 0 || (nFlags & kOpcodeMask) != 0 ||
        GetBe16(pData + 4) != 1)
        return EDnsAnswer::NotOurs;
    size_t nPos = SkipName(pData, nLen, kDnsHeaderSize);
    if (nPos == 0 || nPos + kQuestionTail > nLen)
        return EDnsAnswer::Malformed;
    nPos += kQuestionTail;
    if ((nFlags & kRcodeMask) != 0)
        return EDnsAnswer::NoAddress;
    const uint16_t nAnswers = GetBe16(pData + 6);
    for (uint16_t i = 0; i < nAnswers; ++i) {
        nPos = SkipName(pData, nLen, nPos);
        if (nPos == 0 || nPos + kRecordFixed > nLen)
            return EDnsAnswer::Malformed;
        const uint16_t nType = GetBe16(pData + nPos);
        const uint16_t nClass = GetBe16(pData + nPos + 2);
        const size_t nDataLength = GetBe16(pData + nPos + 8);
        nPos += kRecordFixed;
        if (nDataLength > nLen - nPos)
            return EDnsAnswer::Malformed;
        if (nType == kTypeA && nClass == kClassIn && nDataLength == kAddressSize) {
            *pAddress = GetBe32(pData + nPos);
            return EDnsAnswer::Address;
        }
        nPos += nDataLength;
    }
    return EDnsAnswer::NoAddress;
}
