// The display object: modes and the display thread. Provisional: the mode and the entry points
// exist; the frame cycle comes with the display engine.
#pragma once
#include <cstdint>
#include "display/DisplayDriver.h"
#include "platform/rtos/tx_api.h"
#include "display/StypeManager.h"
#include "display/module_diag.h"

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
    uint8_t GetSubmode(void) const { return m_nSubmode; }
    // The message phase: 0 no message on display (load one), 1..3 a message's entry, hold, exit.
    uint8_t GetPhase(void) const { return m_nPhase; }
    // The schedule thread zeroes the display's tick count on every pass.
    void ClearTickCount(void) { m_nTickCount = 0; }
    // Leaves to the boot monitor, which restarts the controller: mode RESET; with bBlank the
    // FPGA's size registers are zeroed first. Never returns.
    [[noreturn]] void Reset(uint8_t bBlank);
    // Called by the schedule thread every half second: toggles the heartbeat pixel every third
    // call and kicks the watchdog on every call.
    void Heartbeat(void);
    // The display thread's priority in the normal (16) and the alternate (9) set.
    void UseOriginalPriority(void);
    void UseAlternatePriority(void);

    CDisplayDriver m_Driver;

    // The frame clock, counted by the fixed-interval-timer handler: interrupts since the last
    // frame tick, interrupts per frame tick (271 x (120 / frame rate)), and frame ticks since the
    // text image was last rendered (wraps at 256).
    static constexpr uint16_t kInitialDividerLimit = 32520;
    uint16_t m_nDividerCount = 0;
    uint16_t m_nDividerLimit = kInitialDividerLimit;
    uint8_t m_nTextAge = 0;
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "DISPLAY_EVENT_FLAGS": 0x1 = run one frame tick
    TX_THREAD m_Thread;                  // "Display Task"

    // Read by the renderer (display/Render.h) at every effect step and text item.
    uint8_t GetFrameRate(void) const { return m_nFrameRate; }
    // The configuration's settings (rfr, the type text's family, bseq). A frame rate of 0 is
    // refused: the frame clock divides by it.
    void SetFrameRate(uint8_t nRate) { if (nRate != 0) m_nFrameRate = nRate; }
    void SetProVariant(uint8_t bPro) { m_bProVariant = bPro; }
    uint8_t IsProVariant(void) const { return m_bProVariant; }
    void SetFullSequence(uint8_t bFull) { m_bFullSequence = bFull; }
    uint8_t IsFullSequence(void) const { return m_bFullSequence; }

    CStypeManager m_StypeManager;   // the display sections (STYPE)
    CModule_Diag m_ModuleDiag;      // the module diagnostics' surfaces (DIAG)
    uint8_t IsFrameLevelEffect(void) const { return m_bFrameLevelEffect; }
    uint8_t IsControlCodeMessage(void) const { return m_bControlCodeMessage; }

protected:
    int m_nRows;
    int m_nColumns;
    uint8_t m_nMode = BOOT;
    uint8_t m_nSubmode = 0;
    uint8_t m_nHeartbeatState = 0;   // 1 while the heartbeat pixel is to be shown
    uint32_t m_nTickCount = 0;       // display ticks handled
    uint8_t m_nPhase = 0;            // see GetPhase
    uint8_t m_nFrameRate = 120;          // frames per second
    uint8_t m_bProVariant = 0;           // family NP (1) or NIM (0)
    uint8_t m_bFullSequence = 1;         // 0: only the short boot sequence
    uint8_t m_bFrameLevelEffect = 0;     // 1 while the frame's own effect runs over the whole sign
    uint8_t m_bControlCodeMessage = 0;   // 1 while the message shown is a ".OMS" control-code message
};
