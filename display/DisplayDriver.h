// display/DisplayDriver.h: the FPGA display driver: loads the logic, programs the FPGA's
// geometry, gamma and brightness, and copies each frame, reordered into the logic's memory map,
// into the staging region and on to the FPGA's frame memory by DMA channel 0.
// Calling context: the display thread (output, Configure); the module id from the configuration.
// The FPGA's registers are named in platform/board/fpga_regs.h.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kDmaStagingSize = 96 * 1024;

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
    // The most bytes of the staging region any memory-map layout takes for an R x C sign of
    // nBytesPerPixel; 0 for a geometry no layout takes (a side outside 1..kMemoryMapMaxSide).
    static uint32_t LargestLayoutBytes(int nRows, int nColumns, uint8_t nBytesPerPixel);

    // Loads the logic and programs the FPGA for an R x C sign of b bits per pixel; pDmaBuffer is
    // the kDmaStagingSize staging region. The hardware watchdog is off while the logic loads and
    // on again afterwards. Returns 1 ok; 0, logged with code 3 and the module id, when the logic
    // cannot be loaded or the largest layout of the geometry does not fit the staging region
    // (nothing is written then). The last two arguments play no part.
    [[nodiscard]] int Configure(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel,
                                uint16_t nGamma, int, int);
    // Control := the map register (whose high byte the logic echoes from control) with level as
    // its low byte.
    void SetBrightness(uint8_t nLevel);
    void SetGamma(uint16_t nGamma);
    int GetRefreshRate(void) const;
    // nSection 1 or 2: that display section's map; any other: the whole sign's.
    uint8_t GetMemoryMap(int nSection) const;
    // Section 0 whole sign (fill and transfer), 1 first section (fill only), 2 second section
    // (append and transfer both). pPixels is row-major, one byte per pixel (bytes per pixel for
    // the plain layouts). Returns 1 done or ignored (logic not loaded), 0 no DMA buffer, no
    // pixels or a frame that does not fit what is left of the staging region (nothing written).
    [[nodiscard]] int CopyToDualPort(const uint8_t* pPixels, int nHeight, int nWidth, int nSection);
    // Transfers what section copies filled since the last transfer: a lone display section,
    // filled as section 1. Nothing while the logic is not loaded.
    void TransferSections(void);
    // Starts DMA channel 0 on the first nBytes of the staging region.
    void DMA_Xfer(uint32_t nBytes);
    bool IsLogicLoaded(void) const { return m_bLogicLoaded; }

    uint16_t GetFpgaColumns(void) const;
    uint16_t GetFpgaRows(void) const;

    // The configuration's mid, "logic image-driver type" ("QN40112.RBF-011"): the logic image
    // file name up to the first '-' (at most kModuleIdSize - 1 characters) and the driver type
    // number after it, whose low nibble becomes the type: the few-bits flag 0x10 is cleared with
    // it and set again by Configure from the depth. "QN40131.RBF-003" takes its type from the
    // board. A text without '-' sets the name and leaves the type.
    static constexpr size_t kModuleIdSize = 111;
    void SetModuleID(const char* pText);
    // The logic image file name ("QN40112.RBF"): what the configuration's mid carries.
    const char* GetModuleId(void) const { return m_szModuleId; }
    // The same, after Configure followed by the logic's version ("QN40112.RBF-3.05"), as the
    // status and diagnostics reports show it (at most kModuleIdSize - 1 characters).
    const char* GetDisplayDriverVersion(void) const { return m_szVersion; }
    uint8_t GetType(void) const { return m_nType; }

private:
    void WaitForTransfer(uint32_t nPolls) const;
    // Logs the module id as a file that could not be used; returns 0.
    int RefuseLogic(void) const;

    uint8_t* m_pDmaBuffer = nullptr;
    // Until the configuration names one: the logic of the factory configuration.
    char m_szModuleId[kModuleIdSize] = "QN40112.RBF";
    char m_szVersion[kModuleIdSize] = "QN40112.RBF";
    uint8_t m_nType = 11;
    uint8_t m_nBytesPerPixel = 1;
    uint8_t m_nBitsPerPixel = 8;
    bool m_bLogicLoaded = false;
    uint32_t m_nWritePosition = 0;   // in the staging region, across section copies
    uint32_t m_nAccumulated = 0;     // bytes filled since the last transfer
};
