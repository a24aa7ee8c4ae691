// Fuzz target of the image codec: the input is an image section (records and data). It is
// unpacked into a scratch region, its records are looked up by the ids "a" and "b" and through a
// small cache, and the same bytes are decoded as a picture file for a sign size taken from the
// first two bytes. Every image found is read in full.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/ImageCache.h"

namespace {

constexpr uint32_t kScratch = 1 << 20;

unsigned ReadAll(const CImage& image)
{
    unsigned nSum = 0;
    const size_t nBytes = size_t(image.m_nWidth) * image.m_nHeight * image.m_nBytesPerPixel;
    for (size_t i = 0; i < nBytes; ++i)
        nSum += image.m_pPixels[i];
    return nSum;
}

void LookUp(char* pSection, const char* pEnd)
{
    CImage aCache[kImageCacheSize];
    CImage missing;
    uint32_t nNext = 0;
    for (const char* pId : {"a", "b", "a", "c"})
        (void)ReadAll(*LookUpImage(aCache, &nNext, pSection, pEnd, pId, &missing));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<char> section(pData, pData + nSize);
    LookUp(section.data(), section.data() + nSize);   // as stored (the section kept packed)
    std::vector<char> scratch(kScratch);
    uint32_t nLength = 0;
    CUnpackReport report;
    if (UnpackImageSection(section.data(), section.data() + nSize, scratch.data(), kScratch, &nLength, &report) ==
        kUnpackOk)
        LookUp(scratch.data(), scratch.data() + nLength);
    if (nSize >= 2) {
        std::vector<uint8_t> picture(kPictureBufferSize);
        (void)DecodePicture(pData + 2, uint32_t(nSize - 2), pData[0] + 1u, pData[1] % 64 + 1u, picture.data(),
                            kPictureBufferSize);
    }
    return 0;
}
