// display/render_color.cpp: colour values (display/message.h) to native pixel values, by output
// depth. The fills of the blits and the text colours follow the same rules.
#include "display/Render.h"
#include "display/render_internal.h"

namespace {

// Turns a colour value into the raw pixel number for one output depth. NativeColor replaces the
// reserved values, splits the rest into mode and value bits, and hands both to the converter of
// the depth, which moves or expands the bits. GetColorValue applies this to the colours of a text
// format in place, so that RenderChar can write them without converting again.
constexpr uint32_t kFullOn6 = 0x3F, kFullOn8 = 0xFF, kFullOn15 = 0xFFFF, kFullOn24 = 0xFFFFFF;
constexpr uint32_t kFullOnOther = 7;   // the three colour bits of the low depths

// Modes 4, 5 and 6 (RGB8, TRI3, MONO1) carry bit 0 red, bit 1 green, bit 2 blue.
constexpr uint32_t kRed = 0x01, kGreen = 0x02, kBlue = 0x04;

bool IsBitMode(uint32_t nMode)
{
    return nMode == color::kModeRgb8 || nMode == color::kModeTri3 || nMode == color::kModeMono1;
}

uint32_t FullOn(uint8_t nDepth)
{
    switch (nDepth) {
    case 6: return kFullOn6;
    case 8: return kFullOn8;
    case 15: return kFullOn15;
    case 24: return kFullOn24;
    default: return kFullOnOther;
    }
}

uint32_t ToDepth6(uint32_t nMode, uint32_t v)
{
    switch (nMode) {
    // Keeps the top bits of the red field and clears bit 0: 0x7FFF gives 0x3E.
    case color::kModeRgb32k: return (v >> 9) & 0xFE;
    case color::kModeTri256: return (v >> 2) & 0x3C;
    // Only the red bit counts here, so green or blue alone gives 0.
    default: return IsBitMode(nMode) ? ((v & kRed) ? kFullOn6 : 0) : v & 0xFF;
    }
}

uint32_t ToDepth8(uint32_t nMode, uint32_t v)
{
    switch (nMode) {
    // The top four bits of red (14..11) and of green (9..6) become the high and low nibble; blue
    // is dropped. 0x7C00 gives 0xF0.
    case color::kModeRgb32k: return ((v >> 7) & 0xF0) | ((v >> 6) & 0x0F);
    case color::kModeMono64: return (v & 0x3C) << 2;
    default:
        return IsBitMode(nMode) ? ((v & kRed) ? 0xF0 : 0) | ((v & kGreen) ? 0x0F : 0) : v & 0xFF;
    }
}

uint32_t ToDepth15(uint32_t nMode, uint32_t v)
{
    switch (nMode) {
    // Puts the nibbles back where ToDepth8 takes them from: 0xFF gives 0x7BC0, with blue at 0.
    case color::kModeTri256: return ((v & 0xF0) << 7) | ((v & 0x0F) << 6);
    case color::kModeMono64: return (v & 0x7E) << 9;
    default:
        return IsBitMode(nMode) ? ((v & kRed) ? 0xFC00 : 0) | ((v & kGreen) ? 0x03E0 : 0) | ((v & kBlue) ? 0x001F : 0)
                                : v;
    }
}

uint32_t ToDepth24(uint32_t nMode, uint32_t v)
{
    switch (nMode) {
    case color::kModeTri256: return ((v & 0xF0) << 16) | ((v & 0x0F) << 12);
    // Six bits of level go to the top of the red byte: 0x3F gives 0xFC0000.
    case color::kModeMono64: return (v & 0x3F) << 18;
    default:
        return IsBitMode(nMode) ? ((v & kRed) ? 0xFF0000 : 0) | ((v & kGreen) ? 0xFF00 : 0) | ((v & kBlue) ? 0xFF : 0)
                                : v;
    }
}

constexpr unsigned long kColorsConverted = 0xFFFFFF;

}  // namespace

uint32_t render::NativeColor(uint8_t nDepth, ColorValue nColor)
{
    // The reserved values first; their results then pass as mode-0 values.
    if (nColor == color::kOff)
        nColor = 0;
    else if (nColor == color::kFullOn)
        nColor = FullOn(nDepth);
    else if (nColor == color::kTransparent)
        nColor = nDepth == kDepth15 || nDepth == kDepth24 ? kTransparentRaw15 : kTransparentRaw8;
    // Must follow the replacements above, since mode and value are taken from the replaced colour.
    const uint32_t nMode = color::ModeOf(nColor), v = nColor & color::kValueMask;
    switch (nDepth) {
    case 6: return ToDepth6(nMode, v);
    case 8: return ToDepth8(nMode, v);
    case 15: return ToDepth15(nMode, v);
    case 24: return ToDepth24(nMode, v);
    default: return v;
    }
}

// Overwrites the format, so call it once per format: a second call would take native pixels for
// colour values. RenderTextString guards this with bConverted.
unsigned long CRender::GetColorValue(unsigned char nDepth, CTextFormat* pFormat)
{
    if (pFormat != nullptr) {
        pFormat->m_nColor = render::NativeColor(nDepth, pFormat->m_nColor);
        pFormat->m_nBackgroundColor = render::NativeColor(nDepth, pFormat->m_nBackgroundColor);
        pFormat->m_nEffectColor = render::NativeColor(nDepth, pFormat->m_nEffectColor);
    }
    // The same result for every depth, and for a null format too.
    return kColorsConverted;
}
