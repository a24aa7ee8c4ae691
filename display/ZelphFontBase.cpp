// display/ZelphFontBase.cpp: the accessors of the font image's headers.
#include "display/ZelphFontBase.h"

uint8_t CZelphFontBase::GetFontWidth(unsigned char c) const
{
    const uint8_t nBytesHigh = GetBytesHigh();
    // The zero test avoids a division by zero while no image is attached. At 2 bytes per column, a
    // size of 25 gives width 12.
    return nBytesHigh == 0 ? 0 : uint8_t(GetFontSize(c) / nBytesHigh);
}

uint16_t CZelphFontBase::GetOffset(unsigned char c) const
{
    uint32_t nOffset = 0;
    for (unsigned nCode = 0; nCode < c; ++nCode)
        nOffset += GetFontSize(static_cast<unsigned char>(nCode));
    return uint16_t(nOffset);   // at most 255 x 255: always fits
}

void CZelphFontBase::AttachImage(const uint8_t* pImage)
{
    // Checks nothing itself: CZelphFont calls it after CheckFontImage has accepted the image.
    m_pImage = pImage;
    m_pHeader = pImage + fontfile::kFontHeaderOffset;
    m_pGlyphData = pImage + fontfile::kGlyphDataOffset;
}
