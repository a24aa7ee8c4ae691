// The peripheral object: sensor nodes, the clock, the controller address, the RTD area and the
// three counters. Provisional: the members that time keeping and start-up need exist; the sensor
// nodes and the peripheral thread are not there yet. Members are public: other subsystems reach
// them through g_Peripheral.
#pragma once
#include <cstdint>

#include "peripherals/Address.h"
#include "peripherals/Clock.h"
#include "peripherals/Counter.h"
#include "peripherals/Diagnostics.h"
#include "peripherals/IOManager.h"
#include "peripherals/Light.h"
#include "peripherals/RTD.h"
#include "platform/rtos/tx_api.h"
#include "peripherals/Temperature.h"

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
    static constexpr uint32_t kCounters = 3;   // numbered 1..3 by their users

    CPeripheral() = default;
    CPeripheral(const CPeripheral&) = delete;
    CPeripheral& operator=(const CPeripheral&) = delete;
    virtual ~CPeripheral() = default;

    // Starts the peripheral thread; 1 ok, 0 failure.
    int Init(void);

    // Sends a poll command to a node: nDevice 1 temperature, 2 light, 3 GPS, 4 humidity,
    // 5 diagnostics (nArgument: 0 supplies, 1 pixels), with its CAN identifier. Provisional:
    // sends nothing (the CAN nodes are not there yet) and returns 0 (callers ignore the result).
    uint8_t Poll(uint8_t /*nDevice*/, uint32_t /*nId*/, uint8_t /*nCommand*/, uint8_t /*nArgument*/) { return 0; }

    // Counter nNumber (1..3), or null for another number.
    CCounter* GetCounter(uint32_t nNumber)
    {
        return nNumber >= 1 && nNumber <= kCounters ? &m_Counters[nNumber - 1] : nullptr;
    }

    // In construction order: the counters print into the RTD area and read the clock.
    CTemperature m_Temperature;
    CLight m_Light;
    CDiagnostics m_Diagnostics;
    CIOManager m_IOManager;
    CClock m_Clock;
    CAddress m_Address;
    CRTD m_RTD;
    CCounter m_Counters[kCounters] = {{m_RTD, m_Clock}, {m_RTD, m_Clock}, {m_RTD, m_Clock}};
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "PERIPERAL_EVENT_FLAGS": 0x1 = the CAN receive interrupt
    // 32 input bits, bit n-1 = input n: the legacy counter commands set them, the schedule's IN
    // condition tests them.
    uint32_t m_dwInputs = 0;
};
