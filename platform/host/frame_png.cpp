// platform/host/frame_png.cpp: the PNG writer of the sign image (libpng).
#include "platform/host/frame_png.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSide = 4096;
constexpr int kChannels = 3;
constexpr int kBitDepth = 8;
constexpr unsigned kGreenOfAmber = 3;   // amber: green is 3/4 of red, no blue
constexpr unsigned kGreenDivisor = 4;

// Whether image pixel (x, y) of a cell lies on the LED's dot: the cell's last row and column
// stay black, so neighbouring LEDs stand apart.
bool OnDot(int x, int y) { return x < kFramePngCell - 1 && y < kFramePngCell - 1; }

int WritePng(FILE* pFile, const uint8_t* pPixels, int h, int w)
{
    const int nOutWidth = w * kFramePngCell;
    std::vector<png_byte> row(size_t(nOutWidth * kChannels));
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (pPng == nullptr)
        return 0;
    png_infop pInfo = png_create_info_struct(pPng);
    if (pInfo == nullptr || setjmp(png_jmpbuf(pPng))) {
        png_destroy_write_struct(&pPng, pInfo != nullptr ? &pInfo : nullptr);
        return 0;
    }
    png_init_io(pPng, pFile);
    png_set_IHDR(pPng, pInfo, png_uint_32(nOutWidth), png_uint_32(h * kFramePngCell), kBitDepth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    for (int y = 0; y < h * kFramePngCell; ++y) {
        for (int x = 0; x < nOutWidth; ++x) {
            const unsigned nLevel =
                OnDot(x % kFramePngCell, y % kFramePngCell) ? pPixels[(y / kFramePngCell) * w + x / kFramePngCell] : 0;
            png_byte* pOut = &row[size_t(x * kChannels)];
            pOut[0] = png_byte(nLevel);
            pOut[1] = png_byte(nLevel * kGreenOfAmber / kGreenDivisor);
            pOut[2] = 0;
        }
        png_write_row(pPng, row.data());
    }
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    return 1;
}

}  // namespace

int WriteFramePng(const char* pPath, const uint8_t* pPixels, int h, int w)
{
    if (pPath == nullptr || pPixels == nullptr || h < 1 || w < 1 || h > kMaxSide || w > kMaxSide)
        return 0;
    const std::string sTemporary = std::string(pPath) + ".tmp";
    FILE* pFile = std::fopen(sTemporary.c_str(), "wb");
    if (pFile == nullptr)
        return 0;
    const int bWritten = WritePng(pFile, pPixels, h, w);
    if (std::fclose(pFile) != 0 || !bWritten || std::rename(sTemporary.c_str(), pPath) != 0) {
        std::remove(sTemporary.c_str());
        return 0;
    }
    return 1;
}
