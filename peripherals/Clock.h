// The controller's time keeper. One time base, local standard time (no daylight-saving hour),
// counted as seconds since 1970-01-01 00:00 as if it were UTC; from it the local wall time (plus
// an hour while the daylight-saving rule of ISDST.h holds and DST is enabled) and UTC (minus the
// zone offset, minutes east of UTC). The time comes from the board's real-time clock (RTC, local
// standard time, through the boot monitor), or from a software clock counted from the mains
// frequency, and is set from outside by GPS, SNTP and protocol commands (SetGMTime, SetLTime).
//
// The mains software clock: Init measures the mains edges of one RTC second and chooses the
// source. Each edge (Interrupt, interrupt context) counts; 5 (50 Hz) or 6 (60 Hz) edges make a
// tenth of a second. The monitor calls the edges need (reading the RTC to start the software
// clock, the hourly comparison, drift log and RTC write at hh:59:55) are not made in interrupt
// context: the interrupt hands them to the "Clock Task" thread, which Init starts only when mains
// edges drive the clock. Edges are dropped until the software clock has been set from the RTC;
// when no edge has come for kMissingEdgeTicks the clock reads the RTC again, and the next edge
// starts the software clock afresh from it, so time never stands still with the mains.
//
// Calling context: Init from one thread (the schedule thread), once; Interrupt from the external-
// interrupt dispatcher only; the rest from any thread (they call the monitor). The software
// clock, zone, DST switch and last local time are read without a lock (one CPU).
#pragma once
#include <cstddef>
#include <cstdint>

#include "peripherals/sntp.h"
#include "platform/monitor/mon_types.h"
#include "platform/rtos/tx_api.h"

class CClock {
public:
    // Clock sources (ClockSource).
    static constexpr uint8_t kSourceAutomatic = 0;   // mains when measured, else RTC; GPS takes over
    static constexpr uint8_t kSourceRtc = 1;
    static constexpr uint8_t kSource50Hz = 2;
    static constexpr uint8_t kSource60Hz = 3;
    static constexpr uint8_t kSourceGps = 4;
    static constexpr uint8_t kSourceSntp = 5;        // also switches the SNTP client on
    static constexpr size_t kZoneNameSize = 110;
    // Edges that stop this long make the clock fall back to the RTC: five mains cycles.
    static constexpr ULONG kMissingEdgeTicks = 10;
    // The longest Init waits for the RTC to advance while measuring the mains (about 3 s).
    static constexpr ULONG kMeasureTimeoutTicks = 300;

    CClock();
    CClock(const CClock&) = delete;
    CClock& operator=(const CClock&) = delete;
    virtual ~CClock() = default;

    // Sets up the mains input (interrupt-controller source 0x40), measures the mains against the
    // RTC (kicking the watchdog; at most kMeasureTimeoutTicks), chooses the active source and,
    // when mains edges drive the clock, starts "Clock Task". Returns the UTC seconds stored as
    // the start time. Schedule thread, once; it sleeps while measuring. It sends no GPS poll: CAN
    // is not up when Init runs, so the schedule thread polls the GPS node once after mon_caninit
    // when the configured source is 0, 4 or 5.
    uint32_t Init(void);
    // One mains edge. External-interrupt dispatcher, interrupt context.
    void Interrupt(void);

    // The local wall time into *pOut (tm_isdst 1 within DST), also kept as the last local time.
    // Software clock unless bForceRtc or it does not supply the time, else the RTC. Returns 1, or
    // 0 for a null pointer or an unreadable RTC (then nothing changes).
    int GetLocalTime(MonTm* pOut, bool bForceRtc);
    // Local standard seconds (the wall time without its DST hour); 0 when the RTC is unreadable.
    uint32_t GetLocalTime(bool bForceRtc);
    // UTC seconds: local standard seconds - zone offset x 60, kept within 0..2^32-1.
    uint32_t GetGMTime(bool bForceRtc);
    // The UTC seconds broken down (tm_isdst 0). Returns 1, or 0 for a null pointer or an
    // unreadable RTC.
    int GetGMTime(MonTm* pOut, bool bForceRtc);
    // Sets the clock from UTC seconds: RTC and software clock := nUtc + zone offset x 60 (local
    // standard time, whatever the DST state). Returns the monitor's result: 0 set, -1 refused (or
    // a local time outside the 32-bit count); the software clock is written only when the RTC was.
    // GPS, SNTP, the Z40 set-time command.
    int SetGMTime(uint32_t nUtc);
    // Sets the clock from a local standard time (tm_isdst is forced to 0; tm_wday and tm_yday are
    // not inputs). Returns its seconds, or 0 when the time does not exist (30 February, 24:00) or
    // the RTC refused it; then nothing is set. The Z40 legacy set-time command.
    uint32_t SetLTime(MonTm* pTime);

    // True when DST is enabled and the rule holds for *pTime (local standard time), or for the
    // RTC's time when pTime is null.
    bool IsDaylightSavings(const MonTm* pTime);
    // The zone offset plus 60 while DST is in force by the RTC's time, in minutes east of UTC.
    int GetDSTimeZoneOffset(void);
    int16_t GetTimeZoneOffset(void) const { return m_nZoneOffset; }
    void SetTimeZoneOffset(int16_t nMinutes) { m_nZoneOffset = nMinutes; }
    void EnableDaylightSavings(bool bEnable) { m_bDstEnabled = bEnable; }
    bool IsDaylightSavingsEnabled(void) const { return m_bDstEnabled; }

    // Stores the configured source for the next Init; 5 also switches SNTP on (no value switches
    // it off); 6 and above are stored as 1. Returns 1.
    int SetClockSource(uint8_t nSource);
    uint8_t GetClockSource(void) const { return m_nConfiguredSource; }
    // The source in use: 1, 2 or 3 from Init; the GPS handler sets 4 when a valid frame arrives.
    uint8_t GetActiveSource(void) const { return m_nActiveSource; }
    void SetActiveSource(uint8_t nSource) { m_nActiveSource = nSource; }
    bool IsSntpOn(void) const { return m_bSntpOn; }
    // The configuration's zone text (kept, not used), cut to kZoneNameSize - 1 characters.
    void SetZoneName(const char* pName);
    const char* GetZoneName(void) const { return m_szZoneName; }
    uint32_t GetStartTime(void) const { return m_nStartTime; }

    // The internet time of day in beats, 0..999 (86.4 s each; beat 0 at midnight UTC+1).
    uint32_t GetInternetTime(void);
    // A message time field into pOut (nSize bytes with the NUL): a format beginning "%Q" gives the
    // beats and nothing else; any other goes to strftime2 with *pTime. Returns the length, or 0
    // on overflow or a null argument. nLanguage is not used (names are English).
    int GetTimeDateField(int nLanguage, const char* pFormat, char* pOut, int nSize, const MonTm* pTime,
                         bool bNoDayPadding);
    // The wall time of the last GetLocalTime with a broken-down time (what message clocks show).
    const MonTm& GetLastLocalTime(void) const { return m_LastLocalTime; }

    // For diagnostics and tests.
    uint16_t GetRawEdgeCount(void) const { return m_nRawEdges; }
    uint8_t GetMainsMeasured(void) const { return m_nMainsMeasured; }
    bool SoftwareClockSupplies(void) const;   // the software clock gives the time now
    uint32_t GetRtcCorrections(void) const { return m_nRtcCorrections; }   // hourly RTC writes
    int32_t GetLastDrift(void) const { return m_nLastDrift; }   // mains - RTC seconds at the last one

    // The SNTP client that sets this clock (the schedule thread polls it).
    CSNTP_Client m_SntpClient;

private:
    // Reads local standard seconds from the software clock or the RTC; 1, or 0 when unreadable.
    int ReadStandardSeconds(bool bForceRtc, uint32_t& nSeconds);
    uint32_t MeasureMains(void);
    bool WaitForRtcSecondChange(ULONG nStartTick);
    bool StartClockTask(void);
    static void ClockThreadProc(ULONG nInput);
    void ServeMainsWork(void);
    void SetSoftwareClockFromRtc(void);
    void CorrectRtc(uint32_t nMainsSeconds);
    void SetSoftwareClock(uint32_t nSeconds);

    uint8_t m_nConfiguredSource = kSourceRtc;
    uint8_t m_nMainsMeasured = 0;      // low 8 bits of the measured count; non-zero = mains time
    uint8_t m_nActiveSource = kSourceRtc;
    char m_szZoneName[kZoneNameSize] = {};
    bool m_bSntpOn = false;
    uint8_t m_nEdgesPerTenth = 0;      // 5 or 6; 0 = no software clock
    uint32_t m_nSoftwareClock = 0;     // local standard seconds; 0 = not set
    uint32_t m_nStartTime = 0;         // UTC seconds when Init finished
    uint16_t m_nRawEdges = 0;          // every edge, wrapping; Init measures with it
    bool m_bMainsEnabled = false;      // edges drive the software clock
    int16_t m_nZoneOffset = 0;         // minutes east of UTC
    bool m_bDstEnabled = true;
    MonTm m_LastLocalTime = {};

    // The mains counter.
    uint8_t m_nEdgesInTenth = 0;
    uint8_t m_nTenths = 0;
    bool m_bEdgeSeen = false;
    ULONG m_nLastEdgeTick = 0;         // tick of the last counted edge (edges within it bounce)

    // The hand-over to "Clock Task".
    TX_EVENT_FLAGS_GROUP m_WorkFlags;
    TX_THREAD m_Thread;
    uint32_t m_nCorrectionSeconds = 0; // the software clock when the hourly correction was due
    uint32_t m_nRtcCorrections = 0;
    int32_t m_nLastDrift = 0;
};
