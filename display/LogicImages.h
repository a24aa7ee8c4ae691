// display/LogicImages.h: the FPGA logic images the program carries (zlib streams), by file name.
#pragma once
#include <cstddef>
#include <cstdint>

struct SLogicImage {
    const char* m_szName;   // the logic file name ("QN40112.RBF")
    const uint8_t* m_pData;
    uint32_t m_nSize;
};
extern const SLogicImage kLogicImages[];
extern const size_t kLogicImageCount;
