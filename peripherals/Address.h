// The controller's address: a software address that overrides the hardware address switch, and
// the ERTD address an ERTD command must carry. The switch's special values (0 monitor console on
// serial port 1 and the switch-selected test pattern, 254 factory reset at start-up, 255 Z40
// login off) belong to the switch alone: GetSwitch gives them, and the software address, which a
// peer can set remotely, is limited to 1..253 so that it can never stand for one of them.
// Written by the configuration reader, the web pages and the Z40 commands; read by any thread.
#pragma once
#include <cstdint>

class CAddress {
public:
    static constexpr uint8_t kNoSoftwareAddress = 0;
    static constexpr uint8_t kLastSoftwareAddress = 253;

    CAddress() = default;
    CAddress(const CAddress&) = delete;
    CAddress& operator=(const CAddress&) = delete;
    virtual ~CAddress() = default;

    // The software address when one is set and the switch reads non-zero, else the switch.
    int GetAddress(void) const;
    // The hardware address switch (mon_address, low 8 bits), for its special values.
    int GetSwitch(void) const;

    // Sets the software address: 1..253, or 0 for none. Returns 1, or 0 for 254 and 255 (which
    // are refused and leave the address unchanged).
    [[nodiscard]] int SetSoftwareAddress(uint8_t nAddress);
    uint8_t GetSoftwareAddress(void) const { return m_nSoftwareAddress; }
    void SetErtdAddress(uint8_t nAddress) { m_nErtdAddress = nAddress; }
    uint8_t GetErtdAddress(void) const { return m_nErtdAddress; }

private:
    uint8_t m_nSoftwareAddress = kNoSoftwareAddress;
    uint8_t m_nErtdAddress = 1;
};
