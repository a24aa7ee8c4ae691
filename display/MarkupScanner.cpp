// display/MarkupScanner.cpp: bounded scanning of elements, attributes and values.
#include "display/MarkupScanner.h"

#include <cstdlib>
#include <cstring>

namespace markup {

namespace {

// Numbers longer than this are not numbers a message needs; the rest of the value is ignored.
constexpr size_t kNumberText = 40;

// The value's first characters, NUL-terminated, for the C conversions.
void NumberText(const CValue& value, char (&aText)[kNumberText + 1])
{
    // The array comes by reference, so sizeof is the full 41 bytes and not the size of a pointer;
    // CopyTo keeps the last one for the NUL.
    value.CopyTo(aText, sizeof aText);
}

}  // namespace

bool CValue::StartsWith(const char* pLiteral) const
{
    const size_t n = std::strlen(pLiteral);
    // The length is tested first, so memcmp never compares past the end of the value.
    return m_nLength >= n && std::memcmp(m_pText, pLiteral, n) == 0;
}

int32_t CValue::ToInt(void) const
{
    char aText[kNumberText + 1];
    NumberText(*this, aText);
    const long long n = std::strtoll(aText, nullptr, 10);   // saturates at the long long range
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
}

double CValue::ToDouble(void) const
{
    char aText[kNumberText + 1];
    NumberText(*this, aText);
    return std::strtod(aText, nullptr);
}

void CValue::CopyTo(char* pDest, size_t nSize) const
{
    if (nSize == 0)
        return;
    // One byte stays free for the terminator: with nSize 41, a value of 60 characters is cut to
    // 40. The return above keeps nSize - 1 from wrapping at 0.
    const size_t n = m_nLength < nSize - 1 ? m_nLength : nSize - 1;
    // A default CValue has a null m_pText, which memcpy must not be given even for zero bytes.
    if (n > 0)
        std::memcpy(pDest, m_pText, n);
    pDest[n] = '\0';
}

int32_t Clamp(int32_t nValue, int32_t nLow, int32_t nHigh)
{
    return nValue < nLow ? nLow : nValue > nHigh ? nHigh : nValue;
}

int FindChar(const char** ppPos, const char* pEnd, char c)
{
    const char* p = *ppPos;
    // The test p < pEnd comes first because a negative difference cast to size_t would become a
    // huge search length.
    const void* pFound = p < pEnd ? std::memchr(p, c, size_t(pEnd - p)) : nullptr;
    if (pFound == nullptr) {
        *ppPos = pEnd;
        return 0;
    }
    *ppPos = static_cast<const char*>(pFound) + 1;
    return 1;
}

bool StartsWith(const char* p, const char* pEnd, const char* pLiteral)
{
    const size_t n = std::strlen(pLiteral);
    return p <= pEnd && size_t(pEnd - p) >= n && std::memcmp(p, pLiteral, n) == 0;
}

int FindText(const char** ppPos, const char* pEnd, const char* pLiteral)
{
    const size_t n = std::strlen(pLiteral);
    // FindChar leaves p one past a candidate's first character, so p - 1 is the candidate, and
    // after a mismatch the search resumes at the very next character. Overlapping starts are thus
    // found: "aab" in "aaab" fails at 0, matches at 1 and leaves *ppPos at 4. The literal must not
    // be empty, as its first character drives the search.
    for (const char* p = *ppPos; p < pEnd && FindChar(&p, pEnd, pLiteral[0]);) {
        if (StartsWith(p - 1, pEnd, pLiteral)) {
            *ppPos = p - 1 + n;
            return 1;
        }
    }
    *ppPos = pEnd;
    return 0;
}

const char* NextElement(const char** ppPos, const char* pEnd)
{
    const char* p = *ppPos;
    if (!FindChar(&p, pEnd, '<')) {
        *ppPos = pEnd;
        return nullptr;
    }
    while (p < pEnd && *p == ' ')
        ++p;
    *ppPos = p;
    return p;
}

int MatchAttribute(const char* p, const char* pEnd, const char* const* apNames, size_t nNames)
{
    for (size_t i = 0; i < nNames; ++i) {
        const size_t n = std::strlen(apNames[i]);
        // The character after the name must be inside the range and a delimiter, so "S" does not
        // match "SIZE=". When several names fit, the lowest index wins.
        if (StartsWith(p, pEnd, apNames[i]) && p + n < pEnd && (p[n] == ' ' || p[n] == '='))
            return int(i);
    }
    return -1;
}

int ReadValue(const char* p, const char* pEnd, CValue* pValue, const char** ppNext)
{
    if (!FindChar(&p, pEnd, '=') || !FindChar(&p, pEnd, '"')) {
        *ppNext = pEnd;
        return 0;
    }
    const char* pValueEnd = p;
    const int bClosed = FindChar(&pValueEnd, pEnd, '"');
    pValue->m_pText = p;
    // A closed value ends one before pValueEnd, which FindChar left past the quote; an unclosed
    // one runs to pEnd.
    pValue->m_nLength = size_t((bClosed ? pValueEnd - 1 : pEnd) - p);
    *ppNext = pValueEnd;
    return 1;
}

int EndElement(const char** ppPos, const char* pEnd, const char* pElementStart)
{
    const char* p = *ppPos;
    if (p >= pEnd)
        return 0;
    *ppPos = p + 1;
    // The comparison with pElementStart keeps p[-1] from reading before the scan's start, for
    // instance when the scan begins right at ">".
    return p > pElementStart && p[-1] == '/';
}

}  // namespace markup
