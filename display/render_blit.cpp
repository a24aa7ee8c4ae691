// display/render_blit.cpp: the blits: copy with depth conversion and the transparent key, fill
// and invert, copy through a tiled one-bit mask, and the in-place shift of the travelling effects.
// Same-depth opaque copies and moves go row by row; conversions, transparency, inversion and
// masks go pixel by pixel.
#include <cstring>

#include "platform/base/byte_order.h"
#include "display/Render.h"
#include "display/render_internal.h"

using render::CRect;

namespace {

// How a source pixel becomes a destination pixel in BitBltIt.
enum EConversion : uint8_t {
    kNoDrawing,
    kUnchanged,      // the value itself (a one-byte destination takes its low byte)
    kLowTo6,         // 1-3 -> 6
    k8To6,
    k15To6,
    kLowTo8,
    k6To8,
    k15To8,
    kLowTo15,
    k6To15,
    k8To15,
};

bool IsLowDepth(uint8_t nDepth)
{
    return nDepth >= 1 && nDepth <= 3;
}

EConversion ConversionOf(uint8_t nDst, uint8_t nSrc)
{
    switch (nDst) {
    case 1:
    case 2:
    case 3:
        return IsLowDepth(nSrc) ? kUnchanged : kNoDrawing;
    case 6:
        return IsLowDepth(nSrc) ? kLowTo6 : nSrc == 8 ? k8To6 : nSrc == 15 ? k15To6 : kUnchanged;
    case 8:
        return IsLowDepth(nSrc) ? kLowTo8 : nSrc == 6 ? k6To8 : nSrc == 8 ? kUnchanged : nSrc == 15 ? k15To8 : kNoDrawing;
    case 15:
        return IsLowDepth(nSrc) ? kLowTo15 : nSrc == 6 ? k6To15 : nSrc == 8 ? k8To15 : nSrc == 15 ? kUnchanged : kNoDrawing;
    case 24:
        return nSrc == 24 ? kUnchanged : kNoDrawing;
    default:
        return kNoDrawing;
    }
}

// Bit 0 of a low-depth pixel is red, bit 1 green, bit 2 blue.
constexpr uint32_t kRed = 0x01, kGreen = 0x02, kBlue = 0x04;

uint32_t Convert(EConversion eConversion, uint32_t s)
{
    switch (eConversion) {
    case kLowTo6: return (s & kRed) ? 0x3F : 0;
    case k8To6: return (s >> 2) & 0x3C;
    case k15To6: return ((s >> 9) & 0x3E) | (s >> 15);
    case kLowTo8: return ((s & kRed) ? 0xF0 : 0) | ((s & kGreen) ? 0x0F : 0);
    case k6To8: return (s & 0x3C) << 2;
    case k15To8: return ((s >> 7) & 0xF0) | ((s >> 6) & 0x0F);
    case kLowTo15: return ((s & kRed) ? 0xFC00 : 0) | ((s & kGreen) ? 0x03E0 : 0) | ((s & kBlue) ? 0x001F : 0);
    case k6To15: return ((s & 0x3E) << 9) | ((s & 1) ? 0x8000 : 0);
    case k8To15: return ((s & 0xF0) << 7) | ((s & 0x0F) << 6);
    default: return s;
    }
}

// Whether a source pixel is left out in transparent mode.
bool IsTransparentPixel(const uint8_t* pSource, unsigned nSourceBytes, uint8_t nDstDepth, uint16_t nKey)
{
    if (nSourceBytes == 1)
        return nDstDepth == render::kDepth15 ? pSource[0] == nKey : pSource[0] == render::kTransparentRaw8;
    // Multi-byte pixels compare their first two stored bytes, first byte high: with the key
    // 0x2104 that is the transparent raw pixel 0x0421 stored low byte first.
    return GetBe16(pSource) == nKey;
}

// A transparent copy between images of one pixel layout (the text image laid over the composed
// image, every frame): the pixel test of IsTransparentPixel, unrolled for the pixel size.
template <unsigned N>
void CopyRowKeyed(uint8_t* pTo, const uint8_t* pFrom, int64_t nPixels, uint16_t nKey)
{
    const uint8_t nHigh = uint8_t(nKey >> 8), nLow = uint8_t(nKey);
    for (int64_t c = 0; c < nPixels; ++c, pTo += N, pFrom += N) {
        const bool bSkip = N == 1 ? pFrom[0] == render::kTransparentRaw8 : pFrom[0] == nHigh && pFrom[1] == nLow;
        if (!bSkip)
            std::memcpy(pTo, pFrom, N);
    }
}

// Bytes of a pixel at the depths that masks and shifts handle (1, 2, 3, 6, 8, 15, 24), else 0.
unsigned KnownDepthBytes(uint8_t nDepth)
{
    switch (nDepth) {
    case 1: case 2: case 3: case 6: case 8: return 1;
    case 15: return 2;
    case 24: return 3;
    default: return 0;
    }
}

constexpr uint16_t kWideMaskWidth = 2;                 // a mask of this width is a 16-pixel pattern
constexpr unsigned kWidePattern = 16, kNarrowPattern = 8;
constexpr unsigned kMaskWordBytes = 2;

}  // namespace

int CRender::BitBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int sx, int sy,
                      unsigned long nColor, unsigned short nKey)
{
    // A source of depth 0 still copies byte for byte into depth 6 (the conversion table says so).
    if (!render::IsDrawable(pDst) || pSrc == nullptr || pSrc->m_pPixels == nullptr)
        return 1;
    const EConversion eConversion = ConversionOf(pDst->m_nBitsPerPixel, pSrc->m_nBitsPerPixel);
    if (eConversion == kNoDrawing)
        return 1;
    int64_t nMovedX = 0, nMovedY = 0;
    CRect dst{x, y, w, h};
    if (!render::CutToImage(dst, *pDst, &nMovedX, &nMovedY))
        return 1;
    CRect src{sx + nMovedX, sy + nMovedY, dst.w, dst.h};
    nMovedX = nMovedY = 0;
    if (!render::CutToImage(src, *pSrc, &nMovedX, &nMovedY))
        return 1;
    dst.x += nMovedX;
    dst.y += nMovedY;

    const unsigned nDstBytes = render::BytesOfDepth(pDst->m_nBitsPerPixel);
    const unsigned nSrcBytes = render::BytesOfDepth(pSrc->m_nBitsPerPixel);
    const bool bTransparent = nColor == color::kTransparent;
    const bool bSameLayout = eConversion == kUnchanged && nDstBytes == nSrcBytes;
    // Within one image a copy downwards goes bottom row first, so no row is overwritten unread.
    const bool bBottomFirst = pDst == pSrc && dst.y > src.y;
    for (int64_t k = 0; k < src.h; ++k) {
        const int64_t r = bBottomFirst ? src.h - 1 - k : k;
        uint8_t* pTo = render::PixelAt(*pDst, nDstBytes, dst.x, dst.y + r);
        const uint8_t* pFrom = render::PixelAt(*pSrc, nSrcBytes, src.x, src.y + r);
        if (bSameLayout && !bTransparent) {
            std::memmove(pTo, pFrom, size_t(src.w) * nDstBytes);
            continue;
        }
        if (bSameLayout) {
            switch (nDstBytes) {
            case 1: CopyRowKeyed<1>(pTo, pFrom, src.w, nKey); break;
            case 2: CopyRowKeyed<2>(pTo, pFrom, src.w, nKey); break;
            default: CopyRowKeyed<3>(pTo, pFrom, src.w, nKey); break;
            }
            continue;
        }
        for (int64_t c = 0; c < src.w; ++c, pTo += nDstBytes, pFrom += nSrcBytes) {
            if (bTransparent && IsTransparentPixel(pFrom, nSrcBytes, pDst->m_nBitsPerPixel, nKey))
                continue;
            render::WritePixel(pTo, nDstBytes, Convert(eConversion, render::ReadPixel(pFrom, nSrcBytes)));
        }
    }
    return 1;
}

int CRender::PatBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, unsigned long nColor)
{
    if (!render::IsDrawable(pDst))
        return 1;
    int64_t nMovedX = 0, nMovedY = 0;
    CRect dst{x, y, w, h};
    if (!render::CutToImage(dst, *pDst, &nMovedX, &nMovedY))
        return 1;
    const unsigned nBytes = render::BytesOfDepth(pDst->m_nBitsPerPixel);
    const size_t nRowBytes = size_t(dst.w) * nBytes;
    if (nColor == color::kInvert) {
        for (int64_t r = 0; r < dst.h; ++r) {
            uint8_t* p = render::PixelAt(*pDst, nBytes, dst.x, dst.y + r);
            for (size_t i = 0; i < nRowBytes; ++i)
                p[i] = uint8_t(~p[i]);
        }
        return 1;
    }
    // Fill the first row pixel by pixel, then copy it to the others.
    const uint32_t nPixel = render::NativeColor(pDst->m_nBitsPerPixel, ColorValue(nColor));
    uint8_t* pFirst = render::PixelAt(*pDst, nBytes, dst.x, dst.y);
    for (int64_t c = 0; c < dst.w; ++c)
        render::WritePixel(pFirst + size_t(c) * nBytes, nBytes, nPixel);
    for (int64_t r = 1; r < dst.h; ++r)
        std::memcpy(render::PixelAt(*pDst, nBytes, dst.x, dst.y + r), pFirst, nRowBytes);
    return 1;
}

int CRender::MaskBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int /*sx*/, int sy,
                       CImage* pMask, unsigned /*mx*/, unsigned /*my*/, unsigned long /*nColor*/)
{
    if (!render::IsDrawable(pDst) || !render::IsDrawable(pSrc) || pMask == nullptr || pMask->m_pPixels == nullptr ||
        pMask->m_nHeight == 0)
        return 1;
    const unsigned nBytes = KnownDepthBytes(pDst->m_nBitsPerPixel);
    // Source and destination share column positions, so they must share the pixel layout.
    if (nBytes == 0 || render::BytesOfDepth(pSrc->m_nBitsPerPixel) != nBytes)
        return 1;
    int64_t nMovedX = 0, nMovedY = 0;
    CRect dst{x, y, w, h};
    if (!render::CutToImage(dst, *pDst, &nMovedX, &nMovedY))
        return 1;
    const unsigned nPattern = pMask->m_nWidth == kWideMaskWidth ? kWidePattern : kNarrowPattern;
    const int64_t nLastColumn = dst.x + dst.w < pSrc->m_nWidth ? dst.x + dst.w : pSrc->m_nWidth;
    for (int64_t r = 0; r < dst.h; ++r) {
        const int64_t nSourceRow = sy + nMovedY + r;
        if (nSourceRow >= pSrc->m_nHeight)
            break;
        if (nSourceRow < 0)
            continue;
        const int64_t nRow = dst.y + r;
        const uint16_t nWord = GetBe16(pMask->m_pPixels + size_t(nRow % pMask->m_nHeight) * kMaskWordBytes);
        for (int64_t c = dst.x; c < nLastColumn; ++c) {
            if ((nWord >> (c % nPattern)) & 1)
                std::memcpy(render::PixelAt(*pDst, nBytes, c, nRow), render::PixelAt(*pSrc, nBytes, c, nSourceRow), nBytes);
        }
    }
    return 1;
}

int CRender::ShiftBltIt(CImage* pImage, int x, int y, unsigned w, unsigned h, unsigned nAmount,
                        unsigned char nDirection)
{
    if (!render::IsDrawable(pImage) || KnownDepthBytes(pImage->m_nBitsPerPixel) == 0 || nDirection > kShiftRight)
        return 1;
    int64_t nMovedX = 0, nMovedY = 0;
    CRect r{x, y, w, h};
    if (!render::CutToImage(r, *pImage, &nMovedX, &nMovedY))
        return 1;
    const unsigned nBytes = render::BytesOfDepth(pImage->m_nBitsPerPixel);
    const int64_t nAmountAcross = nAmount < r.w ? nAmount : r.w;
    // The vacated strip stays inside the rectangle, however large the amount.
    const int64_t nAmountDown = nAmount < r.h ? nAmount : r.h;
    switch (nDirection) {
    case kShiftLeft:
        for (int64_t k = 0; k < r.h; ++k)
            std::memmove(render::PixelAt(*pImage, nBytes, r.x, r.y + k),
                         render::PixelAt(*pImage, nBytes, r.x + nAmountAcross, r.y + k),
                         size_t(r.w - nAmountAcross) * nBytes);
        return PatBltIt(pImage, int(r.x + r.w - nAmountAcross), int(r.y), unsigned(nAmountAcross), unsigned(r.h),
                        color::kTransparent);
    case kShiftRight:
        for (int64_t k = 0; k < r.h; ++k)
            std::memmove(render::PixelAt(*pImage, nBytes, r.x + nAmountAcross, r.y + k),
                         render::PixelAt(*pImage, nBytes, r.x, r.y + k), size_t(r.w - nAmountAcross) * nBytes);
        return PatBltIt(pImage, int(r.x), int(r.y), unsigned(nAmountAcross), unsigned(r.h), color::kTransparent);
    case kShiftUp:
        for (int64_t k = 1; k < r.h; ++k)
            std::memcpy(render::PixelAt(*pImage, nBytes, r.x, r.y + k - 1), render::PixelAt(*pImage, nBytes, r.x, r.y + k),
                        size_t(r.w) * nBytes);
        return PatBltIt(pImage, int(r.x), int(r.y + r.h - nAmountDown), unsigned(r.w), unsigned(nAmountDown),
                        color::kTransparent);
    default:   // kShiftDown
        for (int64_t k = r.h - 2; k >= 0; --k)
            std::memcpy(render::PixelAt(*pImage, nBytes, r.x, r.y + k + 1), render::PixelAt(*pImage, nBytes, r.x, r.y + k),
                        size_t(r.w) * nBytes);
        return PatBltIt(pImage, int(r.x), int(r.y), unsigned(r.w), unsigned(nAmountDown), color::kTransparent);
    }
}
