// The playlist table: pool slots in play order.
#include "core/Playlist.h"

#include <new>

CPlaylist::CPlaylist(uint8_t nCapacity)
    : m_pPool(new (std::nothrow) CPlaylistEntry[nCapacity]),
      m_ppOrder(new (std::nothrow) CPlaylistEntry*[nCapacity]()),
      m_nCapacity(nCapacity)
{
    if (m_pPool == nullptr || m_ppOrder == nullptr)
        m_nCapacity = 0;
}

CPlaylist::~CPlaylist()
{
    delete[] m_pPool;
    delete[] m_ppOrder;
}

int CPlaylist::InsertEntry(uint8_t nPosition, const CPlaylistEntry& entry)
{
    if (m_nCount >= m_nCapacity)
        return 0;
    if (nPosition > m_nCount)
        nPosition = m_nCount;
    CPlaylistEntry* pSlot = m_pPool;
    while (pSlot->m_bInUse)   // a free slot exists: the table is not full
        ++pSlot;
    *pSlot = entry;
    pSlot->m_bInUse = 1;
    for (uint8_t i = m_nCount; i > nPosition; --i)
        m_ppOrder[i] = m_ppOrder[i - 1];
    m_ppOrder[nPosition] = pSlot;
    ++m_nCount;
    m_nChanged = 1;
    return 1;
}

int CPlaylist::RemoveEntry(uint8_t nIndex)
{
    if (nIndex >= m_nCount)
        return 0;
    m_ppOrder[nIndex]->m_bInUse = 0;
    for (uint8_t i = nIndex; i + 1 < m_nCount; ++i)
        m_ppOrder[i] = m_ppOrder[i + 1];
    --m_nCount;
    m_ppOrder[m_nCount] = nullptr;
    m_nChanged = 1;
    return 1;
}

int CPlaylist::MoveEntry(uint8_t nFrom, uint8_t nTo)
{
    if (m_nCount < 2 || nFrom >= m_nCount)
        return 0;
    // A target beyond the end means the last position: the entry is never moved into the empty
    // tail of the order array, where it would be lost.
    if (nTo >= m_nCount)
        nTo = uint8_t(m_nCount - 1);
    if (nFrom == nTo)
        return 0;
    CPlaylistEntry* pMoved = m_ppOrder[nFrom];
    if (nFrom < nTo) {
        for (uint8_t i = nFrom; i < nTo; ++i)
            m_ppOrder[i] = m_ppOrder[i + 1];
    } else {
        for (uint8_t i = nFrom; i > nTo; --i)
            m_ppOrder[i] = m_ppOrder[i - 1];
    }
    m_ppOrder[nTo] = pMoved;
    m_nChanged = 1;
    return 1;
}

int CPlaylist::RemoveAllEntries(void)
{
    for (uint8_t i = 0; i < m_nCapacity; ++i) {
        m_pPool[i].m_bInUse = 0;
        m_ppOrder[i] = nullptr;
    }
    m_nCount = 0;
    m_nChanged = 1;
    return 1;
}

CPlaylistEntry* CPlaylist::GetEntry(uint8_t nIndex) const
{
    return nIndex < m_nCount ? m_ppOrder[nIndex] : nullptr;
}

uint8_t CPlaylist::PlaylistHasChanged(void)
{
    const uint8_t nChanged = m_nChanged;
    m_nChanged = 0;
    return nChanged;
}
