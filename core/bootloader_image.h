// The images the program carries compressed for installation into flash.
#pragma once
#include <cstdint>

constexpr uint32_t kBootloaderInflatedSize = 262144;
extern const uint8_t kBootloaderImage[];    // one zlib stream
extern const uint32_t kBootloaderImageSize;
