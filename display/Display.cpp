#include "display/Display.h"

#include "core/globals.h"
#include "core/monlib.h"
#include "platform/board/bus.h"

namespace {
constexpr int kResetGpioPort = 0;
constexpr int kResetGpioPin = 18;
}  // namespace

int CDisplay::Initialize(uint8_t* /*pDmaBuffer*/, int /*nRows*/, int /*nColumns*/,
                         uint8_t /*nBitsPerPixel*/, uint16_t /*nGamma*/)
{
    return 1;
}

void CDisplay::SetMode(uint8_t nMode, uint8_t nSubmode)
{
    // 8 is no mode: it moves the monitor console to serial port 1 by swapping the two ports.
    if (nMode == SWAP_SERIAL_PORTS) {
        g_Comm.DebugSerialPort(false);
        return;
    }
    m_nMode = nMode;
    m_nSubmode = nSubmode;
}

namespace {
constexpr UINT kDisplayPriority = 16;
constexpr UINT kDisplayAlternatePriority = 9;
}  // namespace

void CDisplay::UseOriginalPriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kDisplayPriority, &nOld);
}

void CDisplay::UseAlternatePriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kDisplayAlternatePriority, &nOld);
}

void CDisplay::Heartbeat(void)
{
    static int s_nCalls = 0;
    if (++s_nCalls == 3) {
        s_nCalls = 0;
        m_nHeartbeatState ^= 1;
    }
    mon_watchdog();   // the watchdog kick of the heartbeat
}

void CDisplay::Reset(uint8_t bBlank)
{
    m_nMode = RESET;
    if (bBlank) {
        reg16(kFpgaHeight, 0);
        reg16(kFpgaWidth, 0);
    }
    for (;;) {
        (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
        mon_appexit(0);
    }
}
