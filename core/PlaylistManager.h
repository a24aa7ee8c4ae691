// CPlaylistManager: the controller's one playlist, g_PlaylistManager: the ordered table of
// messages to play plus one optional rotating message slipped in between the table's messages
// every so many plays. The display takes the next message with GetNext; the Z40 and ERTD
// commands, the monitor console, the display's frame selection and the schedules insert, remove
// and move entries. It is the PLAYLIST.XML document (type 1): read at start-up through AddEntry,
// rewritten after each change (at once, or by the schedule's periodic save when a save interval
// is set; never for changes that concern volatile files or the schedule's own entries).
//
// Calling context: any thread and start-up. Every changing call and GetNext hold
// "PlaylistManagerMutex" for their whole run, PLAYLIST.XML write and file deletion included; it
// comes after "MessagesMutex" and "ScheduleManagerMutex" and before the parse buffer, the log and
// the monitor. GetEntry and InPlaylist read without it (hold Lock() around a walk).
#pragma once
#include <cstdint>

#include "core/J4XMLParser.h"
#include "core/Playlist.h"
#include "core/PlaylistEntry.h"
#include "core/PlaylistLinks.h"
#include "platform/rtos/tx_api.h"

constexpr uint8_t kPlaylistCapacity = 250;
constexpr int kRotatingMessageIndex = 255;   // GetEntry's index of the rotating message

// InsertEntry's modes: where a table entry goes.
constexpr uint8_t kInsertAtPosition = 0;   // at the given position (and any mode not below)
constexpr uint8_t kInsertAppend = 1;
constexpr uint8_t kInsertNext = 2;         // at the current position: it plays next
constexpr uint8_t kInsertNow = 3;          // as kInsertNext, and the display switches at once

// InsertEntry's failure flag.
constexpr uint8_t kInsertFailNoFile = 0;   // no such file (or a name no entry can hold)
constexpr uint8_t kInsertFailFull = 1;     // the table is full

class CPlaylistManager : public CJ4XMLParser {
public:
    CPlaylistManager();
    XmlFileType GetFileType(void) const override { return kXmlPlaylist; }

    // The clock and display the manager works with (the controller's by default).
    void SetLinks(CPlaylistLinks& links) { m_pLinks = &links; }

    // Adds a message: returns its id, or 0 on failure (then *pFailure, when given, is
    // kInsertFailNoFile or kInsertFailFull). The name must be a flash file's exact name of at
    // most 110 characters without control characters, or a volatile name ("VOLATILE\...").
    // nExpiry: seconds from now, 0 none. A nonzero nRotation makes the entry the rotating message
    // (replacing one already there), due at the next GetNext.
    uint32_t InsertEntry(const char* pName, uint8_t nOptions, uint8_t nOwner, uint8_t nPriority,
                         uint8_t nMode, uint8_t nPosition, uint8_t nPlayLimit, uint8_t nRotation,
                         uint32_t nExpiry, uint8_t* pFailure);
    // With a nonzero nId removes the entry with that id (table or rotating message); with 0
    // every entry, and the rotating message, named pName. bNotify: tell the display when its
    // current message was removed. pRemovedName, when given (kPlaylistNameLength + 1 bytes),
    // receives the name of the last entry removed. Returns 1 when something was removed.
    int RemoveEntry(const char* pName, uint32_t nId, bool bNotify, char* pRemovedName = nullptr);
    // The next message to show: its name into pName (kPlaylistNameLength + 1 bytes) and its id.
    // Returns 1, or 0 with an empty name and id 0 when there is none.
    int GetNext(char* pName, uint32_t* pId);
    // Moves the table entry with this name and id to nPosition. 1 moved, 0 not.
    int MoveEntry(const char* pName, uint32_t nId, uint8_t nPosition);
    // Empties the table and the rotating message. Returns 1.
    int RemoveAllEntries(void);
    // The table entry at nIndex, kRotatingMessageIndex the rotating message; null when none.
    const CPlaylistEntry* GetEntry(int nIndex) const;
    // PLAYLIST.XML's reader hands over each entry: a nonzero rotation makes it the rotating
    // message, any other is appended. An id of 0 or one already used gets a fresh one (it could
    // not be removed by id). 1, or 0 when the table is full.
    int AddEntry(const CPlaylistEntry& entry);
    // Whether a table entry has exactly this name (the rotating message is not looked at).
    int InPlaylist(const char* pName) const;

    // "PlaylistManagerMutex": get (waiting forever) / put, for callers that walk the entries.
    void Lock(void);
    void Unlock(void);

    // The playlist save interval in seconds (CONFIG.XML's pwi): 0 saves PLAYLIST.XML at every
    // change, otherwise the schedule's periodic job saves it when PlaylistHasChanged says so.
    void SetSaveInterval(uint32_t nSeconds) { m_nSaveInterval = nSeconds; }
    uint32_t GetSaveInterval(void) const { return m_nSaveInterval; }
    // 1 once after any change of the table or the rotating message, then 0 until the next one.
    uint8_t PlaylistHasChanged(void);

    // Reading and writing PLAYLIST.XML hold the playlist's lock, before the parse buffer's.
    int FromFile(const char* pName) override;
    int ToFile(const char* pName, uint32_t nSize) override;

    TX_MUTEX m_Mutex;   // "PlaylistManagerMutex", created at start-up

protected:
    // PLAYLIST.XML's writer and the reader of its ENT elements (PlaylistFile.cpp).
    int WriteDocument(const char* pName, uint32_t nSize) override;
    void ReadChildElement(const char* pName, const char** ppAttributes) override;

private:
    int CheckRotatingMessage(void);
    int RemoveRotateMessage(void);
    void RemoveAt(uint8_t nIndex);
    void ForgetPriority(uint8_t nPriority);
    void DeleteRemovedFile(const CPlaylistEntry& entry);
    bool IsReferenced(const char* pName) const;
    bool IdInUse(uint32_t nId) const;
    uint32_t NewId(void);
    uint32_t ExpiryFromNow(uint32_t nSeconds);
    void Save(bool bSkip);

    CPlaylist m_Table;
    uint8_t m_nCurrent = 0;               // the table position GetNext examines next
    CPlaylistEntry m_Rotating;            // in use when its in-use flag is 1
    uint8_t m_nPlaysSinceRotation = 0;    // table plays since the rotating message played
    uint8_t m_nPriority0Count = 0;        // entries of priority 0, the rotating message included
    uint32_t m_nLastExaminedId = 0;       // the table entry GetNext examined last (0: none)
    uint32_t m_nSaveInterval = 0;
    bool m_bRotatingChanged = false;
    bool m_bSeeded = false;
    CPlaylistLinks* m_pLinks;
    CPlaylistEntry m_ReaderEntry;         // PLAYLIST.XML's kept entry: fields an ENT leaves out
                                          // keep what the previous one gave
};
