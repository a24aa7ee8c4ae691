// tests/peripherals/light_test.cpp: mirrors peripherals/Light.cpp: the automatic level from the
// light node's readings over the simulated CAN bus and the rule that refuses sudden jumps; mode,
// limits and the brightness in force; the virtual brightness; thermal derating step by step and
// its thresholds; the pulse input, both its average window by window and on a running kernel in
// virtual time with the real interrupt dispatcher counting pulses raised on the board; and the
// pulse input's interrupt-controller bits, changed only with interrupts disabled.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/isr.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "peripherals/Light.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/cpu.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_light_node.h"
#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace {

constexpr uint32_t kPulse = uic::kSrcFrequencyPulse;

// The light node on the bus, and a light that polls it and takes the replies as the peripheral
// thread would.
class LightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, m_aWorkArea));
        ASSERT_EQ(1, CanBusAttach(&m_Node));
        gdwFrequencyCnt = 0;
    }
    void TearDown() override
    {
        CanBusDetach(&m_Node);
        CanBusReset();
        monConnect(nullptr, nullptr, nullptr);
        BoardReset();
    }
    // Polls the node for a reading (once more when the poll was skipped) and hands every reply to
    // the light. Returns whether the first poll was skipped.
    static bool Read(CLight& light)
    {
        const bool bSkipped = light.Poll(CLightNodeModel::kId, CCANNode::kCommandReading, nullptr, 0) == 0;
        if (bSkipped) {
            EXPECT_EQ(1, light.Poll(CLightNodeModel::kId, CCANNode::kCommandReading, nullptr, 0));
        }
        uint32_t nId = 0;
        int bExtended = 0, nLength = 0;
        uint8_t aFrame[kCanMaxDataLength] = {};
        while (mon_canrx(&nId, &bExtended, &nLength, aFrame) == 1)
            EXPECT_EQ(1, light.Process(nId, bExtended != 0, uint8_t(nLength), aFrame));
        return bSkipped;
    }
    bool Read(uint16_t nRaw)
    {
        m_Node.SetRaw(nRaw);
        return Read(m_Light);
    }
    // Derating steps at these temperatures (board, sign).
    void Steps(const std::vector<std::pair<int16_t, int16_t>>& aSteps)
    {
        for (const auto& step : aSteps)
            m_Light.CheckThreshold(step.first, step.second);
    }

    uint8_t m_aWorkArea[256] = {};
    CLightNodeModel m_Node{0};
    CLight m_Light;
};

TEST_F(LightTest, TheAutomaticLevelFollowsTheNodesReading)
{
    struct Case { uint16_t nRaw; uint8_t nLevel; };
    const Case kCases[] = {
        {0, 1}, {3, 1}, {7, 1}, {8, 2}, {200, 50}, {396, 99}, {399, 99}, {400, 100}, {401, 100}, {0xFFFF, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nRaw);
        CLight light;   // a first reading is taken whatever its value
        EXPECT_EQ(CLight::kNoLightReading, light.GetLightLevel());
        EXPECT_EQ(CLight::kMaxLevel, light.GetSignBrightness());
        m_Node.SetRaw(c.nRaw);
        EXPECT_FALSE(Read(light));
        EXPECT_EQ(c.nRaw, light.GetLightLevel());
        EXPECT_EQ(c.nLevel, light.GetAutomaticLevel());
        EXPECT_EQ(c.nLevel, light.GetSignBrightness());
    }
}

// A reading more than 40 away from the last one is refused twice in a row and taken the third
// time; a taken reading skips the next poll, a refused one does not.
TEST_F(LightTest, SuddenJumpsAreRefusedTwiceInARow)
{
    struct Step { uint16_t nRaw; bool bTaken; };
    struct Case { const char* name; std::vector<Step> steps; };
    const Case kCases[] = {
        {"100, 150, 150, 150", {{100, true}, {150, false}, {150, false}, {150, true}}},
        {"40 up is taken", {{100, true}, {140, true}}},
        {"41 up is refused", {{100, true}, {141, false}}},
        {"40 down is taken", {{100, true}, {60, true}}},
        {"41 down is refused", {{100, true}, {59, false}}},
        {"a taken reading starts the count again",
         {{100, true}, {150, false}, {120, true}, {170, false}, {170, false}, {170, true}}},
        {"the third jump is taken whatever its size", {{0, true}, {0xFFFF, false}, {1000, false}, {500, true}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight light;
        uint16_t nLevel = CLight::kNoLightReading;
        bool bSkipNext = false;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.nRaw);
            m_Node.SetRaw(step.nRaw);
            EXPECT_EQ(bSkipNext, Read(light));
            if (step.bTaken)
                nLevel = step.nRaw;
            EXPECT_EQ(nLevel, light.GetLightLevel());
            bSkipNext = step.bTaken;
        }
    }
}

// A node found silent loses its reading: the next reading is taken whatever it is, and the
// automatic level keeps its last value until then.
TEST_F(LightTest, ASilentNodesReadingNoLongerCounts)
{
    ASSERT_FALSE(Read(100));
    m_Light.SetDefault();
    EXPECT_EQ(CLight::kNoLightReading, m_Light.GetLightLevel());
    EXPECT_EQ(25, m_Light.GetSignBrightness());
    EXPECT_TRUE(Read(300));   // the poll after the last reading is still skipped once
    EXPECT_EQ(300, m_Light.GetLightLevel());
    EXPECT_EQ(75, m_Light.GetSignBrightness());
}

TEST_F(LightTest, ModeLevelAndLimitsGiveTheBrightness)
{
    struct Case {
        const char* name;
        uint8_t nMinimum, nMaximum;
        uint16_t nRaw;          // the node's reading
        bool bAutomatic;
        uint8_t nLevel;         // asked for in manual mode
        int nResult;            // of SetMode
        uint8_t nMode, nBrightness, nVirtual;
    };
    const Case kCases[] = {
        {"automatic 95 within 20..80", 20, 80, 380, true, 0, 1, 1, 80, 100},
        {"manual 10 within 20..80: the minimum, 10 asked", 20, 80, 380, false, 10, 1, 0, 20, 10},
        {"manual 90 within 20..80: the maximum, 90 asked", 20, 80, 380, false, 90, 1, 0, 80, 90},
        {"automatic 50 within 1..100", 1, 100, 200, true, 0, 1, 1, 50, 50},
        {"automatic at the minimum", 20, 80, 80, true, 0, 1, 1, 20, 1},
        {"automatic at the maximum", 20, 80, 320, true, 0, 1, 1, 80, 100},
        {"manual 0 is refused: automatic stays", 1, 100, 200, false, 0, 0, 1, 50, 50},
        {"limits 0 and 255 are kept within 1..100", 0, 255, 0xFFFF, true, 0, 1, 1, 100, 100},
        {"manual 1 with the limits 0..0: 1..1", 0, 0, 200, false, 1, 1, 0, 1, 1},
        {"a minimum above the maximum is lowered to it", 90, 50, 200, true, 0, 1, 1, 50, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight light;
        light.SetBrightnessLimits(c.nMinimum, c.nMaximum);
        m_Node.SetRaw(c.nRaw);
        (void)Read(light);
        EXPECT_EQ(c.nResult, light.SetMode(c.bAutomatic, c.nLevel));
        EXPECT_EQ(c.nMode, light.GetMode());
        EXPECT_EQ(c.nBrightness, light.GetSignBrightness());
        EXPECT_EQ(c.nVirtual, light.GetVirtualBrightness());
    }
}

// Limits are kept within 1..100, the minimum at most the maximum, whichever is set first.
TEST_F(LightTest, LimitsAreKeptInOrderWhateverTheOrderTheyAreSetIn)
{
    struct Case { const char* name; uint8_t nMinimum, nMaximum, nShownMinimum, nShownMaximum; };
    const Case kCases[] = {
        {"20..80", 20, 80, 20, 80},   {"0..255", 0, 255, 1, 100},  {"100..100", 100, 100, 100, 100},
        {"101..101", 101, 101, 100, 100}, {"0..0", 0, 0, 1, 1}, {"60..50", 60, 50, 50, 50},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight minimumFirst, maximumFirst;
        minimumFirst.SetBrightnessLimits(90, 10);   // something else before
        maximumFirst.SetBrightnessLimits(90, 10);
        minimumFirst.SetMinimumBrightness(c.nMinimum);
        minimumFirst.SetMaximumBrightness(c.nMaximum);
        maximumFirst.SetMaximumBrightness(c.nMaximum);
        maximumFirst.SetMinimumBrightness(c.nMinimum);
        for (const CLight* pLight : {&minimumFirst, &maximumFirst}) {
            EXPECT_EQ(c.nShownMinimum, pLight->GetMinimumBrightness());
            EXPECT_EQ(c.nShownMaximum, pLight->GetMaximumBrightness());
        }
    }
}

TEST(LightVirtualBrightness, IsWhereTheBrightnessLiesBetweenTheLimits)
{
    struct Case { const char* name; uint8_t nBrightness, nMinimum, nMaximum, nVirtual; };
    const Case kCases[] = {
        {"50 within 1..100", 50, 1, 100, 50},
        {"the minimum of 1..100", 1, 1, 100, 1},
        {"the maximum of 1..100", 100, 1, 100, 100},
        {"the minimum of 20..80", 20, 20, 80, 1},
        {"the maximum of 20..80", 80, 20, 80, 100},
        {"one limit", 40, 40, 40, 100},
        {"a blank sign", 0, 1, 100, 0},
        {"a blank sign above a minimum of 20", 0, 20, 80, 0},
        {"0..255: 256 steps", 128, 0, 255, 50},
        {"0..255 at the top", 255, 0, 255, 100},
        {"minimum one above the maximum: the brightness", 60, 61, 60, 60},
        {"minimum far above the maximum: the brightness", 30, 200, 10, 30},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.nVirtual, CLight::VirtualBrightnessOf(c.nBrightness, c.nMinimum, c.nMaximum));
    }
}

// With the default thresholds (high 65, low 55) and automatic level 100: blank above 65, stay
// blank at 63, then back from 0 by 1 a step up to 10 and by a tenth a step from there.
TEST_F(LightTest, DeratingBlanksThenRecoversStepByStep)
{
    m_Light.CheckThreshold(70, 20);
    EXPECT_EQ(0, m_Light.GetSignBrightness());
    EXPECT_EQ(0, m_Light.GetVirtualBrightness());
    m_Light.CheckThreshold(63, 20);
    EXPECT_EQ(0, m_Light.GetSignBrightness());
    const std::vector<uint8_t> kRecovery = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                            18, 19, 20, 22, 24, 26, 28, 30, 33, 36, 39, 42, 46, 50, 55, 60, 66,
                                            72, 79, 86, 94, 100};
    for (size_t i = 0; i < kRecovery.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, m_Light.IsDerating());
        m_Light.CheckThreshold(50, 50);
        EXPECT_EQ(kRecovery[i], m_Light.GetSignBrightness());
    }
    EXPECT_EQ(0, m_Light.IsDerating());
}

TEST_F(LightTest, EachDeratingStepFollowsTheTemperatures)
{
    struct Case {
        const char* name;
        uint8_t nManual;                                    // the manual level before
        std::vector<std::pair<int16_t, int16_t>> before;    // steps before the one looked at
        int16_t nBoard, nSign;
        uint8_t nBrightness, bDerating;
    };
    const Case kCases[] = {
        {"66 on the board blanks", 80, {}, 66, 20, 0, 1},
        {"66 on the sign blanks", 80, {}, 20, 66, 0, 1},
        {"65 dims by a tenth", 80, {}, 65, 20, 72, 1},
        {"61 on the sign dims by a tenth", 80, {}, 20, 61, 72, 1},
        {"60 changes nothing", 80, {}, 60, 60, 80, 0},
        {"and so does cold", 80, {}, 0, 0, 80, 0},
        {"a second step dims again", 80, {{62, 0}}, 62, 0, 65, 1},
        {"10 loses a tenth", 10, {}, 62, 0, 9, 1},
        {"9 loses 1", 9, {}, 62, 0, 8, 1},
        {"2 loses 1", 2, {}, 62, 0, 1, 1},
        {"1 stays", 1, {}, 62, 0, 1, 1},
        {"blank stays blank at 63", 80, {{70, 0}}, 63, 0, 0, 1},
        {"55 on one holds a derated level", 80, {{62, 0}}, 55, 0, 72, 1},
        {"54 on both gains a tenth", 80, {{62, 0}, {62, 0}}, 54, 54, 71, 1},
        {"back at the mode's level derating ends", 15, {{62, 0}}, 54, 54, 15, 0},
        {"a blank sign gains 1", 80, {{70, 0}}, 54, 54, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight light;
        ASSERT_EQ(1, light.SetMode(false, c.nManual));
        for (const auto& step : c.before)
            light.CheckThreshold(step.first, step.second);
        light.CheckThreshold(c.nBoard, c.nSign);
        EXPECT_EQ(c.nBrightness, light.GetSignBrightness());
        EXPECT_EQ(c.bDerating, light.IsDerating());
    }
}

// Derating starts from the brightness the sign shows, not from a level that the automatic
// level has left behind since it was last set: dimming never makes the sign brighter.
TEST_F(LightTest, DeratingStartsFromTheBrightnessInForce)
{
    struct Case { const char* name; bool bSetAutomatic; };
    const Case kCases[] = {
        {"the start-up level", false},
        {"the level when automatic mode was set", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight light;
        if (c.bSetAutomatic) {
            ASSERT_EQ(1, light.SetMode(true, 0));   // automatic level 100 then
        }
        m_Node.SetRaw(40);                          // night: automatic level 10
        (void)Read(light);
        ASSERT_EQ(10, light.GetSignBrightness());
        light.CheckThreshold(62, 0);
        EXPECT_EQ(9, light.GetSignBrightness());
        light.CheckThreshold(62, 0);
        EXPECT_EQ(8, light.GetSignBrightness());
    }
}

// Thresholds are kept in order whatever is written: 40 <= low <= high <= 85, the defaults where
// the values cannot be cut into order, whichever of the two is set first.
TEST_F(LightTest, ThresholdsAreKeptInOrder)
{
    struct Case { const char* name; int16_t nHigh, nLow, nShownHigh, nShownLow; };
    const Case kCases[] = {
        {"the defaults", 65, 55, 65, 55},
        {"low 70 above high 60: the defaults", 60, 70, 65, 55},
        {"high 85 and low 40 are kept", 85, 40, 85, 40},
        {"high 86 is cut to 85", 86, 40, 85, 40},
        {"high 255 is cut to 85", 255, 55, 85, 55},
        {"low 39 is raised to 40", 70, 39, 70, 40},
        {"equal at 40", 40, 40, 40, 40},
        {"high 39: the defaults", 39, 20, 65, 55},
        {"negative: the defaults", -5, -10, 65, 55},
        {"low 86 under high 90: the defaults", 90, 86, 65, 55},
        {"the widest numbers", INT16_MAX, INT16_MIN, 85, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLight pair, highFirst, lowFirst;
        pair.SetThermalThresholds(c.nHigh, c.nLow);
        highFirst.SetThermalHigh(c.nHigh);
        highFirst.SetThermalLow(c.nLow);
        lowFirst.SetThermalLow(c.nLow);
        lowFirst.SetThermalHigh(c.nHigh);
        for (CLight* pLight : {&pair, &highFirst, &lowFirst}) {
            EXPECT_EQ(c.nShownHigh, pLight->GetThermalHigh());
            EXPECT_EQ(c.nShownLow, pLight->GetThermalLow());
            pLight->CheckThreshold(0, 0);   // the first step leaves thresholds in order as they are
            EXPECT_EQ(c.nShownHigh, pLight->GetThermalHigh());
            EXPECT_EQ(c.nShownLow, pLight->GetThermalLow());
        }
    }
}

// A high threshold written as 255 would never blank the sign; cut to 85 it blanks above 85.
TEST_F(LightTest, AnOutOfRangeHighThresholdStillBlanksTheSign)
{
    m_Light.SetThermalHigh(255);
    m_Light.CheckThreshold(85, 0);
    EXPECT_EQ(90, m_Light.GetSignBrightness());   // within 5 of 85: a tenth off 100
    m_Light.CheckThreshold(86, 0);
    EXPECT_EQ(0, m_Light.GetSignBrightness());
}

// The pulse average, window by window: the mean of the windows so far, then of the last 120.
TEST_F(LightTest, PulseWindowsAreAveragedOverTheLast120)
{
    m_Light.GetDirectLight();
    ASSERT_EQ(kPulse, BoardUic().Enabled() & kPulse);
    gdwFrequencyCnt = 0;
    m_Light.CalcFrequency();   // no pulse: the window stays open
    EXPECT_EQ(kPulse, BoardUic().Enabled() & kPulse);
    EXPECT_EQ(CLight::kNoLightReading, m_Light.GetLightLevel());

    struct Window { uint32_t nCount; uint16_t nLevel; uint8_t nAutomatic; };
    std::vector<Window> aWindows = {{361, 361, 90}, {1, 181, 45}, {2, 121, 30}};
    for (int n = 4; n <= 120; ++n)   // 361 + 1 + 2 + 117 = 481 over 120 windows
        aWindows.push_back({1, uint16_t((364 + n - 3) / n), 0});
    aWindows.back().nAutomatic = 1;
    aWindows.push_back({1, 1, 1});     // the 121st replaces the 361: (481 - 361 + 1) / 120
    aWindows.push_back({1000, 9, 2});  // and the 122nd the 1: (121 - 1 + 1000) / 120
    for (size_t i = 0; i < aWindows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        m_Light.GetDirectLight();
        EXPECT_EQ(0u, gdwFrequencyCnt);
        EXPECT_EQ(kPulse, BoardUic().Enabled() & kPulse);
        gdwFrequencyCnt = aWindows[i].nCount;
        m_Light.CalcFrequency();
        EXPECT_EQ(0u, BoardUic().Enabled() & kPulse);
        EXPECT_EQ(aWindows[i].nLevel, m_Light.GetLightLevel());
        if (aWindows[i].nAutomatic != 0) {
            EXPECT_EQ(aWindows[i].nAutomatic, m_Light.GetAutomaticLevel());
        }
    }
}

// An interrupt-controller DCR block that checks every access the light makes: external
// interrupts disabled, since the dispatcher writes the enable register too.
class CMaskCheckingUic : public CBusDevice {
public:
    uint32_t Read32(uint32_t nOffset) override
    {
        Check();
        return BoardUic().Read32(nOffset);
    }
    void Write32(uint32_t nOffset, uint32_t nValue) override
    {
        Check();
        ++m_nWrites;
        BoardUic().Write32(nOffset, nValue);
    }
    void Check(void)
    {
        if (CpuReadMsr() & cpu::kMsrExternalEnable)
            ++m_nUnmasked;
    }
    int m_nWrites = 0, m_nUnmasked = 0;
};

TEST_F(LightTest, ThePulseInputsBitsChangeWithInterruptsDisabledAndAlone)
{
    // Other sources' bits in every register, and a pulse latched before the configuration.
    constexpr uint32_t kOthers = uic::kSrcUart0 | uic::kSrcCanRx | uic::kSrcMainsFrequency;
    for (uint32_t nDcr : {uic::kDcrCr, uic::kDcrPr, uic::kDcrEr})
        BusWriteDcr(nDcr, kOthers | kPulse);
    BusWriteDcr(uic::kDcrTr, kOthers);
    BoardUic().Raise(kPulse | uic::kSrcCanRx);
    CMaskCheckingUic checker;
    BusDetach(&BoardUic());
    ASSERT_EQ(1, BusAttachDcr(uic::kDcrBase, uic::kDcrCount, &checker));

    m_Light.GetDirectLight();
    EXPECT_EQ(kOthers, BoardUic().Read32(uic::kDcrCr - uic::kDcrBase)) << "non-critical";
    EXPECT_EQ(kOthers, BoardUic().Read32(uic::kDcrPr - uic::kDcrBase)) << "polarity cleared";
    EXPECT_EQ(kOthers | kPulse, BoardUic().Read32(uic::kDcrTr - uic::kDcrBase)) << "edge-triggered";
    EXPECT_EQ(kOthers | kPulse, BoardUic().Enabled()) << "enabled for the measurement";
    EXPECT_EQ(uint32_t(uic::kSrcCanRx), BoardUic().Status()) << "only its own status cleared";
    gdwFrequencyCnt = 3;
    m_Light.CalcFrequency();
    EXPECT_EQ(kOthers, BoardUic().Enabled());

    BusDetach(&checker);
    ASSERT_EQ(1, BusAttachDcr(uic::kDcrBase, uic::kDcrCount, &BoardUic()));
    EXPECT_GT(checker.m_nWrites, 0);
    EXPECT_EQ(0, checker.m_nUnmasked);
    EXPECT_NE(0u, CpuReadMsr() & cpu::kMsrExternalEnable) << "enabled again afterwards";
}

// The pulse input on a running kernel in virtual time: "Schedule Task" starts a measurement
// every 5 s as the schedule does, the board raises the pulses, the firmware's dispatcher counts
// them, and "frequency_timer" ends each window.
CLight* g_pLight = nullptr;
TX_THREAD s_scheduleThread;
ULONG s_aScheduleStack[1024];
constexpr ULONG kMeasurementTicks = 500;

void ScheduleEntry(ULONG)
{
    for (;;) {
        g_pLight->GetDirectLight();
        (void)tx_thread_sleep(kMeasurementTicks);
    }
}

void DefineKernel(void*)
{
    static UCHAR s_aPool[16 * 1024];
    (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aPool, sizeof s_aPool);
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_thread_create(&s_scheduleThread, "Schedule Task", &ScheduleEntry, 0, s_aScheduleStack,
                           sizeof s_aScheduleStack, 14, 14, TX_NO_TIME_SLICE, TX_AUTO_START);
}

class PulseInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        gdwFrequencyCnt = 0;
        m_pLight = std::make_unique<CLight>();
        g_pLight = m_pLight.get();
        BoardInstallHandlers(&external, nullptr);
        TxHostStart(TxHostOptions(), &DefineKernel);
        TxHostWaitIdle();   // the first measurement has started at tick 0
    }
    void TearDown() override
    {
        TxHostStop();
        BoardInstallHandlers(nullptr, nullptr);
        monConnect(nullptr, nullptr, nullptr);
        m_pLight.reset();
        BoardReset();
    }
    static void Pulses(int nPulses)
    {
        for (int i = 0; i < nPulses; ++i) {
            TxHostCallInInterrupt([](void*) { BoardUic().Raise(kPulse); }, nullptr);
            TxHostWaitIdle();
        }
    }
    static bool InputEnabled(void) { return (BoardUic().Enabled() & kPulse) != 0; }

    std::unique_ptr<CLight> m_pLight;
};

TEST_F(PulseInputTest, AWindowStaysOpenUntilPulsesCome)
{
    EXPECT_TRUE(InputEnabled());
    TxHostAdvance(4 * CLight::kPulseWindowTicks);   // four expiries without a pulse
    EXPECT_TRUE(InputEnabled());
    EXPECT_EQ(CLight::kNoLightReading, m_pLight->GetLightLevel());
    Pulses(7);
    EXPECT_EQ(7u, gdwFrequencyCnt);
    TxHostAdvance(CLight::kPulseWindowTicks - 1);
    EXPECT_TRUE(InputEnabled()) << "the window ends at the timer's next expiry";
    TxHostAdvance(1);
    EXPECT_FALSE(InputEnabled());
    EXPECT_EQ(7, m_pLight->GetLightLevel());
    EXPECT_EQ(1, m_pLight->GetAutomaticLevel());
    Pulses(3);   // the input is off: a pulse only latches
    EXPECT_EQ(7u, gdwFrequencyCnt);
}

TEST_F(PulseInputTest, TheDispatcherStopsCountingAtItsLimit)
{
    Pulses(int(kFrequencyPulseLimit) + 5);
    EXPECT_EQ(kFrequencyPulseLimit, gdwFrequencyCnt);
    EXPECT_FALSE(InputEnabled());
    TxHostAdvance(CLight::kPulseWindowTicks);
    EXPECT_EQ(kFrequencyPulseLimit, m_pLight->GetLightLevel());
    EXPECT_EQ(CLight::kMaxLevel, m_pLight->GetSignBrightness());

    TxHostAdvance(kMeasurementTicks - CLight::kPulseWindowTicks);   // the next measurement
    EXPECT_TRUE(InputEnabled());
    EXPECT_EQ(1u, gdwFrequencyCnt) << "the pulses latched while the input was off count as one";
    Pulses(199);
    TxHostAdvance(CLight::kPulseWindowTicks);
    EXPECT_EQ((kFrequencyPulseLimit + 200) / 2, m_pLight->GetLightLevel());
}

// Once the light node has answered, the pulse input is left alone.
TEST_F(PulseInputTest, ACanReadingEndsThePulseMeasurements)
{
    Pulses(40);
    TxHostAdvance(CLight::kPulseWindowTicks);
    ASSERT_EQ(40, m_pLight->GetLightLevel());
    TxHostCallInInterrupt([](void*) {
        uint8_t aReply[CCANNode::kFrameBytes] = {0x40, 1, 1, 0, 0, 0x01, 0x2C, 0};   // 300
        g_pLight->Init(CLightNodeModel::kId);
        (void)g_pLight->Process(CLightNodeModel::kId + CCANNode::kReplyBit, false, sizeof aReply, aReply);
    }, nullptr);
    EXPECT_EQ(300, m_pLight->GetLightLevel());
    TxHostAdvance(kMeasurementTicks);
    EXPECT_FALSE(InputEnabled());
    Pulses(5);
    TxHostAdvance(CLight::kPulseWindowTicks);
    EXPECT_EQ(300, m_pLight->GetLightLevel());
    EXPECT_EQ(75, m_pLight->GetSignBrightness());
}

}  // namespace
