// The peripheral object: sensor nodes, the clock, the controller address, the RTD area and the
// three counters. Provisional: the members that time keeping and start-up need exist; the sensor
// nodes and the peripheral thread come later. Members are public: other subsystems reach them
// through g_Peripheral.
#pragma once
#include <cstdint>

#include "peripherals/Address.h"
#include "peripherals/Clock.h"
#include "peripherals/Counter.h"
#include "peripherals/RTD.h"

class CPeripheral {
public:
    static constexpr uint32_t kCounters = 3;   // numbered 1..3 by their users

    CPeripheral() = default;
    CPeripheral(const CPeripheral&) = delete;
    CPeripheral& operator=(const CPeripheral&) = delete;
    virtual ~CPeripheral() = default;

    // Starts the peripheral thread; 1 ok, 0 failure.
    int Init(void);

    // Counter nNumber (1..3), or null for another number.
    CCounter* GetCounter(uint32_t nNumber)
    {
        return nNumber >= 1 && nNumber <= kCounters ? &m_Counters[nNumber - 1] : nullptr;
    }

    // In construction order: the counters print into the RTD area and read the clock.
    CClock m_Clock;
    CAddress m_Address;
    CRTD m_RTD;
    CCounter m_Counters[kCounters] = {{m_RTD, m_Clock}, {m_RTD, m_Clock}, {m_RTD, m_Clock}};
};
