// The Z40 protocol on a serial port: CZ40SerialStack holds the Z40 data link and the Z40
// application layer by value above CZ40SerialProtocol, the serial byte transport (which the serial
// ERTD and console stacks use too). g_Comm binds the stack to serial port 1's driver in the factory
// configuration.
//
// A received byte travels: UART interrupt -> RX ring -> comm thread -> Poll -> the transport's
// Poll -> the data link (one byte) -> the application layer (one payload per accepted frame). A
// reply goes back down the same layers into the TX ring.
//
// Calling context: the comm thread only (Poll, and the binding at start-up).
#pragma once
#include <cstdint>

#include "comm/PortStacks.h"
#include "comm/Protocol.h"
#include "comm/Z40ApplicationLayer.h"
#include "comm/Z40DataLinkLayer.h"

class CSerialDriver;

// The serial byte transport: the bottom layer of every serial stack.
class CZ40SerialProtocol : public CProtocol {
public:
    // One byte from the driver up the stack. Returns 1 while more bytes wait, else 0 (also
    // without a driver).
    int Poll(void) override;
    // Queues every byte on the driver (returns when queued, not when sent). Returns nLength, 0
    // without a driver or for no bytes.
    int SendData(uint8_t* pData, uint32_t nLength) override;
    // Nothing lies below: -1.
    int ProcessData(uint8_t* pData, uint32_t nLength) override;
    // The driver (borrowed; null unbinds).
    void SetDriver(CSerialDriver* pDriver) { m_pDriver = pDriver; }
    CSerialDriver* GetDriver(void) const { return m_pDriver; }

private:
    CSerialDriver* m_pDriver = nullptr;
};

class CZ40SerialStack : public CSerialPortStack {
public:
    CZ40SerialStack();

    // 1 while the transport has more bytes waiting, else 0 (also while unbound).
    int Poll(void) override;
    // Binds the transport to pDriver; a baud-rate frame then changes that port's rate.
    void ConfigureDriver(CSerialDriver* pDriver) override;
    // The port table's set-up of the data link (groups are not reset).
    void ConfigureLink(const CZ40LinkSettings& settings) override { m_DataLink.Configure(settings); }
    void SetMultiplier(uint8_t nMultiplier) override { m_AppLayer.SetMultiplier(nMultiplier); }

    CZ40DataLinkLayer m_DataLink;
    CZ40ApplicationLayer m_AppLayer;
    CZ40SerialProtocol m_Transport;
};

// The serial Z40 stack that g_Comm binds (attached at start-up).
extern CZ40SerialStack g_Z40SerialStack;
