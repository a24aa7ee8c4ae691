// core/Playlist.cpp and core/PlaylistEntry.cpp: the table's insert, remove and move rules, its
// change mark, and the entry's copy.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Playlist.h"

namespace {

// Exercises the bare table and its entries, without a manager, files or clock. Named makes an
// entry from a name, Fill appends one entry for each letter, and Order reads the names back into a
// string, so a whole table can be compared as text such as "ABCD". Larger tables use numbers as
// names, and there single positions or the set of names are checked instead.
CPlaylistEntry Named(const std::string& sName)
{
    CPlaylistEntry entry;
    entry.SetName(sName.c_str());
    return entry;
}

// The table's names in order, one letter each.
std::string Order(const CPlaylist& table)
{
    std::string s;
    // An eight-bit index is enough: the largest table here has 250 entries, so i stops before it
    // could wrap.
    for (uint8_t i = 0; i < table.GetSize(); ++i)
        s += table.GetEntry(i)->m_szName;
    return s;
}

void Fill(CPlaylist& table, const std::string& sNames)
{
    for (char c : sNames)
        ASSERT_EQ(1, table.InsertEntry(table.GetSize(), Named(std::string(1, c))));
}

TEST(Playlist, InsertClampsThePositionAndRefusesWhenFull)
{
    CPlaylist table(4);
    Fill(table, "ABC");
    EXPECT_EQ(1, table.InsertEntry(200, Named("D")));   // beyond the end: appended
    EXPECT_EQ("ABCD", Order(table));
    // The check for a full table comes before any shifting, so a position that exists is refused
    // too and the order stays as it was.
    EXPECT_EQ(0, table.InsertEntry(0, Named("E")));
    EXPECT_EQ("ABCD", Order(table));
    EXPECT_EQ(nullptr, table.GetEntry(4));
}

TEST(Playlist, FullTableOf250RefusesAndKeepsEveryEntry)
{
    CPlaylist table(250);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(1, table.InsertEntry(0, Named(std::to_string(i))));
    EXPECT_EQ(0, table.InsertEntry(3, Named("x")));
    EXPECT_EQ(250, table.GetSize());
    // Each insertion went to the front, so the order is reversed: the last name comes first.
    EXPECT_STREQ("249", table.GetEntry(0)->m_szName);
    EXPECT_STREQ("0", table.GetEntry(249)->m_szName);
}

TEST(Playlist, RemoveShiftsAndRefusesPastTheEnd)
{
    CPlaylist table(8);
    Fill(table, "ABC");
    // Index 3 equals the size, so it is one past the last entry.
    EXPECT_EQ(0, table.RemoveEntry(3));
    EXPECT_EQ(1, table.RemoveEntry(1));
    EXPECT_EQ("AC", Order(table));
    // The freed slot is taken again by the next insertion.
    EXPECT_EQ(1, table.InsertEntry(0, Named("D")));
    EXPECT_EQ("DAC", Order(table));
    EXPECT_EQ(1, table.RemoveAllEntries());
    EXPECT_EQ("", Order(table));
    EXPECT_EQ(0, table.RemoveEntry(0));
}

TEST(Playlist, MoveTable)
{
    // The target is the index the entry has after the move. Moving 0 to 2 in ABCD takes A out,
    // leaving BCD, and puts it back at index 2: BCAD. A target past the end becomes the last
    // index, and if the entry is already there the move is refused with 0.
    struct Case { const char* before; uint8_t from, to; int result; const char* after; };
    const Case kCases[] = {
        {"ABCD", 0, 2, 1, "BCAD"},
        {"ABCD", 3, 1, 1, "ADBC"},
        {"ABCD", 0, 3, 1, "BCDA"},
        {"ABCD", 2, 2, 0, "ABCD"},
        {"ABCD", 4, 0, 0, "ABCD"},
        {"ABCD", 1, 200, 1, "ACDB"},   // beyond the end: to the last position, never lost
        {"ABCD", 3, 200, 0, "ABCD"},   // already last
        {"A", 0, 1, 0, "A"},
        {"", 0, 1, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        CPlaylist table(8);
        Fill(table, c.before);
        EXPECT_EQ(c.result, table.MoveEntry(c.from, c.to));
        EXPECT_EQ(c.after, Order(table));
    }
}

TEST(Playlist, MoveInAFullTableLosesNothing)
{
    // With every slot taken, a move cannot count on a free one to hold the entry.
    CPlaylist table(250);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(1, table.InsertEntry(table.GetSize(), Named(std::to_string(i))));
    EXPECT_EQ(1, table.MoveEntry(0, 249));
    // Undoes the move before it, so the entry named "10" is at index 10 again for the next move.
    EXPECT_EQ(1, table.MoveEntry(249, 0));
    EXPECT_EQ(1, table.MoveEntry(10, 255));
    std::set<std::string> names;
    for (uint8_t i = 0; i < table.GetSize(); ++i)
        names.insert(table.GetEntry(i)->m_szName);
    // A set drops duplicates, so 250 names mean that no entry was lost or overwritten by a copy of
    // another.
    EXPECT_EQ(250u, names.size());
    EXPECT_STREQ("10", table.GetEntry(249)->m_szName);
}

TEST(Playlist, ChangeIsReportedOnce)
{
    CPlaylist table(4);
    EXPECT_EQ(0, table.PlaylistHasChanged());
    Fill(table, "AB");
    // The two insertions are reported as one change.
    EXPECT_EQ(1, table.PlaylistHasChanged());
    EXPECT_EQ(0, table.PlaylistHasChanged());
    EXPECT_EQ(0, table.MoveEntry(1, 1));   // refused: no change
    EXPECT_EQ(0, table.PlaylistHasChanged());
    EXPECT_EQ(1, table.MoveEntry(0, 1));
    EXPECT_EQ(1, table.PlaylistHasChanged());
    (void)table.RemoveEntry(0);
    EXPECT_EQ(1, table.PlaylistHasChanged());
}

TEST(PlaylistEntry, CopyKeepsTheSlotFlagAndCutsTheName)
{
    CPlaylistEntry source;
    source.SetName(std::string(200, 'n').c_str());
    source.m_nPriority = 1;
    source.m_nOwner = 1;
    source.m_nPlayLimit = 3;
    source.m_nPlayCount = 65535;
    source.m_nId = 0xDEADBEEFu;
    // The flag belongs to the slot and not to its content: the copy must keep its own 0.
    source.m_bInUse = 1;
    source.m_nOptions = 3;
    source.m_nRotation = 4;
    source.m_nExpiry = 99;
    CPlaylistEntry copy;
    // A separate statement, so the assignment operator is tested and not the copy constructor.
    copy = source;
    EXPECT_EQ(std::string(110, 'n'), copy.m_szName);
    EXPECT_EQ(0, copy.m_bInUse);
    EXPECT_EQ(1, copy.m_nPriority);
    EXPECT_EQ(1, copy.m_nOwner);
    EXPECT_EQ(3, copy.m_nPlayLimit);
    EXPECT_EQ(65535, copy.m_nPlayCount);
    EXPECT_EQ(0xDEADBEEFu, copy.m_nId);
    EXPECT_EQ(3, copy.m_nOptions);
    EXPECT_EQ(4, copy.m_nRotation);
    EXPECT_EQ(99u, copy.m_nExpiry);
    copy.CountPlay();
    EXPECT_EQ(65535, copy.m_nPlayCount);   // saturates
    // The name asked for is compared only as far as an entry can hold it, so a name that was cut
    // on storing is still found by its full form.
    EXPECT_TRUE(copy.HasName((std::string(110, 'n') + "tail").c_str()));   // over 110 characters
}

}  // namespace
