// CHumidity: the relative humidity from the humidity node (CAN 0x42901), whole percent and
// tenths. The schedule thread polls the node; its replies arrive on the peripheral thread. A
// reading is bytes d2 (percent, 0..100) and d3 (tenths, 0..9) of the reply; a reply outside
// those ranges is no reading and is ignored. A change of more than 8 whole percent from the value
// in force is absorbed as a spike twice in a row and taken at the third reading that shows it, as
// the temperature node does (an absorbed reading alone would freeze the value for the whole run
// after a real change). A reading taken skips the next poll once. A node that the connection
// check finds silent drops back to no reading.
//
// Calling context: Set and SetDefault on the peripheral and schedule threads, the readers on any
// thread (the display's message fields); no lock (single bytes, a reader may see one poll old).
#pragma once
#include <cstdint>

#include "peripherals/CANNode.h"
#include "peripherals/SensorFilter.h"

class CHumidity : public CCANNode {
public:
    static constexpr uint8_t kNoReading = 255;   // percent until the node answers
    static constexpr int kMaxStep = 8;           // whole percent taken at once
    static constexpr uint8_t kMaxPercent = 100;
    static constexpr uint8_t kMaxTenths = 9;

    // No reading (255.0): the next one is taken whatever it is.
    void SetDefault(void) override;
    // A reply to the reading poll: pData[2] percent, pData[3] tenths.
    void Set(uint8_t* pData) override;

    uint8_t GetValue(void) const { return m_nValue; }
    uint8_t GetTenths(void) const { return m_nTenths; }

    // Expands a message humidity field (SensorField.h): "%H" gives value and tenths as "%d.%d"
    // ("255.0" with no reading). Returns the length written.
    int GetHumidityField(const char* pFormat, char* pOut, int nSize) const;

private:
    uint8_t m_nValue = kNoReading;
    uint8_t m_nTenths = 0;
    CSensorJumpFilter m_Filter{kMaxStep};
};
