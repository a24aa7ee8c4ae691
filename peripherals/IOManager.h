// CIOManager and CIOPort: the timed outputs of the CAN output nodes. A port is a number by which
// messages and the configuration name it, the output bits it drives on its node, and the node.
// Provisional: the table of configured ports that the configuration's OUT elements fill exists;
// not there yet: the on/off timers, the node frames and the message requests.
//
// Calling context: AddEntry from the configuration reader at start-up; GetEntry from any thread.
#pragma once
#include <cstdint>

class CIOPort {
public:
    static constexpr int kMaskBytes = 5;

    CIOPort() = default;
    virtual ~CIOPort() = default;

    uint8_t m_nPort = 0;
    uint8_t m_aMask[kMaskBytes] = {};
    uint32_t m_nCanId = 0;
    uint32_t m_nOnTime = 0;      // tenths of a second
    uint32_t m_nOffTime = 0;     // tenths of a second; 0 = stay on
    int32_t m_nRemaining = -1;   // tenths of a second to the next change; -1 idle
    uint8_t m_bActive = 0;
};

class CIOManager {
public:
    static constexpr uint32_t kMaxPorts = 40;

    CIOManager() = default;
    CIOManager(const CIOManager&) = delete;
    CIOManager& operator=(const CIOManager&) = delete;
    virtual ~CIOManager() = default;

    // A configured port: one with the same number is replaced, else it is appended while fewer
    // than kMaxPorts exist (more distinct numbers are ignored). The stored port keeps number,
    // mask and node; its timers start idle.
    void AddEntry(const CIOPort* pEntry)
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
    uint32_t GetCount(void) const { return m_nCount; }
    const CIOPort* GetEntry(uint32_t nIndex) const { return nIndex < m_nCount ? &m_aPorts[nIndex] : nullptr; }

private:
    CIOPort m_aPorts[kMaxPorts];
    uint32_t m_nCount = 0;
};
