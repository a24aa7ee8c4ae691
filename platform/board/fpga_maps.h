// platform/board/fpga_maps.h: how the display logic reads its dual-port frame memory: for each
// memory map the logic can report, where the pixel of a row and column lies. The frame viewer
// and the tests rebuild the sign image with it, so they see what the LEDs would show.
//
// Written from the logic's side, independently of the firmware's reordering, so a test that
// sends an image through the driver and rebuilds it here checks one against the other.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fpga {
constexpr int kMaxSide = 4096;   // the largest height or width the logic takes
}

// The plain maps (0 and above 13) carry whole pixels; the others reorder one byte a pixel.
inline bool FpgaIsPlainMap(uint8_t nMap) { return nMap == 0 || nMap > 13; }

// Rebuilds the h x w image (row-major; nBytesPerPixel bytes a pixel for the plain maps 0 and
// above 13, one byte a pixel for maps 1..13) from frame memory pFrame of nFrameSize bytes laid
// out in map nMap. Pixels the layout does not carry (maps 6..9; rows a banded map leaves out)
// read as 0. Returns 1, or 0 (pPixels untouched) when a carried pixel lies past nFrameSize or
// the geometry is out of range (h, w outside 1..fpga::kMaxSide, bytes per pixel outside 1..4).
[[nodiscard]] int FpgaRebuildImage(uint8_t nMap, const uint8_t* pFrame, size_t nFrameSize, int nHeight,
                                   int nWidth, uint8_t nBytesPerPixel, uint8_t* pPixels);
