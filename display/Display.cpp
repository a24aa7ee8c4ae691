#include "display/Display.h"

#include "core/monlib.h"

int CDisplay::Initialize(uint8_t* /*pDmaBuffer*/, int /*nRows*/, int /*nColumns*/,
                         uint8_t /*nBitsPerPixel*/, uint16_t /*nGamma*/)
{
    return 1;
}

void CDisplay::SetMode(uint8_t nMode, uint8_t nSubmode)
{
    if (nMode == SWAP_SERIAL_PORTS)
        return;
    m_nMode = nMode;
    m_nSubmode = nSubmode;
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
