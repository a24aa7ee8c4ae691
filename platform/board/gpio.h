// platform/board/gpio.h: the model of the GPIO controller (gpio_regs.h). A driven pin (TCR bit
// set) shows its OR bit; an undriven pin shows the level the host side gives it (low at power-on).
#pragma once
#include <cstdint>

#include "platform/board/gpio_regs.h"
#include "platform/board/word_device.h"

class CGpio : public CWordDevice {   // attached over gpio::kSize at gpio::kBase
public:
    CGpio() = default;
    // The level on the pin (pin 0..31): true = high.
    bool Level(int nPin) const { return (InputWord() & gpio::PinMask(nPin)) != 0; }
    // The level an outside circuit puts on an undriven pin.
    void SetExternal(int nPin, bool bHigh);
    void Reset(void);   // power-on: nothing driven, every register 0

protected:
    uint32_t ReadWord(uint32_t nOffset) override;
    void WriteWord(uint32_t nOffset, uint32_t nValue) override;

private:
    uint32_t InputWord() const { return (m_nOutput & m_nDriven) | (m_nExternal & ~m_nDriven); }

    uint32_t m_nOutput = 0, m_nDriven = 0, m_nOpenDrain = 0, m_nExternal = 0;
};
