// CPlaylist: the ordered table of playlist entries that the playlist manager owns (a
// CPooledTable), with moving entries and the change flag the periodic save reads.
//
// Calling context: the owner's (the playlist manager holds its lock around every call).
#pragma once
#include <cstdint>

#include "core/PlaylistEntry.h"
#include "core/PooledTable.h"

class CPlaylist : public CPooledTable<CPlaylistEntry> {
public:
    explicit CPlaylist(uint8_t nCapacity) : CPooledTable(nCapacity) {}

    // Moves the entry at nFrom so that it ends at nTo (a position beyond the end: the last); the
    // entries between shift toward the gap. 1, or 0 with fewer than two entries, nFrom not below
    // the count, or nothing to move (nFrom equal to the target).
    int MoveEntry(uint8_t nFrom, uint8_t nTo);
    // 1 once after any change (insert, remove, move, empty), then 0 until the next one.
    uint8_t PlaylistHasChanged(void) { return TakeChanged(); }
};
