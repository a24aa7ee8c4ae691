// The simulated light sensor node (see can_light_node.h).
#include "platform/monitor/can_light_node.h"

#include "platform/base/byte_order.h"

namespace {
constexpr uint8_t kRawOffset = 2;   // where the raw value lies in the reply's data
}  // namespace

CLightNodeModel::CLightNodeModel(uint16_t nRaw) : CPolledNodeModel(kId, kNodeType, kNodeVersion), m_nRaw(nRaw) {}

void CLightNodeModel::OnCommand(uint8_t nCommand, uint8_t /*nFragment*/, uint8_t /*nCount*/, const uint8_t* /*pData*/)
{
    if (nCommand != kCommandReading)
        return;
    uint8_t aData[kDataBytes] = {};
    PutBe16(&aData[kRawOffset], m_nRaw);
    (void)Reply(kCommandReading, aData);
}
