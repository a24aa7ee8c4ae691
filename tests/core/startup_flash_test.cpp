// Start-up's flash pieces on a real flash image: the factory reset keeps only the firmware image,
// and a file stored with a transfer's time stamp takes that stamp while the next file takes the
// clock's time again.
#include <string>

#include "core/startup.h"
#include "tests/core/store_fixture.h"

namespace {

class StartupFlashTest : public CStoreTest {};

TEST_F(StartupFlashTest, CleanTfsKeepsOnlyTheFirmwareImage)
{
    PutFile(kFirmwareImageName, "image", "bEp");
    for (int i = 0; i < 40; ++i)
        PutFile(("MSG" + std::to_string(i) + ".J4M").c_str(), "m");
    PutFile("qn40110.exe", "not the image: names compare case-sensitively");
    PutFile("monrc", "set IPADD 1.2.3.4\n", "e");
    PutFile("//SD/STATUS.XML", "<ST/>");
    CleanTFS();
    int nFiles = 0;
    for (TFILE* pHdr = MonTfsNext(nullptr); pHdr != nullptr; pHdr = MonTfsNext(pHdr)) {
        EXPECT_STREQ(kFirmwareImageName, pHdr->name);
        ++nFiles;
    }
    EXPECT_EQ(1, nFiles);
    EXPECT_EQ("image", FileText(kFirmwareImageName));
}

TEST_F(StartupFlashTest, TransferStampIsTakenByItsOwnFileOnly)
{
    ASSERT_EQ(0, mon_tfsctrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&tfs_timestamp_callback),
                             reinterpret_cast<long>(&tfs_time_format_callback)));
    const uint8_t aData[] = {'x'};
    ASSERT_EQ(TFS_OKAY, TfsAddStamped(1234567u, "SENT.J4M", nullptr, "", aData, 1));
    EXPECT_EQ(1234567u, MonTfsStat("SENT.J4M")->modtime);
    EXPECT_EQ(0u, g_ExternalTimeStamp);
    // A refused add leaves no stamp behind for the next file either.
    EXPECT_NE(TFS_OKAY, TfsAddStamped(7654321u, "BAD.J4M", nullptr, "?", aData, 1));
    EXPECT_EQ(0u, g_ExternalTimeStamp);
    PutFile("NEXT.J4M", "y");
    EXPECT_EQ(kStoreTestTime, MonTfsStat("NEXT.J4M")->modtime);
}

}  // namespace
