// display/message.cpp: the defaults of the message records, the colour-mode tables, random
// colours, the effect-code table and its lookups, and the counter-format check.
#include "display/message.h"

#include <cstring>

#include "display/RandomSource.h"

// ---- Colour values ----
namespace color {

// Mode 4 has no case of its own: it shares depth 3 with mode 0 and with unknown numbers, so the
// result is never 0.
uint8_t DepthOfMode(uint32_t nMode)
{
    switch (nMode) {
    case kModeRgb32k: return 15;
    case kModeTri256: return 8;
    case kModeMono64: return 6;
    case kModeTri3: return 2;
    case kModeMono1: return 1;
    default: return 3;
    }
}

// Undoes DepthOfMode for modes 1 to 6 only. Mode 0 does not survive the round trip: it gives depth
// 3, which comes back as mode 4.
uint32_t ModeOfDepth(uint8_t nDepth)
{
    switch (nDepth) {
    case 1: return kModeMono1;
    case 2: return kModeTri3;
    case 3: return kModeRgb8;
    case 6: return kModeMono64;
    case 8: return kModeTri256;
    case 15: return kModeRgb32k;
    default: return kModeNone;
    }
}

ColorValue RandomColor(uint32_t nMode, CRandomSource& random)
{
    // The values drawn leave out each mode's all-off and all-on values.
    static const uint32_t kRange[] = {0, 32766, 254, 62, 6, 3};
    // Mode 6 has no entry in kRange, so it must be handled before the bounds test below, which
    // would return 0 for it.
    if (nMode == kModeMono1)
        return ModeNibble(nMode) | 1u;
    // Mode 0 has to leave here because its entry is 0 and the modulo below would divide by zero.
    if (nMode == kModeNone || nMode >= sizeof kRange / sizeof kRange[0])
        return 0;
    // The + 1 keeps the colour bits from being 0. For mode 4, a draw of 13 gives 13 % 6 + 1 = 2,
    // so the result is 0x40000002, green.
    return ModeNibble(nMode) | (random.Next() % kRange[nMode] + 1);
}

}  // namespace color

// ---- Effect codes ----
const char* const EffectCodes[kEffectCount] = {
    "INS", "BLA", "CSC", "VLT", "VRT", "VUP", "VDN", "RLT", "RRT", "RUP",   //  0.. 9
    "RDN", "SLT", "SRT", "SUP", "SDN", "WLT", "WRT", "WUP", "WDN", "WIN",   // 10..19
    "WOT", "WCL", "WOP", "ULT", "URT", "UUP", "UDN", "UIN", "UOT", "UCL",   // 20..29
    "UOP", "ZOT", "ZOC", "ZOB", "ZIT", "ZIC", "ZIB", "PBL", "PBR", "PTL",   // 30..39
    "PTR", "SVN", "SVW", "SLM", "RAD", "KLD", "KSD", "KSP", "KZZ", "KDI",   // 40..49
    "WDO", "WDI", "GRA", "FAD", "SHN", "SHW", "RC1", "RC2", "RL1", "RL2",   // 50..59
    "RR1", "RR2", "RDM", "TLR", "TRL", "TTB", "TBT", "GRD", "GRL", "GRR",   // 60..69
    "WV1", "HST", "HTW", "HF1", "HF2", "HF3", "HB1", "HB2", "HB3", "HB4",   // 70..79
    "RMB", "RDM",                                                           // 80..81
};

namespace {

// The entry and exit range ends at 70 and the hold range starts at 63, so ids 63 to 70 are found
// by both. Starting holds after 62 is what makes "RDM" resolve to 81 there and to 62 here.
constexpr int kLastEntryExitEffect = 70;
constexpr int kFirstHoldEffect = 63;

int LookUpEffect(const char* pCode, int nFirst, int nLast, int nDefault)
{
    if (pCode == nullptr)
        return nDefault;
    // Only the length of the table's code is compared, so pCode may be followed by more text. A
    // shorter pCode differs at its terminator, and the comparison stops there.
    for (int nId = nFirst; nId <= nLast; ++nId) {
        if (std::strncmp(pCode, EffectCodes[nId], std::strlen(EffectCodes[nId])) == 0)
            return nId;
    }
    return nDefault;
}

}  // namespace

int GetEntryEffectIdentifier(const char* pCode)
{
    return LookUpEffect(pCode, 0, kLastEntryExitEffect, int(kEffectInstant));
}

int GetExitEffectIdentifier(const char* pCode)
{
    return LookUpEffect(pCode, 0, kLastEntryExitEffect, int(kEffectInstant));
}

int GetHoldEffectIdentifier(const char* pCode)
{
    return LookUpEffect(pCode, kFirstHoldEffect, kEffectCount - 1, int(kEffectHoldStill));
}

// ---- Records ----
void CColorTable::Reset(void)
{
    std::memset(m_abyEntries, 0, sizeof m_abyEntries);
}

// Drops the pixel pointer without freeing it, since the pixels are borrowed. The id and data
// length keep their old values, so m_bEmpty is what marks the slot as unused.
void CImage::Reset(void)
{
    m_nBitsPerPixel = 0;
    m_nOptions = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_pPixels = nullptr;
    m_bEmpty = 1;
}

void CLine::Reset(void)
{
    m_nCursor = 0;
    m_nHeight = 0;
    m_nX = 0;
    m_nY = 0;
    m_nJustification = kJustifyLeft;
}

void CTextFormat::Reset(void)
{
    std::memset(m_szFontName, 0, sizeof m_szFontName);
    m_nFontSize = kDefaultFontSize;
    // The mode nibble of 255 is 0, so this counts as a value already in the output depth's layout.
    m_nColor = 255;
    m_nBackgroundColor = 0;
    m_nStyle = 0;
    m_nFlashOn = 3;
    m_nFlashOff = 3;
    m_nEffectColor = 0;
    m_nShadowX = 1;
    m_nShadowY = 1;
    m_nOutlineWidth = 1;
}

void CFrame::Reset(void)
{
    m_nHoldTime = 0;
    m_nEntryEffect = kEffectInstant;
    m_nExitEffect = kEffectInstant;
    m_nHoldEffect = kEffectHoldStill;
    m_nForegroundColor = 255;
    m_nBackgroundColor = 0;
    m_nEntryRate = kDefaultEffectRate;
    m_nExitRate = kDefaultEffectRate;
    m_nHoldRate = kDefaultEffectRate;
    // Only the reference is dropped; the image it pointed to stays in the cache.
    m_pBackgroundImage = nullptr;
    std::memset(m_szDefaultFontName, 0, sizeof m_szDefaultFontName);
    m_nDefaultFontSize = kDefaultFontSize;
}

void CWindow::Reset(void)
{
    m_pBackgroundImage = nullptr;
    for (CLine& line : m_aLines)
        line.Reset();
    m_nHeight = 64;
    m_nWidth = 256;
    m_nX = 0;
    m_nY = 0;
    m_nBackgroundColor = 0;
    m_nEntryRate = kDefaultEffectRate;
    m_nHoldRate = kDefaultEffectRate;
    m_nExitRate = kDefaultEffectRate;
    m_nForegroundColor = 255;
    m_nLineSpacing = 1;
    m_nVerticalJustification = kJustifyMiddle;
    m_nEntryEffect = kEffectInstant;
    m_nExitEffect = kEffectInstant;
    m_nHoldEffect = kEffectHoldStill;
    m_bTransparent = 0;
    m_bIgnoreText = 0;
    m_bWordWrap = 0;
    // ModeOfDepth turns depth 0 into kModeNone, so this default forces no colour mode.
    m_nColorDepth = 0;
}

// This also resets the text style, so code that needs the style to carry over to the next message
// must reset the other members one by one.
void CMessage::Reset(void)
{
    m_ColorTable.Reset();
    m_Frame.Reset();
    m_Window.Reset();
    m_TextFormat.Reset();
    m_Output = COutputRequest{};
    m_nColorMode = 0;
    m_nFieldKind = field::kText;
    // CFieldData has no Reset; assigning a fresh one applies its member defaults, including the
    // null text pointer that means no pending text.
    m_Field = CFieldData{};
}

// ---- Counter formats ----
namespace {
// Skips a width's digits; false when it is wider than a field's text.
bool SkipFieldWidth(const char*& p)
{
    unsigned nWidth = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        nWidth = nWidth * 10 + unsigned(*p - '0');
        // Testing after each digit also prevents overflow: nWidth is at most 49 before the next
        // multiplication. "49" passes, "50" fails, and no digits at all counts as 0.
        if (nWidth >= kFieldFormatSize)
            return false;
    }
    return true;
}
}  // namespace

bool IsSafeCounterFormat(const char* pFormat)
{
    // Null passes, so a true result does not tell the caller that there is a format to use.
    if (pFormat == nullptr)
        return true;
    int nConversions = 0;
    for (const char* p = pFormat; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminator of its set, so the end of the format must be tested
        // first or the loop would run past it.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        // Width and precision stay below the field's text, so the number fits it.
        if (!SkipFieldWidth(p))
            return false;
        if (*p == '.' && !SkipFieldWidth(++p))
            return false;
        // Rejects a format that ends inside a conversion, as well as '*' and length modifiers,
        // which are not in the set. "%05d%%" passes with one conversion; "%d/%u" fails at the
        // second. p stays on the conversion letter for the loop to step over.
        if (*p == '\0' || std::strchr("diuxXo", *p) == nullptr || ++nConversions > 1)
            return false;
    }
    return true;
}
