// CTemperature: the sign's temperature from the temperature node (CAN 0x42101), in whole degrees
// C, plus the configured offset. The schedule thread polls the node; its replies arrive on the
// peripheral thread. A reading is byte d0 of the reply, signed. A step of more than 4 degrees
// from the reading in force is taken as a spike and absorbed twice (on boards of revision 2 and
// above each absorbed step is logged, code 9, "TMP: <step>"); the third reading in a row that
// shows it is taken. Every reply handled skips the next poll once. A node that the connection
// check finds silent drops back to no reading, so a dead sensor's last value is not shown or used
// for derating as if it were fresh.
//
// Readers: message fields (GetTemperatureField), the Z40 status record (GetFahrenheitTemp), the
// schedule's LOG action and thermal derating (GetCelsiusTemp), the reports.
//
// Calling context: Set, SetDefault and UpdateConnectionStatus on the peripheral and schedule
// threads, the readers on any thread; no lock (each field is one word, a reader may see one poll
// old).
#pragma once
#include <cstdint>

#include "peripherals/CANNode.h"
#include "peripherals/SensorFilter.h"

class CTemperature : public CCANNode {
public:
    static constexpr int8_t kNoReading = -127;   // degrees C until the node answers
    static constexpr int kCacheUntaken = -200;   // a field cache that holds no value yet
    static constexpr int kMaxStep = 4;           // degrees taken at once between two readings
    static constexpr uint8_t kFirstLoggingRevision = 2;

    // No reading: the next one is taken whatever it is.
    void SetDefault(void) override;
    // A reply to the reading poll: pData[0] is the temperature, signed degrees C.
    void Set(uint8_t* pData) override;

    int8_t GetReading(void) const { return m_nReading; }
    // Reading + offset (with no reading: -127 + offset), kept within int's range.
    int GetCelsiusTemp(void) const;
    // GetCelsiusTemp x 9 / 5 + 32, the division truncating toward zero (-2 C gives 29 F).
    int GetFahrenheitTemp(void) const;
    void SetTemperatureOffset(int nOffset) { m_nOffset = nOffset; }
    int GetTemperatureOffset(void) const { return m_nOffset; }

    // Expands a message temperature field (SensorField.h): "%C" degrees C, "%F" degrees F, each
    // printed as a decimal integer. pCache may be null; given, it holds the Celsius value that the
    // fields of one pass of a travelling window share, so that the value holds still within the
    // pass: kCacheUntaken is replaced by GetCelsiusTemp, any other value is used as it is (the
    // display resets it to kCacheUntaken at the start of each pass). Returns the length written.
    int GetTemperatureField(const char* pFormat, char* pOut, int nSize, int* pCache) const;

    // The connection check of the node base: 1 connected; 0 when the node answered too few frames
    // since the last check, and then the reading is dropped to kNoReading.
    int UpdateConnectionStatus(void) { return UpdateCANConnectionStatus(); }

private:
    int8_t m_nReading = kNoReading;
    int m_nOffset = 0;
    CSensorJumpFilter m_Filter{kMaxStep};
};
