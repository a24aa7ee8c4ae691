// display/MemoryMap.h: the FPGA frame-memory layouts ("memory maps") that the loaded logic
// expects. The driver reorders each row-major frame into its map in the staging region, from
// where DMA channel 0 moves it to the FPGA's frame memory.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest height or width a layout takes.
constexpr int kMemoryMapMaxSide = 4096;

// The layout of nMap for an h x w image: how many bytes it adds to a transfer, how far it moves
// the write position, and how many bytes of the staging region it touches (map 13 interleaves
// in place: it touches its count or more and does not advance). All 0 for a geometry out of
// range (h or w outside 1..kMemoryMapMaxSide, bytes per pixel outside 1..4) and for maps 6..9.
// Maps 1..13 carry one byte per pixel; the plain maps (0 and above 13) bytes per pixel.
struct SMemoryMapSize {
    uint32_t m_nCount = 0;
    uint32_t m_nAdvance = 0;
    uint32_t m_nExtent = 0;
};
[[nodiscard]] SMemoryMapSize MemoryMapSize(uint8_t nMap, int nHeight, int nWidth, uint8_t nBytesPerPixel);

// Writes the h x w image pPixels (one byte per pixel; bytes-per-pixel bytes for the plain maps)
// in layout nMap into pOut. Rows past the image's last row read as zero.
// Returns 1 and fills *pSize, or 0 (nothing written) when the layout's extent exceeds nCapacity
// or the geometry is out of range (h, w not in 1..kMemoryMapMaxSide).
[[nodiscard]] int MemoryMapCopy(uint8_t nMap, const uint8_t* pPixels, int nHeight, int nWidth,
                                uint8_t nBytesPerPixel, uint8_t* pOut, size_t nCapacity,
                                SMemoryMapSize* pSize);
