// core/LogManager.cpp: the level mask, LOG.XML's creation line, entries appended in place, the
// wrap that keeps the last third, size changes, escaping, GetPerLog and ClearLog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LogManager.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// Exercises the log manager against a real LOG.XML in the store: entries go in through g_Log, and
// the file is then read back as raw bytes, as text without its unused end, or as parsed lines.
// Expected text is built by Line(), so whole logs are compared byte for byte, the line that
// records the log's creation included. Time comes from the fixture's fixed clock, which makes that
// possible. The level mask is tested apart from this, on managers that touch no file.
class LogManagerTest : public CStoreTest {};

// Builds one entry as it must stand in the file, CR LF included. The text is inserted as it is, so
// a caller has to pass it already escaped. The time goes through int32_t because the log writes it
// signed.
std::string Line(uint32_t nSec, int nCode, const std::string& sText)
{
    return "<ENT sec=\"" + std::to_string(int32_t(nSec)) + "\" code=\"" + std::to_string(nCode) + "\" ds=\"" +
           sText + "\"/>\r\n";
}

TEST(LogLevel, MaskAdmitsItsCodes)
{
    struct Case { uint8_t mask; const char* admitted; };   // codes 0..23, 'x' admitted
    // Each of the low four bits admits a group of codes, and the groups overlap: codes 9 and 11
    // are let in by 0x01 and by 0x04. The high four bits admit nothing by themselves, yet 0xFF
    // lets in more than 0x0F, so 255 is a case of its own and not just the sum of its bits.
    const Case kCases[] = {
        {0x00, "........................"},
        {0xFF, "xxxxxxxxxxxxxxxxxxxxxxxx"},
        {0x01, ".xx......x.xx.........x."},
        {0x02, ".............xxxxx......"},
        {0x04, "...xxxxxxxxx............"},
        {0x08, "..................x....."},
        {0x0F, ".xxxxxxxxxxxxxxxxxx...x."},   // 0, 19, 20, 21 and 23 need the mask 255
        {0xF0, "........................"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.mask));
        // A new manager for each mask, so no case depends on the level set by the one before.
        CLogManager log;
        log.SetLogLevel(c.mask);
        std::string sAdmitted;
        for (uint8_t nCode = 0; nCode <= logcode::kLast; ++nCode)
            sAdmitted += log.CheckLevel(nCode) ? 'x' : '.';
        EXPECT_EQ(c.admitted, sAdmitted);
    }
}

TEST_F(LogManagerTest, RefusedCodeWritesNothing)
{
    g_Log.SetLogLevel(0x04);
    // Code 1 is outside mask 0x04. The refusal has to come before the file is touched, otherwise
    // an empty log with its creation line would be left behind.
    EXPECT_EQ(0u, g_Log.AddEntry(logcode::kReset, "RESET"));
    EXPECT_FALSE(HasFile("LOG.XML"));
    EXPECT_EQ(1u, g_Log.AddEntry(logcode::kMissingFile, "A.J4M"));
    EXPECT_EQ(1, CountLogEntries(6, "A.J4M"));
}

TEST_F(LogManagerTest, FirstEntryCreatesTheErasedLogWithItsCreationLine)
{
    EXPECT_EQ(1u, g_Log.AddEntry(logcode::kReset, "RESET"));
    EXPECT_EQ(1u, g_Log.AddEntry(logcode::kMessageShown, nullptr));
    TFILE* pHdr = MonTfsStat("LOG.XML");
    ASSERT_NE(nullptr, pHdr);
    // The file has its full size from the start; entries fill it in place, which is what the
    // TFS_IPMOD flag checked below allows.
    EXPECT_EQ(kDefaultLogSize, TfsDataSize(pHdr));
    EXPECT_NE(0u, pHdr->flags & TFS_IPMOD);
    // A null text is written as an empty one, as the last of the three lines shows.
    const std::string sExpected = "<LOG>\r\n" + Line(kStoreTestTime, 7, "LOG.XML") +
                                  Line(kStoreTestTime, 1, "RESET") + Line(kStoreTestTime, 4, "");
    EXPECT_EQ(sExpected, ReadLogText());
    const std::string sAll = FileText("LOG.XML");
    // Everything behind the last entry must still be 0xFF, the erased state of flash, or later
    // entries could not be written there.
    EXPECT_EQ(std::string(kDefaultLogSize - sExpected.size(), '\xFF'), sAll.substr(sExpected.size()));
}

TEST_F(LogManagerTest, TextIsCutEscapedAndReadBackWhole)
{
    const std::string sLong(150, 'L');
    const std::string sOdd = "A&B <x> \"q\" \xFF\xE9 tab\t";
    (void)g_Log.AddEntry(logcode::kUnreadableFile, sLong.c_str());
    (void)g_Log.AddEntry(logcode::kUnreadableFile, sOdd.c_str());
    std::vector<CLogLine> lines;
    ASSERT_TRUE(ReadLogEntries(lines));
    ASSERT_EQ(3u, lines.size());
    // 150 characters go in and 110 are kept.
    EXPECT_EQ(std::string(110, 'L'), lines[1].m_sText);
    EXPECT_EQ(sOdd, lines[2].m_sText);
    EXPECT_EQ(kStoreTestTime, lines[2].m_nSec);
    // A raw 0xFF in an entry would look like the erased space behind the log, so it has to be
    // stored as a character reference.
    EXPECT_EQ(std::string::npos, ReadLogText().find('\xFF'));
    EXPECT_NE(std::string::npos, ReadLogText().find("ds=\"A&amp;B &lt;x&gt; &quot;q&quot; &#xFF;&#xE9; tab&#9;\""));
}

TEST_F(LogManagerTest, ANewSizeRecreatesTheLog)
{
    struct Case { uint32_t setting; uint32_t fileSize; };
    // 50000 is taken as it is, 0 selects the default, 99 is raised to the smallest size, and one
    // byte above the smallest is accepted without rounding.
    const Case kCases[] = {{50000, 50000}, {0, kDefaultLogSize}, {99, kMinLogSize}, {kMinLogSize + 1, kMinLogSize + 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.setting);
        (void)g_Log.AddEntry(logcode::kDefrag, "OLD");
        g_Log.SetMaxLogSize(c.setting);
        (void)g_Log.AddEntry(logcode::kDefrag, "NEW");
        EXPECT_EQ(c.fileSize, TfsDataSize(MonTfsStat("LOG.XML")));
        // The old entry must be gone and there must be one creation line: the log is started over,
        // not copied into a file of the new size.
        EXPECT_EQ(0, CountLogEntries(12, "OLD"));
        EXPECT_EQ(1, CountLogEntries(12, "NEW"));
        EXPECT_EQ(1, CountLogEntries(7, "LOG.XML"));
        (void)g_Log.ClearLog();
    }
}

// A full log starts over with the lines from the first one at or after two thirds of its size,
// then a wrap line and the entry that did not fit.
TEST_F(LogManagerTest, FullLogWrapsKeepingItsLastThird)
{
    constexpr uint32_t kSize = 3000;
    g_Log.SetMaxLogSize(kSize);
    std::string sBefore;
    int n = 0;
    // Adds entries until the text gets shorter, which happens only when the log wraps. sBefore
    // then holds the last text before the wrap and n the number of the entry that caused it.
    for (;; ++n) {
        sBefore = ReadLogText();
        const std::string sText = "entry " + std::to_string(n);
        (void)g_Log.AddEntry(logcode::kCondition, sText.c_str());
        if (ReadLogText().size() < sBefore.size())
            break;   // this entry wrapped the log
        // Ends the test if the log never wraps, which would otherwise keep the loop running for
        // ever.
        ASSERT_LT(n, 1000);
    }
    const std::string sPending = Line(kStoreTestTime, 10, "entry " + std::to_string(n));
    // Shows that the wrap was not early: the old text and the new entry together really exceed the
    // file.
    ASSERT_GT(sBefore.size() + sPending.size(), kSize);
    // The search starts at byte 2000 of 3000. The texts here contain no '<', so the first one
    // found begins a line, and a line cut by the 2000 mark is dropped whole.
    const size_t nKeptFrom = sBefore.find('<', kSize * 2 / 3);
    ASSERT_NE(std::string::npos, nKeptFrom);
    const std::string sExpected = "<LOG>\r\n" + sBefore.substr(nKeptFrom) + Line(kStoreTestTime, 8, "LOG.XML") + sPending;
    EXPECT_EQ(sExpected, ReadLogText());
    EXPECT_EQ(kSize, TfsDataSize(MonTfsStat("LOG.XML")));
    std::vector<CLogLine> lines;
    EXPECT_TRUE(ReadLogEntries(lines));   // every kept line is whole
    // The next entry is appended after the wrap.
    (void)g_Log.AddEntry(logcode::kCondition, "after");
    EXPECT_EQ(sExpected + Line(kStoreTestTime, 10, "after"), ReadLogText());
}

TEST_F(LogManagerTest, PercentageInUse)
{
    EXPECT_EQ(0u, g_Log.GetPerLog());   // no log
    // The log is built by hand, without AddEntry(), so that the number of bytes in use is known
    // exactly.
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("LOG.XML", nullptr, "i", nullptr, int(kDefaultLogSize)));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "<LOG>\r\n", -1, 7));
    EXPECT_EQ(0u, g_Log.GetPerLog());   // 7 bytes of 100000
    // Seven bytes are already in the file, so this fills it to exactly 50000 of 100000.
    const std::string sHalf(kDefaultLogSize / 2 - 7, 'x');
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", sHalf.data(), -1, int(sHalf.size())));
    EXPECT_EQ(50u, g_Log.GetPerLog());
    // The file is still half full, but with a setting of 0 the answer is 0, although the same
    // setting gives a log of default size when an entry is added.
    g_Log.SetMaxLogSize(0);
    EXPECT_EQ(0u, g_Log.GetPerLog());
    g_Log.SetMaxLogSize(50);   // below the smallest log: measured against that, no division by 0
    // The 50000 bytes in use are many times the smallest log, and the answer stops at 255.
    EXPECT_EQ(255u, g_Log.GetPerLog());
}

TEST_F(LogManagerTest, ClearLogDeletesAndTheNextEntryCreatesAgain)
{
    (void)g_Log.AddEntry(logcode::kReset, "RESET");
    EXPECT_EQ(1, g_Log.ClearLog());
    EXPECT_FALSE(HasFile("LOG.XML"));
    (void)g_Log.AddEntry(logcode::kReset, "AGAIN");
    // Comparing the whole text shows that nothing of the first log came back with the new one.
    EXPECT_EQ("<LOG>\r\n" + Line(kStoreTestTime, 7, "LOG.XML") + Line(kStoreTestTime, 1, "AGAIN"), ReadLogText());
}

// A LOG.XML of the right size that cannot be appended to (replaced by a plain file) is deleted;
// the next entry starts a new log.
TEST_F(LogManagerTest, LogThatCannotBeAppendedToIsStartedAgain)
{
    // The size matches the setting, so the log is not replaced for its size; it is the failing
    // append that must lead to the deletion. The entry being written at that moment is lost.
    PutFile("LOG.XML", std::string(kDefaultLogSize, ' '));
    (void)g_Log.AddEntry(logcode::kReset, "LOST");
    EXPECT_FALSE(HasFile("LOG.XML"));
    (void)g_Log.AddEntry(logcode::kReset, "KEPT");
    EXPECT_EQ(1, CountLogEntries(1, "KEPT"));
}

TEST_F(LogManagerTest, TimeIsWrittenSignedAsTheBoardDoes)
{
    // 0x90000000 is 2415919104, above the largest int32_t; less 4294967296 it becomes the
    // -1879048192 expected below.
    RtcSetSeconds(0x90000000u);
    (void)g_Log.AddEntry(logcode::kReset, "RESET");
    EXPECT_NE(std::string::npos, ReadLogText().find("sec=\"-1879048192\" code=\"1\""));
}

}  // namespace
