// The service screens the display thread draws instead of a message: the numbered test patterns
// (modes TEST_PATTERN and DIP_SWITCH_TEST_PATTERN), the text they print in the built-in font, and
// the heartbeat pixel of an idle sign. Everything is drawn into the output image through the
// renderer's pixel operations, which drop what falls outside the image: the cell figure and the
// module grid rely on that near the right and bottom edges.
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "display/Display.h"

namespace {

// The colours a pattern steps through, by the output image's bits per pixel. A list of no
// colours is the depths without one: full on, and the colour step counts without wrapping.
struct SPatternColours {
    const ColorValue* m_pColours;
    uint16_t m_nCount;
};

constexpr ColorValue kFullOnOnly[] = {color::kFullOn};
constexpr ColorValue kTri3[] = {1, 2};
constexpr ColorValue kTri256[] = {0xF0, 0x0F};
constexpr ColorValue kRgb8[] = {1, 2, 4};
constexpr ColorValue kRgb32k[] = {0xFC00, 0x03E0, 0x001F};
constexpr ColorValue kRgb24[] = {0xFF0000, 0x00FF00, 0x0000FF};

SPatternColours PatternColours(uint8_t nBitsPerPixel)
{
    switch (nBitsPerPixel) {
    case 1:
    case 6: return {kFullOnOnly, 1};
    case 2: return {kTri3, 2};
    case 8: return {kTri256, 2};
    case 3: return {kRgb8, 3};
    case 15: return {kRgb32k, 3};
    case 24: return {kRgb24, 3};
    default: return {kFullOnOnly, 0};
    }
}

// Pattern numbers with a meaning of their own.
constexpr uint8_t kCycle = 0;
constexpr uint8_t kMovingColumn = 9, kMovingRow = 10;
constexpr uint8_t kModuleGrid = 12, kBootScreens = 13;
constexpr uint8_t kFirstColour = 14, kSecondColour = 15, kThirdColour = 16;
constexpr uint8_t kLastCyclePattern = 12;
constexpr uint8_t kMovingSteps = 8;   // the moving line's positions; also its spacing

// Pattern 11: one figure in every cell of 6 columns by 8 rows, lit pixels as (column, row).
constexpr int kCellColumns = 6, kCellRows = 8;
struct SCellPixel {
    int8_t m_nColumn, m_nRow;
};
constexpr SCellPixel kCellFigure[] = {
    {1, 1}, {1, 2}, {1, 4}, {1, 5}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 1}, {3, 2},
    {3, 4}, {3, 5}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 2}, {5, 3}, {5, 4},
};

// Pattern 12: module blocks of 16 columns by 8 rows, each labelled with its column and row.
constexpr int kBlockColumns = 16, kBlockRows = 8;
constexpr int kBlockLabelX = 2;
constexpr size_t kLabelSize = 12;   // "%d" of an int

// Where the row number follows the column number in a block's label, by the column number's
// printed width (the 7-row font's digits are not all one width).
int RowLabelOffset(int nBlockColumn)
{
    int nOffset = nBlockColumn == 1 ? 4 : nBlockColumn == 11 ? 6 : nBlockColumn < 10 ? 7 : nBlockColumn < 20 ? 9 : 11;
    if (nBlockColumn % 10 == 4)
        ++nOffset;
    return nOffset;
}

// The built-in font the patterns print in; the fonts are named in capitals.
constexpr char kPatternFont[] = "07X04_1.FNT";
constexpr uint16_t kPatternFontRows = 7;
constexpr uint32_t kPlainHold = 71;

}  // namespace

void CDisplay::ReportUndrawableDepth(uint8_t nBitsPerPixel)
{
    switch (nBitsPerPixel) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 8:
    case 15:
    case 24: return;
    default: break;
    }
    char szText[kLogTextLength + 1];
    std::snprintf(szText, sizeof szText, "DISPLAY DEPTH %d CANNOT BE DRAWN", int(nBitsPerPixel));
    (void)g_Log.AddEntry(logcode::kResourceError, szText);
}

void CDisplay::DisplayTestPattern(void)
{
    if (m_nMode == DIP_SWITCH_TEST_PATTERN)
        m_nSubmode = uint8_t(g_Peripheral.m_Address.GetAddress());
    const uint8_t n = m_nSubmode;
    const SPatternColours colours = PatternColours(m_OutputImage.m_nBitsPerPixel);

    if (n == kFirstColour) {
        m_nPatternColour = 0;
    } else {
        ++m_nPatternColour;
        if (n == kSecondColour)
            m_nPatternColour = 1;
        else if (n == kThirdColour)
            m_nPatternColour = 2;
    }
    if (colours.m_nCount != 0 && m_nPatternColour >= colours.m_nCount) {
        m_nPatternColour = 0;
        AdvancePatternCycle(n);
    }
    const ColorValue k = colours.m_nCount != 0 ? colours.m_pColours[m_nPatternColour] : color::kFullOn;

    if (n == kBootScreens) {
        (void)DisplayBootSequence();
        return;
    }
    BlankDisplay();
    if (n != kCycle) {
        DrawTestPattern(n, k);
        return;
    }
    if (m_nCyclePattern < 1 || m_nCyclePattern > kLastCyclePattern) {
        m_nCyclePattern = 1;
        return;
    }
    if (m_nCyclePattern != kModuleGrid || m_nPatternColour == 0)
        DrawTestPattern(m_nCyclePattern, k);
}

void CDisplay::AdvancePatternCycle(uint8_t n)
{
    if (n == kMovingColumn || n == kMovingRow) {
        m_nPatternStep = uint8_t((m_nPatternStep + 1) % kMovingSteps);
        return;
    }
    // With 3 or 15 bits per pixel only the cycle itself moves on.
    const uint8_t nDepth = m_OutputImage.m_nBitsPerPixel;
    if ((nDepth == 3 || nDepth == 15) && n != kCycle)
        return;
    if (m_nCyclePattern == kMovingColumn || m_nCyclePattern == kMovingRow) {
        if (++m_nPatternStep < kMovingSteps)
            return;
        m_nPatternStep = 0;
    }
    if (++m_nCyclePattern > kLastCyclePattern)
        m_nCyclePattern = 1;
}

void CDisplay::DrawTestPattern(uint8_t n, ColorValue k)
{
    CImage* pImage = &m_OutputImage;
    const int nWidth = pImage->m_nWidth, nHeight = pImage->m_nHeight;
    switch (n) {
    case 1: m_Render.SetEvenColumns(pImage, k); return;
    case 2: m_Render.SetOddColumns(pImage, k); return;
    case 3: m_Render.SetEvenRows(pImage, k); return;
    case 4: m_Render.SetOddRows(pImage, k); return;
    case 5:
    case 6: {
        // 5 starts the even rows on an even column, 6 on an odd one.
        const int nFirst = n == 5 ? 0 : 1;
        for (int y = 0; y < nHeight; ++y)
            for (int x = (nFirst + y) % 2; x < nWidth; x += 2)
                (void)m_Render.SetPixel(pImage, x, y, k);
        return;
    }
    case 7: FillImage(pImage, 0); return;
    case 8:
    case kFirstColour:
    case kSecondColour:
    case kThirdColour: FillImage(pImage, k); return;
    case kMovingColumn:
        for (int x = m_nPatternStep; x < nWidth; x += kMovingSteps)
            m_Render.SetColumn(pImage, x, k);
        return;
    case kMovingRow:
        for (int y = m_nPatternStep; y < nHeight; y += kMovingSteps)
            m_Render.SetRow(pImage, y, k);
        return;
    case 11:
        for (int y = 0; y < nHeight; y += kCellRows)
            for (int x = 0; x < nWidth; x += kCellColumns)
                for (const SCellPixel& pixel : kCellFigure)
                    (void)m_Render.SetPixel(pImage, x + pixel.m_nColumn, y + pixel.m_nRow, k);
        return;
    case kModuleGrid: DrawModuleGrid(); return;
    default: return;   // 17 and above: a blank sign
    }
}

void CDisplay::DrawModuleGrid(void)
{
    CImage* pImage = &m_OutputImage;
    const int nWidth = pImage->m_nWidth, nHeight = pImage->m_nHeight;
    for (int x = 0, nBlockX = 0; x < nWidth; x += kBlockColumns, ++nBlockX) {
        m_Render.SetColumn(pImage, x, color::kFullOn);
        m_Render.SetColumn(pImage, x + kBlockColumns - 1, color::kFullOn);
        char szColumn[kLabelSize];
        std::snprintf(szColumn, sizeof szColumn, "%d", nBlockX);
        for (int y = 0, nBlockY = 0; y < nHeight; y += kBlockRows, ++nBlockY) {
            char szRow[kLabelSize];
            std::snprintf(szRow, sizeof szRow, "%d", nBlockY);
            SimpleRenderTextString(x + kBlockLabelX, y, szColumn);
            SimpleRenderTextString(x + RowLabelOffset(nBlockX), y, szRow);
        }
    }
}

void CDisplay::SimpleRenderTextString(int x, int y, const char* pText)
{
    RenderServiceText(x, y, pText, kPatternFont, kPatternFontRows);
}

// The window and the text format are the screen's own: the parser's style carries over from
// message to message, and a service screen must not hand its font and colours to the next one.
void CDisplay::RenderServiceText(int x, int y, const char* pText, const char* pFontName, uint16_t nLineHeight)
{
    CWindow window;
    window.m_nX = int16_t(x);
    window.m_nY = int16_t(y);
    window.m_nWidth = uint16_t(m_nColumns);
    window.m_nHeight = uint16_t(m_nRows);
    window.m_nLineSpacing = 0;
    window.m_nVerticalJustification = kJustifyTop;
    window.m_nBackgroundColor = color::kOff;
    window.m_nForegroundColor = color::kFullOn;
    window.m_nEntryEffect = 0;
    window.m_nExitEffect = 0;
    window.m_nHoldEffect = kPlainHold;

    CTextFormat format;
    std::snprintf(format.m_szFontName, sizeof format.m_szFontName, "%s", pFontName);
    format.m_nStyle = 0;
    format.m_nColor = color::kFullOn;
    format.m_nBackgroundColor = color::kOff;

    CLine& line = window.m_aLines[0];
    line.m_nHeight = nLineHeight;
    line.m_nX = 0;
    line.m_nY = 0;
    line.m_nJustification = kJustifyLeft;
    // Top justification puts the line's bottom edge at its height: the text's top row is y.
    SetHorizontalJustification(&window, &line);
    SetVerticalJustification(&window, window.m_aLines);
    line.m_nCursor = line.m_nX;

    CZelphFont* pFont = GetZelphFont(pFontName);
    if (pFont == nullptr || pText == nullptr)
        return;
    (void)m_Render.RenderTextString(pText, unsigned(std::strlen(pText)), &line, &window, &format, &m_OutputImage,
                                    m_nRows, m_nColumns, nullptr, pFont);
}

void CDisplay::DisplayHeartbeat(void)
{
    if (m_nHeartbeatState == 0 || m_OutputImage.m_pPixels == nullptr)
        return;
    // The bottom of the second section when there is one; a single section's own bottom.
    int nRow = int(m_OutputImage.m_nHeight) - 1;
    const uint32_t nSections = m_StypeManager.GetCount();
    if (nSections > 0) {
        const CStype* pSection = m_StypeManager.GetEntry(nSections > 1 ? 1 : 0);
        nRow = int(pSection->m_nHeight) - 1;
    }
    const int x = int(m_OutputImage.m_nWidth) - 1;
    (void)m_Render.SetPixel(&m_OutputImage, x, nRow, color::kFullOn);
    if (g_Enet.GetAuthentication())
        (void)m_Render.SetPixel(&m_OutputImage, x - 1, nRow, color::kFullOn);
}
