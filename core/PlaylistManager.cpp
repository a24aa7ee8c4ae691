// The playlist manager: insertion, the choice of the next message by priority, rotation, play
// limit and expiry, removal with its options, moves, and when PLAYLIST.XML is rewritten.
#include "core/PlaylistManager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/LogManager.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/base/text_field.h"

namespace {

constexpr size_t kExtensionLength = 4;

// An entry needs a name, and one that could name a file.
bool IsAcceptableName(const char* pName)
{
    return pName != nullptr && pName[0] != '\0' && IsSafeFileName(pName);
}

// Only message files are deleted with their entry: a file of another kind (the configuration,
// the firmware image, a font) is never deleted through the playlist.
bool IsMessageFile(const char* pName)
{
    static const char* const kExtensions[] = {".J4M", ".OMS"};
    const size_t nLength = std::strlen(pName);
    if (nLength < kExtensionLength)
        return false;
    for (const char* pExtension : kExtensions) {
        size_t i = 0;
        while (i < kExtensionLength &&
               std::toupper(uint8_t(pName[nLength - kExtensionLength + i])) == pExtension[i])
            ++i;
        if (i == kExtensionLength)
            return true;
    }
    return false;
}

// Volatile by name, or by the flag of the file's header; a missing file is not volatile.
bool IsVolatileFile(const char* pName)
{
    if (IsVolatileName(pName))
        return true;
    TFILE* pHdr = pName != nullptr ? mon_tfsstat(pName) : nullptr;
    return pHdr != nullptr && (pHdr->flags & TFS_VOLATILE) != 0;
}

}  // namespace

CPlaylistManager::CPlaylistManager()
    : CJ4XMLParser(true), m_Table(kPlaylistCapacity), m_pLinks(&ControllerPlaylistLinks())
{
}

void CPlaylistManager::Lock(void) { (void)tx_mutex_get(&m_Mutex, TX_WAIT_FOREVER); }
void CPlaylistManager::Unlock(void) { (void)tx_mutex_put(&m_Mutex); }

int CPlaylistManager::FromFile(const char* pName)
{
    CMutexLock lock(m_Mutex);
    return CJ4XMLParser::FromFile(pName);
}

int CPlaylistManager::ToFile(const char* pName, uint32_t nSize)
{
    CMutexLock lock(m_Mutex);
    return CJ4XMLParser::ToFile(pName, nSize);
}

uint8_t CPlaylistManager::PlaylistHasChanged(void)
{
    CMutexLock lock(m_Mutex);
    const bool bChanged = m_Table.PlaylistHasChanged() != 0 || m_bRotatingChanged;
    m_bRotatingChanged = false;
    return bChanged ? 1 : 0;
}

uint32_t CPlaylistManager::InsertEntry(const char* pName, uint8_t nOptions, uint8_t nOwner,
                                       uint8_t nPriority, uint8_t nMode, uint8_t nPosition,
                                       uint8_t nPlayLimit, uint8_t nRotation, uint32_t nExpiry,
                                       uint8_t* pFailure)
{
    CMutexLock lock(m_Mutex);
    // The exact name must exist: a name that is only the beginning of a file's name would be
    // accepted and then fail at every play.
    bool bVolatile = IsVolatileName(pName);
    TFILE* pHdr = IsAcceptableName(pName) && !bVolatile ? mon_tfsstat(pName) : nullptr;
    if (!IsAcceptableName(pName) || (!bVolatile && pHdr == nullptr)) {
        if (pFailure != nullptr)
            *pFailure = kInsertFailNoFile;
        return 0;
    }
    bVolatile = bVolatile || (pHdr->flags & TFS_VOLATILE) != 0;

    CPlaylistEntry entry;
    entry.SetName(pName);
    entry.m_nPriority = nPriority;
    entry.m_nOwner = nOwner;
    entry.m_nPlayLimit = nPlayLimit;
    entry.m_nOptions = nOptions;
    entry.m_nId = NewId();
    entry.m_nExpiry = ExpiryFromNow(nExpiry);

    if (nRotation != 0) {
        // The one in use is replaced: its file is kept and nothing is logged.
        if (m_Rotating.m_bInUse)
            ForgetPriority(m_Rotating.m_nPriority);
        entry.m_nRotation = nRotation;
        m_Rotating = entry;
        m_Rotating.m_bInUse = 1;
        m_nPlaysSinceRotation = nRotation;   // due at the next GetNext
        m_bRotatingChanged = true;
    } else {
        uint8_t nAt = nPosition;
        if (nMode == kInsertAppend)
            nAt = m_Table.GetSize();
        else if (nMode == kInsertNext || nMode == kInsertNow)
            nAt = m_nCurrent;
        const int nInserted = m_Table.InsertEntry(nAt, entry);
        if (nMode == kInsertNow)
            m_pLinks->PlaylistChange();
        if (!nInserted) {
            if (pFailure != nullptr)
                *pFailure = kInsertFailFull;
            return 0;
        }
    }
    if (nPriority == kPriorityNormal)
        ++m_nPriority0Count;
    Save(nOwner == kOwnerSchedule || bVolatile);
    return entry.m_nId;
}

int CPlaylistManager::GetNext(char* pName, uint32_t* pId)
{
    CMutexLock lock(m_Mutex);
    std::memset(pName, 0, kPlaylistNameLength + 1);
    *pId = 0;
    if (m_nCurrent >= m_Table.GetSize())
        m_nCurrent = 0;
    if (CheckRotatingMessage()) {
        (void)CopyTextField(pName, kPlaylistNameLength + 1, m_Rotating.m_szName);
        *pId = m_Rotating.m_nId;
        if (m_Rotating.m_nOptions & kOptionLogPlays)
            (void)g_Log.AddEntry(logcode::kMessageShown, m_Rotating.m_szName);
        return 1;
    }
    if (m_Table.GetSize() == 0)
        return 0;
    // The entry examined last has reached its play limit: it leaves now, after its last play.
    for (uint8_t i = 0; m_nLastExaminedId != 0 && i < m_Table.GetSize(); ++i) {
        const CPlaylistEntry* pLast = m_Table.GetEntry(i);
        if (pLast->m_nId == m_nLastExaminedId) {
            if (pLast->m_nPlayLimit != 0 && pLast->m_nPlayCount >= pLast->m_nPlayLimit)
                (void)RemoveEntry(nullptr, m_nLastExaminedId, false);
            break;
        }
    }
    ++m_nPlaysSinceRotation;
    // From the current position toward the end; one call never wraps round.
    while (m_nCurrent < m_Table.GetSize()) {
        CPlaylistEntry* pEntry = m_Table.GetEntry(m_nCurrent);
        // Advanced before a removal, so that the removal sees the entry before the current
        // position and the entry behind it is not skipped.
        ++m_nCurrent;
        m_nLastExaminedId = pEntry->m_nId;
        if (pEntry->m_nPriority == kPriorityLow && m_nPriority0Count != 0)
            continue;
        pEntry->CountPlay();
        (void)CopyTextField(pName, kPlaylistNameLength + 1, pEntry->m_szName);
        *pId = pEntry->m_nId;
        const bool bLogPlay = (pEntry->m_nOptions & kOptionLogPlays) != 0;
        // An expired entry is shown this one last time.
        if (pEntry->m_nExpiry != 0 && pEntry->m_nExpiry <= m_pLinks->GetUtcTime())
            (void)RemoveEntry(nullptr, *pId, true);
        if (bLogPlay)
            (void)g_Log.AddEntry(logcode::kMessageShown, pName);
        return 1;
    }
    return 0;
}

int CPlaylistManager::CheckRotatingMessage(void)
{
    CPlaylistEntry& rotating = m_Rotating;
    if (!rotating.m_bInUse)
        return 0;
    if (m_nPlaysSinceRotation < rotating.m_nRotation && m_Table.GetSize() != 0) {
        // Not due, but it plays whenever it is the only normal-priority message.
        if (rotating.m_nPriority != kPriorityNormal || m_nPriority0Count != 1)
            return 0;
        m_nPlaysSinceRotation = 0;
        if (rotating.m_nPlayLimit != 0 && --rotating.m_nPlayLimit == 0)
            (void)RemoveRotateMessage();
        rotating.CountPlay();
        return 1;
    }
    m_nPlaysSinceRotation = 0;
    if (rotating.m_nPriority == kPriorityLow && m_nPriority0Count != 0)
        return 0;
    if ((rotating.m_nPlayLimit != 0 && rotating.m_nPlayCount >= rotating.m_nPlayLimit) ||
        (rotating.m_nExpiry != 0 && rotating.m_nExpiry <= m_pLinks->GetUtcTime())) {
        (void)RemoveRotateMessage();
        return 0;
    }
    rotating.CountPlay();
    return 1;
}

int CPlaylistManager::RemoveRotateMessage(void)
{
    m_Rotating.m_bInUse = 0;
    m_bRotatingChanged = true;
    ForgetPriority(m_Rotating.m_nPriority);
    DeleteRemovedFile(m_Rotating);
    if (m_Rotating.m_nOptions & kOptionLogPlays)
        (void)g_Log.AddEntry(logcode::kMessageRemoved, m_Rotating.m_szName);
    return 1;
}

void CPlaylistManager::RemoveAt(uint8_t nIndex)
{
    const CPlaylistEntry removed = *m_Table.GetEntry(nIndex);
    if (nIndex < m_nCurrent)
        --m_nCurrent;
    (void)m_Table.RemoveEntry(nIndex);
    ForgetPriority(removed.m_nPriority);
    DeleteRemovedFile(removed);
    if (removed.m_nOptions & kOptionLogPlays)
        (void)g_Log.AddEntry(logcode::kMessageRemoved, removed.m_szName);
}

int CPlaylistManager::RemoveEntry(const char* pName, uint32_t nId, bool bNotify, char* pRemovedName)
{
    CMutexLock lock(m_Mutex);
    bool bRemoved = false;
    uint8_t nLastOwner = kOwnerUser;
    char szRemoved[kPlaylistNameLength + 1] = {};

    if (m_Rotating.m_bInUse && ((nId != 0 && m_Rotating.m_nId == nId) ||
                                (nId == 0 && m_Rotating.HasName(pName)))) {
        (void)RemoveRotateMessage();
        bRemoved = true;
        nLastOwner = m_Rotating.m_nOwner;
        (void)CopyTextField(szRemoved, m_Rotating.m_szName);
        if (nId != 0 && m_pLinks->GetCurrentMessageId() == nId)
            m_pLinks->PlaylistChange();
    }
    bool bRemovedById = false;
    for (uint8_t i = 0; i < m_Table.GetSize();) {
        const CPlaylistEntry* pEntry = m_Table.GetEntry(i);
        if (nId != 0 ? pEntry->m_nId != nId : !pEntry->HasName(pName)) {
            ++i;
            continue;
        }
        nLastOwner = pEntry->m_nOwner;
        (void)CopyTextField(szRemoved, pEntry->m_szName);
        RemoveAt(i);
        bRemoved = true;
        if (nId != 0) {
            bRemovedById = true;
            break;
        }
    }
    if (!bRemoved)
        return 0;
    if (pRemovedName != nullptr)
        (void)CopyTextField(pRemovedName, kPlaylistNameLength + 1, szRemoved);
    // Volatility of the file that was removed (by id the name argument may be anything).
    const bool bSkipSave = nLastOwner == kOwnerSchedule || IsVolatileFile(szRemoved);
    if (bRemovedById) {
        if (!bSkipSave && m_nSaveInterval == 0) {
            m_pLinks->HoldDisplayThread(true);
            Save(false);
            m_pLinks->HoldDisplayThread(false);
        }
        if (bNotify && m_pLinks->GetCurrentMessageId() == nId)
            m_pLinks->PlaylistChange();
    } else {
        if (bNotify && pName != nullptr &&
            std::strncmp(m_pLinks->GetCurrentMessageName(), pName, kPlaylistNameLength) == 0)
            m_pLinks->PlaylistChange();
        Save(bSkipSave);
    }
    return 1;
}

int CPlaylistManager::MoveEntry(const char* pName, uint32_t nId, uint8_t nPosition)
{
    CMutexLock lock(m_Mutex);
    for (uint8_t i = 0; i < m_Table.GetSize(); ++i) {
        const CPlaylistEntry* pEntry = m_Table.GetEntry(i);
        if (pEntry->m_nId != nId || !pEntry->HasName(pName))
            continue;
        if (!m_Table.MoveEntry(i, nPosition))
            return 0;
        Save(IsVolatileFile(pName));
        return 1;
    }
    return 0;
}

int CPlaylistManager::RemoveAllEntries(void)
{
    CMutexLock lock(m_Mutex);
    if (m_Rotating.m_bInUse)
        (void)RemoveRotateMessage();
    while (m_Table.GetSize() != 0)
        RemoveAt(0);
    (void)m_Table.RemoveAllEntries();
    m_nCurrent = 0;
    m_nPriority0Count = 0;
    Save(false);
    m_pLinks->PlaylistChange();
    return 1;
}

const CPlaylistEntry* CPlaylistManager::GetEntry(int nIndex) const
{
    if (nIndex == kRotatingMessageIndex)
        return m_Rotating.m_bInUse ? &m_Rotating : nullptr;
    if (nIndex < 0 || nIndex >= m_Table.GetSize())
        return nullptr;
    return m_Table.GetEntry(uint8_t(nIndex));
}

int CPlaylistManager::AddEntry(const CPlaylistEntry& entry)
{
    CMutexLock lock(m_Mutex);
    CPlaylistEntry added = entry;
    if (added.m_nId == 0 || IdInUse(added.m_nId))
        added.m_nId = NewId();
    if (added.m_nRotation != 0) {
        if (m_Rotating.m_bInUse)
            ForgetPriority(m_Rotating.m_nPriority);
        m_Rotating = added;
        m_Rotating.m_bInUse = 1;
    } else if (!m_Table.InsertEntry(m_Table.GetSize(), added)) {
        return 0;
    }
    if (added.m_nPriority == kPriorityNormal)
        ++m_nPriority0Count;
    return 1;
}

int CPlaylistManager::InPlaylist(const char* pName) const
{
    for (uint8_t i = 0; i < m_Table.GetSize(); ++i)
        if (m_Table.GetEntry(i)->HasName(pName))
            return 1;
    return 0;
}

void CPlaylistManager::ForgetPriority(uint8_t nPriority)
{
    if (nPriority == kPriorityNormal && m_nPriority0Count != 0)
        --m_nPriority0Count;
}

void CPlaylistManager::DeleteRemovedFile(const CPlaylistEntry& entry)
{
    // Only on the last reference: another entry may still play the same file.
    if ((entry.m_nOptions & kOptionDeleteFile) && IsMessageFile(entry.m_szName) &&
        !IsReferenced(entry.m_szName))
        (void)mon_tfsunlink(entry.m_szName);
}

bool CPlaylistManager::IsReferenced(const char* pName) const
{
    return InPlaylist(pName) || (m_Rotating.m_bInUse && m_Rotating.HasName(pName));
}

bool CPlaylistManager::IdInUse(uint32_t nId) const
{
    for (uint8_t i = 0; i < m_Table.GetSize(); ++i)
        if (m_Table.GetEntry(i)->m_nId == nId)
            return true;
    return m_Rotating.m_bInUse && m_Rotating.m_nId == nId;
}

// Ids come from the standard pseudo-random generator, seeded once with the local time; 0 and
// ids in use are drawn again, so that every entry can be removed by its id.
uint32_t CPlaylistManager::NewId(void)
{
    if (!m_bSeeded) {
        std::srand(m_pLinks->GetLocalTime());
        m_bSeeded = true;
    }
    uint32_t nId = 0;
    while (nId == 0 || IdInUse(nId))
        nId = uint32_t(std::rand());
    return nId;
}

uint32_t CPlaylistManager::ExpiryFromNow(uint32_t nSeconds)
{
    return nSeconds == 0 ? 0 : m_pLinks->GetUtcTime() + nSeconds;
}

// Rewrites PLAYLIST.XML unless the change concerns a schedule entry or a volatile file (bSkip)
// or the schedule's periodic job saves it.
void CPlaylistManager::Save(bool bSkip)
{
    if (!bSkip && m_nSaveInterval == 0)
        (void)ToFile(nullptr, 0);
}
