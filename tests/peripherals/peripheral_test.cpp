// tests/peripherals/peripheral_test.cpp: mirrors peripherals/Peripheral.cpp on a running kernel in
// virtual time, with the node models on the simulated CAN bus: Init and each step whose failure
// it logs, the poll of each device code, the order in which a frame is offered to the nodes, the
// peripheral thread (every frame of a back-to-back reply taken in the wake it raised, a frame
// without its interrupt taken at the 15-second time-out, short and long frames, a reply handled
// before the polling thread goes on), and the connection check: which nodes drop, and the
// schedule thread's period keeping answering nodes connected while a silent one drops.
// A minimal external-interrupt handler stands in for the firmware's dispatcher; a scripted
// monitor CAN receive call delivers frames the bus cannot (wrong lengths, bytes past the length,
// frames whose interrupt never came).
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ScheduleManager.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "peripherals/Peripheral.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_diagnostics_node.h"
#include "platform/monitor/can_light_node.h"
#include "platform/monitor/can_sensor_nodes.h"
#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/fake_schedule_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"
#include "tests/support/test_threads.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ULONG kPassTicks = 50;   // one schedule pass
constexpr uint8_t kReadingReply = CCANNode::kTypeData | CCANNode::kCommandReading;
const char* const kInitErrors[] = {"tx_event_flags_create PERIPHERAL ERROR", "tx_byte_allocate PERIPHERAL ERROR",
                                   "tx_thread_create Peripheral ERROR"};

alignas(8) uint8_t s_aBytePool[64 * 1024];
CPeripheral* s_pPeripheral = nullptr;

// Stands in for the firmware's dispatcher: the CAN receive source sets the peripheral's flag.
void External(void)
{
    const uint32_t nPending = BusReadDcr(uic::kDcrMsr);
    BusWriteDcr(uic::kDcrSr, nPending);
    if (nPending & uic::kSrcCanRx)
        (void)tx_event_flags_set(&s_pPeripheral->m_EventFlags, CPeripheral::kFrameReceived, TX_OR);
}

// ---- The monitor, with a CAN receive call a test can script ----

struct ScriptedFrame {
    uint32_t m_nId;
    int m_nLength;                  // as the monitor reports it
    std::array<uint8_t, 8> m_aData;  // what it writes into the frame, past the length too
};
std::deque<ScriptedFrame> s_aScript;

// Scripted frames first, then the bus's.
int ScriptedCanRx(uint32_t* pId, int* pExtended, int* pLength, uint8_t* pFrame)
{
    if (s_aScript.empty())
        return MonCanRx(pId, pExtended, pLength, pFrame);
    const ScriptedFrame frame = s_aScript.front();
    s_aScript.pop_front();
    *pId = frame.m_nId;
    *pExtended = 0;
    *pLength = frame.m_nLength;
    std::copy(frame.m_aData.begin(), frame.m_aData.end(), pFrame);
    return 1;
}

long ScriptedMonitorEntry(long nRequest, long nArg1, long nArg2, long nArg3)
{
    const long nResult = MonitorEntryFromBootFlash()(nRequest, nArg1, nArg2, nArg3);
    if (nRequest == kReqCanRx && nArg1 != 0)
        *reinterpret_cast<void (**)(void)>(nArg1) = reinterpret_cast<void (*)(void)>(&ScriptedCanRx);
    return nResult;
}

// ---- A thread in the schedule thread's place, which runs one job at a time ----

constexpr UINT kPollerPriority = 14;
TX_EVENT_FLAGS_GROUP s_PollerFlags;
std::function<void()> s_Job;
CTestThreads<2> s_Threads;

void PollerEntry(ULONG)
{
    for (;;) {
        ULONG nActual = 0;
        if (tx_event_flags_get(&s_PollerFlags, 1, TX_OR_CLEAR, &nActual, TX_WAIT_FOREVER) == TX_SUCCESS)
            s_Job();
    }
}

// A thread that already holds the peripheral thread's control block.
void IdleEntry(ULONG)
{
    for (;;)
        (void)tx_thread_sleep(TX_WAIT_FOREVER);
}

// Hears every frame the controller puts on the bus.
class CBusRecorder : public CCanNodeModel {
public:
    struct Frame {
        uint32_t m_nId;
        Bytes m_aData;
        bool operator==(const Frame& o) const { return m_nId == o.m_nId && m_aData == o.m_aData; }
    };
    void OnFrame(uint32_t nId, bool, uint8_t nLength, const uint8_t* pData) override
    {
        m_aFrames.push_back({nId, Bytes(pData, pData + nLength)});
    }
    std::vector<Frame> m_aFrames;
};

// The schedule manager's links with its polls and connection checks going to a peripheral.
class CForwardingLinks : public CFakeScheduleLinks {
public:
    explicit CForwardingLinks(CPeripheral& peripheral) : m_rPeripheral(peripheral) {}
    void Poll(uint8_t nDevice, uint32_t nCanId, uint8_t nCommand, uint8_t nArgument) override
    {
        CFakeScheduleLinks::Poll(nDevice, nCanId, nCommand, nArgument);
        (void)m_rPeripheral.Poll(nDevice, nCanId, nCommand, nArgument);
    }
    void CheckNodeConnections(void) override
    {
        CFakeScheduleLinks::CheckNodeConnections();
        m_rPeripheral.UpdateCANConnectionStatus();
    }

private:
    CPeripheral& m_rPeripheral;
};

// How a test's kernel starts.
struct StartOptions {
    bool m_bBytePool = true;
    bool m_bFlagsTaken = false;    // the event-flags group exists before Init
    bool m_bThreadTaken = false;   // the thread control block is in use before Init
    std::function<void()> m_fnDefineMore;   // further objects, after the peripheral's Init
};
StartOptions s_Start;
UINT s_nInitResult = 0;

void Define(void*)
{
    if (s_Start.m_bBytePool)
        (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aBytePool, sizeof s_aBytePool);
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
    (void)tx_event_flags_create(&s_PollerFlags, "poller");
    s_Threads.Create(0, "Poller", &PollerEntry, kPollerPriority);
    if (s_Start.m_bFlagsTaken)
        (void)tx_event_flags_create(&s_pPeripheral->m_EventFlags, "taken");
    if (s_Start.m_bThreadTaken) {
        static ULONG s_aStack[1024];
        (void)tx_thread_create(&s_pPeripheral->m_Thread, "taken", &IdleEntry, 0, s_aStack, sizeof s_aStack, 20, 20,
                               TX_NO_TIME_SLICE, TX_AUTO_START);
    }
    s_nInitResult = s_pPeripheral->Init();
    if (s_Start.m_fnDefineMore)
        s_Start.m_fnDefineMore();
}

class PeripheralTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        BoardReset();
        CanBusReset();
        s_aScript.clear();
        s_Start = StartOptions();
        m_pPeripheral = std::make_unique<CPeripheral>();
        s_pPeripheral = m_pPeripheral.get();
    }
    void TearDown() override
    {
        Stop();
        s_Start = StartOptions();
        s_Job = nullptr;
        s_pPeripheral = nullptr;
        CStoreTest::TearDown();
    }

    // Starts a kernel whose start-up runs the peripheral's Init, and starts the CAN controller as
    // the schedule thread does.
    void Start(const StartOptions& options = StartOptions())
    {
        s_Start = options;
        monConnect(&ScriptedMonitorEntry, &monLock, &monUnlock);
        TxHostStart(TxHostOptions(), &Define);
        BoardInstallHandlers(&External, nullptr);
        m_bRunning = true;
        TxHostWaitIdle();
        OnPoller([this] { ASSERT_EQ(0, mon_caninit(1, 6, 200, m_aWorkArea)); });
    }
    void Stop(void)
    {
        if (!m_bRunning)
            return;
        TxHostStop();
        BoardReset();
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        m_bRunning = false;
    }
    // Runs job on the poller thread and returns once the CPU is idle again.
    static void OnPoller(std::function<void()> job)
    {
        s_Job = std::move(job);
        TxHostCallInInterrupt([](void*) { (void)tx_event_flags_set(&s_PollerFlags, 1, TX_OR); }, nullptr);
        TxHostWaitIdle();
    }
    void PollOnPoller(uint8_t nDevice, uint32_t nId, uint8_t nCommand = 0, uint8_t nArgument = 0)
    {
        OnPoller([=] { (void)m_pPeripheral->Poll(nDevice, nId, nCommand, nArgument); });
    }
    static void Attach(std::initializer_list<CCanNodeModel*> aModels)
    {
        for (CCanNodeModel* pModel : aModels)
            ASSERT_EQ(1, CanBusAttach(pModel));
    }
    // A data reply to the reading poll carrying d0..d4.
    static std::array<uint8_t, 8> Reply(const Bytes& aData)
    {
        std::array<uint8_t, 8> aFrame = {kReadingReply, 1, 1};
        std::copy(aData.begin(), aData.end(), aFrame.begin() + 3);
        return aFrame;
    }

    uint8_t m_aWorkArea[256] = {};
    std::unique_ptr<CPeripheral> m_pPeripheral;
    // A schedule manager and its links, for the tests that run the schedule thread: they outlive
    // the kernel, which TearDown stops.
    std::unique_ptr<CForwardingLinks> m_pLinks;
    std::unique_ptr<CScheduleManager> m_pManager;
    bool m_bRunning = false;
    CBusRecorder m_Bus;
    CTemperatureNodeModel m_TemperatureModel{20};
    CLightNodeModel m_LightModel{200};
    CHumidityNodeModel m_HumidityModel{40, 5};
    CGpsNodeModel m_GpsModel;
    CDiagnosticsNodeModel m_DiagnosticsModel{kCanIdDiagnostics, 50};
};

}  // namespace

// ---- Init ----

TEST_F(PeripheralTest, InitStartsThePeripheralTaskOrLogsTheStepThatFailed)
{
    struct Case { const char* name; StartOptions options; UINT result; int failedStep; };   // -1: none
    StartOptions noPool, flagsTaken, threadTaken;
    noPool.m_bBytePool = false;
    flagsTaken.m_bFlagsTaken = true;
    threadTaken.m_bThreadTaken = true;
    const Case kCases[] = {
        {"every object created", StartOptions(), TX_SUCCESS, -1},
        {"the event flags exist already", flagsTaken, TX_GROUP_ERROR, 0},
        {"no byte pool for the stack", noPool, TX_POOL_ERROR, 1},
        {"the thread exists already", threadTaken, TX_THREAD_ERROR, 2},
    };
    Attach({&m_TemperatureModel});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)g_Log.ClearLog();
        m_pPeripheral->m_Temperature.SetDefault();
        Start(c.options);
        EXPECT_EQ(c.result, s_nInitResult);
        for (int nStep = 0; nStep < 3; ++nStep)
            EXPECT_EQ(nStep == c.failedStep ? 1 : 0, CountLogEntries(logcode::kResourceError, kInitErrors[nStep]))
                << kInitErrors[nStep];
        // Polls go out whatever happened; replies are processed only by the thread.
        const uint32_t nHeard = m_TemperatureModel.CommandsHeard();
        PollOnPoller(kPollTemperature, kCanIdTemperature);
        EXPECT_EQ(nHeard + 1, m_TemperatureModel.CommandsHeard());
        EXPECT_EQ(c.failedStep < 0 ? 20 : CTemperature::kNoReading, m_pPeripheral->m_Temperature.GetReading());
        if (c.failedStep < 0) {
            EXPECT_STREQ("Peripheral Task", m_pPeripheral->m_Thread.tx_thread_name);
            EXPECT_EQ(10u, m_pPeripheral->m_Thread.tx_thread_priority);
            EXPECT_EQ(10u, m_pPeripheral->m_Thread.tx_thread_preempt_threshold);
            EXPECT_STREQ("PERIPERAL_EVENT_FLAGS", m_pPeripheral->m_EventFlags.tx_event_flags_group_name);
        }
        Stop();
    }
}

// ---- Polls ----

TEST_F(PeripheralTest, EachDeviceCodeSendsItsNodeItsPoll)
{
    using Frame = CBusRecorder::Frame;
    struct Case { const char* name; uint8_t device; uint32_t id; uint8_t command, argument; std::vector<Frame> frames; };
    const Case kCases[] = {
        {"temperature, no data", kPollTemperature, 0x42101, 0, 9, {{0x42101, {0x00, 1, 1, 0, 0, 0, 0, 0}}}},
        {"light, identification", kPollLight, 0x42002, 2, 9, {{0x42002, {0x02, 1, 1, 0, 0, 0, 0, 0}}}},
        {"GPS: the data byte is 3 whatever the argument", kPollGps, 0x42801, 0, 7,
         {{0x42801, {0x00, 1, 1, 3, 0, 0, 0, 0}}}},
        {"humidity, no data", kPollHumidity, 0x42901, 0, 9, {{0x42901, {0x00, 1, 1, 0, 0, 0, 0, 0}}}},
        {"diagnostics: the argument is the data byte", kPollDiagnostics, 0x42B02, 0, 1,
         {{0x42B02, {0x00, 1, 1, 1, 0, 0, 0, 0}}}},
        {"device 0", 0, 0x42101, 0, 0, {}},
        {"device 6", 6, 0x42101, 0, 0, {}},
        {"device 255", 255, 0x42101, 0, 0, {}},
    };
    Attach({&m_Bus});
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_Bus.m_aFrames.clear();
        int nSent = -1;
        OnPoller([&] { nSent = m_pPeripheral->Poll(c.device, c.id, c.command, c.argument); });
        EXPECT_EQ(c.frames.empty() ? 0 : 1, nSent);
        EXPECT_EQ(c.frames, m_Bus.m_aFrames);
    }
}

// ---- Which node takes a frame ----

// The light node is given the group over the temperature's type, so that both accept the
// temperature node's replies. One frame shows who took it: d0 is a temperature, d2..d3 a light
// value.
TEST_F(PeripheralTest, AFrameGoesToTheFirstNodeThatTakesItOnly)
{
    struct Case { const char* name; uint32_t from; int taken; int temperature; uint16_t light; };
    const Case kCases[] = {
        {"both match: the temperature comes first", 0x42181, 1, 25, CLight::kNoLightReading},
        {"only the light's group matches", 0x42182, 1, CTemperature::kNoReading, 400},
        {"the timed outputs never receive", 0x42681, 0, CTemperature::kNoReading, CLight::kNoLightReading},
        {"no node's", 0x42101, 0, CTemperature::kNoReading, CLight::kNoLightReading},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto pPeripheral = std::make_unique<CPeripheral>();
        CPeripheral& peripheral = *pPeripheral;
        peripheral.m_Temperature.Init(kCanIdTemperature);
        peripheral.m_Light.Init(0x42100);
        peripheral.m_GPS.Init(kCanIdGps);
        peripheral.m_Humidity.Init(kCanIdHumidity);
        peripheral.m_Diagnostics.Init(kCanIdDiagnostics);
        peripheral.m_IOManager.Init(0x42600);
        std::array<uint8_t, 8> aFrame = Reply({25, 0, 0x01, 0x90, 0});
        EXPECT_EQ(c.taken, peripheral.Process(c.from, false, CCANNode::kFrameBytes, aFrame.data()));
        EXPECT_EQ(c.temperature, peripheral.m_Temperature.GetReading());
        EXPECT_EQ(c.light, peripheral.m_Light.GetLightLevel());
    }
}

// ---- The peripheral thread ----

// Back-to-back frames raise the receive flag once: every one of them is taken in that wake, at
// once, while a poller waits a few ticks for its reply.
TEST_F(PeripheralTest, EveryFrameOfABackToBackReplyIsTakenAtOnce)
{
    Attach({&m_GpsModel, &m_DiagnosticsModel});
    Start();
    CPeripheral& peripheral = *m_pPeripheral;
    // The GPS node's time and date, two frames: the clock is set only from the pair.
    constexpr uint32_t kSecondsPerDay = 86400;
    const uint32_t kNoon = kStoreTestTime - kStoreTestTime % kSecondsPerDay + kSecondsPerDay / 2;   // UTC
    ASSERT_EQ(1, peripheral.m_Clock.SetClockSource(CClock::kSourceAutomatic));
    m_GpsModel.SetUtc(kNoon);
    PollOnPoller(kPollGps, kCanIdGps);
    EXPECT_EQ(kNoon, peripheral.m_Clock.GetGMTime(false));
    EXPECT_EQ(CClock::kSourceGps, peripheral.m_Clock.GetActiveSource());
    // The diagnostics node's supplies, two frames: the cycle ends with the second.
    CConfig sign;
    sign.m_nRows = sign.m_nModuleRows = 16;
    sign.m_nColumns = sign.m_nModuleColumns = 32;
    const Diagnostics tolerances;
    peripheral.m_Diagnostics.AddEntry(&tolerances, 1, sign);
    ASSERT_EQ(1, peripheral.m_Diagnostics.CheckLock(CDiagnostics::kTypeSupplies));
    peripheral.m_Diagnostics.m_bCycleDone = 0;
    PollOnPoller(kPollDiagnostics, kCanIdDiagnostics, 0, CDiagnostics::kTypeSupplies);
    EXPECT_EQ(1, peripheral.m_Diagnostics.m_bCycleDone);
}

// The reply of a node is handled by the more urgent peripheral thread inside the poll's own
// monitor call: when Poll returns, the reading is in.
TEST_F(PeripheralTest, AReplyIsHandledBeforeThePollerGoesOn)
{
    Attach({&m_TemperatureModel});
    Start();
    int nAfterPoll = 0;
    OnPoller([&] {
        (void)m_pPeripheral->Poll(kPollTemperature, kCanIdTemperature, 0, 0);
        nAfterPoll = m_pPeripheral->m_Temperature.GetReading();
    });
    EXPECT_EQ(20, nAfterPoll);
}

// A frame whose interrupt never came is taken when the 15-second wait ends, and not before.
TEST_F(PeripheralTest, AFrameWithoutItsInterruptWaitsForTheTimeOut)
{
    Start();
    m_pPeripheral->m_Temperature.Init(kCanIdTemperature);
    s_aScript.push_back({kCanIdTemperature + CCANNode::kReplyBit, 8, Reply({25})});
    constexpr ULONG kFifteenSeconds = 15 * TX_TIMER_TICKS_PER_SECOND;
    TxHostAdvance(kFifteenSeconds - 1);
    EXPECT_EQ(CTemperature::kNoReading, m_pPeripheral->m_Temperature.GetReading());
    TxHostAdvance(1);
    EXPECT_EQ(25, m_pPeripheral->m_Temperature.GetReading());
    EXPECT_TRUE(s_aScript.empty());
}

// What the monitor writes past the length is not the node's; a length above 8 is taken as 8.
// The temperature node shows what it saw: d0 (frame byte 3) is its reading; a frame of zeros is
// a command of the node's own, which the controller acknowledges.
TEST_F(PeripheralTest, FramesArePaddedWithZerosAndCutToEightBytes)
{
    using Frame = CBusRecorder::Frame;
    struct Case { const char* name; int length; int reading; std::vector<Frame> sent; };
    const std::vector<Frame> kAck = {{kCanIdTemperature, {0xC0, 1, 1, 0, 0, 0, 0, 0}}};
    const Case kCases[] = {
        {"eight bytes", 8, 25, {}},
        {"twelve: taken as eight", 12, 25, {}},
        {"three: the reading byte is past the length", 3, 0, {}},
        {"no data: all zeros", 0, CTemperature::kNoReading, kAck},
        {"a negative length: all zeros", -1, CTemperature::kNoReading, kAck},
    };
    Attach({&m_Bus});
    Start();
    m_pPeripheral->m_Temperature.Init(kCanIdTemperature);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_pPeripheral->m_Temperature.SetDefault();
        m_Bus.m_aFrames.clear();
        s_aScript.push_back({kCanIdTemperature + CCANNode::kReplyBit, c.length, Reply({25, 0xEE, 0xEE, 0xEE, 0xEE})});
        BoardUic().Raise(uic::kSrcCanRx);
        TxHostWaitIdle();
        EXPECT_TRUE(s_aScript.empty());
        EXPECT_EQ(c.reading, m_pPeripheral->m_Temperature.GetReading());
        EXPECT_EQ(c.sent, m_Bus.m_aFrames);
    }
}

// ---- The connection check ----

TEST_F(PeripheralTest, TheCheckDropsEverySensorNodeThatFellSilent)
{
    Attach({&m_TemperatureModel, &m_LightModel, &m_HumidityModel, &m_GpsModel});
    Start();
    CPeripheral& peripheral = *m_pPeripheral;
    PollOnPoller(kPollTemperature, kCanIdTemperature);
    PollOnPoller(kPollLight, kCanIdLight);
    PollOnPoller(kPollHumidity, kCanIdHumidity);
    PollOnPoller(kPollGps, kCanIdGps);
    ASSERT_EQ(20, peripheral.m_Temperature.GetReading());
    ASSERT_EQ(200, peripheral.m_Light.GetLightLevel());
    ASSERT_EQ(40, peripheral.m_Humidity.GetValue());
    struct Node { const char* name; CCANNode& node; };
    const Node kNodes[] = {{"temperature", peripheral.m_Temperature},
                           {"light", peripheral.m_Light},
                           {"humidity", peripheral.m_Humidity},
                           {"GPS", peripheral.m_GPS}};
    // Every node has replied since the start: the first check finds them all; none replies
    // before the second.
    OnPoller([&] { peripheral.UpdateCANConnectionStatus(); });
    for (const Node& n : kNodes)
        EXPECT_EQ(1, n.node.IsConnected()) << n.name;
    EXPECT_EQ(20, peripheral.m_Temperature.GetReading());
    OnPoller([&] { peripheral.UpdateCANConnectionStatus(); });
    for (const Node& n : kNodes)
        EXPECT_EQ(0, n.node.IsConnected()) << n.name;
    EXPECT_EQ(CTemperature::kNoReading, peripheral.m_Temperature.GetReading());
    EXPECT_EQ(CTemperature::kNoReading, peripheral.m_Temperature.GetCelsiusTemp());
    EXPECT_EQ(CLight::kNoLightReading, peripheral.m_Light.GetLightLevel());
    EXPECT_EQ(CHumidity::kNoReading, peripheral.m_Humidity.GetValue());
}


// The schedule's own polls and its connection check together: a node that answers every poll
// stays connected through every check (a reading skips the next poll, so it replies every other
// poll period), and one that falls silent drops to no reading within two checks, then comes back.
TEST_F(PeripheralTest, TheScheduleKeepsAnsweringNodesAndDropsASilentOne)
{
    Attach({&m_TemperatureModel, &m_LightModel, &m_HumidityModel, &m_GpsModel});
    m_pLinks = std::make_unique<CForwardingLinks>(*m_pPeripheral);
    m_pLinks->m_bTicking = true;
    m_pManager = std::make_unique<CScheduleManager>();
    m_pManager->SetLinks(*m_pLinks);
    static CForwardingLinks* s_pLinks = nullptr;
    static CScheduleManager* s_pManager = nullptr;
    s_pLinks = m_pLinks.get();
    s_pManager = m_pManager.get();
    StartOptions options;
    options.m_fnDefineMore = [] {
        (void)tx_mutex_create(&s_pLinks->m_Playlist.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
        (void)tx_mutex_create(&s_pManager->m_Mutex, "ScheduleManagerMutex", TX_NO_INHERIT);
        (void)s_pManager->Initialize();
    };
    Start(options);
    CPeripheral& peripheral = *m_pPeripheral;
    struct Node { const char* name; CCANNode& node; };
    const Node kNodes[] = {{"temperature", peripheral.m_Temperature},
                           {"light", peripheral.m_Light},
                           {"humidity", peripheral.m_Humidity},
                           {"GPS", peripheral.m_GPS}};
    const auto ExpectConnected = [&](bool bTemperatureAndHumidity) {
        for (const Node& n : kNodes) {
            const bool bSilenced = &n.node == &peripheral.m_Temperature || &n.node == &peripheral.m_Humidity;
            EXPECT_EQ(bSilenced && !bTemperatureAndHumidity ? 0 : 1, n.node.IsConnected()) << n.name;
        }
        EXPECT_EQ(bTemperatureAndHumidity ? 20 : CTemperature::kNoReading, peripheral.m_Temperature.GetReading());
        EXPECT_EQ(bTemperatureAndHumidity ? 40 : CHumidity::kNoReading, peripheral.m_Humidity.GetValue());
        EXPECT_EQ(200, peripheral.m_Light.GetLightLevel());
    };
    for (int nCheck = 1; nCheck <= 5; ++nCheck) {
        SCOPED_TRACE("check " + std::to_string(nCheck));
        TxHostAdvance(120 * kPassTicks);
        EXPECT_EQ(nCheck, m_pLinks->Count("Connections"));
        ExpectConnected(true);
    }
    m_TemperatureModel.SetAnswering(false);
    m_HumidityModel.SetAnswering(false);
    TxHostAdvance(2 * 120 * kPassTicks);
    {
        SCOPED_TRACE("silent for two checks");
        ExpectConnected(false);
    }
    m_TemperatureModel.SetAnswering(true);
    m_HumidityModel.SetAnswering(true);
    TxHostAdvance(120 * kPassTicks);
    SCOPED_TRACE("answering again");
    ExpectConnected(true);
}
