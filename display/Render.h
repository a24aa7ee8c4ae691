// The renderer: the display engine's one implementation of the drawing slots of the effect
// library (blits between images, with depth conversion and the transparent key), the text
// renderer (colours, UTF-8 and entities, glyphs, styles, flashing and travelling text,
// backgrounds) and the effect scheduler that steps each window's entry, hold and exit effects.
// The display owns one CRender, bound to itself.
//
// Images (display/message.h CImage): rows top to bottom, each `width` pixels, no padding; depths
// 1 to 8 take one byte per pixel, 15 two and 24 three, stored low byte first and always read and
// written byte by byte, so the pixels are the same on every host. (0, 0) is the top left pixel.
// Depth 0 is no image: nothing is drawn into it (as a source it copies byte for byte into depth
// 6 only). No call allocates, locks or fails.
//
// Calling context: the display thread only. The renderer reads the display's frame rate, its
// frame-level effect flag and whether the message is a control-code one (display/Display.h).
#pragma once
#include <cstdint>

#include "display/Effect.h"
#include "display/WindowState.h"
#include "display/ZFont.h"
#include "display/message.h"

// ShiftBltIt directions.
constexpr unsigned char kShiftUp = 0, kShiftDown = 1, kShiftLeft = 2, kShiftRight = 3;

// Decodes the character at pText, of which nAvailable bytes belong to the text run: ASCII, the
// entities "&amp;", "&quot;", "&lt;" and "&gt;" (a lone "&" is itself), and UTF-8 sequences of 2
// to 6 bytes (following bytes are not checked). Stores the code point and returns the bytes
// consumed, or -1 when the byte cannot start a character or the sequence would pass the run's end.
[[nodiscard]] int ConvUTF8toUCS(const char* pText, unsigned nAvailable, int* pCode);

class CRender : public CEffect {
public:
    // pOwner: the display whose frame rate and flags the renderer reads; borrowed, may be null
    // (then 120 frames per second, no frame-level effect, a markup message).
    explicit CRender(CDisplay* pOwner);

    // ---- Blits (render_blit.cpp). Every one returns 1. ----
    // A rectangle is first cut to its images: a negative origin moves to 0 and shortens the
    // rectangle by as much (the source origin moving with it); what lies beyond an image is
    // dropped; an origin beyond an image draws nothing.

    // Copies w x h pixels of pSrc at (sx, sy) to (x, y) of pDst. Depth conversions, by
    // destination: 1-3 from 1-3 unchanged; 6 from 1-3, 8, 15 converted, from any other one-byte
    // depth unchanged; 8 from 1-3, 6, 15 converted, from 8 unchanged; 15 from 1-3, 6, 8 converted,
    // from 15 unchanged; 24 from 24 unchanged; any other pair draws nothing. Transparent mode
    // (nColor == color::kTransparent) leaves the destination under a transparent source pixel:
    // a one-byte pixel 0x85 (into depths up to 8) or equal to nKey (into 15), a 15- or 24-bit
    // pixel whose first two stored bytes read as a big-endian number equal nKey.
    int BitBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int sx, int sy,
                 unsigned long nColor, unsigned short nKey) override;
    // Fills the rectangle with nColor converted to the depth of pDst (the rules of GetColorValue),
    // or, for color::kInvert, complements every byte of every pixel in it.
    int PatBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, unsigned long nColor) override;
    // Copies the pixels of pSrc (same depth, same column positions: source column = destination
    // column) whose bit is set in the tiled pattern pMask: one 16-bit word per pattern row, stored
    // first byte high, row r using word r modulo the mask's height; a mask 2 wide is 16 pixels
    // wide (column c uses bit c modulo 16), any other 8 (bit c modulo 8); bit 0 is the leftmost.
    // Source rows start at sy and stop at the source's height. sx, mx, my and nColor are unused.
    int MaskBltIt(CImage* pDst, int x, int y, unsigned w, unsigned h, CImage* pSrc, int sx, int sy, CImage* pMask,
                  unsigned mx, unsigned my, unsigned long nColor) override;
    // Moves the rectangle's pixels in place and makes the vacated strip transparent. Left and
    // right move by nAmount columns (an amount at least the width clears the whole rectangle);
    // up and down move by one row whatever nAmount, which only sizes the cleared strip. Other
    // directions do nothing.
    int ShiftBltIt(CImage* pImage, int x, int y, unsigned w, unsigned h, unsigned nAmount, unsigned char nDirection);
    // One pixel through PatBltIt; returns its result.
    int SetPixel(CImage* pImage, int x, int y, unsigned long nColor);
    // Whole rows or columns of an image (the test patterns).
    void SetRow(CImage* pImage, int nRow, unsigned long nColor);
    void SetColumn(CImage* pImage, int nColumn, unsigned long nColor);
    void SetOddRows(CImage* pImage, unsigned long nColor);
    void SetEvenRows(CImage* pImage, unsigned long nColor);     // row 0 counts as even
    void SetOddColumns(CImage* pImage, unsigned long nColor);
    void SetEvenColumns(CImage* pImage, unsigned long nColor);

    // ---- Text (render_color.cpp, render_text.cpp, render_travel_text.cpp) ----
    // Converts the format's colour, background colour and effect colour in place to native pixel
    // values of the depth (they then carry colour mode 0, so a second conversion keeps them).
    // Returns 0xFFFFFF.
    static unsigned long GetColorValue(unsigned char nDepth, CTextFormat* pFormat);
    // Draws the set pixels of one glyph (nColumns x nRows, column by column, (nRows + 7) / 8 bytes
    // a column, bit 0 the top row) in the format's already converted colour with its top left at
    // (x, y), inside both the image and the window. Returns nRows.
    int RenderChar(CImage* pImage, const unsigned char* pGlyph, int x, int y, unsigned char nColumns,
                   unsigned char nRows, CTextFormat* pFormat, CWindow* pWindow);
    // Measures nLength bytes of text in pFont into the line (cursor advanced, height raised) and,
    // when pImage is given, draws them with their top row at the line's y minus the font height,
    // starting at the line's x, in the format's style. pnFlashCounter (may be null) is the
    // window's text render count, which times flashing text. The two unsigned arguments are not
    // used. Returns 1.
    int RenderTextString(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow, CTextFormat* pFormat,
                         CImage* pImage, unsigned, unsigned, unsigned char* pnFlashCounter, CZelphFont* pFont);
    // Measuring (no image) and drawing of the text of a travelling window, by the travelling
    // effect id recorded in the window state. Returns 1.
    int RenderTravelText(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow, CTextFormat* pFormat,
                         CImage* pImage, unsigned, unsigned, CWindowState* pState, CZelphFont* pFont);
    [[nodiscard]] static int ConvertUTF8toUCS(const char* pText, unsigned nAvailable, int* pCode)
    {
        return ConvUTF8toUCS(pText, nAvailable, pCode);
    }
    // Fills the rectangle of pTarget with nColor (left as it is for the two gradient values) and
    // copies pImage, when given, opaquely to its top left corner, cut to the rectangle. Returns 0
    // without a target, else 1.
    int RenderBackground(short x, short y, unsigned short w, unsigned short h, unsigned long nColor, CImage* pTarget,
                         CImage* pImage);

    // ---- Effects (render_effect.cpp, render_travel.cpp) ----
    // One frame tick of one window's effect (nPhase 1 entry, 2 hold, 3 exit) over the window of
    // `output`: `previous` is the picture before this step, `compose` the new picture, `spare`
    // the scratch image holding a travelling window's text, `background` the window's or frame's
    // background image (null when none). Returns 1 when the effect has finished or has nothing
    // to do (hold effects always report 1: the display ends a hold by time), 0 while it runs.
    [[nodiscard]] int RenderEffect(short x, short y, unsigned short w, unsigned short h, unsigned char nEffect, int nSpeed,
                     CWindowState* pState, unsigned char nPhase, CImage* previous, CImage* output, CImage* compose,
                     CImage* spare, CImage* background);
    // Draws one state of a travelling effect at travel distance nDistance, nIncrement being the
    // distance of this advance (0 to redraw). The last argument is not used. Returns 1.
    int Travel(unsigned char nEffect, unsigned short x, unsigned short y, unsigned short w, unsigned short h,
               unsigned short nDistance, unsigned char nIncrement, CImage* output, CImage* background,
               CImage* previous, CImage* spare, unsigned char);
    // The greatest common divisor of a and b; 1 when the smaller is below 1.
    static int GetLCD(int a, int b);
    // The display calls it with true when the hold time of a frame held by HF1 is over: the next
    // step of a hold flash shows the frame itself.
    void HoldTimeExpired(bool bExpired) { m_bHoldExpired = bExpired ? 1 : 0; }

private:
    uint8_t FrameRate(void) const;
    bool IsFrameLevelEffect(void) const;
    bool IsControlCodeMessage(void) const;
    // Stores the window of output into previous: what the window shows after this step.
    void KeepOutput(int x, int y, unsigned w, unsigned h, CImage* previous, CImage* output);

    uint8_t m_bHoldExpired = 0;
};
