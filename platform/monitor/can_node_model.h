// platform/monitor/can_node_model.h: the common form of the simulated CAN nodes (light,
// temperature, humidity, GPS, diagnostics and output nodes). Each listens on one identifier
// 0x4TTNN, takes the controller's commands to it (frame type 0 in byte 0's bits 7..6, command in
// bits 5..0, fragment number and count in bytes 1 and 2, data in bytes 3..7) and answers from its
// identifier + 0x80 with data replies (type 1) of the same command, as the real nodes do.
// A subclass says what a command means; the base answers the identification command (2) with the
// node's type and version and acknowledges nothing (the controller acknowledges the nodes).
//
// Calling context: inside MonCanTx (the controller's transmitting thread) or from a test while
// the CPU is idle, like every CCanNodeModel.
#pragma once
#include <cstdint>

#include "platform/monitor/can_bus.h"

class CPolledNodeModel : public CCanNodeModel {
public:
    static constexpr uint32_t kReplyBit = 0x80;
    static constexpr uint8_t kDataBytes = 5;
    static constexpr uint8_t kCommandReading = 0, kCommandOutput = 1, kCommandIdentify = 2;

    // nType and nVersion: what the node reports to the identification command.
    CPolledNodeModel(uint32_t nId, uint16_t nType, uint16_t nVersion);

    uint32_t Id(void) const { return m_nId; }
    // Whether the node answers at all (a node that stops answering keeps listening).
    void SetAnswering(bool bAnswering) { m_bAnswering = bAnswering; }
    uint32_t CommandsHeard(void) const { return m_nCommandsHeard; }

    void OnFrame(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pData) override;

protected:
    // One command fragment to this node: pData holds the fragment's five data bytes.
    virtual void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) = 0;
    // Sends one data reply fragment of nCommand from the node (unless it does not answer).
    // Returns 1 when queued for the controller.
    int Reply(uint8_t nCommand, const uint8_t (&aData)[kDataBytes], uint8_t nFragment = 1, uint8_t nCount = 1);

private:
    uint32_t m_nId;
    uint16_t m_nType, m_nVersion;
    bool m_bAnswering = true;
    uint32_t m_nCommandsHeard = 0;
};
