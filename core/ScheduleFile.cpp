// Schedule files (.J4S): the root SCH holds ENT elements (attribute own: the owner, 0 when absent),
// each with one trigger element and one action element in either order; every value is an
// attribute. Lines written end with a line feed only; the closing root tag has none:
//   <SCH>
//   <ENT own="1">
//   <FRQ val="10"/>
//   <POLL dev="1" add="270593"/>
//   </ENT>
//   </SCH>
// Element and attribute names are matched over the known name's length (MSG is read as MS).
// Values are decimal, the TIME masks hexadecimal with a lower-case 0x; times are hh:mm and dates
// mm/dd/yy (stored as month 0..11 and years since 1900 + 100, so 04 is 2004).
//
// Reading keeps one entry across elements and files: an element clears the parameters it uses
// and fills them from its attributes; fields it does not use keep what the previous entry left.
// An entry is complete once it has both a trigger and an action; then it is checked and handed
// to AddEntry. The writer (used when a .J4S named to be run is missing or unreadable) saves the
// controller's own entries; CTO triggers and the MS, BLR and built-in actions have no line, and
// the reader drops the controller's own entries of actions below CINC, so only counters and
// their completion come back from such a file.
#include <cstring>

#include "core/LogManager.h"
#include "core/PlaylistManager.h"
#include "core/ScheduleManager.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "peripherals/Counter.h"

namespace {

constexpr char kScheduleExtension[] = ".J4S";
constexpr size_t kExtensionLength = sizeof kScheduleExtension - 1;
constexpr char kInPlaceFlags[] = "i";
constexpr int kYearOffset = 100;   // two-digit years are years since 2000

// The trigger and action elements in their order of trial.
enum EElement {
    kMs, kBlr, kBla, kDim, kCinc, kCset, kCsrt, kCstp, kOut, kStb, kCcmp, kAlw, kCto, kFrq, kTime, kIn, kPoll, kLog,
};
const char* const kElements[] = {"MS", "BLR", "BLA", "DIM", "CINC", "CSET", "CSRT", "CSTP", "OUT",
                                 "STB", "CCMP", "ALW", "CTO", "FRQ", "TIME", "IN", "POLL", "LOG"};
constexpr int kElementCount = int(sizeof kElements / sizeof kElements[0]);

// Calls pfnRead(index, value) for every attribute that matches one of ppNames (tried in order).
template <int N, typename Read>
void ReadAttributes(const char** ppAttributes, const char* const (&ppNames)[N], Read pfnRead)
{
    for (const char** pp = ppAttributes; pp[0] != nullptr; pp += 2) {
        const int nIndex = FindXmlName(pp[0], ppNames, N);
        if (nIndex >= 0)
            pfnRead(nIndex, pp[1]);
    }
}

uint8_t Read8(const char* pValue) { return uint8_t(ReadDecimal(pValue)); }
uint16_t Read16(const char* pValue) { return uint16_t(ReadDecimal(pValue)); }
uint32_t Read32(const char* pValue) { return uint32_t(ReadDecimal(pValue)); }

// "hh:mm": the hour before the colon, the minute after it (0 without one).
void ReadClockTime(const char* pValue, CScheduleEntry& entry, size_t nHourField, size_t nMinuteField)
{
    entry.SetTriggerU8(nHourField, Read8(pValue));
    const char* pColon = std::strchr(pValue, ':');
    entry.SetTriggerU8(nMinuteField, pColon != nullptr ? Read8(pColon + 1) : 0);
}

// "mm/dd/yy": month - 1, the day, year + 100; a missing part reads as 0.
void ReadDate(const char* pValue, CScheduleEntry& entry, size_t nMonthField, size_t nDayField, size_t nYearField)
{
    const char* pDay = std::strchr(pValue, '/');
    const char* pYear = pDay != nullptr ? std::strchr(pDay + 1, '/') : nullptr;
    // Only the low byte is kept: the sums wrap in unsigned arithmetic, so no value a file holds
    // can overflow them.
    entry.SetTriggerU8(nMonthField, uint8_t(uint64_t(ReadDecimal(pValue)) - 1));
    entry.SetTriggerU8(nDayField, pDay != nullptr ? Read8(pDay + 1) : 0);
    entry.SetTriggerU8(nYearField, uint8_t(uint64_t(pYear != nullptr ? ReadDecimal(pYear + 1) : 0) + kYearOffset));
}

void ReadTime(const char** ppAttributes, CScheduleEntry& entry)
{
    using namespace trigger_field;
    static const char* const kNames[] = {"srtt", "stpt", "srtd", "stpd", "dow", "dom", "moy"};
    entry.m_nTrigger = kTriggerTime;
    entry.ClearTrigger(kTimeSize);
    ReadAttributes(ppAttributes, kNames, [&entry](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: ReadClockTime(pValue, entry, kStartHour, kStartMinute); break;
        case 1: ReadClockTime(pValue, entry, kStopHour, kStopMinute); break;
        case 2: ReadDate(pValue, entry, kStartMonth, kStartDay, kStartYear); break;
        case 3: ReadDate(pValue, entry, kStopMonth, kStopDay, kStopYear); break;
        case 4: entry.SetTriggerU8(kWeekdays, uint8_t(CJ4XMLParser::ahextoi(pValue))); break;
        case 5: entry.SetTriggerU32(kDaysOfMonth, CJ4XMLParser::ahextoi(pValue)); break;
        default: entry.SetTriggerU16(kMonths, uint16_t(CJ4XMLParser::ahextoi(pValue))); break;
        }
    });
}

// Three 8-bit attributes into three bytes (IN: port high low; OUT: port on off).
template <typename Set>
void ReadThreeBytes(const char** ppAttributes, const char* const (&ppNames)[3], Set pfnSet)
{
    ReadAttributes(ppAttributes, ppNames, [&pfnSet](int nIndex, const char* pValue) { pfnSet(nIndex, Read8(pValue)); });
}

void ReadMessage(const char** ppAttributes, CScheduleEntry& entry, uint8_t nAction)
{
    static const char* const kNames[] = {"ms", "apr", "mpr", "nrt", "opt", "rot", "exp"};
    entry.m_nAction = nAction;
    entry.ClearAction(CScheduleEntry::kActionSize);
    entry.ClearPlaylistAttributes();
    ReadAttributes(ppAttributes, kNames, [&entry](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: {
            char aName[CScheduleEntry::kNameLength + 1];
            CopyXmlText(aName, sizeof aName, pValue);
            entry.SetMessageName(aName);
            break;
        }
        case 1:
            if (MatchXmlName(pValue, "IMM"))
                entry.m_nInsertMode = kInsertNow;
            else if (MatchXmlName(pValue, "HIGH"))
                entry.m_nInsertMode = kInsertNext;
            else if (MatchXmlName(pValue, "APP"))
                entry.m_nInsertMode = kInsertAppend;
            else {
                entry.m_nInsertMode = kInsertAtPosition;
                entry.m_nPosition = Read8(pValue);
            }
            break;
        case 2: entry.m_nPriority = MatchXmlName(pValue, "LOW") ? kPriorityLow : kPriorityNormal; break;
        case 3: entry.m_nPlayLimit = Read8(pValue); break;
        case 4: entry.m_nOptions = Read8(pValue); break;
        case 5: entry.m_nRotation = Read8(pValue); break;
        default: entry.m_nExpiry = Read32(pValue); break;
        }
    });
}

void ReadCounterSet(const char** ppAttributes, CScheduleEntry& entry)
{
    using namespace action_field;
    static const char* const kNames[] = {"num", "srt", "stp", "inc", "opt", "crtd"};
    entry.m_nAction = kActionCounterSet;
    entry.ClearAction(kCounterSetSize);
    ReadAttributes(ppAttributes, kNames, [&entry](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: entry.SetActionU8(kCounter, Read8(pValue)); break;
        case 1: entry.SetActionU32(kCounterStart, Read32(pValue)); break;
        case 2: entry.SetActionU32(kCounterTarget, Read32(pValue)); break;
        case 3: entry.SetActionU32(kCounterStep, Read32(pValue)); break;
        case 4: entry.SetActionU8(kCounterFlags, Read8(pValue)); break;
        default: entry.SetActionU16(kCounterRtdOffset, Read16(pValue)); break;
        }
    });
}

// CSRT and CSTP: the counter and its option. CSRT's srtt, the counter's activation time, is
// returned in nActivation (bHasActivation set) for the caller to give to the counter at once.
void ReadCounterStartStop(const char** ppAttributes, CScheduleEntry& entry, uint8_t nAction,
                          uint32_t& nActivation, bool& bHasActivation)
{
    using namespace action_field;
    static const char* const kNames[] = {"num", "opt", "srtt"};
    entry.m_nAction = nAction;
    entry.SetActionU8(kCounter, 0);
    entry.SetActionU8(kCounterOption, 0);
    bHasActivation = false;
    ReadAttributes(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        if (nIndex == 0)
            entry.SetActionU8(kCounter, Read8(pValue));
        else if (nIndex == 1)
            entry.SetActionU8(kCounterOption, Read8(pValue));
        else if (nAction == kActionCounterStart) {
            nActivation = Read32(pValue);
            bHasActivation = true;
        }
    });
}

// The value of the one attribute of an element (FRQ and CTO val, LOG var, CINC and CCMP num), or
// nDefault without it.
uint32_t ReadOne32(const char** ppAttributes, const char* pName, uint32_t nDefault)
{
    const char* const kNames[] = {pName};
    uint32_t nValue = nDefault;
    ReadAttributes(ppAttributes, kNames, [&nValue](int, const char* pValue) { nValue = Read32(pValue); });
    return nValue;
}

bool MessageFileExists(const char* pName)
{
    return IsVolatileName(pName) || (pName[0] != '\0' && mon_tfsstat(pName) != nullptr);
}

// ---- Writing ----

void WriteTrigger(CXmlWriter& text, const CScheduleEntry& entry)
{
    using namespace trigger_field;
    const auto u8 = [&entry](size_t nOffset) { return int(entry.GetTriggerU8(nOffset)); };
    switch (entry.m_nTrigger) {
    case kTriggerTime:
        text.Format("<%s %s=\"%02i:%02i\" %s=\"%02i:%02i\" %s=\"%02i/%02i/%02i\" %s=\"%02i/%02i/%02i\" %s=\"0x%x\" "
                    "%s=\"0x%x\" %s=\"0x%x\" />\n",
                    "TIME", "srtt", u8(kStartHour), u8(kStartMinute), "stpt", u8(kStopHour), u8(kStopMinute), "srtd",
                    u8(kStartMonth) + 1, u8(kStartDay), u8(kStartYear) - kYearOffset, "stpd", u8(kStopMonth) + 1,
                    u8(kStopDay), u8(kStopYear) - kYearOffset, "dow", unsigned(entry.GetTriggerU8(kWeekdays)), "dom",
                    unsigned(entry.GetTriggerU32(kDaysOfMonth)), "moy", unsigned(entry.GetTriggerU16(kMonths)));
        break;
    case kTriggerInput:
        text.Format("<%s %s=\"%i\" %s=\"%i\" %s=\"%i\"/>\n", "IN", "port", u8(kInput), "high", u8(kInputHigh), "low",
                    u8(kInputLow));
        break;
    case kTriggerFrequency:
        text.Format("<%s %s=\"%i\"/>\n", "FRQ", "val", int(int32_t(entry.GetTriggerU32(kCount))));
        break;
    case kTriggerCounterDone: text.Format("<%s %s=\"%i\"/>\n", "CCMP", "num", u8(trigger_field::kCounter)); break;
    case kTriggerAlways: text.Format("<%s/>\n", "ALW"); break;
    default: break;   // CTO and none are not written
    }
}

void WriteAction(CXmlWriter& text, const CScheduleEntry& entry, CScheduleLinks& links)
{
    using namespace action_field;
    const auto u8 = [&entry](size_t nOffset) { return int(entry.GetActionU8(nOffset)); };
    const auto i32 = [&entry](size_t nOffset) { return int(int32_t(entry.GetActionU32(nOffset))); };
    switch (entry.m_nAction) {
    case kActionDim:
        text.Format("<%s %s=\"%s\"  %s=\"%i\"/>\n", "DIM", "mod", u8(kDimMode) != 0 ? "AUTO" : "MAN", "val",
                    u8(kDimLevel));
        break;
    case kActionOutput:
        text.Format("<%s %s=\"%i\" %s=\"%i\" %s=\"%i\"/>\n", "OUT", "port", u8(kOutPort), "on", u8(kOutOn), "off",
                    u8(kOutOff));
        break;
    case kActionStandby: text.Format("<%s/>\n", "STB"); break;
    case kActionBlankAll: text.Format("<%s/>\n", "BLA"); break;
    case kActionPoll:
        text.Format("<%s %s=\"%i\" %s=\"%i\"/>\n", "POLL", "dev", u8(kPollDevice), "add", i32(kPollCanId));
        break;
    case kActionLog: text.Format("<%s %s=\"%i\"/>\n", "LOG", "var", i32(kLogValue)); break;
    case kActionCounterIncrement: text.Format("<%s %s=\"%i\"/>\n", "CINC", "num", u8(kCounter)); break;
    case kActionCounterStart: {
        const uint8_t nNumber = entry.GetActionU8(kCounter);
        const CCounter* pCounter = links.GetCounter(nNumber == 2 || nNumber == 3 ? nNumber : 1);
        text.Format("<%s %s=\"%i\" %s=\"%i\"  %s=\"%i\"/>\n", "CSRT", "num", u8(kCounter), "opt", u8(kCounterOption),
                    "srtt", pCounter != nullptr ? int(int32_t(pCounter->GetActivationTime())) : 0);
        break;
    }
    case kActionCounterStop:
        text.Format("<%s %s=\"%i\" %s=\"%i\"/>\n", "CSTP", "num", u8(kCounter), "opt", u8(kCounterOption));
        break;
    case kActionCounterSet:
        text.Format("<%s %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\"/>\n", "CSET", "num", u8(kCounter),
                    "srt", i32(kCounterStart), "stp", i32(kCounterTarget), "inc", i32(kCounterStep), "opt",
                    u8(kCounterFlags), "crtd", int(entry.GetActionU16(kCounterRtdOffset)));
        break;
    default: break;   // MS, BLR and the built-in jobs are not written
    }
}

}  // namespace

bool CScheduleManager::OwnsFileName(const char* pName) const
{
    // Only a schedule file may be created, or deleted and written again, by a failed read: a
    // message or configuration named to be run as a schedule is left as it is.
    const size_t nLength = std::strlen(pName);
    if (nLength < kExtensionLength)
        return false;
    for (size_t i = 0; i < kExtensionLength; ++i) {
        char c = pName[nLength - kExtensionLength + i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != kScheduleExtension[i])
            return false;
    }
    return true;
}

void CScheduleManager::ReadRootElement(const char** /*ppAttributes*/) { m_bReaderTableFullLogged = false; }

void CScheduleManager::ReadChildElement(const char* pName, const char** ppAttributes)
{
    if (MatchXmlName(pName, "ENT")) {
        // An ENT also starts afresh inside an entry: an entry that lacked its trigger or action
        // is dropped instead of taking the next entry's element.
        static const char* const kNames[] = {"own"};
        m_ReaderEntry.m_nAction = 0;
        m_ReaderEntry.m_nTrigger = 0;
        m_ReaderEntry.m_nOwner = kScheduleOwnerFile;
        ReadAttributes(ppAttributes, kNames,
                       [this](int, const char* pValue) { m_ReaderEntry.m_nOwner = Read8(pValue); });
        SetParseState(kStateScheduleEntry);
        return;
    }
    if (GetParseState() != kStateScheduleEntry)
        return;
    ReadEntryElement(pName, ppAttributes);
}

void CScheduleManager::ReadEntryElement(const char* pName, const char** ppAttributes)
{
    using namespace action_field;
    CScheduleEntry& entry = m_ReaderEntry;
    const int nElement = FindXmlName(pName, kElements, kElementCount);
    switch (nElement) {
    case kMs: ReadMessage(ppAttributes, entry, kActionMessage); break;
    case kBlr: ReadMessage(ppAttributes, entry, kActionReplaceAll); break;
    case kBla: entry.m_nAction = kActionBlankAll; break;
    case kDim: {
        static const char* const kNames[] = {"mod", "val"};
        entry.m_nAction = kActionDim;
        entry.SetActionU8(kDimMode, 0);
        entry.SetActionU8(kDimLevel, 0);
        ReadAttributes(ppAttributes, kNames, [&entry](int nIndex, const char* pValue) {
            if (nIndex == 0)
                entry.SetActionU8(kDimMode, MatchXmlName(pValue, "MAN") ? 0 : 1);
            else
                entry.SetActionU8(kDimLevel, Read8(pValue));
        });
        break;
    }
    case kCinc:
        entry.m_nAction = kActionCounterIncrement;
        entry.SetActionU8(kCounter, uint8_t(ReadOne32(ppAttributes, "num", 0)));
        break;
    case kCset: ReadCounterSet(ppAttributes, entry); break;
    case kCsrt:
    case kCstp: {
        uint32_t nActivation = 0;
        bool bHasActivation = false;
        ReadCounterStartStop(ppAttributes, entry, nElement == kCsrt ? kActionCounterStart : kActionCounterStop,
                             nActivation, bHasActivation);
        // Given to the counter the element names; a number that names none is refused with the
        // entry (FinishReaderEntry).
        CCounter* pCounter = m_pLinks->GetCounter(entry.GetActionU8(kCounter));
        if (bHasActivation && pCounter != nullptr)
            pCounter->SetActivationTime(nActivation);
        break;
    }
    case kOut: {
        static const char* const kNames[] = {"port", "on", "off"};
        static const size_t kFields[] = {kOutPort, kOutOn, kOutOff};
        entry.m_nAction = kActionOutput;
        for (size_t nField : kFields)
            entry.SetActionU8(nField, 0);
        ReadThreeBytes(ppAttributes, kNames, [&entry](int nIndex, uint8_t nValue) { entry.SetActionU8(kFields[nIndex], nValue); });
        break;
    }
    case kStb: entry.m_nAction = kActionStandby; break;
    case kCcmp:
        entry.m_nTrigger = kTriggerCounterDone;
        entry.SetTriggerU8(trigger_field::kCounter, uint8_t(ReadOne32(ppAttributes, "num", 0)));
        break;
    case kAlw: entry.m_nTrigger = kTriggerAlways; break;
    case kCto:
    case kFrq:
        entry.m_nTrigger = nElement == kCto ? kTriggerCommTimeout : kTriggerFrequency;
        entry.SetTriggerU32(trigger_field::kCount, ReadOne32(ppAttributes, "val", 0));
        break;
    case kTime: ReadTime(ppAttributes, entry); break;
    case kIn: {
        static const char* const kNames[] = {"port", "high", "low"};
        static const size_t kFields[] = {trigger_field::kInput, trigger_field::kInputHigh, trigger_field::kInputLow};
        entry.m_nTrigger = kTriggerInput;
        entry.ClearTrigger(trigger_field::kInputSize);
        ReadThreeBytes(ppAttributes, kNames, [&entry](int nIndex, uint8_t nValue) { entry.SetTriggerU8(kFields[nIndex], nValue); });
        break;
    }
    case kPoll: {
        static const char* const kNames[] = {"dev", "add"};
        entry.m_nAction = kActionPoll;
        entry.SetActionU8(kPollDevice, 0);
        entry.SetActionU32(kPollCanId, 0);
        ReadAttributes(ppAttributes, kNames, [&entry](int nIndex, const char* pValue) {
            if (nIndex == 0)
                entry.SetActionU8(kPollDevice, Read8(pValue));
            else
                entry.SetActionU32(kPollCanId, Read32(pValue));
        });
        break;
    }
    case kLog:
        entry.m_nAction = kActionLog;
        entry.SetActionU32(kLogValue, ReadOne32(ppAttributes, "var", 0));
        break;
    default: return;   // not a trigger or action element
    }
    if (entry.m_nAction != 0 && entry.m_nTrigger != 0)
        FinishReaderEntry();
}

void CScheduleManager::FinishReaderEntry(void)
{
    CScheduleEntry& entry = m_ReaderEntry;
    SetParseState(kStateSchedule);
    const bool bCounterAction = entry.m_nAction >= kActionCounterIncrement && entry.m_nAction <= kActionCounterSet;
    const bool bMessage = entry.m_nAction == kActionMessage || entry.m_nAction == kActionReplaceAll;
    if (entry.m_nOwner == kScheduleOwnerController && entry.m_nAction < kActionCounterIncrement) {
        // The controller makes its own jobs of these kinds itself.
    } else if ((bCounterAction && m_pLinks->GetCounter(entry.GetActionU8(action_field::kCounter)) == nullptr) ||
               (entry.m_nTrigger == kTriggerCounterDone &&
                m_pLinks->GetCounter(entry.GetTriggerU8(trigger_field::kCounter)) == nullptr)) {
        (void)g_Log.AddEntry(logcode::kParseError, "J4XMLParser: Bad Schedule Entry");   // no such counter
    } else if (bMessage && !MessageFileExists(entry.GetMessageName())) {
        (void)g_Log.AddEntry(logcode::kResourceError, "J4XMLParser: Missing Schedule File");
    } else if (entry.m_nOwner == kScheduleOwnerController && HoldsEntryLike(entry)) {
        // Stopping a schedule keeps the controller's own entries: running the file again must
        // not count or set a counter twice.
    } else if (AddEntry(entry) == 0 && !m_bReaderTableFullLogged) {
        m_bReaderTableFullLogged = true;
        (void)g_Log.AddEntry(logcode::kResourceError, "J4XMLParser: Schedule Table Full");
    }
    entry.SetMessageName(nullptr);
}

bool CScheduleManager::HoldsEntryLike(const CScheduleEntry& entry) const
{
    for (uint8_t i = 0; i < m_Table.GetSize(); ++i)
        if (m_Table.GetEntry(i)->HasSameSettings(entry))
            return true;
    return false;
}

int CScheduleManager::WriteDocument(const char* pName, uint32_t /*nSize*/)
{
    if (pName == nullptr || pName[0] == '\0')
        return 0;
    CMutexLock lock(m_Mutex);
    CParseBufferLock bufferLock;
    // Formatted once and stored whole: the file's length is the text's, whatever changes later.
    CXmlWriter text(reinterpret_cast<char*>(gpbuffer2), kBuffer2Size);
    text.Format("<%s>\n", "SCH");
    for (uint8_t i = 0; i < m_Table.GetSize() && i < m_nEntriesBeforeRead; ++i) {
        const CScheduleEntry& entry = *m_Table.GetEntry(i);
        if (entry.m_nOwner != kScheduleOwnerController)
            continue;
        text.Format("<%s %s=\"%i\">\n", "ENT", "own", int(entry.m_nOwner));
        WriteTrigger(text, entry);
        WriteAction(text, entry, *m_pLinks);
        text.Format("</%s>\n", "ENT");
    }
    text.Format("</%s>", "SCH");
    if (text.Overflowed())
        return 0;
    return mon_tfsadd(pName, nullptr, kInPlaceFlags, reinterpret_cast<const uint8_t*>(text.Text()),
                      int(text.Length())) == TFS_OKAY ? 1 : 0;
}
