// display/render_travel_text.cpp: the text of travelling windows. A right-to-left travelling
// window (TRL) receives its text one glyph column per travel advance at its rightmost column,
// which the travel then shifts left; measuring sets the travel length to the window's width plus
// the text's. A bottom-to-top window (TBT) only measures and clears its area when a pass starts.
#include "display/Render.h"
#include "display/render_text_internal.h"

namespace {

// The widths of the glyphs of a run, each with nExtra added (the character spacing, or 0).
unsigned RunWidth(const char* pText, unsigned nLength, bool bBytes, const CZelphFont& font, unsigned nExtra)
{
    unsigned nWidth = 0;
    for (unsigned i = 0; i < nLength;) {
        int nGlyph = textdraw::kNoGlyph;
        i += textdraw::NextGlyph(pText, nLength, i, bBytes, &nGlyph);
        if (nGlyph != textdraw::kNoGlyph)
            nWidth += font.GetFontWidth(uint8_t(nGlyph)) + nExtra;
    }
    return nWidth;
}

// Draws glyph column nColumn of a travelling character at the window's rightmost column.
void DrawTravelColumn(CRender& render, CImage* pImage, const CWindow& window, const CLine& line, const CZelphFont& font,
                      unsigned char c, unsigned nColumn, ColorValue nColor)
{
    const textdraw::CArea area(window);
    const int nFontHeight = font.GetFontHeight();
    const int x = area.m_nRight - 1, nTop = textdraw::SignedCoordinate(line.m_nY) - nFontHeight;
    const uint8_t* pColumn = font.GetFont(c) + size_t(nColumn) * font.GetBytesHigh();
    for (int r = 0; r < nFontHeight; ++r) {
        const int y = nTop + r;
        // SetPixel cuts to the image, so a window reaching past the sign draws nothing there.
        if (area.Contains(x, y) && textdraw::GlyphBit(pColumn, unsigned(r)))
            (void)render.SetPixel(pImage, x, y, nColor);
    }
}

}  // namespace

int CRender::RenderTravelText(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow,
                              CTextFormat* pFormat, CImage* pImage, unsigned, unsigned, CWindowState* pState,
                              CZelphFont* pFont)
{
    if (pText == nullptr || pLine == nullptr || pWindow == nullptr || pFormat == nullptr || pState == nullptr ||
        pFont == nullptr || !pFont->IsLoaded())
        return 1;
    pState->m_nTravelEffect = pWindow->m_nEntryEffect;   // the text callback put the travelling hold effect there
    const uint16_t nFontHeight = pFont->GetFontHeight();
    const unsigned nSpacing = pFont->GetCharacterSpacing();
    const bool bBytes = IsControlCodeMessage() || (pFormat->m_nStyle & style::kRtdText) != 0;
    const bool bNewPass = pState->m_nTravelPosition == 0;

    if (pState->m_nTravelEffect == kEffectTravelLeft && pImage == nullptr) {
        if (bNewPass) {
            if (pState->m_nLimit == 0)
                pState->m_nLimit = pWindow->m_nWidth;
            pState->m_nLimit += RunWidth(pText, nLength, bBytes, *pFont, nSpacing);
        }
        if (pLine->m_nHeight < nFontHeight)
            pLine->m_nHeight = nFontHeight;
    } else if (pState->m_nTravelEffect == kEffectTravelLeft) {
        // The item covers the character indexes from the text offset on.
        uint32_t nIndex = pState->m_nCharacterIndex;
        const uint32_t nOffset = pState->m_nTextOffset;
        while (nIndex >= nOffset && nIndex - nOffset < nLength) {
            int nGlyph = textdraw::kNoGlyph;
            const unsigned nTaken = textdraw::NextGlyph(pText, nLength, nIndex - nOffset, bBytes, &nGlyph);
            const unsigned nWidth = nGlyph == textdraw::kNoGlyph ? 0 : pFont->GetFontWidth(uint8_t(nGlyph));
            if (nGlyph == textdraw::kNoGlyph || pState->m_nAdvanceCount >= nWidth + nSpacing) {
                nIndex += nTaken;   // on to the next character, from its first column
                pState->m_nAdvanceCount = 0;
                continue;
            }
            if (pState->m_nAdvanceCount < nWidth)
                DrawTravelColumn(*this, pImage, *pWindow, *pLine, *pFont, uint8_t(nGlyph), pState->m_nAdvanceCount,
                                 pFormat->m_nColor);
            break;
        }
        pState->m_nCharacterIndex = nIndex;
    } else if (pState->m_nTravelEffect == effect::kTravelBottomToTop && pImage == nullptr) {
        if (bNewPass) {
            if (pState->m_nLimit == 0)
                pState->m_nLimit = pWindow->m_nHeight;
            if (pLine->m_nHeight < nFontHeight)
                pLine->m_nHeight = nFontHeight;
        }
        pLine->m_nCursor = uint16_t(pLine->m_nCursor + RunWidth(pText, nLength, bBytes, *pFont, 0));
    } else if (pState->m_nTravelEffect == effect::kTravelBottomToTop && bNewPass) {
        (void)PatBltIt(pImage, pWindow->m_nX, pWindow->m_nY, pWindow->m_nWidth, pWindow->m_nHeight, color::kTransparent);
    }
    if (pImage != nullptr && pState->m_nTravelEffect == kEffectTravelLeft)
        pState->m_nTextOffset += nLength;
    return 1;
}
