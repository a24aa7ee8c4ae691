// platform/host/can_node_options.h: j4sim --can NODE[=VALUE], the nodes a person puts on the
// simulated CAN bus: the forms parsed from the command line, and the models of platform/monitor
// they attach. A node that is not named is absent from the bus, as on a sign without it.
//   light=RAW              the light sensor (0x42002): its raw value, 0..65535
//   temperature=CELSIUS    the temperature node (0x42101): whole degrees, -128..127
//   humidity=PERCENT[.T]   the humidity node (0x42901): percent 0..100, tenths 0..9
//   gps                    the GPS node (0x42801): UTC from the real-time clock, with a fix
//   diagnostics=VOLTS      both faces' diagnostics nodes (0x42B01, 0x42B02): every supply at
//                          VOLTS, 0.0..25.5 in tenths
//   outputs[=ID]           an output node at 0x42601, or at identifier ID (hex, at most 20 bits,
//                          bit 7 clear: the bit that marks a node's replies)
// Two nodes on one identifier are refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SimCanNode {
    enum class EKind : uint8_t { Light, Temperature, Humidity, Gps, Diagnostics, Outputs };
    EKind m_eKind = EKind::Light;
    int32_t m_nValue = 0;    // raw light, degrees C, percent, or tenths of a volt
    uint8_t m_nTenths = 0;   // the humidity's tenths
    uint32_t m_nId = 0;      // the node's identifier (for the diagnostics: the first face's)
};

// Parses one NODE[=VALUE] and appends it to aNodes. Returns true; or false, aNodes unchanged,
// with sError one line saying what is wrong.
bool ParseCanNode(const std::string& sForm, std::vector<SimCanNode>& aNodes, std::string& sError);

// Creates each node's models and attaches them to the simulated bus, for the rest of the
// program's life. Call before the kernel starts.
void AttachCanNodes(const std::vector<SimCanNode>& aNodes);
