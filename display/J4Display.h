// The controller's display: messages from the playlist and the flash files. Provisional.
#pragma once
#include "display/Display.h"
#include "platform/rtos/tx_api.h"

class CJ4Display : public CDisplay {
public:
    CJ4Display() : CDisplay(64, 256) {}
    TX_MUTEX m_MessagesMutex;   // "MessagesMutex", created at start-up
};
