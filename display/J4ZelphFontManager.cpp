// display/J4ZelphFontManager.cpp: the font lookup order.
#include "display/J4ZelphFontManager.h"

#include <cstring>

namespace {

bool SameName(const CZelphFont& font, const char* pName)
{
    return std::strcmp(font.GetFontName(), pName) == 0;
}

}  // namespace

void CJ4ZelphFontManager::SetUpBuiltinFonts(void)
{
    for (int i = 0; i < kBuiltinFontCount; ++i) {
        const CBuiltinFontImage& image = g_aBuiltinFontImages[i];
        // The images are generated and checked with the build's tests; a failure leaves an empty
        // font that draws nothing rather than stopping the display.
        (void)m_aBuiltinFonts[i].LoadInternalFont(image.m_pImage, image.m_nSize, image.m_pName);
    }
    m_bBuiltinsReady = 1;
}

CZelphFont* CJ4ZelphFontManager::GetZelphFont(const char* pName)
{
    if (!m_bBuiltinsReady)
        SetUpBuiltinFonts();
    CZelphFont* pSystemFont = &m_aBuiltinFonts[0];
    if (pName == nullptr || pName[0] == '\0' || std::strcmp(pName, kSystemFontName) == 0)
        return pSystemFont;
    for (uint32_t i = 0; i < m_nFileFonts; ++i) {
        if (SameName(m_aFileFonts[i], pName))
            return &m_aFileFonts[i];
    }
    for (uint32_t i = 0; i < m_nHandedOut; ++i) {
        if (SameName(*m_apHandedOut[i], pName))
            return m_apHandedOut[i];
    }
    if (m_nFileFonts < kMaxFileFonts && m_aFileFonts[m_nFileFonts].LoadFont(pName, pName))
        return &m_aFileFonts[m_nFileFonts++];
    for (CZelphFont& font : m_aBuiltinFonts) {
        if (SameName(font, pName)) {
            // The list above finds a font handed out before, so each is added once at most.
            if (m_nHandedOut < kBuiltinFontCount)
                m_apHandedOut[m_nHandedOut++] = &font;
            return &font;
        }
    }
    return pSystemFont;
}
