// Tests of the simulated display FPGA: its register window and the DMA channel that fills its
// frame memory.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/bus.h"
#include "platform/board/fpga.h"

namespace {

constexpr uint32_t kStagingBase = 0x40000000;

class FpgaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, m_Fpga.Attach());
        ASSERT_EQ(1, BusAddMemory(kStagingBase, m_aStaging.data(), uint32_t(m_aStaging.size())));
    }
    void TearDown() override
    {
        BusRemoveMemory(m_aStaging.data());
        m_Fpga.Detach();
    }
    void StartTransfer(uint32_t nBytes)
    {
        BusWriteDcr(dma::kDcrStatus, dma::kStatusTerminalCount0);
        BusWriteDcr(dma::kDcrSource, kStagingBase);
        BusWriteDcr(dma::kDcrTransferCount, nBytes / 2);
        BusWriteDcr(dma::kDcrControl, 0x878827E0);
    }

    CFpga m_Fpga;
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(fpga::kFrameMemorySize, 0);
};

TEST_F(FpgaTest, RegistersReadBackAndTheLogicReportsItsMapAndRevision)
{
    reg16(fpga::kBase + fpga::kWidth, 256);
    reg16(fpga::kBase + fpga::kHeight, 64);
    reg16(fpga::kBase + fpga::kControl, 0x1B40);
    m_Fpga.SetLogic(13, 0x25, 60);
    EXPECT_EQ(256, reg16(fpga::kBase + fpga::kWidth));
    EXPECT_EQ(64, reg16(fpga::kBase + fpga::kHeight));
    EXPECT_EQ(0x1B0D, reg16(fpga::kBase + fpga::kMemoryMap)) << "control's high byte echoed";
    EXPECT_EQ(13, reg8(fpga::kBase + fpga::kMemoryMap + 1));
    EXPECT_EQ((60 << 8) | 5, reg16(fpga::kBase + fpga::kRevision));

    reg16(fpga::kBase + fpga::kMemoryMap, 0xFFFF);   // read-only
    reg8(fpga::kBase + fpga::kControl + 1, 0x7F);    // brightness byte alone
    EXPECT_EQ(0x1B0D, reg16(fpga::kBase + fpga::kMemoryMap));
    EXPECT_EQ(0x1B7F, reg16(fpga::kBase + fpga::kControl));
}

TEST_F(FpgaTest, ControlWordCopiesTheStagingRegionAndSetsTerminalCount)
{
    for (size_t i = 0; i < 64; ++i)
        m_aStaging[i] = uint8_t(i + 1);
    StartTransfer(64);
    EXPECT_EQ(1u, m_Fpga.Transfers());
    EXPECT_EQ(64u, m_Fpga.LastTransferBytes());
    EXPECT_EQ(std::vector<uint8_t>(m_aStaging.begin(), m_aStaging.begin() + 64),
              std::vector<uint8_t>(m_Fpga.FrameMemory().begin(), m_Fpga.FrameMemory().begin() + 64));
    EXPECT_NE(0u, BusReadDcr(dma::kDcrStatus) & dma::kStatusTerminalCount0);
    BusWriteDcr(dma::kDcrStatus, dma::kStatusTerminalCount0);
    EXPECT_EQ(0u, BusReadDcr(dma::kDcrStatus) & dma::kStatusTerminalCount0);
}

TEST_F(FpgaTest, TransferFromOutsideMemoryLeavesFrameMemoryAlone)
{
    BusWriteDcr(dma::kDcrSource, 0x7FFF0000);
    BusWriteDcr(dma::kDcrTransferCount, 16);
    BusWriteDcr(dma::kDcrControl, dma::kControlEnable);
    EXPECT_EQ(std::vector<uint8_t>(fpga::kFrameMemorySize, 0), m_Fpga.FrameMemory());
}

}  // namespace
