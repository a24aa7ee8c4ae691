// tests/display/driver_fixture.h: the display driver's test fixture: a fresh flash (the store
// fixture), the board with its display FPGA wired to read logic files from that flash, the
// staging region on the bus, and a board of revision 2.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/DisplayDriver.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/fpga.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"
#include "tests/core/store_fixture.h"

// A stand-in logic file's text for the values a test wants the FPGA to report.
inline std::string StandInLogic(const char* pName, int nRevision, int nMap, int nRefresh = 60, int nDepth = 8)
{
    return std::string("J4 STAND-IN LOGIC ") + pName + " REV " + std::to_string(nRevision) + " MAP " +
           std::to_string(nMap) + " REFRESH " + std::to_string(nRefresh) + " DEPTH " + std::to_string(nDepth) + "\n";
}

class CDriverTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        BoardReset();
        BoardWireFpga(&TfsCopyStoredFile);
        ASSERT_EQ(1, FpgaAddStaging(m_aStaging.data(), uint32_t(m_aStaging.size())));
        ASSERT_EQ(0, MonSetenv("PLATFORM", "PPC405 J4 board R2"));
    }
    void TearDown() override
    {
        BoardSetEpldProgrammer(nullptr);
        BoardFpga().SetLogicReader(nullptr);
        BusRemoveMemory(m_aStaging.data());
        CStoreTest::TearDown();
    }
    // The sign as the FPGA's logic reads it from frame memory, one byte a pixel.
    std::vector<uint8_t> Shown(uint8_t nMap, int h, int w, uint32_t nOffset = 0) const
    {
        SFpgaImage image;
        EXPECT_EQ(1, BoardFpga().AreaImage(nMap, h, w, nOffset, &image));
        return image.m_aPixels;
    }

    CFpga& m_Fpga = BoardFpga();
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(kDmaStagingSize, 0);
};
