// CPeripheral, g_Peripheral: the controller's one container of what it knows about the world
// outside the LED panel: the CAN sensor nodes (temperature, light, GPS, humidity, sign
// diagnostics), the timed outputs, the clock, the controller address, the RTD area and the three
// counters. Its thread, "Peripheral Task", takes the frames the CAN bus has received and offers
// each one to the sensor nodes. Everything else runs on other threads: the polls, the nodes'
// connection check, derating, counters and SNTP on the schedule thread; the display, the
// protocols, the web pages and the configuration reader call the members' accessors directly.
// Members are public: other subsystems reach them through g_Peripheral.
//
// Calling context: Init once, in initialisation context at start-up (before the display, comm
// and schedule threads start); Poll and UpdateCANConnectionStatus on the schedule thread (the
// pixel test polls from the display's); Process on the peripheral thread. Nothing is locked: the
// monitor's CAN calls are serialised by "MicromonitorMutex", the nodes' fields are single words.
#pragma once
#include <cstdint>

#include "peripherals/Address.h"
#include "peripherals/Clock.h"
#include "peripherals/Counter.h"
#include "peripherals/Diagnostics.h"
#include "peripherals/GPS.h"
#include "peripherals/Humidity.h"
#include "peripherals/IOManager.h"
#include "peripherals/Light.h"
#include "peripherals/OnBoardTemperature.h"
#include "peripherals/RTD.h"
#include "peripherals/Temperature.h"
#include "platform/rtos/tx_api.h"

// Device codes of CPeripheral::Poll, and the CAN identifiers of the controller's own polls.
enum PollDevice : uint8_t {
    kPollTemperature = 1, kPollLight = 2, kPollGps = 3, kPollHumidity = 4, kPollDiagnostics = 5,
};
constexpr uint32_t kCanIdTemperature = 0x42101;
constexpr uint32_t kCanIdLight = 0x42002;
constexpr uint32_t kCanIdGps = 0x42801;
constexpr uint32_t kCanIdHumidity = 0x42901;
constexpr uint32_t kCanIdDiagnostics = 0x42B01;   // face 1; face 2 is the next identifier

class CPeripheral {
public:
    static constexpr uint32_t kCounters = 3;              // numbered 1..3 by their users
    static constexpr ULONG kFrameReceived = 0x1;          // m_EventFlags: the CAN receive interrupt
    static constexpr ULONG kReceiveWaitTicks = 1500;      // 15 s: frames without an interrupt wait no longer
    static constexpr ULONG kStackSize = 2048;
    static constexpr UINT kPriority = 10;                 // above the schedule thread that polls

    CPeripheral() = default;
    CPeripheral(const CPeripheral&) = delete;
    CPeripheral& operator=(const CPeripheral&) = delete;
    virtual ~CPeripheral() = default;

    // Creates "PERIPERAL_EVENT_FLAGS", a stack of kStackSize from g_BytePool (no wait) and the
    // thread "Peripheral Task" (priority and preemption threshold kPriority, started at once),
    // stopping at the first failure, which is logged with code 11 ("tx_event_flags_create
    // PERIPHERAL ERROR", "tx_byte_allocate PERIPHERAL ERROR", "tx_thread_create Peripheral
    // ERROR"). Without the thread polls still go out but no reply is processed. One peripheral
    // object runs the thread. Returns TX_SUCCESS, or the status of the RTOS call that failed.
    [[nodiscard]] UINT Init(void);

    // Sends a poll command nCommand to one node at CAN identifier nId: nDevice kPollTemperature,
    // kPollLight and kPollHumidity without data, kPollGps with the one data byte 3 (nArgument
    // is ignored), kPollDiagnostics with the one data byte nArgument (0 supplies, 1 pixels).
    // Returns what the node's Poll returned (1 sent, 0 skipped after a fresh reading or a
    // command above 2); any other device code sends nothing and returns 0.
    int Poll(uint8_t nDevice, uint32_t nId, uint8_t nCommand, uint8_t nArgument);

    // Offers one received frame (kFrameBytes bytes at pFrame) to the temperature, light, GPS,
    // humidity and diagnostics nodes in that order; the first that takes it ends the search.
    // The timed outputs never receive frames. Returns 1 when a node took it, else 0.
    int Process(uint32_t nId, bool bExtended, uint8_t nLength, uint8_t* pFrame);

    // What the peripheral thread does after each wake: reads frames with mon_canrx until none is
    // left (frames arriving back to back raise the receive flag once), each handed to Process:
    // a frame shorter than 8 bytes is padded with zeros, a length above 8 is taken as 8. Returns
    // the frames read.
    int ReceiveFrames(void);

    // The connection check of the polled sensor nodes (temperature, light, GPS, humidity): a
    // node that answered fewer than CCANNode::kRepliesForConnected frames since the last check
    // drops to its no-reading state, so a dead sensor's last value is not taken as fresh. The
    // schedule thread runs it on a fixed period spanning at least three replies of each node.
    // The diagnostics node keeps its own connection marks, and the timed outputs take no replies.
    void UpdateCANConnectionStatus(void);

    // Counter nNumber (1..3), or null for another number.
    CCounter* GetCounter(uint32_t nNumber)
    {
        return nNumber >= 1 && nNumber <= kCounters ? &m_Counters[nNumber - 1] : nullptr;
    }

    // In construction order. The GPS node keeps a reference to the clock built after it; the
    // counters print into the RTD area and read the clock.
    CTemperature m_Temperature;
    CLight m_Light;
    CGPS m_GPS{m_Clock};
    CDiagnostics m_Diagnostics;
    CHumidity m_Humidity;
    CClock m_Clock;
    CAddress m_Address;
    CRTD m_RTD;
    CIOManager m_IOManager;
    COnBoardTemperature m_OnBoardTemperature;
    CCounter m_Counters[kCounters] = {{m_RTD, m_Clock}, {m_RTD, m_Clock}, {m_RTD, m_Clock}};
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "PERIPERAL_EVENT_FLAGS": kFrameReceived from the dispatcher
    TX_THREAD m_Thread;                  // "Peripheral Task"
    // 32 input bits, bit n-1 = input n: the legacy counter commands set them, the schedule's IN
    // condition tests them.
    uint32_t m_dwInputs = 0;
};
