// The display sections: their checks and their programming into the FPGA.
#include "display/StypeManager.h"

#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

namespace {
constexpr unsigned kSecondSectionShift = 8;

// Rounds up to whole bytes: 1 to 8 bits give 1, 9 to 16 give 2. Fits compares these byte counts,
// so an 8-bit section passes on a 1-bit sign.
uint32_t BytesPerPixel(uint8_t nBitsPerPixel) { return (nBitsPerPixel + 7u) / 8u; }
}  // namespace

bool CStypeManager::Fits(const CStype& type) const
{
    if (type.m_nHeight < 1 || type.m_nWidth < 1 || type.m_nX < 0 || type.m_nY < 0 || type.m_nBitsPerPixel == 0)
        return false;
    if (BytesPerPixel(type.m_nBitsPerPixel) > BytesPerPixel(m_nSignBitsPerPixel))
        return false;
    // Origin and size are known to be non-negative here, so the unsigned sums cannot overflow,
    // even for huge configured values.
    return uint32_t(type.m_nX) + uint32_t(type.m_nWidth) <= m_nSignColumns &&
           uint32_t(type.m_nY) + uint32_t(type.m_nHeight) <= m_nSignRows;
}

int CStypeManager::AddEntry(const CStype* pType)
{
    if (pType == nullptr || m_nCount >= kMaxStypes)
        return 0;
    // Works on a copy, so the caller's section keeps its sides. The cut comes before Fits: a width
    // of 300 at column 0 is accepted on a 256-column sign.
    CStype type = *pType;
    if (type.m_nHeight > kMaxSectionSide)
        type.m_nHeight = kMaxSectionSide;
    if (type.m_nWidth > kMaxSectionSide)
        type.m_nWidth = kMaxSectionSide;
    // Until InitStypes has run, the sign's size is 0 and Fits would refuse every section.
    if (m_bSignKnown && !Fits(type))
        return 0;
    m_aTypes[m_nCount++] = type;
    return 1;
}

void CStypeManager::InitStypes(uint32_t nRows, uint32_t nColumns, uint8_t nBitsPerPixel)
{
    m_nSignRows = nRows;
    m_nSignColumns = nColumns;
    m_nSignBitsPerPixel = nBitsPerPixel;
    m_bSignKnown = 1;
    uint32_t nKept = 0;
    // Compacts in place; nKept never passes i, so no unread slot is overwritten. If the first
    // section is dropped, the second becomes section 1.
    for (uint32_t i = 0; i < m_nCount; ++i)
        if (Fits(m_aTypes[i]))
            m_aTypes[nKept++] = m_aTypes[i];
    m_nCount = nKept;
    if (m_nCount == 0)
        return;

    if (m_aTypes[0].m_nBitsPerPixel < kNarrowDepthLimit)
        reg16(fpga::kBase + fpga::kControl, uint16_t(reg16(fpga::kBase + fpga::kControl) | fpga::kControlFewBits));
    // Every kept section has sides of at least 1, so side - 1 cannot go below 0. Heights 16 and 32
    // give 15 and 31, packed as 0x1F0F.
    uint16_t nHeight = uint16_t(m_aTypes[0].m_nHeight - 1);
    uint16_t nWidth = uint16_t(m_aTypes[0].m_nWidth - 1);
    if (m_nCount > 1) {
        nHeight = uint16_t(nHeight | ((m_aTypes[1].m_nHeight - 1) << kSecondSectionShift));
        nWidth = uint16_t(nWidth | ((m_aTypes[1].m_nWidth - 1) << kSecondSectionShift));
    }
    reg16(fpga::kBase + fpga::kHeight, nHeight);
    reg16(fpga::kBase + fpga::kWidth, nWidth);
}
