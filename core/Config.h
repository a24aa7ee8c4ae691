// CConfig, the sign geometry record: what the sign is (size in pixels, colour kind and depth, a
// free description, gamma, the size of one LED module). The configuration, status and
// running-configuration documents each hold one; g_ConfigFile's is the configured geometry.
// Copy it with its assignment (or member by member), never as raw bytes.
//
// Also here: the colour keywords of CONFIG.XML (the CFG type text and the STYPE attribute ct)
// with the colour kind and depth each one sets.
#pragma once
#include <cstdint>

constexpr int kConfigDescriptionLength = 110;

// Colour planes of a sign.
constexpr uint8_t kColourKindMono = 1;   // one colour
constexpr uint8_t kColourKindTri = 3;    // red and green
constexpr uint8_t kColourKindRgb = 7;    // red, green and blue

class CConfig {
public:
    uint32_t m_nRows = 64;                  // sign height in pixels
    uint32_t m_nColumns = 256;              // sign width in pixels
    uint8_t m_nColourKind = kColourKindRgb;
    uint8_t m_nBitsPerPixel = 8;
    char m_szDescription[kConfigDescriptionLength + 1] = {};   // CONFIG.XML's ds
    uint16_t m_nGamma = 220;                // gamma correction x 100
    uint32_t m_nModuleRows = 16;            // one LED module, pixels
    uint32_t m_nModuleColumns = 16;
};

struct ColourKeyword {
    const char* m_pName;
    uint8_t m_nColourKind;
    uint8_t m_nBitsPerPixel;
    bool m_bSection;   // also a keyword of the STYPE attribute ct
    bool m_bAuto;      // AUTO: kind and depth come from the board's hardware code
};

// The keywords in the order they are tried, each compared over its own length (MONO16 before
// MONO1, so MONO16 gives 4 bits per pixel).
constexpr int kColourKeywordCount = 13;
extern const ColourKeyword kColourKeywords[kColourKeywordCount];
// What a text that names no keyword gives: RGB at 16 bits per pixel in the type text, at 15 in
// a section's ct.
constexpr uint8_t kUnknownTypeBitsPerPixel = 16;
constexpr uint8_t kUnknownSectionBitsPerPixel = 15;

// The first keyword (of the section vocabulary when bSection) that pText begins with, or null.
const ColourKeyword* FindColourKeyword(const char* pText, bool bSection);
