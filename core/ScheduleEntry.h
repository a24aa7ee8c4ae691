// CScheduleEntry: one schedule entry, a condition (trigger) coupled with an action and the
// parameters of both. The unit of the schedule table (core/Schedule.h), of the schedule files
// (.J4S, core/ScheduleFile.cpp) and of the entries the controller makes itself (built-in jobs,
// counters, the DHCP renewal).
//
// The action parameters and the trigger parameters are byte areas whose layout depends on the
// action or trigger (offsets below). Fields of different actions share bytes: the message name of
// MS and BLR lies over the parameters of CSET and POLL, so an entry that is refilled for another
// action keeps whatever the new action does not clear. Multi-byte fields are stored most
// significant byte first on every host.
#pragma once
#include <cstddef>
#include <cstdint>

// When an entry acts.
enum ScheduleTrigger : uint8_t {
    kTriggerNone = 0,            // never
    kTriggerTime = 1,            // TIME: time-of-day window, date range, weekday/day/month masks
    kTriggerInput = 2,           // IN: an input bit within bounds
    kTriggerFrequency = 3,       // FRQ: every n scheduler passes
    kTriggerCounterDone = 4,     // CCMP: a counter reached its target
    kTriggerAlways = 5,          // ALW
    kTriggerCommTimeout = 6,     // CTO: n passes without received protocol data
};

// What an entry does.
enum ScheduleAction : uint8_t {
    kActionMessage = 1,          // MS: add a message to the playlist
    kActionDim = 2,              // DIM
    kActionOutput = 3,           // OUT
    kActionStandby = 4,          // STB
    kActionPoll = 5,             // POLL a peripheral node
    kActionLog = 6,              // LOG a sensor value
    kActionCounterIncrement = 7, // CINC
    kActionCounterStart = 8,     // CSRT
    kActionCounterStop = 9,      // CSTP
    kActionCounterSet = 10,      // CSET
    kActionBlankAll = 11,        // BLA: empty the playlist
    kActionReplaceAll = 12,      // BLR: replace the playlist by one message
    // The controller's own jobs (never in a schedule file).
    kActionThermalCheck = 13,
    kActionDirectLight = 14,
    kActionLinkPoll = 15,
    kActionRouterAndDns = 16,
    kActionSntpPoll = 17,
    kActionDhcpRefresh = 18,     // runs once, then removes itself
    kActionSavePlaylist = 19,
    kActionAutoReboot = 20,
};

constexpr uint8_t kScheduleOwnerFile = 0;         // acts only while its schedule file runs
constexpr uint8_t kScheduleOwnerController = 1;   // always acts: built-in jobs, counters, DHCP

// Offsets in the action parameters, by action.
namespace action_field {
constexpr size_t kPlaylistId = 0;     // MS, BLR: u32, id of the playlist entry they inserted
constexpr size_t kMessageName = 4;    // MS, BLR: the file name, 110 characters and a NUL
constexpr size_t kDimMode = 0;        // DIM: 0 manual, else automatic
constexpr size_t kDimLevel = 1;       // DIM: level, percent
constexpr size_t kOutPort = 0, kOutOn = 1, kOutOff = 2;                       // OUT
constexpr size_t kPollDevice = 0;     // POLL: device code
constexpr size_t kPollCanId = 1;      // POLL: u32 CAN identifier
constexpr size_t kLogValue = 0;       // LOG: u32, 0 temperature, 1 light
constexpr size_t kCounter = 0;        // CINC, CSRT, CSTP, CSET: counter number 1..3
constexpr size_t kCounterOption = 1;  // CSRT: restart (nonzero); CSTP: option
constexpr size_t kCounterStart = 1;   // CSET: i32 start value
constexpr size_t kCounterTarget = 5;  // CSET: i32 target value
constexpr size_t kCounterStep = 9;    // CSET: i32 step
constexpr size_t kCounterFlags = 13;  // CSET: display flags
constexpr size_t kCounterRtdOffset = 14;   // CSET: u16 offset in the RTD area
constexpr size_t kCounterSetSize = 16;     // CSET's parameter bytes
}  // namespace action_field

// Offsets in the trigger parameters, by trigger.
namespace trigger_field {
// TIME: months 0..11, years since 1900.
constexpr size_t kStartHour = 0, kStartMinute = 1, kStartMonth = 2, kStartDay = 3, kStartYear = 4;
constexpr size_t kStopHour = 5, kStopMinute = 6, kStopMonth = 7, kStopDay = 8, kStopYear = 9;
constexpr size_t kWeekdays = 10;      // bit n = weekday n, 0 Sunday
constexpr size_t kDaysOfMonth = 11;   // u32, bit n-1 = day n
constexpr size_t kMonths = 15;        // u16, bit n = month n, 0 January
constexpr size_t kTimeSize = 17;
// IN: input number 1..32 and the bounds its state (0 or 1) must lie within.
constexpr size_t kInput = 0, kInputHigh = 1, kInputLow = 2;
constexpr size_t kInputSize = 3;
constexpr size_t kCount = 0;          // FRQ, CTO: u32 n
constexpr size_t kCounter = 0;        // CCMP: counter number 1..3
}  // namespace trigger_field

class CScheduleEntry {
public:
    static constexpr size_t kNameLength = 110;      // characters of the message name
    static constexpr size_t kActionSize = 115;      // action parameter bytes
    static constexpr size_t kTriggerSize = 17;      // trigger parameter bytes

    CScheduleEntry() = default;   // every byte zero
    virtual ~CScheduleEntry() = default;
    CScheduleEntry(const CScheduleEntry&) = default;
    CScheduleEntry& operator=(const CScheduleEntry&) = default;

    // Action parameters at an offset of action_field (the message name excepted). An access that
    // would leave the parameters, or reach the name's last byte (its terminator), reads 0 and
    // writes nothing.
    uint8_t GetActionU8(size_t nOffset) const;
    uint16_t GetActionU16(size_t nOffset) const;
    uint32_t GetActionU32(size_t nOffset) const;
    void SetActionU8(size_t nOffset, uint8_t nValue);
    void SetActionU16(size_t nOffset, uint16_t nValue);
    void SetActionU32(size_t nOffset, uint32_t nValue);
    // Zeroes nCount action bytes from the first (at most all of them).
    void ClearAction(size_t nCount);

    // The same for the trigger parameters (trigger_field).
    uint8_t GetTriggerU8(size_t nOffset) const;
    uint16_t GetTriggerU16(size_t nOffset) const;
    uint32_t GetTriggerU32(size_t nOffset) const;
    void SetTriggerU8(size_t nOffset, uint8_t nValue);
    void SetTriggerU16(size_t nOffset, uint16_t nValue);
    void SetTriggerU32(size_t nOffset, uint32_t nValue);
    void ClearTrigger(size_t nCount);

    // The message name of MS and BLR: always terminated. The setter clears the whole field and
    // cuts the name to 110 characters (null: empty).
    const char* GetMessageName(void) const;
    void SetMessageName(const char* pName);
    // The playlist attributes of MS and BLR back to 0 (options to rotation).
    void ClearPlaylistAttributes(void);
    // Whether the other entry has the same owner, trigger, action and parameters (the applied
    // and in-use flags are state, not settings).
    bool HasSameSettings(const CScheduleEntry& other) const;

    uint8_t m_nAction = 0;      // ScheduleAction
    uint8_t m_nTrigger = 0;     // ScheduleTrigger
    uint8_t m_bApplied = 0;     // 1 while the action's effect is in force (on/off actions)
    uint8_t m_bInUse = 0;       // the table slot holds an entry
    uint8_t m_nOwner = 0;       // kScheduleOwnerFile or kScheduleOwnerController

private:
    uint8_t m_aAction[kActionSize] = {};

public:
    // Playlist attributes of MS and BLR (core/PlaylistManager.h).
    uint8_t m_nOptions = 0;
    uint8_t m_nPosition = 0;
    uint8_t m_nInsertMode = 0;
    uint32_t m_nExpiry = 0;     // seconds from insertion; 0 never
    uint8_t m_nPriority = 0;    // 0 normal, 1 low
    uint8_t m_nPlayLimit = 0;
    uint8_t m_nRotation = 0;    // nonzero: the rotating message

private:
    uint8_t m_aTrigger[kTriggerSize] = {};
};
