// core/PlaylistFile.cpp: PLAYLIST.XML written line for line (empty, full, the rotating message
// last, ids and expiry as signed numbers) and read back through the manager; the reader's rules;
// names that would break the file.
#include <gtest/gtest.h>

#include <string>

#include "core/PlaylistManager.h"
#include "tests/core/fake_playlist_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// Writes a playlist with one manager and reads it back with a second, both bound to the same fake
// links, so one comparison covers the writer and the reader together. Entry builds the input,
// ExpectSameEntry compares field by field, and ExpectRoundTrip joins them through PLAYLIST.XML in
// the store that the base fixture sets up. Other tests compare the exact text of the file, or feed
// hand-written XML to the reader and look at the entries that result.
class PlaylistFileTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        m_Written.SetLinks(m_Links);
        m_Read.SetLinks(m_Links);
    }

    // Fields that are not passed keep their defaults, which come out as "0" in the written lines.
    // A non-zero nRotation makes the entry the rotating message once it is added.
    static CPlaylistEntry Entry(const std::string& sName, uint32_t nId, uint8_t nRotation = 0)
    {
        CPlaylistEntry entry;
        entry.SetName(sName.c_str());
        entry.m_nId = nId;
        entry.m_nRotation = nRotation;
        return entry;
    }

    static void ExpectSameEntry(const CPlaylistEntry& expected, const CPlaylistEntry* pActual)
    {
        // ASSERT_NE leaves only this helper, so a missing entry is reported without being
        // dereferenced and the caller's loop goes on. m_bInUse is not compared.
        ASSERT_NE(nullptr, pActual);
        EXPECT_STREQ(expected.m_szName, pActual->m_szName);
        EXPECT_EQ(expected.m_nPriority, pActual->m_nPriority);
        EXPECT_EQ(expected.m_nOwner, pActual->m_nOwner);
        EXPECT_EQ(expected.m_nPlayLimit, pActual->m_nPlayLimit);
        EXPECT_EQ(expected.m_nPlayCount, pActual->m_nPlayCount);
        EXPECT_EQ(expected.m_nId, pActual->m_nId);
        EXPECT_EQ(expected.m_nOptions, pActual->m_nOptions);
        EXPECT_EQ(expected.m_nRotation, pActual->m_nRotation);
        EXPECT_EQ(expected.m_nExpiry, pActual->m_nExpiry);
    }

    // Writes m_Written's PLAYLIST.XML and reads it into m_Read; every entry must come back.
    void ExpectRoundTrip(void)
    {
        ASSERT_EQ(1, m_Written.ToFile(nullptr, 0));
        ASSERT_EQ(1, m_Read.FromFile(nullptr));
        // Declared outside the loop because its final value, the number of table entries written,
        // is the index at which the reader's table must end. With A and B in the table it ends at
        // 2, and a third entry read back would fail the check below.
        int i = 0;
        for (; m_Written.GetEntry(i) != nullptr; ++i)
            ExpectSameEntry(*m_Written.GetEntry(i), m_Read.GetEntry(i));
        EXPECT_EQ(nullptr, m_Read.GetEntry(i));
        // The rotating message is kept outside the table, so the loop above never meets it and it
        // has to be compared through its own index.
        const CPlaylistEntry* pRotating = m_Written.GetEntry(kRotatingMessageIndex);
        if (pRotating != nullptr)
            ExpectSameEntry(*pRotating, m_Read.GetEntry(kRotatingMessageIndex));
        else
            EXPECT_EQ(nullptr, m_Read.GetEntry(kRotatingMessageIndex));
    }

    // Declared before the managers, so it is destroyed after them and outlives their use of it.
    CFakePlaylistLinks m_Links;
    CPlaylistManager m_Written;
    CPlaylistManager m_Read;
};

TEST_F(PlaylistFileTest, EmptyPlaylist)
{
    EXPECT_EQ(1, m_Written.ToFile(nullptr, 0));
    EXPECT_EQ("<PL>\r\n</PL>", FileText("PLAYLIST.XML"));
    // The masked value is 0 only when neither flag is set on the written file.
    EXPECT_EQ(0u, MonTfsStat("PLAYLIST.XML")->flags & (TFS_IPMOD | TFS_PROTECT));
    ExpectRoundTrip();
}

TEST_F(PlaylistFileTest, LinesInOrderWithTheRotatingMessageLast)
{
    // The id is above 2147483647 and the file holds signed numbers: 4000000000 - 4294967296 gives
    // the -294967296 expected below. The expiry of B, one higher, gives -294967295.
    CPlaylistEntry a = Entry("A.J4M", 4000000000u);
    // A count of 5 is already past the limit of 2. Adding, writing and reading all keep such an
    // entry as it is.
    a.m_nPlayLimit = 2;
    a.m_nPlayCount = 5;
    a.m_nOptions = kOptionDeleteFile | kOptionLogPlays;
    CPlaylistEntry r = Entry("R.J4M", 9, 3);
    r.m_nPlayCount = 1;
    r.m_nOptions = kOptionLogPlays;
    CPlaylistEntry b = Entry("B.J4M", 7);
    b.m_nPriority = kPriorityLow;
    b.m_nExpiry = 4000000001u;
    ASSERT_EQ(1, m_Written.AddEntry(a));
    // Added between A and B but written after both.
    ASSERT_EQ(1, m_Written.AddEntry(r));
    ASSERT_EQ(1, m_Written.AddEntry(b));
    ASSERT_EQ(1, m_Written.ToFile(nullptr, 0));
    EXPECT_EQ(std::string("<PL>\r\n") +
                  "<ENT name=\"A.J4M\" pr=\"0\" nrt=\"2\" own=\"0\" ctr=\"5\" opt=\"3\" id=\"-294967296\" rot=\"0\" exp=\"0\"/>\r\n"
                  "<ENT name=\"B.J4M\" pr=\"1\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"7\" rot=\"0\" exp=\"-294967295\"/>\r\n"
                  "<ENT name=\"R.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"1\" opt=\"2\" id=\"9\" rot=\"3\" exp=\"0\"/>\r\n"
                  "</PL>",
              FileText("PLAYLIST.XML"));
    ExpectRoundTrip();
    // Checked against the literal as well, so the signed text must come back as the same unsigned
    // id.
    EXPECT_EQ(4000000000u, m_Read.GetEntry(0)->m_nId);
}

TEST_F(PlaylistFileTest, FullPlaylistRoundTrip)
{
    // The factors spread the values over their fields. At 250 entries the largest id is 4194314750
    // and the largest play count 65250, so both still fit, while from entry 128 on the ids are
    // written as negative numbers.
    for (uint32_t i = 1; i <= kPlaylistCapacity; ++i) {
        CPlaylistEntry entry = Entry("MSG" + std::to_string(i) + ".J4M", i * 16777259u);
        entry.m_nPriority = uint8_t(i % 2);
        entry.m_nPlayLimit = uint8_t(i);
        entry.m_nPlayCount = uint16_t(i * 261);
        entry.m_nOptions = uint8_t(i % 4);
        entry.m_nExpiry = i * 17179871u;
        ASSERT_EQ(1, m_Written.AddEntry(entry));
    }
    // The table is full, so one more entry is refused, but the rotating message takes no table
    // slot and is still accepted.
    EXPECT_EQ(0, m_Written.AddEntry(Entry("ONE.MORE", 1)));
    ASSERT_EQ(1, m_Written.AddEntry(Entry("ROT.J4M", 3, 10)));
    ExpectRoundTrip();
    EXPECT_EQ(std::string::npos, FileText("PLAYLIST.XML").find("ONE.MORE"));
}

// Names with markup characters, quotes and bytes that are not UTF-8 are escaped, so the file
// parses again and no entry is lost.
TEST_F(PlaylistFileTest, OddNamesSurviveTheFile)
{
    // The lone byte E9 is not valid UTF-8, while C3 A9 is. A raw tab in an attribute would be
    // normalised to a space under the XML rules, so it has to be escaped to survive.
    const char* const kNames[] = {
        "A&B.J4M", "<x>.J4M", "say \"hi\".J4M", "caf\xE9.J4M", "tab\there.J4M", "\xC3\xA9t\xC3\xA9.J4M",
        "a>b'c.J4M",
    };
    uint32_t nId = 1;
    for (const char* pName : kNames)
        ASSERT_EQ(1, m_Written.AddEntry(Entry(pName, nId++)));
    ExpectRoundTrip();
    // The reader logs under this number when a file is cut short; here it must have nothing to
    // report.
    EXPECT_EQ(0, CountLogEntries(3, "PLAYLIST.XML"));
}

TEST_F(PlaylistFileTest, ReaderRules)
{
    // Attributes carry over from line to line. A's pr of 1 and nrt of 4 reach B; C sets pr to 0,
    // which D and the long name take over, while nrt stays 4 to the end.
    PutFile("PLAYLIST.XML",
            "<PL>\r\n"
            "<ENT name=\"A\" pr=\"1\" nrt=\"4\" id=\"11\" rot=\"2\"/>\r\n"   // the rotating message
            "<ENT name=\"B\" id=\"12\"/>\r\n"            // takes pr and nrt of the one before, not rot
            "<ENT name=\"S\" own=\"1\" id=\"13\"/>\r\n"  // the schedule's own: not restored
            "<ENT name=\"C\" own=\"0\" prio=\"0\" idx=\"14\" color=\"red\"/>\r\n"   // prio is pr, idx is id
            "<ENTRY name=\"D\" id=\"15\"/>\r\n"          // ENTRY is ENT
            "<OTHER name=\"E\" id=\"16\"/>\r\n"
            "<ENT name=\"" + std::string(200, 'L') + "\" id=\"17\"/>\r\n"
            "</PL>");
    ASSERT_EQ(1, m_Read.FromFile(nullptr));
    const CPlaylistEntry* pRotating = m_Read.GetEntry(kRotatingMessageIndex);
    ASSERT_NE(nullptr, pRotating);
    EXPECT_STREQ("A", pRotating->m_szName);
    EXPECT_EQ(2, pRotating->m_nRotation);
    struct Expected { const char* name; uint8_t priority, limit; uint32_t id; };
    // The name of 200 characters is cut to the 110 an entry holds. The string is a named variable
    // because the table below keeps only a pointer into it.
    const std::string sLong(110, 'L');
    const Expected kTable[] = {
        {"B", 1, 4, 12}, {"C", 0, 4, 14}, {"D", 0, 4, 15}, {sLong.c_str(), 0, 4, 17},
    };
    int i = 0;
    for (const Expected& e : kTable) {
        SCOPED_TRACE(i);
        const CPlaylistEntry* pEntry = m_Read.GetEntry(i++);
        ASSERT_NE(nullptr, pEntry);
        EXPECT_STREQ(e.name, pEntry->m_szName);
        EXPECT_EQ(e.priority, pEntry->m_nPriority);
        EXPECT_EQ(e.limit, pEntry->m_nPlayLimit);
        EXPECT_EQ(0, pEntry->m_nRotation);
        EXPECT_EQ(e.id, pEntry->m_nId);
    }
    // i is 4 here: A went to the rotating message, S was dropped and the OTHER element was
    // skipped.
    EXPECT_EQ(nullptr, m_Read.GetEntry(i));
    EXPECT_FALSE(HasFile("LOG.XML"));   // nothing to report
}

// A file cut short keeps the entries read before the cut: they are written back.
TEST_F(PlaylistFileTest, TruncatedFileIsRewrittenFromWhatWasRead)
{
    PutFile("PLAYLIST.XML", "<PL>\r\n<ENT name=\"A\" id=\"5\"/>\r\n<ENT name=\"B\" id=\"6\"/>\r\n<ENT na");
    // The result reports the damage, although A and B have been taken in by then.
    EXPECT_EQ(0, m_Read.FromFile(nullptr));
    EXPECT_EQ(1, CountLogEntries(3, "PLAYLIST.XML"));
    // The rewritten lines carry the full set of attributes, although the input gave only name and
    // id.
    EXPECT_EQ(std::string("<PL>\r\n") +
                  "<ENT name=\"A\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"5\" rot=\"0\" exp=\"0\"/>\r\n"
                  "<ENT name=\"B\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"6\" rot=\"0\" exp=\"0\"/>\r\n"
                  "</PL>",
              FileText("PLAYLIST.XML"));
}

TEST_F(PlaylistFileTest, VolatileCopyUnderAnotherName)
{
    ASSERT_EQ(1, m_Written.AddEntry(Entry("A.J4M", 5)));
    ASSERT_EQ(1, m_Written.ToFile("//SD/PLAYLIST.XML", 0));
    EXPECT_EQ(FileText("//SD/PLAYLIST.XML").substr(0, 6), "<PL>\r\n");
    // Adding an entry does not save by itself, so the absent file shows that ToFile wrote only
    // under the name it was given.
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
}

}  // namespace
