// tests/peripherals/io_manager_test.cpp: mirrors peripherals/IOManager.cpp on a running kernel in
// virtual time. A thread stands in for the display: one pass a tick, CheckIOPorts on every pass
// with a check every ten (one a tenth of a second, as at 100 frames a second), and the scripted
// message requests and loads at their passes. Output node models on the simulated bus record
// every mask with the tick it arrived at; the tables compare that log, pass by pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "peripherals/IOManager.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_output_node.h"
#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace {

constexpr uint32_t kPassesPerCheck = 10;

struct SPort {
    uint8_t nPort;
    uint32_t nId;
    const char* szMask;   // five bytes in hexadecimal, "01 00 00 00 00"
};

// Load: the display loads the next message (ClearPorts); Request: a message's output element
// (InitPort). The steps of one pass run in table order: a load before its message's requests.
enum class EStep { Load, Request };
struct SStep {
    uint32_t nPass;
    EStep eStep;
    uint8_t nPort = 0;
    uint32_t nOn = 0, nOff = 0;   // tenths of a second
};

struct SSent {
    uint32_t nPass;
    uint32_t nId;
    const char* szMask;
};

COutputNodeModel::Mask ParseMask(const char* szMask)
{
    COutputNodeModel::Mask mask = {};
    unsigned a[COutputNodeModel::kDataBytes] = {};
    EXPECT_EQ(5, std::sscanf(szMask, "%x %x %x %x %x", &a[0], &a[1], &a[2], &a[3], &a[4])) << szMask;
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(a[i]);
    return mask;
}

std::string MaskText(const COutputNodeModel::Mask& mask)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02X %02X %02X %02X %02X", mask[0], mask[1], mask[2], mask[3], mask[4]);
    return sz;
}

using FrameList = std::vector<std::tuple<uint32_t, uint32_t, std::string>>;   // pass, node, mask

// One line a frame: "pass id mask", by pass, then node.
std::string Listing(FrameList aSent)
{
    std::sort(aSent.begin(), aSent.end());
    std::string s;
    for (const auto& [nPass, nId, sMask] : aSent) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%u %05X ", unsigned(nPass), unsigned(nId));
        s += sz + sMask + "\n";
    }
    return s;
}

// The listing of the frames a row expects.
std::string Expected(const std::vector<SSent>& aSent)
{
    FrameList a;
    for (const SSent& sent : aSent)
        a.emplace_back(sent.nPass, sent.nId, MaskText(ParseMask(sent.szMask)));
    return Listing(a);
}

// What the display-standing thread runs.
CIOManager* s_pManager = nullptr;
const std::vector<SStep>* s_pSteps = nullptr;
uint32_t s_nPasses = 0;
ULONG s_nFirstTick = 0;
TX_THREAD s_displayThread;
ULONG s_aDisplayStack[2048];

void DisplayPasses(ULONG)
{
    s_nFirstTick = tx_time_get();
    for (uint32_t nPass = 0; nPass < s_nPasses; ++nPass) {
        for (const SStep& step : *s_pSteps) {
            if (step.nPass != nPass)
                continue;
            if (step.eStep == EStep::Load) {
                s_pManager->ClearPorts();
            } else {
                CIOPort request;
                request.m_nPort = step.nPort;
                request.m_nOnTime = step.nOn;
                request.m_nOffTime = step.nOff;
                s_pManager->InitPort(&request);
            }
        }
        s_pManager->CheckIOPorts();
        (void)tx_thread_sleep(1);
    }
}

void Define(void*)
{
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_thread_create(&s_displayThread, "Display Task", &DisplayPasses, 0, s_aDisplayStack,
                           sizeof s_aDisplayStack, 16, 16, TX_NO_TIME_SLICE, TX_AUTO_START);
}

class IOManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, m_aWorkArea));
    }
    void TearDown() override
    {
        m_aNodes.clear();
        CanBusReset();
        monConnect(nullptr, nullptr, nullptr);
    }

    // A manager as constructed, and no node on the bus.
    void Fresh(void)
    {
        m_aNodes.clear();
        m_pManager = std::make_unique<CIOManager>();
    }
    void Configure(const std::vector<SPort>& aPorts)
    {
        for (const SPort& port : aPorts) {
            CIOPort entry;
            entry.m_nPort = port.nPort;
            entry.m_nCanId = port.nId;
            const COutputNodeModel::Mask mask = ParseMask(port.szMask);
            std::copy(mask.begin(), mask.end(), entry.m_aMask);
            m_pManager->AddEntry(&entry);
            if (std::none_of(m_aNodes.begin(), m_aNodes.end(), [&](const auto& p) { return p->Id() == port.nId; })) {
                m_aNodes.push_back(std::make_unique<COutputNodeModel>(port.nId));
                ASSERT_EQ(1, CanBusAttach(m_aNodes.back().get()));
            }
        }
    }

    // Runs passes 0 .. nPasses - 1 of the script on a fresh kernel; returns every mask the nodes
    // received, as Listing lists them.
    std::string Run(const std::vector<SStep>& aSteps, uint32_t nPasses, uint32_t nPassesPerCheck = kPassesPerCheck)
    {
        m_pManager->SetPassesPerCheck(nPassesPerCheck);
        s_pManager = m_pManager.get();
        s_pSteps = &aSteps;
        s_nPasses = nPasses;
        TxHostStart(TxHostOptions(), &Define);
        TxHostAdvance(nPasses + 1);
        TxHostStop();
        FrameList aSent;
        for (const auto& pNode : m_aNodes)
            for (const COutputNodeModel::SMaskRecord& record : pNode->Masks())
                aSent.emplace_back(record.m_nTick - uint32_t(s_nFirstTick), pNode->Id(), MaskText(record.m_aMask));
        return Listing(aSent);
    }

    uint8_t m_aWorkArea[256] = {};
    std::unique_ptr<CIOManager> m_pManager = std::make_unique<CIOManager>();
    std::vector<std::unique_ptr<COutputNodeModel>> m_aNodes;
};

struct STimerCase {
    const char* name;
    std::vector<SPort> ports;
    std::vector<SStep> steps;
    uint32_t nPasses;
    std::vector<SSent> sent;
};

TEST_F(IOManagerTest, OutputTimersSwitchTheNodesAsTheRequestsSay)
{
    const STimerCase kCases[] = {
        {"on 5 off 5 blinks every half second",
         {{1, 0x42301, "01 00 00 00 00"}},
         {{0, EStep::Request, 1, 5, 5}},
         201,
         {{0, 0x42301, "01 00 00 00 00"}, {50, 0x42301, "00 00 00 00 00"}, {100, 0x42301, "01 00 00 00 00"},
          {150, 0x42301, "00 00 00 00 00"}, {200, 0x42301, "01 00 00 00 00"}}},
        {"two ports of one node go out together; one switching off leaves the other's bits",
         {{1, 0x42301, "01 00 00 00 00"}, {2, 0x42301, "00 80 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}, {0, EStep::Request, 2, 3, 7}},
         201,
         {{0, 0x42301, "01 80 00 00 00"}, {30, 0x42301, "01 00 00 00 00"}, {100, 0x42301, "01 80 00 00 00"},
          {130, 0x42301, "01 00 00 00 00"}, {200, 0x42301, "01 80 00 00 00"}}},
        {"an on time of 0 and a port not configured change nothing",
         {{1, 0x42301, "01 00 00 00 00"}, {2, 0x42302, "02 00 00 00 00"}},
         {{0, EStep::Request, 1, 5, 5}, {0, EStep::Request, 2, 0, 5}, {0, EStep::Request, 9, 5, 5},
          {20, EStep::Request, 1, 0, 3}},
         101,
         {{0, 0x42301, "01 00 00 00 00"}, {50, 0x42301, "00 00 00 00 00"}, {100, 0x42301, "01 00 00 00 00"}}},
        {"on 10 without off time stays on until the next load switches it off at once",
         {{1, 0x42301, "01 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}, {205, EStep::Load}},
         400,
         {{0, 0x42301, "01 00 00 00 00"}, {205, 0x42301, "00 00 00 00 00"}}},
        {"a port that is on stays on into the next message's request, for its on time",
         {{1, 0x42301, "01 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}, {100, EStep::Load}, {100, EStep::Request, 1, 5, 5}},
         251,
         {{0, 0x42301, "01 00 00 00 00"}, {150, 0x42301, "00 00 00 00 00"}, {200, 0x42301, "01 00 00 00 00"},
          {250, 0x42301, "00 00 00 00 00"}}},
        {"a load with nothing on sends nothing",
         {{1, 0x42301, "01 00 00 00 00"}},
         {{0, EStep::Load}, {10, EStep::Request, 1, 2, 0}, {50, EStep::Load}, {90, EStep::Load}},
         150,
         {{10, 0x42301, "01 00 00 00 00"}, {50, 0x42301, "00 00 00 00 00"}}},
    };
    for (const STimerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Configure(c.ports);
        EXPECT_EQ(Expected(c.sent), Run(c.steps, c.nPasses));
    }
}

TEST_F(IOManagerTest, GroupNodesAreRefreshedEach1500ChecksWithTheirOwnPorts)
{
    const STimerCase kCases[] = {
        {"byte 3 forced, and the mask again 1500 checks after the last change",
         {{1, 0x42605, "10 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}},
         30001,
         {{0, 0x42605, "10 00 00 FF 00"}, {15000, 0x42605, "10 00 00 FF 00"}, {30000, 0x42605, "10 00 00 FF 00"}}},
        {"each node its own ports; a node with none on gets no refresh",
         {{1, 0x42601, "01 00 00 00 00"}, {2, 0x42602, "02 00 00 00 00"}, {3, 0x42601, "04 00 00 00 00"},
          {4, 0x42603, "08 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}, {0, EStep::Request, 2, 10, 0}, {0, EStep::Request, 3, 10, 0},
          {0, EStep::Request, 4, 1, 20000}},
         15011,
         {{0, 0x42601, "05 00 00 FF 00"}, {0, 0x42602, "02 00 00 FF 00"}, {0, 0x42603, "08 00 00 FF 00"},
          {10, 0x42603, "00 00 00 FF 00"}, {15010, 0x42601, "05 00 00 FF 00"}, {15010, 0x42602, "02 00 00 FF 00"}}},
        {"no port on at the refresh: nothing is sent",
         {{1, 0x42605, "10 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}, {100, EStep::Load}},
         15201,
         {{0, 0x42605, "10 00 00 FF 00"}, {100, 0x42605, "00 00 00 FF 00"}}},
        {"a node outside the group is never refreshed",
         {{1, 0x42301, "10 00 00 00 00"}},
         {{0, EStep::Request, 1, 10, 0}},
         15001,
         {{0, 0x42301, "10 00 00 00 00"}}},
    };
    for (const STimerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Configure(c.ports);
        EXPECT_EQ(Expected(c.sent), Run(c.steps, c.nPasses));
    }
}

TEST_F(IOManagerTest, OnlyTheNodes426NNAreTheGroup)
{
    // A check on every pass: the refresh comes 1500 passes after the first mask.
    struct Case { uint32_t nId; bool bGroup; };
    const Case kCases[] = {
        {0x42600, true}, {0x42601, true}, {0x426FF, true},
        // Each has every bit of 0x42600 set, and is another type of node.
        {0x42701, false}, {0x42E01, false}, {0x43601, false}, {0x52601, false}, {0x42501, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.nId);
        EXPECT_EQ(c.bGroup, CIOManager::IsGroupNode(c.nId));
        Fresh();
        Configure({{1, c.nId, "01 02 03 04 05"}});
        std::vector<SSent> expected = {{0, c.nId, c.bGroup ? "01 02 03 FF 05" : "01 02 03 04 05"}};
        if (c.bGroup)
            expected.push_back({1500, c.nId, "01 02 03 FF 05"});
        EXPECT_EQ(Expected(expected), Run({{0, EStep::Request, 1, 10, 0}}, 1501, 1));
    }
}

TEST_F(IOManagerTest, TheFortyFirstPortIsIgnoredAndAKnownOneStillReplaced)
{
    // Ports 1..40 drive the 40 bits of one node, bit n-1 for port n; port 41 would drive them all.
    std::vector<SPort> aPorts;
    std::vector<std::string> aMasks;
    for (int n = 1; n <= 40; ++n) {
        COutputNodeModel::Mask mask = {};
        mask[size_t((n - 1) / 8)] = uint8_t(1u << ((n - 1) % 8));
        aMasks.push_back(MaskText(mask));
    }
    for (int n = 1; n <= 40; ++n)
        aPorts.push_back({uint8_t(n), 0x42301, aMasks[size_t(n - 1)].c_str()});
    aPorts.push_back({41, 0x42301, "FF FF FF FF FF"});
    Configure(aPorts);
    ASSERT_EQ(CIOManager::kMaxPorts, m_pManager->GetCount());
    EXPECT_EQ(40, m_pManager->GetEntry(39)->m_nPort);
    EXPECT_EQ(nullptr, m_pManager->GetEntry(40));

    Configure({{1, 0x42301, "00 00 00 40 00"}, {40, 0x42301, "00 00 00 00 C0"}});   // replaced in a full table
    ASSERT_EQ(CIOManager::kMaxPorts, m_pManager->GetCount());
    m_pManager->AddEntry(nullptr);
    m_pManager->InitPort(nullptr);
    EXPECT_EQ(Expected({{0, 0x42301, "00 00 00 40 00"}, {10, 0x42301, "00 00 00 40 C0"}}),
              Run({{0, EStep::Request, 41, 5, 0}, {0, EStep::Request, 1, 5, 0}, {10, EStep::Request, 40, 5, 0}}, 30));
}

TEST_F(IOManagerTest, RequestsLongerThanTheCountdownHoldsStayOnCounting)
{
    // The markup takes on times up to 2^32 - 1 tenths. Beyond 2^31 - 1 they are held at the
    // largest count instead of turning negative (idle, or counting down without end) or, for a
    // port that is already on (one more for the check after the load), wrapping to 0 and
    // switching it off at once.
    struct Case { uint32_t nOn; bool bAlreadyOn; int32_t nRemaining; };
    const Case kCases[] = {
        // switched on at pass 0: 100 checks since
        {0x7FFFFFFEu, false, INT32_MAX - 1 - 100}, {0x7FFFFFFFu, false, INT32_MAX - 100},
        {0x80000000u, false, INT32_MAX - 100}, {0xFFFFFFFFu, false, INT32_MAX - 100},
        // on since pass 0, the request with the load at pass 100: 91 checks since
        {0x7FFFFFFDu, true, INT32_MAX - 1 - 91}, {0x7FFFFFFEu, true, INT32_MAX - 91},
        {0xFFFFFFFFu, true, INT32_MAX - 91},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.nOn << (c.bAlreadyOn ? " already on" : ""));
        Fresh();
        Configure({{1, 0x42301, "01 00 00 00 00"}});
        const std::vector<SStep> aSteps = c.bAlreadyOn ? std::vector<SStep>{{0, EStep::Request, 1, 10, 0},
                                                                            {100, EStep::Load},
                                                                            {100, EStep::Request, 1, c.nOn, 5}}
                                                       : std::vector<SStep>{{0, EStep::Request, 1, c.nOn, 5}};
        EXPECT_EQ(Expected({{0, 0x42301, "01 00 00 00 00"}}), Run(aSteps, 1001));
        ASSERT_EQ(1, m_pManager->GetEntry(0)->m_bActive);
        EXPECT_EQ(c.nRemaining, m_pManager->GetEntry(0)->m_nRemaining);
    }
}

}  // namespace
