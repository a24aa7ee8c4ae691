// tests/display/display_pixel_test_test.cpp: the pixel test through the CAN sign diagnostics
// node, in process on virtual time: the controller display lights one pixel of every module,
// the node model on the simulated CAN bus measures the modules, and after the reference pass and
// a comparing pass the node's statuses name the pixels of a failing module; the light is driven
// at full meanwhile and given back at the end; a node that never answers ends the test. The lit
// grid's edges (a zero step, offsets past the sign) on a scripted display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/monlib.h"
#include "peripherals/Diagnostics.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_diagnostics_node.h"
#include "tests/display/display_fixture.h"
#include "tests/display/sign_sim.h"

namespace {

constexpr int kRows = 8, kColumns = 16;
constexpr int kModuleRows = 4, kModuleColumns = 8;   // four modules, two across
constexpr uint32_t kFailingModule = 3;               // the bottom right one
constexpr uint8_t kFailingReading = 0;
constexpr int kMaxTicks = 4000;
constexpr int kCanBitRate = 125000, kCanQueueLength = 64;                      // far more than two passes take

CConfig Geometry(void)
{
    CConfig sign;
    sign.m_nRows = kRows;
    sign.m_nColumns = kColumns;
    sign.m_nModuleRows = kModuleRows;
    sign.m_nModuleColumns = kModuleColumns;
    return sign;
}

class DisplayPixelTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, kCanBitRate, kCanQueueLength, m_aCanWorkArea));
        ASSERT_EQ(1, CanBusAttach(&m_Node));
        Diagnostics tolerances;
        tolerances.m_nPixelTolerance = 50;
        Node().AddEntry(&tolerances, 1, Geometry());
        Node().ResetDiagnostics();
        ASSERT_EQ(4u, Node().GetModules());
        ASSERT_EQ(1, m_Node.SetModules(Node().GetModules()));
        ASSERT_EQ(1, g_Peripheral.m_Light.SetMode(true, 0));
        TxHostAddTickHook(&DeliverReplies, nullptr);
        ASSERT_TRUE(m_Sim.Ready());
        ASSERT_TRUE(CSignSim::Put("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0, 120, 8)));
        SSignGeometry sign;
        sign.m_nRows = kRows;
        sign.m_nColumns = kColumns;
        sign.m_nBitsPerPixel = 8;
        ASSERT_EQ(1, m_Sim.Start(sign));
    }
    void TearDown() override
    {
        m_Sim.Stop();
        TxHostRemoveTickHook(&DeliverReplies, nullptr);
        CanBusDetach(&m_Node);
        (void)g_Peripheral.m_Light.SetMode(true, 0);
        BoardReset();
    }
    static CDiagnostics& Node(void) { return g_Peripheral.m_Diagnostics; }
    // The peripheral thread's part: the node's replies handed to the controller's node.
    static void DeliverReplies(void*) { (void)g_Peripheral.ReceiveFrames(); }
    static void StartPixelTest(void)
    {
        TxHostCallInInterrupt([](void*) { g_Display.SetMode(PIXEL_TEST, 0); }, nullptr);
        TxHostWaitIdle();
    }
    // Frame ticks, each with a tick of RTOS time for the pixel test's waits, until the test
    // ended; the ticks it took, or kMaxTicks.
    static int RunUntilNormal(void)
    {
        int nTicks = 0;
        for (; nTicks < kMaxTicks && g_Display.GetMode() == PIXEL_TEST; ++nTicks) {
            CSignSim::FrameTicks(1);
            TxHostAdvance(1);
        }
        return nTicks;
    }
    static std::string ShownArt(void) { return LedArt(LedColours(CSignSim::Shown()), kColumns); }

    uint8_t m_aCanWorkArea[256] = {};
    CDiagnosticsNodeModel m_Node{kCanIdDiagnostics, 50};
    CSignSim m_Sim;
};

TEST_F(DisplayPixelTestTest, EachStepLightsOnePixelOfEveryModule)
{
    StartPixelTest();
    CSignSim::FrameTicks(1);
    EXPECT_EQ(
        "#.......#.......\n"
        "................\n"
        "................\n"
        "................\n"
        "#.......#.......\n"
        "................\n"
        "................\n"
        "................\n",
        ShownArt());
    EXPECT_EQ(CLight::kMaxLevel, g_Peripheral.m_Light.GetSignBrightness());
    // Three ticks later the node has read that pixel and the next one lights.
    for (int i = 0; i < 4; ++i) {
        CSignSim::FrameTicks(1);
        TxHostAdvance(1);
    }
    EXPECT_EQ(
        ".#.......#......\n"
        "................\n"
        "................\n"
        "................\n"
        ".#.......#......\n"
        "................\n"
        "................\n"
        "................\n",
        ShownArt());
    EXPECT_EQ(0, g_Peripheral.m_Light.GetMode()) << "manual at full while the test runs";
}

TEST_F(DisplayPixelTestTest, AFailingModuleIsRecordedAndTheTestEnds)
{
    m_Node.SetPixel(kFailingModule, kFailingReading);
    StartPixelTest();
    ASSERT_LT(RunUntilNormal(), kMaxTicks) << "the pixel test never ended";
    EXPECT_EQ(NORMAL, g_Display.GetMode());
    EXPECT_EQ(CDiagnostics::kLockFree, Node().m_nLock);
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMode()) << "the light is automatic again";
    std::string sExpected, sStatuses;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const bool bFailing = x >= kModuleColumns && y >= kModuleRows;
            sExpected += bFailing ? 'L' : '.';
            const uint8_t nStatus = Node().GetStatus(CDiagnostics::kTypePixels, 0, uint32_t(y * kColumns + x));
            sStatuses += nStatus == CDiagnostics::kStatusLow ? 'L' : nStatus == CDiagnostics::kStatusOk ? '.' : '?';
        }
        sExpected += '\n';
        sStatuses += '\n';
    }
    EXPECT_EQ(sExpected, sStatuses);
}

TEST_F(DisplayPixelTestTest, ANodeThatNeverAnswersEndsTheTest)
{
    CanBusDetach(&m_Node);
    StartPixelTest();
    ASSERT_LT(RunUntilNormal(), kMaxTicks) << "the pixel test never ended";
    EXPECT_EQ(NORMAL, g_Display.GetMode());
    EXPECT_EQ(1, Node().IsConnected(CDiagnostics::kTypePixels)) << "face 1 is marked as not answering";
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMode());
}

// The lit grid itself, on a scripted display: a step of 0 (which would never leave its row or
// column) lights nothing, and pixels an offset puts past the sign's edge are dropped.
class CGridDisplay : public CScriptedDisplay {
public:
    using CDisplay::LightPixelGrid;
};

class PixelGridTest : public CDriverTest {};

TEST_F(PixelGridTest, AZeroStepLightsNothingAndAnOffsetPastTheEdgeIsDropped)
{
    PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0));
    struct Case {
        const char* name;
        uint32_t nRowStep, nColumnStep, nRowOffset, nColumn;
        std::vector<std::string> art;
    };
    const std::vector<std::string> kDark(CScriptedDisplay::kRows, std::string(CScriptedDisplay::kColumns, '.'));
    const Case kCases[] = {
        {"zero row step", 0, 8, 0, 0, kDark},
        {"zero column step", 4, 0, 0, 0, kDark},
        {"one pixel a cell of 4 x 8", 4, 8, 1, 3,
         {"................", "...#.......#....", "................", "................", "................",
          "...#.......#....", "................", "................"}},
        {"the column counter taken modulo the step", 4, 8, 0, 15,
         {".......#.......#", "................", "................", "................", ".......#.......#",
          "................", "................", "................"}},
        {"a row offset past the cell: the last band leaves the sign", 4, 8, 6, 0,
         {"................", "................", "................", "................", "................",
          "................", "#.......#.......", "................"}},
        {"a step larger than the sign", 100, 100, 0, 0,
         {"................", "................", "................", "................", "................",
          "................", "................", "................"}},
        {"one pixel steps: every pixel", 1, 1, 0, 0,
         std::vector<std::string>(CScriptedDisplay::kRows, std::string(CScriptedDisplay::kColumns, '#'))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CGridDisplay display;
        display.m_Driver.SetModuleID("QN40112.RBF-011");
        ASSERT_EQ(1, display.Configure(m_aStaging.data(), CScriptedDisplay::kRows, CScriptedDisplay::kColumns, 8, 100));
        display.LightPixelGrid(c.nRowStep, c.nColumnStep, c.nRowOffset, c.nColumn);
        EXPECT_EQ(c.art, display.OutputArt());
    }
}

}  // namespace
