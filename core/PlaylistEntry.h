// CPlaylistEntry: one message of the playlist and how it is played (priority, owner, play limit
// and count, id, options, rotation interval, expiry). The unit of the playlist table and of
// PLAYLIST.XML, whose attribute names are given with each field. Also the one rule for what may
// stand as a file name, which the playlist and every Z40 command that takes a name share.
#pragma once
#include <cstdint>

constexpr int kPlaylistNameLength = 110;   // characters; names are compared over this length

constexpr uint8_t kPriorityNormal = 0;     // "pr": 0 normal
constexpr uint8_t kPriorityLow = 1;        // 1: skipped while any normal entry exists
constexpr uint8_t kOwnerUser = 0;          // "own"
constexpr uint8_t kOwnerSchedule = 1;      // added by a schedule entry: not saved by the playlist
constexpr uint8_t kOptionDeleteFile = 0x01;   // "opt": delete the message file on removal
constexpr uint8_t kOptionLogPlays = 0x02;     // log each play (code 4) and the removal (code 5)
constexpr uint16_t kMaxPlayCount = 65535;

// Whether pName may name a file, in a request or in an entry: at most kPlaylistNameLength
// characters, none of them a control character (below the blank, or delete), which would break
// the name over lines wherever it is listed or written. The empty name passes (whether a name may
// be left out is the caller's rule); a null one does not.
[[nodiscard]] bool IsSafeFileName(const char* pName);

class CPlaylistEntry {
public:
    CPlaylistEntry() = default;
    CPlaylistEntry(const CPlaylistEntry& other) { *this = other; }
    // Copies every field but the in-use flag, which belongs to the table slot; the name is
    // always terminated after 110 characters.
    CPlaylistEntry& operator=(const CPlaylistEntry& other);

    // Sets the name, cut to 110 characters.
    void SetName(const char* pName);
    // Whether the entry names this file (compared over at most 110 characters).
    bool HasName(const char* pName) const;
    // One more play, saturating.
    void CountPlay(void);

    char m_szName[kPlaylistNameLength + 1] = {};   // "name"
    uint8_t m_nPriority = 0;                       // "pr"
    uint8_t m_nOwner = 0;                          // "own"
    uint8_t m_nPlayLimit = 0;                      // "nrt": plays before removal; 0 unlimited
    uint16_t m_nPlayCount = 0;                     // "ctr"
    uint32_t m_nId = 0;                            // "id"
    uint8_t m_bInUse = 0;                          // the table slot holds this entry
    uint8_t m_nOptions = 0;                        // "opt"
    uint8_t m_nRotation = 0;                       // "rot": nonzero only for the rotating message
    uint32_t m_nExpiry = 0;                        // "exp": UTC seconds; 0 never
};
