// tests/peripherals/can_node_test.cpp: mirrors peripherals/CANNode.cpp: commands cut into frames,
// reply matching by node and by group, acknowledgements of a node's own frames, the skip after a
// fresh reading, identification replies and the connection check, over the simulated CAN bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/monlib.h"
#include "peripherals/CANNode.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/monitor.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The equality lets whole vectors be compared, which checks the number and order of frames along
// with their content.
struct Frame {
    uint32_t m_nId;
    Bytes m_aData;
    bool operator==(const Frame& o) const { return m_nId == o.m_nId && m_aData == o.m_aData; }
};

// Hears every frame the controller puts on the bus.
class CBusRecorder : public CCanNodeModel {
public:
    // The bytes are copied into the record, so the tests can look at them after the call has
    // returned. The unnamed flag is not recorded.
    void OnFrame(uint32_t nId, bool, uint8_t nLength, const uint8_t* pData) override
    {
        m_aFrames.push_back({nId, Bytes(pData, pData + nLength)});
    }
    std::vector<Frame> m_aFrames;
};

// A node that records what reaches its reading handler.
class CRecordingNode : public CCANNode {
public:
    void SetDefault(void) override { ++m_nDefaults; }
    // pData points at the five data bytes, past the three header bytes. Asking for the skip from
    // inside the handler is what makes a fresh reading suppress the next poll.
    void Set(uint8_t* pData) override
    {
        m_aReadings.push_back(Bytes(pData, pData + kDataBytesPerFrame));
        if (m_bSkipAfterReading)
            SkipNextPoll();
    }
    std::vector<Bytes> m_aReadings;
    int m_nDefaults = 0;
    bool m_bSkipAfterReading = true;
};

class CanNodeTest : public ::testing::Test {
protected:
    // The monitor is connected before the CAN controller is set up. Mind the two conventions:
    // mon_caninit reports success with 0, CanBusAttach with 1.
    void SetUp() override
    {
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, m_aWorkArea));
        ASSERT_EQ(1, CanBusAttach(&m_Bus));
    }
    void TearDown() override
    {
        // The bus was given a pointer to the fixture's recorder, so it is detached before the
        // fixture is destroyed.
        CanBusDetach(&m_Bus);
        monConnect(nullptr, nullptr, nullptr);
    }
    // Offers one frame to the node as the peripheral thread would.
    int Offer(uint32_t nId, Bytes aFrame)
    {
        // Short frames are filled up with zeros: {0x40, 1, 1, 20} is offered as 0x40, 1, 1, 20, 0,
        // 0, 0, 0. Only the by-value copy is changed.
        aFrame.resize(CCANNode::kFrameBytes, 0);
        return m_Node.Process(nId, false, CCANNode::kFrameBytes, aFrame.data());
    }

    uint8_t m_aWorkArea[256] = {};
    CBusRecorder m_Bus;
    CRecordingNode m_Node;
};

TEST_F(CanNodeTest, CommandsAreCutIntoFramesOfFiveDataBytes)
{
    const Bytes aData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case { const char* name; uint8_t nLength; std::vector<Frame> frames; };
    // Byte 0 holds the command, byte 1 the frame number counted from 1, byte 2 the number of
    // frames, and the rest data. Eleven bytes split 5 + 5 + 1 into three frames, the last filled
    // up with four zeros. No data still takes one frame, since the command itself has to be sent.
    const Case kCases[] = {
        {"no data: one frame of one", 0, {{0x42101, {0x00, 1, 1, 0, 0, 0, 0, 0}}}},
        {"one byte", 1, {{0x42101, {0x00, 1, 1, 1, 0, 0, 0, 0}}}},
        {"exactly five: one frame", 5, {{0x42101, {0x00, 1, 1, 1, 2, 3, 4, 5}}}},
        {"six: two frames, the second padded", 6,
         {{0x42101, {0x00, 1, 2, 1, 2, 3, 4, 5}}, {0x42101, {0x00, 2, 2, 6, 0, 0, 0, 0}}}},
        {"eleven: three frames", 11,
         {{0x42101, {0x00, 1, 3, 1, 2, 3, 4, 5}}, {0x42101, {0x00, 2, 3, 6, 7, 8, 9, 10}},
          {0x42101, {0x00, 3, 3, 11, 0, 0, 0, 0}}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The recorder accumulates frames, so it is emptied before each case.
        m_Bus.m_aFrames.clear();
        EXPECT_EQ(1, m_Node.Poll(0x42101, CCANNode::kCommandReading, aData.data(), c.nLength));
        EXPECT_EQ(c.frames, m_Bus.m_aFrames);
    }
}

TEST_F(CanNodeTest, OnlyCommandsZeroToTwoArePolledAndEachClearsTheSkip)
{
    // A refused command must return 0 and also put nothing on the bus. With length 0, a null data
    // pointer is accepted.
    const struct { uint8_t nCommand; bool bSent; } kCases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {63, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.nCommand));
        m_Bus.m_aFrames.clear();
        EXPECT_EQ(c.bSent ? 1 : 0, m_Node.Poll(0x42002, c.nCommand, nullptr, 0));
        ASSERT_EQ(c.bSent ? 1u : 0u, m_Bus.m_aFrames.size());
        if (c.bSent) {
            EXPECT_EQ(c.nCommand, m_Bus.m_aFrames[0].m_aData[0]);
        }
    }
}

TEST_F(CanNodeTest, RepliesAreMatchedByNodeOrByGroup)
{
    struct Case { const char* name; uint32_t nNode, nFrom; bool bAccepted; };
    // A reply carries the node's identifier with 0x80 added: 0x42101 answers as 0x42181. A node
    // identifier ending in 00 stands for a group and takes 0x42681 to 0x426FF for 0x42600, while
    // the higher digits must still match.
    const Case kCases[] = {
        {"own reply", 0x42101, 0x42181, true},
        {"own identifier without the reply bit", 0x42101, 0x42101, false},
        {"another node's reply", 0x42101, 0x42182, false},
        {"group: first node", 0x42600, 0x42681, true},
        {"group: last node", 0x42600, 0x426FF, true},
        {"group: a node without the reply bit", 0x42600, 0x42601, false},
        {"group: another type", 0x42600, 0x42781, false},
        {"group: another prefix", 0x42600, 0x52681, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_Node.Init(c.nNode);
        // The top two bits of byte 0 are the type and the low six the command, so 0x60 is type 1,
        // command 0x20. No handler acts on it, which leaves the return value to show the matching
        // alone.
        EXPECT_EQ(c.bAccepted ? 1 : 0, Offer(c.nFrom, {0x60, 1, 1}));   // type 1, command 0x20: ignored
    }
}

TEST_F(CanNodeTest, ANodesOwnCommandIsAcknowledgedToTheNode)
{
    m_Node.Init(0x42101);
    EXPECT_EQ(1, Offer(0x42181, {0x05, 1, 1, 9, 9, 9, 9, 9}));
    // The acknowledgement keeps command 5 and sets both type bits, 0xC0 + 0x05 = 0xC5. It goes to
    // the identifier without the reply bit, and the data is zeros, not an echo of the nines.
    const std::vector<Frame> kAck = {{0x42101, {0xC5, 1, 1, 0, 0, 0, 0, 0}}};
    EXPECT_EQ(kAck, m_Bus.m_aFrames);
    EXPECT_TRUE(m_Node.m_aReadings.empty());
}

TEST_F(CanNodeTest, ReadingsIdentificationAndOtherRepliesGoWhereTheyBelong)
{
    m_Node.Init(0x42002);
    // All five frames return 1 because the result tells only that the sender matched, not that the
    // content was used.
    EXPECT_EQ(1, Offer(0x42082, {0x40, 1, 1, 0, 0, 0x01, 0x90, 7}));   // a reading
    EXPECT_EQ(1, Offer(0x42082, {0x42, 1, 1, 0x12, 0x34, 0xAB, 0xCD, 0}));   // identification
    EXPECT_EQ(1, Offer(0x42082, {0x41, 1, 1, 5, 5, 5, 5, 5}));   // another data reply: ignored
    EXPECT_EQ(1, Offer(0x42082, {0x80, 1, 1, 5, 5, 5, 5, 5}));   // type 2: ignored
    EXPECT_EQ(1, Offer(0x42082, {0xC0, 1, 1, 5, 5, 5, 5, 5}));   // an acknowledgement: ignored
    ASSERT_EQ(1u, m_Node.m_aReadings.size());
    EXPECT_EQ((Bytes{0, 0, 0x01, 0x90, 7}), m_Node.m_aReadings[0]);
    // Type and version are sent high byte first, in the first four data bytes: 0x12, 0x34 gives
    // 0x1234.
    EXPECT_EQ(0x1234, m_Node.GetNodeType());
    EXPECT_EQ(0xABCD, m_Node.GetNodeVersion());
    EXPECT_TRUE(m_Bus.m_aFrames.empty());   // replies are never acknowledged
}

TEST_F(CanNodeTest, AFreshReadingSkipsTheNextPollOnly)
{
    // Init is not called here; the reply from 0x42181 is matched after Poll has been given
    // 0x42101.
    EXPECT_EQ(1, m_Node.Poll(0x42101, 0, nullptr, 0));
    EXPECT_EQ(1, Offer(0x42181, {0x40, 1, 1, 20}));
    // The skipped poll returns 0, sends nothing and uses up the skip, so the third goes out and
    // the bus has heard two frames in all.
    EXPECT_EQ(0, m_Node.Poll(0x42101, 0, nullptr, 0));
    EXPECT_EQ(1, m_Node.Poll(0x42101, 0, nullptr, 0));
    EXPECT_EQ(2u, m_Bus.m_aFrames.size());
}

TEST_F(CanNodeTest, ANodeThatStopsAnsweringDropsToNoReading)
{
    m_Node.Init(0x42101);
    EXPECT_EQ(1, m_Node.UpdateCANConnectionStatus());   // connected from construction
    for (int i = 0; i < 2; ++i)
        (void)Offer(0x42181, {0x40, 1, 1, 20});
    EXPECT_EQ(0, m_Node.UpdateCANConnectionStatus());   // two replies are too few
    // SetDefault runs when the connection is found lost, so an old reading does not stay in place.
    EXPECT_EQ(1, m_Node.m_nDefaults);
    for (int i = 0; i < 3; ++i)
        (void)Offer(0x42181, {0x40, 1, 1, 20});
    EXPECT_EQ(1, m_Node.UpdateCANConnectionStatus());
    EXPECT_EQ(1, m_Node.IsConnected());
    // Still one: regaining the connection does not call SetDefault again.
    EXPECT_EQ(1, m_Node.m_nDefaults);
}

}  // namespace
