// tests/display/png_leds.h: the sign's LEDs read back from the PNG that j4sim --png writes, as
// a viewer sees them: the colour at the middle of each LED's dot, 0xRRGGBB row by row.
#pragma once
#include <png.h>

#include <string>
#include <vector>

#include "platform/host/frame_png.h"

struct SPngLeds {
    int m_nRows = 0;
    int m_nColumns = 0;
    std::vector<uint32_t> m_aLeds;
};

// Reads the PNG at sPath; false when there is none or it does not decode.
inline bool ReadPngLeds(const std::string& sPath, SPngLeds* pLeds)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, sPath.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> aRgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, aRgb.data(), 0, nullptr) == 0)
        return false;
    pLeds->m_nRows = int(image.height) / kFramePngCell;
    pLeds->m_nColumns = int(image.width) / kFramePngCell;
    pLeds->m_aLeds.clear();
    constexpr int kMiddle = kFramePngCell / 2;
    for (int y = 0; y < pLeds->m_nRows; ++y)
        for (int x = 0; x < pLeds->m_nColumns; ++x) {
            const png_byte* p =
                &aRgb[(size_t(y * kFramePngCell + kMiddle) * image.width + size_t(x * kFramePngCell + kMiddle)) * 3];
            pLeds->m_aLeds.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return true;
}
