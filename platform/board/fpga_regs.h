// platform/board/fpga_regs.h: the display FPGA's register window and the processor's DMA
// channel 0 registers (DCRs) that feed its dual-port frame memory. The firmware's display driver
// and the FPGA model both include it, so they cannot disagree. The window's registers are 16 bits
// wide and big-endian: the byte at offset + 1 is a register's low byte.
#pragma once
#include <cstdint>

namespace fpga {
constexpr uint32_t kBase = 0xF0400000;
constexpr uint32_t kSize = 0x100;

constexpr uint32_t kControl = 0x0;                // [15:8] module type, [7:0] brightness
constexpr uint32_t kControlTypeShift = 8;
// Control[7:0]: how brightly the LEDs are driven, in percent of full (0 dark, 100 full): the
// driver writes the sign brightness (0..100) unscaled on every frame. A value above 100 drives
// them fully; gamma and refresh codes do not change it.
constexpr uint16_t kControlBrightness = 0x00FF;
constexpr uint8_t kFullBrightness = 100;
// Module type bit 4 (control[12]): the modules take 1 to 3 colour bits a pixel; the driver also
// sets it for a first display section of fewer than 6.
constexpr uint8_t kTypeFewBits = 0x10;
constexpr uint16_t kControlFewBits = uint16_t(kTypeFewBits << kControlTypeShift);
constexpr uint8_t kFewBitsDepth = 3;              // how the logic then reads each pixel's byte

// The sign's geometry; with display sections, [7:0] the first section's side - 1 and [15:8]
// the second's.
constexpr uint32_t kWidth = 0x2;
constexpr uint32_t kHeight = 0x4;
constexpr uint32_t kGamma = 0x6;                  // the gamma code

// Read-only. [15:8] echoes control[15:8]; [7:0] the logic's memory map, whose nibbles are the
// display sections' maps: [3:0] the first's, [7:4] the second's.
constexpr uint32_t kMemoryMap = 0x8;
constexpr uint32_t kMemoryMapByte = kMemoryMap + 1;   // [7:0] alone: the whole sign's map
constexpr uint8_t kMapSection = 0x0F;                 // one section's nibble
constexpr uint32_t kMapSecondShift = 4;

// Read-only. [15:8] the refresh code, [3:0] the logic's revision.
constexpr uint32_t kRevision = 0xE;
constexpr uint32_t kRevisionRefreshShift = 8;
constexpr uint16_t kRevisionLogic = 0x000F;

constexpr uint32_t kFrameMemorySize = 96 * 1024;
constexpr uint32_t kStagingBusBase = 0x00F00000;   // the firmware's DMA staging region
}  // namespace fpga

namespace dma {
constexpr uint32_t kDcrBase = 0x100;
constexpr uint32_t kDcrCount = 0x21;
constexpr uint32_t kDcrControl = 0x100;         // channel 0's control
constexpr uint32_t kDcrTransferCount = 0x101;   // in 16-bit units
constexpr uint32_t kDcrSource = 0x103;
constexpr uint32_t kDcrStatus = 0x120;          // every channel's status; writing 1 clears a bit
constexpr uint32_t kControlEnable = 0x80000000;   // control[31]: the channel runs
// The frame transfer: enabled, 16-bit transfers (control[27:26] = 01), the rest of the channel's
// mode as the FPGA's port takes it.
constexpr uint32_t kControlFrameTransfer = 0x878827E0;
constexpr uint32_t kStatusTerminalCount0 = 0x80000000;   // status[31]: channel 0 reached its count
// Channel 0's bit of each four-bit status field (status[31], [27], [23], ... [7]).
constexpr uint32_t kStatusChannel0 = 0x88888880;
}  // namespace dma
