// The event log: the level mask, the pending entry, and LOG.XML's in-place writer with its wrap.
#include "core/LogManager.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/globals.h"
#include "core/monlib.h"
#include "platform/base/text_field.h"

namespace {

constexpr char kLogName[] = "LOG.XML";
constexpr char kLogFlags[] = "i";
constexpr char kStartLine[] = "<LOG>\r\n";
constexpr uint8_t kErased = 0xFF;
// The longest entry line: the markup and a text of 110 characters escaped six bytes each.
constexpr uint32_t kLineSize = 64 + 6 * kLogTextLength;

uint32_t EffectiveLogSize(uint32_t nSize)
{
    if (nSize == 0)
        return kDefaultLogSize;
    return nSize < kMinLogSize ? kMinLogSize : nSize;
}

int Append(const char* pName, const char* pData, uint32_t nLength)
{
    return mon_tfsipmod(pName, pData, -1, int(nLength));
}

// The log's text: the file's data up to its last written (not erased) byte. Returns null when the
// file is missing or cannot be read; nUsed is then 0.
std::unique_ptr<char[]> ReadLogText(const char* pName, uint32_t& nUsed)
{
    nUsed = 0;
    TFILE* pHdr = mon_tfsstat(pName);
    if (pHdr == nullptr)
        return nullptr;
    const uint32_t nDataSize = TfsDataSize(pHdr);
    std::unique_ptr<char[]> pText(new (std::nothrow) char[nDataSize + 1]);
    if (pText == nullptr)
        return nullptr;
    const int nRead = mon_tfsopen(pName, TFS_COPY, pText.get());
    if (nRead < 0)
        return nullptr;
    nUsed = uint32_t(nRead) < nDataSize ? uint32_t(nRead) : nDataSize;
    while (nUsed > 0 && uint8_t(pText[nUsed - 1]) == kErased)
        --nUsed;
    return pText;
}

}  // namespace

bool CLogManager::CheckLevel(uint8_t nCode) const
{
    if (m_nLevelMask == 0)
        return false;
    if (m_nLevelMask == kLogAllCodes)
        return true;
    using namespace logcode;
    if ((m_nLevelMask & kLogLevelSystem) && (nCode == kReset || nCode == kRestart || nCode == kTemperature ||
                                             nCode == kResourceError || nCode == kDefrag || nCode == kReserved22))
        return true;
    if ((m_nLevelMask & kLogLevelNetwork) && nCode >= kDhcp && nCode <= kNetworkError)
        return true;
    if ((m_nLevelMask & kLogLevelEvents) && nCode >= kUnreadableFile && nCode <= kResourceError)
        return true;
    return (m_nLevelMask & kLogLevelFlash) && nCode == kFlashWriteError;
}

uint32_t CLogManager::AddEntry(uint8_t nCode, const char* pText)
{
    CMutexLock lock(m_Mutex);
    m_Pending.m_nCode = nCode;
    if (!CheckLevel(nCode))
        return 0;
    (void)CopyTextField(m_Pending.m_szText, pText);
    m_Pending.m_nTime = g_Peripheral.m_Clock.GetLocalTime(false);
    (void)ToFile(kLogName, m_nMaxLogSize);
    return 1;
}

int CLogManager::ClearLog(void)
{
    CMutexLock lock(m_Mutex);
    (void)mon_tfsunlink(kLogName);
    return 1;
}

uint8_t CLogManager::GetPerLog(void)
{
    CMutexLock lock(m_Mutex);
    if (m_nMaxLogSize == 0)
        return 0;
    uint32_t nUsed = 0;
    if (ReadLogText(kLogName, nUsed) == nullptr)
        return 0;
    const uint32_t nPercent = nUsed / (EffectiveLogSize(m_nMaxLogSize) / 100);
    return uint8_t(nPercent > 255 ? 255 : nPercent);
}

int CLogManager::AppendEntryLine(const char* pName, uint32_t nTime, uint8_t nCode, const char* pText)
{
    char aLine[kLineSize];
    CXmlWriter line(aLine, sizeof aLine);
    // The time is written as the board's %i writes it: signed.
    line.Format("<%s %s=\"%i\" %s=\"%i\" %s=\"", "ENT", "sec", int32_t(nTime), "code", int(nCode), "ds");
    line.Escaped(pText, kLogTextLength);
    line.Format("\"/>\r\n");
    return Append(pName, line.Text(), line.Length());
}

int CLogManager::WriteDocument(const char* pName, uint32_t nSize)
{
    CMutexLock lock(m_Mutex);   // also when reached through ToFile: the pending entry is shared
    nSize = EffectiveLogSize(nSize);
    TFILE* pHdr = mon_tfsstat(pName);
    int nStatus = TFS_OKAY;
    if (pHdr == nullptr || TfsDataSize(pHdr) != nSize) {
        if (mon_tfsadd(pName, nullptr, kLogFlags, nullptr, int(nSize)) != TFS_OKAY)
            return 0;
        nStatus = Append(pName, kStartLine, sizeof kStartLine - 1);
        if (nStatus == TFS_OKAY)
            nStatus = AppendEntryLine(pName, m_Pending.m_nTime, logcode::kLogCreated, kLogName);
    }
    if (nStatus == TFS_OKAY)
        nStatus = AppendEntryLine(pName, m_Pending.m_nTime, m_Pending.m_nCode, m_Pending.m_szText);
    if (nStatus == TFS_OKAY)
        return 1;
    if (nStatus == TFSERR_WRITEMAX)
        return Wrap(pName, nSize);
    // Another failure loses this entry only; a file that can no longer be appended to (replaced
    // by one without the in-place flag) is deleted, so the next entry creates the log again.
    pHdr = mon_tfsstat(pName);
    if (pHdr != nullptr && (pHdr->flags & TFS_IPMOD) == 0)
        (void)mon_tfsunlink(pName);
    return 0;
}

int CLogManager::Wrap(const char* pName, uint32_t nSize)
{
    uint32_t nUsed = 0;
    std::unique_ptr<char[]> pOld = ReadLogText(pName, nUsed);
    if (mon_tfsadd(pName, nullptr, kLogFlags, nullptr, int(nSize)) != TFS_OKAY)
        return 0;
    int nStatus = Append(pName, kStartLine, sizeof kStartLine - 1);
    // The kept text starts at the first line that begins at or after two thirds of the file.
    // Values are escaped, so every '<' begins a line; without one nothing old is kept.
    for (uint32_t i = uint32_t(uint64_t(nSize) * 2 / 3); pOld != nullptr && i < nUsed; ++i) {
        if (pOld[i] == '<') {
            if (nStatus == TFS_OKAY)
                nStatus = Append(pName, &pOld[i], nUsed - i);
            break;
        }
    }
    if (nStatus == TFS_OKAY)
        nStatus = AppendEntryLine(pName, m_Pending.m_nTime, logcode::kLogWrapped, kLogName);
    if (nStatus == TFS_OKAY)
        nStatus = AppendEntryLine(pName, m_Pending.m_nTime, m_Pending.m_nCode, m_Pending.m_szText);
    return nStatus == TFS_OKAY ? 1 : 0;
}
