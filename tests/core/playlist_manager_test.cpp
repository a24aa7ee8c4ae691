// core/PlaylistManager.cpp: which message GetNext gives by priority, rotation, play limit and
// expiry; insertion modes and failures; removal with its options; moves; when PLAYLIST.XML is
// rewritten; what the display is told.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/PlaylistManager.h"
#include "tests/core/fake_playlist_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// Drives a playlist manager against files in the test store and a fake links object that supplies
// the time and the current message and records what the display is told. Insert adds entries with
// short default arguments, Next fetches a message and makes it the current one, and Order turns
// the whole playlist into one string. Tests then compare sequences of names, the presence or text
// of PLAYLIST.XML and the count of notices. Whether a removal tells the display depends on the
// current id or name held in the links, so a test sets these through Next or directly.
class PlaylistManagerTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        m_Playlist.SetLinks(m_Links);
        // InsertEntry refuses an ordinary name that has no file, so the names the tests insert
        // need one, whatever its content.
        for (const char* pName : {"A", "B", "C", "R", "S", "X", "A.J4M", "B.OMS", "CONFIG.XML"})
            PutFile(pName, "message");
    }

    // Returns the new entry's id, or 0 when it was refused. The order of arguments differs from
    // InsertEntry: options and owner come last here because few tests set them. nExpiry counts
    // seconds from now, and 0 means no expiry.
    uint32_t Insert(const char* pName, uint8_t nPriority = 0, uint8_t nLimit = 0, uint8_t nRotation = 0,
                    uint32_t nExpiry = 0, uint8_t nOptions = 0, uint8_t nOwner = kOwnerUser)
    {
        return m_Playlist.InsertEntry(pName, nOptions, nOwner, nPriority, kInsertAppend, 0, nLimit, nRotation,
                                      nExpiry, nullptr);
    }

    // GetNext as the display calls it: the message it gives becomes the display's current one.
    std::string Next(void)
    {
        char aName[kPlaylistNameLength + 1];
        // A value GetNext must overwrite: with nothing to show it has to give an empty name and id
        // 0, not leave the caller's variables alone.
        uint32_t nId = 99;
        if (!m_Playlist.GetNext(aName, &nId)) {
            EXPECT_STREQ("", aName);
            EXPECT_EQ(0u, nId);
            return "-";
        }
        // Only a message that was found becomes current. After a "-" the links keep the previous
        // one.
        m_Links.m_nCurrentId = nId;
        m_Links.m_sCurrentName = aName;
        return aName;
    }

    // The table's names in order, and the rotating message after a '|' when there is one.
    std::string Order(void) const
    {
        std::string s;
        // The table ends at the first null entry. The rotating message has its own index and is
        // not reached by counting up.
        for (int i = 0; m_Playlist.GetEntry(i) != nullptr; ++i)
            s += std::string(i ? " " : "") + m_Playlist.GetEntry(i)->m_szName;
        if (m_Playlist.GetEntry(kRotatingMessageIndex) != nullptr)
            s += std::string("|") + m_Playlist.GetEntry(kRotatingMessageIndex)->m_szName;
        return s;
    }

    CFakePlaylistLinks m_Links;
    CPlaylistManager m_Playlist;
};

struct InsertStep { const char* name; uint8_t priority, limit, rotation; uint32_t expiry; };
struct NextCase {
    const char* name;
    std::vector<InsertStep> inserts;
    const char* script;     // N: GetNext; -X: remove X by name; +S: S seconds pass
    const char* shown;      // GetNext's results, "-" for none
    int changes;            // how often the display was told; -1: not checked
};

// Each case is a small script, so a rule reads as a sequence of names. GetNext removes a used-up
// or expired entry only when its turn comes again, which is why a limit of 2 on A beside B gives A
// B A B and the fifth call drops A and goes on to B.
TEST_F(PlaylistManagerTest, GetNextScenarios)
{
    // In the first case the call after A skips B, reaches the end and gives nothing instead of
    // starting over; the next call starts at the front again. With rotation 3 the message R is due
    // at once and then after three table plays, hence R A B C R. An expired A is shown once and
    // removed in the next round. That is silent while C is current, but counts as one change when
    // A itself is on display.
    const NextCase kCases[] = {
        {"low priority waits while a normal entry exists; one call never wraps round",
         {{"A", 0, 0, 0, 0}, {"B", 1, 0, 0, 0}}, "N N N N", "A - A -", -1},
        {"low priority alone plays", {{"B", 1, 0, 0, 0}}, "N N", "B B", -1},
        {"low priority plays once the normal entries are gone",
         {{"A", 0, 0, 0, 0}, {"B", 1, 0, 0, 0}}, "N -A N N", "A B B", -1},
        {"rotation 3 in A B C: first, then after every three table plays",
         {{"A", 0, 0, 0, 0}, {"B", 0, 0, 0, 0}, {"C", 0, 0, 0, 0}, {"R", 0, 0, 3, 0}},
         "N N N N N N N N N", "R A B C R A B C R", -1},
        {"rotating message with an empty table", {{"R", 0, 0, 3, 0}}, "N N N", "R R R", -1},
        {"play limit 2: shown twice, removed at the following call",
         {{"A", 0, 2, 0, 0}, {"B", 0, 0, 0, 0}}, "N N N N N N", "A B A B B B", -1},
        {"play limit 2 alone", {{"A", 0, 2, 0, 0}}, "N N N", "A A -", -1},
        {"expired entry is shown once more and the next is not skipped",
         {{"A", 0, 0, 0, 10}, {"B", 0, 0, 0, 0}, {"C", 0, 0, 0, 0}}, "+20 N N N N", "A B C B", 0},
        {"expired current message: shown once more, removed, the display told",
         {{"A", 0, 0, 0, 10}}, "N +20 N N", "A A -", 1},
        {"removing an entry before the current position keeps the next one next",
         {{"A", 0, 0, 0, 0}, {"B", 0, 0, 0, 0}, {"C", 0, 0, 0, 0}}, "N N -A N", "A B C", -1},
        {"low-priority rotating message waits for the normal entries",
         {{"A", 0, 0, 0, 0}, {"R", 1, 0, 1, 0}}, "N N N", "A A A", -1},
        {"rotating message as the only normal entry plays every time",
         {{"B", 1, 0, 0, 0}, {"R", 0, 0, 5, 0}}, "N N N", "R R R", -1},
        {"rotating message with a play limit",
         {{"A", 0, 0, 0, 0}, {"R", 0, 2, 1, 0}}, "N N N N N N", "R A R A A A", -1},
        {"a second rotating message replaces the first and the normal count stays right",
         {{"B", 1, 0, 0, 0}, {"R", 0, 0, 2, 0}, {"S", 0, 0, 2, 0}}, "N N N", "S S S", -1},
        {"expired rotating message is removed", {{"A", 0, 0, 0, 0}, {"R", 0, 0, 1, 10}}, "+20 N N", "A A", -1},
        {"removal by name takes every entry of the file and the rotating message",
         {{"A", 0, 0, 0, 0}, {"X", 0, 0, 0, 0}, {"A", 0, 0, 0, 0}, {"A", 0, 0, 2, 0}}, "-A N N", "X X", -1},
    };
    for (const NextCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh manager and fresh links for each case, so that position, play counts, clock and
        // current message do not leak from one case into the next.
        CPlaylistManager playlist;
        m_Links = CFakePlaylistLinks();
        playlist.SetLinks(m_Links);
        for (const InsertStep& step : c.inserts)
            ASSERT_NE(0u, playlist.InsertEntry(step.name, 0, kOwnerUser, step.priority, kInsertAppend, 0,
                                               step.limit, step.rotation, step.expiry, nullptr));
        // Inserts may tell the display too; from here on only the script's notices count.
        m_Links.m_nChanges = 0;
        std::istringstream script(c.script);
        std::string sShown, sStep;
        // Extraction splits at blanks, so each step is one word such as N, -A or +20.
        while (script >> sStep) {
            if (sStep == "N") {
                char aName[kPlaylistNameLength + 1];
                uint32_t nId = 0;
                const int nGot = playlist.GetNext(aName, &nId);
                sShown += (sShown.empty() ? "" : " ") + std::string(nGot ? aName : "-");
                // Only the id is recorded, and a call that finds nothing sets it to 0, so no
                // message is current after it.
                m_Links.m_nCurrentId = nId;
            } else if (sStep[0] == '-') {
                // An id of 0 selects removal by name; the name is the rest of the step after the
                // minus sign.
                EXPECT_EQ(1, playlist.RemoveEntry(sStep.c_str() + 1, 0, true));
            } else {
                // Moves the clock the manager reads: after +20 an entry inserted with an expiry of
                // 10 is past its time.
                m_Links.m_nUtc += uint32_t(std::stoul(sStep.substr(1)));
            }
        }
        EXPECT_EQ(c.shown, sShown);
        if (c.changes >= 0) {
            EXPECT_EQ(c.changes, m_Links.m_nChanges);
        }
    }
}

TEST_F(PlaylistManagerTest, InsertionIsRefusedWithItsReason)
{
    // Gives the case "AB" a longer name that begins with it, so a match on the beginning alone
    // would be noticed.
    PutFile("ABC.J4M", "message");
    struct Case { const char* name; std::string file; uint8_t failure; };
    const Case kCases[] = {
        {"no such file", "NOPE.J4M", kInsertFailNoFile},
        {"only the beginning of a file's name", "AB", kInsertFailNoFile},
        {"empty name", "", kInsertFailNoFile},
        {"name longer than an entry holds", std::string(111, 'A'), kInsertFailNoFile},
        {"control character", "A\x01", kInsertFailNoFile},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Not a result the cases expect, so the check fails if InsertEntry leaves the variable
        // untouched.
        uint8_t nFailure = 77;
        EXPECT_EQ(0u, m_Playlist.InsertEntry(c.file.c_str(), 0, 0, 0, kInsertAppend, 0, 0, 0, 0, &nFailure));
        EXPECT_EQ(c.failure, nFailure);
    }
    // A null name is refused like an unknown one, and the caller may pass null when it does not
    // want the reason.
    EXPECT_EQ(0u, m_Playlist.InsertEntry(nullptr, 0, 0, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    EXPECT_EQ("", Order());
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
}

TEST_F(PlaylistManagerTest, FullTableRefusesAndIdsAreUniqueAndNonzero)
{
    m_Playlist.SetSaveInterval(60);   // 250 saves would only slow the test
    std::set<uint32_t> ids;
    for (int i = 0; i < kPlaylistCapacity; ++i) {
        const uint32_t nId = Insert("A");
        ASSERT_NE(0u, nId);
        ids.insert(nId);
    }
    // The entries all name the same file, so only the ids tell them apart; one repeated id would
    // make the set smaller than the table.
    EXPECT_EQ(size_t(kPlaylistCapacity), ids.size());
    uint8_t nFailure = 77;
    EXPECT_EQ(0u, m_Playlist.InsertEntry("B", 0, 0, 0, kInsertNow, 0, 0, 0, 0, &nFailure));
    EXPECT_EQ(kInsertFailFull, nFailure);
    EXPECT_EQ(1, m_Links.m_nChanges);   // mode 3 tells the display also when the table refuses
    // The rotating message is not a table entry: it still fits.
    EXPECT_NE(0u, Insert("R", 0, 0, 4));
}

TEST_F(PlaylistManagerTest, InsertionModes)
{
    Insert("A");
    Insert("B");
    EXPECT_EQ("A", Next());   // the current position is now 1
    (void)m_Playlist.InsertEntry("X", 0, 0, 0, kInsertNext, 0, 0, 0, 0, nullptr);
    // A at index 0 has been shown and the position is 1, so X goes in there, ahead of B.
    EXPECT_EQ("A X B", Order());
    (void)m_Playlist.InsertEntry("C", 0, 0, 0, kInsertAtPosition, 0, 0, 0, 0, nullptr);
    (void)m_Playlist.InsertEntry("S", 0, 0, 0, 9, 200, 0, 0, 0, nullptr);   // other modes: the position
    // C went to index 0 as asked, while 200 is beyond the end and puts S last.
    EXPECT_EQ("C A X B S", Order());
    EXPECT_EQ(0, m_Links.m_nChanges);
    (void)m_Playlist.InsertEntry("R", 0, 0, 0, kInsertNow, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(1, m_Links.m_nChanges);
    // R goes in at index 1, ahead of A which was already shown, and the next call gives it at
    // once.
    EXPECT_EQ("C R A X B S", Order());
    EXPECT_EQ("R", Next());
}

TEST_F(PlaylistManagerTest, ExpiryIsCountedFromNow)
{
    Insert("A", 0, 0, 0, 30);
    // The entry stores a point in time, not the duration passed in: now plus 30.
    EXPECT_EQ(m_Links.m_nUtc + 30, m_Playlist.GetEntry(0)->m_nExpiry);
    Insert("B");
    // Zero is stored as zero and not as the current time, otherwise the entry would expire at
    // once.
    EXPECT_EQ(0u, m_Playlist.GetEntry(1)->m_nExpiry);
}

// Which changes rewrite PLAYLIST.XML at once.
TEST_F(PlaylistManagerTest, SaveRules)
{
    PutFile("V.J4M", "message", "v");   // a file in the volatile area
    struct Case { const char* name; uint32_t interval; const char* file; uint8_t owner; bool saved; };
    // An entry is saved at once only for a user entry of a file that is not volatile, and only
    // without a save interval. The volatile name is accepted although no such file exists.
    const Case kCases[] = {
        {"a user entry", 0, "A", kOwnerUser, true},
        {"a save interval is set", 60, "A", kOwnerUser, false},
        {"an entry of the schedule", 0, "A", kOwnerSchedule, false},
        {"a volatile name", 0, "VOLATILE\\NEW.J4M", kOwnerUser, false},
        {"a file with the volatile flag", 0, "V.J4M", kOwnerUser, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts without a change mark from the case before, on which the last two checks rely.
        CPlaylistManager playlist;
        playlist.SetLinks(m_Links);
        playlist.SetSaveInterval(c.interval);
        (void)MonTfsUnlink("PLAYLIST.XML");
        const uint32_t nId = playlist.InsertEntry(c.file, 0, c.owner, 0, kInsertAppend, 0, 0, 0, 0, nullptr);
        ASSERT_NE(0u, nId);
        // The file was deleted just before, so its presence shows that this insertion wrote it.
        // The same is done again for the removal.
        EXPECT_EQ(c.saved, HasFile("PLAYLIST.XML"));
        (void)MonTfsUnlink("PLAYLIST.XML");
        EXPECT_EQ(1, playlist.RemoveEntry(nullptr, nId, false));
        EXPECT_EQ(c.saved, HasFile("PLAYLIST.XML"));
        // The schedule's periodic job sees every change.
        EXPECT_EQ(1, playlist.PlaylistHasChanged());
        // Asking clears the mark, so a second call without a change in between gives 0.
        EXPECT_EQ(0, playlist.PlaylistHasChanged());
    }
}

TEST_F(PlaylistManagerTest, RotatingMessageChangesAreSeenByThePeriodicSave)
{
    m_Playlist.SetSaveInterval(60);
    Insert("R", 0, 0, 2);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    // The rotating message is held outside the table, yet replacing or adding it has to set the
    // change mark as well.
    EXPECT_EQ(1, m_Playlist.PlaylistHasChanged());
    EXPECT_EQ(0, m_Playlist.PlaylistHasChanged());
}

TEST_F(PlaylistManagerTest, RemovalByIdHoldsTheDisplayWhileSavingAndTellsIt)
{
    const uint32_t nA = Insert("A");
    const uint32_t nB = Insert("B");
    m_Links.m_nCurrentId = nB;
    // An unknown id is refused and changes nothing.
    EXPECT_EQ(0, m_Playlist.RemoveEntry(nullptr, 12345, true));
    EXPECT_EQ(1, m_Playlist.RemoveEntry(nullptr, nA, true));
    // One hold and one release in all: the two insertions and the refused removal above added
    // none, although the insertions saved the file too.
    EXPECT_EQ("+-", m_Links.m_sHolds);
    EXPECT_EQ(0, m_Links.m_nChanges);   // A was not on display
    EXPECT_EQ(1, m_Playlist.RemoveEntry(nullptr, nB, true));
    EXPECT_EQ(1, m_Links.m_nChanges);
    EXPECT_EQ("", Order());
    EXPECT_EQ("<PL>\r\n</PL>", FileText("PLAYLIST.XML"));
    EXPECT_EQ(0, m_Playlist.RemoveEntry("A", 0, true));   // nothing left by that name
}

TEST_F(PlaylistManagerTest, RemovalByNameTellsTheDisplayShowingIt)
{
    Insert("A");
    Insert("B");
    // Only the name is set, not the id: a removal by name is matched against the name on display.
    m_Links.m_sCurrentName = "A";
    EXPECT_EQ(1, m_Playlist.RemoveEntry("B", 0, true));
    EXPECT_EQ(0, m_Links.m_nChanges);
    // With false as the last argument the display is not told, even though it is showing A.
    EXPECT_EQ(1, m_Playlist.RemoveEntry("A", 0, false));
    EXPECT_EQ(0, m_Links.m_nChanges);
    Insert("A");
    EXPECT_EQ(1, m_Playlist.RemoveEntry("A", 0, true));
    EXPECT_EQ(1, m_Links.m_nChanges);
}

// Option 0x01 deletes a message file with its last entry, and never a file of another kind.
TEST_F(PlaylistManagerTest, RemovalDeletesOnlyUnsharedMessageFiles)
{
    // Two entries share one file, so the first removal must leave it in place for the second.
    const uint32_t nFirst = Insert("A.J4M", 0, 0, 0, 0, kOptionDeleteFile);
    const uint32_t nSecond = Insert("A.J4M", 0, 0, 0, 0, kOptionDeleteFile);
    const uint32_t nConfig = Insert("CONFIG.XML", 0, 0, 0, 0, kOptionDeleteFile);
    Insert("B.OMS", 0, 0, 3, 0, kOptionDeleteFile);   // the rotating message
    EXPECT_EQ(1, m_Playlist.RemoveEntry(nullptr, nFirst, false));
    EXPECT_TRUE(HasFile("A.J4M"));   // still played by the second entry
    EXPECT_EQ(1, m_Playlist.RemoveEntry(nullptr, nSecond, false));
    EXPECT_FALSE(HasFile("A.J4M"));
    EXPECT_EQ(1, m_Playlist.RemoveEntry(nullptr, nConfig, false));
    // The option was set here as well, but the name is not that of a message file.
    EXPECT_TRUE(HasFile("CONFIG.XML"));
    // The rotating message follows the same rule: its file goes with it.
    EXPECT_EQ(1, m_Playlist.RemoveEntry("B.OMS", 0, false));
    EXPECT_FALSE(HasFile("B.OMS"));
}

TEST_F(PlaylistManagerTest, LoggedPlaysAndRemovals)
{
    Insert("A", 0, 1, 0, 0, kOptionLogPlays);
    // R is due at once and then only after five table plays, so the second call gives A, which
    // uses up its limit of 1.
    Insert("R", 0, 0, 5, 0, kOptionLogPlays);
    EXPECT_EQ("R", Next());
    EXPECT_EQ("A", Next());
    // Gives nothing although R is still held; its removal is logged only by the call below.
    EXPECT_EQ("-", Next());   // A reached its limit: removed
    EXPECT_EQ(1, m_Playlist.RemoveAllEntries());
    // Number 4 logs a play and number 5 a removal. A's removal at its limit and R's by
    // RemoveAllEntries each leave one entry.
    EXPECT_EQ(1, CountLogEntries(4, "R"));
    EXPECT_EQ(1, CountLogEntries(4, "A"));
    EXPECT_EQ(1, CountLogEntries(5, "A"));
    EXPECT_EQ(1, CountLogEntries(5, "R"));
}

TEST_F(PlaylistManagerTest, MoveByNameAndId)
{
    const uint32_t nA = Insert("A");
    Insert("B");
    Insert("C");
    (void)MonTfsUnlink("PLAYLIST.XML");
    // Name and id must belong to the same entry; here the id is not A's, and in the next call it
    // is not B's.
    EXPECT_EQ(0, m_Playlist.MoveEntry("A", nA + 1, 2));
    EXPECT_EQ(0, m_Playlist.MoveEntry("B", nA, 2));
    // The file was deleted above, so this shows that refused moves do not save.
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    EXPECT_EQ(1, m_Playlist.MoveEntry("A", nA, 200));   // beyond the end: last
    EXPECT_EQ("B C A", Order());
    EXPECT_TRUE(HasFile("PLAYLIST.XML"));
}

TEST_F(PlaylistManagerTest, RemoveAllEmptiesSavesAndTellsTheDisplay)
{
    Insert("A", 1);
    Insert("B");
    Insert("R", 0, 0, 2);
    EXPECT_EQ("R", Next());
    // A stands before B but has low priority, so it is passed over.
    EXPECT_EQ("B", Next());
    EXPECT_EQ(1, m_Playlist.RemoveAllEntries());
    EXPECT_EQ("", Order());
    // Removing three entries gives the display one notice, not one for each.
    EXPECT_EQ(1, m_Links.m_nChanges);
    EXPECT_EQ("<PL>\r\n</PL>", FileText("PLAYLIST.XML"));
    // Counters start afresh: a new low-priority entry plays.
    Insert("C", 1);
    // If B were still counted as a normal entry, C would be held back and this call would give
    // nothing.
    EXPECT_EQ("C", Next());
}

TEST_F(PlaylistManagerTest, EntriesAndTheRotatingMessage)
{
    Insert("A");
    Insert("R", 0, 0, 2);
    EXPECT_EQ("A|R", Order());
    EXPECT_EQ(1, m_Playlist.InPlaylist("A"));
    EXPECT_EQ(0, m_Playlist.InPlaylist("R"));   // the rotating message is not a table entry
    // Index 1 is just past the only table entry and must not lead to the rotating message.
    EXPECT_EQ(nullptr, m_Playlist.GetEntry(1));
    EXPECT_EQ(nullptr, m_Playlist.GetEntry(-1));
}

// The reader's entries: an id of 0 or one in use gets a fresh id, so each can be removed by id.
TEST_F(PlaylistManagerTest, AddedEntriesGetUsableIds)
{
    CPlaylistEntry entry;
    entry.SetName("A");
    // 0 cannot serve as an id, because RemoveEntry takes it to mean removal by name.
    entry.m_nId = 0;
    EXPECT_EQ(1, m_Playlist.AddEntry(entry));
    entry.m_nId = 42;
    EXPECT_EQ(1, m_Playlist.AddEntry(entry));
    EXPECT_EQ(1, m_Playlist.AddEntry(entry));
    const uint32_t a = m_Playlist.GetEntry(0)->m_nId, b = m_Playlist.GetEntry(1)->m_nId,
                   c = m_Playlist.GetEntry(2)->m_nId;
    EXPECT_NE(0u, a);
    // The first entry with 42 keeps it; only the later one is given another id.
    EXPECT_EQ(42u, b);
    EXPECT_NE(42u, c);
    EXPECT_NE(a, c);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));   // reading does not rewrite the file
}

}  // namespace
