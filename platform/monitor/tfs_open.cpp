// platform/monitor/tfs_open.cpp: reading flash files: MonTfsOpen's copies (whole, decompressed
// or compressed through the firmware's callbacks, as their contract in mon_types.h says) and its
// read descriptors with MonTfsRead and MonTfsClose. A descriptor holds its file's data, so it
// reads on after the file is deleted, replaced or compacted away, until it is closed.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs_internal.h"
#include "platform/monitor/tfs_store.h"

namespace {

// Descriptors the firmware may hold at once (the web server's connections and a few more).
constexpr int kMaxOpenFiles = 16;
// Bytes handed to a (de)compression callback per call; its output may be larger.
constexpr uint32_t kCallbackPiece = 4096;

struct OpenFile {
    std::shared_ptr<CTfsFile> m_pFile;   // null: the slot is free
    uint32_t m_nPosition = 0;
};
OpenFile s_aOpen[kMaxOpenFiles];

OpenFile* Descriptor(int nFd)
{
    if (nFd < 0 || nFd >= kMaxOpenFiles || !s_aOpen[nFd].m_pFile)
        return nullptr;
    return &s_aOpen[nFd];
}

int OpenForReading(CTfsFile* pFile)
{
    for (int nFd = 0; nFd < kMaxOpenFiles; ++nFd) {
        if (!s_aOpen[nFd].m_pFile) {
            s_aOpen[nFd].m_pFile = g_TfsStore.Share(pFile);
            s_aOpen[nFd].m_nPosition = 0;
            return nFd;
        }
    }
    return TFSERR_NOSLOT;
}

// Runs the stored data through a callback piece by piece; each piece's output follows the
// previous one's in pOut. The step is told which piece is the last (the compressor ends its
// stream there); an empty input still makes that one call when bCallOnEmpty. Returns the bytes
// produced, or TFSERR_CORRUPT when the callback reports a failure or the output passes nLimit
// (then the rest of the input is not fed).
template <typename Step>
int Stream(const uint8_t* pIn, uint32_t nLen, uint8_t* pOut, uint64_t nLimit, bool bCallOnEmpty, Step step)
{
    uint64_t nProduced = 0;
    uint32_t nDone = 0;
    do {
        const uint32_t nPiece = std::min(nLen - nDone, kCallbackPiece);
        if (nPiece == 0 && !bCallOnEmpty)
            break;
        const int n = step(pIn + nDone, int(nPiece), pOut + nProduced, nDone + nPiece == nLen);
        if (n < 0)
            return TFSERR_CORRUPT;
        nProduced += uint64_t(n);
        if (nProduced > nLimit)
            return TFSERR_CORRUPT;
        nDone += nPiece;
    } while (nDone < nLen);
    return int(nProduced);
}

// A compressed file expanded: the callback writes into this area, as much as its contract lets
// a stream write, and the reader gets no more than the size the header announces (which is
// what every reader sizes its buffer by). One area is enough: the file calls run one at a time
// (the firmware makes them under its monitor lock), as the callback's single stream needs too.
uint8_t s_aExpansion[kTfsStreamRoom];

int Expand(CTfsFile& file, TfsDecompressFn pfn, uint8_t* pOut)
{
    const TFILE* pHdr = file.Header();
    const uint64_t nLimit = std::min<uint64_t>(pHdr->rawsize, sizeof s_aExpansion);
    const int nExpanded = Stream(file.Data(), pHdr->filsize, s_aExpansion, nLimit, false,
                                 [pfn](const uint8_t* pIn, int nLen, uint8_t* pAt, bool) { return pfn(pIn, nLen, pAt); });
    // The end of the file, whatever happened: the callback closes its stream, so the next file
    // starts afresh, and says whether the stream was cut short.
    const int nEnd = pfn(file.Data() + pHdr->filsize, 0, s_aExpansion);
    if (nExpanded < 0 || nEnd < 0)
        return TFSERR_CORRUPT;
    std::memcpy(pOut, s_aExpansion, size_t(nExpanded));
    return nExpanded;
}

// Mode TFS_COPY: the whole data, expanded when stored compressed.
int CopyWhole(CTfsFile& file, uint8_t* pOut)
{
    const TFILE* pHdr = file.Header();
    if (!(pHdr->flags & TFS_CPRS)) {
        std::memcpy(pOut, file.Data(), pHdr->filsize);
        return int(pHdr->filsize);
    }
    const TfsDecompressFn pfn = g_TfsHooks.m_pfnDecompress;
    if (pfn == nullptr)
        return TFSERR_NOTCPRS;
    return Expand(file, pfn, pOut);
}

// Mode TFS_COPY_COMPRESSED: a compressed file as stored; any other compressed on the way.
int CopyCompressed(CTfsFile& file, uint8_t* pOut)
{
    const TFILE* pHdr = file.Header();
    if (pHdr->flags & TFS_CPRS) {
        std::memcpy(pOut, file.Data(), pHdr->filsize);
        return int(pHdr->filsize);
    }
    const TfsCompressFn pfn = g_TfsHooks.m_pfnCompress;
    if (pfn == nullptr)
        return TFSERR_NOTCPRS;
    return Stream(file.Data(), pHdr->filsize, pOut, kTfsStreamRoom, true,
                  [pfn](const uint8_t* pIn, int nLen, uint8_t* pAt, bool bLast) { return pfn(pIn, nLen, pAt, bLast ? 1 : 0); });
}

}  // namespace

void TfsCloseAllFiles(void)
{
    for (OpenFile& open : s_aOpen)
        open = OpenFile{};
}

int MonTfsOpen(const char* pName, long nMode, char* pBuffer)
{
    const int nNameCheck = TfsCheckName(pName);
    if (nNameCheck != TFS_OKAY)
        return nNameCheck;
    CTfsFile* pFile = g_TfsStore.Find(pName);
    if (pFile == nullptr)
        return TFSERR_NOFILE;
    if (nMode == TFS_RDONLY)
        return OpenForReading(pFile);
    if (pBuffer == nullptr)
        return TFSERR_BADARG;
    uint8_t* pOut = reinterpret_cast<uint8_t*>(pBuffer);
    if (nMode == TFS_COPY_COMPRESSED)
        return CopyCompressed(*pFile, pOut);
    if (nMode == TFS_COPY)
        return CopyWhole(*pFile, pOut);
    return TFSERR_BADARG;
}

int MonTfsRead(int nFd, char* pBuffer, int nCount)
{
    OpenFile* pOpen = Descriptor(nFd);
    if (pOpen == nullptr)
        return TFSERR_BADFD;
    if (pBuffer == nullptr || nCount < 0)
        return TFSERR_BADARG;
    const uint32_t nSize = pOpen->m_pFile->Header()->filsize;
    if (pOpen->m_nPosition >= nSize)
        return TFSERR_EOF;
    const uint32_t n = std::min(uint32_t(nCount), nSize - pOpen->m_nPosition);
    std::memcpy(pBuffer, pOpen->m_pFile->Data() + pOpen->m_nPosition, n);
    pOpen->m_nPosition += n;
    return int(n);
}

int MonTfsClose(int nFd, char* /*pInfo: only for files opened to write, which this monitor has not*/)
{
    OpenFile* pOpen = Descriptor(nFd);
    if (pOpen == nullptr)
        return TFSERR_BADFD;
    *pOpen = OpenFile{};
    return TFS_OKAY;
}
