// platform/monitor/can_bus.cpp: the simulated CAN bus and the monitor's CAN controller services
// (see can_bus.h). The receive queue is a ring of whole frames, as long as MonCanInit asked.
#include "platform/monitor/can_bus.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/monitor.h"

namespace {

constexpr int kControllerCount = 2;   // the monitor numbers its controllers 0 and 1

struct CCanFrame {
    uint32_t m_nId;
    bool m_bExtended;
    uint8_t m_nLength;
    uint8_t m_aData[kCanMaxDataLength];
};

struct CCanBus {
    std::vector<CCanNodeModel*> m_aNodes;
    CCanFrame m_aQueue[kCanMaxQueueLength];
    int m_nCapacity = 0;    // 0 = controller not initialised
    int m_nHead = 0, m_nCount = 0;
    CanBusCounters m_counters;
};

// Never destroyed: node models with static lifetime detach themselves from their destructors.
CCanBus& Bus(void)
{
    static CCanBus* s_pBus = new CCanBus;
    return *s_pBus;
}

bool ValidFrame(uint32_t nId, int nLength, const void* pData)
{
    return (nId & ~kCanIdMask) == 0 && nLength >= 0 && nLength <= kCanMaxDataLength &&
           (pData != nullptr || nLength == 0);
}

}  // namespace

CCanNodeModel::~CCanNodeModel() { CanBusDetach(this); }

int CanBusAttach(CCanNodeModel* pNode)
{
    std::vector<CCanNodeModel*>& aNodes = Bus().m_aNodes;
    if (pNode == nullptr || std::find(aNodes.begin(), aNodes.end(), pNode) != aNodes.end())
        return 0;
    aNodes.push_back(pNode);
    return 1;
}

void CanBusDetach(CCanNodeModel* pNode)
{
    std::vector<CCanNodeModel*>& aNodes = Bus().m_aNodes;
    aNodes.erase(std::remove(aNodes.begin(), aNodes.end(), pNode), aNodes.end());
}

int CanBusSendToController(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pData)
{
    CCanBus& bus = Bus();
    if (!ValidFrame(nId, nLength, pData)) {
        ++bus.m_counters.m_nRxMalformed;
        return 0;
    }
    if (bus.m_nCapacity == 0) {
        ++bus.m_counters.m_nRxBeforeInit;
        return 0;
    }
    if (bus.m_nCount == bus.m_nCapacity) {
        ++bus.m_counters.m_nRxOverruns;
        return 0;
    }
    CCanFrame& frame = bus.m_aQueue[(bus.m_nHead + bus.m_nCount) % bus.m_nCapacity];
    frame.m_nId = nId;
    frame.m_bExtended = bExtended;
    frame.m_nLength = nLength;
    std::memset(frame.m_aData, 0, sizeof frame.m_aData);
    if (nLength != 0)
        std::memcpy(frame.m_aData, pData, nLength);
    ++bus.m_nCount;
    ++bus.m_counters.m_nRxQueued;
    BoardUic().Raise(uic::kSrcCanRx);
    return 1;
}

CanBusCounters CanBusGetCounters(void) { return Bus().m_counters; }

void CanBusReset(void)
{
    CCanBus& bus = Bus();
    bus.m_nCapacity = bus.m_nHead = bus.m_nCount = 0;
    bus.m_counters = CanBusCounters();
}

// Sets up controller nController (0 or 1) with a receive queue of nQueueLength frames
// (1..kCanMaxQueueLength) and enables reception, its interrupt source included (the firmware
// never enables that source itself: the CAN driver is the monitor's); frames queued before are
// dropped. The bit rate and the work area are the board's business: the simulated bus has no
// timing and keeps its queue itself. Returns 0, or -1 for a bad controller or queue length
// (nothing changed).
int MonCanInit(int nController, int /*nBitRate*/, int nQueueLength, void* /*pWorkArea*/)
{
    if (nController < 0 || nController >= kControllerCount || nQueueLength < 1 ||
        nQueueLength > kCanMaxQueueLength)
        return -1;
    CCanBus& bus = Bus();
    bus.m_nCapacity = nQueueLength;
    bus.m_nHead = bus.m_nCount = 0;
    MonSetDcr(uic::kDcrEr, MonGetDcr(uic::kDcrEr) | uic::kSrcCanRx);
    return 0;
}

// Puts one frame (nLength 0..8 bytes at pFrame) on the bus: every attached node sees it before
// the call returns. Returns 0, or -1 before MonCanInit or for a malformed frame (counted, not sent).
int MonCanTx(uint32_t nId, int bExtended, int nLength, const uint8_t* pFrame)
{
    CCanBus& bus = Bus();
    if (bus.m_nCapacity == 0 || !ValidFrame(nId, nLength, pFrame)) {
        ++bus.m_counters.m_nTxRefused;
        return -1;
    }
    ++bus.m_counters.m_nTxFrames;
    // A node may attach or detach nodes while it answers; the frame goes to those attached now.
    const std::vector<CCanNodeModel*> aNodes = bus.m_aNodes;
    for (CCanNodeModel* pNode : aNodes)
        if (std::find(bus.m_aNodes.begin(), bus.m_aNodes.end(), pNode) != bus.m_aNodes.end())
            pNode->OnFrame(nId, bExtended != 0, uint8_t(nLength), pFrame);
    return 0;
}

// Takes the oldest received frame: returns 1 with its identifier, extended flag (1/0), length and
// 8 data bytes (zero past the length), 0 when none waits, or -1 for a null argument.
int MonCanRx(uint32_t* pId, int* pExtended, int* pLength, uint8_t* pFrame)
{
    if (pId == nullptr || pExtended == nullptr || pLength == nullptr || pFrame == nullptr)
        return -1;
    CCanBus& bus = Bus();
    if (bus.m_nCount == 0)
        return 0;
    const CCanFrame& frame = bus.m_aQueue[bus.m_nHead];
    *pId = frame.m_nId;
    *pExtended = frame.m_bExtended ? 1 : 0;
    *pLength = frame.m_nLength;
    std::memcpy(pFrame, frame.m_aData, sizeof frame.m_aData);
    bus.m_nHead = (bus.m_nHead + 1) % bus.m_nCapacity;
    --bus.m_nCount;
    return 1;
}
