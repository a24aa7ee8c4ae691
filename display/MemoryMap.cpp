// display/MemoryMap.cpp: the FPGA frame-memory layouts. Each layout is one walk in frame-memory
// order that names, for every byte, the image byte it carries (or none: a zero), so the staging
// region is written front to back and every source byte is read once.
#include "display/MemoryMap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kZero = -1;              // frame-memory byte that carries no image byte
constexpr int kColumnGroup = 8;            // map 13: columns per group
constexpr uint32_t kGroupBytes = 128;      // map 13: bytes of one column group
constexpr int kBandRows13 = 8;
constexpr int kBandRows12 = 16;            // maps 11, 12: rows per column band
constexpr int kRows11 = 8;

// The banded maps: rows per band, whether a partial last band counts, the band count up to
// which an odd count is raised to even, and whether bands alternate by byte pairs or by parity.
struct SBandMap {
    int m_nRows;
    bool m_bPartialBand;
    int m_nEvenUpTo;
    bool m_bPairs;
};

bool BandMapOf(uint8_t nMap, SBandMap* pBand)
{
    switch (nMap) {
    case 1: *pBand = {8, false, 15, true}; return true;
    case 2: *pBand = {4, true, 0, true}; return true;
    case 3: *pBand = {16, false, 7, true}; return true;
    case 4: *pBand = {24, false, 7, true}; return true;
    case 5: *pBand = {7, false, 15, false}; return true;
    case 10: *pBand = {32, false, 7, true}; return true;
    default: return false;
    }
}

int BandCount(const SBandMap& band, int nHeight)
{
    int nBands = band.m_bPartialBand ? (nHeight + band.m_nRows - 1) / band.m_nRows
                                     : nHeight / band.m_nRows;
    if ((nBands & 1) && nBands <= band.m_nEvenUpTo)
        ++nBands;
    return nBands;
}

bool IsColumnMap11(uint8_t nMap, int nHeight) { return nMap == 11 && (nHeight == 7 || nHeight == 8); }
bool IsColumnMap12(uint8_t nMap, int nHeight) { return nMap == 12 || (nMap == 11 && !IsColumnMap11(nMap, nHeight)); }
bool IsPlainMap(uint8_t nMap) { return nMap == 0 || nMap > 13; }

// Visits every frame-memory byte of the layout as f(offset, source index or kZero).
template <typename F>
void WalkLayout(uint8_t nMap, int h, int w, F f)
{
    const auto Source = [h, w](int nRow, int nColumn) -> int32_t {
        return nRow < h ? int32_t(nRow * w + nColumn) : kZero;
    };
    SBandMap band;
    if (BandMapOf(nMap, &band)) {
        const int nBands = BandCount(band, h);
        const int nBandBytes = band.m_nRows * w;
        // Row and column of band byte p, stepped along with p (no division per byte).
        int nRow = 0, nColumn = 0;
        const auto Step = [&]() {
            if (++nColumn == w) {
                nColumn = 0;
                ++nRow;
            }
        };
        uint32_t o = 0;
        if (band.m_bPairs) {
            for (int p = 0; p < nBandBytes; p += 2)
                for (int nHalf = 0; nHalf < 2; ++nHalf) {
                    for (int b = 0; b < nBands; ++b)
                        f(o++, Source(b * band.m_nRows + nRow, nColumn));
                    Step();
                }
        } else {
            for (int p = 0; p < nBandBytes; ++p) {
                for (int nParity = 0; nParity < 2; ++nParity)
                    for (int b = nParity; b < nBands; b += 2)
                        f(o++, Source(b * band.m_nRows + nRow, nColumn));
                Step();
            }
        }
    } else if (IsColumnMap11(nMap, h)) {
        uint32_t o = 0;
        for (int c = 0; c < w; ++c)
            for (int r = 0; r < kRows11; ++r) {
                f(o++, Source(r, c));
                f(o++, kZero);
            }
    } else if (IsColumnMap12(nMap, h)) {
        const int nBands = (h + kBandRows12 - 1) / kBandRows12;
        uint32_t o = 0;
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < kBandRows12 / 2; ++k)
                for (int b = 0; b < nBands; ++b) {
                    f(o++, Source(kBandRows12 * b + 2 * k, c));
                    f(o++, Source(kBandRows12 * b + 2 * k + 1, c));
                }
    } else if (nMap == 13) {
        const int nBands = (h + kBandRows13 - 1) / kBandRows13;
        const int nPairs = (nBands + 1) / 2;   // an odd last band pairs with a row-less one: zeros
        for (int j = 0; j < nPairs; ++j) {
            const uint32_t nArea = uint32_t(2 * kBandRows13 * j * w);
            for (int nHalf = 0; nHalf < 2; ++nHalf)
                for (int r = 0; r < kBandRows13; ++r)
                    for (int c = 0; c < w; ++c) {
                        const uint32_t o = nArea + kGroupBytes * uint32_t(c / kColumnGroup) +
                                           uint32_t(2 * kBandRows13 * r + 2 * (c % kColumnGroup) + nHalf);
                        f(o, Source((2 * j + nHalf) * kBandRows13 + r, c));
                    }
        }
    }
    // The plain maps are a copy (MemoryMapCopy); maps 6..9 carry nothing.
}

bool GeometryOk(int nHeight, int nWidth, uint8_t nBytesPerPixel)
{
    return nHeight >= 1 && nHeight <= kMemoryMapMaxSide && nWidth >= 1 && nWidth <= kMemoryMapMaxSide &&
           nBytesPerPixel >= 1 && nBytesPerPixel <= 4;
}

}  // namespace

SMemoryMapSize MemoryMapSize(uint8_t nMap, int h, int w, uint8_t nBytesPerPixel)
{
    SMemoryMapSize size;
    if (!GeometryOk(h, w, nBytesPerPixel))
        return size;
    const uint32_t nWidth = uint32_t(w);
    SBandMap band;
    if (BandMapOf(nMap, &band)) {
        size.m_nCount = uint32_t(BandCount(band, h) * band.m_nRows) * nWidth;
    } else if (IsColumnMap11(nMap, h)) {
        size.m_nCount = 2 * kRows11 * nWidth;
    } else if (IsColumnMap12(nMap, h)) {
        size.m_nCount = uint32_t((h + kBandRows12 - 1) / kBandRows12) * kBandRows12 * nWidth;
    } else if (nMap == 13) {
        const uint32_t nPairs = uint32_t((h + 2 * kBandRows13 - 1) / (2 * kBandRows13));
        const uint32_t nGroups = (nWidth + kColumnGroup - 1) / kColumnGroup;
        size.m_nCount = 2 * kBandRows13 * nWidth * nPairs;
        // A last column group narrower than 8 still spans its 128 bytes; the layout interleaves
        // in place and leaves the write position where it was.
        size.m_nExtent = std::max(size.m_nCount, 2 * kBandRows13 * nWidth * (nPairs - 1) + kGroupBytes * nGroups);
        return size;
    } else if (IsPlainMap(nMap)) {
        size.m_nCount = uint32_t(h) * nWidth * nBytesPerPixel;
    }
    size.m_nAdvance = size.m_nCount;
    size.m_nExtent = size.m_nCount;
    return size;
}

int MemoryMapCopy(uint8_t nMap, const uint8_t* pPixels, int h, int w, uint8_t nBytesPerPixel,
                  uint8_t* pOut, size_t nCapacity, SMemoryMapSize* pSize)
{
    if (pPixels == nullptr || pOut == nullptr || !GeometryOk(h, w, nBytesPerPixel))
        return 0;
    const SMemoryMapSize size = MemoryMapSize(nMap, h, w, nBytesPerPixel);
    if (size.m_nExtent > nCapacity)
        return 0;
    if (IsPlainMap(nMap))
        std::memcpy(pOut, pPixels, size.m_nCount);
    else
        WalkLayout(nMap, h, w, [&](uint32_t o, int32_t s) { pOut[o] = s == kZero ? 0 : pPixels[s]; });
    if (pSize != nullptr)
        *pSize = size;
    return 1;
}
