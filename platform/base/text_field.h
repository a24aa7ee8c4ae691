// Fixed-size text fields: names, settings and descriptions held in char arrays inside records
// that go to flash or the wire. The one bounded copy every such field is written through, so a
// field is always terminated and carries no stale bytes past its text.
#pragma once
#include <cstddef>
#include <cstring>

// Copies pText into the nFieldSize bytes at pField: at most nFieldSize - 1 characters, the rest
// of the field zeroed. A null pText gives an empty field; nFieldSize 0 writes nothing.
// Returns 1 when the whole text fitted, 0 when it was cut.
inline int CopyTextField(char* pField, size_t nFieldSize, const char* pText)
{
    if (nFieldSize == 0)
        return pText == nullptr || pText[0] == '\0';
    const size_t nRoom = nFieldSize - 1;
    const size_t nLength = pText != nullptr ? strnlen(pText, nFieldSize) : 0;
    const size_t nCopied = nLength < nRoom ? nLength : nRoom;
    if (nCopied != 0)
        std::memcpy(pField, pText, nCopied);
    std::memset(pField + nCopied, 0, nFieldSize - nCopied);
    return nLength <= nRoom;
}

// The same for an array field, sized by the compiler.
template <size_t N>
inline int CopyTextField(char (&aField)[N], const char* pText)
{
    return CopyTextField(aField, N, pText);
}
