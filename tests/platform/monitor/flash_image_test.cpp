// tests/platform/monitor/flash_image_test.cpp: mirrors platform/monitor/flash_image_host.cpp: the
// host medium keeps the contract the file system relies on: created when missing, erased past
// the end, writes and truncation as asked, rename over an existing file, clear failures; opened
// to read, a file is never created or changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/monitor/flash_image.h"

namespace {

// Runs the host flash medium on real files, in a directory made for each test and removed
// afterwards. A test opens a file to get a handle, works through that handle and closes it;
// Contents then reads the file through a separate stream, so the check does not rest on the
// medium's own view. Open gives a negative number on failure and Size gives -1, while reading,
// writing, truncating and renaming give 1 for success and 0 for failure.
class FlashImageHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / "j4flash-XXXXXX").string();
        // mkdtemp replaces the X's in place with a unique ending, so it needs a writable buffer,
        // and sTemplate then holds the real path.
        ASSERT_NE(nullptr, mkdtemp(&sTemplate[0]));
        m_sDir = sTemplate;
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing, so an incomplete
        // clean-up does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_sDir, ec);
    }
    std::string Path(const char* pName) const { return m_sDir + "/" + pName; }
    std::vector<uint8_t> Contents(const std::string& sPath) const
    {
        // A file that cannot be opened gives an empty vector, the same as an empty file.
        std::ifstream in(sPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_sDir;
    std::unique_ptr<CFlashMedium> m_pMedium = NewHostFlashMedium();
};

}  // namespace

TEST_F(FlashImageHost, CreatesReadsWritesAndTruncates)
{
    const std::string sPath = Path("flash.img");
    const int h = m_pMedium->Open(sPath.c_str(), false);
    ASSERT_GE(h, 0);
    EXPECT_EQ(0, m_pMedium->Size(h));

    const std::vector<uint8_t> aData = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(1, m_pMedium->Write(h, 0, aData.data(), uint32_t(aData.size())));
    ASSERT_EQ(1, m_pMedium->Sync(h));
    EXPECT_EQ(6, m_pMedium->Size(h));

    // A read that runs past the end gets erased flash for the missing bytes.
    std::vector<uint8_t> aRead(8, 0);
    // Eight bytes from offset 2 of a six-byte file: four are stored, four are filled with 0xFF,
    // and the read still succeeds.
    ASSERT_EQ(1, m_pMedium->Read(h, 2, aRead.data(), uint32_t(aRead.size())));
    EXPECT_EQ((std::vector<uint8_t>{3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF}), aRead);

    ASSERT_EQ(1, m_pMedium->Truncate(h, 3));
    EXPECT_EQ(3, m_pMedium->Size(h));
    m_pMedium->Close(h);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Contents(sPath));

    // Opening again keeps the contents unless asked to empty the file.
    const int h2 = m_pMedium->Open(sPath.c_str(), false);
    ASSERT_GE(h2, 0);
    EXPECT_EQ(3, m_pMedium->Size(h2));
    m_pMedium->Close(h2);
    const int h3 = m_pMedium->Open(sPath.c_str(), true);
    ASSERT_GE(h3, 0);
    EXPECT_EQ(0, m_pMedium->Size(h3));
    m_pMedium->Close(h3);
}

TEST_F(FlashImageHost, RenameReplacesTheTarget)
{
    const std::string sOld = Path("flash.img"), sNew = Path("flash.img.compact");
    // The two files hold different bytes, so the contents after the rename tell which one
    // survived.
    for (const auto& file : {std::make_pair(sOld, uint8_t(0xAA)), std::make_pair(sNew, uint8_t(0xBB))}) {
        const int h = m_pMedium->Open(file.first.c_str(), true);
        ASSERT_GE(h, 0);
        ASSERT_EQ(1, m_pMedium->Write(h, 0, &file.second, 1));
        m_pMedium->Close(h);
    }
    ASSERT_EQ(1, m_pMedium->Rename(sNew.c_str(), sOld.c_str()));
    EXPECT_EQ(std::vector<uint8_t>{0xBB}, Contents(sOld));
    EXPECT_FALSE(std::filesystem::exists(sNew));
}

TEST_F(FlashImageHost, OpenedToReadTheFileStaysAsItIs)
{
    const std::string sPath = Path("flash.img");
    // A missing file has its own result, so a caller can tell "no image yet" from an image that
    // cannot be opened, which gives -1.
    EXPECT_EQ(kFlashNoSuchFile, m_pMedium->OpenToRead(sPath.c_str()));
    EXPECT_FALSE(std::filesystem::exists(sPath)) << "a look created the image";
    EXPECT_EQ(-1, m_pMedium->OpenToRead(m_sDir.c_str()));   // a directory is no image
    EXPECT_EQ(-1, m_pMedium->OpenToRead(Path("no-such-dir/flash.img").c_str())) << "only a missing file is missing";

    const std::vector<uint8_t> aData = {1, 2, 3, 4};
    const int hWrite = m_pMedium->Open(sPath.c_str(), true);
    ASSERT_GE(hWrite, 0);
    ASSERT_EQ(1, m_pMedium->Write(hWrite, 0, aData.data(), uint32_t(aData.size())));
    m_pMedium->Close(hWrite);

    const int h = m_pMedium->OpenToRead(sPath.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(4, m_pMedium->Size(h));
    std::vector<uint8_t> aRead(6, 0);
    ASSERT_EQ(1, m_pMedium->Read(h, 0, aRead.data(), uint32_t(aRead.size())));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF}), aRead);
    const uint8_t b = 9;
    // A handle opened to read refuses changes by returning 0. The byte 9 differs from the stored
    // 1, so a write that got through would show in the final comparison.
    EXPECT_EQ(0, m_pMedium->Write(h, 0, &b, 1));
    EXPECT_EQ(0, m_pMedium->Truncate(h, 1));
    m_pMedium->Close(h);
    EXPECT_EQ(aData, Contents(sPath));
}

TEST_F(FlashImageHost, ReportsWhatTheHostRefuses)
{
    // Open creates a missing file but not a missing directory.
    EXPECT_LT(m_pMedium->Open(Path("no-such-dir/flash.img").c_str(), false), 0);
    EXPECT_LT(m_pMedium->Open(m_sDir.c_str(), false), 0);   // a directory is no image
    EXPECT_EQ(0, m_pMedium->Rename(Path("missing").c_str(), Path("other").c_str()));
    // A handle that is not open is refused through the return value. Size uses -1 because 0 is the
    // valid size of an empty file.
    EXPECT_EQ(-1, m_pMedium->Size(-1));
    uint8_t b = 0;
    EXPECT_EQ(0, m_pMedium->Write(-1, 0, &b, 1));
    EXPECT_EQ(0, m_pMedium->Read(-1, 0, &b, 1));
}
