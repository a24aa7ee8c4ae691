// The playlist entry's copy and name rules, and the file-name rule every name taker shares.
#include "core/PlaylistEntry.h"

#include <cstddef>
#include <cstring>

#include "platform/base/text_field.h"

namespace {

constexpr uint8_t kFirstPrintable = 0x20;   // the blank
constexpr uint8_t kDelete = 0x7F;

}  // namespace

bool IsSafeFileName(const char* pName)
{
    if (pName == nullptr)
        return false;
    for (size_t n = 0; pName[n] != '\0'; ++n) {
        // Unsigned, so bytes from 0x80 up pass instead of comparing as negative and below the
        // blank.
        const uint8_t c = uint8_t(pName[n]);
        // A name of 110 characters ends before the length test can match; a 111th character meets
        // it at n == 110.
        if (c < kFirstPrintable || c == kDelete || n == size_t(kPlaylistNameLength))
            return false;
    }
    return true;
}

CPlaylistEntry& CPlaylistEntry::operator=(const CPlaylistEntry& other)
{
    if (this == &other)
        return *this;
    // The copy constructor also runs through here, so a field missing from this list is lost in
    // both.
    SetName(other.m_szName);
    m_nPriority = other.m_nPriority;
    m_nOwner = other.m_nOwner;
    m_nPlayLimit = other.m_nPlayLimit;
    m_nPlayCount = other.m_nPlayCount;
    m_nId = other.m_nId;
    m_nOptions = other.m_nOptions;
    m_nRotation = other.m_nRotation;
    m_nExpiry = other.m_nExpiry;
    return *this;
}

void CPlaylistEntry::SetName(const char* pName)
{
    (void)CopyTextField(m_szName, pName);
}

bool CPlaylistEntry::HasName(const char* pName) const
{
    // A longer pName matches when its first 110 characters do, just as SetName would have cut it.
    return pName != nullptr && std::strncmp(m_szName, pName, kPlaylistNameLength) == 0;
}

void CPlaylistEntry::CountPlay(void)
{
    // At 65535 another increment would wrap to 0 and drop the count below a play limit already
    // reached.
    if (m_nPlayCount < kMaxPlayCount)
        ++m_nPlayCount;
}
