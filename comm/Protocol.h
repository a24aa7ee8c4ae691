// The protocol layer framework: every communication path is a stack of layers held by value in
// one stack object. Received data travels up through ProcessData, replies down through SendData;
// the transport at the bottom pulls input from its driver in Poll. The concrete layers (Z40, ERTD,
// the console's line editor, the serial, TCP and UDP transports) derive from CProtocol; the stacks
// derive from CProtocolStack and link their layers in their constructors with SetLayers.
//
// A stack is driven by one thread at a time (the comm thread for the serial stacks, the server
// thread that holds a TCP connection, the UDP thread); the framework itself has no locks.
#pragma once
#include <atomic>
#include <cstdint>

class CProtocol {
public:
    CProtocol() = default;
    CProtocol(const CProtocol&) = delete;
    CProtocol& operator=(const CProtocol&) = delete;
    virtual ~CProtocol() = default;

    // Stores both neighbours (null at the top or the bottom of a stack).
    virtual void SetLayers(CProtocol* pUpper, CProtocol* pLower)
    {
        m_pUpper = pUpper;
        m_pLower = pLower;
    }
    // Pulls available input from below and hands it up; nonzero while more input is waiting.
    // Layers that do not pull return 0.
    virtual int Poll(void) { return 0; }
    // A unit going down: the layer adds its framing and passes it on, or writes it to its driver.
    virtual int SendData(uint8_t* pData, uint32_t nLength) = 0;
    // A unit coming up: the layer strips its framing and hands the payload up, or executes it.
    virtual int ProcessData(uint8_t* pData, uint32_t nLength) = 0;

    // The access flag: 1 after construction. Only the Z40 layers use it (the data link's
    // restricted frame types, the application layer's login state). Atomic: a timer callback may
    // clear it while the stack's thread reads it.
    uint8_t GetAccess(void) const { return m_nAccess.load(); }
    void SetAccess(uint8_t nAccess) { m_nAccess.store(nAccess); }

protected:
    CProtocol* m_pUpper = nullptr;
    CProtocol* m_pLower = nullptr;
    std::atomic<uint8_t> m_nAccess{1};
};

class CProtocolStack {
public:
    CProtocolStack() = default;
    CProtocolStack(const CProtocolStack&) = delete;
    CProtocolStack& operator=(const CProtocolStack&) = delete;
    virtual ~CProtocolStack() = default;

    // One pull of the stack's transport; nonzero while more input is waiting (a stack whose
    // transport a network thread drives returns 1).
    virtual int Poll(void) = 0;
};
