// The peripheral object: its thread, the polls by device code, the order in which received
// frames are offered to the nodes, and the sensor nodes' connection check (see Peripheral.h).
#include "peripherals/Peripheral.h"

#include <cstring>

#include "core/LogManager.h"
#include "core/globals.h"
#include "core/monlib.h"

namespace {

// The peripheral whose thread runs (Init sets it): an RTOS entry argument is 32 bits.
CPeripheral* s_pThreadPeripheral = nullptr;

// A failed RTOS call is logged with its text; returns the call's status.
UINT Logged(UINT nStatus, const char* pText)
{
    if (nStatus != TX_SUCCESS)
        (void)g_Log.AddEntry(logcode::kResourceError, pText);
    return nStatus;
}

// "Peripheral Task": whether woken by the receive flag or by the time-out, every frame waiting is
// taken, so a frame whose interrupt was missed waits at most kReceiveWaitTicks.
void PeripheralThreadProc(ULONG)
{
    CPeripheral& peripheral = *s_pThreadPeripheral;
    for (;;) {
        ULONG nActual = 0;
        const UINT nStatus = tx_event_flags_get(&peripheral.m_EventFlags, CPeripheral::kFrameReceived, TX_AND_CLEAR,
                                                &nActual, CPeripheral::kReceiveWaitTicks);
        if (nStatus != TX_SUCCESS && nStatus != TX_NO_EVENTS)
            (void)tx_thread_sleep(CPeripheral::kReceiveWaitTicks);   // no flags to wait on: keep the pace
        (void)peripheral.ReceiveFrames();
    }
}

}  // namespace

UINT CPeripheral::Init(void)
{
    s_pThreadPeripheral = this;
    UINT nStatus = Logged(tx_event_flags_create(&m_EventFlags, "PERIPERAL_EVENT_FLAGS"),
                          "tx_event_flags_create PERIPHERAL ERROR");
    VOID* pStack = nullptr;
    if (nStatus == TX_SUCCESS)
        nStatus = Logged(tx_byte_allocate(&g_BytePool, &pStack, kStackSize, TX_NO_WAIT),
                         "tx_byte_allocate PERIPHERAL ERROR");
    if (nStatus == TX_SUCCESS) {
        nStatus = Logged(tx_thread_create(&m_Thread, "Peripheral Task", &PeripheralThreadProc, 0, pStack, kStackSize,
                                          kPriority, kPriority, TX_NO_TIME_SLICE, TX_AUTO_START),
                         "tx_thread_create Peripheral ERROR");
        if (nStatus != TX_SUCCESS)
            (void)tx_byte_release(pStack);
    }
    return nStatus;
}

int CPeripheral::Poll(uint8_t nDevice, uint32_t nId, uint8_t nCommand, uint8_t nArgument)
{
    switch (nDevice) {
    case kPollTemperature: return m_Temperature.Poll(nId, nCommand, nullptr, 0);
    case kPollLight: return m_Light.Poll(nId, nCommand, nullptr, 0);
    case kPollGps: {
        const uint8_t nRequest = CGPS::kPollRequest;
        return m_GPS.Poll(nId, nCommand, &nRequest, 1);
    }
    case kPollHumidity: return m_Humidity.Poll(nId, nCommand, nullptr, 0);
    case kPollDiagnostics: return m_Diagnostics.Poll(nId, nCommand, &nArgument, 1);
    default: return 0;
    }
}

int CPeripheral::Process(uint32_t nId, bool bExtended, uint8_t nLength, uint8_t* pFrame)
{
    CCANNode* const apNodes[] = {&m_Temperature, &m_Light, &m_GPS, &m_Humidity, &m_Diagnostics};
    for (CCANNode* pNode : apNodes)
        if (pNode->Process(nId, bExtended, nLength, pFrame) == 1)
            return 1;
    return 0;
}

int CPeripheral::ReceiveFrames(void)
{
    int nFrames = 0;
    for (;;) {
        uint32_t nId = 0;
        int nExtended = 0, nLength = 0;
        uint8_t aFrame[CCANNode::kFrameBytes] = {};
        // 1 is a frame; 0 none, and anything else (a monitor error) ends the pass as well.
        if (mon_canrx(&nId, &nExtended, &nLength, aFrame) != 1)
            return nFrames;
        ++nFrames;
        // Bytes past the length are not the node's, whatever the monitor left there.
        const uint8_t nKept = nLength < 0                     ? 0
                              : nLength > CCANNode::kFrameBytes ? CCANNode::kFrameBytes
                                                                : uint8_t(nLength);
        std::memset(&aFrame[nKept], 0, CCANNode::kFrameBytes - nKept);
        (void)Process(nId, nExtended > 0, nKept, aFrame);
    }
}

void CPeripheral::UpdateCANConnectionStatus(void)
{
    (void)m_Temperature.UpdateConnectionStatus();
    (void)m_Light.UpdateCANConnectionStatus();
    (void)m_GPS.UpdateCANConnectionStatus();
    (void)m_Humidity.UpdateCANConnectionStatus();
}
