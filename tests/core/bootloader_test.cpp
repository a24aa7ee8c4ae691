// Bootloader installation by the monitor's age, the protect-flag refresh, and the zlib callbacks
// working inside the monitor's file calls.
#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/bootloader.h"
#include "platform/monitor/versions.h"
#include "tests/core/store_fixture.h"

namespace {

struct DateCase { const char* version; int days; };
const DateCase kDates[] = {
    {"Sep  8 2006 monitor", 2446},
    {"Sep  7 2006 monitor", 2445},
    {"Dec 19 2026", 26 * 365 + 31 * 11 + 19},
    {"Jan  1 2000", 1},
    {"Foo  1 2006 not a month", -1},
    {"Sep  8", -1},
    {"", -1},
};

TEST(MonitorBuildDayCount, ReadsTheVersionDate)
{
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(c.days, MonitorBuildDayCount(c.version));
    }
}

class BootloaderTest : public CStoreTest {
protected:
    void TearDown() override
    {
        MonSetVersionText(nullptr);
        CStoreTest::TearDown();
    }
};

TEST_F(BootloaderTest, AnOldMonitorGetsTheBootloaderWritten)
{
    MonSetVersionText("Sep  7 2006 old monitor");
    EXPECT_EQ(1, program_bootloader());
    const TFILE* pHdr = MonTfsStat("QN40114.BIN");
    ASSERT_NE(nullptr, pHdr);
    EXPECT_EQ(262144u, TfsDataSize(pHdr));
    EXPECT_EQ(0u, FileText("QN40114.BIN").find("J4 bootloader"));
}

TEST_F(BootloaderTest, ANewEnoughMonitorProtectsTheImageAndTheConfiguration)
{
    MonSetVersionText("Sep  8 2006 monitor");
    PutFile("QN40110.EXE", "image bytes");
    PutFile("CONFIG.XML", "<CFG/>", "p");
    const TFILE* pConfig = MonTfsStat("CONFIG.XML");
    EXPECT_EQ(0, program_bootloader());
    EXPECT_EQ(nullptr, MonTfsStat("QN40114.BIN"));
    const TFILE* pImage = MonTfsStat("QN40110.EXE");
    ASSERT_NE(nullptr, pImage);
    EXPECT_EQ(TFS_PROTECT | TFS_BRUN | TFS_ELF, pImage->flags & (TFS_PROTECT | TFS_BRUN | TFS_ELF));
    EXPECT_EQ("image bytes", FileText("QN40110.EXE"));
    EXPECT_EQ(pConfig, MonTfsStat("CONFIG.XML"));   // already protected: left as it was
}

TEST_F(BootloaderTest, CallbacksCompressAndInflateThroughTheMonitor)
{
    EXPECT_EQ(0, program_bootloader());
    std::string sText;
    for (int i = 0; i < 5000; ++i)
        sText += "line " + std::to_string(i) + " of a text that compresses well\n";
    PutFile("TEXT.TXT", sText);
    std::vector<char> aPacked(sText.size() + 1024);
    const int nPacked = MonTfsOpen("TEXT.TXT", TFS_COPY_COMPRESSED, aPacked.data());
    ASSERT_GT(nPacked, 0);
    EXPECT_LT(size_t(nPacked), sText.size() / 4);
    EXPECT_EQ(uint32_t(nPacked), gdwCmprSize);
    // Stored compressed (flag c, the uncompressed size as info), read back whole.
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("PACKED.TXT", std::to_string(sText.size()).c_str(), "c",
                                  reinterpret_cast<const uint8_t*>(aPacked.data()), nPacked));
    std::vector<char> aPlain(sText.size());
    ASSERT_EQ(int(sText.size()), MonTfsOpen("PACKED.TXT", TFS_COPY, aPlain.data()));
    EXPECT_EQ(sText, std::string(aPlain.data(), aPlain.size()));
    EXPECT_EQ(uint32_t(sText.size()), gdwCmprSize);
}

// The decompression callback fed one file's data as the monitor feeds it: pieces of nPiece
// bytes, then the end-of-file call. Returns what the pieces produced (empty after a failure)
// and sets bFailed when a piece was refused, nEnd to the end call's result.
std::string ExpandAsTheMonitorDoes(const std::string& sData, size_t nPiece, bool& bFailed, int& nEnd)
{
    std::vector<uint8_t> aOut(kTfsStreamRoom);
    const uint8_t* pData = reinterpret_cast<const uint8_t*>(sData.data());
    size_t nProduced = 0;
    bFailed = false;
    for (size_t i = 0; i < sData.size() && !bFailed; i += nPiece) {
        const int n = tfs_decompress_callback(pData + i, int(std::min(nPiece, sData.size() - i)), &aOut[nProduced]);
        bFailed = n < 0;
        nProduced += bFailed ? 0 : size_t(n);
    }
    nEnd = tfs_decompress_callback(pData, 0, &aOut[nProduced]);
    return bFailed ? std::string() : std::string(aOut.begin(), aOut.begin() + long(nProduced));
}

std::string Deflated(const std::string& sText)
{
    uLongf nLen = compressBound(uLong(sText.size()));
    std::string s(nLen, '\0');
    EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&s[0]), &nLen, reinterpret_cast<const Bytef*>(sText.data()),
                              uLong(sText.size()), Z_BEST_SPEED));
    s.resize(nLen);
    return s;
}

std::string NumberedLines(int nLines, const char* pWhat)
{
    std::string s;
    for (int i = 0; i < nLines; ++i)
        s += std::to_string(i * 7919 % 1000) + " " + pWhat + "\n";
    return s;
}

// One file's data, made from a whole stream.
struct ExpandCase {
    const char* name;
    std::string (*data)(const std::string& sStream);
    size_t piece;
    bool whole;    // the data is the whole stream: it expands to its text
    bool failed;   // a piece is refused
    int end;       // the end-of-file call's result
};
const ExpandCase kExpandCases[] = {
    {"a whole stream in one piece", [](const std::string& s) { return s; }, 1u << 20, true, false, 0},
    {"a whole stream in pieces of 100", [](const std::string& s) { return s; }, 100, true, false, 0},
    {"a whole stream a byte at a time", [](const std::string& s) { return s; }, 1, true, false, 0},
    {"an empty file", [](const std::string&) { return std::string(); }, 100, false, false, 0},
    {"cut after its first byte", [](const std::string& s) { return s.substr(0, 1); }, 100, false, false, -1},
    {"cut after the first piece", [](const std::string& s) { return s.substr(0, 100); }, 100, false, false, -1},
    {"cut one byte before its end", [](const std::string& s) { return s.substr(0, s.size() - 1); }, 100, false, false,
     -1},
    {"no stream at all", [](const std::string&) { return std::string("these bytes are no zlib stream"); }, 100, false,
     true, 0},
};

TEST(DecompressCallback, EndsEachFileAndStartsTheNextAfresh)
{
    const std::string sText = NumberedLines(3000, "a line of the first file");
    const std::string sPacked = Deflated(sText);
    const std::string sNext = NumberedLines(500, "the next file");
    const std::string sNextPacked = Deflated(sNext);
    for (const ExpandCase& c : kExpandCases) {
        SCOPED_TRACE(c.name);
        bool bFailed = false;
        int nEnd = 0;
        const std::string sOut = ExpandAsTheMonitorDoes(c.data(sPacked), c.piece, bFailed, nEnd);
        EXPECT_EQ(c.failed, bFailed);
        EXPECT_EQ(c.end, nEnd);
        if (c.whole) {
            EXPECT_EQ(sText, sOut);
            EXPECT_EQ(uint32_t(sText.size()), gdwCmprSize);
        }
        // Whatever came before, the next file is a stream of its own.
        EXPECT_EQ(sNext, ExpandAsTheMonitorDoes(sNextPacked, 4096, bFailed, nEnd));
        EXPECT_FALSE(bFailed);
        EXPECT_EQ(0, nEnd);
    }
}

}  // namespace
