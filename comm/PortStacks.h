// What the port table needs of the protocol stacks it binds: a serial stack takes a serial
// driver, a network stack a TCP or UDP port. The concrete stacks (Z40, ERTD, the monitor console)
// derive from these and are attached to g_Comm (CComm::AttachStacks); the comm thread polls the
// serial ones, the server and UDP threads drive the network ones.
//
// Calling context: the comm thread binds (once, at start-up); ConfigureLink also at start-up.
#pragma once
#include <cstdint>

#include "comm/Protocol.h"

class CSerialDriver;

// The set-up the port table gives a Z40 data link: the controller address, the long-frame
// multiplier, and whether a login is required.
struct CZ40LinkSettings {
    int m_nAddress = 0;
    uint8_t m_nMultiplier = 1;
    bool m_bAuthentication = false;
};

class CPortStack : public CProtocolStack {
public:
    // The Z40 stacks only (others ignore them): the data link's set-up (groups are not reset),
    // and the application layer's multiplier.
    virtual void ConfigureLink(const CZ40LinkSettings& /*settings*/) {}
    virtual void SetMultiplier(uint8_t /*nMultiplier*/) {}
};

class CSerialPortStack : public CPortStack {
public:
    // Binds the stack's byte transport to the driver (borrowed; lives as long as g_Comm).
    virtual void ConfigureDriver(CSerialDriver* pDriver) = 0;
};

class CNetPortStack : public CPortStack {
public:
    // Binds the stack's transport to a TCP or UDP port. Returns 0 when it now listens or is bound,
    // 1 when it could not be.
    [[nodiscard]] virtual int ConfigureDriver(uint16_t nPort) = 0;
};

// The stacks g_Comm binds, one of each role; a null role has no stack yet (its entries bind
// nothing).
struct CCommStacks {
    CSerialPortStack* m_pZ40Serial = nullptr;
    CNetPortStack* m_pZ40Tcp = nullptr;
    CSerialPortStack* m_pErtdSerial = nullptr;
    CNetPortStack* m_pErtdTcp = nullptr;
    CNetPortStack* m_pErtdUdp = nullptr;
    CSerialPortStack* m_pConsoleSerial = nullptr;
    CNetPortStack* m_pConsoleTcp = nullptr;
};
