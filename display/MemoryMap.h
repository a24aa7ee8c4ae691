// display/MemoryMap.h: the FPGA frame-memory layouts ("memory maps") that the loaded logic
// expects, and their inverse. The driver reorders each row-major frame into its map in the
// staging region; the simulated FPGA and the tests rebuild the sign image from frame memory.
#pragma once
#include <cstddef>
#include <cstdint>

// The layout of nMap for an h x w image: how many bytes it adds to a transfer, how far it moves
// the write position, and how many bytes of the staging region it touches (map 13 interleaves
// in place and touches more than it advances).
// The largest height or width a layout takes.
constexpr int kMemoryMapMaxSide = 4096;

struct SMemoryMapSize {
    uint32_t m_nCount = 0;
    uint32_t m_nAdvance = 0;
    uint32_t m_nExtent = 0;
};
SMemoryMapSize MemoryMapSize(uint8_t nMap, int nHeight, int nWidth, uint8_t nBytesPerPixel);

// Writes the h x w image pPixels (one byte per pixel; bytes-per-pixel bytes for the plain maps)
// in layout nMap into pOut. Rows past the image's last row read as zero.
// Returns 1 and fills *pSize, or 0 (nothing written) when the layout's extent exceeds nCapacity
// or the geometry is out of range (h, w not in 1..kMemoryMapMaxSide).
[[nodiscard]] int MemoryMapCopy(uint8_t nMap, const uint8_t* pPixels, int nHeight, int nWidth,
                                uint8_t nBytesPerPixel, uint8_t* pOut, size_t nCapacity,
                                SMemoryMapSize* pSize);

// The inverse: rebuilds the h x w image pPixels from frame memory pFrame of nFrameSize bytes laid
// out in map nMap. Pixels the layout does not carry (maps 6..9) are left as they are.
// Returns 1, or 0 when the layout's extent exceeds nFrameSize or the geometry is out of range.
[[nodiscard]] int MemoryMapRebuild(uint8_t nMap, const uint8_t* pFrame, size_t nFrameSize,
                                   int nHeight, int nWidth, uint8_t nBytesPerPixel,
                                   uint8_t* pPixels);
