// CStype and CStypeManager: the display sections of the configuration's STYPE elements, at most
// two rectangles of the sign image, each with its own colour depth.
// Provisional: the section table that the configuration reader fills and GetEntry exist; the
// FPGA programming (InitStypes) and the cutting of sections at every tick come with the display
// sections' own work.
//
// Calling context: AddEntry from the configuration reader at start-up; GetEntry from any thread.
#pragma once
#include <cstdint>

class CStype {
public:
    CStype() = default;
    virtual ~CStype() = default;

    int32_t m_nHeight = 0;   // rows (attribute h)
    int32_t m_nWidth = 0;    // columns (attribute w)
    int32_t m_nX = 0;        // left column in the sign image
    int32_t m_nY = 0;        // top row in the sign image
    int32_t m_nPp = 0;       // attribute pp, kept and not used
    uint8_t m_nColourKind = 0;
    uint8_t m_nBitsPerPixel = 0;
};

class CStypeManager {
public:
    static constexpr uint32_t kMaxStypes = 2;

    CStypeManager() = default;
    CStypeManager(const CStypeManager&) = delete;
    CStypeManager& operator=(const CStypeManager&) = delete;
    virtual ~CStypeManager() = default;

    // Copies the section into the next free slot. Returns 1, or 0 for a third section (refused).
    [[nodiscard]] int AddEntry(const CStype* pType)
    {
        if (pType == nullptr || m_nCount >= kMaxStypes)
            return 0;
        m_aTypes[m_nCount++] = *pType;
        return 1;
    }
    // Slot nIndex, or null when nIndex is not below the count.
    const CStype* GetEntry(int nIndex) const
    {
        return nIndex >= 0 && uint32_t(nIndex) < m_nCount ? &m_aTypes[nIndex] : nullptr;
    }
    uint32_t GetCount(void) const { return m_nCount; }

private:
    CStype m_aTypes[kMaxStypes];
    uint32_t m_nCount = 0;
};
