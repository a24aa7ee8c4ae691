// Tests of get_logic: which logic file ends up in flash and in the FPGA, by file, revision and
// board revision.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include <vector>

#include "display/LogicImages.h"
#include "display/LogicLoader.h"
#include "platform/board/fpga_maps.h"
#include "tests/display/driver_fixture.h"

namespace {

// Calls get_logic with a logic file name and checks what it leaves behind: its result, the name in
// the caller's buffer, the simulated FPGA's revision and the file in flash. The fixture supplies
// flash and FPGA, and PLATFORM selects the board revision that get_logic works from. A last test
// needs no fixture: it inflates the carried logic images and checks each one's pixel depth against
// its memory map.
class DriverLogicTest : public CDriverTest {};

TEST_F(DriverLogicTest, TheFileInFlashIsInstalledWhenMissingOrOlder)
{
    const struct {
        const char* m_szWhat;
        const char* m_szName;
        int m_nRevisionInFlash;   // -1: no file
        const char* m_szPlatform;
        int m_nResult;
        const char* m_szNameAfter;
        int m_nRevisionAfter;     // the FPGA's; -1: not programmed
        bool m_bRewritten;
    } cases[] = {
        {"missing", "QN40112.RBF", -1, "PPC405 J4 board R2", 1, "QN40112.RBF", 6, true},
        {"at the limit", "QN40131.RBF", 9, "PPC405 J4 board R2", 1, "QN40131.RBF", 9, false},
        {"above the limit", "QN40142.RBF", 14, "PPC405 J4 board R2", 1, "QN40142.RBF", 14, false},
        {"older", "QN40142.RBF", 11, "PPC405 J4 board R2", 1, "QN40142.RBF", 12, true},
        {"unknown, new board", "J4OTHER.RBF", -1, "PPC405 J4 board R2", 0, "QN40155.RBF", 5, false},
        {"unknown and current", "J4OTHER.RBF", 7, "PPC405 J4 board R2", 1, "J4OTHER.RBF", 7, false},
        {"unknown, old board", "J4OTHER.RBF", -1, "PPC405 J4 board R1", 0, "J4OTHER.RBF", -1, false},
        {"unknown, old board, in flash", "J4OTHER.RBF", 3, "PPC405 J4 board R1", 1, "J4OTHER.RBF", 3, false},
        {"no PLATFORM", "J4OTHER.RBF", -1, "", 0, "J4OTHER.RBF", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        // Each row needs an empty flash and an unprogrammed FPGA. The framework has already run
        // SetUp, so tearing down first keeps the calls paired, and PLATFORM must be set afterwards
        // because SetUp writes its own value.
        TearDown();
        SetUp();
        ASSERT_EQ(0, MonSetenv("PLATFORM", c.m_szPlatform));
        const std::string sOld = c.m_nRevisionInFlash < 0 ? "" : StandInLogic(c.m_szName, c.m_nRevisionInFlash, 0);
        if (!sOld.empty())
            PutFile(c.m_szName, sOld);
        // The buffer is writable because get_logic may replace the name: the "unknown, new board"
        // row passes J4OTHER.RBF and finds QN40155.RBF in it afterwards.
        char szName[kLogicNameMin + 4] = {};
        std::strcpy(szName, c.m_szName);
        EXPECT_EQ(c.m_nResult, get_logic(szName));
        EXPECT_STREQ(c.m_szNameAfter, szName);
        EXPECT_EQ(c.m_nRevisionAfter >= 0, m_Fpga.IsProgrammed());
        if (c.m_nRevisionAfter >= 0) {
            EXPECT_EQ(c.m_nRevisionAfter, m_Fpga.Logic().m_nRevision);
        }
        // A rewrite shows as changed text, so it is compared only where a file was put first. In
        // the "older" row the revision 11 text must differ afterwards, and the FPGA reports 12.
        if (!sOld.empty()) {
            EXPECT_EQ(c.m_bRewritten, FileText(c.m_szName) != sOld);
        }
    }
}

TEST_F(DriverLogicTest, TheBoardRevisionComesFromPlatform)
{
    // The order of rows matters: "short" follows the row that gives 13, so its 0 proves that
    // get_logic sets gbyJ4Revision anew instead of leaving the last value.
    const struct {
        const char* m_szPlatform;
        uint8_t m_nRevision;
    } cases[] = {{"PPC405 J4 board R2", 2}, {"PPC405 J4 board R13", 13}, {"short", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szPlatform);
        ASSERT_EQ(0, MonSetenv("PLATFORM", c.m_szPlatform));
        char szName[] = "QN40112.RBF";
        (void)get_logic(szName);
        EXPECT_EQ(c.m_nRevision, gbyJ4Revision);
    }
}

// Every logic image the program carries inflates to a stand-in the FPGA reads, and one that
// drives pixels wider than a byte uses a plain map: the reordering maps carry one byte a pixel.
TEST(LogicImages, WidePixelsTravelThroughAPlainMap)
{
    constexpr uint8_t kOneByteDepth = 8;
    for (size_t i = 0; i < kLogicImageCount; ++i) {
        const SLogicImage& image = kLogicImages[i];
        SCOPED_TRACE(image.m_szName);
        std::vector<uint8_t> data(4096);
        // uncompress reads nSize as the buffer's capacity and returns the inflated length in it;
        // an image of more than 4096 bytes would fail here.
        uLongf nSize = uLongf(data.size());
        ASSERT_EQ(Z_OK, uncompress(data.data(), &nSize, image.m_pData, image.m_nSize));
        const std::string sTag = std::string("J4 STAND-IN LOGIC ") + image.m_szName + " ";
        ASSERT_EQ(0, std::memcmp(data.data(), sTag.data(), sTag.size()));
        const SFpgaLogic logic = CFpga::LogicOfImage(data.data(), nSize);
        if (logic.m_nBitsPerPixel > kOneByteDepth) {
            EXPECT_TRUE(FpgaIsPlainMap(logic.m_nMemoryMap)) << "map " << int(logic.m_nMemoryMap);
        }
    }
}

}  // namespace
