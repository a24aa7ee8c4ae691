// display/render_text.cpp: text in bitmap fonts: UTF-8 and the four entities, glyphs drawn
// straight into the pixels (unstyled text, the common case), and strings with bold, italic,
// shadow, outline and flash, drawn pixel by pixel through SetPixel.
#include <algorithm>
#include <cstring>

#include "display/Display.h"
#include "display/Render.h"
#include "display/render_internal.h"
#include "display/render_text_internal.h"

namespace {

struct CEntity {
    const char* m_pName;   // what follows the "&"
    char m_cCode;
};
const CEntity kEntities[] = {{"amp;", '&'}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'}};

constexpr unsigned char kAscii = 0x80;
// UTF-8 lead bytes: the bits that must match, the pattern, and the sequence length.
struct CLeadByte {
    uint8_t m_nMask, m_nPattern, m_nLength;
};
const CLeadByte kLeadBytes[] = {
    {0xE0, 0xC0, 2}, {0xF0, 0xE0, 3}, {0xF8, 0xF0, 4}, {0xFC, 0xF8, 5}, {0xFE, 0xFC, 6},
};
constexpr int kContinuationBits = 6;
constexpr uint8_t kContinuationMask = 0x3F;

// Frame rates below this scale the flash times, which count text renders (one a tenth of a second).
constexpr unsigned kFlashRateUnit = 10;

}  // namespace

int ConvUTF8toUCS(const char* pText, unsigned nAvailable, int* pCode)
{
    if (pText == nullptr || nAvailable == 0)
        return -1;
    const uint8_t b = uint8_t(pText[0]);
    if (b == '&') {
        for (const CEntity& entity : kEntities) {
            const size_t nName = std::strlen(entity.m_pName);
            if (nName < nAvailable && std::strncmp(pText + 1, entity.m_pName, nName) == 0) {
                *pCode = entity.m_cCode;
                return int(nName + 1);
            }
        }
        *pCode = '&';
        return 1;
    }
    if (b < kAscii) {
        *pCode = b;
        return 1;
    }
    for (const CLeadByte& lead : kLeadBytes) {
        if ((b & lead.m_nMask) != lead.m_nPattern)
            continue;
        if (lead.m_nLength > nAvailable)
            return -1;
        int nCode = b & uint8_t(~lead.m_nMask);
        for (unsigned k = 1; k < lead.m_nLength; ++k)
            nCode = (nCode << kContinuationBits) | (uint8_t(pText[k]) & kContinuationMask);
        *pCode = nCode;
        return lead.m_nLength;
    }
    return -1;
}

unsigned textdraw::NextGlyph(const char* pText, unsigned nLength, unsigned i, bool bBytes, int* pnGlyph)
{
    if (bBytes) {
        *pnGlyph = uint8_t(pText[i]);
        return 1;
    }
    int nCode = 0;
    const int n = ConvUTF8toUCS(pText + i, nLength - i, &nCode);
    if (n < 0) {
        *pnGlyph = kNoGlyph;
        return 1;
    }
    *pnGlyph = nCode & 0xFF;   // fonts hold codes 0..255: a higher code point shows its low byte's glyph
    return unsigned(n);
}

int CRender::RenderChar(CImage* pImage, const unsigned char* pGlyph, int x, int y, unsigned char nColumns,
                        unsigned char nRows, CTextFormat* pFormat, CWindow* pWindow)
{
    if (!render::IsDrawable(pImage) || pGlyph == nullptr || pFormat == nullptr || pWindow == nullptr)
        return nRows;
    const unsigned nBytes = pImage->m_nBytesPerPixel;
    const textdraw::CArea window(*pWindow);
    if (nBytes < 1 || nBytes > 3)
        return nRows;
    // Cut to the image and the window on every side.
    const int nFirstColumn = std::max({x, window.m_nLeft, 0});
    const int nFirstRow = std::max({y, window.m_nTop, 0});
    const int nLastColumn = std::min({x + int(nColumns), int(pImage->m_nWidth), window.m_nRight});
    const int nLastRow = std::min({y + int(nRows), int(pImage->m_nHeight), window.m_nBottom});
    const unsigned nBytesPerColumn = (nRows + 7u) / 8u;
    const uint32_t nColor = pFormat->m_nColor;
    for (int px = nFirstColumn; px < nLastColumn; ++px) {
        const unsigned char* pColumn = pGlyph + size_t(px - x) * nBytesPerColumn;
        for (int py = nFirstRow; py < nLastRow; ++py) {
            if (textdraw::GlyphBit(pColumn, unsigned(py - y)))
                render::WritePixel(render::PixelAt(*pImage, nBytes, px, py), nBytes, nColor);
        }
    }
    return nRows;
}

namespace {

// A colour of styled text, converted once to the image's pixels.
struct CInk {
    CInk(ColorValue nColor, uint8_t nDepth) : m_nColor(nColor), m_nPixel(render::NativeColor(nDepth, nColor)) {}
    ColorValue m_nColor;
    uint32_t m_nPixel;
};

// Sets the pixels of styled glyphs as SetPixel does (the colour converted by the fill's rules,
// inverting for the invert value), each dot cut to the window and the image.
class CStyledPen {
public:
    CStyledPen(CRender& render, CImage* pImage, const CWindow& window)
        : m_Render(render), m_pImage(render::IsDrawable(pImage) ? pImage : nullptr), m_Window(window),
          m_nBytes(pImage != nullptr ? render::BytesOfDepth(pImage->m_nBitsPerPixel) : 1)
    {
    }

    void Dot(int x, int y, const CInk& ink) const
    {
        if (!Contains(x, y) || x >= m_pImage->m_nWidth || y >= m_pImage->m_nHeight)
            return;
        if (ink.m_nColor == color::kInvert)
            (void)m_Render.SetPixel(m_pImage, x, y, ink.m_nColor);
        else
            render::WritePixel(render::PixelAt(*m_pImage, m_nBytes, x, y), m_nBytes, ink.m_nPixel);
    }
    // The eight neighbours of (x, y).
    void Ring(int x, int y, const CInk& ink) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    Dot(x + dx, y + dy, ink);
    }
    // Inside the window and not left of or above the image.
    bool Contains(int x, int y) const { return m_pImage != nullptr && m_Window.Contains(x, y) && x >= 0 && y >= 0; }

private:
    CRender& m_Render;
    CImage* m_pImage;
    textdraw::CArea m_Window;
    unsigned m_nBytes;
};

// Draws glyphs in their style pixel by pixel: the shadow or outline behind each set pixel in the
// effect pass, the pixel itself (and its bold twin) in the text pass.
class CStyledGlyphs {
public:
    CStyledGlyphs(const CStyledPen& pen, const CTextFormat& format, uint8_t nStyle, const CInk& text,
                  const CInk& effect, const CZelphFont& font, int nTop)
        : m_Pen(pen), m_Format(format), m_nStyle(nStyle), m_Text(text), m_Effect(effect), m_Font(font), m_nTop(nTop)
    {
    }

    // The glyph of c with its left edge at column x0.
    void Draw(unsigned char c, int x0, bool bEffectPass) const
    {
        const uint8_t* pGlyph = m_Font.GetFont(c);
        const int nWidth = m_Font.GetFontWidth(c), nHeight = m_Font.GetFontHeight();
        const unsigned nBytesPerColumn = m_Font.GetBytesHigh();
        for (int gx = 0; gx < nWidth; ++gx) {
            for (int gy = 0; gy < nHeight; ++gy) {
                if (!textdraw::GlyphBit(pGlyph + size_t(gx) * nBytesPerColumn, unsigned(gy)))
                    continue;
                // Italic leans the glyph: the top row moves right by half the height.
                const int x = (m_nStyle & style::kItalic) ? (2 * gx - gy + nHeight) / 2 + x0 + 1 : x0 + gx;
                const int y = m_nTop + gy;
                if (m_Pen.Contains(x, y))
                    DrawPixel(x, y, bEffectPass);
            }
        }
    }

private:
    void DrawPixel(int x, int y, bool bEffectPass) const
    {
        const bool bBold = (m_nStyle & style::kBold) != 0;
        if (!bEffectPass) {
            m_Pen.Dot(x, y, m_Text);
            if (bBold)
                m_Pen.Dot(x + 1, y, m_Text);
            return;
        }
        if (m_nStyle & style::kShadow) {
            const int sx = m_Format.m_nShadowX, sy = m_Format.m_nShadowY;
            m_Pen.Dot(x + sx, y + sy, m_Effect);
            m_Pen.Dot(x, y + sy, m_Effect);
            m_Pen.Dot(x + sx, y, m_Effect);
            if (bBold) {
                m_Pen.Dot(x + sx + 1, y + sy, m_Effect);
                m_Pen.Dot(x + 1, y + sy, m_Effect);
                m_Pen.Dot(x + sx + 1, y, m_Effect);
            }
        }
        if (m_nStyle & style::kOutline) {
            m_Pen.Ring(x, y, m_Effect);
            if (bBold)
                m_Pen.Ring(x + 1, y, m_Effect);
        }
    }

    const CStyledPen& m_Pen;
    const CTextFormat& m_Format;
    uint8_t m_nStyle;
    const CInk& m_Text;
    const CInk& m_Effect;
    const CZelphFont& m_Font;
    int m_nTop;
};

}  // namespace

int CRender::RenderTextString(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow,
                              CTextFormat* pFormat, CImage* pImage, unsigned, unsigned, unsigned char* pnFlashCounter,
                              CZelphFont* pFont)
{
    if (pText == nullptr || pLine == nullptr || pWindow == nullptr || pFormat == nullptr || pFont == nullptr ||
        !pFont->IsLoaded())
        return 1;
    const uint8_t nStyle = pFormat->m_nStyle;
    const bool bBold = (nStyle & style::kBold) != 0, bItalic = (nStyle & style::kItalic) != 0;
    const bool bShadow = (nStyle & style::kShadow) != 0, bOutline = (nStyle & style::kOutline) != 0;
    int nLineX = textdraw::SignedCoordinate(pLine->m_nX), nAdjust = 0;
    if (bOutline) {
        ++nLineX;
        --nAdjust;
    }
    if (bShadow)
        --nAdjust;

    // Flashing text shows while the counter runs from 1 to the on time and hides for the off
    // time after it; the flash bit left in the format says which (without a counter it shows).
    bool bHidden = false;
    if (pImage != nullptr && (nStyle & style::kFlash) && pnFlashCounter != nullptr) {
        const unsigned nRate = FrameRate();
        unsigned nOn = pFormat->m_nFlashOn, nOff = pFormat->m_nFlashOff;
        if (nRate < kFlashRateUnit) {
            nOn = nOn * nRate / kFlashRateUnit;
            nOff = nOff * nRate / kFlashRateUnit;
        }
        if (*pnFlashCounter > nOn + nOff)
            *pnFlashCounter = 1;
        bHidden = *pnFlashCounter > nOn;
        if (bHidden)
            pFormat->m_nStyle |= style::kFlash;   // the off time: measured, not drawn
        else
            pFormat->m_nStyle &= uint8_t(~style::kFlash);
    }
    const bool bDraw = pImage != nullptr && !bHidden;

    const bool bControlCodes = IsControlCodeMessage();
    const int nFontHeight = pFont->GetFontHeight();
    const int nSpacing = pFont->GetCharacterSpacing();
    const int nTop = textdraw::SignedCoordinate(pLine->m_nY) + nAdjust -
                     (bControlCodes ? int(pLine->m_nHeight) : nFontHeight);
    const bool bBytes = bControlCodes || (nStyle & style::kRtdText) != 0;
    const CStyledPen pen(*this, pImage, *pWindow);
    const uint8_t nDepth = pImage != nullptr ? pImage->m_nBitsPerPixel : 0;
    const CInk text(pFormat->m_nColor, nDepth), effect(pFormat->m_nEffectColor, nDepth);
    const CStyledGlyphs styled(pen, *pFormat, nStyle, text, effect, *pFont, nTop);
    bool bConverted = false;

    // Shadow and outline are drawn in a first pass over the whole string, the text over them.
    int nAdvance = 0;
    for (bool bEffectPass = bDraw && (bShadow || bOutline);; bEffectPass = false) {
        nAdvance = 0;
        for (unsigned i = 0; i < nLength;) {
            int nGlyph = textdraw::kNoGlyph;
            i += textdraw::NextGlyph(pText, nLength, i, bBytes, &nGlyph);
            if (nGlyph == textdraw::kNoGlyph)
                continue;
            const unsigned char c = uint8_t(nGlyph);
            const int nWidth = pFont->GetFontWidth(c);
            const int x0 = nLineX + nAdvance;
            if (bDraw && nStyle == 0) {
                if (!bConverted) {
                    (void)GetColorValue(pImage->m_nBitsPerPixel, pFormat);
                    bConverted = true;
                }
                (void)RenderChar(pImage, pFont->GetFont(c), x0, nTop, uint8_t(nWidth), uint8_t(nFontHeight), pFormat,
                                 pWindow);
            } else if (bDraw) {
                styled.Draw(c, x0, bEffectPass);
            }
            if (nWidth != 0)
                nAdvance += nWidth + nSpacing + (bBold ? 1 : 0);
        }
        if (!bEffectPass)
            break;
    }

    if (bItalic)
        nAdvance += nFontHeight / 2;
    if (bControlCodes && nAdvance > 0)
        nAdvance -= nSpacing;   // no gap after the last character
    int nCursor = pLine->m_nCursor + nAdvance;
    int nHeight = pLine->m_nHeight < nFontHeight ? nFontHeight : pLine->m_nHeight;
    if (bOutline) {
        if (nHeight == nFontHeight)
            nHeight += 2;
        else if (nHeight == nFontHeight + 1)
            nHeight += 1;
        nCursor += 2;
    }
    if (bShadow) {
        nCursor += 1;
        if (nHeight == nFontHeight)
            nHeight += 1;
    }
    pLine->m_nCursor = uint16_t(nCursor);
    pLine->m_nHeight = uint16_t(nHeight);
    return 1;
}
