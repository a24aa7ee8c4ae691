// tests/platform/monitor/can_light_node_test.cpp: mirrors platform/monitor/can_light_node.cpp:
// what the simulated light sensor answers to each frame on the bus, from which identifier and
// with which bytes, and which frames it leaves unanswered.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/monitor/can_light_node.h"
#include "tests/platform/monitor/can_node_model_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
class CanLightNodeTest : public CCanNodeModelTest<CLightNodeModel> {
protected:
    // The starting reading is only a default here, since the test sets its own for each row.
    CanLightNodeTest() : CCanNodeModelTest(uint16_t(0x0190)) {}
    // Every frame the node has queued for the controller, as identifier and bytes.
    static std::vector<std::pair<uint32_t, Bytes>> Replies(void)
    {
        std::vector<std::pair<uint32_t, Bytes>> replies;
        uint32_t nId = 0;
        int bExtended = 0, nLength = 0;
        uint8_t aFrame[kCanMaxDataLength] = {};
        // Reads until the queue is empty, so a late or extra reply fails the row that caused it
        // and does not spill into the next. Each frame is cut to its reported length, so a reply
        // of the wrong length fails the comparison too.
        while (MonCanRx(&nId, &bExtended, &nLength, aFrame) == 1)
            replies.emplace_back(nId, Bytes(aFrame, aFrame + nLength));
        return replies;
    }
};

TEST_F(CanLightNodeTest, AnswersAPollWithItsRawLightBigEndian)
{
    const uint32_t kNode = CLightNodeModel::kId, kReply = CLightNodeModel::kId + 0x80;
    struct Case {
        const char* name;
        uint16_t nRaw;
        uint32_t nTo;
        Bytes frame;
        std::vector<std::pair<uint32_t, Bytes>> replies;
    };
    // The reading goes into bytes 5 and 6, high byte first: 0x0190 becomes 0x01, 0x90. The first
    // reply byte is 0x40 plus the request's low bits, so 0x00 gives 0x40 and 0x02 gives 0x42. An
    // empty list means the node must stay silent, as for the poll that is 7 bytes long and not 8.
    const Case kCases[] = {
        {"a reading poll", 0x0190, kNode, {0x00, 1, 1, 0, 0, 0, 0, 0}, {{kReply, {0x40, 1, 1, 0, 0, 0x01, 0x90, 0}}}},
        {"the lowest reading", 0x0000, kNode, {0x00, 1, 1, 0, 0, 0, 0, 0}, {{kReply, {0x40, 1, 1, 0, 0, 0, 0, 0}}}},
        {"the highest reading", 0xFFFF, kNode, {0x00, 1, 1, 0, 0, 0, 0, 0},
         {{kReply, {0x40, 1, 1, 0, 0, 0xFF, 0xFF, 0}}}},
        {"identification", 0x0190, kNode, {0x02, 1, 1, 0, 0, 0, 0, 0},
         {{kReply, {0x42, 1, 1, 0x00, 0x20, 0x01, 0x00, 0}}}},
        {"an output command", 0x0190, kNode, {0x01, 1, 1, 0, 0, 0, 0, 0}, {}},
        {"a poll of another node", 0x0190, kNode + 1, {0x00, 1, 1, 0, 0, 0, 0, 0}, {}},
        {"its own reply identifier", 0x0190, kReply, {0x00, 1, 1, 0, 0, 0, 0, 0}, {}},
        {"an acknowledgement", 0x0190, kNode, {0xC0, 1, 1, 0, 0, 0, 0, 0}, {}},
        {"a short poll", 0x0190, kNode, {0x00, 1, 1, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set before the poll, since the answer is built while the frame is being sent.
        m_Node.SetRaw(c.nRaw);
        // Sending must succeed even in the rows without a reply. Only then does an empty list show
        // that the node stayed silent, and not that the frame was refused.
        ASSERT_EQ(0, MonCanTx(c.nTo, 0, int(c.frame.size()), c.frame.data()));
        EXPECT_EQ(c.replies, Replies());
    }
}

}  // namespace
