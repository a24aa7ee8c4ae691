// Tests of the FPGA display driver against the simulated FPGA: Configure's register writes and
// logic rule, and frames reaching frame memory in the logic's memory map, whole or in sections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/DisplayDriver.h"
#include "display/MemoryMap.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/fpga.h"
#include "tests/core/store_fixture.h"

namespace {

constexpr uint32_t kStagingBase = 0x40000000;

// What the next programmed logic reports; a null file name refuses.
struct SLogic {
    CFpga* m_pFpga = nullptr;
    uint8_t m_nMap = 0;
    bool m_bAccept = true;
};
SLogic g_Logic;

int ProgramLogic(const char* /*pLogicFile*/)
{
    if (!g_Logic.m_bAccept)
        return -1;
    g_Logic.m_pFpga->SetLogic(g_Logic.m_nMap, 5, 60);
    return 0;
}

class DriverOutputTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        ASSERT_EQ(1, m_Fpga.Attach());
        ASSERT_EQ(1, BusAddMemory(kStagingBase, m_aStaging.data(), uint32_t(m_aStaging.size())));
        g_Logic = {&m_Fpga, 0, true};
        BoardSetEpldProgrammer(&ProgramLogic);
        m_Driver.SetModuleID("QN40112.RBF-011");
    }
    void TearDown() override
    {
        BoardSetEpldProgrammer(nullptr);
        BusRemoveMemory(m_aStaging.data());
        m_Fpga.Detach();
        CStoreTest::TearDown();
    }
    std::vector<uint8_t> Rebuilt(uint8_t nMap, int h, int w, uint32_t nOffset = 0) const
    {
        std::vector<uint8_t> image(size_t(h * w), 0);
        const std::vector<uint8_t>& frame = m_Fpga.FrameMemory();
        EXPECT_EQ(1, MemoryMapRebuild(nMap, frame.data() + nOffset, frame.size() - nOffset, h, w,
                                      1, image.data()));
        return image;
    }

    CFpga m_Fpga;
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(kDmaStagingSize, 0);
    CDisplayDriver m_Driver;
};

std::vector<uint8_t> Pattern(int h, int w)
{
    std::vector<uint8_t> image(size_t(h * w));
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    return image;
}

TEST_F(DriverOutputTest, ConfigureProgramsTheFpgaAndReportsTheLogicVersion)
{
    g_Logic.m_nMap = 1;
    ASSERT_EQ(1, m_Driver.Configure(m_aStaging.data(), 64, 256, 8, 225, 0, 0));
    EXPECT_TRUE(m_Driver.IsLogicLoaded());
    EXPECT_EQ(64, m_Fpga.Register(fpga::kHeight));
    EXPECT_EQ(256, m_Fpga.Register(fpga::kWidth));
    EXPECT_EQ(0x0B01, m_Fpga.Register(fpga::kControl));
    EXPECT_EQ(15, m_Fpga.Register(fpga::kGamma));
    EXPECT_EQ(60, m_Driver.GetRefreshRate());
    EXPECT_STREQ("QN40112.RBF-3.05", m_Driver.GetDisplayDriverVersion());
    EXPECT_EQ(2u, m_Fpga.Transfers()) << "frame memory blanked twice";

    // Brightness keeps the module type flags the logic echoes.
    m_Driver.SetBrightness(0x40);
    EXPECT_EQ(0x0B40, m_Fpga.Register(fpga::kControl));

    // A second Configure asks for the file again, not for the version text.
    ASSERT_EQ(1, m_Driver.Configure(m_aStaging.data(), 64, 256, 8, 225, 0, 0));
    EXPECT_STREQ("QN40112.RBF-3.05", m_Driver.GetDisplayDriverVersion());
}

TEST(DriverModuleId, TypeNumberKeepsToTheLowNibble)
{
    CDisplayDriver driver;
    driver.SetModuleID("QN40112.RBF-027");
    EXPECT_STREQ("QN40112.RBF", driver.GetDisplayDriverVersion());
    EXPECT_EQ(0x0B, driver.GetType());
}

TEST_F(DriverOutputTest, WithoutLogicOutputIsIgnored)
{
    g_Logic.m_bAccept = false;
    EXPECT_EQ(0, m_Driver.Configure(m_aStaging.data(), 16, 32, 8, 210, 0, 0));
    EXPECT_FALSE(m_Driver.IsLogicLoaded());
    std::fill(m_aStaging.begin(), m_aStaging.end(), 0xEE);
    const std::vector<uint8_t> image = Pattern(16, 32);
    EXPECT_EQ(1, m_Driver.CopyToDualPort(image.data(), 16, 32, 0));
    EXPECT_EQ(std::vector<uint8_t>(kDmaStagingSize, 0xEE), m_aStaging);
}

TEST_F(DriverOutputTest, GeometryBeyondTheStagingRegionIsRefused)
{
    const struct {
        int m_nRows;
        int m_nColumns;
        uint8_t m_nBits;
        uint8_t m_nMap;
    } cases[] = {{512, 256, 8, 0}, {0, 256, 8, 0}, {256, 256, 16, 0}, {24, 4096, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_nRows << "x" << c.m_nColumns << " map " << int(c.m_nMap));
        g_Logic.m_nMap = c.m_nMap;
        CDisplayDriver driver;
        driver.SetModuleID("QN40112.RBF-011");
        EXPECT_EQ(0, driver.Configure(m_aStaging.data(), c.m_nRows, c.m_nColumns, c.m_nBits, 210, 0, 0));
        EXPECT_FALSE(driver.IsLogicLoaded());
    }
}

TEST_F(DriverOutputTest, WholeSignFramesReachFrameMemoryInEachMap)
{
    const uint8_t maps[] = {0, 1, 2, 3, 5, 10, 12, 13};
    for (uint8_t nMap : maps) {
        SCOPED_TRACE(int(nMap));
        g_Logic.m_nMap = nMap;
        CDisplayDriver driver;
        driver.SetModuleID("QN40112.RBF-011");
        ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 64, 256, 8, 210, 0, 0));
        const std::vector<uint8_t> image = Pattern(64, 256);
        ASSERT_EQ(1, driver.CopyToDualPort(image.data(), 64, 256, 0));
        EXPECT_EQ(image, Rebuilt(nMap, 64, 256));
    }
}

TEST_F(DriverOutputTest, SectionOneWaitsForSectionTwo)
{
    g_Logic.m_nMap = 0;
    ASSERT_EQ(1, m_Driver.Configure(m_aStaging.data(), 32, 64, 8, 210, 0, 0));
    const uint32_t nBefore = m_Fpga.Transfers();
    const std::vector<uint8_t> top = Pattern(16, 64);
    const std::vector<uint8_t> bottom(16 * 32, 0x5A);
    ASSERT_EQ(1, m_Driver.CopyToDualPort(top.data(), 16, 64, 1));
    EXPECT_EQ(nBefore, m_Fpga.Transfers());
    ASSERT_EQ(1, m_Driver.CopyToDualPort(bottom.data(), 16, 32, 2));
    EXPECT_EQ(nBefore + 1, m_Fpga.Transfers());
    EXPECT_EQ(uint32_t(16 * 64 + 16 * 32), m_Fpga.LastTransferBytes());
    EXPECT_EQ(top, Rebuilt(0, 16, 64));
    EXPECT_EQ(bottom, Rebuilt(0, 16, 32, 16 * 64));
}

}  // namespace
