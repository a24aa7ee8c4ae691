// tests/platform/monitor/can_bus_test.cpp: mirrors platform/monitor/can_bus.cpp: a poll to a
// scripted node and its answer back through the receive queue and interrupt, frame checks, the
// bounded queue, frames before the controller is set up, and the handler on a running kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_host.h"

namespace {

// A reply identifier is the node's own plus kReplyBit, so this node answers from 0x42101 + 0x80 =
// 0x42181.
constexpr uint32_t kTemperatureNode = 0x42101;
constexpr uint32_t kLightNode = 0x42002;
constexpr uint32_t kReplyBit = 0x80;
uint8_t g_aWorkArea[256];

struct Frame {
    uint32_t m_nId;
    bool m_bExtended;
    std::vector<uint8_t> m_aData;
    // Lets EXPECT_EQ compare whole lists of frames, including their order.
    bool operator==(const Frame& o) const
    {
        return m_nId == o.m_nId && m_bExtended == o.m_bExtended && m_aData == o.m_aData;
    }
};

// A node as the real ones behave: it answers a frame sent to its identifier with a type-1 reply
// from its identifier + 0x80 carrying its scripted reading; it hears every frame on the bus.
class CScriptedNode : public CCanNodeModel {
public:
    explicit CScriptedNode(uint32_t nId, uint8_t nReading = 0x2A) : m_nId(nId), m_nReading(nReading) {}
    void OnFrame(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pData) override
    {
        // Recorded before the identifier is checked, so a node also lists the frames meant for
        // others.
        m_aHeard.push_back({nId, bExtended, std::vector<uint8_t>(pData, pData + nLength)});
        // An empty frame is left unanswered because the reply is built from its first byte, which
        // would not exist.
        if (nId != m_nId || nLength == 0)
            return;
        // The first byte is 0x40 with the low six bits of the request, so a poll starting 0x00 is
        // answered with 0x40. The reading goes into byte 5.
        const uint8_t aReply[kCanMaxDataLength] = {uint8_t(0x40 | (pData[0] & 0x3F)), 1, 1, 0, 0, m_nReading, 0, 0};
        // The reply is sent from inside OnFrame, so it is already queued when the MonCanTx that
        // carried the poll returns. Adding the result counts only replies the controller took.
        m_nAnswered += CanBusSendToController(m_nId + kReplyBit, false, sizeof aReply, aReply);
    }
    std::vector<Frame> m_aHeard;
    int m_nAnswered = 0;

private:
    uint32_t m_nId;
    uint8_t m_nReading;
};

// Pops every waiting frame.
std::vector<Frame> Received(void)
{
    std::vector<Frame> aFrames;
    uint32_t nId = 0;
    int bExtended = 0, nLength = 0;
    uint8_t aData[kCanMaxDataLength];
    // Each frame is stored with all eight bytes and its length is dropped, so tests that care
    // about the length call MonCanRx themselves.
    while (MonCanRx(&nId, &bExtended, &nLength, aData) == 1)
        aFrames.push_back({nId, bExtended != 0, std::vector<uint8_t>(aData, aData + kCanMaxDataLength)});
    return aFrames;
}

const uint8_t kPoll[kCanMaxDataLength] = {0x00, 1, 1, 0, 0, 0, 0, 0};

class CanBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        // Takes the controller back to its state before MonCanInit, which the test of frames
        // before set-up depends on.
        CanBusReset();
    }
    void TearDown() override { CanBusReset(); }
    // A failed ASSERT leaves only this helper, so the calling test carries on after the failure is
    // recorded.
    static void Init(int nQueueLength) { ASSERT_EQ(0, MonCanInit(1, 6, nQueueLength, g_aWorkArea)); }
};

}  // namespace

TEST_F(CanBusTest, APollReachesEveryNodeAndTheAnswerComesBack)
{
    Init(200);
    CScriptedNode temperature(kTemperatureNode, 0x19), light(kLightNode);
    ASSERT_EQ(1, CanBusAttach(&temperature));
    ASSERT_EQ(1, CanBusAttach(&light));
    EXPECT_EQ(0, CanBusAttach(&light)) << "attached twice";

    EXPECT_EQ(0, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    const Frame sent{kTemperatureNode, false, std::vector<uint8_t>(kPoll, kPoll + 8)};
    EXPECT_EQ(std::vector<Frame>{sent}, temperature.m_aHeard);
    EXPECT_EQ(std::vector<Frame>{sent}, light.m_aHeard);
    EXPECT_EQ(0, light.m_nAnswered);

    // The source is latched although nothing has enabled it, so the frame is found here by reading
    // the status and not by an interrupt.
    EXPECT_EQ(uic::kSrcCanRx, BoardUic().Status());
    // Identifier 0x42181, first byte 0x40 | 0x00, and the scripted reading 0x19 in byte 5.
    EXPECT_EQ((std::vector<Frame>{{kTemperatureNode + kReplyBit, false, {0x40, 1, 1, 0, 0, 0x19, 0, 0}}}), Received());
    EXPECT_TRUE(Received().empty());
    const CanBusCounters counters = CanBusGetCounters();
    // One poll counts once, however many nodes heard it.
    EXPECT_EQ(1u, counters.m_nTxFrames);
    EXPECT_EQ(1u, counters.m_nRxQueued);
}

TEST_F(CanBusTest, FramesAreCheckedAndCarriedWithTheirLengthAndFlag)
{
    Init(16);
    CScriptedNode listener(0);   // answers nothing: no frame goes to identifier 0
    ASSERT_EQ(1, CanBusAttach(&listener));
    const uint8_t kData[kCanMaxDataLength] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case { const char* name; uint32_t id; int extended; int length; const uint8_t* data; int result; };
    // The rows sit on the limits: 0 to 8 bytes, null data only with length 0, and identifiers up
    // to 0x1FFFFFFF, the widest that fits in 29 bits.
    const Case kCases[] = {
        {"standard, 8 bytes", 0x42B01, 0, 8, kData, 0},
        {"extended, widest identifier", 0x1FFFFFFF, 1, 3, kData, 0},
        {"no data", 0x42801, 0, 0, nullptr, 0},
        {"9 bytes", 0x42801, 0, 9, kData, -1},
        {"negative length", 0x42801, 0, -1, kData, -1},
        {"null data with a length", 0x42801, 0, 2, nullptr, -1},
        {"identifier wider than 29 bits", 0x20000000, 1, 8, kData, -1},
    };
    std::vector<Frame> aExpected;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MonCanTx(c.id, c.extended, c.length, c.data));
        // Only accepted frames join the expected list. Since the whole list is compared after each
        // row, a refused frame that still reached the node would show at once.
        if (c.result == 0)
            aExpected.push_back({c.id, c.extended != 0, std::vector<uint8_t>(c.data, c.data + c.length)});
        EXPECT_EQ(aExpected, listener.m_aHeard);
    }
    EXPECT_EQ(4u, CanBusGetCounters().m_nTxRefused);

    // Towards the controller: the length is kept and the bytes past it read as zero.
    EXPECT_EQ(1, CanBusSendToController(0x42881, true, 3, kData));
    EXPECT_EQ(0, CanBusSendToController(0x42881, false, 9, kData));
    EXPECT_EQ(0, CanBusSendToController(0x42881, false, 1, nullptr));
    uint32_t nId = 0;
    int bExtended = 0, nLength = 0;
    uint8_t aData[kCanMaxDataLength];
    ASSERT_EQ(1, MonCanRx(&nId, &bExtended, &nLength, aData));
    EXPECT_EQ(0x42881u, nId);
    EXPECT_EQ(1, bExtended);
    EXPECT_EQ(3, nLength);
    // aData was not initialized, so the zeros after the third byte must have been written by
    // MonCanRx. Had the sender's spare bytes leaked through, 4 to 8 would appear instead.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}), std::vector<uint8_t>(aData, aData + 8));
    EXPECT_EQ(2u, CanBusGetCounters().m_nRxMalformed);
    // The two malformed frames were not queued, so the one valid frame was all there was.
    EXPECT_EQ(0, MonCanRx(&nId, &bExtended, &nLength, aData));
}

TEST_F(CanBusTest, AFullQueueDropsAndCountsTheNewestFrames)
{
    Init(3);
    for (uint8_t i = 0; i < 5; ++i) {
        const uint8_t aData[1] = {i};
        // With room for 3, frames 0, 1 and 2 are taken, and 3 and 4 are dropped and counted as
        // overruns.
        EXPECT_EQ(i < 3 ? 1 : 0, CanBusSendToController(0x42181, false, 1, aData));
    }
    EXPECT_EQ(2u, CanBusGetCounters().m_nRxOverruns);
    uint32_t nId = 0;
    int bExtended = 0, nLength = 0;
    uint8_t aData[kCanMaxDataLength];
    ASSERT_EQ(1, MonCanRx(&nId, &bExtended, &nLength, aData));
    EXPECT_EQ(0, aData[0]);
    const uint8_t aLate[1] = {9};
    EXPECT_EQ(1, CanBusSendToController(0x42181, false, 1, aLate)) << "room again after a pop";
    std::vector<uint8_t> aOrder;
    for (const Frame& f : Received())
        aOrder.push_back(f.m_aData[0]);
    // Popping 0 left 1 and 2, and 9 joined behind them. The dropped 3 and 4 do not come back when
    // there is room.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 9}), aOrder);
}

TEST_F(CanBusTest, NothingMovesBeforeTheControllerIsSetUp)
{
    CScriptedNode temperature(kTemperatureNode);
    ASSERT_EQ(1, CanBusAttach(&temperature));
    EXPECT_EQ(-1, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    EXPECT_TRUE(temperature.m_aHeard.empty());
    // Refused without raising the CAN source, as the status check below confirms.
    EXPECT_EQ(0, CanBusSendToController(kTemperatureNode + kReplyBit, false, sizeof kPoll, kPoll));
    EXPECT_EQ(0u, BoardUic().Status());
    CanBusCounters counters = CanBusGetCounters();
    EXPECT_EQ(1u, counters.m_nTxRefused);
    EXPECT_EQ(1u, counters.m_nRxBeforeInit);

    // Controllers on either side of the valid numbers, then queue lengths of zero and one past the
    // maximum.
    const struct { int controller, queue; } kBad[] = {{2, 200}, {-1, 200}, {1, 0}, {1, kCanMaxQueueLength + 1}};
    for (const auto& b : kBad) {
        // Only a label that tells the rows apart, for example 2 and 200 give 20200.
        SCOPED_TRACE(b.controller * 10000 + b.queue);
        EXPECT_EQ(-1, MonCanInit(b.controller, 6, b.queue, g_aWorkArea));
        EXPECT_EQ(-1, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll)) << "still not set up";
    }

    Init(200);
    // The reply refused before set-up was not kept for later.
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(0, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    EXPECT_EQ(1u, Received().size());
    // Setting the controller up again empties its queue.
    EXPECT_EQ(0, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    // The answer to the poll above is still unread at this point, so the second set-up has
    // something to discard.
    Init(200);
    EXPECT_TRUE(Received().empty());
}

TEST_F(CanBusTest, ReceiveRefusesNullArgumentsWithoutLosingTheFrame)
{
    Init(4);
    ASSERT_EQ(1, CanBusSendToController(0x42181, false, sizeof kPoll, kPoll));
    uint32_t nId = 0;
    int bExtended = 0, nLength = 0;
    uint8_t aData[kCanMaxDataLength];
    // The arguments are checked before a frame is taken off the queue. Otherwise the two refused
    // calls would have used up the only frame, and the count below would be 0.
    EXPECT_EQ(-1, MonCanRx(nullptr, &bExtended, &nLength, aData));
    EXPECT_EQ(-1, MonCanRx(&nId, &bExtended, &nLength, nullptr));
    EXPECT_EQ(1u, Received().size());
}

TEST_F(CanBusTest, DetachedAndDestroyedNodesHearNothing)
{
    Init(16);
    CScriptedNode kept(kLightNode);
    ASSERT_EQ(1, CanBusAttach(&kept));
    {
        // Never detached by hand, so going out of scope must itself take it off the bus. If it
        // stayed, the next frame would call a destroyed object.
        CScriptedNode gone(kTemperatureNode);
        ASSERT_EQ(1, CanBusAttach(&gone));
    }
    // A node that leaves the bus while it answers is not called again, and the others still hear.
    class CLeaving : public CCanNodeModel {
    public:
        int m_nHeard = 0;
        void OnFrame(uint32_t, bool, uint8_t, const uint8_t*) override
        {
            ++m_nHeard;
            // Detaches while the bus is still handing out this very frame, so the delivery must
            // cope with its set of nodes changing under it.
            CanBusDetach(this);
        }
    } leaving;
    ASSERT_EQ(1, CanBusAttach(&leaving));
    EXPECT_EQ(0, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    EXPECT_EQ(0, MonCanTx(kTemperatureNode, 0, sizeof kPoll, kPoll));
    // Two polls were sent: the leaving node heard the first only, the kept one heard both.
    EXPECT_EQ(1, leaving.m_nHeard);
    EXPECT_EQ(2u, kept.m_aHeard.size());
    EXPECT_TRUE(Received().empty()) << "the temperature node is gone";
}

namespace {

// Serves CAN receive as the firmware's dispatcher does: clear the source, take the frames.
std::vector<Frame> g_aTaken;
// Counted here and checked after the kernel has stopped, so the handler itself makes no
// assertions.
int g_nRunsOutsideInterrupt = 0;
void External(void)
{
    if (!TxHostInInterrupt())
        ++g_nRunsOutsideInterrupt;
    // MSR shows only enabled sources, so a source that is pending but disabled is not served.
    if (MonGetDcr(uic::kDcrMsr) & uic::kSrcCanRx) {
        // Cleared before the queue is emptied. A frame arriving during the loop then raises the
        // source anew; clearing afterwards could wipe out that request and leave the frame
        // waiting.
        MonSetDcr(uic::kDcrSr, uic::kSrcCanRx);
        for (const Frame& f : Received())
            g_aTaken.push_back(f);
    }
}

void NoThreads(void*) {}

}  // namespace

TEST_F(CanBusTest, TheAnswerInterruptsAndTheHandlerTakesIt)
{
    TxHostStart(TxHostOptions(), &NoThreads);   // virtual time
    g_aTaken.clear();
    g_nRunsOutsideInterrupt = 0;
    BoardInstallHandlers(&External, nullptr);
    MonSetDcr(uic::kDcrEr, uic::kSrcCanRx);
    Init(200);
    CScriptedNode light(kLightNode, 0x64);
    ASSERT_EQ(1, CanBusAttach(&light));

    // The poll goes out from interrupt context, and the node's answer raises the CAN source during
    // that call. The lambda needs no capture, because it uses only constants at namespace scope.
    TxHostCallInInterrupt([](void*) { (void)MonCanTx(kLightNode, 0, sizeof kPoll, kPoll); }, nullptr);
    // Gives the handler time to run before the kernel stops. The results are read after the stop,
    // when nothing can still change them.
    TxHostWaitIdle();
    TxHostStop();

    EXPECT_EQ((std::vector<Frame>{{kLightNode + kReplyBit, false, {0x40, 1, 1, 0, 0, 0x64, 0, 0}}}), g_aTaken);
    EXPECT_EQ(0, g_nRunsOutsideInterrupt);
    // One answer leads to exactly one dispatch. A source left uncleared would also show in the
    // status below.
    EXPECT_EQ(1u, BoardUic().Dispatches());
    EXPECT_EQ(0u, BoardUic().Status());
}
