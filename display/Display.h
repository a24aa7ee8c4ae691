// The display object: modes and the display thread. Provisional: the mode and the entry points
// exist; the frame cycle comes with the display engine.
#pragma once
#include <cstdint>
#include "display/DisplayDriver.h"

enum EDisplayMode : uint8_t {
    NORMAL = 0, STANDBY = 1, TEST_PATTERN = 2, DEFRAG = 3, BOOT = 4, RESET = 5,
    DIP_SWITCH_TEST_PATTERN = 6, FREEZE = 7, SWAP_SERIAL_PORTS = 8, DISPLAY_ERROR = 9,
    REBOOT = 10, PIXEL_TEST = 11,
};

class CDisplay {
public:
    CDisplay(int nRows, int nColumns) : m_nRows(nRows), m_nColumns(nColumns) {}
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;
    virtual ~CDisplay() = default;

    // Loads the FPGA logic and starts the display thread; 1 ok, 0 failure.
    int Initialize(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel, uint16_t nGamma);
    void SetMode(uint8_t nMode, uint8_t nSubmode);
    uint8_t GetMode(void) const { return m_nMode; }
    // Called by the schedule thread every half second: toggles the heartbeat pixel every third
    // call and kicks the watchdog on every call.
    void Heartbeat(void);

    CDisplayDriver m_Driver;

protected:
    int m_nRows;
    int m_nColumns;
    uint8_t m_nMode = BOOT;
    uint8_t m_nSubmode = 0;
    uint8_t m_nHeartbeatState = 0;   // 1 while the heartbeat pixel is to be shown
};
