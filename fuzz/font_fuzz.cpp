// Fuzz target of the font loader: the input is a .FNT image. When the check accepts it, every
// glyph's pixels are read through the accessors the renderer uses, so a glyph that lies outside
// the image shows up under the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/ZFont.h"

volatile unsigned g_nFontFuzzSink;   // keeps the reads from being optimised away

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // A copy of exactly the input's size, so the sanitizer sees a read past its end.
    std::vector<uint8_t> image(pData, pData + nSize);
    CZelphFont font;
    if (!font.LoadInternalFont(image.data(), uint32_t(image.size()), "FUZZ"))
        return 0;
    unsigned nSum = font.GetMaxGlyphWidth(ZFONT_ALL) + font.GetMaxGlyphWidth(ZFONT_DIGITS);
    for (unsigned nCode = 0; nCode < 256; ++nCode) {
        const unsigned char c = static_cast<unsigned char>(nCode);
        for (unsigned x = 0; x <= font.GetFontWidth(c); ++x)
            for (unsigned y = 0; y <= font.GetFontHeight(); ++y)
                nSum += unsigned(font.GetPixel(c, static_cast<unsigned char>(x), static_cast<unsigned char>(y)));
        const uint8_t* pGlyph = font.GetFont(c);
        for (unsigned i = 0; i < font.GetFontSize(c); ++i)
            nSum += pGlyph[i];
    }
    g_nFontFuzzSink = nSum;
    return 0;
}
