// The start-up script reader: applies the "set NAME VALUE" lines of "monrc" to the environment
// (format in environment.h). Names and values are copied into bounded buffers one longer than
// the environment takes, so an over-long one reaches MonSetenv, which refuses it.
#include <cstring>

#include "platform/monitor/environment.h"
#include "platform/monitor/monitor.h"

namespace {

constexpr char kSetKeyword[] = "set";
constexpr int kSetKeywordLength = sizeof kSetKeyword - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies [pBegin, pEnd) into pOut (room nSize), cut to nSize - 1 characters.
void CopyCut(const char* pBegin, const char* pEnd, char* pOut, int nSize)
{
    const int nLen = int(pEnd - pBegin) < nSize - 1 ? int(pEnd - pBegin) : nSize - 1;
    std::memcpy(pOut, pBegin, size_t(nLen));
    pOut[nLen] = '\0';
}

// One line without its line end. Returns 1 when it was a set line that was applied.
int ApplyLine(const char* p, const char* pEnd)
{
    while (p < pEnd && IsBlank(*p))
        ++p;
    if (pEnd - p <= kSetKeywordLength || std::strncmp(p, kSetKeyword, kSetKeywordLength) != 0 ||
        !IsBlank(p[kSetKeywordLength]))
        return 0;
    p += kSetKeywordLength;
    while (p < pEnd && IsBlank(*p))
        ++p;
    const char* pName = p;
    while (p < pEnd && !IsBlank(*p))
        ++p;
    if (p == pName)
        return 0;
    char szName[kEnvMaxNameLength + 2];
    char szValue[kEnvMaxValueLength + 2];
    CopyCut(pName, p, szName, int(sizeof szName));
    CopyCut(p < pEnd ? p + 1 : pEnd, pEnd, szValue, int(sizeof szValue));   // after the one blank
    return MonSetenv(szName, szValue) == 0 ? 1 : 0;
}

}  // namespace

int MonEnvApplyScript(const char* pText, int nLen)
{
    if (pText == nullptr || nLen <= 0)
        return 0;
    int nApplied = 0;
    const char* p = pText;
    const char* const pEnd = pText + nLen;
    while (p < pEnd) {
        const char* pLineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(pEnd - p)));
        const char* pNext = pLineEnd ? pLineEnd + 1 : pEnd;
        if (pLineEnd == nullptr)
            pLineEnd = pEnd;
        if (pLineEnd > p && pLineEnd[-1] == '\r')
            --pLineEnd;
        nApplied += ApplyLine(p, pLineEnd);
        p = pNext;
    }
    return nApplied;
}
