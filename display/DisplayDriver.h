// The FPGA display driver. Provisional: reads back the FPGA's size registers; configuration and
// DMA output come with the display engine.
#pragma once
#include <cstdint>

constexpr uint32_t kFpgaControl = 0xF0400000;
constexpr uint32_t kFpgaWidth = 0xF0400002;    // the sign's column count after Configure
constexpr uint32_t kFpgaHeight = 0xF0400004;   // the sign's row count after Configure

class CDisplayDriver {
public:
    CDisplayDriver() = default;
    CDisplayDriver(const CDisplayDriver&) = delete;
    CDisplayDriver& operator=(const CDisplayDriver&) = delete;
    virtual ~CDisplayDriver() = default;

    uint16_t GetFpgaColumns(void) const;
    uint16_t GetFpgaRows(void) const;
};
