// The simulated output node (see can_output_node.h).
#include "platform/monitor/can_output_node.h"

#include <algorithm>

#include "platform/rtos/tx_api.h"

namespace {
// Records each whole output mask with its arrival tick and keeps the latest as the current state,
// without sending a reply.
constexpr uint16_t kOutputNodeVersion = 1;
constexpr uint32_t kTypeShift = 8;   // 0x4TTNN: the type byte TT

// 0x42101 shifts to 0x421, and the mask leaves 0x21.
uint16_t TypeOf(uint32_t nId) { return uint16_t((nId >> kTypeShift) & 0xFF); }
}  // namespace

COutputNodeModel::COutputNodeModel(uint32_t nId) : CPolledNodeModel(nId, TypeOf(nId), kOutputNodeVersion) {}

void COutputNodeModel::OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData)
{
    if (nCommand != kCommandOutput)
        return;
    // Checked before the copy, so a refused command changes neither the state nor the record.
    if (nFragment != 1 || nCount != 1) {
        ++m_nRefused;
        return;
    }
    std::copy(pData, pData + kDataBytes, m_aLastMask.begin());
    m_aMasks.push_back({uint32_t(tx_time_get()), m_aLastMask});
}
