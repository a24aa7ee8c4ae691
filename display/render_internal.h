// display/render_internal.h: internal to the renderer (Render.cpp and render_*.cpp): pixel
// addressing with explicit byte order, the cut of a rectangle to an image, and the conversion of
// colour values to native pixels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/message.h"

namespace render {

constexpr uint8_t kDepth15 = 15, kDepth24 = 24;
constexpr uint32_t kTransparentRaw8 = 0x85;     // the transparent raw pixel at depths up to 8
constexpr uint32_t kTransparentRaw15 = 0x0421;  // ... at depths 15 and 24

// Bytes that hold one pixel of a depth: 2 for 15, 3 for 24, one for every other depth.
inline unsigned BytesOfDepth(uint8_t nDepth)
{
    return nDepth == kDepth15 ? 2u : nDepth == kDepth24 ? 3u : 1u;
}

// A pixel of nBytes bytes, least significant byte first.
inline uint32_t ReadPixel(const uint8_t* p, unsigned nBytes)
{
    uint32_t v = p[0];
    if (nBytes > 1)
        v |= uint32_t(p[1]) << 8;
    if (nBytes > 2)
        v |= uint32_t(p[2]) << 16;
    return v;
}

inline void WritePixel(uint8_t* p, unsigned nBytes, uint32_t v)
{
    p[0] = uint8_t(v);
    if (nBytes > 1)
        p[1] = uint8_t(v >> 8);
    if (nBytes > 2)
        p[2] = uint8_t(v >> 16);
}

inline uint8_t* PixelAt(const CImage& image, unsigned nBytes, int64_t x, int64_t y)
{
    return image.m_pPixels + (size_t(y) * image.m_nWidth + size_t(x)) * nBytes;
}

// An image one can draw into or read from: a depth, pixels and a size.
inline bool IsDrawable(const CImage* pImage)
{
    return pImage != nullptr && pImage->m_nBitsPerPixel != 0 && pImage->m_pPixels != nullptr &&
           pImage->m_nWidth != 0 && pImage->m_nHeight != 0;
}

struct CRect {
    int64_t x, y, w, h;
};

// Cuts r to the image. A negative origin moves to 0 and shortens the rectangle by as much; the
// distances moved are added to *pnMovedX and *pnMovedY (so a source origin can follow). Returns
// false when nothing is left.
inline bool CutToImage(CRect& r, const CImage& image, int64_t* pnMovedX, int64_t* pnMovedY)
{
    if (r.x < 0) {
        r.w += r.x;
        *pnMovedX -= r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.h += r.y;
        *pnMovedY -= r.y;
        r.y = 0;
    }
    if (r.x >= image.m_nWidth || r.y >= image.m_nHeight || r.w <= 0 || r.h <= 0)
        return false;
    if (r.w > image.m_nWidth - r.x)
        r.w = image.m_nWidth - r.x;
    if (r.h > image.m_nHeight - r.y)
        r.h = image.m_nHeight - r.y;
    return true;
}

// The native pixel value of a colour value at a depth (render_color.cpp).
uint32_t NativeColor(uint8_t nDepth, ColorValue nColor);

}  // namespace render
