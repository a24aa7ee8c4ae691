// platform/monitor/can_bus.h: the simulated CAN bus between the monitor's CAN controller and the
// models of the nodes on it (sensor, diagnostics and output nodes; scripted nodes in tests).
//
// The monitor's CAN services (MonCanInit, MonCanTx, MonCanRx in monitor.h) are the controller's
// side: a transmitted frame reaches every attached node model at once, inside MonCanTx; a node
// answers with CanBusSendToController, which queues the frame for MonCanRx and raises the
// interrupt controller's CAN-receive source (uic::kSrcCanRx). Identifiers are carried whole (up to
// 29 bits) whatever the extended flag says, so the nodes' 20-bit identifiers arrive unchanged.
//
// Calling context: on the CPU (threads, interrupt handlers, a node model inside OnFrame), or from
// a test while the CPU is idle. Nothing blocks.
#pragma once
#include <cstdint>

constexpr uint8_t kCanMaxDataLength = 8;
constexpr uint32_t kCanIdMask = 0x1FFFFFFF;     // the widest (extended) identifier
constexpr int kCanMaxQueueLength = 1024;        // the receive queue MonCanInit may ask for

// A node on the bus. The bus borrows it from CanBusAttach until CanBusDetach or its destruction.
class CCanNodeModel {
public:
    CCanNodeModel() = default;
    CCanNodeModel(const CCanNodeModel&) = delete;
    CCanNodeModel& operator=(const CCanNodeModel&) = delete;
    virtual ~CCanNodeModel();   // detaches the node

    // Called by the bus for every frame the controller transmits, in the transmitting caller's
    // context; pData holds nLength (0..8) bytes. The node may answer at once with
    // CanBusSendToController, attach or detach nodes.
    virtual void OnFrame(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pData) = 0;
};

// Returns 1, or 0 for a null node or one already attached.
[[nodiscard]] int CanBusAttach(CCanNodeModel* pNode);
void CanBusDetach(CCanNodeModel* pNode);

// A node's frame to the controller. Returns 1 when queued; 0 when dropped and counted: the
// controller is not initialised, its queue is full, or the frame is malformed (nLength above 8,
// null data with a length, an identifier wider than 29 bits).
int CanBusSendToController(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pData);

struct CanBusCounters {
    uint32_t m_nTxFrames = 0;           // frames MonCanTx put on the bus
    uint32_t m_nTxRefused = 0;          // MonCanTx before MonCanInit or with a malformed frame
    uint32_t m_nRxQueued = 0;           // node frames queued for MonCanRx
    uint32_t m_nRxBeforeInit = 0;       // node frames dropped: controller not initialised
    uint32_t m_nRxOverruns = 0;         // node frames dropped: receive queue full
    uint32_t m_nRxMalformed = 0;        // node frames dropped: bad length, data or identifier
};
CanBusCounters CanBusGetCounters(void);

// Power-on: controller not initialised, queue empty, counters 0. Attached nodes stay attached.
void CanBusReset(void);
