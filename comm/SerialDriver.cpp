// The byte ring and the abstract serial driver (see SerialDriver.h).
#include "comm/SerialDriver.h"

#include <algorithm>
#include <new>

// Provides the fixed-size byte queue and the receive and transmit pair a serial driver keeps. Put
// and Get share a count that alone tells full from empty, since the two indices are equal in both
// states. CreateRings must succeed before bytes can flow; until then the receive figures are 0 and
// FlushBuffers does nothing.
CRingBuffer::CRingBuffer(uint32_t nSize)
{
    const uint32_t nBytes = std::min(nSize, kRingMaxBytes);
    if (nBytes == 0)
        return;
    m_pBuffer = new (std::nothrow) uint8_t[nBytes];
    if (m_pBuffer != nullptr)
        m_nSize = nBytes;
}

CRingBuffer::~CRingBuffer() { delete[] m_pBuffer; }

int CRingBuffer::Put(uint8_t c)
{
    // A ring without a buffer has size 0, so 0 >= 0 refuses the byte before the null pointer is
    // used.
    if (m_nCount >= m_nSize)
        return 0;
    m_pBuffer[m_nWrite] = c;
    ++m_nCount;
    // With 4 bytes, index 3 is followed by 0.
    m_nWrite = uint16_t(m_nWrite + 1u == m_nSize ? 0u : m_nWrite + 1u);
    return 1;
}

int CRingBuffer::Get(uint8_t* pc)
{
    if (m_nCount == 0)
        return 0;
    *pc = m_pBuffer[m_nRead];
    --m_nCount;
    m_nRead = uint16_t(m_nRead + 1u == m_nSize ? 0u : m_nRead + 1u);
    return 1;
}

CSerialDriver::~CSerialDriver()
{
    delete m_pTxRing;
    delete m_pRxRing;
}

uint32_t CSerialDriver::GetRxFree(void) const
{
    return m_pRxRing != nullptr ? m_pRxRing->Size() - m_pRxRing->Count() : 0;
}

uint32_t CSerialDriver::GetRxSize(void) const { return m_pRxRing != nullptr ? m_pRxRing->Size() : 0; }

void CSerialDriver::FlushBuffers(void)
{
    if (m_pTxRing != nullptr)
        m_pTxRing->Flush();
    if (m_pRxRing != nullptr)
        m_pRxRing->Flush();
}

int CSerialDriver::CreateRings(uint32_t nSize)
{
    delete m_pTxRing;
    delete m_pRxRing;
    m_pTxRing = new (std::nothrow) CRingBuffer(nSize);
    m_pRxRing = new (std::nothrow) CRingBuffer(nSize);
    // A ring object can exist without its buffer, hence the size checks; on failure both go, so
    // there is never just one.
    if (m_pTxRing != nullptr && m_pRxRing != nullptr && m_pTxRing->Size() > 0 && m_pRxRing->Size() > 0)
        return 1;
    delete m_pTxRing;
    delete m_pRxRing;
    m_pTxRing = m_pRxRing = nullptr;
    return 0;
}
