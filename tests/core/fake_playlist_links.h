// tests/core/fake_playlist_links.h: the playlist manager's clock and display, as a test sets and
// observes them.
#pragma once
#include <string>

#include "core/PlaylistLinks.h"

class CFakePlaylistLinks : public CPlaylistLinks {
public:
    uint32_t GetUtcTime(void) override { return m_nUtc; }
    uint32_t GetLocalTime(void) override { return m_nUtc; }
    void PlaylistChange(void) override { ++m_nChanges; }
    uint32_t GetCurrentMessageId(void) override { return m_nCurrentId; }
    const char* GetCurrentMessageName(void) override { return m_sCurrentName.c_str(); }
    void HoldDisplayThread(bool bHold) override { m_sHolds += bHold ? "+" : "-"; }

    uint32_t m_nUtc = 1700000000u;
    int m_nChanges = 0;            // how often the display was told
    uint32_t m_nCurrentId = 0;     // the display's current message
    std::string m_sCurrentName;
    std::string m_sHolds;          // "+" raised, "-" lowered, in order
};
