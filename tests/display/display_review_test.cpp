// The display's output and start-up rules that only show with the simulated FPGA, the log or the
// monitor watching: display sections (one or two) reaching frame memory, sections too large for
// the staging region, a sign no layout fits, the address-switch test pattern after a failed
// configuration, the defragment restart, the module type of the mid; and frame selection on the
// controller display: the frame number a peer reads, and a file that changes under a selection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "display/J4Display.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"
#include "platform/monitor/monitor_stop.h"
#include "tests/display/display_fixture.h"
#include "tests/display/driver_fixture.h"
#include "tests/display/playlist_fixture.h"
#include "tests/support/log_reader.h"

namespace {

constexpr int kRows = CScriptedDisplay::kRows, kColumns = CScriptedDisplay::kColumns;
constexpr uint8_t kLeft = 5, kRight = 7;
// Background kLeft, a window of kRight over the right half; no hold, so no timer is needed and
// every tick composes the frame again.
const std::string kHalves = "<MS><FR bg=\"5\" ht=\"0\"><WD x=\"8\" y=\"0\" w=\"8\" h=\"8\" bg=\"7\"/></FR></MS>\r\n";

// A scripted display on the simulated FPGA with a plain-map logic in flash, ticked directly on
// the test's thread.
class DisplayOnFpgaTest : public CDriverTest {
protected:
    void SetUp() override
    {
        CDriverTest::SetUp();
        PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0));
    }
    // Adds the sections, configures for an R x C sign of 8 bits and sets mode NORMAL.
    void Configure(CScriptedDisplay& display, const std::vector<CStype>& sections, int nRows = kRows,
                   int nColumns = kColumns)
    {
        for (const CStype& type : sections)
            ASSERT_EQ(1, display.m_StypeManager.AddEntry(&type));
        display.m_Driver.SetModuleID("QN40112.RBF-011");
        ASSERT_EQ(1, display.Configure(m_aStaging.data(), nRows, nColumns, 8, 100));
        ASSERT_EQ(sections.size(), display.m_StypeManager.GetCount());
        display.SetMode(NORMAL, 0);
        display.m_Script = {kHalves};
    }
};

TEST_F(DisplayOnFpgaTest, EverySectionCountReachesFrameMemory)
{
    struct Case {
        const char* name;
        std::vector<CStype> sections;
        std::vector<uint8_t> colours;   // each section's one colour, in frame memory order
    };
    const Case kCases[] = {
        {"one section", {Section(8, 8, 8, 0)}, {kRight}},
        {"two sections", {Section(8, 8, 0, 0), Section(8, 8, 8, 0)}, {kLeft, kRight}},
        {"two sections, the second first", {Section(8, 8, 8, 0), Section(4, 8, 0, 4)}, {kRight, kLeft}},
    };
    constexpr int kTicks = 3;   // load and compose, then two outputs of the frame
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CScriptedDisplay display;
        Configure(display, c.sections);
        const uint32_t nTransfers = m_Fpga.Transfers();
        for (int i = 0; i < kTicks; ++i)
            display.DisplayIt();
        EXPECT_EQ(nTransfers + kTicks, m_Fpga.Transfers()) << "one transfer a tick, after the last section";
        uint32_t nOffset = 0;
        for (size_t i = 0; i < c.sections.size(); ++i) {
            const uint32_t nBytes = uint32_t(c.sections[i].m_nHeight * c.sections[i].m_nWidth);
            EXPECT_EQ(std::vector<uint8_t>(nBytes, c.colours[i]),
                      Shown(0, c.sections[i].m_nHeight, c.sections[i].m_nWidth, nOffset))
                << "section " << i + 1;
            nOffset += nBytes;
        }
        EXPECT_EQ(nOffset, m_Fpga.LastTransferBytes()) << "every section in one transfer, each once";
    }
}

TEST_F(DisplayOnFpgaTest, SectionsLargerThanTheStagingRegionTogetherAreLoggedOnce)
{
    // Each fits (51200 bytes), both together do not (the region has 98304).
    CScriptedDisplay display;
    Configure(display, {Section(200, 256, 0, 0), Section(200, 256, 0, 0)}, 200, 256);
    const uint32_t nTransfers = m_Fpga.Transfers();
    for (int i = 0; i < 3; ++i)
        display.DisplayIt();
    EXPECT_EQ(nTransfers, m_Fpga.Transfers());
    EXPECT_EQ(1, CountLogEntries(logcode::kResourceError, "DISPLAY SECTIONS DO NOT FIT"));
}

TEST_F(DisplayOnFpgaTest, ASignNoLayoutFitsIsLoggedAsSuchAndLoadsNoLogic)
{
    struct Case { int rows, columns; const char* text; };
    const Case kCases[] = {
        {64, 2048, "DISPLAY SIZE 64x2048x8 DOES NOT FIT"},
        {64, 1500, "DISPLAY SIZE 64x1500x8 DOES NOT FIT"},   // plain it fits; map 5's bands do not
        {0, 16, "DISPLAY SIZE 0x16x8 DOES NOT FIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        CScriptedDisplay display;
        display.m_Driver.SetModuleID("QN40112.RBF-011");
        EXPECT_EQ(0, display.Configure(m_aStaging.data(), c.rows, c.columns, 8, 100));
        EXPECT_EQ(DISPLAY_ERROR, display.GetMode());
        EXPECT_FALSE(display.m_Driver.IsLogicLoaded());
        EXPECT_EQ(1, CountLogEntries(logcode::kResourceError, c.text));
    }
    EXPECT_EQ(0, CountLogEntries(logcode::kUnreadableFile, "QN40112.RBF")) << "no logic file is to blame";
    EXPECT_EQ(0u, m_Fpga.Transfers());
}

TEST_F(DisplayOnFpgaTest, DefragLogsEachTickAndRestartsOnTheThird)
{
    constexpr uint32_t kUart0Scratch = uart16550::kUart0Base + uart16550::kScr;
    CScriptedDisplay display;
    Configure(display, {});
    display.SetMode(DEFRAG, 0);
    reg8(kUart0Scratch, 0);
    MonStopReset();
    for (int nTick = 1; nTick <= 3; ++nTick) {
        SCOPED_TRACE(nTick);
        display.DisplayIt();   // off the RTOS the restart is only recorded
        EXPECT_EQ(nTick, CountLogEntries(logcode::kDefrag, "DEFRAG"));
        EXPECT_EQ(nTick == 3 ? 1u : 0u, MonLastStop().m_nCount);
    }
    EXPECT_EQ(EMonStop::Restart, MonLastStop().m_eKind);
    EXPECT_EQ(0, MonLastStop().m_nValue);
    EXPECT_EQ(uart16550::kScrDefragRestart, reg8(kUart0Scratch) & uart16550::kScrDefragRestart);
    MonStopReset();
}

TEST_F(DisplayOnFpgaTest, TheMidSetsTheTypesLowNibbleAndConfigureTheFewBitsFlag)
{
    // One driver through the rows: a flag left by a few-bit sign goes with the next mid.
    struct Case { const char* mid; uint8_t bits; uint8_t typeBefore, typeAfter; };
    const Case kCases[] = {
        {"QN40112.RBF-011", 8, 11, 11},
        {"QN40112.RBF-019", 8, 3, 3},      // 19 cannot set the flag
        {"QN40112.RBF-003", 2, 3, 0x13},
        {"QN40112.RBF-005", 8, 5, 5},      // cleared with the mid, and not set again for 8 bits
        {"QN40112.RBF-027", 3, 11, 0x1B},
    };
    CDisplayDriver driver;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mid);
        driver.SetModuleID(c.mid);
        EXPECT_EQ(c.typeBefore, driver.GetType());
        ASSERT_EQ(1, driver.Configure(m_aStaging.data(), 16, 32, c.bits, 210, 0, 0));
        EXPECT_EQ(c.typeAfter, driver.GetType());
    }
}

// ---- Start-up with the address switch at 0 ----

TEST_F(DisplayThreadTest, TheSwitchTestPatternLeavesAFailedDisplayInError)
{
    s_pDisplay = m_pDisplay.get();
    BoardSetAddressSwitch(0);
    TxHostStart(TxHostOptions(), [](void*) {
        static uint8_t s_abyPool[kPoolSize];
        (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_abyPool, kPoolSize);
        s_nInitialized = s_pDisplay->Initialize(gbyDisplayDmaStaging, 0, kColumns, 8, 100);
    });
    m_bRunning = true;
    TxHostWaitIdle();
    BoardSetAddressSwitch(kPowerOnAddressSwitch);
    EXPECT_EQ(1, s_nInitialized) << "the thread runs";
    EXPECT_EQ(DISPLAY_ERROR, m_pDisplay->GetMode());
    EXPECT_STREQ("DISPLAY_ERROR", m_pDisplay->GetCurrentMessageName(nullptr));
}

// ---- Frame selection on the controller display ----

const std::string kThreeFrames =
    "<MS><FR bg=\"1\" ht=\"0\"/><FR bg=\"2\" ht=\"0\"/><FR bg=\"3\" ht=\"0\"/></MS>\r\n";

class SelectionTest : public CPlaylistStoreTest {
protected:
    void SetUp() override
    {
        CPlaylistStoreTest::SetUp();
        PutFile("A.J4M", kThreeFrames);
        PutFile("B.J4M", kThreeFrames);
        PutFile("SEL.J4M", kThreeFrames);
        PutFile("ONE.J4M", "<MS><FR bg=\"1\"/></MS>\r\n");
        ASSERT_NE(0u, Append("A.J4M"));
        ASSERT_NE(0u, Append("B.J4M"));
    }
};

// The controller display on an 8 x 16 sign (no logic: its output goes nowhere), ticked directly.
class CSmallSign : public CJ4Display {
public:
    CSmallSign()
    {
        (void)Configure(gbyDisplayDmaStaging, kRows, kColumns, 8, 100);
        SetMode(NORMAL, 0);
    }
    uint8_t OutputAt(int x, int y) const { return m_OutputImage.m_pPixels[y * kColumns + x]; }

    // From this read on (0: never), the message file is as sReplacement says: "" gone, else
    // that file's contents.
    int m_nChangeAtRead = 0;
    std::string m_sReplacement;

protected:
    long ReadMessageFile(const char* pName, char* pBuffer, unsigned long nCapacity) override
    {
        if (m_nChangeAtRead == 0 || ++m_nReads < m_nChangeAtRead)
            return CJ4Display::ReadMessageFile(pName, pBuffer, nCapacity);
        if (m_sReplacement.empty())
            return -1;
        return CJ4Display::ReadMessageFile(m_sReplacement.c_str(), pBuffer, nCapacity);
    }

private:
    int m_nReads = 0;
};

TEST_F(SelectionTest, ThePeerReadsTheSelectedFrameNumberWhileTheFrameStands)
{
    struct Case { const char* name; const char* file; unsigned short frame; };
    const Case kCases[] = {
        {"a named file", "SEL.J4M", 2},
        {"the message shown", nullptr, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CSmallSign sign;
        sign.DisplayIt();   // A.J4M, frame 1
        ASSERT_EQ(1u, sign.GetFrameNumber());
        ASSERT_EQ(kSelectDone, sign.SelectFrame(c.frame, 0, c.file));
        for (int i = 0; i < 4; ++i) {
            sign.DisplayIt();
            EXPECT_EQ(c.frame, sign.GetFrameNumber()) << "tick " << i;
            EXPECT_EQ(c.frame, sign.OutputAt(0, 0)) << "tick " << i;
        }
    }
}

TEST_F(SelectionTest, AFileThatChangesAfterItsInsertionLeavesNoSelectionEntry)
{
    struct Case { const char* name; const char* replacement; int result; };
    const Case kCases[] = {
        {"deleted", "", kSelectFileFailure},
        {"replaced by a shorter one", "ONE.J4M", kSelectNoFrame},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CSmallSign sign;
        sign.m_nChangeAtRead = 2;   // the read after the insertion
        sign.m_sReplacement = c.replacement;
        EXPECT_EQ(c.result, sign.SelectFrame(2, 0, "SEL.J4M"));
        EXPECT_EQ((std::vector<std::string>{"A.J4M", "B.J4M"}), Playlist());
    }
}

}  // namespace
