// tests/core/fake_schedule_links.h: the schedule manager's outside world as a test sets and
// observes it: a clock that follows the RTOS tick from a chosen start, a real playlist (on the
// test's flash), real counters, a diagnostics node the test scripts, and every call that acts
// recorded in order as a short text ("Poll(1,0x42101,0)", "Mode(1,0)", "Reset", ...).
#pragma once
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/PlaylistManager.h"
#include "core/ScheduleLinks.h"
#include "peripherals/Clock.h"
#include "peripherals/Counter.h"
#include "peripherals/DAYNUM.h"
#include "peripherals/Diagnostics.h"
#include "peripherals/Peripheral.h"
#include "peripherals/RTD.h"
#include "platform/rtos/tx_api.h"
#include "tests/core/fake_playlist_links.h"

// Stands in for everything the schedule manager reaches outside itself. Getters answer from public
// fields that a test sets beforehand, and most calls that act append a short text to one shared
// list, m_Calls, so the order across clock, display, nodes and network can be checked as a single
// sequence. The playlist, counters and diagnostics are real objects owned here, so code under test
// changes their actual state. The two function members let a test compute answers or react to a
// poll while the call is still running.
class CFakeScheduleLinks : public CScheduleLinks {
public:
    // The playlist gets its own fake links, whose clock is m_PlaylistLinks.m_nUtc. That clock does
    // not follow m_nStartSeconds or the RTOS tick, so a test that moves the time for both managers
    // has to set both fields.
    CFakeScheduleLinks() { m_Playlist.SetLinks(m_PlaylistLinks); }

    // ---- Clock: m_nStartSeconds (local wall seconds since 1970), plus the RTOS time while
    // m_bTicking (tests that run the kernel) ----
    int GetLocalTime(MonTm& now) override
    {
        seconds_to_tm(Seconds(), &now);
        return 1;
    }
    // Same value as the local time: the fake has no zone offset, so a mix-up of the two clocks
    // would not show here.
    uint32_t GetUtcTime(void) override { return Seconds(); }
    void InitClock(void) override { Record("InitClock"); }
    uint8_t GetClockSource(void) override { return m_nClockSource; }
    bool IsSntpOn(void) override { return m_bSntpOn; }
    bool HasTimeServer(void) override { return m_bTimeServer; }
    void PollSntp(void) override { Record("Sntp"); }

    CPlaylistManager& Playlist(void) override { return m_Playlist; }
    void SaveSystemState(void) override { Record("SaveSystem"); }

    uint8_t GetDisplayMode(void) override { return m_nMode; }
    // The mode is kept, so a later GetDisplayMode() sees the change, as on a real display. The
    // submode survives only in the recorded text: SetDisplayMode(1, 0) leaves "Mode(1,0)".
    void SetDisplayMode(uint8_t nMode, uint8_t nSubmode) override
    {
        m_nMode = nMode;
        Record("Mode(" + std::to_string(nMode) + "," + std::to_string(nSubmode) + ")");
    }
    bool IsMessageShown(void) override { return m_bMessageShown; }
    void Heartbeat(void) override { ++m_nHeartbeats; }
    void ResetController(void) override { Record("Reset"); }
    void CheckAutoReboot(const MonTm&) override { Record("AutoReboot"); }
    // Records the question as well as answering it, so a test can tell that the check ran even
    // when the answer is false.
    bool FlashNeedsDefragment(void) override
    {
        Record("FlashCheck");
        return m_bFlashFull;
    }

    void Poll(uint8_t nDevice, uint32_t nCanId, uint8_t nCommand, uint8_t nArgument) override
    {
        char aText[48];
        // The longest possible text, "Poll(255,0xFFFFFFFF,255)", is 24 characters, well inside the
        // 48-byte buffer. The identifier is in upper-case hex without padding, and expected
        // strings must match that.
        std::snprintf(aText, sizeof aText, "Poll(%u,0x%X,%u)", unsigned(nDevice), unsigned(nCanId), unsigned(nCommand));
        Record(aText);
        // The argument is not part of the Poll text. A nonzero one adds a second entry directly
        // after it, so a test that expects plain polls fails on the extra "PollArgument".
        if (nArgument != 0)
            Record("PollArgument");
        // Runs after the poll is recorded, so anything the scripted node causes to be recorded
        // comes later in m_Calls. The test for an empty function is needed because calling an
        // empty std::function throws.
        if (nDevice == kPollDiagnostics && m_pfnDiagnosticsNode)
            m_pfnDiagnosticsNode(nCanId);
    }
    uint32_t GetInputs(void) override { return m_nInputs; }
    CCounter* GetCounter(uint8_t nNumber) override
    {
        // Counters are numbered from 1: number 3 gives m_aCounters[2], while 0 and 4 give nullptr.
        // The range is checked before the subtraction, so 0 never becomes an index of -1.
        return nNumber >= 1 && nNumber <= 3 ? &m_aCounters[nNumber - 1] : nullptr;
    }
    void SetLightMode(bool bAutomatic, uint8_t nLevel) override
    {
        Record(std::string("Light(") + (bAutomatic ? "auto" : "manual") + "," + std::to_string(nLevel) + ")");
    }
    uint16_t GetLightLevel(void) override { return m_nLightLevel; }
    int GetTemperature(void) override { return m_nTemperature; }
    void CheckThermalBrightness(void) override { Record("Thermal"); }
    void ReadDirectLight(void) override { Record("DirectLight"); }
    void CheckNodeConnections(void) override { Record("Connections"); }
    CDiagnostics& Diagnostics(void) override { return m_Diagnostics; }
    bool HasDiagnosticsNode(void) override { return m_bDiagnosticsNode; }
    bool GetFaceErrors(uint8_t nFace, ScheduleFaceErrors& faceErrors) override
    {
        // The range test comes first, since both arrays have two elements. For a missing face
        // faceErrors is left untouched, so the caller must look at the result before using it.
        if (nFace >= 2 || !m_abFace[nFace])
            return false;
        faceErrors = m_aFaces[nFace];
        return true;
    }
    // The last two arguments are ignored: a scripted answer can depend only on the face and the
    // top left corner. Without a script every area has 0 errors.
    uint32_t CountAreaErrors(uint8_t nFace, uint32_t nTop, uint32_t nLeft, uint32_t, uint32_t) override
    {
        return m_pfnModuleErrors ? m_pfnModuleErrors(nFace, nTop, nLeft) : 0;
    }

    // Reading consumes the flag: one setting by the test gives one true answer, then false until
    // it is set again.
    bool TakePacketReceived(void) override { return Take(m_bPacketReceived); }
    bool TakeDataReceived(void) override { return Take(m_bDataReceived); }

    int PollLink(void) override
    {
        Record("Link");
        return m_nLink;
    }
    bool HasDynDnsAccount(void) override { return m_bDynDns; }
    bool IsRouterMode(void) override { return m_bRouterMode; }
    int PingRouter(void) override
    {
        Record("Ping");
        return m_nPingAnswer;
    }
    int GetRouterAddress(void) override
    {
        Record("RouterAddress");
        return 1;
    }
    int IsDnsUpdateNeeded(void) override
    {
        Record("DnsCheck");
        return m_nDnsUpdateNeeded;
    }
    int UpdateDynDns(void) override
    {
        Record("DnsUpdate");
        return 1;
    }
    void RefreshDhcp(void) override { Record("Dhcp"); }

    // ---- What the test reads ----
    int Count(const std::string& sCall) const { return int(std::count(m_Calls.begin(), m_Calls.end(), sCall)); }
    // Every recorded call in order, joined by ' '.
    std::string Calls(void) const
    {
        std::string s;
        // The separator goes in front of every entry but the first, so there is no trailing space
        // to allow for in an expected string.
        for (const std::string& sCall : m_Calls)
            s += (s.empty() ? "" : " ") + sCall;
        return s;
    }

    uint32_t m_nStartSeconds = 1700000000u;   // 2023-11-14 22:13:20, a Tuesday
    // While false, time stands still at m_nStartSeconds; a test then moves it by changing that
    // field.
    bool m_bTicking = false;
    uint8_t m_nClockSource = CClock::kSourceRtc;
    bool m_bSntpOn = false;
    bool m_bTimeServer = false;
    uint8_t m_nMode = 0;
    bool m_bMessageShown = true;
    int m_nHeartbeats = 0;
    bool m_bFlashFull = false;
    uint32_t m_nInputs = 0;
    uint16_t m_nLightLevel = 321;
    int m_nTemperature = 21;
    bool m_bDiagnosticsNode = false;
    bool m_abFace[2] = {false, false};
    ScheduleFaceErrors m_aFaces[2];
    std::function<uint32_t(uint8_t nFace, uint32_t nTop, uint32_t nLeft)> m_pfnModuleErrors;
    // Called after every diagnostics poll with its CAN identifier: a scripted node.
    std::function<void(uint32_t nCanId)> m_pfnDiagnosticsNode;
    bool m_bPacketReceived = false;
    bool m_bDataReceived = false;
    int m_nLink = 1;
    bool m_bDynDns = false;
    bool m_bRouterMode = false;
    int m_nPingAnswer = 1;
    int m_nDnsUpdateNeeded = 0;

    std::vector<std::string> m_Calls;
    CFakePlaylistLinks m_PlaylistLinks;
    CPlaylistManager m_Playlist;
    CRTD m_Rtd;
    CClock m_Clock;
    // The three counters share one RTD and one clock. Members are constructed in declaration
    // order, so m_Rtd and m_Clock must stay declared above this array.
    CCounter m_aCounters[3] = {{m_Rtd, m_Clock}, {m_Rtd, m_Clock}, {m_Rtd, m_Clock}};
    CDiagnostics m_Diagnostics;

private:
    // 100 RTOS ticks make a second and the division rounds down: with m_bTicking set, tick 250
    // gives m_nStartSeconds + 2.
    uint32_t Seconds(void) const { return m_nStartSeconds + (m_bTicking ? tx_time_get() / 100u : 0u); }
    void Record(const std::string& sCall) { m_Calls.push_back(sCall); }
    static bool Take(bool& bFlag)
    {
        const bool bSet = bFlag;
        bFlag = false;
        return bSet;
    }
};
