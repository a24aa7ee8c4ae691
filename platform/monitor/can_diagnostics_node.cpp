// The sign diagnostics node model (see can_diagnostics_node.h).
#include "platform/monitor/can_diagnostics_node.h"

#include <algorithm>

namespace {
// Answers reading polls from two stored arrays, supplies and per-module pixel readings, which the
// setters change between polls. OnCommand picks the array from the poll's first data byte, and
// ReplyReadings cuts the readings into frames sent through the base's Reply. Pixel polls share a
// group cursor, so successive polls walk through the sign.
constexpr uint8_t kReadingsPerFrame = 4;
constexpr uint8_t kSupplyFrames = 2, kPixelFrames = 3;
}  // namespace

CDiagnosticsNodeModel::CDiagnosticsNodeModel(uint32_t nId, uint8_t nSupplyTenths)
    : CPolledNodeModel(nId, kNodeType, kNodeVersion), m_aPixels(kDefaultModules, kDefaultPixelReading)
{
    SetSupplies(nSupplyTenths);
}

void CDiagnosticsNodeModel::SetSupply(uint8_t nIndex, uint8_t nTenths)
{
    if (nIndex < kSupplies)
        m_aSupplies[nIndex] = nTenths;
}

void CDiagnosticsNodeModel::SetSupplies(uint8_t nTenths)
{
    std::fill(std::begin(m_aSupplies), std::end(m_aSupplies), nTenths);
}

int CDiagnosticsNodeModel::SetModules(uint32_t nModules)
{
    if (nModules == 0 || nModules > kMaxModules)
        return 0;
    m_aPixels.resize(nModules, kDefaultPixelReading);
    // An old group could start past the end of a shrunk array, which OnCommand would then index.
    m_nNextGroup = 0;
    return 1;
}

void CDiagnosticsNodeModel::SetPixel(uint32_t nModule, uint8_t nReading)
{
    if (nModule < m_aPixels.size())
        m_aPixels[nModule] = nReading;
}

void CDiagnosticsNodeModel::SetPixels(uint8_t nReading)
{
    std::fill(m_aPixels.begin(), m_aPixels.end(), nReading);
}

void CDiagnosticsNodeModel::OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t /*nCount*/, const uint8_t* pData)
{
    // A poll is one fragment; its first data byte names the type.
    if (nCommand != kCommandReading || nFragment != 1)
        return;
    if (pData[0] == kTypeSupplies) {
        ReplyReadings(kTypeSupplies, m_aSupplies, kSupplies, kSupplyFrames);
    } else if (pData[0] == kTypePixels) {
        // Rounds up: 30 modules give 41 / 12 = 3 groups, starting at 0, 12 and 24, the last with
        // min(12, 6) = 6 readings.
        const uint32_t nGroups = uint32_t((m_aPixels.size() + kModulesPerReply - 1) / kModulesPerReply);
        const uint32_t nFirst = m_nNextGroup * kModulesPerReply;
        const uint32_t nReadings = std::min<uint32_t>(kModulesPerReply, uint32_t(m_aPixels.size()) - nFirst);
        ReplyReadings(kTypePixels, &m_aPixels[nFirst], nReadings, kPixelFrames);
        // Advances even when the node is muted or the bus drops frames, as Reply's result is
        // ignored.
        m_nNextGroup = (m_nNextGroup + 1) % nGroups;
    }
}

void CDiagnosticsNodeModel::ReplyReadings(uint8_t nType, const uint8_t* pReadings, uint32_t nReadings, uint8_t nFrames)
{
    uint32_t nNext = 0;
    for (uint8_t nFrame = 1; nFrame <= nFrames; ++nFrame) {
        // Starts zeroed after the type, so 6 readings in 3 frames go out as four, two and none.
        uint8_t aData[kDataBytes] = {nType};
        for (uint8_t k = 1; k <= kReadingsPerFrame && nNext < nReadings; ++k)
            aData[k] = pReadings[nNext++];
        (void)Reply(kCommandReading, aData, nFrame, nFrames);
    }
}
