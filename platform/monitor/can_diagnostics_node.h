// platform/monitor/can_diagnostics_node.h: the model of a sign diagnostics node (one per sign
// face, 0x42B01 and 0x42B02) on the simulated CAN bus. A reading poll (command 0) names in its
// first data byte what to read:
//   0 supplies: the node's 8 supply readings (tenths of a volt) in 2 frames of 4;
//   1 pixels: one reading per module for the next group of up to 12 modules, in 3 frames of 4.
// Each data reply (type 1, command 0, fragment f of 2 or 3) carries [0] the type, [1..4] four
// readings, zeros after the last. A reply always takes its full count of frames: the controller
// swallows the frames after the readings it needs and takes the reply's end as the cycle's end.
// Modules are numbered row by row across the sign; a sign of more than 12 modules is answered
// group after group (modules 0..11, then 12..23, ...), starting over after the last group.
// Any other type or command is not answered.
//
// Calling context: as every CPolledNodeModel (inside MonCanTx, or from a test while the CPU is
// idle); the setters from a test or the program's set-up.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/monitor/can_node_model.h"

class CDiagnosticsNodeModel : public CPolledNodeModel {
public:
    static constexpr uint8_t kTypeSupplies = 0, kTypePixels = 1;
    static constexpr uint8_t kSupplies = 8;
    static constexpr uint32_t kModulesPerReply = 12;
    static constexpr uint32_t kDefaultModules = 12;   // one full pixel reply
    static constexpr uint32_t kMaxModules = 1u << 16;
    static constexpr uint8_t kDefaultPixelReading = 200;
    static constexpr uint16_t kNodeType = 0x0B00, kNodeVersion = 0x0100;

    // A node at identifier nId whose supplies all read nSupplyTenths and whose kDefaultModules
    // modules all read kDefaultPixelReading.
    CDiagnosticsNodeModel(uint32_t nId, uint8_t nSupplyTenths);

    // Supply nIndex (0..7; others are ignored) reads nTenths.
    void SetSupply(uint8_t nIndex, uint8_t nTenths);
    void SetSupplies(uint8_t nTenths);
    // The modules the node measures (the sign's modules M). Returns 1; 0 for none or more than
    // kMaxModules (nothing changes). New modules read kDefaultPixelReading; the next pixel reply
    // starts with the first group.
    [[nodiscard]] int SetModules(uint32_t nModules);
    uint32_t Modules(void) const { return uint32_t(m_aPixels.size()); }
    // Module nModule (numbered row by row; others are ignored) reads nReading at every pixel
    // position: a low reading makes its pixels fail.
    void SetPixel(uint32_t nModule, uint8_t nReading);
    void SetPixels(uint8_t nReading);

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    // nReadings readings of nType in nFrames frames of four.
    void ReplyReadings(uint8_t nType, const uint8_t* pReadings, uint32_t nReadings, uint8_t nFrames);

    uint8_t m_aSupplies[kSupplies];
    std::vector<uint8_t> m_aPixels;
    uint32_t m_nNextGroup = 0;
};
