// The timed outputs: the port table, the on/off timers and the masks to the output nodes (see
// IOManager.h).
#include "peripherals/IOManager.h"

#include <cstdint>

namespace {
constexpr uint8_t kForcedByteValue = 0xFF;

// A time (or a pass count) for a signed countdown. 2^31 tenths (almost seven years) and more are
// held at the largest count rather than wrapped to a negative one, which would never count down.
int32_t AsCountdown(uint64_t nCount)
{
    return nCount < uint64_t(INT32_MAX) ? int32_t(nCount) : INT32_MAX;
}
}  // namespace

void CIOPort::ClearPort(void)
{
    m_nOnTime = 0;
    m_nOffTime = 0;
    m_nRemaining = m_bActive ? 0 : kIdle;
}

void CIOManager::AddEntry(const CIOPort* pEntry)
{
    if (pEntry == nullptr)
        return;
    uint32_t i = 0;
    while (i < m_nCount && m_aPorts[i].m_nPort != pEntry->m_nPort)
        ++i;
    if (i == kMaxPorts)
        return;
    if (i == m_nCount)
        ++m_nCount;
    CIOPort& port = m_aPorts[i];
    port = CIOPort();
    port.m_nPort = pEntry->m_nPort;
    port.m_nCanId = pEntry->m_nCanId;
    for (int b = 0; b < CIOPort::kMaskBytes; ++b)
        port.m_aMask[b] = pEntry->m_aMask[b];
}

void CIOManager::InitPort(const CIOPort* pRequest)
{
    if (pRequest == nullptr || pRequest->m_nOnTime == 0)
        return;
    for (uint32_t i = 0; i < m_nCount; ++i) {
        CIOPort& port = m_aPorts[i];
        if (port.m_nPort != pRequest->m_nPort)
            continue;
        port.m_nOnTime = pRequest->m_nOnTime;
        port.m_nOffTime = pRequest->m_nOffTime;
        if (!port.m_bActive)
            port.m_nRemaining = 0;
        else if (port.m_nOffTime != 0)
            // One more: the check that follows the message load counts it at once.
            port.m_nRemaining = AsCountdown(uint64_t(port.m_nOnTime) + 1);
        else
            port.m_nRemaining = CIOPort::kIdle;
    }
}

void CIOManager::ClearPorts(void)
{
    for (uint32_t i = 0; i < m_nCount; ++i)
        m_aPorts[i].ClearPort();
    m_nCountdown = 0;
}

void CIOManager::CheckIOPorts(void)
{
    if (--m_nCountdown > 0)
        return;
    RefreshGroupNodes();
    CountDown();
    SwitchDuePorts();
    m_nCountdown = AsCountdown(m_nPassesPerCheck);
}

void CIOManager::RefreshGroupNodes(void)
{
    if (m_nRefreshCount == kRefreshOff || ++m_nRefreshCount < kRefreshChecks)
        return;
    m_nRefreshCount = 0;
    // Each group node gets its own ports' mask again; a node with no port on gets nothing.
    for (uint32_t i = 0; i < m_nCount; ++i) {
        const CIOPort& port = m_aPorts[i];
        if (port.m_bActive && IsGroupNode(port.m_nCanId) && !NodeHasActivePortBefore(i))
            SendMask(port.m_nCanId);
    }
}

void CIOManager::CountDown(void)
{
    // Only ports with an off time run out; one without stays as it is until it is cleared.
    for (uint32_t i = 0; i < m_nCount; ++i) {
        CIOPort& port = m_aPorts[i];
        if (port.m_nRemaining > 0 && port.m_nOffTime != 0)
            --port.m_nRemaining;
    }
}

void CIOManager::SwitchDuePorts(void)
{
    // A node's due ports switch together, so the node gets one frame with all its changes.
    for (uint32_t i = 0; i < m_nCount; ++i) {
        const CIOPort& port = m_aPorts[i];
        if (port.m_nRemaining != 0)
            continue;
        const uint32_t nId = port.m_nCanId;
        SwitchDuePortsOf(nId);
        if (IsGroupNode(nId))
            m_nRefreshCount = 0;
        SendMask(nId);
    }
}

void CIOManager::SwitchDuePortsOf(uint32_t nId)
{
    for (uint32_t i = 0; i < m_nCount; ++i) {
        CIOPort& port = m_aPorts[i];
        if (port.m_nCanId != nId || port.m_nRemaining != 0)
            continue;
        if (port.m_bActive) {
            port.m_bActive = 0;
            port.m_nRemaining = port.m_nOffTime != 0 ? AsCountdown(port.m_nOffTime) : CIOPort::kIdle;
        } else {
            port.m_bActive = 1;
            port.m_nRemaining = AsCountdown(port.m_nOnTime);
        }
    }
}

bool CIOManager::NodeHasActivePortBefore(uint32_t nIndex) const
{
    for (uint32_t i = 0; i < nIndex; ++i)
        if (m_aPorts[i].m_bActive && m_aPorts[i].m_nCanId == m_aPorts[nIndex].m_nCanId)
            return true;
    return false;
}

void CIOManager::SendMask(uint32_t nId)
{
    uint8_t aMask[CIOPort::kMaskBytes] = {};
    for (uint32_t i = 0; i < m_nCount; ++i) {
        const CIOPort& port = m_aPorts[i];
        if (port.m_nCanId != nId || !port.m_bActive)
            continue;
        for (int b = 0; b < CIOPort::kMaskBytes; ++b)
            aMask[b] = uint8_t(aMask[b] | port.m_aMask[b]);
    }
    if (IsGroupNode(nId))
        aMask[kGroupForcedByte] = kForcedByteValue;
    (void)Poll(nId, kCommandOutput, aMask, sizeof aMask);
}
