// j4sim --can: the node forms and the models they attach (see can_node_options.h).
#include "platform/host/can_node_options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_diagnostics_node.h"
#include "platform/monitor/can_light_node.h"
#include "platform/monitor/can_output_node.h"
#include "platform/monitor/can_sensor_nodes.h"

namespace {

using EKind = SimCanNode::EKind;

constexpr uint32_t kDiagnosticsFace1Id = 0x42B01;   // face 2 listens on the next identifier
constexpr uint32_t kDefaultOutputsId = 0x42601;     // the first node of the output group
constexpr uint32_t kMaxNodeId = 0xFFFFF;
constexpr uint32_t kReplyBit = CPolledNodeModel::kReplyBit;
constexpr long kMaxSupplyTenths = 255;
constexpr size_t kMaxDigits = 9;                    // keeps every number far inside a long

// Decimal digits, with a leading '-' where nMin is negative, within nMin..nMax.
bool ParseWhole(const std::string& sText, long nMin, long nMax, long& nValue)
{
    const size_t nFirst = !sText.empty() && sText[0] == '-' && nMin < 0 ? 1 : 0;
    if (sText.size() == nFirst || sText.size() - nFirst > kMaxDigits)
        return false;
    for (size_t i = nFirst; i < sText.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(sText[i])))
            return false;
    nValue = std::strtol(sText.c_str(), nullptr, 10);
    return nValue >= nMin && nValue <= nMax;
}

// WHOLE or WHOLE.D: a whole number 0..nMaxWhole and at most one digit of tenths.
bool ParseTenths(const std::string& sText, long nMaxWhole, long& nWhole, long& nTenths)
{
    const size_t nPoint = sText.find('.');
    nTenths = 0;
    if (nPoint != std::string::npos) {
        if (sText.size() != nPoint + 2 || !std::isdigit(static_cast<unsigned char>(sText[nPoint + 1])))
            return false;
        nTenths = sText[nPoint + 1] - '0';
    }
    return ParseWhole(sText.substr(0, nPoint), 0, nMaxWhole, nWhole);
}

// A node identifier in hex (0x optional): at most 20 bits, bit 7 clear.
bool ParseId(const std::string& sText, uint32_t& nId)
{
    const size_t nFirst = sText.rfind("0x", 0) == 0 || sText.rfind("0X", 0) == 0 ? 2 : 0;
    if (sText.size() == nFirst || sText.size() - nFirst > 5)
        return false;
    for (size_t i = nFirst; i < sText.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(sText[i])))
            return false;
    nId = uint32_t(std::strtoul(sText.c_str() + nFirst, nullptr, 16));
    return nId <= kMaxNodeId && (nId & kReplyBit) == 0;
}

bool ParseLight(const std::string& sValue, SimCanNode& node)
{
    long nRaw = 0;
    if (!ParseWhole(sValue, 0, UINT16_MAX, nRaw))
        return false;
    node.m_nValue = int32_t(nRaw);
    return true;
}

bool ParseTemperature(const std::string& sValue, SimCanNode& node)
{
    long nCelsius = 0;
    if (!ParseWhole(sValue, INT8_MIN, INT8_MAX, nCelsius))
        return false;
    node.m_nValue = int32_t(nCelsius);
    return true;
}

bool ParseHumidity(const std::string& sValue, SimCanNode& node)
{
    long nPercent = 0, nTenths = 0;
    if (!ParseTenths(sValue, 100, nPercent, nTenths))
        return false;
    node.m_nValue = int32_t(nPercent);
    node.m_nTenths = uint8_t(nTenths);
    return true;
}

bool ParseSupplies(const std::string& sValue, SimCanNode& node)
{
    long nVolts = 0, nTenths = 0;
    if (!ParseTenths(sValue, kMaxSupplyTenths / 10, nVolts, nTenths) || nVolts * 10 + nTenths > kMaxSupplyTenths)
        return false;
    node.m_nValue = int32_t(nVolts * 10 + nTenths);
    return true;
}

bool ParseOutputs(const std::string& sValue, SimCanNode& node) { return ParseId(sValue, node.m_nId); }

// One node kind: its name, identifier, whether a value must, may or must not follow, the form
// as an error states it, and its value's parser.
enum class EValue : uint8_t { Required, Optional, None };
struct NodeForm {
    const char* m_pName;
    EKind m_eKind;
    uint32_t m_nId;
    EValue m_eValue;
    const char* m_pForm;
    bool (*m_pfnParse)(const std::string& sValue, SimCanNode& node);
};
const NodeForm kForms[] = {
    {"light", EKind::Light, CLightNodeModel::kId, EValue::Required, "light=RAW (0 to 65535)", &ParseLight},
    {"temperature", EKind::Temperature, kCanTemperatureNodeId, EValue::Required,
     "temperature=CELSIUS (-128 to 127)", &ParseTemperature},
    {"humidity", EKind::Humidity, kCanHumidityNodeId, EValue::Required,
     "humidity=PERCENT[.TENTHS] (0 to 100, one digit of tenths)", &ParseHumidity},
    {"gps", EKind::Gps, kCanGpsNodeId, EValue::None, "gps (no value)", nullptr},
    {"diagnostics", EKind::Diagnostics, kDiagnosticsFace1Id, EValue::Required,
     "diagnostics=VOLTS (0.0 to 25.5, one digit of tenths)", &ParseSupplies},
    {"outputs", EKind::Outputs, kDefaultOutputsId, EValue::Optional,
     "outputs or outputs=ID (hex, at most 0xFFFFF, bit 7 clear)", &ParseOutputs},
};

// The identifiers a node listens on: one, or both faces' for the diagnostics.
std::vector<uint32_t> IdsOf(const SimCanNode& node)
{
    if (node.m_eKind == EKind::Diagnostics)
        return {node.m_nId, node.m_nId + 1};
    return {node.m_nId};
}

// An identifier of node that one of aNodes listens on already, or 0 when none is.
uint32_t TakenId(const SimCanNode& node, const std::vector<SimCanNode>& aNodes)
{
    for (uint32_t nId : IdsOf(node))
        for (const SimCanNode& other : aNodes)
            for (uint32_t nOther : IdsOf(other))
                if (nId == nOther)
                    return nId;
    return 0;
}

}  // namespace

bool ParseCanNode(const std::string& sForm, std::vector<SimCanNode>& aNodes, std::string& sError)
{
    const size_t nEquals = sForm.find('=');
    const std::string sName = sForm.substr(0, nEquals);
    const NodeForm* pForm = nullptr;
    for (const NodeForm& form : kForms)
        if (sName == form.m_pName)
            pForm = &form;
    if (pForm == nullptr) {
        sError = "--can takes light, temperature, humidity, gps, diagnostics or outputs, not " + sForm;
        return false;
    }
    SimCanNode node;
    node.m_eKind = pForm->m_eKind;
    node.m_nId = pForm->m_nId;
    const bool bValue = nEquals != std::string::npos;
    const bool bTaken = bValue ? pForm->m_eValue != EValue::None && pForm->m_pfnParse(sForm.substr(nEquals + 1), node)
                               : pForm->m_eValue != EValue::Required;
    if (!bTaken) {
        sError = std::string("--can takes ") + pForm->m_pForm + ", not " + sForm;
        return false;
    }
    if (const uint32_t nTaken = TakenId(node, aNodes)) {
        char aId[16];
        std::snprintf(aId, sizeof aId, "0x%X", unsigned(nTaken));
        sError = "--can " + sForm + ": another node is already on identifier " + aId;
        return false;
    }
    aNodes.push_back(node);
    return true;
}

void AttachCanNodes(const std::vector<SimCanNode>& aNodes)
{
    // The models live as long as the program (a restart re-executes it): never deleted.
    for (const SimCanNode& node : aNodes) {
        switch (node.m_eKind) {
        case EKind::Light: (void)CanBusAttach(new CLightNodeModel(uint16_t(node.m_nValue))); break;
        case EKind::Temperature: (void)CanBusAttach(new CTemperatureNodeModel(int8_t(node.m_nValue))); break;
        case EKind::Humidity:
            (void)CanBusAttach(new CHumidityNodeModel(uint8_t(node.m_nValue), node.m_nTenths));
            break;
        case EKind::Gps: (void)CanBusAttach(new CGpsNodeModel()); break;
        case EKind::Diagnostics:
            for (uint32_t nId : IdsOf(node))
                (void)CanBusAttach(new CDiagnosticsNodeModel(nId, uint8_t(node.m_nValue)));
            break;
        case EKind::Outputs: (void)CanBusAttach(new COutputNodeModel(node.m_nId)); break;
        }
    }
}
