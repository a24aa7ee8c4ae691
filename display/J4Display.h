// The controller's display: messages from the playlist and the flash files. Provisional.
#pragma once
#include "display/Display.h"
#include "platform/monitor/mon_types.h"
#include "platform/rtos/tx_api.h"

class CJ4Display : public CDisplay {
public:
    CJ4Display() : CDisplay(64, 256) {}
    // The schedule's auto-reboot job, with the local wall time: restarts the controller at the
    // configured reset time. Provisional: does nothing until the auto-reset settings come.
    void CheckAutoReboot(const MonTm& /*now*/) {}
    TX_MUTEX m_MessagesMutex;   // "MessagesMutex", created at start-up
};
