// The playlist entry's copy and name rules.
#include "core/PlaylistEntry.h"

#include <cstring>
#include "platform/base/text_field.h"

CPlaylistEntry& CPlaylistEntry::operator=(const CPlaylistEntry& other)
{
    if (this == &other)
        return *this;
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
    return pName != nullptr && std::strncmp(m_szName, pName, kPlaylistNameLength) == 0;
}

void CPlaylistEntry::CountPlay(void)
{
    if (m_nPlayCount < kMaxPlayCount)
        ++m_nPlayCount;
}
