// Bootloader installation by the monitor's age, the protect-flag refresh, and the zlib callbacks
// working inside the monitor's file calls.
#include <string>
#include <vector>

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

}  // namespace
