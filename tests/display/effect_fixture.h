// tests/display/effect_fixture.h: a window with tagged pictures for the effect tests. Every pixel
// of the 24-bit images names where it came from: its first byte is the picture ('p' previous,
// 'c' compose, 'o' what output showed before, 't' a background image), the next two its column
// and row there. Drawing is byte copies, so a pixel read back tells its source exactly.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

#include "tests/display/render_fixture.h"

constexpr uint8_t kTagDepth = 24;

inline uint32_t Tag(char cPicture, int x, int y)
{
    return uint32_t(uint8_t(cPicture)) | uint32_t(uint8_t(x)) << 8 | uint32_t(uint8_t(y)) << 16;
}

inline void TagImage(CTestImage& image, char cPicture)
{
    for (int y = 0; y < image.Image().m_nHeight; ++y)
        for (int x = 0; x < image.Image().m_nWidth; ++x)
            image.Set(x, y, Tag(cPicture, x, y));
}

// The window (x0, y0, w, h) inside images two pixels larger, so that writes outside it show.
class CTaggedWindow {
public:
    static constexpr int x0 = 1, y0 = 1;

    CTaggedWindow(int w, int h)
        : m_nW(w), m_nH(h), m_Previous(kTagDepth, uint16_t(w + 2), uint16_t(h + 2)),
          m_Output(kTagDepth, uint16_t(w + 2), uint16_t(h + 2)), m_Compose(kTagDepth, uint16_t(w + 2), uint16_t(h + 2)),
          m_Spare(kTagDepth, uint16_t(w + 2), uint16_t(h + 2))
    {
        TagImage(m_Previous, 'p');
        TagImage(m_Output, 'o');
        TagImage(m_Compose, 'c');
        TagImage(m_Spare, 's');
    }

    // One token per window pixel along a line: the picture letter and the source position along
    // the axis, window-relative ("p3", "c0"), "-" for the off colour, "?" for anything else.
    // bAcross walks the columns of window row nLine, else the rows of window column nLine.
    std::string Line(bool bAcross, int nLine) const
    {
        std::ostringstream out;
        const int nCount = bAcross ? m_nW : m_nH;
        for (int i = 0; i < nCount; ++i) {
            const int x = bAcross ? x0 + i : x0 + nLine, y = bAcross ? y0 + nLine : y0 + i;
            out << (i ? " " : "") << Token(m_Output.Get(x, y), bAcross, x, y);
        }
        return out.str();
    }
    // The same line on every row (or column) of the window, else a report of the first that differs.
    std::string Lines(bool bAcross) const
    {
        const std::string first = Line(bAcross, 0);
        const int nLines = bAcross ? m_nH : m_nW;
        for (int k = 1; k < nLines; ++k) {
            if (Line(bAcross, k) != first)
                return "line " + std::to_string(k) + " differs: " + Line(bAcross, k);
        }
        return first;
    }
    // True when no pixel outside the window was written.
    bool OutsideUntouched(void) const
    {
        for (int y = 0; y < m_nH + 2; ++y)
            for (int x = 0; x < m_nW + 2; ++x) {
                const bool bInside = x >= x0 && x < x0 + m_nW && y >= y0 && y < y0 + m_nH;
                if (!bInside && m_Output.Get(x, y) != Tag('o', x, y))
                    return false;
            }
        return true;
    }
    // True when the window shows the new picture in place.
    bool ShowsCompose(void) const
    {
        for (int y = y0; y < y0 + m_nH; ++y)
            for (int x = x0; x < x0 + m_nW; ++x)
                if (m_Output.Get(x, y) != Tag('c', x, y))
                    return false;
        return true;
    }

    int m_nW, m_nH;
    CTestImage m_Previous, m_Output, m_Compose, m_Spare;

private:
    // A source off the line's other coordinate is reported as "?".
    static std::string Token(uint32_t v, bool bAcross, int x, int y)
    {
        if (v == 0)
            return "-";
        const char cPicture = char(v & 0xFF);
        const int sx = int((v >> 8) & 0xFF), sy = int((v >> 16) & 0xFF);
        if ((bAcross && sy != y) || (!bAcross && sx != x))
            return "?";
        return std::string(1, cPicture) + std::to_string(bAcross ? sx - x0 : sy - y0);
    }
};
