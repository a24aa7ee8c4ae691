// display/FlashFileCopy.cpp: a bounded copy of a flash file into a heap block.
#include "display/FlashFileCopy.h"

#include <algorithm>
#include <cstdlib>

#include "core/monlib.h"

namespace {

// Reads up to nCount bytes through a read descriptor; returns the bytes read, or -1.
int ReadPlainFile(const char* pName, uint8_t* pOut, uint32_t nCount)
{
    const int nFd = mon_tfsopen(pName, TFS_RDONLY, nullptr);
    if (nFd < 0)
        return -1;
    uint32_t nDone = 0;
    while (nDone < nCount) {
        const int n = mon_tfsread(nFd, reinterpret_cast<char*>(pOut + nDone), int(nCount - nDone));
        if (n <= 0)
            break;   // end of the file (it shrank since the query) or a refusal
        nDone += uint32_t(n);
    }
    (void)mon_tfsclose(nFd, nullptr);
    return int(nDone);
}

}  // namespace

int CopyFlashFile(const char* pName, uint32_t nMaxBytes, uint8_t** ppData, uint32_t* pnSize)
{
    *ppData = nullptr;
    *pnSize = 0;
    TFILE* pHeader = mon_tfsstat(pName);
    if (pHeader == nullptr)
        return kFlashCopyMissing;
    const bool bCompressed = (pHeader->flags & TFS_CPRS) != 0;
    const uint32_t nFileSize = TfsUncompressedSize(pHeader);
    if (bCompressed && nFileSize > nMaxBytes)
        return kFlashCopyTooBig;
    const uint32_t nWanted = std::min(nFileSize, nMaxBytes);
    uint8_t* pBlock = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(nWanted, 1)));
    if (pBlock == nullptr)
        return kFlashCopyNoMemory;

    int nRead = -1;
    if (!bCompressed)
        nRead = ReadPlainFile(pName, pBlock, nWanted);
    else if (mon_tfsstat(pName) == pHeader)   // still the file whose size was taken
        nRead = mon_tfsopen(pName, TFS_COPY, reinterpret_cast<char*>(pBlock));
    if (nRead < 0 || uint32_t(nRead) > nWanted) {
        std::free(pBlock);
        return kFlashCopyReadError;
    }
    *ppData = pBlock;
    *pnSize = uint32_t(nRead);
    return kFlashCopyOk;
}
