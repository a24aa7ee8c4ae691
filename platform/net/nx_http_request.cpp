// platform/net/nx_http_request.cpp: the HTTP request head reader (see nx_http_request.h).
#include "platform/net/nx_http_request.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "platform/net/nx_http_server.h"

namespace {

// A head ends at the first empty line, so this is the CRLF closing the last header line followed
// by the CRLF of the empty one.
constexpr char kHeadEnd[] = "\r\n\r\n";
constexpr size_t kHeadEndSize = 4;
constexpr char kLineEnd[] = "\r\n";
// Nine digits reach at most 999999999, which fits in 32 bits, so strtoul in ParseContentLength
// cannot overflow on what passes this check.
constexpr size_t kMaxLengthDigits = 9;

struct CMethod {
    const char* m_pName;
    UINT m_nType;
};
constexpr CMethod kMethods[] = {
    {"GET", NX_HTTP_SERVER_GET_REQUEST},       {"POST", NX_HTTP_SERVER_POST_REQUEST},
    {"HEAD", NX_HTTP_SERVER_HEAD_REQUEST},     {"PUT", NX_HTTP_SERVER_PUT_REQUEST},
    {"DELETE", NX_HTTP_SERVER_DELETE_REQUEST},
};

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
// count as below 0x20.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool HasControl(const std::string& s)
{
    for (char c : s) {
        if (IsControl(c))
            return true;
    }
    return false;
}

std::string Trim(const std::string& s)
{
    const size_t nStart = s.find_first_not_of(" \t");
    // Text of nothing but blanks gives an empty string; past this check find_last_not_of is sure
    // to find a character.
    if (nStart == std::string::npos)
        return "";
    return s.substr(nStart, s.find_last_not_of(" \t") - nStart + 1);
}

// "METHOD /path[?query] HTTP/d.d"
EHttpHead ParseRequestLine(const std::string& sLine, CHttpHead* pHead)
{
    const size_t nFirst = sLine.find(' ');
    const size_t nSecond = nFirst == std::string::npos ? std::string::npos : sLine.find(' ', nFirst + 1);
    // Refusing control characters over the whole line also keeps a NUL out of the path, which is
    // later handed on as a C string and would end there.
    if (nSecond == std::string::npos || HasControl(sLine))
        return EHttpHead::Malformed;
    const std::string sMethod = sLine.substr(0, nFirst);
    // In "GET /a?x=1 HTTP/1.0" the spaces are at 3 and 10, so the target is the 6 characters
    // "/a?x=1", later split into "/a" and "x=1". Two spaces after the method give an empty target,
    // and a third space further on makes the version longer than 8; both are malformed.
    const std::string sTarget = sLine.substr(nFirst + 1, nSecond - nFirst - 1);
    const std::string sVersion = sLine.substr(nSecond + 1);
    if (sVersion.size() != 8 || sVersion.compare(0, 5, "HTTP/") != 0 || !isdigit(static_cast<unsigned char>(sVersion[5])) ||
        sVersion[6] != '.' || !isdigit(static_cast<unsigned char>(sVersion[7])))
        return EHttpHead::Malformed;
    // 0 marks a method that is not in the table. The comparison is exact, so "get" stays at 0 and
    // is refused below.
    pHead->m_nType = 0;
    for (const CMethod& method : kMethods) {
        if (sMethod == method.m_pName)
            pHead->m_nType = method.m_nType;
    }
    if (pHead->m_nType == 0 || sTarget.empty() || sTarget[0] != '/')
        return EHttpHead::Malformed;
    const size_t nQuery = sTarget.find('?');
    // Without a '?' nQuery is npos, and substr then takes the whole target as the path.
    pHead->m_sResource = sTarget.substr(0, nQuery);
    pHead->m_sQuery = nQuery == std::string::npos ? "" : sTarget.substr(nQuery + 1);
    return pHead->m_sResource.size() > kNxHttpMaxResourceSize ? EHttpHead::TooLong : EHttpHead::Complete;
}

EHttpHead ParseContentLength(const std::string& sValue, CHttpHead* pHead)
{
    // Signs, blanks inside the value and lists such as "5, 5" are refused here, since strtoul
    // would accept a sign or stop quietly at the first other character.
    if (sValue.empty() || sValue.find_first_not_of("0123456789") != std::string::npos)
        return EHttpHead::Malformed;
    if (sValue.size() > kMaxLengthDigits)
        return EHttpHead::TooLong;   // more than any bound, and more than a ULONG holds
    const ULONG nLength = ULONG(strtoul(sValue.c_str(), nullptr, 10));
    // A repeated header with the same number is accepted; a different one would leave the end of
    // the content ambiguous.
    if (pHead->m_bHasLength && nLength != pHead->m_nContentLength)
        return EHttpHead::Malformed;   // two lengths that disagree
    pHead->m_bHasLength = true;
    pHead->m_nContentLength = nLength;
    return nLength > kNxHttpMaxContentBytes ? EHttpHead::TooLong : EHttpHead::Complete;
}

EHttpHead ParseHeader(const std::string& sLine, CHttpHead* pHead)
{
    const size_t nColon = sLine.find(':');
    // The name must be non-empty and free of control characters. A value may contain a tab, so the
    // check stops at the colon.
    if (nColon == 0 || nColon == std::string::npos || HasControl(sLine.substr(0, nColon)))
        return EHttpHead::Malformed;
    const std::string sName = sLine.substr(0, nColon);
    const std::string sValue = Trim(sLine.substr(nColon + 1));
    if (strcasecmp(sName.c_str(), "Content-Length") == 0)
        return ParseContentLength(sValue, pHead);
    // Another scheme leaves m_sCredentials empty, which Authenticate treats as no credentials. A
    // later Basic header replaces an earlier one.
    if (strcasecmp(sName.c_str(), "Authorization") == 0 && sValue.size() > 6 && strncasecmp(sValue.c_str(), "Basic ", 6) == 0)
        pHead->m_sCredentials = Trim(sValue.substr(6));
    return EHttpHead::Complete;
}

}  // namespace

// Works on a copy of the input and keeps no state between calls, so ReadRequest can call it again
// from the first byte as data arrives, and the server's hook getters can parse the same request
// again. The first line goes to ParseRequestLine, the rest to ParseHeader, and the first result
// other than Complete ends the parse.
EHttpHead HttpParseHead(const char* pData, size_t nLen, CHttpHead* pHead)
{
    // The copy stops at the bound, so the blank line has to lie within it; one that comes later is
    // not found and the head is TooLong however much data follows.
    const std::string sText(pData, nLen < kNxHttpMaxHeadBytes ? nLen : kNxHttpMaxHeadBytes);
    const size_t nEnd = sText.find(kHeadEnd);
    if (nEnd == std::string::npos)
        return nLen >= kNxHttpMaxHeadBytes ? EHttpHead::TooLong : EHttpHead::Incomplete;
    CHttpHead head;
    // For "GET / HTTP/1.0" and a blank line nEnd is 14 and the head size 18, which is also the
    // offset where the content begins.
    head.m_nHeadSize = nEnd + kHeadEndSize;
    size_t nLineStart = 0;
    bool bFirst = true;
    while (nLineStart < nEnd) {
        // This finds a line end on every turn: the last line is closed by the CRLF at nEnd itself,
        // so nLineEnd is at most nEnd.
        size_t nLineEnd = sText.find(kLineEnd, nLineStart);
        const std::string sLine = sText.substr(nLineStart, nLineEnd - nLineStart);
        const EHttpHead eLine = bFirst ? ParseRequestLine(sLine, &head) : ParseHeader(sLine, &head);
        if (eLine != EHttpHead::Complete)
            return eLine;
        bFirst = false;
        nLineStart = nLineEnd + 2;
    }
    if (bFirst)
        return EHttpHead::Malformed;   // an empty head
    *pHead = head;
    return EHttpHead::Complete;
}
