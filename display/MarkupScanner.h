// The lexical rules of the message markup (.J4M files and their image records), shared by the
// message parser and the image section codec. Every scan is bounded by an end pointer: nothing
// here reads at or past it, whatever the bytes hold.
//
// The rules (there is no nesting check):
//  - An element starts at "<" and ends at the next ">"; written with "/>" it is self-closed.
//    Spaces after "<" are skipped; elements are named by comparing the first characters of the
//    name with a literal, over the literal's length (so "SHADE" is named by "S").
//  - An attribute is its name, "=", a double quote, the value and a double quote. A name is
//    recognised only where it starts at the scan position and is followed directly by a space or
//    "="; the value starts after the next "=" and the next double quote and ends at the
//    following double quote. Elsewhere the scan moves on by one character, until ">": other
//    attributes are skipped, and a name that ends in a known one is read as that one.
//  - Numbers are read from the start of a value as atoi and atof would, clamped to the range of
//    the result instead of overflowing.
//
// Calling context: any; pure.
#pragma once
#include <cstddef>
#include <cstdint>

namespace markup {

// One attribute value: m_nLength characters from m_pText, without the quotes.
struct CValue {
    const char* m_pText = nullptr;
    size_t m_nLength = 0;

    bool StartsWith(const char* pLiteral) const;   // the value begins with the literal
    int32_t ToInt(void) const;                      // as atoi; 0 when nothing numeric starts it
    double ToDouble(void) const;                    // as atof; may be nan or infinite
    // Copies the value, cut to nSize - 1 characters, NUL-terminated.
    void CopyTo(char* pDest, size_t nSize) const;
};

// The value clamped into [nLow, nHigh].
int32_t Clamp(int32_t nValue, int32_t nLow, int32_t nHigh);

// Moves *ppPos past the next c before pEnd: 1. None: *ppPos := pEnd, 0.
int FindChar(const char** ppPos, const char* pEnd, char c);
// Moves *ppPos past the next occurrence of pLiteral before pEnd: 1. None: *ppPos := pEnd, 0.
int FindText(const char** ppPos, const char* pEnd, const char* pLiteral);
// True when the characters at p (before pEnd) begin with pLiteral.
bool StartsWith(const char* p, const char* pEnd, const char* pLiteral);

// Moves *ppPos to the name of the next element: past its "<" and the spaces after it. Returns
// the name, or null (and *ppPos := pEnd) when no element starts before pEnd.
const char* NextElement(const char** ppPos, const char* pEnd);

// Scans the attributes of the element whose scan starts at *ppPos, up to and past its ">" (or
// to pEnd). For each attribute of apNames (nNames names) that it finds, calls
// onValue(index into apNames, value). Returns 1 when the element ended with "/>", else 0.
template <typename OnValue>
int ScanAttributes(const char** ppPos, const char* pEnd, const char* const* apNames, size_t nNames,
                   OnValue&& onValue);

// ---- implementation of the template ----
// The attribute of apNames that starts at p, or -1.
int MatchAttribute(const char* p, const char* pEnd, const char* const* apNames, size_t nNames);
// Reads the value of the attribute whose name ends at p: 1 and the value, with *ppNext past its
// closing quote; 0 when no value starts before pEnd (*ppNext := pEnd).
int ReadValue(const char* p, const char* pEnd, CValue* pValue, const char** ppNext);
// At *ppPos (the ">" or pEnd): 1 when the element was self-closed; moves past the ">".
int EndElement(const char** ppPos, const char* pEnd, const char* pElementStart);

template <typename OnValue>
int ScanAttributes(const char** ppPos, const char* pEnd, const char* const* apNames, size_t nNames,
                   OnValue&& onValue)
{
    const char* const pStart = *ppPos;
    const char* p = pStart;
    while (p < pEnd && *p != '>') {
        const int nIndex = *p == ' ' ? -1 : MatchAttribute(p, pEnd, apNames, nNames);
        if (nIndex < 0) {
            ++p;
            continue;
        }
        CValue value;
        if (ReadValue(p, pEnd, &value, &p))
            onValue(size_t(nIndex), value);
    }
    *ppPos = p;
    return EndElement(ppPos, pEnd, pStart);
}

}  // namespace markup
