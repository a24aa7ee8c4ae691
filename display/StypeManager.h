// CStype and CStypeManager: the display sections of the configuration's STYPE elements, at most
// two rectangles of the sign image, each with its own colour depth, which the FPGA logic receives
// as separate areas of its frame memory. Without a section the whole sign goes out as one image.
//
// A section is cut out of the output image into the display's section buffer, which has the
// sign's size and depth: so a section is only kept while it lies inside the sign and is no deeper
// than the sign. The configuration is read before the display is configured: until then AddEntry
// keeps what it is given (sides cut to 256) and InitStypes drops what does not fit the configured
// sign; once the sign is configured AddEntry refuses such a section at once.
//
// Calling context: AddEntry from the configuration reader at start-up; InitStypes from the
// display's Configure; GetEntry from any thread.
#pragma once
#include <cstdint>

class CStype {
public:
    CStype() = default;
    virtual ~CStype() = default;

    int32_t m_nHeight = 0;   // rows (attribute h); 1..256 once added
    int32_t m_nWidth = 0;    // columns (attribute w); 1..256 once added
    int32_t m_nX = 0;        // left column in the sign image
    int32_t m_nY = 0;        // top row in the sign image
    int32_t m_nPp = 0;       // attribute pp, kept and not used
    uint8_t m_nColourKind = 0;
    uint8_t m_nBitsPerPixel = 0;
};

class CStypeManager {
public:
    static constexpr uint32_t kMaxStypes = 2;
    static constexpr int32_t kMaxSectionSide = 256;   // the FPGA's size registers hold side - 1 in 8 bits
    static constexpr uint8_t kNarrowDepthLimit = 6;   // a first section below this depth sets control 0x1000

    CStypeManager() = default;
    CStypeManager(const CStypeManager&) = delete;
    CStypeManager& operator=(const CStypeManager&) = delete;
    virtual ~CStypeManager() = default;

    // Copies the section into the next free slot, its height and width cut to 256. Returns 1, or
    // 0 refused: a third section, or, once the sign is configured, a section that does not fit it
    // (a height or width below 1, a negative origin, a depth of 0 or deeper than the sign's, or
    // a rectangle that leaves the sign).
    [[nodiscard]] int AddEntry(const CStype* pType);
    // Slot nIndex, or null when nIndex is not below the count.
    const CStype* GetEntry(int nIndex) const
    {
        return nIndex >= 0 && uint32_t(nIndex) < m_nCount ? &m_aTypes[nIndex] : nullptr;
    }
    uint32_t GetCount(void) const { return m_nCount; }
    // Whether the section fits the sign, as AddEntry checks it.
    bool Fits(const CStype& type) const;
    // With the configured sign: drops the sections that no longer fit it, then programs the
    // section sizes into the FPGA's height and width registers (section 1 in the low byte,
    // section 2 in the high byte, each as side - 1). Nothing without sections.
    void InitStypes(uint32_t nRows, uint32_t nColumns, uint8_t nBitsPerPixel);

private:

    CStype m_aTypes[kMaxStypes];
    uint32_t m_nCount = 0;
    uint32_t m_nSignRows = 0;
    uint32_t m_nSignColumns = 0;
    uint8_t m_nSignBitsPerPixel = 0;
    uint8_t m_bSignKnown = 0;   // InitStypes has run
};
