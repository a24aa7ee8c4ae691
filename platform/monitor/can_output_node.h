// platform/monitor/can_output_node.h: the simulated output node: a CAN node whose outputs follow
// the bit mask the controller sends it. Command 1 in one fragment carries the mask in its five
// data bytes; the node takes it as its outputs' new state and records it with the RTOS tick it
// arrived at, so a test reads when each output changed. It answers only the identification (the
// base class, with the identifier's type byte as its type); an output command that is not one
// whole fragment is counted and leaves the outputs as they were.
//
// Calling context: inside MonCanTx (the controller's transmitting thread), like every
// CPolledNodeModel; the accessors from a test while the CPU is idle.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/monitor/can_node_model.h"

class COutputNodeModel : public CPolledNodeModel {
public:
    using Mask = std::array<uint8_t, kDataBytes>;
    struct SMaskRecord {
        uint32_t m_nTick;   // tx_time_get when the mask arrived
        Mask m_aMask;
    };

    explicit COutputNodeModel(uint32_t nId);

    // The outputs' state: the last mask received; all off before the first.
    Mask LastMask(void) const { return m_aLastMask; }
    // Every mask received, oldest first.
    const std::vector<SMaskRecord>& Masks(void) const { return m_aMasks; }
    void ClearMasks(void) { m_aMasks.clear(); }
    // Output commands refused: more than one fragment, or a fragment number other than 1.
    uint32_t RefusedCommands(void) const { return m_nRefused; }

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    Mask m_aLastMask = {};
    std::vector<SMaskRecord> m_aMasks;
    uint32_t m_nRefused = 0;
};
