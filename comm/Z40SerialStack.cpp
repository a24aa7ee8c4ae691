// The serial Z40 stack and the serial byte transport (see Z40SerialStack.h).
#include "comm/Z40SerialStack.h"

#include "comm/J4SerialDriver.h"
#include "comm/SerialDriver.h"

CZ40SerialStack g_Z40SerialStack;

int CZ40SerialProtocol::Poll(void)
{
    if (m_pDriver == nullptr)
        return 0;
    int c = -1;
    const int nMore = m_pDriver->ReadChar(&c);
    if (c >= 0 && m_pUpper != nullptr) {
        uint8_t nByte = uint8_t(c);
        (void)m_pUpper->ProcessData(&nByte, 1);
    }
    return nMore;
}

int CZ40SerialProtocol::SendData(uint8_t* pData, uint32_t nLength)
{
    if (m_pDriver == nullptr || nLength == 0)
        return 0;
    for (uint32_t i = 0; i < nLength; ++i)
        (void)m_pDriver->WriteChar(pData[i]);
    return int(nLength);
}

int CZ40SerialProtocol::ProcessData(uint8_t*, uint32_t) { return -1; }

CZ40SerialStack::CZ40SerialStack()
{
    m_Transport.SetLayers(&m_DataLink, nullptr);
    m_DataLink.SetLayers(&m_AppLayer, &m_Transport);
    m_DataLink.Configure(1, 1, false, false);
    m_AppLayer.SetLayers(nullptr, &m_DataLink);
}

int CZ40SerialStack::Poll(void) { return m_Transport.Poll() != 0 ? 1 : 0; }

void CZ40SerialStack::ConfigureDriver(CSerialDriver* pDriver)
{
    m_Transport.SetDriver(pDriver);
    // Only a UART has a rate to change; another driver (a test's) keeps the link's frame answered.
    m_DataLink.SetSerialDriver(dynamic_cast<CJ4SerialDriver*>(pDriver));
}

