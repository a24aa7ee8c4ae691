// CIOManager and CIOPort: the timed outputs of the CAN output nodes. A port is a number by which
// messages and the configuration name it, the output bits it drives on its node, and the node.
// A message's output request switches a port on for a time and off for a time, again and again,
// while the message is shown; the manager runs those timers from the display's frame clock and
// sends each output node the combined mask of its ports that are on (command 1, five data bytes).
// Nodes of the output group 0x426NN get data byte 3 forced to 0xFF and are refreshed every 1500
// checks. The manager is a CCANNode that only sends: it takes no readings and receives no frames.
//
// Calling context: AddEntry from the configuration reader at start-up, before the display thread
// runs; InitPort, ClearPorts and CheckIOPorts on the display thread; the accessors from any
// thread. No lock. Times are tenths of a second, counted in checks.
#pragma once
#include <cstdint>

#include "peripherals/CANNode.h"

class CIOPort {
public:
    static constexpr int kMaskBytes = 5;
    static constexpr int32_t kIdle = -1;   // remaining: no change to come

    CIOPort() = default;
    virtual ~CIOPort() = default;

    // The message no longer asks for the port: its times go, and a port that is on switches off
    // at the next check.
    void ClearPort(void);

    uint8_t m_nPort = 0;
    uint8_t m_aMask[kMaskBytes] = {};
    uint32_t m_nCanId = 0;
    uint32_t m_nOnTime = 0;           // tenths of a second
    uint32_t m_nOffTime = 0;          // tenths of a second; 0 = stay on
    int32_t m_nRemaining = kIdle;     // tenths of a second to the next change; 0 = at the next check
    uint8_t m_bActive = 0;            // 1 while the port is on
};

class CIOManager : public CCANNode {
public:
    static constexpr uint32_t kMaxPorts = 40;
    static constexpr uint32_t kRefreshChecks = 1500;   // 150 s between refreshes of the group
    static constexpr uint32_t kGroupId = 0x42600;       // the output nodes 0x426NN
    static constexpr int kGroupForcedByte = 3;          // mask byte a group node always gets as 0xFF
    static constexpr uint32_t kDefaultPassesPerCheck = 12;   // a display at 120 frames a second

    CIOManager() = default;
    ~CIOManager() override = default;

    // The manager takes no readings.
    void SetDefault(void) override {}
    void Set(uint8_t* /*pData*/) override {}

    // A configured port: one with the same number is replaced, else it is appended while fewer
    // than kMaxPorts exist (more distinct numbers are ignored). The stored port keeps number,
    // mask and node; its timers start idle and it is off. Null is ignored.
    void AddEntry(const CIOPort* pEntry);
    // A message's output request (port number, on and off time). Ignored when null or with an on
    // time of 0. Every configured port of that number takes the times: a port that is off switches
    // on at the next check; one that is on stays on, for the on time when an off time is given.
    void InitPort(const CIOPort* pRequest);
    // The next message is loading: every port is cleared, and the next CheckIOPorts checks at once.
    void ClearPorts(void);
    // Called on every display pass: every passes-per-check passes it counts the timers down one
    // tenth, switches the ports that are due and sends each node with a change its new mask; and
    // it refreshes the group nodes every kRefreshChecks checks.
    void CheckIOPorts(void);
    // Display passes per check: the display's frame rate / 10, so that one check runs every tenth
    // of a second (0 checks on every pass).
    void SetPassesPerCheck(uint32_t nPasses) { m_nPassesPerCheck = nPasses; }
    uint32_t GetPassesPerCheck(void) const { return m_nPassesPerCheck; }

    uint32_t GetCount(void) const { return m_nCount; }
    const CIOPort* GetEntry(uint32_t nIndex) const { return nIndex < m_nCount ? &m_aPorts[nIndex] : nullptr; }

    // Whether a node belongs to the output group 0x426NN.
    static bool IsGroupNode(uint32_t nId) { return (nId & kGroupMask) == kGroupId; }

private:
    static constexpr uint16_t kRefreshOff = 0xFFFF;   // until the first mask reaches a group node

    void RefreshGroupNodes(void);
    void CountDown(void);
    void SwitchDuePorts(void);
    // Switches every due port of node nId (on to off, off to on).
    void SwitchDuePortsOf(uint32_t nId);
    // Whether an earlier port in the table than nIndex is on and drives the same node.
    bool NodeHasActivePortBefore(uint32_t nIndex) const;
    // Sends node nId the OR of the masks of its ports that are on.
    void SendMask(uint32_t nId);

    CIOPort m_aPorts[kMaxPorts];
    uint32_t m_nCount = 0;
    uint32_t m_nPassesPerCheck = kDefaultPassesPerCheck;
    int32_t m_nCountdown = 0;              // passes until the next check
    uint16_t m_nRefreshCount = kRefreshOff;   // checks since the last mask to a group node
};
