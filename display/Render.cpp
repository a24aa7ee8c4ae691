// display/Render.cpp: the renderer's binding to its display, single pixels, rows and columns
// (the test patterns), and window and frame backgrounds.
#include "display/Render.h"

#include "display/Display.h"

namespace {
constexpr uint8_t kDefaultFrameRate = 120;   // the display's rate before it is configured
}  // namespace

CRender::CRender(CDisplay* pOwner) : CEffect(pOwner) {}

uint8_t CRender::FrameRate(void) const
{
    // Without a display the default stands in, so code that works with the rate still gets a
    // nonzero value.
    return m_pDisplay != nullptr ? m_pDisplay->GetFrameRate() : kDefaultFrameRate;
}

bool CRender::IsFrameLevelEffect(void) const
{
    return m_pDisplay != nullptr && m_pDisplay->IsFrameLevelEffect() != 0;
}

bool CRender::IsControlCodeMessage(void) const
{
    return m_pDisplay != nullptr && m_pDisplay->IsControlCodeMessage() != 0;
}

int CRender::SetPixel(CImage* pImage, int x, int y, unsigned long nColor)
{
    // PatBltIt cuts the 1 x 1 rectangle to the image, so coordinates outside it, negative ones
    // included, draw nothing.
    return PatBltIt(pImage, x, y, 1, 1, nColor);
}

void CRender::SetRow(CImage* pImage, int nRow, unsigned long nColor)
{
    // The null test sits in the loop condition, ahead of the width, so a null image ends the loop
    // before anything is read.
    for (int x = 0; pImage != nullptr && x < pImage->m_nWidth; ++x)
        (void)SetPixel(pImage, x, nRow, nColor);
}

void CRender::SetColumn(CImage* pImage, int nColumn, unsigned long nColor)
{
    for (int y = 0; pImage != nullptr && y < pImage->m_nHeight; ++y)
        (void)SetPixel(pImage, nColumn, y, nColor);
}

void CRender::SetOddRows(CImage* pImage, unsigned long nColor)
{
    // Rows count from 0, so an image 7 high gets rows 1, 3 and 5 here and rows 0, 2, 4 and 6 from
    // SetEvenRows.
    for (int y = 1; pImage != nullptr && y < pImage->m_nHeight; y += 2)
        SetRow(pImage, y, nColor);
}

void CRender::SetEvenRows(CImage* pImage, unsigned long nColor)
{
    for (int y = 0; pImage != nullptr && y < pImage->m_nHeight; y += 2)
        SetRow(pImage, y, nColor);
}

void CRender::SetOddColumns(CImage* pImage, unsigned long nColor)
{
    // Each step paints a full column; an image one pixel wide has no odd column and stays
    // unchanged.
    for (int x = 1; pImage != nullptr && x < pImage->m_nWidth; x += 2)
        SetColumn(pImage, x, nColor);
}

void CRender::SetEvenColumns(CImage* pImage, unsigned long nColor)
{
    for (int x = 0; pImage != nullptr && x < pImage->m_nWidth; x += 2)
        SetColumn(pImage, x, nColor);
}

// The colour goes down first and the picture over it, since the reverse order would hide the
// picture. Where the picture is smaller than the rectangle, the fill, or for a gradient the old
// content, stays visible around it.
int CRender::RenderBackground(short x, short y, unsigned short w, unsigned short h, unsigned long nColor,
                              CImage* pTarget, CImage* pImage)
{
    if (pTarget == nullptr)
        return 0;
    // A gradient background is not painted: the rectangle keeps what it showed.
    if (nColor != color::kHorizontalGradient && nColor != color::kVerticalGradient)
        (void)PatBltIt(pTarget, x, y, w, h, nColor);
    if (pImage != nullptr) {
        // The smaller side wins in each direction: a 64 x 32 picture in a 128 x 16 rectangle
        // copies 64 x 16 pixels, without scaling or tiling.
        const unsigned nWidth = pImage->m_nWidth < w ? pImage->m_nWidth : w;
        const unsigned nHeight = pImage->m_nHeight < h ? pImage->m_nHeight : h;
        (void)BitBltIt(pTarget, x, y, nWidth, nHeight, pImage, 0, 0, 0, kTransparentKey);
    }
    // Reached also when a gradient was skipped and no picture given, so 1 does not mean that
    // pixels changed.
    return 1;
}
