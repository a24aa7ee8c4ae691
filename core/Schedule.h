// CSchedule: the ordered table of schedule entries that the schedule manager owns and evaluates
// (a CPooledTable), with the removals the manager needs besides the table's own.
//
// Calling context: the owner's (the schedule manager holds its lock around every call).
#pragma once
#include <cstdint>

#include "core/PooledTable.h"
#include "core/ScheduleEntry.h"

class CSchedule : public CPooledTable<CScheduleEntry> {
public:
    explicit CSchedule(uint8_t nCapacity) : CPooledTable(nCapacity) {}

    // Removes every entry of that owner; the others keep their order. Returns 1.
    int RemoveAllOwnerEntries(uint8_t nOwner);
    // Removes the entries from nIndex to the end. Returns 1.
    int RemoveFrom(uint8_t nIndex);
    // The position of a table entry, or -1 when the pointer is not one of the table's entries.
    int IndexOf(const CScheduleEntry* pEntry) const;
};
