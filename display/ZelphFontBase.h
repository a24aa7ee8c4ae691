// The font image format of the authoring software (.FNT files and the built-in fonts) and the
// base of the font object: pointers into one font image and the accessors that read its header.
//
// Font image, all integers unsigned 8-bit:
//   [0..143]    file header: byte 0 is 0, bytes 1..4 the magic "ZF31", a NUL-terminated
//               description from byte 80 (at most 64 bytes, to the end of the header)
//   [144..431]  font header: [0..15] font name, [16] height in rows, [17] line spacing (rows
//               between lines), [18] character spacing (columns between glyphs), [19..31] unused,
//               [32..287] glyph size in bytes of each character code 0..255 (0 = no glyph)
//   [432..]     glyph data: the glyphs of codes 0..255 one after another, each exactly its size
// A glyph is a run of columns, leftmost first, each (height + 7) / 8 bytes; byte k of a column
// holds rows 8k..8k+7, bit 0 the topmost. Its width is its size / bytes per column.
//
// Calling context: the display thread only.
#pragma once
#include <cstdint>

namespace fontfile {
constexpr uint32_t kFileHeaderSize = 144;
constexpr uint32_t kMagicOffset = 1;
constexpr uint32_t kMagicSize = 4;               // "ZF31"
constexpr uint32_t kDescriptionOffset = 80;
constexpr uint32_t kDescriptionSize = kFileHeaderSize - kDescriptionOffset;   // 64
constexpr uint32_t kFontHeaderOffset = kFileHeaderSize;
constexpr uint32_t kFontNameSize = 16;
constexpr uint32_t kHeightOffset = 16;           // within the font header
constexpr uint32_t kLineSpacingOffset = 17;
constexpr uint32_t kCharacterSpacingOffset = 18;
constexpr uint32_t kSizesOffset = 32;
constexpr uint32_t kCodes = 256;
constexpr uint32_t kFontHeaderSize = kSizesOffset + kCodes;                      // 288
constexpr uint32_t kGlyphDataOffset = kFontHeaderOffset + kFontHeaderSize;       // 432
constexpr uint32_t kMaxGlyphData = kCodes * 255;
constexpr uint32_t kMaxImageSize = kGlyphDataOffset + kMaxGlyphData;            // nothing past it is read
}  // namespace fontfile

class CZelphFontBase {
public:
    CZelphFontBase() = default;
    CZelphFontBase(const CZelphFontBase&) = delete;
    CZelphFontBase& operator=(const CZelphFontBase&) = delete;
    virtual ~CZelphFontBase() = default;

    // Header values; 0 while no image is attached.
    uint8_t GetFontHeight(void) const { return HeaderByte(fontfile::kHeightOffset); }
    uint8_t GetVerticalSeparator(void) const { return HeaderByte(fontfile::kLineSpacingOffset); }
    uint8_t GetHorizontalSeparator(void) const { return HeaderByte(fontfile::kCharacterSpacingOffset); }
    // Bytes of one glyph column: (height + 7) / 8.
    uint8_t GetBytesHigh(void) const { return uint8_t((GetFontHeight() + 7) / 8); }
    // Glyph size of code c in bytes (0 = no glyph).
    uint8_t GetFontSize(unsigned char c) const { return HeaderByte(fontfile::kSizesOffset + c); }
    // Width of code c in columns: size / bytes per column (a remainder is unused).
    uint8_t GetFontWidth(unsigned char c) const;
    // Offset of code c's glyph within the glyph data: the sizes of codes 0..c-1 added up.
    uint16_t GetOffset(unsigned char c) const;

protected:
    // Points the base at an image already checked to hold at least the two headers.
    void AttachImage(const uint8_t* pImage);

    const uint8_t* m_pImage = nullptr;      // file header
    const uint8_t* m_pHeader = nullptr;     // font header: m_pImage + 144
    const uint8_t* m_pGlyphData = nullptr;  // m_pImage + 432

private:
    uint8_t HeaderByte(uint32_t nOffset) const { return m_pHeader != nullptr ? m_pHeader[nOffset] : 0; }
};
