// display/ZFont.cpp: checking, loading and attaching font images; glyph lookups.
#include "display/ZFont.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "display/FlashFileCopy.h"

namespace {

constexpr unsigned char kFirstPrintable = 32, kLastAscii = 126, kLastCode = 255;
constexpr unsigned char kFirstDigit = '0', kLastDigit = '9';

void CopyName(char* pDest, const char* pSource)
{
    // Cuts a long name to kFontNameSize - 1 characters and always terminates it; a null name
    // becomes empty.
    std::snprintf(pDest, kFontNameSize, "%s", pSource != nullptr ? pSource : "");
}

}  // namespace

CZelphFont::CZelphFont() = default;

CZelphFont::~CZelphFont()
{
    std::free(m_pOwnedImage);
}

int CZelphFont::CheckFontImage(const uint8_t* pImage, uint32_t nSize)
{
    // Must come first: it covers the header reads below and keeps the subtraction in the
    // truncation check from wrapping below zero.
    if (pImage == nullptr || nSize < fontfile::kGlyphDataOffset)
        return kFontImageShort;
    const uint8_t* pHeader = pImage + fontfile::kFontHeaderOffset;
    if (pHeader[fontfile::kHeightOffset] == 0)
        return kFontImageNoHeight;
    uint32_t nGlyphBytes = 0;
    for (uint32_t nCode = 0; nCode < fontfile::kCodes; ++nCode)
        nGlyphBytes += pHeader[fontfile::kSizesOffset + nCode];
    // Glyph sizes adding up to 1000 need an image of at least 1432 bytes; extra bytes at the end
    // are accepted.
    if (nSize - fontfile::kGlyphDataOffset < nGlyphBytes)
        return kFontImageTruncated;
    return kFontImageOk;
}

int CZelphFont::LoadFont(const char* pFileName, const char* pName)
{
    uint8_t* pBlock = nullptr;
    uint32_t nSize = 0;
    if (CopyFlashFile(pFileName, fontfile::kMaxImageSize, &pBlock, &nSize) != kFlashCopyOk)
        return 0;
    // The new block is checked before the old image is freed, so a refused file leaves the current
    // font in use. Until Attach takes it over, the block belongs to this function and is freed on
    // failure.
    const int nCheck = CheckFontImage(pBlock, nSize);
    if (nCheck != kFontImageOk) {
        std::free(pBlock);
        char szText[kLogTextLength + 1];
        std::snprintf(szText, sizeof szText, "FONT FILE ERROR-%d %s", nCheck, pFileName);
        (void)g_Log.AddEntry(logcode::kUnreadableFile, szText);
        return 0;
    }
    std::free(m_pOwnedImage);
    m_bBuiltIn = 0;
    Attach(pBlock, pBlock, pName);
    return 1;
}

int CZelphFont::LoadInternalFont(const uint8_t* pImage, uint32_t nSize, const char* pName)
{
    if (CheckFontImage(pImage, nSize) != kFontImageOk)
        return 0;
    std::free(m_pOwnedImage);
    m_bBuiltIn = 1;
    // The null owner keeps the destructor and later loads from freeing the program's image, which
    // must stay in place while this font uses it.
    Attach(pImage, nullptr, pName);
    return 1;
}

void CZelphFont::Attach(const uint8_t* pImage, uint8_t* pOwned, const char* pName)
{
    m_pOwnedImage = pOwned;
    // Has to precede GetBytesHigh and GetFontSize below, which read the header through the
    // pointers set here.
    AttachImage(pImage);
    CopyName(m_szName, pName);
    // The description need not be terminated within the header: it ends there.
    std::memcpy(m_szDescription, pImage + fontfile::kDescriptionOffset, fontfile::kDescriptionSize);
    m_szDescription[fontfile::kDescriptionSize] = '\0';
    m_nBytesPerColumn = GetBytesHigh();
    m_anGlyphOffsets[0] = 0;
    // Running sums of the sizes: 10, 0 and 12 for codes 0 to 2 give offsets 0, 10, 10, 22. The
    // last entry is at most 256 x 255 = 65280, which fits 16 bits.
    for (uint32_t nCode = 0; nCode < fontfile::kCodes; ++nCode)
        m_anGlyphOffsets[nCode + 1] = uint16_t(m_anGlyphOffsets[nCode] + GetFontSize(static_cast<unsigned char>(nCode)));
}

const uint8_t* CZelphFont::GetFont(unsigned char c) const
{
    // A code of size 0 still yields a non-null pointer, to where the next glyph starts, so callers
    // must check the size before reading.
    return m_pGlyphData != nullptr ? m_pGlyphData + m_anGlyphOffsets[c] : nullptr;
}

int CZelphFont::GetPixel(unsigned char c, unsigned char x, unsigned char y) const
{
    if (m_pGlyphData == nullptr || x >= GetFontWidth(c) || y >= GetFontHeight())
        return 0;
    // With height 12 a column takes 2 bytes: pixel x 3, y 10 is in byte 3 * 2 + 1 = 7, bit 2.
    const uint8_t nByte = GetFont(c)[x * m_nBytesPerColumn + y / 8];
    return (nByte >> (y % 8)) & 1;
}

uint8_t CZelphFont::GetMaxGlyphWidth(ZFONT eRange) const
{
    unsigned nFirst = kFirstPrintable, nLast = kLastCode;
    if (eRange == ZFONT_DIGITS) {
        nFirst = kFirstDigit;
        nLast = kLastDigit;
    } else if (eRange == ZFONT_NON_DIGITS) {
        nLast = kLastAscii;
    }
    uint8_t nWidest = 0;
    for (unsigned nCode = nFirst; nCode <= nLast; ++nCode) {
        // The digits lie inside 32..126, so they are skipped here rather than by the range limits.
        if (eRange == ZFONT_NON_DIGITS && nCode >= kFirstDigit && nCode <= kLastDigit)
            continue;
        const uint8_t nWidth = GetFontWidth(static_cast<unsigned char>(nCode));
        if (nWidth > nWidest)
            nWidest = nWidth;
    }
    return nWidest;
}
