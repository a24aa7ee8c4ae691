// platform/board/gpio_regs.h: the processor's GPIO controller, with the data sheet's names. Pins
// are numbered as the PowerPC numbers bits: pin 0 is the most significant bit of each register.
// The boot monitor's pin calls and the model both include it.
#pragma once
#include <cstdint>
namespace gpio {
constexpr uint32_t kBase = 0xEF600700;
constexpr uint32_t kSize = 0x20;
constexpr uint32_t kOr = 0x00;    // output value of each pin
constexpr uint32_t kTcr = 0x04;   // tri-state control: 1 = the pin is driven from OR
constexpr uint32_t kOdr = 0x18;   // open drain (stored, not modelled)
constexpr uint32_t kIr = 0x1C;    // input: the level on each pin, read only
constexpr int kPort = 0;        // the processor has one GPIO port, numbered 0
constexpr int kPinCount = 32;
constexpr uint32_t PinMask(int nPin) { return 0x80000000u >> nPin; }
constexpr bool ValidPin(int nPort, int nPin) { return nPort == kPort && nPin >= 0 && nPin < kPinCount; }
}  // namespace gpio
