// platform/host/frame_png.h: writes the sign image as a PNG a person can look at: each LED a
// round-ish dot of its colour on black, scaled up. The file is written under a temporary name
// and renamed, so a reader never sees half a file.
#pragma once

#include "platform/board/fpga.h"

// Image pixels a side of one LED's cell; the dot leaves the cell's last row and column black.
constexpr int kFramePngCell = 5;

// Returns 1, or 0 when the image is empty or larger than fpga::kMaxSide a side, or the file
// cannot be written (nothing is left at pPath or its temporary name then).
[[nodiscard]] int WriteFramePng(const char* pPath, const SFpgaImage& image);
