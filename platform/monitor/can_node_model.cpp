// The common form of the simulated CAN nodes (see can_node_model.h).
#include "platform/monitor/can_node_model.h"

#include "platform/base/byte_order.h"

namespace {
// Filters bus frames down to commands for this node, answers identification itself and passes
// other commands to the subclass's OnCommand. Subclasses answer through Reply, which wraps five
// data bytes in a data frame and queues it for the controller.
constexpr uint8_t kTypeMask = 0xC0, kTypeCommand = 0x00, kTypeData = 0x40, kCommandMask = 0x3F;
}  // namespace

CPolledNodeModel::CPolledNodeModel(uint32_t nId, uint16_t nType, uint16_t nVersion)
    : m_nId(nId), m_nType(nType), m_nVersion(nVersion)
{
}

void CPolledNodeModel::OnFrame(uint32_t nId, bool /*bExtended*/, uint8_t nLength, const uint8_t* pData)
{
    // Only whole 8-byte command frames to this node mean anything to it.
    if (nId != m_nId || nLength != kCanMaxDataLength || pData == nullptr || (pData[0] & kTypeMask) != kTypeCommand)
        return;
    // Counted before any answer, so a muted node still shows what it heard.
    ++m_nCommandsHeard;
    const uint8_t nCommand = pData[0] & kCommandMask;
    if (nCommand == kCommandIdentify) {
        uint8_t aData[kDataBytes] = {};
        PutBe16(&aData[0], m_nType);
        PutBe16(&aData[2], m_nVersion);
        (void)Reply(kCommandIdentify, aData);
        return;
    }
    OnCommand(nCommand, pData[1], pData[2], &pData[3]);
}

int CPolledNodeModel::Reply(uint8_t nCommand, const uint8_t (&aData)[kDataBytes], uint8_t nFragment, uint8_t nCount)
{
    if (!m_bAnswering)
        return 0;
    const uint8_t aFrame[kCanMaxDataLength] = {uint8_t(kTypeData | (nCommand & kCommandMask)), nFragment, nCount,
                                               aData[0], aData[1], aData[2], aData[3], aData[4]};
    // The sum equals setting bit 7 only while the node's own identifier has it clear: 0x42B01
    // answers from 0x42B81.
    return CanBusSendToController(m_nId + kReplyBit, false, sizeof aFrame, aFrame);
}
