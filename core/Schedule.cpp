// The schedule table's own removals and lookup.
#include "core/Schedule.h"

int CSchedule::RemoveAllOwnerEntries(uint8_t nOwner)
{
    // One pass that keeps the others in order: removing while stepping forward would skip the
    // entry that moves into the removed one's place.
    uint8_t nKept = 0;
    for (uint8_t i = 0; i < m_nCount; ++i) {
        CScheduleEntry* pEntry = m_ppOrder[i];
        if (pEntry->m_nOwner == nOwner)
            pEntry->m_bInUse = 0;
        else
            m_ppOrder[nKept++] = pEntry;
    }
    for (uint8_t i = nKept; i < m_nCount; ++i)
        m_ppOrder[i] = nullptr;
    m_nCount = nKept;
    return 1;
}

int CSchedule::RemoveFrom(uint8_t nIndex)
{
    while (m_nCount > nIndex)
        (void)RemoveEntry(uint8_t(m_nCount - 1));
    return 1;
}

int CSchedule::IndexOf(const CScheduleEntry* pEntry) const
{
    for (uint8_t i = 0; i < m_nCount; ++i)
        if (m_ppOrder[i] == pEntry)
            return i;
    return -1;
}
