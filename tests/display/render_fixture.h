// tests/display/render_fixture.h: what the renderer's tests share: images that own their
// pixels, a display whose frame rate and flags a test sets, pixels written and read byte by byte
// (low byte first, as the renderer stores them), and tiny fonts drawn as ASCII art.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/Display.h"
#include "display/Render.h"
#include "display/ZFont.h"
#include "display/ZelphFontBase.h"

// A display whose renderer-facing settings a test chooses.
class CTestDisplay : public CDisplay {
public:
    CTestDisplay() : CDisplay(64, 256) {}
    void SetFrameRate(uint8_t nRate) { m_nFrameRate = nRate; }
    void SetFrameLevelEffect(bool b) { m_bFrameLevelEffect = b ? 1 : 0; }
    void SetControlCodeMessage(bool b) { m_bControlCodeMessage = b ? 1 : 0; }
};

// An image with its own pixels, zeroed.
class CTestImage {
public:
    CTestImage(uint8_t nDepth, uint16_t nWidth, uint16_t nHeight)
    {
        m_Image.m_nBitsPerPixel = nDepth;
        m_Image.m_nBytesPerPixel = uint8_t(nDepth == 15 ? 2 : nDepth == 24 ? 3 : 1);
        m_Image.m_nWidth = nWidth;
        m_Image.m_nHeight = nHeight;
        m_Image.m_bEmpty = 0;
        m_Pixels.assign(size_t(nWidth) * nHeight * m_Image.m_nBytesPerPixel, 0);
        m_Image.m_pPixels = m_Pixels.data();
    }
    CTestImage(const CTestImage&) = delete;
    CTestImage& operator=(const CTestImage&) = delete;

    // Passed where the renderer takes a CImage*.
    operator CImage*() { return &m_Image; }
    CImage& Image(void) { return m_Image; }
    unsigned Bytes(void) const { return m_Image.m_nBytesPerPixel; }
    uint32_t Get(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(size_t(y) * m_Image.m_nWidth + x) * Bytes()];
        uint32_t v = 0;
        for (unsigned i = 0; i < Bytes(); ++i)
            v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    void Set(int x, int y, uint32_t v)
    {
        uint8_t* p = &m_Pixels[(size_t(y) * m_Image.m_nWidth + x) * Bytes()];
        for (unsigned i = 0; i < Bytes(); ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    void Fill(uint32_t v)
    {
        for (int y = 0; y < m_Image.m_nHeight; ++y)
            for (int x = 0; x < m_Image.m_nWidth; ++x)
                Set(x, y, v);
    }
    const std::vector<uint8_t>& Pixels(void) const { return m_Pixels; }
    // The image as rows of characters: '.' for 0, '#' for nOn, '?' for anything else.
    std::vector<std::string> Art(uint32_t nOn) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < m_Image.m_nHeight; ++y) {
            std::string row;
            for (int x = 0; x < m_Image.m_nWidth; ++x) {
                const uint32_t v = Get(x, y);
                row += v == 0 ? '.' : v == nOn ? '#' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

private:
    CImage m_Image;
    std::vector<uint8_t> m_Pixels;
};

// A font image built from glyphs drawn as rows of '#' (set) and anything else (clear), every
// glyph as high as the font.
inline std::vector<uint8_t> BuildFontImage(uint8_t nHeight, uint8_t nSpacing,
                                           const std::map<unsigned char, std::vector<std::string>>& glyphs)
{
    std::vector<uint8_t> image(fontfile::kGlyphDataOffset, 0);
    image[1] = 'Z';
    image[2] = 'F';
    image[3] = '3';
    image[4] = '1';
    uint8_t* pHeader = &image[fontfile::kFontHeaderOffset];
    pHeader[fontfile::kHeightOffset] = nHeight;
    pHeader[fontfile::kLineSpacingOffset] = 1;
    pHeader[fontfile::kCharacterSpacingOffset] = nSpacing;
    const unsigned nBytesPerColumn = (nHeight + 7u) / 8u;
    for (const auto& entry : glyphs) {   // std::map: codes in increasing order, as the format stores them
        const std::vector<std::string>& rows = entry.second;
        const size_t nWidth = rows.empty() ? 0 : rows[0].size();
        image[fontfile::kFontHeaderOffset + fontfile::kSizesOffset + entry.first] = uint8_t(nWidth * nBytesPerColumn);
        for (size_t c = 0; c < nWidth; ++c) {
            std::vector<uint8_t> column(nBytesPerColumn, 0);
            for (size_t r = 0; r < rows.size() && r < nHeight; ++r)
                if (rows[r][c] == '#')
                    column[r / 8] |= uint8_t(1u << (r % 8));
            image.insert(image.end(), column.begin(), column.end());
        }
    }
    return image;
}

// A font loaded from such an image (kept alive by the object).
class CTestFont {
public:
    CTestFont(uint8_t nHeight, uint8_t nSpacing, const std::map<unsigned char, std::vector<std::string>>& glyphs)
        : m_Image(BuildFontImage(nHeight, nSpacing, glyphs))
    {
        m_bLoaded = m_Font.LoadInternalFont(m_Image.data(), uint32_t(m_Image.size()), "TEST.FNT") == 1;
    }
    operator CZelphFont*() { return &m_Font; }
    bool IsLoaded(void) const { return m_bLoaded; }

private:
    std::vector<uint8_t> m_Image;
    CZelphFont m_Font;
    bool m_bLoaded = false;
};
