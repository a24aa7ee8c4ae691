// platform/board/fpga_regs.h: the display FPGA's register window and the processor's DMA
// channel 0 registers (DCRs) that feed its dual-port frame memory.
#pragma once
#include <cstdint>

namespace fpga {
constexpr uint32_t kBase = 0xF0400000;
constexpr uint32_t kSize = 0x100;
constexpr uint32_t kControl = 0x0;     // bits 15..8 module type flags, bits 7..0 brightness
// Control[7:0]: how brightly the LEDs are driven, in percent of full (0 dark, 100 full): the
// driver writes the sign brightness (0..100) unscaled on every frame. A value above 100 drives
// them fully; gamma and refresh codes do not change it.
constexpr uint16_t kControlBrightness = 0x00FF;
constexpr uint8_t kFullBrightness = 100;
// The modules take few colour bits a pixel: the driver's flag of 1 to 3 bits (module type
// 0x10), also set for a first display section of fewer than 6.
constexpr uint16_t kControlFewBits = 0x1000;
constexpr uint8_t kFewBitsDepth = 3;           // how the logic then reads each pixel's byte
constexpr uint32_t kWidth = 0x2;
constexpr uint32_t kHeight = 0x4;
constexpr uint32_t kGamma = 0x6;
constexpr uint32_t kMemoryMap = 0x8;   // high byte echoes control's high byte; low byte the map
constexpr uint32_t kRevision = 0xE;    // bits 15..8 refresh code, bits 3..0 logic revision
constexpr uint32_t kFrameMemorySize = 96 * 1024;
constexpr uint32_t kStagingBusBase = 0x00F00000;   // the firmware's DMA staging region
}  // namespace fpga

namespace dma {
constexpr uint32_t kDcrBase = 0x100;
constexpr uint32_t kDcrCount = 0x21;
constexpr uint32_t kDcrControl = 0x100;
constexpr uint32_t kDcrTransferCount = 0x101;   // in 16-bit units
constexpr uint32_t kDcrSource = 0x103;
constexpr uint32_t kDcrStatus = 0x120;          // writing 1 clears a bit
constexpr uint32_t kControlEnable = 0x80000000;
constexpr uint32_t kStatusTerminalCount0 = 0x80000000;
}  // namespace dma
