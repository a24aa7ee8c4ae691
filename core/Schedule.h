// CSchedule: the fixed-capacity ordered table of schedule entries that the schedule manager owns
// and evaluates. It knows nothing of files, locks or what entries do: positions are 0-based, the
// order array holds exactly count distinct slots of the entry pool, and an entry's slot does not
// move while it is in the table (a pointer from GetEntry stays valid until its entry is removed).
//
// Calling context: the owner's (the schedule manager holds its lock around every call).
#pragma once
#include <cstdint>

#include "core/ScheduleEntry.h"

class CSchedule {
public:
    // Allocates and zeroes the pool and the order array; when that fails the table has capacity
    // 0 and refuses every insertion.
    explicit CSchedule(uint8_t nCapacity);
    ~CSchedule();
    CSchedule(const CSchedule&) = delete;
    CSchedule& operator=(const CSchedule&) = delete;

    // Copies the entry into the lowest free slot, marks it in use and puts it at nPosition
    // (beyond the end: appended). 1, or 0 when the table is full.
    [[nodiscard]] int InsertEntry(uint8_t nPosition, const CScheduleEntry& entry);
    // Removes the entry at nIndex. 1, or 0 when nIndex is not below the count.
    int RemoveEntry(uint8_t nIndex);
    // Removes every entry of that owner; the others keep their order. Returns 1.
    int RemoveAllOwnerEntries(uint8_t nOwner);
    // Removes the entries from nIndex to the end. Returns 1.
    int RemoveFrom(uint8_t nIndex);
    // Empties the table. Returns 1.
    int RemoveAllEntries(void);
    // The entry at a position, or null when nIndex is not below the count.
    CScheduleEntry* GetEntry(uint8_t nIndex) const;
    // The position of a table entry, or -1 when the pointer is not one of the table's entries.
    int IndexOf(const CScheduleEntry* pEntry) const;
    uint8_t GetSize(void) const { return m_nCount; }
    uint8_t GetCapacity(void) const { return m_nCapacity; }

private:
    CScheduleEntry* m_pPool;
    CScheduleEntry** m_ppOrder;
    uint8_t m_nCount = 0;
    uint8_t m_nCapacity;
};
