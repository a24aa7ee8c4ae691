// platform/monitor/can_light_node.h: the simulated light sensor node on identifier 0x42002. A
// poll (command 0) is answered from 0x42082 with a data reply whose five data bytes carry the
// raw light value in bytes 2..3, big-endian (the others 0); identification (command 2) is the
// base's. Other commands go unanswered, as the real node leaves them.
//
// Calling context: as every CPolledNodeModel; SetRaw from a test or the host program while the
// CPU is idle, or on the CPU.
#pragma once
#include <cstdint>

#include "platform/monitor/can_node_model.h"

class CLightNodeModel : public CPolledNodeModel {
public:
    static constexpr uint32_t kId = 0x42002;
    static constexpr uint16_t kNodeType = 0x0020;      // the type byte of its identifier
    static constexpr uint16_t kNodeVersion = 0x0100;

    // nRaw: the light value the node reports (0..0xFFFF; 400 and above is full daylight).
    explicit CLightNodeModel(uint16_t nRaw);
    void SetRaw(uint16_t nRaw) { m_nRaw = nRaw; }
    uint16_t Raw(void) const { return m_nRaw; }

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    uint16_t m_nRaw;
};
