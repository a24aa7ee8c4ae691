// What the schedule manager reaches outside its table: the clock, the playlist, the display, the
// peripheral nodes and counters, the module diagnostics' pixel-error maps, the Z40 link's
// received-data flags, the flash check and the network. The manager and its schedule thread
// reach them only through this interface (one call per target), so tests can run every entry,
// rule and built-in job on their own time, with every call they cause recorded.
//
// Calling context: the schedule thread, with "ScheduleManagerMutex" held during a pass, and the
// threads that run or stop a schedule; none may take a lock that comes before the schedule's
// ("MessagesMutex").
#pragma once
#include <cstdint>

#include "platform/monitor/mon_types.h"

class CCounter;
class CDiagnostics;
class CPlaylistManager;

// One face's pixel-error map as the module diagnostics hold it.
struct ScheduleFaceErrors {
    uint32_t m_nRows = 0;
    uint32_t m_nColumns = 0;
    uint32_t m_nModuleRows = 0;      // one module's size in pixels
    uint32_t m_nModuleColumns = 0;
    uint32_t m_nErrors = 0;          // failed pixels of the whole face
};

class CScheduleLinks {
public:
    virtual ~CScheduleLinks() = default;

    // ---- Clock ----
    // The local wall time; 1, or 0 when the clock cannot be read.
    virtual int GetLocalTime(MonTm& now) = 0;
    virtual uint32_t GetUtcTime(void) = 0;              // seconds
    virtual void InitClock(void) = 0;                   // once, from the schedule thread
    virtual uint8_t GetClockSource(void) = 0;           // the configured source (CClock)
    virtual bool IsSntpOn(void) = 0;
    virtual bool HasTimeServer(void) = 0;               // the first time server is set
    virtual void PollSntp(void) = 0;

    // ---- Content ----
    virtual CPlaylistManager& Playlist(void) = 0;
    virtual void SaveSystemState(void) = 0;             // writes SYSTEM.XML

    // ---- Display ----
    virtual uint8_t GetDisplayMode(void) = 0;
    virtual void SetDisplayMode(uint8_t nMode, uint8_t nSubmode) = 0;
    virtual bool IsMessageShown(void) = 0;              // a message is on display (phase not 0)
    // Zeroes the display's tick count and beats its heartbeat, which kicks the watchdog.
    virtual void Heartbeat(void) = 0;
    // Leaves to the boot monitor, which restarts the controller; on the board it never returns.
    virtual void ResetController(void) = 0;
    virtual void CheckAutoReboot(const MonTm& now) = 0;
    // Whether the flash file system wants the defragment screen (the start-up thresholds).
    virtual bool FlashNeedsDefragment(void) = 0;

    // ---- Peripherals ----
    virtual void Poll(uint8_t nDevice, uint32_t nCanId, uint8_t nCommand, uint8_t nArgument) = 0;
    virtual uint32_t GetInputs(void) = 0;               // bit n-1 = input n
    virtual CCounter* GetCounter(uint8_t nNumber) = 0;  // 1..3, else null
    virtual void SetLightMode(bool bAutomatic, uint8_t nLevel) = 0;
    virtual uint16_t GetLightLevel(void) = 0;
    virtual int GetTemperature(void) = 0;               // the sign's, degrees C
    // One thermal derating step with the board's and the sign's temperature.
    virtual void CheckThermalBrightness(void) = 0;
    virtual void ReadDirectLight(void) = 0;             // one pulse-input light measurement
    // The polled sensor nodes' connection check: a node that answered too few frames since the
    // last check drops to its no-reading state.
    virtual void CheckNodeConnections(void) = 0;
    virtual CDiagnostics& Diagnostics(void) = 0;
    virtual bool HasDiagnosticsNode(void) = 0;          // sign diagnostics are configured
    // Face nFace's pixel-error map into faceErrors; false when the module diagnostics hold none.
    virtual bool GetFaceErrors(uint8_t nFace, ScheduleFaceErrors& faceErrors) = 0;
    // Failed pixels of face nFace inside a rectangle (top row, left column, rows, columns).
    virtual uint32_t CountAreaErrors(uint8_t nFace, uint32_t nTop, uint32_t nLeft, uint32_t nRows,
                                     uint32_t nColumns) = 0;

    // ---- Z40 link: each reads its flag and clears it ----
    virtual bool TakePacketReceived(void) = 0;          // comm-loss timing
    virtual bool TakeDataReceived(void) = 0;            // the CTO condition

    // ---- Network ----
    virtual int PollLink(void) = 0;                     // the Ethernet link: 1 up, 0 down
    virtual bool HasDynDnsAccount(void) = 0;
    virtual bool IsRouterMode(void) = 0;
    virtual int PingRouter(void) = 0;                   // 1 answered
    virtual int GetRouterAddress(void) = 0;
    virtual int IsDnsUpdateNeeded(void) = 0;
    virtual int UpdateDynDns(void) = 0;
    virtual void RefreshDhcp(void) = 0;
};

// The controller's links: g_Peripheral, g_PlaylistManager, g_Display, g_Enet and the monitor.
CScheduleLinks& ControllerScheduleLinks(void);
