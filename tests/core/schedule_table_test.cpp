// core/Schedule.cpp and core/ScheduleEntry.cpp: the table's capacity, order and owner removal;
// an entry's parameter areas (bounds, most significant byte first, the name's terminator) and
// that a copy into the table keeps every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Schedule.h"
#include "core/ScheduleEntry.h"

namespace {

// These tests drive the schedule table and its entries through their public calls. An entry's
// action number serves as its identity: tests number the entries they insert, then compare the
// table's whole order with a string such as "2/0 4/0 1/0 3/0". The table tests also refill a table
// after removals, which shows that the freed slots can be used again. The entry tests write the
// two parameter areas through the byte and wide setters and read them back in other widths. Each
// test builds its own table or entry, so no state passes between them.
CScheduleEntry Entry(uint8_t nAction, uint8_t nOwner)
{
    CScheduleEntry entry;
    entry.m_nAction = nAction;
    entry.m_nOwner = nOwner;
    return entry;
}

// The table's actions in order, as "action/owner" words.
std::string Order(const CSchedule& table)
{
    // The separator goes before every entry except the first, so an empty table gives "" with no
    // stray space.
    std::string s;
    for (uint8_t i = 0; i < table.GetSize(); ++i)
        s += (i ? " " : "") + std::to_string(table.GetEntry(i)->m_nAction) + "/" +
             std::to_string(table.GetEntry(i)->m_nOwner);
    return s;
}

}  // namespace

TEST(ScheduleTable, RefusesAnEntryBeyondItsCapacity)
{
    // Filling appends at GetSize(), and the ASSERT stops at the first refused insert, with its
    // index in the message.
    CSchedule table(215);
    for (int i = 0; i < 215; ++i)
        ASSERT_EQ(1, table.InsertEntry(table.GetSize(), Entry(1, 0))) << i;
    // Position 0 is valid in a full table, so only the capacity can be the reason for this
    // refusal.
    EXPECT_EQ(0, table.InsertEntry(0, Entry(2, 0)));
    EXPECT_EQ(215, table.GetSize());
    // A removal frees a slot again.
    EXPECT_EQ(1, table.RemoveEntry(100));
    EXPECT_EQ(1, table.InsertEntry(0, Entry(2, 0)));
}

TEST(ScheduleTable, InsertsAtTheClampedPositionAndReusesTheLowestSlot)
{
    CSchedule table(8);
    ASSERT_EQ(1, table.InsertEntry(0, Entry(1, 0)));
    ASSERT_EQ(1, table.InsertEntry(0, Entry(2, 0)));
    ASSERT_EQ(1, table.InsertEntry(200, Entry(3, 0)));   // beyond the end: appended
    ASSERT_EQ(1, table.InsertEntry(1, Entry(4, 0)));
    // The order grows as 1, then 2 1, then 2 1 3 (position 200 is clamped to the end), then 2 4 1
    // 3.
    EXPECT_EQ("2/0 4/0 1/0 3/0", Order(table));
    // The address is kept only for comparison with the slot of a later entry; it is not read
    // through after the removal.
    CScheduleEntry* pFirstSlot = table.GetEntry(2);   // entry 1 took the pool's first slot
    ASSERT_EQ(1, table.RemoveEntry(2));
    ASSERT_EQ(1, table.InsertEntry(0, Entry(5, 0)));
    // Four of the eight slots were never used, yet the new entry lands at the old address: the
    // search for a free slot starts from the lowest one.
    EXPECT_EQ(pFirstSlot, table.GetEntry(0));
    EXPECT_EQ("5/0 2/0 4/0 3/0", Order(table));
}

TEST(ScheduleTable, RemovesEveryEntryOfAnOwnerKeepingTheOthersInOrder)
{
    struct Case { const char* name; std::vector<uint8_t> owners; uint8_t removed; const char* left; };
    // Entries are numbered from 1 in the order of owners. In the first case the table holds 1/0
    // 2/1 3/0 4/1, and removing owner 0 leaves 2/1 4/1. The neighbours case would expose a loop
    // that steps past the entry that moves into a place just freed.
    const Case kCases[] = {
        {"alternating", {0, 1, 0, 1}, 0, "2/1 4/1"},
        {"neighbours", {0, 0, 1, 0, 0}, 0, "3/1"},
        {"all of them", {1, 1, 1}, 1, ""},
        {"none of them", {0, 0}, 1, "1/0 2/0"},
        {"empty table", {}, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CSchedule table(16);
        for (size_t i = 0; i < c.owners.size(); ++i)
            ASSERT_EQ(1, table.InsertEntry(table.GetSize(), Entry(uint8_t(i + 1), c.owners[i])));
        // The result is 1 even when no entry matches or the table is empty.
        EXPECT_EQ(1, table.RemoveAllOwnerEntries(c.removed));
        EXPECT_EQ(c.left, Order(table));
        // The index equal to the size is the first invalid one, also after the table has shrunk.
        EXPECT_EQ(nullptr, table.GetEntry(table.GetSize()));
        // The freed slots take new entries: every slot is accounted for.
        for (size_t i = table.GetSize(); i < 16; ++i)
            ASSERT_EQ(1, table.InsertEntry(0, Entry(9, 0))) << i;
    }
}

TEST(ScheduleTable, IndexChecksAndWholesaleRemoval)
{
    CSchedule table(4);
    EXPECT_EQ(nullptr, table.GetEntry(0));
    EXPECT_EQ(0, table.RemoveEntry(0));
    for (uint8_t i = 1; i <= 4; ++i)
        ASSERT_EQ(1, table.InsertEntry(table.GetSize(), Entry(i, 0)));
    EXPECT_EQ(nullptr, table.GetEntry(4));
    EXPECT_EQ(0, table.RemoveEntry(4));
    // A pointer obtained from the table maps back to its position; an entry that lives outside the
    // table gives -1.
    EXPECT_EQ(2, table.IndexOf(table.GetEntry(2)));
    CScheduleEntry outside;
    EXPECT_EQ(-1, table.IndexOf(&outside));
    // Removes position 2 and all that follow, so entries 3 and 4 go while 1 and 2 keep their
    // places.
    EXPECT_EQ(1, table.RemoveFrom(2));
    EXPECT_EQ("1/0 2/0", Order(table));
    EXPECT_EQ(1, table.RemoveAllEntries());
    EXPECT_EQ(0, table.GetSize());
    // Four inserts succeed again only if the wholesale removal gave back every slot, not just
    // reset the size.
    for (uint8_t i = 0; i < 4; ++i)
        ASSERT_EQ(1, table.InsertEntry(0, Entry(i, 0)));
}

TEST(ScheduleEntry, StartsWithEveryByteZero)
{
    const CScheduleEntry entry;
    EXPECT_EQ(0, entry.m_nAction + entry.m_nTrigger + entry.m_bApplied + entry.m_bInUse + entry.m_nOwner);
    // The loop stops one byte short of the area because its last byte is reserved for the name's
    // terminator.
    for (size_t i = 0; i < CScheduleEntry::kActionSize - 1; ++i)
        EXPECT_EQ(0, entry.GetActionU8(i)) << i;
    for (size_t i = 0; i < CScheduleEntry::kTriggerSize; ++i)
        EXPECT_EQ(0, entry.GetTriggerU8(i)) << i;
    EXPECT_STREQ("", entry.GetMessageName());
    EXPECT_EQ(0u, entry.m_nExpiry + entry.m_nOptions + entry.m_nPosition + entry.m_nInsertMode + entry.m_nPriority +
                      entry.m_nPlayLimit + entry.m_nRotation);
}

TEST(ScheduleEntry, StoresWideFieldsMostSignificantByteFirst)
{
    CScheduleEntry entry;
    entry.SetActionU32(action_field::kPollCanId, 0x01020304u);
    entry.SetActionU16(action_field::kCounterRtdOffset, 0xA1B2);
    entry.SetTriggerU32(trigger_field::kDaysOfMonth, 0x11223344u);
    entry.SetTriggerU16(trigger_field::kMonths, 0x0FFE);
    // Reading 0x01020304 back byte by byte gives 1, 2, 3, 4 from the lowest offset up, whatever
    // byte order the host uses.
    const uint8_t aCanId[] = {1, 2, 3, 4};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(aCanId[i], entry.GetActionU8(action_field::kPollCanId + i)) << i;
    EXPECT_EQ(0xA1, entry.GetActionU8(action_field::kCounterRtdOffset));
    EXPECT_EQ(0xB2, entry.GetActionU8(action_field::kCounterRtdOffset + 1));
    EXPECT_EQ(0x11, entry.GetTriggerU8(trigger_field::kDaysOfMonth));
    EXPECT_EQ(0x44, entry.GetTriggerU8(trigger_field::kDaysOfMonth + 3));
    EXPECT_EQ(0x0F, entry.GetTriggerU8(trigger_field::kMonths));
    // The wide getter must join the bytes in the same order: 0x0F and 0xFE give 0x0FFE.
    EXPECT_EQ(0x0FFEu, entry.GetTriggerU16(trigger_field::kMonths));
}

TEST(ScheduleEntry, KeepsAccessesInsideItsAreasAndTheNameTerminated)
{
    CScheduleEntry entry;
    // A name of 200 characters is cut to 110, which leaves room for the terminator.
    entry.SetMessageName(std::string(200, 'N').c_str());
    EXPECT_EQ(std::string(110, 'N'), entry.GetMessageName());
    // The name's last byte and anything past the areas are out of reach.
    entry.SetActionU8(CScheduleEntry::kActionSize - 1, 'X');
    // These four bytes would end on the terminator, so the write is dropped as a whole and the
    // name stays intact.
    entry.SetActionU32(CScheduleEntry::kActionSize - 4, 0x41414141u);
    // Starting three bytes before the end, a four-byte write runs one byte past the area.
    entry.SetTriggerU32(CScheduleEntry::kTriggerSize - 3, 0xFFFFFFFFu);
    entry.SetTriggerU8(CScheduleEntry::kTriggerSize, 0xFF);
    EXPECT_EQ(std::string(110, 'N'), entry.GetMessageName());
    // A wide read that touches a byte out of reach returns 0 instead of the part that lies inside.
    EXPECT_EQ(0u, entry.GetActionU32(CScheduleEntry::kActionSize - 4));
    EXPECT_EQ(0u, entry.GetTriggerU32(CScheduleEntry::kTriggerSize - 3));
    // The area's last byte is still 0, which shows that the refused wide write did not store its
    // first three bytes.
    EXPECT_EQ(0, entry.GetTriggerU8(CScheduleEntry::kTriggerSize - 1));
    // The name overlays the parameters of other actions: clearing it clears them.
    entry.SetActionU32(action_field::kCounterTarget, 0x12345678u);
    // A null name acts as an empty one and wipes what the counter target had stored in the shared
    // bytes.
    entry.SetMessageName(nullptr);
    EXPECT_EQ(0u, entry.GetActionU32(action_field::kCounterTarget));
    EXPECT_STREQ("", entry.GetMessageName());
}

TEST(ScheduleTable, ACopiedEntryKeepsEveryByte)
{
    CScheduleEntry entry;
    entry.m_nAction = kActionCounterSet;
    entry.m_nTrigger = kTriggerTime;
    entry.m_nOwner = kScheduleOwnerController;
    entry.m_bApplied = 1;
    // The pattern starts 1, 8, 15 and wraps at 256; neighbouring bytes always differ, so a copy
    // shifted by one byte would show.
    for (size_t i = 0; i < CScheduleEntry::kActionSize - 1; ++i)
        entry.SetActionU8(i, uint8_t(i * 7 + 1));
    for (size_t i = 0; i < CScheduleEntry::kTriggerSize; ++i)
        entry.SetTriggerU8(i, uint8_t(0xF0 - i));
    entry.m_nOptions = 1;
    entry.m_nPosition = 2;
    entry.m_nInsertMode = 3;
    // All four bytes are nonzero and different, so a copy through a narrower type would be
    // noticed.
    entry.m_nExpiry = 0xDEADBEEFu;
    entry.m_nPriority = 1;
    entry.m_nPlayLimit = 5;
    entry.m_nRotation = 6;
    CSchedule table(2);
    ASSERT_EQ(1, table.InsertEntry(0, entry));
    const CScheduleEntry& copy = *table.GetEntry(0);
    // The source entry never sets this flag; the insert sets it on the table's own copy.
    EXPECT_EQ(1, copy.m_bInUse);
    EXPECT_EQ(entry.m_nAction, copy.m_nAction);
    EXPECT_EQ(entry.m_nTrigger, copy.m_nTrigger);
    EXPECT_EQ(entry.m_nOwner, copy.m_nOwner);
    EXPECT_EQ(entry.m_bApplied, copy.m_bApplied);
    for (size_t i = 0; i < CScheduleEntry::kActionSize - 1; ++i)
        EXPECT_EQ(entry.GetActionU8(i), copy.GetActionU8(i)) << i;
    for (size_t i = 0; i < CScheduleEntry::kTriggerSize; ++i)
        EXPECT_EQ(entry.GetTriggerU8(i), copy.GetTriggerU8(i)) << i;
    EXPECT_EQ(0xDEADBEEFu, copy.m_nExpiry);
    // The six small fields are compared as one sum, 18; each is nonzero, so one left at zero would
    // lower it.
    EXPECT_EQ(1 + 2 + 3 + 1 + 5 + 6, copy.m_nOptions + copy.m_nPosition + copy.m_nInsertMode + copy.m_nPriority +
                                         copy.m_nPlayLimit + copy.m_nRotation);
}
