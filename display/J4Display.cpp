// The controller display: message loading from the playlist and the flash, fonts, frame
// selection by a protocol command, and the automatic restart.
#include "display/J4Display.h"

#include <cstring>

#include "core/J4XMLParser.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "peripherals/DAYNUM.h"

namespace {
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kResetWindowSeconds = 60;     // the reset minute after the reset time
constexpr ULONG kAutoResetDelayTicks = 200;      // lets the log entry reach the flash
constexpr int kAutoRestartReason = 1;
constexpr uint8_t kSelectPriority = 1;
constexpr uint8_t kSelectPlayLimit = 1;
constexpr uint8_t kSelectClearPlaylist = 1;      // SelectFrame's mode that empties the playlist
constexpr const char kControlCodeSuffix[] = ".OMS";

// A ".OMS" file holds a legacy control-code message (the suffix in upper case only).
bool IsControlCodeName(const char* pName)
{
    const size_t nLength = std::strlen(pName);
    const size_t nSuffix = sizeof(kControlCodeSuffix) - 1;
    return nLength >= nSuffix && std::strcmp(pName + nLength - nSuffix, kControlCodeSuffix) == 0;
}

bool IsEmpty(const char* pName) { return pName == nullptr || pName[0] == '\0'; }

// The reset day number (days since the start), or -1 when now is not within a reset minute.
int32_t AutoResetDay(const MonTm& start, int32_t nPeriod, const MonTm& now)
{
    if (nPeriod < 0 || start.tm_min < 0 || start.tm_hour < 0 || start.tm_mday < 0 || start.tm_mon < 0 ||
        start.tm_year < 0)
        return -1;
    // Both are taken as the same kind of time: the reset follows the wall clock.
    MonTm startTime = start, nowTime = now;
    startTime.tm_isdst = 0;
    nowTime.tm_isdst = 0;
    startTime.tm_sec = 0;
    uint32_t nStart = 0, nNow = 0;
    if (tm_to_seconds(&startTime, &nStart) == 0 || tm_to_seconds(&nowTime, &nNow) == 0 || nNow < nStart)
        return -1;
    const uint32_t d = nNow - nStart;
    if (d % kSecondsPerDay > kResetWindowSeconds)
        return -1;
    const uint32_t nDay = d / kSecondsPerDay;
    // A period of 0 makes only the start day a reset day.
    if (nPeriod == 0 ? nDay != 0 : nDay % uint32_t(nPeriod) != 0)
        return -1;
    return int32_t(nDay);
}
}  // namespace

CJ4Display::CJ4Display() : CDisplay(64, 256)
{
    m_AutoResetTime = MonTm{0, -1, -1, -1, -1, -1, 0, 0, 0};
}

void CJ4Display::LockMessages(void) { (void)tx_mutex_get(&m_MessagesMutex, TX_WAIT_FOREVER); }

void CJ4Display::UnlockMessages(void) { (void)tx_mutex_put(&m_MessagesMutex); }

CZelphFont* CJ4Display::GetZelphFont(const char* pName) { return m_FontManager.GetZelphFont(pName); }

long CJ4Display::ReadMessageFile(const char* pName, char* pBuffer, unsigned long nCapacity)
{
    const TFILE* pFile = mon_tfsstat(pName);
    if (pFile == nullptr)
        return -1;
    // The copy is as long as the uncompressed data: refuse it before it can pass the buffer.
    if (TfsUncompressedSize(pFile) > nCapacity)
        return -2;
    const int nCopied = mon_tfsopen(pName, TFS_COPY, pBuffer);
    return nCopied < 0 ? -2 : long(nCopied);
}

int CJ4Display::LoadNextMessage(void)
{
    // A new message counts its frames from 0; a selected frame's number is kept by the display
    // thread across this load.
    m_nFrameNumber = 0;
    // Outputs the previous message asked for are released; the next one's requests come with
    // its attachment below.
    g_Peripheral.m_IOManager.ClearPorts();
    uint32_t nId = 0;
    char szName[kMessageNameSize] = {};
    // Taken before the check: an empty playlist names nothing (empty name, id 0), not the
    // message it played last.
    const int bFound = g_PlaylistManager.GetNext(szName, &nId);
    std::memcpy(m_szCurrentMessageName, szName, sizeof(szName));
    m_nCurrentEntryId = nId;
    if (bFound == 0)
        return 0;

    LockMessages();
    char* pBuffer = reinterpret_cast<char*>(gpbuffer3);
    const long nLength = ReadMessageFile(szName, pBuffer, kBuffer3Size);
    int nAttached = 0;
    if (nLength >= 0) {
        m_bControlCodeMessage = IsControlCodeName(szName) ? 1 : 0;
        CParseBufferLock scratch;   // the images are unpacked in the shared parse buffer
        nAttached = SetBuffer(pBuffer, static_cast<unsigned long>(nLength), kBuffer3Size,
                              reinterpret_cast<char*>(gpbuffer2), kBuffer2Size, m_bControlCodeMessage != 0);
    }
    if (nAttached == 0) {
        m_nMessageLength = 0;
        (void)g_PlaylistManager.RemoveEntry(szName, nId, true);
        (void)g_Log.AddEntry(nLength == -1 ? logcode::kMissingFile : logcode::kUnreadableFile, szName);
    } else {
        m_nMessageLength = static_cast<unsigned long>(nLength);
    }
    UnlockMessages();
    return nAttached;
}

int CJ4Display::SelectFrame(unsigned short n, unsigned char nMode, const char* pName)
{
    if (n == 0)
        return kSelectNoFrame;   // frame numbers start at 1
    LockMessages();
    int nResult = kSelectDone;
    if (IsEmpty(pName)) {
        if (mon_tfsstat(m_szCurrentMessageName) == nullptr || m_nMessageLength == 0) {
            nResult = kSelectFileFailure;
        } else if (SetFrame(reinterpret_cast<const char*>(gpbuffer3), m_nMessageLength, n) == 0) {
            nResult = kSelectNoFrame;
        } else {
            if (nMode == kSelectClearPlaylist) {
                g_PlaylistManager.Lock();
                for (int i = 0; const CPlaylistEntry* pEntry = g_PlaylistManager.GetEntry(i);) {
                    if (pEntry->m_nId != m_nCurrentEntryId) {
                        char szName[kMessageNameSize];
                        std::memcpy(szName, pEntry->m_szName, sizeof(szName));
                        (void)g_PlaylistManager.RemoveEntry(szName, pEntry->m_nId, true);
                    } else {
                        ++i;
                    }
                }
                g_PlaylistManager.Unlock();
                (void)g_ScheduleManager.StopSchedule();
            }
            m_bLoadRequest = 1;
            m_nFrameNumber = n;
        }
        UnlockMessages();
        return nResult;
    }

    // The frame is looked for first, so a selection that fails leaves the playlist alone.
    char* pCopy = reinterpret_cast<char*>(gpbuffer2);
    {
        CParseBufferLock scratch;
        const long nLength = ReadMessageFile(pName, pCopy, kBuffer2Size);
        if (nLength < 0)
            nResult = kSelectFileFailure;
        else if (SetFrame(pCopy, static_cast<unsigned long>(nLength), n) == 0)
            nResult = kSelectNoFrame;
        else
            (void)SetFrame(nullptr, 0, 0);   // found: not to be used before this file is loaded
    }
    if (nResult == kSelectDone) {
        if (nMode == kSelectClearPlaylist) {
            (void)g_PlaylistManager.RemoveAllEntries();
            (void)g_ScheduleManager.StopSchedule();
        } else if (m_nSelectedEntryId != 0) {
            // Id 0 would remove every entry of that name, the user's own ones too.
            (void)g_PlaylistManager.RemoveEntry(pName, m_nSelectedEntryId, true);
            m_nSelectedEntryId = 0;
        }
        const uint32_t nId = g_PlaylistManager.InsertEntry(pName, 0, 0, kSelectPriority, kInsertNow, 0,
                                                           kSelectPlayLimit, 0, 0, nullptr);
        if (nId == 0) {
            nResult = kSelectFileFailure;
        } else {
            {
                // The insertion ended the old selection: publish the new one again.
                CParseBufferLock scratch;
                const long nLength = ReadMessageFile(pName, pCopy, kBuffer2Size);
                if (nLength < 0)
                    nResult = kSelectFileFailure;   // the file went while it was inserted
                else if (SetFrame(pCopy, static_cast<unsigned long>(nLength), n) == 0)
                    nResult = kSelectNoFrame;       // it was replaced by a shorter one meanwhile
            }
            if (nResult != kSelectDone) {
                (void)g_PlaylistManager.RemoveEntry(pName, nId, true);
            } else {
                m_nSelectedEntryId = nId;
                m_bLoadRequest = 1;
                m_bFrameFreeze = 1;
                m_nFrameNumber = n;   // the display thread keeps it across the load
                (void)UseCurrentMessageName(pName);
            }
        }
    }
    UnlockMessages();
    return nResult;
}

void CJ4Display::SetAutoReset(const MonTm& start, int32_t nPeriodDays)
{
    m_AutoResetTime = start;
    m_AutoResetTime.tm_isdst = 0;
    m_nAutoResetPeriod = nPeriodDays;
    m_nLastAutoResetDay = -1;
}

bool CJ4Display::IsAutoRebootDue(const MonTm& now) const
{
    const int32_t nDay = AutoResetDay(m_AutoResetTime, m_nAutoResetPeriod, now);
    return nDay >= 0 && nDay != m_nLastAutoResetDay;
}

void CJ4Display::CheckAutoReboot(const MonTm& now)
{
    if (!IsAutoRebootDue(now))
        return;
    // Once per reset day: the checks come every 55 s within a 61 s window, and a controller that
    // restarted within the window must not restart again (its uptime is shorter than the window).
    m_nLastAutoResetDay = AutoResetDay(m_AutoResetTime, m_nAutoResetPeriod, now);
    if (tx_time_get() <= (kResetWindowSeconds + 1) * TX_TIMER_TICKS_PER_SECOND)
        return;
    (void)g_Log.AddEntry(logcode::kRestart, "AUTO RESET TRIGGERED");
    (void)tx_thread_sleep(kAutoResetDelayTicks);
    mon_restart(kAutoRestartReason);
}
