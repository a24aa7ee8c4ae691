// A fixed-capacity ordered table of entries: a pool of slots (each entry has m_bInUse) and an
// order array holding exactly count distinct slots. An entry's slot does not move while it is in
// the table, so a pointer from GetEntry stays valid until its entry is removed. The playlist and
// the schedule table are built on it; it knows nothing of files, locks or what entries do.
//
// Calling context: the owner's (the owner holds its lock around every call).
#pragma once
#include <cstdint>
#include <new>

template <class TEntry>
class CPooledTable {
public:
    // Allocates and zeroes the pool and the order array; when that fails the table has capacity
    // 0 and refuses every insertion.
    explicit CPooledTable(uint8_t nCapacity)
        : m_pPool(new (std::nothrow) TEntry[nCapacity]),
          m_ppOrder(new (std::nothrow) TEntry*[nCapacity]()),
          m_nCapacity(nCapacity)
    {
        if (m_pPool == nullptr || m_ppOrder == nullptr)
            m_nCapacity = 0;
    }
    ~CPooledTable()
    {
        delete[] m_pPool;
        delete[] m_ppOrder;
    }
    CPooledTable(const CPooledTable&) = delete;
    CPooledTable& operator=(const CPooledTable&) = delete;

    // Copies the entry into the lowest free slot, marks it in use and puts it at nPosition
    // (beyond the end: appended). 1, or 0 when the table is full.
    [[nodiscard]] int InsertEntry(uint8_t nPosition, const TEntry& entry)
    {
        if (m_nCount >= m_nCapacity)
            return 0;
        if (nPosition > m_nCount)
            nPosition = m_nCount;
        TEntry* pSlot = m_pPool;
        while (pSlot->m_bInUse)   // a free slot exists: the table is not full
            ++pSlot;
        *pSlot = entry;
        pSlot->m_bInUse = 1;
        for (uint8_t i = m_nCount; i > nPosition; --i)
            m_ppOrder[i] = m_ppOrder[i - 1];
        m_ppOrder[nPosition] = pSlot;
        ++m_nCount;
        m_nChanged = 1;
        return 1;
    }
    // Removes the entry at nIndex. 1, or 0 when nIndex is not below the count.
    int RemoveEntry(uint8_t nIndex)
    {
        if (nIndex >= m_nCount)
            return 0;
        m_ppOrder[nIndex]->m_bInUse = 0;
        for (uint8_t i = nIndex; i + 1 < m_nCount; ++i)
            m_ppOrder[i] = m_ppOrder[i + 1];
        --m_nCount;
        m_ppOrder[m_nCount] = nullptr;
        m_nChanged = 1;
        return 1;
    }
    // Empties the table. Returns 1.
    int RemoveAllEntries(void)
    {
        for (uint8_t i = 0; i < m_nCapacity; ++i) {
            m_pPool[i].m_bInUse = 0;
            m_ppOrder[i] = nullptr;
        }
        m_nCount = 0;
        m_nChanged = 1;
        return 1;
    }
    // The entry at a position, or null when nIndex is not below the count.
    TEntry* GetEntry(uint8_t nIndex) const { return nIndex < m_nCount ? m_ppOrder[nIndex] : nullptr; }
    uint8_t GetSize(void) const { return m_nCount; }
    uint8_t GetCapacity(void) const { return m_nCapacity; }

protected:
    // 1 once after any change, then 0 until the next one.
    uint8_t TakeChanged(void)
    {
        const uint8_t nChanged = m_nChanged;
        m_nChanged = 0;
        return nChanged;
    }

    TEntry* m_pPool;
    TEntry** m_ppOrder;
    uint8_t m_nCount = 0;
    uint8_t m_nChanged = 0;
    uint8_t m_nCapacity;
};
