// platform/board/board_regs.h: the board's own register block on chip select 3, with the data
// sheet's names. The firmware's serial driver, the boot monitor and the model all include it.
// Registers are 32-bit words; the chip-select-3 output latch is the 16 bits at offset 0.
#pragma once
#include <cstdint>
namespace boardregs {
constexpr uint32_t kBase = 0xF0200000;
constexpr uint32_t kSize = 0x10;            // four words
constexpr uint32_t kCs3Latch = 0x00;        // 16-bit output latch [15:0], read back as written

constexpr uint16_t kCs3ModemControl = 0x0080;       // the modem's control line (reset pulse)
constexpr uint16_t kCs3LineDriverEnable = 0x0100;   // enables the two-wire serial line driver

// The 16 bits at offset 4: [12:9] the display module type strapped on the board.
constexpr uint32_t kModuleType = 0x04;
constexpr uint32_t kModuleTypeShift = 9;
constexpr uint16_t kModuleTypeBits = 0x0F;          // [12:9], shifted down
}  // namespace boardregs
