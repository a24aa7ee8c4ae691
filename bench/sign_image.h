// bench/sign_image.h: what the benchmarks draw into: a working image of the 64 x 256 sign at
// the depth a benchmark measures, laid out as the display's own images are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/message.h"

namespace bench {

constexpr uint16_t kRows = 64, kColumns = 256;

template <uint8_t nBitsPerPixel, uint8_t nBytesPerPixel>
class CSignImage {
public:
    CSignImage() : m_Pixels(size_t(kRows) * kColumns * nBytesPerPixel, 0)
    {
        m_Image.m_nBitsPerPixel = nBitsPerPixel;
        m_Image.m_nBytesPerPixel = nBytesPerPixel;
        m_Image.m_nWidth = kColumns;
        m_Image.m_nHeight = kRows;
        m_Image.m_bEmpty = 0;
        m_Image.m_pPixels = m_Pixels.data();
    }
    operator CImage*() { return &m_Image; }
    const uint8_t* Pixels(void) const { return m_Pixels.data(); }

private:
    std::vector<uint8_t> m_Pixels;
    CImage m_Image;
};

}  // namespace bench
