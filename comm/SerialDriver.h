// The abstract serial-port driver and its byte ring. CJ4SerialDriver (the UARTs) builds on them;
// the serial byte transport of each serial stack reads and writes through a CSerialDriver.
//
// CRingBuffer holds at most kRingMaxBytes: its count and indices are 16 bits wide, so a larger
// request is cut to that size instead of letting the count wrap over unread bytes.
//
// Calling context: a ring is shared by one thread and one interrupt handler; the thread side
// runs with external interrupts disabled (the driver's WriteChar and ReadChar do that).
#pragma once
#include <cstdint>

constexpr uint32_t kRingMaxBytes = 65535;

class CRingBuffer {
public:
    // Takes nSize bytes (at most kRingMaxBytes) from the heap; Size() is 0 when that failed.
    explicit CRingBuffer(uint32_t nSize);
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;
    virtual ~CRingBuffer();

    // Returns 1, or 0 when the ring is full (the byte is dropped, the ring unchanged).
    int Put(uint8_t c);
    // Returns 1 and the oldest byte, or 0 when the ring is empty.
    int Get(uint8_t* pc);
    void Flush(void) { m_nCount = m_nWrite = m_nRead = 0; }

    uint16_t Count(void) const { return m_nCount; }
    uint32_t Size(void) const { return m_nSize; }
    uint16_t WriteIndex(void) const { return m_nWrite; }
    uint16_t ReadIndex(void) const { return m_nRead; }

private:
    uint16_t m_nCount = 0;
    uint16_t m_nWrite = 0;
    uint16_t m_nRead = 0;
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_nSize = 0;
};

class CSerialDriver {
public:
    CSerialDriver() = default;
    CSerialDriver(const CSerialDriver&) = delete;
    CSerialDriver& operator=(const CSerialDriver&) = delete;
    virtual ~CSerialDriver();

    // Queues one byte for sending; returns 1 (a byte that finds the ring full is dropped).
    virtual int WriteChar(uint8_t c) = 0;
    // Takes one received byte into *pc, or stores -1 when none waits. Returns 1 while further
    // bytes remain after the one taken, else 0.
    virtual int ReadChar(int* pc) = 0;
    // Creates the rings of nRingSize bytes and opens the port. Returns 1, or 0 when the rings or
    // the port could not be set up.
    virtual int Initialize(int nPort, int nBaud, int nDataBits, int nFlags, int nRingSize) = 0;

    // The receive ring's free bytes and size (0 before Initialize).
    uint32_t GetRxFree(void) const;
    uint32_t GetRxSize(void) const;
    // Empties both rings.
    void FlushBuffers(void);

protected:
    // Replaces both rings by rings of nSize bytes; returns 1, or 0 when the heap had no room.
    [[nodiscard]] int CreateRings(uint32_t nSize);

    CRingBuffer* m_pTxRing = nullptr;
    CRingBuffer* m_pRxRing = nullptr;
};
