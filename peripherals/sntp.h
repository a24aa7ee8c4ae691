// CSNTP_Client: sets the controller's clock from one of two time servers (SNTP over UDP port 123),
// driven by the schedule thread, whose built-in job calls Poll every half-second pass.
// Provisional: the two server names, the poll interval and the client switch exist (the
// configuration sets them) and Poll is the schedule job's entry point; not there yet: the
// requests, replies and clock updates.
//
// Calling context: Poll from the schedule thread only; the setters from the configuration reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "platform/base/text_field.h"

class CSNTP_Client {
public:
    static constexpr size_t kServerNameSize = 40;   // host name or dotted address, with the NUL
    static constexpr int kServers = 2;

    CSNTP_Client() = default;
    CSNTP_Client(const CSNTP_Client&) = delete;
    CSNTP_Client& operator=(const CSNTP_Client&) = delete;
    virtual ~CSNTP_Client() = default;

    // One schedule pass: counts down to the next request and reads replies without waiting.
    void Poll(void) {}

    // Server nIndex (0 or 1) := pName cut to kServerNameSize - 1 characters (null: none).
    void SetServerName(int nIndex, const char* pName)
    {
        if (nIndex < 0 || nIndex >= kServers)
            return;
        (void)CopyTextField(m_aszServer[nIndex], pName);
    }
    // Server nIndex's name; empty when none is set (or for another index).
    const char* GetServerName(int nIndex) const
    {
        return nIndex >= 0 && nIndex < kServers ? m_aszServer[nIndex] : "";
    }

    // The poll interval in schedule passes of half a second (NTP freq x 120; 120 by default).
    void SetPollInterval(uint32_t nPasses) { m_nPollInterval = nPasses; }
    uint32_t GetPollInterval(void) const { return m_nPollInterval; }
    // NTP client: OFF switches the client off.
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled(void) const { return m_bEnabled; }

private:
    char m_aszServer[kServers][kServerNameSize] = {};
    uint32_t m_nPollInterval = 120;
    bool m_bEnabled = true;
};
