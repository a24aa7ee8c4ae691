// platform/host/frame_png.cpp: the PNG writer of the sign image (libpng).
#include "platform/host/frame_png.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/board/fpga_maps.h"

namespace {

constexpr int kChannels = 3;
constexpr int kBitDepth = 8;
// 5 - 1 = 4 pixels a side.
constexpr int kDot = kFramePngCell - 1;   // the dot's side; its corners are cut to round it

// Of the 4 by 4 dot the corners (0,0), (3,0), (0,3) and (3,3) stay dark, so 12 of a cell's 25
// pixels are lit.
bool OnDot(int x, int y)
{
    if (x >= kDot || y >= kDot)
        return false;
    const bool bEdgeX = x == 0 || x == kDot - 1;
    const bool bEdgeY = y == 0 || y == kDot - 1;
    return !(bEdgeX && bEdgeY);
}

uint32_t PixelValue(const SFpgaImage& image, int nRow, int nColumn)
{
    const uint8_t nBytes = image.BytesPerPixel();
    // Rows follow each other without padding: at width 100 and 2 bytes a pixel, row 2, column 3
    // starts at byte (200 + 3) * 2 = 406.
    const uint8_t* p = &image.m_aPixels[(size_t(nRow) * size_t(image.m_nWidth) + size_t(nColumn)) * nBytes];
    // Going from the last byte down, the bytes 0x34, 0x12 give 0x12, then 0x1234.
    uint32_t v = 0;
    for (int i = nBytes - 1; i >= 0; --i)   // least significant byte first
        v = (v << 8) | p[i];
    return v;
}

// One row of LED colours, each repeated over its cell.
void CellRow(const SFpgaImage& image, int nRow, int y, std::vector<png_byte>* pOut)
{
    // Dark pixels are written as well, because WritePng reuses the same buffer for every row.
    for (int c = 0; c < image.m_nWidth; ++c) {
        const SLedColour led = FpgaLedColour(PixelValue(image, nRow, c), image.m_nBitsPerPixel, image.m_nBrightness);
        for (int x = 0; x < kFramePngCell; ++x) {
            png_byte* p = &(*pOut)[size_t((c * kFramePngCell + x) * kChannels)];
            const bool bLit = OnDot(x, y);
            p[0] = bLit ? led.m_nRed : 0;
            p[1] = bLit ? led.m_nGreen : 0;
            p[2] = bLit ? led.m_nBlue : 0;
        }
    }
}

int WritePng(FILE* pFile, const SFpgaImage& image)
{
    const int nOutWidth = image.m_nWidth * kFramePngCell;
    // Built before setjmp: a libpng error jumps back there, and a vector constructed after that
    // point would miss its destructor.
    std::vector<png_byte> row(size_t(nOutWidth * kChannels));
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (pPng == nullptr)
        return 0;
    png_infop pInfo = png_create_info_struct(pPng);
    // libpng reports errors by jumping back here, where setjmp then returns nonzero; a failure in
    // any later png_ call thus ends in this cleanup.
    if (pInfo == nullptr || setjmp(png_jmpbuf(pPng))) {
        png_destroy_write_struct(&pPng, pInfo != nullptr ? &pInfo : nullptr);
        return 0;
    }
    png_init_io(pPng, pFile);
    png_set_IHDR(pPng, pInfo, png_uint_32(nOutWidth), png_uint_32(image.m_nHeight * kFramePngCell), kBitDepth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    // Each LED row gives kFramePngCell PNG rows; y tells CellRow which line of the dot to draw.
    for (int r = 0; r < image.m_nHeight; ++r)
        for (int y = 0; y < kFramePngCell; ++y) {
            CellRow(image, r, y, &row);
            png_write_row(pPng, row.data());
        }
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    return 1;
}

}  // namespace

int WriteFramePng(const char* pPath, const SFpgaImage& image)
{
    // The size test keeps PixelValue's index inside m_aPixels, and the side limits come first so
    // that no negative side is converted to size_t.
    if (pPath == nullptr || image.m_nHeight < 1 || image.m_nWidth < 1 || image.m_nHeight > fpga::kMaxSide ||
        image.m_nWidth > fpga::kMaxSide ||
        image.m_aPixels.size() < size_t(image.m_nHeight) * size_t(image.m_nWidth) * image.BytesPerPixel())
        return 0;
    const std::string sTemporary = std::string(pPath) + ".tmp";
    FILE* pFile = std::fopen(sTemporary.c_str(), "wb");
    if (pFile == nullptr)
        return 0;
    const int bWritten = WritePng(pFile, image);
    // fclose stands first so the file is closed even after a failed write; it also flushes
    // buffered bytes, so its result counts. The rename runs only when both succeeded.
    if (std::fclose(pFile) != 0 || !bWritten || std::rename(sTemporary.c_str(), pPath) != 0) {
        std::remove(sTemporary.c_str());
        return 0;
    }
    return 1;
}
