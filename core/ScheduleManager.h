// CScheduleManager, g_ScheduleManager: the schedule entries, the running schedule file and the
// controller's half-second heartbeat thread "Schedule Task". Every half second ("Schedule Timer"
// sets flag 0x1 of "SCHEDULE_EVENT_FLAGS") the thread beats the display's heartbeat (the
// watchdog kick), applies the communication-loss and legibility rules, and runs one pass
// (CheckSchedule) that evaluates every entry (ScheduleEvaluation.cpp). Besides the entries of a
// running schedule file (owner 0, acting only while it runs), the table holds the controller's
// own entries (owner 1): the built-in periodic jobs Initialize adds first, counters, the DHCP
// renewal. It is the schedule-file document (type 2): RunSchedule reads a .J4S file into it
// through AddEntry, and a missing or unreadable .J4S is written from the owner-1 entries
// (ScheduleFile.cpp).
//
// Calling context: CheckSchedule from the schedule thread only; the rest from any thread and
// start-up. Locks: "ScheduleManagerMutex" (created by start-up, recursive for its owner) guards
// the table, the running name and the flags; every call below that says "under the lock" takes
// it itself. Order: after "MessagesMutex", before "PlaylistManagerMutex", the parse buffer, the log
// and "MicromonitorMutex". The comm-loss timers are the schedule thread's own.
#pragma once
#include <cstdint>

#include "core/J4XMLParser.h"
#include "core/Schedule.h"
#include "core/ScheduleEntry.h"
#include "core/ScheduleLinks.h"
#include "platform/rtos/tx_api.h"

constexpr uint8_t kScheduleCapacity = 215;
constexpr uint16_t kCommLossOff = 0xFFFF;   // a comm-loss limit that never acts (the default)
constexpr uint8_t kMaxLegibilityPercentage = 100;

class CScheduleManager : public CJ4XMLParser {
public:
    CScheduleManager();
    XmlFileType GetFileType(void) const override { return kXmlSchedule; }

    // The clock, playlist, display and nodes the manager works with (the controller's by default).
    void SetLinks(CScheduleLinks& links) { m_pLinks = &links; }

    // Adds the built-in entries (the sensor polls, the thermal and light checks, the link poll,
    // the auto-reboot check and the playlist save; the router and dynamic-DNS job when an account
    // is set, the diagnostics poll when a diagnostics node is configured, the SNTP poll when SNTP
    // is on with a server) and starts "Schedule Task" and "Schedule Timer". One manager runs the
    // thread. Returns 1, or 0 when an RTOS object cannot be created (logged, code 11).
    int Initialize(void);

    // Stops the running schedule, then reads the named .J4S file; on success it runs (log code 4
    // with the name). Returns 1, or 0 for a null name or an unread file (then no schedule runs,
    // and the failed read leaves no entry of its own).
    int RunSchedule(const char* pName);
    // Legacy .OSC schedules. Provisional: stops the running schedule and returns 0 (not there
    // yet: the conversion of a legacy schedule).
    int RunOLDZ40Schedule(const char* pName);
    // Ends the running schedule (log code 5 with its name): removes the schedule file's entries
    // and the playlist entries that schedule entries added (owner 1, telling the display), and
    // clears the insertion-failure flag. Under the lock. Returns 1.
    int StopSchedule(void);
    // The running schedule's name; empty when none runs. Read without the lock (one CPU).
    const char* GetRunningSchedule(void) const { return m_szRunning; }
    bool IsRunning(void) const { return m_bRunning != 0; }
    // UTC seconds when the running schedule last started or stopped (SYSTEM.XML's tstamp).
    uint32_t GetScheduleTime(void) const { return m_nScheduleTime; }
    void SetScheduleTime(uint32_t nSeconds) { m_nScheduleTime = nSeconds; }
    // 1 when an MS or BLR entry could not add its message to the playlist since the last stop.
    uint8_t GetInsertionFailure(void) const { return m_bInsertionFailed; }

    // Appends a copy. Under the lock. 1, or 0 when the table is full.
    int AddEntry(const CScheduleEntry& entry);
    // Copies the entry at nIndex into entry. Under the lock. 1, or 0 when there is none.
    int GetEntry(int nIndex, CScheduleEntry& entry);
    // Under the lock. 1, or 0 when there is no entry at nIndex.
    int RemoveEntry(int nIndex);
    int GetSize(void);   // entries in the table, under the lock
    // "ScheduleManagerMutex": get (waiting forever) / put, for callers that combine calls.
    void Lock(void);
    void Unlock(void);

    // One pass, under the lock: the daily flash check at 02:05:00-02:05:03, the pass and no-data
    // counters, every 120th pass the sensor nodes' connection check, then every entry in table
    // order. Returns 1.
    int CheckSchedule(void);
    // Evaluates one entry against the wall time and performs or undoes its action.
    void CheckScheduleEntry(CScheduleEntry& entry, const MonTm& now);
    // The TIME condition's parts: the time-of-day window (both ends included; a window across
    // midnight never holds), the date range (both ends included) and the weekday, day-of-month and
    // month masks (false for a time whose fields are out of range).
    static bool CheckTime(const MonTm& now, const CScheduleEntry& entry);
    static bool CheckDate(const MonTm& now, const CScheduleEntry& entry);
    static bool CheckMasks(const MonTm& now, const CScheduleEntry& entry);

    // The schedule thread's entry: starts the clock and the CAN controller, polls the nodes once,
    // then runs one half-second pass per timer flag. Never returns.
    void ScheduleThreadProc(void);

    // ---- Settings (the configuration reader) ----
    // Comm-loss limits in passes of half a second (COMMLOSS bmin and rmin × 120); kCommLossOff
    // turns a rule off.
    void SetCommLossLimits(uint16_t nBlankPasses, uint16_t nResetPasses);
    uint16_t GetCommLossBlankLimit(void) const { return m_nTimeoutBlank; }
    uint16_t GetCommLossResetLimit(void) const { return m_nTimeoutReset; }
    // LEGIBILITY lperc: the percentage (above 100 means 100) and the rule switched on.
    void SetLegibilityPercentage(uint8_t nPercent);
    uint8_t GetLegibilityPercentage(void) const { return m_nLegibilityPercentage; }
    bool IsLegibilityEnabled(void) const { return m_bLegibilityEnabled != 0; }

    // For diagnostics and tests.
    uint32_t GetPassCount(void) const { return m_nPassCount; }
    uint16_t GetNoDataCount(void) const { return m_nNoDataCount; }
    uint8_t GetLinkState(void) const { return m_nLinkState; }

    // The schedule lock is taken around reading and writing a .J4S, before the parse buffer's.
    int FromFile(const char* pName) override;
    int ToFile(const char* pName, uint32_t nSize) override;

    TX_MUTEX m_Mutex;   // "ScheduleManagerMutex", created at start-up

protected:
    // The .J4S writer and the reader of its elements (ScheduleFile.cpp).
    int WriteDocument(const char* pName, uint32_t nSize) override;
    bool OwnsFileName(const char* pName) const override;
    void ReadRootElement(const char** ppAttributes) override;
    void ReadChildElement(const char* pName, const char** ppAttributes) override;

private:
    friend void schedule_timer_expiration_callback(ULONG nId);

    void AddBuiltInEntries(void);
    int StartThread(void);
    void RemoveScheduleMessages(void);
    // The rules of the schedule thread's pass.
    void CheckCommLossAndLegibility(void);
    bool is_comm_lost(void) const;
    bool is_comm_loss_reset_required(void) const;
    bool is_legibility_blank_needed(void);
    bool IsFaceIllegible(uint8_t nFace, uint32_t nPercent);
    bool IsModuleIllegible(uint8_t nFace, uint32_t nPercent);
    void do_blank_sign(void);
    void do_reset(void);
    // The evaluation's parts (ScheduleEvaluation.cpp).
    bool ConditionHolds(const CScheduleEntry& entry, const MonTm& now);
    void ActOnMessage(CScheduleEntry& entry, bool bCondition);
    void ActOnCounter(CScheduleEntry& entry);
    void LogValue(uint32_t nWhich);
    void KeepRouterAndDns(void);
    void RemoveOwnEntry(const CScheduleEntry& entry);
    void PollDiagnostics(uint32_t nCanId);
    bool PollDiagnosticsFace(uint32_t nCanId);
    void CheckDailyFlash(const MonTm& now);
    // The .J4S reader's steps (ScheduleFile.cpp).
    void ReadEntryElement(const char* pName, const char** ppAttributes);
    void FinishReaderEntry(void);
    bool HoldsEntryLike(const CScheduleEntry& entry) const;

    CScheduleLinks* m_pLinks;
    uint8_t m_nLinkState = 0;            // the Ethernet link, as the link job last read it
    uint32_t m_nScheduleTime = 0;
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "SCHEDULE_EVENT_FLAGS": 0x1 = run one pass
    TX_THREAD m_Thread;                  // "Schedule Task"
    TX_TIMER m_Timer;                    // "Schedule Timer"
    uint8_t m_bRunning = 0;
    char m_szRunning[CScheduleEntry::kNameLength + 1] = {};
    uint32_t m_nPassCount = 0;
    uint16_t m_nNoDataCount = 0;         // passes since Z40 data last arrived
    CSchedule m_Table;
    uint8_t m_bInsertionFailed = 0;
    MonTm m_PassTime = {};               // the wall time of the pass (the last the clock gave)

    // Comm-loss rule: passes since the last Z40 packet, and the limits.
    uint16_t m_nTimerBlank = 0;
    uint16_t m_nTimerReset = 0;
    uint16_t m_nTimeoutBlank = kCommLossOff;
    uint16_t m_nTimeoutReset = kCommLossOff;
    // Legibility rule.
    uint8_t m_nLegibilityPercentage = 0;
    uint8_t m_bLegibilityEnabled = 0;

    // The .J4S reader's kept entry: fields an element does not clear keep what the previous
    // entry left.
    CScheduleEntry m_ReaderEntry;
    bool m_bReaderTableFullLogged = false;
    // While RunSchedule reads a file: the entries the table held before, the only ones a recovery
    // of the file may save (the rest came from the file being read).
    uint8_t m_nEntriesBeforeRead = kScheduleCapacity;
};
