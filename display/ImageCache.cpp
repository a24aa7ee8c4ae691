// display/ImageCache.cpp: image records (walk, unpack, lookup) and picture files.
#include "display/ImageCache.h"

#include <cstdio>
#include <cstring>

#include "display/MarkupScanner.h"

namespace {

// FindImageRecord casts height and width to uint16_t and the depth to uint8_t; clamping to these
// limits while parsing keeps the casts from wrapping.
constexpr int32_t kMaxDimension = 65535;
constexpr int32_t kMaxDepth = 255;
constexpr uint8_t kMaxUnpackedDepth = 3;
// The longest rewritten record element: the literal text, five numbers of at most 11 characters
// and an id of 20.
constexpr size_t kRecordTextSize = 160;
// Holds the literal part of the option text, an int of at most 11 characters and the terminator,
// 19 bytes in all.
constexpr size_t kOptionTextSize = 24;

// One record's attributes as the walk has them; omitted ones keep the previous record's values.
struct CRecord {
    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nBitsPerPixel = 0;
    int32_t m_nOption = 0;
    // Nothing clears this between records of one walk, so after one record with an opt the later
    // ones are rewritten with the carried value.
    bool m_bHasOption = false;
    char m_szId[kImageIdSize] = {};
    int32_t m_nLength = 0;
    const char* m_pData = nullptr;    // first data byte
    uint32_t m_nAvailable = 0;        // data bytes before the end of the section (at most m_nLength)
};

const char* const kRecordAttributes[] = {"h", "w", "bc", "opt", "id", "len"};

// Reads the next IM element from *ppPos into record; *ppPos is left at its first data byte.
// Returns 0 when no record is left.
int NextRecord(const char** ppPos, const char* pEnd, CRecord* pRecord)
{
    for (;;) {
        const char* pName = markup::NextElement(ppPos, pEnd);
        if (pName == nullptr)
            return 0;
        if (!markup::StartsWith(pName, pEnd, "IM")) {
            (void)markup::FindChar(ppPos, pEnd, '>');
            // The search resumes behind the closing bracket of the foreign element, so its
            // attributes are not taken for elements.
            continue;
        }
        *ppPos = pName + 2;
        (void)markup::ScanAttributes(ppPos, pEnd, kRecordAttributes, 6, [pRecord](size_t i, const markup::CValue& v) {
            switch (i) {
            case 0: pRecord->m_nHeight = markup::Clamp(v.ToInt(), 0, kMaxDimension); break;
            case 1: pRecord->m_nWidth = markup::Clamp(v.ToInt(), 0, kMaxDimension); break;
            case 2: pRecord->m_nBitsPerPixel = markup::Clamp(v.ToInt(), 0, kMaxDepth); break;
            case 3: pRecord->m_nOption = v.ToInt(); pRecord->m_bHasOption = true; break;
            case 4: v.CopyTo(pRecord->m_szId, sizeof pRecord->m_szId); break;
            default: pRecord->m_nLength = markup::Clamp(v.ToInt(), 0, INT32_MAX); break;
            }
        });
        pRecord->m_pData = *ppPos;
        const uint32_t nLeft = uint32_t(pEnd - *ppPos);
        // A record cut off by the end of the section ends up with fewer available bytes than its
        // length; both walkers test for this before they use the data.
        pRecord->m_nAvailable = uint32_t(pRecord->m_nLength) < nLeft ? uint32_t(pRecord->m_nLength) : nLeft;
        return 1;
    }
}

// Pixels the record's data stands for at its depth (as unpacked), in 64 bits.
uint64_t UnpackedLength(const CRecord& record)
{
    // The depth must not be zero here; UnpackImageSection checks it first. At depth 3 the division
    // gives 2 pixels a byte, as in UncompressNoShaded, so 10 bytes stand for 20 pixels.
    return uint64_t(record.m_nLength) * (8 / uint32_t(record.m_nBitsPerPixel));
}

}  // namespace

// Expands packed pixels to one byte each, highest bits first, and returns the number written,
// which nCapacity limits. At depth 2 the byte 0xB4 becomes 2, 3, 1, 0. At depth 3 each nibble
// holds one pixel and its top bit is dropped, so 0x5A becomes 5, 2.
uint32_t UncompressNoShaded(const uint8_t* pPacked, uint32_t nPackedLength, uint8_t* pOut, uint32_t nCapacity,
                            uint8_t nBitsPerPixel)
{
    if (nBitsPerPixel == 0 || nBitsPerPixel > kMaxUnpackedDepth)
        return 0;
    // Pixels a byte holds, and the bit position and mask of each.
    const uint32_t nPerByte = nBitsPerPixel == 3 ? 2 : 8 / nBitsPerPixel;
    const uint8_t nMask = uint8_t((1u << nBitsPerPixel) - 1);
    const uint32_t nStep = nBitsPerPixel == 3 ? 4 : nBitsPerPixel;
    uint32_t nOut = 0;
    for (uint32_t i = 0; i < nPackedLength; ++i) {
        for (uint32_t k = 0; k < nPerByte && nOut < nCapacity; ++k) {
            const uint32_t nShift = 8 - nStep * (k + 1);
            pOut[nOut++] = uint8_t((pPacked[i] >> nShift) & nMask);
        }
    }
    return nOut;
}

// Rewrites each record into the scratch buffer as a full element followed by unpacked pixels. The
// length is set only at the end, so an error return leaves it 0 even if earlier records were
// already written.
int UnpackImageSection(const char* pSection, const char* pEnd, char* pScratch, uint32_t nCapacity,
                       uint32_t* pnLength, CUnpackReport* pReport)
{
    *pnLength = 0;
    *pReport = CUnpackReport{};
    CRecord record;
    uint32_t nOut = 0;
    const char* p = pSection;
    while (NextRecord(&p, pEnd, &record)) {
        if (record.m_nBitsPerPixel < 1 || record.m_nBitsPerPixel > kMaxUnpackedDepth)
            return kUnpackBadDepth;
        // A cut-off record ends the walk but is no error: the records before it are kept and the
        // result is still kUnpackOk.
        if (record.m_nAvailable < uint32_t(record.m_nLength)) {
            ++pReport->m_nTruncated;
            break;
        }
        const uint64_t nPixels = UnpackedLength(record);
        // The pixel count is written as an int in the new len attribute, so it has to fit one.
        if (nPixels > INT32_MAX)
            return kUnpackNoRoom;
        char szOption[kOptionTextSize] = "";
        if (record.m_bHasOption)
            std::snprintf(szOption, sizeof szOption, " opt=\"%i\"", int(record.m_nOption));
        char aText[kRecordTextSize];
        const int nText = std::snprintf(aText, sizeof aText, "<IM h=\"%i\" w=\"%i\" bc=\"%i\"%s id=\"%s\" len=\"%i\"/>",
                                        int(record.m_nHeight), int(record.m_nWidth), int(record.m_nBitsPerPixel),
                                        szOption, record.m_szId, int(nPixels));
        // Summed in 64 bits so that a large length cannot wrap past the capacity test; text and
        // pixels are checked together before either is written.
        if (nText <= 0 || uint64_t(nOut) + uint64_t(nText) + nPixels > nCapacity)
            return kUnpackNoRoom;
        std::memcpy(pScratch + nOut, aText, size_t(nText));
        nOut += uint32_t(nText);
        nOut += UncompressNoShaded(reinterpret_cast<const uint8_t*>(record.m_pData), uint32_t(record.m_nLength),
                                   reinterpret_cast<uint8_t*>(pScratch + nOut), uint32_t(nPixels),
                                   uint8_t(record.m_nBitsPerPixel));
        // The record is written all the same; FindImageRecord later gives such an image a size of
        // 0 x 0.
        if (uint64_t(record.m_nWidth) * uint64_t(record.m_nHeight) > nPixels)
            ++pReport->m_nShortImages;
        ++pReport->m_nRecords;
        // Stepping over the data by its length keeps pixel bytes that happen to look like markup
        // from being parsed.
        p = record.m_pData + record.m_nLength;
    }
    *pnLength = nOut;
    return kUnpackOk;
}

// Fills pImage from the first record with the given id and returns 1, or returns 0 and leaves it
// untouched. The pixels are not copied, so the image is usable only while the section buffer keeps
// its contents.
int FindImageRecord(char* pSection, const char* pEnd, const char* pId, CImage* pImage)
{
    CRecord record;
    const char* p = pSection;
    while (NextRecord(&p, pEnd, &record)) {
        // The available count, unlike the stated length, cannot carry the position past the end of
        // the section.
        p = record.m_pData + record.m_nAvailable;
        if (std::strcmp(record.m_szId, pId) != 0)
            continue;
        // Rounds up to whole bytes: depths 1 to 3 give 1, which matches the unpacked form that
        // keeps its original bc value, and 15 gives 2.
        const uint32_t nBytesPerPixel = (uint32_t(record.m_nBitsPerPixel) + 7) / 8;
        const uint64_t nNeeded = uint64_t(record.m_nWidth) * uint64_t(record.m_nHeight) * nBytesPerPixel;
        // With too little data, or depth 0, the record still counts as found but gets a size of 0
        // x 0, so its dimensions never promise more pixels than there are.
        const bool bDrawable = nBytesPerPixel > 0 && nNeeded <= record.m_nAvailable;
        pImage->m_nBitsPerPixel = uint8_t(record.m_nBitsPerPixel);
        pImage->m_nBytesPerPixel = uint8_t(nBytesPerPixel);
        pImage->m_nWidth = bDrawable ? uint16_t(record.m_nWidth) : 0;
        pImage->m_nHeight = bDrawable ? uint16_t(record.m_nHeight) : 0;
        pImage->m_nOptions = uint8_t(record.m_nOption);
        pImage->m_bEmpty = 0;
        // The pixels stay in the message buffer, which the parser's caller owns and may write.
        pImage->m_pPixels = reinterpret_cast<uint8_t*>(pSection + (record.m_pData - pSection));
        pImage->m_nDataLength = record.m_nAvailable;
        std::memcpy(pImage->m_szId, record.m_szId, sizeof pImage->m_szId);
        return 1;
    }
    return 0;
}

// Looks in the cache by id alone, then in the section. The result points into the cache or at
// pMissing, so a later call may overwrite it.
CImage* LookUpImage(CImage (&aCache)[kImageCacheSize], uint32_t* pnNextSlot, char* pSection, const char* pEnd,
                    const char* pId, CImage* pMissing)
{
    for (CImage& entry : aCache) {
        if (!entry.m_bEmpty && std::strcmp(entry.m_szId, pId) == 0)
            return &entry;
    }
    const uint32_t nSlot = *pnNextSlot % kImageCacheSize;
    // Searching into a local image leaves the old cache entry in place when the id is not found.
    CImage found;
    if (FindImageRecord(pSection, pEnd, pId, &found)) {
        // Slots are replaced in turn, whatever their last use; only a successful search moves the
        // turn on.
        aCache[nSlot] = found;
        *pnNextSlot = (nSlot + 1) % kImageCacheSize;
        return &aCache[nSlot];
    }
    // The substitute carries the wanted id but is not cached, so the next lookup of that id
    // searches the section again.
    pMissing->Reset();
    pMissing->m_nDataLength = 0;
    std::snprintf(pMissing->m_szId, sizeof pMissing->m_szId, "%s", pId);
    return pMissing;
}

uint32_t PicturePlaneSize(uint32_t nColumns, uint32_t nRows)
{
    // Each byte covers 8 rows of one column, so 16 columns by 10 rows take 16 * 2 = 32 bytes.
    return nColumns * ((nRows + 7) / 8);
}

int DecodePicture(const uint8_t* pFile, uint32_t nSize, uint32_t nColumns, uint32_t nRows, uint8_t* pOut,
                  uint32_t nCapacity)
{
    if (nColumns == 0 || nRows == 0 || uint64_t(nColumns) * nRows > nCapacity)
        return 0;
    const uint32_t nPlane = PicturePlaneSize(nColumns, nRows);
    uint32_t nPlanes = 0;
    // Counts the complete planes in the file, up to kPicturePlanes; a partial last plane is
    // ignored.
    while (nPlanes < kPicturePlanes && uint64_t(nPlanes + 1) * nPlane <= nSize)
        ++nPlanes;
    if (nPlanes == 0)
        return 0;
    for (uint32_t y = 0; y < nRows; ++y) {
        for (uint32_t x = 0; x < nColumns; ++x) {
            // With 16 columns, the pixel x = 0, y = 9 lies in byte 1 * 16 + 15 = 31, at bit 1.
            const uint32_t nByte = (y / 8) * nColumns + (nColumns - 1 - x);   // the band's first byte is the rightmost column
            uint8_t nPixel = 0;
            // Plane 0 supplies the lowest bit of the pixel; planes the file lacks leave their bits
            // 0.
            for (uint32_t nPlaneIndex = 0; nPlaneIndex < nPlanes; ++nPlaneIndex)
                nPixel |= uint8_t(((pFile[nPlaneIndex * nPlane + nByte] >> (y % 8)) & 1) << nPlaneIndex);
            pOut[y * nColumns + x] = nPixel;
        }
    }
    return 1;
}
