// platform/host/frame_png.h: writes the sign image as a PNG a person can look at: each LED a
// round-ish amber dot on black, scaled up. The file is written under a temporary name and
// renamed, so a reader never sees half a file.
#pragma once
#include <cstdint>

// Pixels in LED cells of this many image pixels a side.
constexpr int kFramePngCell = 4;

// pPixels: h x w row-major LED intensities (0 off .. 255 full). Returns 1, or 0 when the
// geometry is out of range or the file cannot be written (nothing is left at pPath then).
[[nodiscard]] int WriteFramePng(const char* pPath, const uint8_t* pPixels, int nHeight, int nWidth);
