// Moving playlist entries.
#include "core/Playlist.h"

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
