// Schedule evaluation: whether an entry's condition holds for the wall time, the pass counter,
// the inputs and the counters, and what its action does (or undoes) then; the diagnostics poll
// and the daily flash check of the pass.
#include <cstdio>

#include "core/LogManager.h"
#include "core/PlaylistManager.h"
#include "core/ScheduleManager.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "display/Display.h"
#include "peripherals/Counter.h"
#include "peripherals/Diagnostics.h"
#include "peripherals/Peripheral.h"

namespace {

constexpr int kLinkUp = 1;
constexpr int kInputs = 32;
constexpr int kWatchdogOn = 255;
constexpr uint32_t kLogTemperature = 0;
constexpr uint32_t kLogLight = 1;

// The diagnostics poll. It first waits for the display's DMA transfer (the node's reply and a
// frame transfer would share the bus): the DMA status register's done bit, read at most 1,000,000
// times, kicking the watchdog on every read whose count is not a multiple of 500.
constexpr uint32_t kDmaStatusDcr = 0x120;
constexpr uint32_t kDmaDoneBit = 0x80000000u;
constexpr uint32_t kDmaWaitReads = 1000000;
constexpr uint32_t kDmaUnkickedRead = 500;
constexpr ULONG kReplyWaitTicks = 15;
constexpr int kSilentRetries = 3;
// A supplies cycle needs three rounds (average, then compare each face); a node that answers
// every poll but never completes a pass ends the cycle here, as the poll runs with the schedule
// lock held on the thread that kicks the watchdog.
constexpr int kMaxDiagnosticsRounds = 8;

// The daily flash check: 02:05, in the first four seconds of the minute.
constexpr int kFlashCheckHour = 2;
constexpr int kFlashCheckMinute = 5;
constexpr int kFlashCheckSeconds = 4;

constexpr int kMinutesPerHour = 60;

void WaitForDisplayDma(void)
{
    for (uint32_t nRead = 1; nRead <= kDmaWaitReads; ++nRead) {
        if ((mon_getdcr(kDmaStatusDcr) & kDmaDoneBit) != 0)
            return;
        if (nRead % kDmaUnkickedRead != 0)
            mon_watchdog();
    }
}

// A face that never answered: the cycle ends with the face's supplies marked not connected.
void EndWithSilentFace(CDiagnostics& diagnostics, uint8_t nFace)
{
    diagnostics.ResetDiagnostics();
    diagnostics.FailedConnection(CDiagnostics::kTypeSupplies, nFace);
    diagnostics.ResetDiagnostics();
}

int MinuteOfDay(int nHour, int nMinute) { return nHour * kMinutesPerHour + nMinute; }

// Year, month and day as one number that orders as the dates do.
int64_t DateKey(int64_t nYear, int64_t nMonth, int64_t nDay) { return (nYear << 16) | (nMonth << 8) | nDay; }

}  // namespace

bool CScheduleManager::CheckTime(const MonTm& now, const CScheduleEntry& entry)
{
    using namespace trigger_field;
    const int nNow = MinuteOfDay(now.tm_hour, now.tm_min);
    return nNow >= MinuteOfDay(entry.GetTriggerU8(kStartHour), entry.GetTriggerU8(kStartMinute)) &&
           nNow <= MinuteOfDay(entry.GetTriggerU8(kStopHour), entry.GetTriggerU8(kStopMinute));
}

bool CScheduleManager::CheckDate(const MonTm& now, const CScheduleEntry& entry)
{
    using namespace trigger_field;
    if (now.tm_year < 0 || now.tm_mon < 0 || now.tm_mday < 0)
        return false;
    const int64_t nNow = DateKey(now.tm_year, now.tm_mon, now.tm_mday);
    return nNow >= DateKey(entry.GetTriggerU8(kStartYear), entry.GetTriggerU8(kStartMonth), entry.GetTriggerU8(kStartDay)) &&
           nNow <= DateKey(entry.GetTriggerU8(kStopYear), entry.GetTriggerU8(kStopMonth), entry.GetTriggerU8(kStopDay));
}

bool CScheduleManager::CheckMasks(const MonTm& now, const CScheduleEntry& entry)
{
    using namespace trigger_field;
    if (now.tm_wday < 0 || now.tm_wday > 6 || now.tm_mon < 0 || now.tm_mon > 11 || now.tm_mday < 1 || now.tm_mday > 31)
        return false;
    return (entry.GetTriggerU8(kWeekdays) >> now.tm_wday & 1u) != 0 &&
           (entry.GetTriggerU16(kMonths) >> now.tm_mon & 1u) != 0 &&
           (entry.GetTriggerU32(kDaysOfMonth) >> (now.tm_mday - 1) & 1u) != 0;
}

bool CScheduleManager::ConditionHolds(const CScheduleEntry& entry, const MonTm& now)
{
    switch (entry.m_nTrigger) {
    case kTriggerTime:
        return CheckTime(now, entry) && CheckDate(now, entry) && CheckMasks(now, entry);
    case kTriggerInput: {
        const int nInput = entry.GetTriggerU8(trigger_field::kInput);
        if (nInput < 1 || nInput > kInputs)
            return false;
        const uint8_t nState = uint8_t(m_pLinks->GetInputs() >> (nInput - 1) & 1u);
        return nState >= entry.GetTriggerU8(trigger_field::kInputLow) &&
               nState <= entry.GetTriggerU8(trigger_field::kInputHigh);
    }
    case kTriggerFrequency: {
        const uint32_t n = entry.GetTriggerU32(trigger_field::kCount);
        return n != 0 && m_nPassCount % n == 0;
    }
    case kTriggerCounterDone: {
        const CCounter* pCounter = m_pLinks->GetCounter(entry.GetTriggerU8(trigger_field::kCounter));
        return pCounter != nullptr && pCounter->IsDone();
    }
    case kTriggerAlways:
        return true;
    case kTriggerCommTimeout:
        return m_nNoDataCount >= entry.GetTriggerU32(trigger_field::kCount);
    default:
        return false;
    }
}

void CScheduleManager::CheckScheduleEntry(CScheduleEntry& entry, const MonTm& now)
{
    if (!m_bRunning && entry.m_nOwner == kScheduleOwnerFile)
        return;   // a schedule file's entries act only while it runs
    const bool bCondition = ConditionHolds(entry, now);
    // The actions with an on and an off state.
    switch (entry.m_nAction) {
    case kActionMessage:
    case kActionReplaceAll:
        ActOnMessage(entry, bCondition);
        return;
    case kActionBlankAll:
        if (bCondition && !entry.m_bApplied)
            (void)m_pLinks->Playlist().RemoveAllEntries();
        entry.m_bApplied = bCondition;
        return;
    case kActionDim:
        if (bCondition && !entry.m_bApplied)
            m_pLinks->SetLightMode(entry.GetActionU8(action_field::kDimMode) != 0,
                                   entry.GetActionU8(action_field::kDimLevel));
        entry.m_bApplied = bCondition;   // clearing it leaves the light as it is
        return;
    case kActionOutput:
        entry.m_bApplied = bCondition;
        return;
    case kActionStandby:
        if (bCondition != (entry.m_bApplied != 0))
            m_pLinks->SetDisplayMode(bCondition ? STANDBY : NORMAL, 0);
        entry.m_bApplied = bCondition;
        return;
    default:
        break;
    }
    if (!bCondition)
        return;
    // The actions that act while the condition holds.
    switch (entry.m_nAction) {
    case kActionPoll: {
        const uint8_t nDevice = entry.GetActionU8(action_field::kPollDevice);
        const uint32_t nCanId = entry.GetActionU32(action_field::kPollCanId);
        if (nDevice == kPollDiagnostics)
            PollDiagnostics(nCanId);
        else
            m_pLinks->Poll(nDevice, nCanId, 0, 0);
        break;
    }
    case kActionLog: LogValue(entry.GetActionU32(action_field::kLogValue)); break;
    case kActionCounterIncrement:
    case kActionCounterStart:
    case kActionCounterStop:
    case kActionCounterSet: ActOnCounter(entry); break;
    case kActionThermalCheck: m_pLinks->CheckThermalBrightness(); break;
    case kActionDirectLight: m_pLinks->ReadDirectLight(); break;
    case kActionLinkPoll: m_nLinkState = uint8_t(m_pLinks->PollLink()); break;
    case kActionRouterAndDns:
        if (m_nLinkState == kLinkUp)
            KeepRouterAndDns();
        break;
    case kActionSntpPoll:
        if (m_nLinkState == kLinkUp)
            m_pLinks->PollSntp();
        break;
    case kActionDhcpRefresh:
        m_pLinks->RefreshDhcp();
        RemoveOwnEntry(entry);   // it runs once; entry is gone now
        break;
    case kActionSavePlaylist: {
        CPlaylistManager& playlist = m_pLinks->Playlist();
        if (playlist.PlaylistHasChanged())
            (void)playlist.ToFile(nullptr, 0);
        break;
    }
    case kActionAutoReboot: m_pLinks->CheckAutoReboot(now); break;
    default: break;   // no action, or one above 20
    }
}

void CScheduleManager::ActOnMessage(CScheduleEntry& entry, bool bCondition)
{
    CPlaylistManager& playlist = m_pLinks->Playlist();
    if (!bCondition) {
        // An entry that is already gone from the playlist counts as removed all the same.
        if (entry.m_bApplied)
            (void)playlist.RemoveEntry(entry.GetMessageName(), entry.GetActionU32(action_field::kPlaylistId), true);
        entry.m_bApplied = 0;
        return;
    }
    if (entry.m_bApplied)
        return;
    if (entry.m_nAction == kActionReplaceAll)
        (void)playlist.RemoveAllEntries();
    const uint32_t nId = playlist.InsertEntry(entry.GetMessageName(), entry.m_nOptions, kOwnerSchedule,
                                              entry.m_nPriority, entry.m_nInsertMode, entry.m_nPosition,
                                              entry.m_nPlayLimit, entry.m_nRotation, entry.m_nExpiry, nullptr);
    if (nId == 0) {
        m_bInsertionFailed = 1;   // tried again at the next pass while the condition holds
        return;
    }
    entry.SetActionU32(action_field::kPlaylistId, nId);
    entry.m_bApplied = 1;
}

void CScheduleManager::ActOnCounter(CScheduleEntry& entry)
{
    using namespace action_field;
    CCounter* pCounter = m_pLinks->GetCounter(entry.GetActionU8(kCounter));
    if (pCounter == nullptr)
        return;   // no such counter
    switch (entry.m_nAction) {
    case kActionCounterIncrement:
        // Counting every n passes starts with the catch-up of the time since the counter began.
        if (entry.m_nTrigger == kTriggerFrequency && !entry.m_bApplied) {
            entry.m_bApplied = 1;
            (void)pCounter->Init();
        }
        (void)pCounter->Increment();
        break;
    case kActionCounterStart: pCounter->Start(entry.GetActionU8(kCounterOption) != 0); break;
    case kActionCounterStop: pCounter->Stop(); break;
    case kActionCounterSet:
        if (!entry.m_bApplied) {
            (void)pCounter->Set(int32_t(entry.GetActionU32(kCounterStep)), int32_t(entry.GetActionU32(kCounterStart)),
                                int32_t(entry.GetActionU32(kCounterTarget)), entry.GetActionU8(kCounterFlags),
                                entry.GetActionU16(kCounterRtdOffset));
            entry.m_bApplied = 1;
        }
        break;
    default: break;
    }
}

void CScheduleManager::LogValue(uint32_t nWhich)
{
    char aText[kLogTextLength + 1];
    if (nWhich == kLogTemperature)
        std::snprintf(aText, sizeof aText, "%s:%i", "TEMP", m_pLinks->GetTemperature());
    else if (nWhich == kLogLight)
        std::snprintf(aText, sizeof aText, "%s:%i", "LIGHT", int(m_pLinks->GetLightLevel()));
    else
        return;
    (void)g_Log.AddEntry(logcode::kCondition, aText);
}

void CScheduleManager::KeepRouterAndDns(void)
{
    if (m_pLinks->IsRouterMode() && m_pLinks->PingRouter() == 0)
        (void)m_pLinks->GetRouterAddress();
    if (m_pLinks->IsDnsUpdateNeeded())
        (void)m_pLinks->UpdateDynDns();
}

void CScheduleManager::RemoveOwnEntry(const CScheduleEntry& entry)
{
    const int nIndex = m_Table.IndexOf(&entry);
    if (nIndex >= 0)
        (void)m_Table.RemoveEntry(uint8_t(nIndex));
}

void CScheduleManager::PollDiagnostics(uint32_t nCanId)
{
    WaitForDisplayDma();
    CDiagnostics& diagnostics = m_pLinks->Diagnostics();
    if (!diagnostics.CheckLock(CDiagnostics::kTypeSupplies) || !diagnostics.m_bCycleDone)
        return;
    diagnostics.m_nFace = 0;
    for (int nRound = 0; nRound < kMaxDiagnosticsRounds && !diagnostics.m_bResultsWritten; ++nRound) {
        mon_watchdog();
        if (!PollDiagnosticsFace(nCanId + diagnostics.m_nFace)) {
            EndWithSilentFace(diagnostics, 0);
            return;
        }
        // With two faces the second one's readings follow once the reference pass is done and
        // the first face's readings are in.
        if (diagnostics.m_nFaces == 2 && diagnostics.m_bAveragingDone && diagnostics.m_nFace != 0 &&
            !PollDiagnosticsFace(nCanId + diagnostics.m_nFace)) {
            EndWithSilentFace(diagnostics, 1);
            return;
        }
    }
    diagnostics.ResetDiagnostics();
}

bool CScheduleManager::PollDiagnosticsFace(uint32_t nCanId)
{
    CDiagnostics& diagnostics = m_pLinks->Diagnostics();
    for (int nTry = 0; nTry <= kSilentRetries; ++nTry) {
        const bool bRetry = nTry > 0;
        if (bRetry)
            (void)mon_enawatchdog(0);   // a retry's wait is not the thread's to kick
        diagnostics.m_bCycleDone = 0;
        m_pLinks->Poll(kPollDiagnostics, nCanId, 0, 0);
        for (ULONG nTick = 0; nTick < kReplyWaitTicks && !diagnostics.m_bCycleDone; ++nTick)
            (void)tx_thread_sleep(1);
        if (bRetry)
            (void)mon_enawatchdog(kWatchdogOn);
        if (diagnostics.m_bCycleDone)
            return true;
    }
    return false;
}

void CScheduleManager::CheckDailyFlash(const MonTm& now)
{
    if (now.tm_hour != kFlashCheckHour || now.tm_min != kFlashCheckMinute || now.tm_sec >= kFlashCheckSeconds)
        return;
    (void)mon_enawatchdog(0);   // a long flash operation
    const bool bDefragment = m_pLinks->FlashNeedsDefragment();
    (void)mon_enawatchdog(kWatchdogOn);
    if (bDefragment)
        m_pLinks->SetDisplayMode(DEFRAG, 0);   // the defragment screen restarts the controller
}
