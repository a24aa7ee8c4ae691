// The message model: the records in which a parsed message lives while it is shown (message,
// frame, window, line, text format, image), the 32-bit colour value every message colour is
// written in, and the table of the 82 effect codes with the lookups that turn a code from a
// message file into an effect id.
//
// The message parser (display/SimpleParser.h) fills one CMessage frame by frame and window by
// window; the display callbacks, the renderer and the effect engine read it. The records are
// plain data: constructors set the defaults listed with each field, Reset sets them again.
// Nothing here mirrors a file layout. Calling context: the display thread only.
#pragma once
#include <cstddef>
#include <cstdint>

class CRandomSource;

// ---- Colour values ----
// Bits 31..28 are the colour mode of the value, bits 27..0 the colour in that mode. Mode 0
// values are already in the output depth's own layout (and hold the reserved values below).
typedef uint32_t ColorValue;

namespace color {
constexpr uint32_t kModeShift = 28;
constexpr ColorValue kModeMask = 0xF0000000u;
constexpr ColorValue kValueMask = 0x0FFFFFFFu;

// Colour modes (the mode nibble's number) and their message keywords.
constexpr uint32_t kModeNone = 0;
constexpr uint32_t kModeRgb32k = 1;   // "RGB32K": red 14..10, green 9..5, blue 4..0; depth 15
constexpr uint32_t kModeTri256 = 2;   // "TRI256": red intensity 7..4, green 3..0; depth 8
constexpr uint32_t kModeMono64 = 3;   // "MONO64": intensity 0..63; depth 6
constexpr uint32_t kModeRgb8 = 4;     // "RGB8": bit 0 red, bit 1 green, bit 2 blue; depth 3
constexpr uint32_t kModeTri3 = 5;     // "TRI3": bit 0 red, bit 1 green; depth 2
constexpr uint32_t kModeMono1 = 6;    // "MONO1": bit 0 on; depth 1

// Reserved values (mode nibble 0).
constexpr ColorValue kOff = 0x0FFFFFE0u;                  // every component zero
constexpr ColorValue kFullOn = 0x0FFFFFE7u;               // every component at its maximum
constexpr ColorValue kVerticalGradient = 0x0FFFFFEEu;     // frame background "VGRAD": left unfilled
constexpr ColorValue kHorizontalGradient = 0x0FFFFFEFu;   // frame background "HGRAD": left unfilled
constexpr ColorValue kInvert = 0x0FFFFFF7u;               // a blit inverts the destination
constexpr ColorValue kTransparent = 0x0FFFFFFFu;

constexpr ColorValue ModeNibble(uint32_t nMode) { return ColorValue(nMode) << kModeShift; }
constexpr uint32_t ModeOf(ColorValue nColor) { return nColor >> kModeShift; }
// The value with its mode nibble replaced.
constexpr ColorValue WithMode(ColorValue nColor, uint32_t nMode) { return (nColor & kValueMask) | ModeNibble(nMode); }

// Bits per pixel of a window whose message has this mode: 1 -> 15, 2 -> 8, 3 -> 6, 5 -> 2,
// 6 -> 1, any other (0, 4) -> 3.
uint8_t DepthOfMode(uint32_t nMode);
// The mode that forces a window's colours to a depth: 1 -> 6, 2 -> 5, 3 -> 4, 6 -> 3, 8 -> 2,
// 15 -> 1; any other depth -> 0 (no mode).
uint32_t ModeOfDepth(uint8_t nDepth);
// A random colour of the mode, mode nibble included: (draw modulo N) + 1 with N 32766, 254, 62,
// 6, 3 for modes 1 to 5, always 1 for mode 6. Returns 0 (and draws nothing) for any other mode.
ColorValue RandomColor(uint32_t nMode, CRandomSource& random);
}  // namespace color

// ---- Effect codes ----
constexpr int kEffectCount = 82;
constexpr uint32_t kEffectInstant = 0;        // "INS": default entry and exit effect
constexpr uint32_t kEffectBlank = 1;          // "BLA"
constexpr uint32_t kEffectTravelLeft = 64;    // "TRL": the line travels
constexpr uint32_t kEffectHoldStill = 71;     // "HST": default hold effect
constexpr uint32_t kEffectRandom = 62;        // "RDM" as an entry or exit code
constexpr uint32_t kEffectRandomHold = 81;    // "RDM" as a hold code

// The three-letter code of each effect id 0..81 ("RDM" stands twice, ids 62 and 81).
extern const char* const EffectCodes[kEffectCount];

// Each compares the first three characters of pCode with the codes of its range in id order and
// returns the first id that matches, or its default: entry and exit codes search ids 0..70
// (default 0 "INS"), hold codes 63..81 (default 71 "HST"). A null or shorter code matches nothing.
int GetEntryEffectIdentifier(const char* pCode);
int GetExitEffectIdentifier(const char* pCode);
int GetHoldEffectIdentifier(const char* pCode);

// ---- Records ----
constexpr size_t kFontNameSize = 111;     // font names: at most 110 characters
constexpr size_t kImageIdSize = 21;       // image ids: at most 20 characters
constexpr size_t kFieldFormatSize = 50;   // field formats: at most 49 characters
constexpr int kWindowLines = 25;          // lines 0..24 of a window
constexpr int kImageCacheSize = 10;
constexpr uint8_t kDefaultFontSize = 7;
constexpr uint32_t kDefaultEffectRate = 120;

// Five bytes that no operation reads.
struct CColorTable {
    CColorTable() { Reset(); }
    void Reset(void);
    uint8_t m_abyEntries[5];
};

// An image: a cached message image (pixels inside the message buffer) or one of the display's
// working images. Pixels are row-major, m_nBytesPerPixel bytes each.
struct CImage {
    CImage() { Reset(); }
    // Bits per pixel, options, width, height and pixels := 0, empty := 1; the rest stays.
    void Reset(void);

    uint8_t m_nBitsPerPixel;           // message images: the record's "bc"
    uint8_t m_nBytesPerPixel = 0;      // (bits + 7) / 8
    uint16_t m_nWidth;
    uint16_t m_nHeight;
    uint8_t m_nOptions;                // the record's "opt"
    uint8_t m_bEmpty;                  // 1: the slot holds no image
    uint8_t* m_pPixels;                // borrowed: the message buffer, the picture buffer or a display image
    uint32_t m_nDataLength = 0;        // bytes of pixel data
    char m_szId[kImageIdSize] = {};
};

// One text line of a window (all zero after Reset). The layout callbacks fill x and y.
struct CLine {
    CLine() { Reset(); }
    void Reset(void);

    uint16_t m_nCursor;          // measuring: the width laid out so far; drawing: the next column
    uint16_t m_nHeight;          // rows
    uint16_t m_nX;               // start column
    uint16_t m_nY;               // bottom edge: the row just below the line's glyphs
    uint8_t m_nJustification;    // kJustifyLeft, kJustifyCentre, kJustifyRight
};
constexpr uint8_t kJustifyLeft = 0, kJustifyCentre = 1, kJustifyRight = 2;

// Text style bits (CTextFormat::m_nStyle).
namespace style {
constexpr uint8_t kBold = 0x01, kItalic = 0x02, kShadow = 0x04, kOutline = 0x08, kUnderline = 0x10;
constexpr uint8_t kFlash = 0x20;
constexpr uint8_t kRtdText = 0x40;   // set and cleared by the RTD field expansion
}  // namespace style

// The text style in force. The parser resets it only when it is constructed: the style carries
// over from window to window and from message to message until an element changes it.
struct CTextFormat {
    CTextFormat() { Reset(); }
    void Reset(void);

    char m_szFontName[kFontNameSize];   // empty: the system font
    uint8_t m_nFontSize;                // rows
    ColorValue m_nColor;
    ColorValue m_nBackgroundColor;      // not set by the markup
    uint8_t m_nStyle;                   // style:: bits
    uint8_t m_nFlashOn;                 // tenths of a second
    uint8_t m_nFlashOff;                // tenths of a second
    ColorValue m_nEffectColor;          // colour of shadow and outline
    uint8_t m_nShadowX;                 // columns
    uint8_t m_nShadowY;                 // rows
    uint8_t m_nOutlineWidth;            // pixels
};

// One frame. Reset leaves the image cache and the go-to and go-from values alone.
struct CFrame {
    CFrame() { Reset(); }
    void Reset(void);

    uint32_t m_nHoldTime;               // 1/100 s
    uint32_t m_nEntryEffect;
    uint32_t m_nExitEffect;
    uint32_t m_nHoldEffect;
    ColorValue m_nForegroundColor;
    ColorValue m_nBackgroundColor;
    int32_t m_nGoTo = 0;                // "gto": nothing reads it
    int32_t m_nGoFrom = 0;              // "gfr": nothing reads it
    uint32_t m_nEntryRate;
    uint32_t m_nExitRate;
    uint32_t m_nHoldRate;
    CImage* m_pBackgroundImage;         // an entry of the image cache, or null
    char m_szDefaultFontName[kFontNameSize];
    uint8_t m_nDefaultFontSize;
    CImage m_aImageCache[kImageCacheSize];
};

// One window of a frame. A new window is 256 wide and 64 high at 0, 0 whatever the sign's size.
struct CWindow {
    CWindow() { Reset(); }
    void Reset(void);   // also resets the 25 lines

    CImage* m_pBackgroundImage;
    CLine m_aLines[kWindowLines];
    uint16_t m_nHeight;                 // rows
    uint16_t m_nWidth;                  // columns
    int16_t m_nX;                       // column of the left edge on the sign
    int16_t m_nY;                       // row of the top edge
    ColorValue m_nBackgroundColor;
    uint32_t m_nEntryRate;
    uint32_t m_nHoldRate;
    uint32_t m_nExitRate;
    ColorValue m_nForegroundColor;
    uint8_t m_nLineSpacing;             // rows
    uint8_t m_nVerticalJustification;   // kJustifyTop, kJustifyMiddle, kJustifyBottom
    uint32_t m_nEntryEffect;
    uint32_t m_nExitEffect;
    uint32_t m_nHoldEffect;
    uint8_t m_bTransparent;             // nonzero: no window background
    uint8_t m_bIgnoreText;              // nonzero: the window's text items are not rendered
    uint8_t m_bWordWrap;                // nonzero: wrap at the window width
    uint8_t m_nColorDepth;              // bits per pixel of the window's colours
};
constexpr uint8_t kJustifyTop = 0, kJustifyMiddle = 1, kJustifyBottom = 2;

// What the pending text item is (CMessage::m_nFieldKind).
namespace field {
constexpr uint32_t kText = 1, kRtd = 2, kTime = 3, kTemperature = 4, kCounter = 7, kTimer = 8;
constexpr uint32_t kHumidity = 9;
}  // namespace field

// RTD field controls and justifications.
constexpr uint8_t kRtdControlNone = 0, kRtdControlXtd = 1, kRtdControlHorn = 2;
constexpr uint8_t kRtdJustifyNone = 0, kRtdJustifyLeft = 1, kRtdJustifyRight = 2, kRtdJustifyCentre = 3;

// The pending item's parameters; which fields count depends on the field kind. The text run is a
// pointer of the host's width into the message buffer (or a constant of the parser): it is never
// stored in a file, and the text callback may point it at text of its own.
struct CFieldData {
    const char* m_pText = nullptr;      // text run: first character; null = no pending text
    uint32_t m_nTextLength = 0;         // text run: characters counted (CR and LF excluded)
    char m_szFormat[kFieldFormatSize] = {};   // time/date, temperature, humidity, counter, timer
    int16_t m_nZoneOffset = 0;          // time/date: minutes east of UTC
    uint8_t m_nLanguage = 0;            // time/date: kept from the last TIME element that gave one
    uint8_t m_nCounter = 0;             // counter, timer: counter number
    uint8_t m_nRtdBuffer = 0;
    uint16_t m_nRtdItem = 0;
    uint8_t m_nRtdLength = 0;
    uint8_t m_nRtdControl = 0;          // kRtdControl...
    uint8_t m_nRtdJustification = 0;    // kRtdJustify...
    uint8_t m_nRtdPartition = 0;
};

// A message's output request: a port of an output node switched on and off while it is shown.
struct COutputRequest {
    uint8_t m_nPort = 0;
    uint32_t m_nOnTime = 0;             // tenths of a second
    uint32_t m_nOffTime = 0;            // tenths of a second
};

// The message being shown.
struct CMessage {
    CMessage() { Reset(); }
    void Reset(void);

    CColorTable m_ColorTable;
    CFrame m_Frame;
    CWindow m_Window;
    CTextFormat m_TextFormat;
    COutputRequest m_Output;
    ColorValue m_nColorMode;            // mode nibble of the message (0x10000000 .. 0x60000000), or 0
    uint32_t m_nFieldKind;              // field:: kind of the pending item
    CFieldData m_Field;
};

// A counter field's format is handed to printf with the counter's value. It is safe when it holds
// at most one conversion, an integer one (d, i, u, x, X, o; flags, width and precision as digits
// up to 49, no '*', no length modifier), besides any number of "%%".
bool IsSafeCounterFormat(const char* pFormat);
