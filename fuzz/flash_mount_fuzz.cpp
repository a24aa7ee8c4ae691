// Fuzz target of the flash image mount. The input is a flash image file, mounted as the boot
// monitor mounts it at start-up (TfsMount on a temporary file), then every file is listed and read:
// its header and data as the monitor holds them, a read descriptor to its end, and a compressed
// file expanded through the firmware's own callback. What must hold:
//  - a mounted image lists each name once, and reading a file gives the bytes its header holds;
//  - a compressed file never expands past the size its header announces, and one whose data is
//    exactly a zlib stream of that size expands to that stream's bytes (whatever was read before);
//  - a compaction keeps every file: the image it writes mounts again with the same files.
// Every record carries CRCs, which mutated bytes almost never match. So the image is mounted a
// second time with its checksums made right (superblock, each record's header and data): the
// mutations then reach the lengths, flags and sequence numbers behind the checks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/bootloader.h"
#include "fuzz/fuzz_support.h"
#include "platform/base/byte_order.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"
#include "platform/monitor/tfs_codec.h"

namespace {

constexpr uint32_t kLargestExpansion = 1u << 20;   // a compressed file is expanded up to this size
constexpr uint32_t kLargestPiece = 4096;           // the monitor hands the callback this much at a time
constexpr size_t kLargestStream = 2u << 20;        // what the callback writes for one piece at most
constexpr int kReadPiece = 1000;                    // a descriptor is read in pieces of this size
// Record layout offsets the checksum repair needs (tfs_codec.cpp gives the whole layout).
constexpr size_t kHeaderLenAt = 6, kDataLenAt = 12, kDataCrcAt = 36, kHeaderCrcAt = 40, kSuperblockCrcAt = 12;
constexpr uint32_t kRecordMagic = 0x4A345446u;     // "J4TF"

fuzz::CFlashImage s_image("flash_mount_fuzz");

void Fail(const char* pWhat, const char* pName = "")
{
    std::fprintf(stderr, "flash_mount_fuzz: %s %s\n", pWhat, pName);
    std::abort();
}

// One live file as a reader sees it.
struct SFile {
    std::string m_sName;
    std::string m_sInfo;
    uint32_t m_nFlags;
    uint32_t m_nModTime;
    std::vector<uint8_t> m_aData;
    bool operator==(const SFile& o) const
    {
        return m_sName == o.m_sName && m_sInfo == o.m_sInfo && m_nFlags == o.m_nFlags && m_nModTime == o.m_nModTime &&
               m_aData == o.m_aData;
    }
};

void ReadThroughDescriptor(const TFILE* pHdr)
{
    const int nFd = MonTfsOpen(pHdr->name, TFS_RDONLY, nullptr);
    if (nFd < 0)
        return;   // every descriptor taken is a refusal, not a fault
    std::vector<uint8_t> aRead;
    std::vector<char> aPiece(kReadPiece);
    for (int n; (n = MonTfsRead(nFd, aPiece.data(), kReadPiece)) > 0;)
        aRead.insert(aRead.end(), aPiece.begin(), aPiece.begin() + n);
    (void)MonTfsClose(nFd, nullptr);
    if (aRead.size() != pHdr->filsize || !std::equal(aRead.begin(), aRead.end(), TfsFileData(pHdr)))
        Fail("a descriptor reads other bytes than the file's header holds:", pHdr->name);
}

// The expansion of a compressed file's data when it is exactly one whole zlib stream of the
// size its header announces; false for anything else.
bool ReferenceExpansion(const TFILE* pHdr, std::vector<uint8_t>& aOut)
{
    aOut.assign(pHdr->rawsize, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(TfsFileData(pHdr));
    stream.avail_in = pHdr->filsize;
    stream.next_out = aOut.data();
    stream.avail_out = uInt(aOut.size());
    const int nResult = inflate(&stream, Z_FINISH);
    const bool bWhole = nResult == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == pHdr->rawsize;
    (void)inflateEnd(&stream);
    return bWhole;
}

// A compressed file expanded as the firmware reads one (TFS_COPY through its own callback). The
// firmware gives a buffer of the size the header announces; zlib's writes are not watched by the
// address sanitizer, so the expansion goes into a buffer as large as any expansion can be, and its
// length is checked instead. A file that announces more than kLargestExpansion, or holds more
// than one piece for the callback, is left alone.
void Expand(const TFILE* pHdr)
{
    if (!(pHdr->flags & TFS_CPRS) || pHdr->rawsize > kLargestExpansion || pHdr->filsize > kLargestPiece)
        return;
    static std::vector<char> s_aOut(kLargestStream);
    const int nExpanded = MonTfsOpen(pHdr->name, TFS_COPY, s_aOut.data());
    if (nExpanded > int(TfsUncompressedSize(pHdr)))
        Fail("a compressed file expands past the size its header announces:", pHdr->name);
    std::vector<uint8_t> aReference;
    if (ReferenceExpansion(pHdr, aReference) &&
        (nExpanded != int(aReference.size()) || !std::equal(aReference.begin(), aReference.end(), s_aOut.begin())))
        Fail("a compressed file does not expand to its stream's bytes:", pHdr->name);
}

std::vector<SFile> ListAndRead(void)
{
    std::vector<SFile> aFiles;
    std::set<std::string> names;
    for (TFILE* pHdr = MonTfsNext(nullptr); pHdr != nullptr; pHdr = MonTfsNext(pHdr)) {
        if (!names.insert(pHdr->name).second)
            Fail("a name is listed twice:", pHdr->name);
        if (MonTfsStat(pHdr->name) != pHdr)
            Fail("a listed file is not the one its name finds:", pHdr->name);
        const uint8_t* pData = TfsFileData(pHdr);
        aFiles.push_back({pHdr->name, pHdr->info, pHdr->flags, pHdr->modtime,
                          std::vector<uint8_t>(pData, pData + pHdr->filsize)});
        ReadThroughDescriptor(pHdr);
        Expand(pHdr);
    }
    return aFiles;
}

// Mounts the image file as the boot monitor does; the firmware then installs its callbacks.
int MountImage(void)
{
    const int nResult = TfsMount(s_image.Path().c_str());
    if (nResult == kTfsMountOk)
        (void)MonTfsCtrl(TFS_CPRSFUNCS, reinterpret_cast<long>(&tfs_decompress_callback),
                         reinterpret_cast<long>(&tfs_compress_callback));
    return nResult;
}

// Mounts the image file as it stands, reads it, compacts it and mounts the result again.
void MountAndRead(void)
{
    if (MountImage() != kTfsMountOk)
        return;   // refused with a reason: the boot monitor says so and starts on nothing
    const std::vector<SFile> aFiles = ListAndRead();
    if (TfsCompact() != TFS_OKAY) {
        TfsUnmount();
        return;
    }
    TfsUnmount();
    if (MountImage() != kTfsMountOk)
        Fail("the image a compaction wrote does not mount");
    if (ListAndRead() != aFiles)
        Fail("the image a compaction wrote does not hold the same files");
    TfsUnmount();
}

// Makes every checksum of the image right where a superblock or a record header stands.
void RepairChecksums(std::vector<uint8_t>& aImage)
{
    if (aImage.size() >= kTfsSuperblockSize)
        PutBe32(&aImage[kSuperblockCrcAt], TfsCrc32(0, aImage.data(), kSuperblockCrcAt));
    for (size_t p = kTfsSuperblockSize; p + kTfsRecordFixedSize <= aImage.size(); p += kTfsAlign) {
        uint8_t* pRecord = &aImage[p];
        if (GetBe32(pRecord) != kRecordMagic)
            continue;
        const size_t nHeaderLen = GetBe16(pRecord + kHeaderLenAt);
        if (nHeaderLen < kTfsRecordFixedSize || p + nHeaderLen > aImage.size())
            continue;
        const size_t nDataLen = GetBe32(pRecord + kDataLenAt);
        if (nDataLen <= aImage.size() - p - nHeaderLen)
            PutBe32(pRecord + kDataCrcAt, TfsCrc32(0, pRecord + nHeaderLen, nDataLen));
        uint32_t nCrc = TfsCrc32(0, pRecord, kHeaderCrcAt);
        nCrc = TfsCrc32(nCrc, pRecord + kTfsRecordFixedSize, nHeaderLen - kTfsRecordFixedSize);
        PutBe32(pRecord + kHeaderCrcAt, nCrc);
    }
}

void Mount(const std::vector<uint8_t>& aImage)
{
    if (!fuzz::WriteHostFile(s_image.Path(), aImage.data(), aImage.size()))
        Fail("the image file cannot be written");
    MountAndRead();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<uint8_t> aImage(pData, pData + nSize);
    Mount(aImage);
    RepairChecksums(aImage);
    if (!std::equal(aImage.begin(), aImage.end(), pData))
        Mount(aImage);
    return 0;
}
