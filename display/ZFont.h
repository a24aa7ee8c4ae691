// One bitmap font (display/ZelphFontBase.h gives the image format): the whole font image in
// memory, the glyph offsets built when it is attached, and the accessors the layout and the
// renderer use. A font comes from a .FNT flash file (a heap copy the object owns) or from an
// image built into the program (used in place, never freed). Every image is checked before it is
// attached, so every accessor stays inside it: a font that fails the check is refused and the
// object stays as it was.
//
// Glyph coordinates: column x from the glyph's left edge, row y from the top row of the font
// (the top of the line); bit 0 of a glyph's first byte is its top left pixel.
//
// Calling context: the display thread only (the font manager owns every font object).
#pragma once
#include <cstdint>

#include "display/ZelphFontBase.h"
#include "display/message.h"

// Ranges of GetMaxGlyphWidth.
enum ZFONT : uint8_t {
    ZFONT_ALL = 0,          // codes 32..255
    ZFONT_DIGITS = 1,       // codes 48..57
    ZFONT_NON_DIGITS = 2,   // codes 32..126 without the digits
};

// Results of CheckFontImage.
constexpr int kFontImageOk = 0;
constexpr int kFontImageShort = 1;        // shorter than the two headers
constexpr int kFontImageNoHeight = 2;     // height 0: no glyph column has bytes
constexpr int kFontImageTruncated = 3;    // shorter than the headers and the glyph sizes added up

class CZelphFont : public CZelphFontBase {
public:
    CZelphFont();
    ~CZelphFont() override;

    // Loads the .FNT flash file pFileName under the name pName (cut to 110 characters). Returns 1
    // loaded; 0 no such file, not enough heap, or a file that fails CheckFontImage (logged).
    [[nodiscard]] int LoadFont(const char* pFileName, const char* pName);
    // Uses an image held by the program in place (nSize bytes) under pName. Returns 1, or 0 when
    // the image fails CheckFontImage.
    [[nodiscard]] int LoadInternalFont(const uint8_t* pImage, uint32_t nSize, const char* pName);
    // kFontImageOk when nSize bytes at pImage hold a usable font, else the reason.
    [[nodiscard]] static int CheckFontImage(const uint8_t* pImage, uint32_t nSize);

    bool IsLoaded(void) const { return m_pImage != nullptr; }
    // The glyph data of c (its GetFontSize bytes); null while no font is loaded.
    const uint8_t* GetFont(unsigned char c) const;
    // 1 when the pixel at column x, row y of glyph c is set; 0 outside the glyph.
    int GetPixel(unsigned char c, unsigned char x, unsigned char y) const;
    uint8_t GetLineSpacing(void) const { return GetVerticalSeparator(); }
    uint8_t GetCharacterSpacing(void) const { return GetHorizontalSeparator(); }
    const char* GetFontName(void) const { return m_szName; }
    const char* GetFontDesc(void) const { return m_szDescription; }
    const char* GetFontFileName(void) const { return m_szFileName; }
    uint8_t IsGraphicFont(void) const { return m_bGraphic; }
    bool IsBuiltIn(void) const { return m_bBuiltIn != 0; }
    // The widest glyph of a range, in columns.
    uint8_t GetMaxGlyphWidth(ZFONT eRange) const;

private:
    void Attach(const uint8_t* pImage, uint8_t* pOwned, const char* pName);

    uint16_t m_nBytesPerColumn = 0;
    uint16_t m_anGlyphOffsets[fontfile::kCodes + 1] = {};
    char m_szName[kFontNameSize] = {};
    char m_szFileName[kFontNameSize] = {};   // stays empty
    uint8_t m_bGraphic = 0;
    uint8_t m_bBuiltIn = 0;
    uint8_t* m_pOwnedImage = nullptr;        // the heap copy of a file font, else null
    char m_szDescription[fontfile::kDescriptionSize + 1] = {};
};
