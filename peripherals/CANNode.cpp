// The CAN node base: fragmenting, reply matching, acknowledgements (see CANNode.h).
#include "peripherals/CANNode.h"

#include <cstring>

#include "core/monlib.h"
#include "platform/base/byte_order.h"

namespace {
constexpr uint8_t kFragmentNumber = 1, kFragmentCount = 2, kData = 3;
}  // namespace

int CCANNode::Poll(uint32_t nId, uint8_t nCommand, const uint8_t* pData, uint8_t nLength)
{
    int nSent = 0;
    if (m_bSkipPoll == 0) {
        // A skipped poll leaves the old identifier in place, whereas a refused command still
        // stores the new one, which replies are then matched against.
        m_dwNodeId = nId;
        if (nCommand <= kCommandIdentify)
            nSent = SendCmnd(kTypeCommand, nCommand, nId, nLength, pData);
    }
    m_bSkipPoll = 0;
    return nSent;
}

int CCANNode::SendCmnd(uint8_t nType, uint8_t nCommand, uint32_t /*nId*/, uint8_t nLength, const uint8_t* pData)
{
    // Rounds up, and an empty command still takes one frame: 5 bytes give 1, 6 give 2, 255 give
    // 51.
    const uint8_t nCount = nLength == 0 ? 1 : uint8_t((nLength + kDataBytesPerFrame - 1) / kDataBytesPerFrame);
    // With a null pData the frame count still follows nLength, but every data byte is zero.
    uint8_t nLeft = pData != nullptr ? nLength : 0;
    for (uint8_t nFragment = 1; nFragment <= nCount; ++nFragment) {
        // Cleared for each fragment, so a short last one is padded with zeros, not the previous
        // fragment's data.
        uint8_t aFrame[kFrameBytes] = {};
        aFrame[0] = uint8_t((nType & kTypeMask) | (nCommand & kCommandMask));
        aFrame[kFragmentNumber] = nFragment;
        aFrame[kFragmentCount] = nCount;
        const uint8_t nTake = nLeft < kDataBytesPerFrame ? nLeft : kDataBytesPerFrame;
        if (nTake != 0) {
            std::memcpy(&aFrame[kData], pData, nTake);
            pData += nTake;
            nLeft = uint8_t(nLeft - nTake);
        }
        (void)SendPacket(m_dwNodeId, false, kFrameBytes, aFrame);
    }
    return 1;
}

int CCANNode::SendPacket(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pFrame)
{
    (void)mon_cantx(nId, bExtended ? 1 : 0, nLength, pFrame);
    return 1;
}

bool CCANNode::IsReplyFromNode(uint32_t nId) const
{
    if (nId == m_dwNodeId + kReplyBit)
        return true;
    // Group 0x40100 accepts 0x40183, since bit 0x80 is set and both mask to 0x40100; 0x40103 lacks
    // the bit and is refused.
    return (m_dwNodeId & 0xFF) == 0 && (nId & kReplyBit) != 0 && (nId & kGroupMask) == (m_dwNodeId & kGroupMask);
}

int CCANNode::Process(uint32_t nId, bool /*bExtended*/, uint8_t /*nLength*/, uint8_t* pFrame)
{
    if (pFrame == nullptr || !IsReplyFromNode(nId))
        return 0;
    // Counted before the type is examined, so any matching frame helps keep the node connected.
    ++m_dwReplyCount;
    const uint8_t nType = pFrame[0] & kTypeMask;
    const uint8_t nCommand = pFrame[0] & kCommandMask;
    if (nType == kTypeCommand) {
        (void)SendCmnd(kTypeAcknowledge, nCommand, m_dwNodeId, 0, nullptr);
        return 1;
    }
    if (nType != kTypeData)
        return 1;
    if (nCommand == kCommandReading) {
        Set(&pFrame[kData]);
    } else if (nCommand == kCommandIdentify) {
        // Data bytes 0 and 1 hold the type, 2 and 3 the version, high byte first.
        m_wNodeType = GetBe16(&pFrame[kData]);
        m_wNodeVersion = GetBe16(&pFrame[kData + 2]);
    }
    return 1;
}

int CCANNode::UpdateCANConnectionStatus(void)
{
    // The count starts at the threshold, so the first check reports connected even before a reply
    // arrives.
    m_bConnected = m_dwReplyCount >= kRepliesForConnected ? 1 : 0;
    m_dwReplyCount = 0;
    if (!m_bConnected)
        SetDefault();
    return m_bConnected;
}
