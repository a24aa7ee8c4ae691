// platform/board/fpga_maps.cpp: the display logic's frame-memory layouts, read pixel by pixel.
#include "platform/board/fpga_maps.h"

#include <cstring>

namespace {

constexpr int64_t kNotCarried = -1;
constexpr int kMaxBytesPerPixel = 4;

// Banded maps: rows per band, whether a partial last band is sent, the band count up to which
// an odd count is made even, and whether the bands are interleaved by byte pairs (else: every
// even band's byte, then every odd band's).
struct SBands {
    int m_nRows;
    bool m_bPartial;
    int m_nEvenUpTo;
    bool m_bPairs;
};

bool BandsOf(uint8_t nMap, SBands* pBands)
{
    switch (nMap) {
    case 1: *pBands = {8, false, 15, true}; return true;
    case 2: *pBands = {4, true, 0, true}; return true;
    case 3: *pBands = {16, false, 7, true}; return true;
    case 4: *pBands = {24, false, 7, true}; return true;
    case 5: *pBands = {7, false, 15, false}; return true;
    case 10: *pBands = {32, false, 7, true}; return true;
    default: return false;
    }
}

// Where the logic of map nMap finds pixel (r, c) of an h x w image: its frame-memory offset.
struct SGeometry {
    int m_nHeight;
    int m_nWidth;
};

int64_t BandedOffset(const SBands& bands, const SGeometry& g, int r, int c)
{
    int nBands = bands.m_bPartial ? (g.m_nHeight + bands.m_nRows - 1) / bands.m_nRows : g.m_nHeight / bands.m_nRows;
    if ((nBands % 2) != 0 && nBands <= bands.m_nEvenUpTo)
        ++nBands;
    const int b = r / bands.m_nRows;
    if (b >= nBands)
        return kNotCarried;
    const int64_t p = int64_t(r % bands.m_nRows) * g.m_nWidth + c;   // byte within the band
    if (bands.m_bPairs)
        return (p / 2) * 2 * nBands + (p % 2) * nBands + b;
    const int nEvenBands = (nBands + 1) / 2;
    return p * nBands + ((b % 2) == 0 ? b / 2 : nEvenBands + b / 2);
}

constexpr int kColumnRows = 8;        // map 11: rows of a column, each byte followed by a zero
constexpr int kColumnBand = 16;       // map 12: rows of a band within a column
constexpr int kPairBandRows = 8;      // map 13: rows of each band of a pair
constexpr int kGroupColumns = 8;      // map 13: columns of a group
constexpr int kGroupBytes = 128;

int64_t MappedOffset(uint8_t nMap, const SGeometry& g, int r, int c)
{
    SBands bands;
    if (BandsOf(nMap, &bands))
        return BandedOffset(bands, g, r, c);
    if (nMap == 11 && (g.m_nHeight == 7 || g.m_nHeight == 8))
        return int64_t(c) * 2 * kColumnRows + 2 * r;
    if (nMap == 11 || nMap == 12) {
        const int nBands = (g.m_nHeight + kColumnBand - 1) / kColumnBand;
        const int nPair = (r % kColumnBand) / 2;
        return int64_t(c) * kColumnBand * nBands + nPair * 2 * nBands + (r / kColumnBand) * 2 + r % 2;
    }
    if (nMap == 13) {
        const int nBand = r / kPairBandRows;
        return int64_t(nBand / 2) * 2 * kPairBandRows * g.m_nWidth + kGroupBytes * (c / kGroupColumns) +
               2 * kPairBandRows * (r % kPairBandRows) + 2 * (c % kGroupColumns) + nBand % 2;
    }
    return kNotCarried;   // maps 6..9 carry no image
}

}  // namespace

int FpgaRebuildImage(uint8_t nMap, const uint8_t* pFrame, size_t nFrameSize, int h, int w, uint8_t nBytesPerPixel,
                     uint8_t* pPixels)
{
    if (pFrame == nullptr || pPixels == nullptr || h < 1 || w < 1 || h > fpga::kMaxSide || w > fpga::kMaxSide ||
        nBytesPerPixel < 1 || nBytesPerPixel > kMaxBytesPerPixel)
        return 0;
    if (FpgaIsPlainMap(nMap)) {
        const size_t nBytes = size_t(h) * size_t(w) * nBytesPerPixel;
        if (nBytes > nFrameSize)
            return 0;
        std::memcpy(pPixels, pFrame, nBytes);
        return 1;
    }
    const SGeometry g{h, w};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int64_t o = MappedOffset(nMap, g, r, c);
            if (o >= int64_t(nFrameSize))
                return 0;
        }
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int64_t o = MappedOffset(nMap, g, r, c);
            pPixels[size_t(r) * size_t(w) + size_t(c)] = o == kNotCarried ? 0 : pFrame[o];
        }
    return 1;
}
