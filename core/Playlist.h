// CPlaylist: the fixed-capacity ordered table of playlist entries that the playlist manager owns.
// It knows nothing of files, locks or the display: positions are 0-based, and the order array
// holds exactly count distinct slots of the entry pool.
//
// Calling context: the owner's (the playlist manager holds its lock around every call).
#pragma once
#include <cstdint>

#include "core/PlaylistEntry.h"

class CPlaylist {
public:
    // Allocates and zeroes the pool and the order array; when that fails the table has
    // capacity 0 and refuses every insertion.
    explicit CPlaylist(uint8_t nCapacity);
    ~CPlaylist();
    CPlaylist(const CPlaylist&) = delete;
    CPlaylist& operator=(const CPlaylist&) = delete;

    // Inserts a copy at nPosition (beyond the end: appended). 1, or 0 when the table is full.
    [[nodiscard]] int InsertEntry(uint8_t nPosition, const CPlaylistEntry& entry);
    // Removes the entry at nIndex. 1, or 0 when nIndex is not below the count.
    int RemoveEntry(uint8_t nIndex);
    // Moves the entry at nFrom so that it ends at nTo (a position beyond the end: the last); the
    // entries between shift toward the gap. 1, or 0 with fewer than two entries, nFrom not below
    // the count, or nothing to move (nFrom equal to the target).
    int MoveEntry(uint8_t nFrom, uint8_t nTo);
    // Empties the table. Returns 1.
    int RemoveAllEntries(void);
    // The entry at a position, or null when nIndex is not below the count.
    CPlaylistEntry* GetEntry(uint8_t nIndex) const;
    uint8_t GetSize(void) const { return m_nCount; }
    uint8_t GetCapacity(void) const { return m_nCapacity; }
    // 1 once after any change (insert, remove, move, empty), then 0 until the next one.
    uint8_t PlaylistHasChanged(void);

private:
    CPlaylistEntry* m_pPool;
    CPlaylistEntry** m_ppOrder;
    uint8_t m_nCount = 0;
    uint8_t m_nChanged = 0;
    uint8_t m_nCapacity;
};
