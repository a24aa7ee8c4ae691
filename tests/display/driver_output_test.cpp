// Tests of the FPGA display driver against the simulated FPGA: Configure's register writes, the
// logic and geometry rules, the module id, and frames reaching frame memory through DMA channel
// 0 in the logic's memory map, whole or in sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "display/DisplayDriver.h"
#include "platform/board/board.h"
#include "platform/board/board_regs.h"
#include "platform/monitor/watchdog.h"
#include "tests/display/driver_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// Configures a CDisplayDriver on the simulated board, then sends images with CopyToDualPort and
// checks what arrives in the FPGA's registers and frame memory. The module id must be set before
// Configure, which finds the logic, programs the FPGA and blanks frame memory. After that, frames
// pass through the staging region and a DMA transfer. Tests that count transfers take the count
// after Configure, because its blanking adds to it. A driver whose Configure failed accepts frames
// but drops them.
constexpr int kTransferPin = 18;

class DriverOutputTest : public CDriverTest {
protected:
    // Puts a current logic QN40112.RBF of map nMap in flash, and a driver configured for it.
    void Configure(CDisplayDriver& driver, uint8_t nMap, int h, int w, uint8_t nBits = 8)
    {
        // Revision 6 equals the one the program carries, so the file stays as written; an older
        // one would be replaced and the wanted map lost with it.
        PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, nMap));
        driver.SetModuleID("QN40112.RBF-011");
        // A failed ASSERT here leaves only this helper, so the calling test goes on with an
        // unconfigured driver.
        ASSERT_EQ(1, driver.Configure(m_aStaging.data(), h, w, nBits, 210, 0, 0));
    }
};

std::vector<uint8_t> Pattern(size_t nBytes)
{
    // The values run 3, 10, 17 and so on. As 7 is odd, 256 bytes in a row are all different, and
    // then the sequence repeats.
    std::vector<uint8_t> image(nBytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    return image;
}

TEST_F(DriverOutputTest, ConfigureInstallsTheLogicAndProgramsTheFpga)
{
    CDisplayDriver driver;
    driver.SetModuleID("QN40112.RBF-011");
    // No logic file was put in flash, so Configure has to install it. Gamma 225 must reach the
    // register as code 15, and 15-bit pixels take two bytes each, which makes 32768 bytes a frame.
    ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 64, 256, 15, 225, 0, 0));   // the factory sign
    EXPECT_TRUE(HasFile("QN40112.RBF")) << "installed from the program's image";
    EXPECT_TRUE(driver.IsLogicLoaded());
    EXPECT_EQ(64, m_Fpga.Register(fpga::kHeight));
    EXPECT_EQ(256, m_Fpga.Register(fpga::kWidth));
    EXPECT_EQ(0x0B00, m_Fpga.Register(fpga::kControl)) << "the stand-in's map 0, type 11";
    EXPECT_EQ(15, m_Fpga.Register(fpga::kGamma));
    EXPECT_EQ(60, driver.GetRefreshRate());
    EXPECT_EQ(0, driver.GetMemoryMap(0)) << "15-bit pixels take a map that carries both their bytes";
    EXPECT_EQ(15, m_Fpga.LedBitsPerPixel());
    EXPECT_STREQ("QN40112.RBF-3.06", driver.GetDisplayDriverVersion());
    EXPECT_STREQ("QN40112.RBF", driver.GetModuleId()) << "what the configuration's mid carries";
    EXPECT_EQ(2u, m_Fpga.Transfers()) << "frame memory blanked twice";
    EXPECT_EQ(uint32_t(64 * 256 * 2), m_Fpga.LastTransferBytes()) << "both bytes of every pixel";
    EXPECT_EQ(1, BoardGpioRead(0, kTransferPin)) << "set after each transfer start";
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled) << "on again after the logic loaded";

    // Brightness keeps the module type flags the logic echoes.
    driver.SetBrightness(0x40);
    // The type stays in the high byte as 0x0B, and the brightness takes the low byte, where the
    // map was read before.
    EXPECT_EQ(0x0B40, m_Fpga.Register(fpga::kControl));
    driver.SetGamma(999);
    EXPECT_EQ(14, m_Fpga.Register(fpga::kGamma));

    // A second Configure asks for the file again, not for the version text.
    ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 64, 256, 15, 225, 0, 0));
    EXPECT_STREQ("QN40112.RBF-3.06", driver.GetDisplayDriverVersion());
}

TEST_F(DriverOutputTest, FewBitsPerPixelSetTheTypeFlagAndSectionMapsAreNibbles)
{
    PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0x52));
    CDisplayDriver driver;
    driver.SetModuleID("QN40112.RBF-011");
    ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 16, 32, 2, 210, 0, 0));
    // Two bits a pixel add the flag 0x10 to type 0x0B; the control register then reads this type
    // above the map, 0x1B52.
    EXPECT_EQ(0x1B, driver.GetType());
    EXPECT_EQ(0x1B52, m_Fpga.Register(fpga::kControl));
    // Section 1 takes the low nibble of 0x52 and section 2 the high one, while section 0, the
    // whole sign, gets the byte undivided.
    EXPECT_EQ(2, driver.GetMemoryMap(1));
    EXPECT_EQ(5, driver.GetMemoryMap(2));
    EXPECT_EQ(0x52, driver.GetMemoryMap(0));
    ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 16, 32, 8, 210, 0, 0));
    EXPECT_EQ(0x0B, driver.GetType()) << "the flag follows the depth";
}

TEST(DriverModuleId, TheTextGivesTheFileNameAndTheTypeNumber)
{
    const struct {
        const char* m_szText;
        const char* m_szName;
        uint8_t m_nType;
    } cases[] = {
        {"QN40112.RBF-011", "QN40112.RBF", 11},
        {"QN40112.RBF-027", "QN40112.RBF", 0x0B},   // the low nibble: 0x10 is the driver's flag
        {"QM7040236.RBF-005", "QM7040236.RBF", 5},
        {"QN40131.RBF", "QN40131.RBF", 5},          // no '-': the type stays
        {"QN40131.RBF-003", "QN40131.RBF", 9},      // the board's bits 12..9
        {"QN40131.RBF-0031", "QN40131.RBF", 15},    // not the board's text: 31 & 0x0F
    };
    BoardReset();
    // Puts 9 into bits 12 to 9 of the register, which the "-003" row expects back as its type in
    // place of 3.
    reg16(boardregs::kBase + boardregs::kModuleType, 9 << 9);
    CDisplayDriver driver;
    // One driver serves all rows, so their order matters: the row without '-' expects 5 because
    // the row before it set 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szText);
        driver.SetModuleID(c.m_szText);
        EXPECT_STREQ(c.m_szName, driver.GetDisplayDriverVersion());
        EXPECT_EQ(c.m_nType, driver.GetType());
    }
    // The name is cut to kModuleIdSize - 1 characters, which leaves room for the terminator.
    const std::string sLong(300, 'A');
    driver.SetModuleID((sLong + "-001").c_str());
    EXPECT_EQ(std::string(CDisplayDriver::kModuleIdSize - 1, 'A'), driver.GetDisplayDriverVersion());
    // This test has no fixture to clean up after it, so the module type register must be cleared
    // here for the tests that follow.
    BoardReset();
}

TEST_F(DriverOutputTest, ALogicThatCannotBeLoadedIsLoggedAndOutputIsIgnored)
{
    CDisplayDriver driver;
    driver.SetModuleID("NOSUCH.BIN-001");
    // The name is unknown and the board is of revision 2, so get_logic turns to QN40155.RBF, which
    // is not in flash either. The log entry and the driver therefore carry that name, not
    // NOSUCH.BIN.
    EXPECT_EQ(0, driver.Configure(m_aStaging.data(), 16, 32, 8, 210, 0, 0));
    EXPECT_FALSE(driver.IsLogicLoaded());
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "QN40155.RBF")) << "the fallback took its name";
    EXPECT_STREQ("QN40155.RBF", driver.GetDisplayDriverVersion());
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);

    std::fill(m_aStaging.begin(), m_aStaging.end(), 0xEE);
    const uint32_t nTransfers = m_Fpga.Transfers();
    const std::vector<uint8_t> image = Pattern(16 * 32);
    // The call returns 1 although nothing is sent, so the result alone does not tell that a frame
    // was shown; the untouched staging and the transfer count do.
    EXPECT_EQ(1, driver.CopyToDualPort(image.data(), 16, 32, 0));
    EXPECT_EQ(std::vector<uint8_t>(kDmaStagingSize, 0xEE), m_aStaging);
    EXPECT_EQ(nTransfers, m_Fpga.Transfers());
}

TEST_F(DriverOutputTest, AGeometryBeyondTheStagingRegionIsRefusedUntouched)
{
    const struct {
        int m_nRows;
        int m_nColumns;
        uint8_t m_nBits;
    } cases[] = {
        {512, 256, 8},    // twice the region
        {0, 256, 8},
        {64, -1, 8},
        {256, 256, 16},
        {64, 1500, 8},    // 96000 bytes plain, but map 5 makes ten 7-row bands: 105000
        {5000, 1, 8},
    };
    // A new driver in each row keeps one refusal from affecting the next. The 5000x1 sign would
    // need only 5000 bytes plain, so it is its row count that is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_nRows << "x" << c.m_nColumns << "x" << int(c.m_nBits));
        std::fill(m_aStaging.begin(), m_aStaging.end(), 0xEE);
        CDisplayDriver driver;
        driver.SetModuleID("QN40112.RBF-011");
        EXPECT_EQ(0, driver.Configure(m_aStaging.data(), c.m_nRows, c.m_nColumns, c.m_nBits, 210, 0, 0));
        EXPECT_FALSE(driver.IsLogicLoaded());
        EXPECT_EQ(std::vector<uint8_t>(kDmaStagingSize, 0xEE), m_aStaging);
        const std::vector<uint8_t> image(16, 1);
        EXPECT_EQ(1, driver.CopyToDualPort(image.data(), 4, 4, 0)) << "ignored";
    }
    // The log adds up over the loop, one entry for each of the six refusals. It holds the
    // configured name, not a fallback's, and no transfer means that not even the blanking was
    // started.
    EXPECT_EQ(6, CountLogEntries(logcode::kUnreadableFile, "QN40112.RBF"));
    EXPECT_EQ(0u, m_Fpga.Transfers());
}

TEST_F(DriverOutputTest, WholeSignFramesReachFrameMemoryInEachMap)
{
    const uint8_t maps[] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14};
    for (uint8_t nMap : maps) {
        SCOPED_TRACE(int(nMap));
        // Map 11 has its own layout only for low signs; at 16 rows the layout tests expect map
        // 12's instead. Eight rows keep it to its own, and map 4 is tried with 48.
        const int h = nMap == 4 ? 48 : nMap == 11 ? 8 : 64;
        CDisplayDriver driver;
        Configure(driver, nMap, h, 256);
        const std::vector<uint8_t> image = Pattern(size_t(h) * 256);
        ASSERT_EQ(1, driver.CopyToDualPort(image.data(), h, 256, 0));
        EXPECT_EQ(image, Shown(nMap, h, 256));
    }
}

TEST_F(DriverOutputTest, RowsPastTheImageReachTheFpgaAsZeros)
{
    CDisplayDriver driver;
    Configure(driver, 1, 16, 8);
    std::fill(m_aStaging.begin(), m_aStaging.end(), 0xEE);   // stale bytes of a bigger frame
    // The image covers half of the configured 16 rows. Map 1 pairs its one band with a band of
    // zeros, so 128 bytes travel; without the written zeros, the 0xEE filler would appear in rows
    // 8 to 15.
    const std::vector<uint8_t> image(8 * 8, 0x11);            // one band of 8 rows, made two
    ASSERT_EQ(1, driver.CopyToDualPort(image.data(), 8, 8, 0));
    EXPECT_EQ(uint32_t(16 * 8), m_Fpga.LastTransferBytes());
    std::vector<uint8_t> expected(16 * 8, 0x11);
    std::fill(expected.begin() + 8 * 8, expected.end(), 0);
    EXPECT_EQ(expected, Shown(1, 16, 8));
}

TEST_F(DriverOutputTest, PlainMapsCarryWholePixels)
{
    CDisplayDriver driver;
    Configure(driver, 0, 16, 32, 15);
    const std::vector<uint8_t> image = Pattern(16 * 32 * 2);
    ASSERT_EQ(1, driver.CopyToDualPort(image.data(), 16, 32, 0));
    EXPECT_EQ(uint32_t(16 * 32 * 2), m_Fpga.LastTransferBytes());
    // Shown reads one byte a pixel, so two-byte pixels are compared with raw frame memory, which a
    // plain map fills in image order.
    EXPECT_EQ(image, std::vector<uint8_t>(m_Fpga.FrameMemory().begin(), m_Fpga.FrameMemory().begin() + 16 * 32 * 2));
}

TEST_F(DriverOutputTest, AnOddByteCountStillCarriesTheLastPixel)
{
    CDisplayDriver driver;
    Configure(driver, 0, 7, 7);
    const std::vector<uint8_t> image = Pattern(7 * 7);
    ASSERT_EQ(1, driver.CopyToDualPort(image.data(), 7, 7, 0));
    // The 49 bytes are rounded up to an even 50; rounding down would drop the last pixel.
    EXPECT_EQ(uint32_t(7 * 7 + 1), m_Fpga.LastTransferBytes());
    EXPECT_EQ(image, Shown(0, 7, 7));
}

TEST_F(DriverOutputTest, SectionOneWaitsForSectionTwo)
{
    CDisplayDriver driver;
    Configure(driver, 0, 32, 64);
    const uint32_t nBefore = m_Fpga.Transfers();
    const std::vector<uint8_t> top = Pattern(16 * 64);
    const std::vector<uint8_t> bottom(16 * 32, 0x5A);
    // Section 1 is only staged: the call succeeds, but the transfer starts with section 2 and
    // carries both, 1024 + 512 = 1536 bytes.
    ASSERT_EQ(1, driver.CopyToDualPort(top.data(), 16, 64, 1));
    EXPECT_EQ(nBefore, m_Fpga.Transfers());
    ASSERT_EQ(1, driver.CopyToDualPort(bottom.data(), 16, 32, 2));
    EXPECT_EQ(nBefore + 1, m_Fpga.Transfers());
    EXPECT_EQ(uint32_t(16 * 64 + 16 * 32), m_Fpga.LastTransferBytes());
    EXPECT_EQ(top, Shown(0, 16, 64));
    // The second section lies directly behind the first, at offset 1024, although it is only 32
    // columns wide.
    EXPECT_EQ(bottom, Shown(0, 16, 32, 16 * 64));

    // A whole-sign frame starts from the region's start again.
    const std::vector<uint8_t> whole(32 * 64, 0x33);
    // Section 0 moves the write position back to the start, so 2048 bytes travel, not 1536 + 2048.
    ASSERT_EQ(1, driver.CopyToDualPort(whole.data(), 32, 64, 0));
    EXPECT_EQ(uint32_t(32 * 64), m_Fpga.LastTransferBytes());
}

TEST_F(DriverOutputTest, AFrameLargerThanWhatIsLeftIsRefusedWithoutWriting)
{
    CDisplayDriver driver;
    Configure(driver, 0, 64, 256);
    std::fill(m_aStaging.begin(), m_aStaging.end(), 0xEE);
    const std::vector<uint8_t> big(512 * 256, 1);
    // The driver must be configured for these refusals to count, since an unconfigured one answers
    // 1 to a frame it ignores. The 131072 bytes are too many even for an empty region, and a null
    // image or zero height is refused as well.
    EXPECT_EQ(0, driver.CopyToDualPort(big.data(), 512, 256, 1));
    EXPECT_EQ(0, driver.CopyToDualPort(nullptr, 64, 256, 0));
    EXPECT_EQ(0, driver.CopyToDualPort(big.data(), 0, 256, 0));
    EXPECT_EQ(std::vector<uint8_t>(kDmaStagingSize, 0xEE), m_aStaging);
}

}  // namespace
