// The schedule table: pool slots in evaluation order.
#include "core/Schedule.h"

#include <new>

CSchedule::CSchedule(uint8_t nCapacity)
    : m_pPool(new (std::nothrow) CScheduleEntry[nCapacity]),
      m_ppOrder(new (std::nothrow) CScheduleEntry*[nCapacity]()),
      m_nCapacity(nCapacity)
{
    if (m_pPool == nullptr || m_ppOrder == nullptr)
        m_nCapacity = 0;
}

CSchedule::~CSchedule()
{
    delete[] m_pPool;
    delete[] m_ppOrder;
}

int CSchedule::InsertEntry(uint8_t nPosition, const CScheduleEntry& entry)
{
    if (m_nCount >= m_nCapacity)
        return 0;
    if (nPosition > m_nCount)
        nPosition = m_nCount;
    CScheduleEntry* pSlot = m_pPool;
    while (pSlot->m_bInUse)   // a free slot exists: the table is not full
        ++pSlot;
    *pSlot = entry;
    pSlot->m_bInUse = 1;
    for (uint8_t i = m_nCount; i > nPosition; --i)
        m_ppOrder[i] = m_ppOrder[i - 1];
    m_ppOrder[nPosition] = pSlot;
    ++m_nCount;
    return 1;
}

int CSchedule::RemoveEntry(uint8_t nIndex)
{
    if (nIndex >= m_nCount)
        return 0;
    m_ppOrder[nIndex]->m_bInUse = 0;
    for (uint8_t i = nIndex; i + 1 < m_nCount; ++i)
        m_ppOrder[i] = m_ppOrder[i + 1];
    --m_nCount;
    m_ppOrder[m_nCount] = nullptr;
    return 1;
}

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

int CSchedule::RemoveAllEntries(void)
{
    for (uint8_t i = 0; i < m_nCapacity; ++i) {
        m_pPool[i].m_bInUse = 0;
        m_ppOrder[i] = nullptr;
    }
    m_nCount = 0;
    return 1;
}

CScheduleEntry* CSchedule::GetEntry(uint8_t nIndex) const
{
    return nIndex < m_nCount ? m_ppOrder[nIndex] : nullptr;
}

int CSchedule::IndexOf(const CScheduleEntry* pEntry) const
{
    for (uint8_t i = 0; i < m_nCount; ++i)
        if (m_ppOrder[i] == pEntry)
            return i;
    return -1;
}
