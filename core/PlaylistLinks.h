// What the playlist manager needs from outside its table: the time (expiry is UTC, the id seed
// local standard time) and the display thread that shows its entries. The manager reaches them
// only through this interface, so tests can run it on their own clock and display.
//
// Calling context: the manager calls these with "PlaylistManagerMutex" held; none may take a
// lock that comes before it ("MessagesMutex", "ScheduleManagerMutex").
#pragma once
#include <cstdint>

class CPlaylistLinks {
public:
    virtual ~CPlaylistLinks() = default;

    virtual uint32_t GetUtcTime(void) = 0;     // seconds
    virtual uint32_t GetLocalTime(void) = 0;   // local standard seconds
    // Tells the display that the playlist changed, so it takes its next message at its next tick.
    virtual void PlaylistChange(void) = 0;
    // The display's current message: its id and name (never null).
    virtual uint32_t GetCurrentMessageId(void) = 0;
    virtual const char* GetCurrentMessageName(void) = 0;
    // While a removal rewrites PLAYLIST.XML, the display thread runs with its preemption threshold
    // raised to 12 (bHold), and back at 16 afterwards.
    virtual void HoldDisplayThread(bool bHold) = 0;
};

// The controller's links: the clock of g_Peripheral and the display of g_Display.
CPlaylistLinks& ControllerPlaylistLinks(void);
