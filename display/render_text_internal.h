// display/render_text_internal.h: internal to the text renderer (render_text.cpp,
// render_travel_text.cpp): the character walk over a text run, glyph bits and the window area.
#pragma once
#include <cstdint>

#include "display/message.h"

namespace textdraw {

constexpr int kNoGlyph = -1;   // a byte that starts no character

// The character at byte i of a run of nLength bytes: stores its glyph (the code's low byte) or
// kNoGlyph in *pnGlyph and returns the bytes it takes (1 for an undecodable byte). bBytes takes
// each byte as its own glyph (control-code messages and RTD text).
unsigned NextGlyph(const char* pText, unsigned nLength, unsigned i, bool bBytes, int* pnGlyph);

// Row r of a glyph column (bit 0 of the column's first byte is the top row).
inline bool GlyphBit(const uint8_t* pColumn, unsigned r)
{
    return (pColumn[r / 8] >> (r % 8)) & 1;
}

// Line coordinates are stored unsigned; a window left of or above the sign makes them negative.
inline int SignedCoordinate(uint16_t n)
{
    return int16_t(n);
}

// A window's rectangle as edges.
struct CArea {
    explicit CArea(const CWindow& window)
        : m_nLeft(window.m_nX), m_nTop(window.m_nY), m_nRight(window.m_nX + window.m_nWidth),
          m_nBottom(window.m_nY + window.m_nHeight)
    {
    }
    bool Contains(int x, int y) const { return x >= m_nLeft && x < m_nRight && y >= m_nTop && y < m_nBottom; }

    int m_nLeft, m_nTop, m_nRight, m_nBottom;   // right and bottom: one past the window
};

}  // namespace textdraw
