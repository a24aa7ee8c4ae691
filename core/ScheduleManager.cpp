// The schedule manager: the built-in jobs, the schedule thread with its comm-loss and legibility
// rules, running and stopping schedule files, and the locked table calls.
#include "core/ScheduleManager.h"

#include <cstring>

#include "core/LogManager.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "display/Display.h"
#include "peripherals/Peripheral.h"
#include "platform/base/text_field.h"

namespace {

constexpr ULONG kPassFlag = 0x1;
constexpr ULONG kStackSize = 2048;
constexpr UINT kPriority = 14;
constexpr ULONG kTimerId = 12345;
constexpr ULONG kPassTicks = 50;   // half a second

// The CAN controller as the schedule thread starts it: controller 1, bit-rate code 6, a receive
// queue of 200 frames, and the driver's state block in the thread's frame (which never ends).
constexpr int kCanController = 1;
constexpr int kCanBitRate = 6;
constexpr int kCanQueueLength = 200;
constexpr size_t kCanWorkAreaSize = 64;
constexpr uint8_t kStartPollCommand = 2;   // the first poll of a node after start-up

// The controller's own periodic jobs that always run, in table order (every n passes).
struct BuiltInJob {
    uint8_t m_nAction;
    uint8_t m_nDevice;   // POLL only
    uint32_t m_nCanId;   // POLL only
    uint32_t m_nPasses;
};
const BuiltInJob kAlwaysJobs[] = {
    {kActionPoll, kPollTemperature, kCanIdTemperature, 10},
    {kActionPoll, kPollLight, kCanIdLight, 10},
    {kActionPoll, kPollGps, kCanIdGps, 20},
    {kActionPoll, kPollHumidity, kCanIdHumidity, 10},
    {kActionThermalCheck, 0, 0, 120},
    {kActionDirectLight, 0, 0, 10},
    {kActionLinkPoll, 0, 0, 3},
    {kActionAutoReboot, 0, 0, 110},
};
constexpr uint32_t kPassesPerSecond = 2;
constexpr uint32_t kRouterAndDnsPasses = 28800;   // 4 hours
constexpr uint32_t kDiagnosticsPasses = 40;       // 20 s
constexpr uint32_t kSntpPasses = 1;
// The sensor nodes' connection check, every minute. A node that answers every poll replies every
// other poll period at the slowest (a fresh reading skips the next poll): once in 20 passes, six
// times a minute, twice the three replies the check asks for, so a lost reply or two never
// drops a working node; a node that falls silent is found within two minutes.
constexpr uint32_t kConnectionCheckPasses = 120;

// The manager whose thread and timer run (Initialize sets it): RTOS entry arguments are 32 bits.
CScheduleManager* s_pThreadManager = nullptr;

void ScheduleThreadEntry(ULONG) { s_pThreadManager->ScheduleThreadProc(); }

CScheduleEntry BuiltInEntry(uint8_t nAction, uint32_t nPasses)
{
    CScheduleEntry entry;
    entry.m_nAction = nAction;
    entry.m_nTrigger = kTriggerFrequency;
    entry.m_nOwner = kScheduleOwnerController;
    entry.SetTriggerU32(trigger_field::kCount, nPasses);
    return entry;
}

CScheduleEntry BuiltInPoll(uint8_t nDevice, uint32_t nCanId, uint32_t nPasses)
{
    CScheduleEntry entry = BuiltInEntry(kActionPoll, nPasses);
    entry.SetActionU8(action_field::kPollDevice, nDevice);
    entry.SetActionU32(action_field::kPollCanId, nCanId);
    return entry;
}

void CountUp(uint16_t& nCounter)
{
    if (nCounter < UINT16_MAX)
        ++nCounter;
}

// A rule's threshold of failed pixels: p percent of nPixels, at least one pixel (a threshold of
// 0 would be reached by a faultless face).
uint64_t ErrorThreshold(uint64_t nPixels, uint32_t nPercent)
{
    const uint64_t nThreshold = nPixels * nPercent / 100u;
    return nThreshold == 0 ? 1 : nThreshold;
}

}  // namespace

void schedule_timer_expiration_callback(ULONG)
{
    if (s_pThreadManager != nullptr)
        (void)tx_event_flags_set(&s_pThreadManager->m_EventFlags, kPassFlag, TX_OR);
}

CScheduleManager::CScheduleManager()
    : CJ4XMLParser(true), m_pLinks(&ControllerScheduleLinks()), m_Table(kScheduleCapacity)
{
}

// ---- Start ----

int CScheduleManager::Initialize(void)
{
    AddBuiltInEntries();
    return StartThread();
}

void CScheduleManager::AddBuiltInEntries(void)
{
    for (const BuiltInJob& job : kAlwaysJobs)
        (void)AddEntry(job.m_nAction == kActionPoll ? BuiltInPoll(job.m_nDevice, job.m_nCanId, job.m_nPasses)
                                                    : BuiltInEntry(job.m_nAction, job.m_nPasses));
    // The save interval in passes; 0 never acts (no pass count is a multiple of 0).
    const uint32_t nSaveSeconds = m_pLinks->Playlist().GetSaveInterval();
    const uint32_t nSavePasses = nSaveSeconds > UINT32_MAX / kPassesPerSecond ? UINT32_MAX : nSaveSeconds * kPassesPerSecond;
    (void)AddEntry(BuiltInEntry(kActionSavePlaylist, nSavePasses));
    if (m_pLinks->HasDynDnsAccount())
        (void)AddEntry(BuiltInEntry(kActionRouterAndDns, kRouterAndDnsPasses));
    if (m_pLinks->HasDiagnosticsNode())
        (void)AddEntry(BuiltInPoll(kPollDiagnostics, kCanIdDiagnostics, kDiagnosticsPasses));
    if (m_pLinks->IsSntpOn()) {
        if (m_pLinks->HasTimeServer())
            (void)AddEntry(BuiltInEntry(kActionSntpPoll, kSntpPasses));
        else if (m_pLinks->GetClockSource() == CClock::kSourceSntp)
            (void)g_Log.AddEntry(logcode::kNameServers, "Missing NTP Server Address");
    }
}

int CScheduleManager::StartThread(void)
{
    s_pThreadManager = this;
    if (tx_event_flags_create(&m_EventFlags, "SCHEDULE_EVENT_FLAGS") != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_event_flags_create SCHEDULE ERROR");
        return 0;
    }
    VOID* pStack = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pStack, kStackSize, TX_NO_WAIT) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_byte_allocate SCHEDULE ERROR");
        return 0;
    }
    if (tx_thread_create(&m_Thread, "Schedule Task", ScheduleThreadEntry, 0, pStack, kStackSize, kPriority,
                         kPriority, TX_NO_TIME_SLICE, TX_AUTO_START) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_thread_create SCHEDULE ERROR");
        return 0;
    }
    if (tx_timer_create(&m_Timer, "Schedule Timer", schedule_timer_expiration_callback, kTimerId, kPassTicks,
                        kPassTicks, TX_AUTO_ACTIVATE) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_timer_create SCHEDULE ERROR");
        return 0;
    }
    return 1;
}

// ---- The schedule thread ----

void CScheduleManager::ScheduleThreadProc(void)
{
    m_pLinks->InitClock();
    uint8_t aCanWorkArea[kCanWorkAreaSize] = {};
    (void)mon_caninit(kCanController, kCanBitRate, kCanQueueLength, aCanWorkArea);
    // The clock's first GPS poll waits for CAN, which is up only now.
    const uint8_t nSource = m_pLinks->GetClockSource();
    if (nSource == CClock::kSourceAutomatic || nSource == CClock::kSourceGps || nSource == CClock::kSourceSntp)
        m_pLinks->Poll(kPollGps, kCanIdGps, 0, 0);
    m_pLinks->Poll(kPollLight, kCanIdLight, kStartPollCommand, 0);
    m_pLinks->Poll(kPollTemperature, kCanIdTemperature, kStartPollCommand, 0);
    m_pLinks->ReadDirectLight();
    for (;;) {
        ULONG nActual = 0;
        if (tx_event_flags_get(&m_EventFlags, kPassFlag, TX_OR_CLEAR, &nActual, TX_WAIT_FOREVER) != TX_SUCCESS) {
            (void)tx_thread_sleep(kPassTicks);   // no flags to wait on: keep the pace, not the CPU
            continue;
        }
        m_pLinks->Heartbeat();
        CheckCommLossAndLegibility();
        (void)CheckSchedule();
    }
}

void CScheduleManager::CheckCommLossAndLegibility(void)
{
    if (m_pLinks->TakePacketReceived()) {
        m_nTimerBlank = 0;
        m_nTimerReset = 0;
    } else {
        CountUp(m_nTimerBlank);
        CountUp(m_nTimerReset);
    }
    if (m_pLinks->GetDisplayMode() == PIXEL_TEST)
        return;
    if (m_pLinks->IsMessageShown() && is_comm_lost()) {
        (void)g_Log.AddEntry(logcode::kCondition, "COMM LOSS BLANKING SIGN");
        mon_printf("blanking sign due to comm loss\r\n");
        do_blank_sign();
        m_nTimerBlank = 0;
    }
    if (is_comm_loss_reset_required()) {
        (void)g_Log.AddEntry(logcode::kRestart, "COMM LOSS RESET");
        mon_printf("resetting sign due to comm loss\r\n");
        do_reset();
    }
    if (m_pLinks->IsMessageShown() && is_legibility_blank_needed()) {
        (void)g_Log.AddEntry(logcode::kCondition, "LEGIBILITY THRESHOLD BLANKING SIGN");
        mon_printf("blanking due to legibility\r\n");
        do_blank_sign();
    }
}

bool CScheduleManager::is_comm_lost(void) const
{
    return m_nTimeoutBlank != kCommLossOff && m_nTimerBlank > m_nTimeoutBlank;
}

bool CScheduleManager::is_comm_loss_reset_required(void) const
{
    return m_nTimeoutReset != kCommLossOff && m_nTimerReset > m_nTimeoutReset;
}

bool CScheduleManager::is_legibility_blank_needed(void)
{
    if (!m_bLegibilityEnabled)
        return false;
    constexpr uint8_t kFaces = 2;   // the module diagnostics' primary and mirror surfaces
    for (uint8_t nFace = 0; nFace < kFaces; ++nFace)
        if (IsFaceIllegible(nFace, m_nLegibilityPercentage))
            return true;
    for (uint8_t nFace = 0; nFace < kFaces; ++nFace)
        if (IsModuleIllegible(nFace, m_nLegibilityPercentage))
            return true;
    return false;
}

bool CScheduleManager::IsFaceIllegible(uint8_t nFace, uint32_t nPercent)
{
    ScheduleFaceErrors face;
    if (!m_pLinks->GetFaceErrors(nFace, face))
        return false;
    const uint64_t nPixels = uint64_t(face.m_nRows) * face.m_nColumns;
    return nPixels != 0 && face.m_nErrors >= ErrorThreshold(nPixels, nPercent);
}

bool CScheduleManager::IsModuleIllegible(uint8_t nFace, uint32_t nPercent)
{
    ScheduleFaceErrors face;
    if (!m_pLinks->GetFaceErrors(nFace, face) || face.m_nModuleRows == 0 || face.m_nModuleColumns == 0)
        return false;
    const uint32_t nModuleRows = face.m_nRows / face.m_nModuleRows;
    const uint32_t nModuleColumns = face.m_nColumns / face.m_nModuleColumns;
    const uint64_t nThreshold = ErrorThreshold(uint64_t(face.m_nModuleRows) * face.m_nModuleColumns, nPercent);
    for (uint32_t r = 0; r < nModuleRows; ++r)
        for (uint32_t c = 0; c < nModuleColumns; ++c)
            if (m_pLinks->CountAreaErrors(nFace, r * face.m_nModuleRows, c * face.m_nModuleColumns,
                                          face.m_nModuleRows, face.m_nModuleColumns) >= nThreshold)
                return true;
    return false;
}

void CScheduleManager::do_blank_sign(void)
{
    (void)m_pLinks->Playlist().RemoveAllEntries();
    if (m_bRunning) {
        (void)StopSchedule();
        m_pLinks->SaveSystemState();
    }
}

void CScheduleManager::do_reset(void) { m_pLinks->ResetController(); }

// ---- Running and stopping schedule files ----

int CScheduleManager::RunSchedule(const char* pName)
{
    if (pName == nullptr)
        return 0;
    // The name may be the running one's, which stopping clears.
    char aName[CScheduleEntry::kNameLength + 1];
    (void)CopyTextField(aName, pName);
    CMutexLock lock(m_Mutex);
    (void)StopSchedule();
    const uint8_t nKept = m_Table.GetSize();
    m_nEntriesBeforeRead = nKept;
    const int nRead = FromFile(aName);
    m_nEntriesBeforeRead = kScheduleCapacity;
    if (nRead == 0) {
        (void)m_Table.RemoveFrom(nKept);   // entries the failed read added before it failed
        return 0;
    }
    m_nScheduleTime = m_pLinks->GetUtcTime();
    std::memcpy(m_szRunning, aName, sizeof m_szRunning);
    m_bRunning = 1;
    (void)g_Log.AddEntry(logcode::kMessageShown, m_szRunning);
    return 1;
}

int CScheduleManager::RunOLDZ40Schedule(const char* pName)
{
    if (pName == nullptr)
        return 0;
    (void)StopSchedule();
    return 0;
}

int CScheduleManager::StopSchedule(void)
{
    CMutexLock lock(m_Mutex);
    m_bRunning = 0;
    if (m_szRunning[0] != '\0') {
        (void)g_Log.AddEntry(logcode::kMessageRemoved, m_szRunning);
        m_nScheduleTime = m_pLinks->GetUtcTime();
    }
    std::memset(m_szRunning, 0, sizeof m_szRunning);
    (void)m_Table.RemoveAllOwnerEntries(kScheduleOwnerFile);
    RemoveScheduleMessages();
    m_bInsertionFailed = 0;
    return 1;
}

void CScheduleManager::RemoveScheduleMessages(void)
{
    CPlaylistManager& playlist = m_pLinks->Playlist();
    playlist.Lock();
    int nCount = 0;
    while (playlist.GetEntry(nCount) != nullptr)
        ++nCount;
    // From the end, and the rotating message last: a removal moves only the entries after it.
    for (int i = nCount; i >= 0; --i) {
        const int nIndex = i == nCount ? kRotatingMessageIndex : i;
        const CPlaylistEntry* pEntry = playlist.GetEntry(nIndex);
        if (pEntry == nullptr || pEntry->m_nOwner != kOwnerSchedule)
            continue;
        char aName[kPlaylistNameLength + 1];
        std::memcpy(aName, pEntry->m_szName, sizeof aName);
        (void)playlist.RemoveEntry(aName, pEntry->m_nId, true);
    }
    playlist.Unlock();
}

// ---- The table under the lock ----

int CScheduleManager::AddEntry(const CScheduleEntry& entry)
{
    CMutexLock lock(m_Mutex);
    return m_Table.InsertEntry(m_Table.GetSize(), entry);
}

int CScheduleManager::GetEntry(int nIndex, CScheduleEntry& entry)
{
    CMutexLock lock(m_Mutex);
    const CScheduleEntry* pEntry = nIndex >= 0 && nIndex < kScheduleCapacity ? m_Table.GetEntry(uint8_t(nIndex)) : nullptr;
    if (pEntry == nullptr)
        return 0;
    entry = *pEntry;
    return 1;
}

int CScheduleManager::RemoveEntry(int nIndex)
{
    CMutexLock lock(m_Mutex);
    return nIndex >= 0 && nIndex < kScheduleCapacity ? m_Table.RemoveEntry(uint8_t(nIndex)) : 0;
}

int CScheduleManager::GetSize(void)
{
    CMutexLock lock(m_Mutex);
    return m_Table.GetSize();
}

void CScheduleManager::Lock(void) { (void)tx_mutex_get(&m_Mutex, TX_WAIT_FOREVER); }
void CScheduleManager::Unlock(void) { (void)tx_mutex_put(&m_Mutex); }

int CScheduleManager::FromFile(const char* pName)
{
    CMutexLock lock(m_Mutex);
    return CJ4XMLParser::FromFile(pName);
}

int CScheduleManager::ToFile(const char* pName, uint32_t nSize)
{
    CMutexLock lock(m_Mutex);
    return CJ4XMLParser::ToFile(pName, nSize);
}

// ---- One pass ----

int CScheduleManager::CheckSchedule(void)
{
    CMutexLock lock(m_Mutex);
    MonTm now = {};
    if (m_pLinks->GetLocalTime(now))
        m_PassTime = now;
    CheckDailyFlash(m_PassTime);
    ++m_nPassCount;
    if (m_pLinks->TakeDataReceived())
        m_nNoDataCount = 0;
    else
        CountUp(m_nNoDataCount);
    // Before the entries: this pass's derating step and LOG actions see a silent node as silent.
    if (m_nPassCount % kConnectionCheckPasses == 0)
        m_pLinks->CheckNodeConnections();
    for (uint8_t i = 0; i < m_Table.GetSize();) {
        CScheduleEntry* pEntry = m_Table.GetEntry(i);
        CheckScheduleEntry(*pEntry, m_PassTime);
        if (m_Table.GetEntry(i) == pEntry)   // else it removed itself and the next one moved up
            ++i;
    }
    return 1;
}

// ---- Settings ----

void CScheduleManager::SetCommLossLimits(uint16_t nBlankPasses, uint16_t nResetPasses)
{
    m_nTimeoutBlank = nBlankPasses;
    m_nTimeoutReset = nResetPasses;
}

void CScheduleManager::SetLegibilityPercentage(uint8_t nPercent)
{
    m_nLegibilityPercentage = nPercent > kMaxLegibilityPercentage ? kMaxLegibilityPercentage : nPercent;
    m_bLegibilityEnabled = 1;
}
