// The FPGA display driver. Provisional: reads back the FPGA's size registers; configuration and
// DMA output come with the display engine.
#pragma once
#include <cstddef>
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

    // The FPGA's gamma code for a gamma in hundredths (14 for a gamma the logic does not know).
    static uint16_t GammaCode(uint16_t nGamma);
    // The refresh rate in Hz (30, 60 or 120) for the refresh code of the logic-revision register.
    static int RefreshRateOfCode(uint8_t nCode);

    uint16_t GetFpgaColumns(void) const;
    uint16_t GetFpgaRows(void) const;

    // The configuration's mid, "logic image-driver type" ("QN40112.RBF-011"): the logic image
    // file name (cut to kModuleIdSize - 1 characters) and the decimal driver type after the
    // first '-' (0 without one). Provisional: stored; the logic load comes with the driver.
    static constexpr size_t kModuleIdSize = 24;
    void SetModuleID(const char* pText);
    // The logic image file name ("QN40112.RBF"), the driver type (11).
    const char* GetDisplayDriverVersion(void) const { return m_szModuleId; }
    uint8_t GetType(void) const { return m_nType; }

private:
    char m_szModuleId[kModuleIdSize] = "QN40112.RBF";
    uint8_t m_nType = 11;
};
