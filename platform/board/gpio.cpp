// platform/board/gpio.cpp: the GPIO controller model (see gpio.h).
#include "platform/board/gpio.h"

// Holds the pin registers behind word reads and writes, and each pin's outside level apart from
// them. SetExternal records that level even while the pin is driven; InputWord shows it once the
// driven bit clears. nPin must be 0 to 31.
void CGpio::SetExternal(int nPin, bool bHigh)
{
    if (bHigh)
        m_nExternal |= gpio::PinMask(nPin);
    else
        m_nExternal &= ~gpio::PinMask(nPin);
}

void CGpio::Reset(void) { m_nOutput = m_nDriven = m_nOpenDrain = m_nExternal = 0; }

uint32_t CGpio::ReadWord(uint32_t nOffset)
{
    switch (nOffset) {
    case gpio::kOr: return m_nOutput;
    case gpio::kTcr: return m_nDriven;
    case gpio::kOdr: return m_nOpenDrain;
    case gpio::kIr: return InputWord();
    default: return 0;   // reserved words of the window
    }
}

void CGpio::WriteWord(uint32_t nOffset, uint32_t nValue)
{
    switch (nOffset) {
    case gpio::kOr: m_nOutput = nValue; break;
    case gpio::kTcr: m_nDriven = nValue; break;
    case gpio::kOdr: m_nOpenDrain = nValue; break;
    default: break;   // IR is read only
    }
}
