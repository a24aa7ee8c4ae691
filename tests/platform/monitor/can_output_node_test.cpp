// tests/platform/monitor/can_output_node_test.cpp: mirrors platform/monitor/can_output_node.cpp:
// which frames on the bus set the simulated output node's outputs, which leave them as they were,
// and the identification answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/monitor/can_output_node.h"
#include "tests/platform/monitor/can_node_model_fixture.h"

namespace {

// Sends raw frames with MonCanTx and checks the node the fixture attached to the bus, both through
// what the node recorded (LastMask, Masks, RefusedCommands) and through what comes back from the
// bus. The first test runs one table of frames against a single node without resetting it, so its
// expectations build up from row to row. The second sends one identification request and reads the
// answer, which arrives under the node's identifier plus 0x80.
constexpr uint32_t kNode = 0x42605;
class CanOutputNodeTest : public CCanNodeModelTest<COutputNodeModel> {
protected:
    CanOutputNodeTest() : CCanNodeModelTest(kNode) {}
};

TEST_F(CanOutputNodeTest, OnlyAWholeOutputCommandToTheNodeSetsItsOutputs)
{
    struct Case {
        const char* name;
        uint32_t nId;
        std::vector<uint8_t> frame;
        COutputNodeModel::Mask outputs;   // after the frame
        // A running total, like the outputs. Fragment numbers other than 1 of 1 raise it to 1, 2
        // and 3; short frames, other first bytes and other identifiers leave it alone.
        uint32_t nRefused;
    };
    const COutputNodeModel::Mask kFirst = {0x11, 0x22, 0x33, 0xFF, 0x55};
    const COutputNodeModel::Mask kSecond = {0x01, 0, 0, 0xFF, 0};
    const Case kCases[] = {   // in order: each row starts from the outputs the row before left
        {"command 1, one fragment", kNode, {0x01, 1, 1, 0x11, 0x22, 0x33, 0xFF, 0x55}, kFirst, 0},
        {"another node's mask", kNode + 1, {0x01, 1, 1, 9, 9, 9, 9, 9}, kFirst, 0},
        {"the node's own reply identifier", kNode + 0x80, {0x01, 1, 1, 9, 9, 9, 9, 9}, kFirst, 0},
        {"a reading poll", kNode, {0x00, 1, 1, 9, 9, 9, 9, 9}, kFirst, 0},
        {"an acknowledgement of command 1", kNode, {0xC1, 1, 1, 9, 9, 9, 9, 9}, kFirst, 0},
        {"a short frame", kNode, {0x01, 1, 1, 9, 9, 9, 9}, kFirst, 0},
        {"fragment 1 of 2", kNode, {0x01, 1, 2, 9, 9, 9, 9, 9}, kFirst, 1},
        {"fragment 2 of 1", kNode, {0x01, 2, 1, 9, 9, 9, 9, 9}, kFirst, 2},
        {"fragment 0", kNode, {0x01, 0, 1, 9, 9, 9, 9, 9}, kFirst, 3},
        {"the next mask", kNode, {0x01, 1, 1, 0x01, 0, 0, 0xFF, 0}, kSecond, 3},
    };
    EXPECT_EQ((COutputNodeModel::Mask{}), m_Node.LastMask());   // all off before the first mask
    // Length of the mask history after the previous row. Growth means that this row's frame was
    // recorded, which should happen in the first and last rows, hence the 2 at the end.
    size_t nMasks = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, MonCanTx(c.nId, 0, int(c.frame.size()), c.frame.data()));
        EXPECT_EQ(c.outputs, m_Node.LastMask());
        EXPECT_EQ(c.nRefused, m_Node.RefusedCommands());
        if (m_Node.Masks().size() > nMasks) {
            EXPECT_EQ(c.outputs, m_Node.Masks().back().m_aMask);
        }
        nMasks = m_Node.Masks().size();
    }
    EXPECT_EQ(2u, nMasks);
    EXPECT_EQ(0u, CanBusGetCounters().m_nRxQueued);   // a mask is never answered
}

TEST_F(CanOutputNodeTest, IdentifiesItselfWithItsTypeByte)
{
    const uint8_t kIdentify[kCanMaxDataLength] = {0x02, 1, 1, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, MonCanTx(kNode, 0, sizeof kIdentify, kIdentify));
    uint32_t nId = 0;
    int bExtended = 0, nLength = 0;
    uint8_t aFrame[kCanMaxDataLength] = {};
    ASSERT_EQ(1, MonCanRx(&nId, &bExtended, &nLength, aFrame));
    EXPECT_EQ(kNode + 0x80, nId);
    // The first byte is the request's 0x02 plus 0x40, and the two fragment bytes stay 1 of 1.
    const std::vector<uint8_t> kAnswer = {0x42, 1, 1, 0x00, 0x26, 0x00, 0x01, 0};
    EXPECT_EQ(kAnswer, std::vector<uint8_t>(aFrame, aFrame + sizeof aFrame));
}

}  // namespace
