// platform/monitor/tfs_store.cpp: the flash file system's store (tfs_store.h): mounting (scan,
// checks, repairs), appending records, deleting in place, patches for in-place writes, and the
// compaction that writes a fresh image beside the old one and renames it over.
#include "platform/monitor/tfs_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/monitor/flash_image.h"
#include "platform/monitor/tfs_codec.h"

CTfsStore g_TfsStore;

namespace {

// The data follows the TFILE in a file's block, 8-aligned.
constexpr uint32_t kDataOffset = uint32_t((sizeof(TFILE) + 7) / 8 * 8);
static_assert(kDataOffset <= 0xFFFF, "hdrsize is 16 bits");

// The 8-byte words of the block of a file with nDataLen bytes of data.
size_t BlockWords(uint32_t nDataLen) { return (size_t(kDataOffset) + nDataLen + 7) / 8; }
// The host RAM a file's block takes.
uint64_t BlockBytes(CTfsFile& file) { return BlockWords(file.Header()->filsize) * sizeof(uint64_t); }

// A superblock claiming a larger flash than this is damage, not a board.
constexpr uint64_t kMaxCapacity = 256u * 1024u * 1024u;
// The compaction writes the new image under the image's name with this suffix, then renames.
constexpr char kCompactSuffix[] = ".compact";
// CRC of erased data is taken in pieces of this size.
constexpr uint32_t kErasedPiece = 4096;

// Copies a NUL-terminated text into a fixed field, cut to fit, always terminated.
template <size_t N>
void CopyText(char (&aField)[N], const char* pText)
{
    size_t n = 0;
    while (n < N - 1 && pText[n] != '\0')
        ++n;
    std::memcpy(aField, pText, n);
    aField[n] = '\0';
}

// A piece of erased flash to compare and checksum against.
const uint8_t* ErasedPiece(void)
{
    static uint8_t s_aErased[kErasedPiece];
    static bool s_bFilled = false;
    if (!s_bFilled) {
        std::memset(s_aErased, kTfsErasedByte, sizeof s_aErased);
        s_bFilled = true;
    }
    return s_aErased;
}

// 1 when every byte of a from nFrom on is erased (bytes past the end are). A factory-new
// image is 14 MB of them, so they are compared a piece at a time.
int AllErased(const std::vector<uint8_t>& a, uint64_t nFrom)
{
    for (uint64_t i = nFrom; i < a.size();) {
        const size_t nNow = size_t(std::min<uint64_t>(a.size() - i, kErasedPiece));
        if (std::memcmp(a.data() + i, ErasedPiece(), nNow) != 0)
            return 0;
        i += nNow;
    }
    return 1;
}

uint32_t ErasedCrc(uint32_t nLen)
{
    uint32_t nCrc = 0;
    while (nLen > 0) {
        const uint32_t nNow = std::min(nLen, kErasedPiece);
        nCrc = TfsCrc32(nCrc, ErasedPiece(), nNow);
        nLen -= nNow;
    }
    return nCrc;
}

// Where an append goes in data a caller supplied: after its last byte that is not erased.
uint32_t AppendMarkOf(const uint8_t* pData, uint32_t nSize)
{
    while (nSize > 0 && pData[nSize - 1] == kTfsErasedByte)
        --nSize;
    return nSize;
}

// A file record's header for what the file holds now.
TfsRecordHeader FileRecordHeader(CTfsFile& file)
{
    const TFILE* pHdr = file.Header();
    TfsRecordHeader h;
    h.m_eKind = ETfsRecordKind::File;
    CopyText(h.m_szName, pHdr->name);
    CopyText(h.m_szInfo, pHdr->info);
    h.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(uint32_t(std::strlen(h.m_szName)), uint32_t(std::strlen(h.m_szInfo))));
    h.m_nSequence = file.m_nSequence;
    h.m_nDataLen = pHdr->filsize;
    h.m_nFlags = pHdr->flags & ~TFS_VOLATILE;
    h.m_nModTime = pHdr->modtime;
    h.m_nRawSize = pHdr->rawsize;
    h.m_nAppendMark = file.m_nAppendMark;
    h.m_nDataCrc = TfsCrc32(0, file.Data(), pHdr->filsize);
    return h;
}

// Lays a whole committed record out at pOut: header, data, padding, trailer.
void EncodeRecord(const TfsRecordHeader& h, const uint8_t* pData, uint8_t* pOut)
{
    EncodeTfsRecordHeader(h, pOut);
    std::memcpy(pOut + h.m_nHeaderLen, pData, h.m_nDataLen);
    const uint64_t nPadded = TfsAlignUp(h.m_nDataLen);
    std::memset(pOut + h.m_nHeaderLen + h.m_nDataLen, kTfsErasedByte, nPadded - h.m_nDataLen);
    EncodeTfsCommitTrailer(pOut + h.m_nHeaderLen + nPadded);
}

}  // namespace

// What a scan of the image found.
struct CTfsStore::ScanResult {
    struct Found {
        TfsRecordHeader m_h;
        uint64_t m_nOffset;
        uint64_t m_nSize;
        bool m_bLive;
    };
    std::vector<Found> m_aRecords;   // committed records that check out, in image order
    uint64_t m_nLogEnd = kTfsSuperblockSize;
    uint64_t m_nDeadBytes = 0;       // damage and incomplete records before the end
    uint32_t m_nMaxSequence = 0;
    bool m_bTruncate = false;        // an incomplete tail to cut off
};

int CTfsStore::Mount(CFlashMedium* pMedium, const char* pPath, const TfsGeometry& geometry, ETfsAccess eAccess,
                     TfsMountReport& report)
{
    Unmount();
    report = TfsMountReport{};
    if (pMedium == nullptr || pPath == nullptr)
        return kTfsMountCannotOpen;
    if (geometry.m_nFlashBytes < kTfsSuperblockSize + kTfsMaxRecordOverhead || geometry.m_nFlashBytes > kMaxCapacity)
        return kTfsMountBadGeometry;
    const bool bReadOnly = eAccess == ETfsAccess::kReadOnly;
    const int nHandle = bReadOnly ? pMedium->OpenToRead(pPath) : pMedium->Open(pPath, false);
    // A look at a missing image sees a factory-new flash, which holds no files.
    const bool bMissing = bReadOnly && nHandle == kFlashNoSuchFile;
    if (nHandle < 0 && !bMissing)
        return kTfsMountCannotOpen;
    m_pMedium = pMedium;
    m_sPath = pPath;
    m_nHandle = bMissing ? -1 : nHandle;
    m_bReadOnly = bReadOnly;
    m_nVolatileCapacity = geometry.m_nVolatileBytes;
    m_nCapacity = geometry.m_nFlashBytes;
    m_nLogEnd = kTfsSuperblockSize;

    const int nResult = bMissing ? kTfsMountOk : LoadImage(geometry, report);
    if (nResult != kTfsMountOk) {
        Unmount();
        return nResult;
    }
    report.m_nFilesKept = uint32_t(m_mapLive.size());
    return kTfsMountOk;
}

// Reads the open image, makes its repairs (on the image unless read-only) and builds the files.
int CTfsStore::LoadImage(const TfsGeometry& geometry, TfsMountReport& report)
{
    const int64_t nFileSize = m_pMedium->Size(m_nHandle);
    uint8_t aSuper[kTfsSuperblockSize];
    if (nFileSize < 0 || !m_pMedium->Read(m_nHandle, 0, aSuper, kTfsSuperblockSize))
        return kTfsMountIoError;
    // The superblock: whole, erased or cut short while a new image was made, or damaged.
    uint32_t nCapacity = 0;
    const bool bValid = DecodeTfsSuperblock(aSuper, nCapacity) && nCapacity >= kTfsSuperblockSize &&
                        nCapacity <= kMaxCapacity;
    uint8_t aFresh[kTfsSuperblockSize];
    EncodeTfsSuperblock(geometry.m_nFlashBytes, aFresh);
    bool bFresh = !bValid;
    for (uint32_t i = 0; i < kTfsSuperblockSize && bFresh; ++i)
        bFresh = aSuper[i] == kTfsErasedByte || aSuper[i] == aFresh[i];
    m_nCapacity = bValid ? nCapacity : geometry.m_nFlashBytes;

    std::vector<uint8_t> aImage(size_t(std::min<uint64_t>(uint64_t(nFileSize), m_nCapacity)));
    if (!aImage.empty() && !m_pMedium->Read(m_nHandle, 0, aImage.data(), uint32_t(aImage.size())))
        return kTfsMountIoError;
    ScanResult scan;
    ScanImage(aImage, uint64_t(nFileSize), scan, report);
    if (!bValid && scan.m_aRecords.empty() && (!bFresh || !AllErased(aImage, kTfsSuperblockSize)))
        return kTfsMountNotAnImage;   // someone else's file: touch nothing
    const bool bWrite = !m_bReadOnly;
    if (bWrite && !bValid && (!m_pMedium->Write(m_nHandle, 0, aFresh, kTfsSuperblockSize) || !m_pMedium->Sync(m_nHandle)))
        return kTfsMountIoError;
    if (bWrite && scan.m_bTruncate && (!m_pMedium->Truncate(m_nHandle, scan.m_nLogEnd) || !m_pMedium->Sync(m_nHandle)))
        return kTfsMountIoError;
    if (!bValid && !bFresh)
        report.m_bSuperblockRepaired = true;
    m_nLogEnd = scan.m_nLogEnd;
    m_nDeadBytes = scan.m_nDeadBytes;
    m_nNextSequence = scan.m_nMaxSequence + 1;
    const int nResult = BuildFiles(aImage, scan, report);
    return nResult == kTfsMountOk ? RetireDuplicates(report) : nResult;
}

void CTfsStore::ScanImage(const std::vector<uint8_t>& aImage, uint64_t nFileSize, ScanResult& scan,
                          TfsMountReport& report)
{
    const uint64_t nHave = aImage.size();
    // Cuts the log at p: whatever follows is an incomplete last write.
    auto EndWithTail = [&](uint64_t p) {
        scan.m_nLogEnd = p;
        scan.m_bTruncate = nFileSize > p;
        report.m_nTornTailBytes = uint32_t(std::min(nFileSize, nHave) - std::min(p, nHave));
    };
    auto Damaged = [&](uint64_t nBytes) {
        scan.m_nDeadBytes += nBytes;
        ++report.m_nDamagedRegions;
        report.m_nDamagedBytes += uint32_t(nBytes);
    };
    // A record header at p that decodes and lies inside the flash.
    auto HeaderAt = [&](uint64_t p, TfsRecordHeader& h) {
        return p < nHave && DecodeTfsRecordHeader(aImage.data() + p, nHave - p, h) &&
               p + TfsRecordSize(h.m_nHeaderLen, h.m_nDataLen) <= m_nCapacity;
    };

    uint64_t p = kTfsSuperblockSize;
    while (p + kTfsAlign <= m_nCapacity) {
        if (AllErased(aImage, p)) {
            scan.m_nLogEnd = p;
            return;
        }
        TfsRecordHeader h;
        if (HeaderAt(p, h)) {
            const uint64_t nSize = TfsRecordSize(h.m_nHeaderLen, h.m_nDataLen);
            scan.m_nMaxSequence = std::max(scan.m_nMaxSequence, h.m_nSequence);
            const bool bWhole = p + nSize <= nHave;
            const uint8_t* pTrailer = bWhole ? aImage.data() + p + nSize - kTfsTrailerSize : nullptr;
            if (bWhole && TfsTrailerCommitted(pTrailer)) {
                if (TfsCrc32(0, aImage.data() + p + h.m_nHeaderLen, h.m_nDataLen) == h.m_nDataCrc)
                    scan.m_aRecords.push_back({h, p, nSize, TfsTrailerLive(pTrailer) != 0});
                else
                    Damaged(nSize);   // committed once, damaged since: skip it, keep the rest
                p += nSize;
                continue;
            }
            // Never committed; the header's length still holds.
            if (AllErased(aImage, p + nSize)) {
                EndWithTail(p);
                return;
            }
            Damaged(nSize);
            p += nSize;
            continue;
        }
        // No record starts here: skip to the next one that checks out.
        uint64_t q = p + kTfsAlign;
        while (q < nHave && !HeaderAt(q, h))
            q += kTfsAlign;
        if (q >= nHave) {
            EndWithTail(p);
            return;
        }
        Damaged(q - p);
        p = q;
    }
    scan.m_nLogEnd = p;
}

int CTfsStore::BuildFiles(const std::vector<uint8_t>& aImage, const ScanResult& scan, TfsMountReport& report)
{
    std::unordered_map<uint32_t, CTfsFile*> mapBySequence;
    for (const ScanResult::Found& found : scan.m_aRecords) {
        const TfsRecordHeader& h = found.m_h;
        const uint8_t* pData = aImage.data() + found.m_nOffset + h.m_nHeaderLen;
        if (h.m_eKind == ETfsRecordKind::File) {
            std::shared_ptr<CTfsFile> pFile = NewFile(h, false);
            if (!pFile)
                return kTfsMountNoMemory;
            std::memcpy(pFile->Data(), pData, h.m_nDataLen);
            pFile->m_nImageOffset = found.m_nOffset;
            pFile->m_bLive = found.m_bLive;
            if (!found.m_bLive)
                m_nDeadBytes += found.m_nSize;
            mapBySequence[h.m_nSequence] = pFile.get();
            Insert(std::move(pFile));
            continue;
        }
        // A patch: its bytes go into the file's data; the record itself is reclaimable.
        m_nDeadBytes += found.m_nSize;
        const auto it = mapBySequence.find(h.m_nTarget);
        if (it == mapBySequence.end() || uint64_t(h.m_nOffset) + h.m_nDataLen > it->second->Header()->filsize) {
            ++report.m_nDamagedRegions;   // a write into a file that is not there: drop it
            report.m_nDamagedBytes += uint32_t(found.m_nSize);
            continue;
        }
        CTfsFile* pFile = it->second;
        std::memcpy(pFile->Data() + h.m_nOffset, pData, h.m_nDataLen);
        pFile->m_nAppendMark = std::max(pFile->m_nAppendMark, h.m_nOffset + h.m_nDataLen);
    }
    return kTfsMountOk;
}

int CTfsStore::RetireDuplicates(TfsMountReport& report)
{
    // A crash between writing a replacement and retiring the old copy leaves both live.
    for (const std::shared_ptr<CTfsFile>& pFile : m_aFiles) {
        if (!pFile->m_bLive)
            continue;
        const auto it = m_mapLive.find(pFile->Header()->name);
        if (it == m_mapLive.end()) {
            m_mapLive.emplace(pFile->Header()->name, pFile.get());
            continue;
        }
        CTfsFile* pOlder = it->second->m_nSequence < pFile->m_nSequence ? it->second : pFile.get();
        if (!m_bReadOnly && !WriteDeadState(*pOlder))
            return kTfsMountIoError;
        CTfsFile* pNewer = pOlder == it->second ? pFile.get() : it->second;
        Kill(pOlder);
        m_mapLive[pNewer->Header()->name] = pNewer;
        ++report.m_nDuplicatesRetired;
    }
    return kTfsMountOk;
}

void CTfsStore::Unmount(void)
{
    if (m_pMedium != nullptr && m_nHandle >= 0)
        m_pMedium->Close(m_nHandle);
    m_pMedium = nullptr;
    m_sPath.clear();
    m_nHandle = -1;
    m_bReadOnly = false;
    m_nCapacity = m_nLogEnd = m_nDeadBytes = m_nVolatileCapacity = m_nVolatileUsed = 0;
    m_nNextSequence = 1;
    m_nVolatileDeadHeld = 0;
    ++m_nChanges;
    m_aFiles.clear();
    m_mapIndex.clear();
    m_mapLive.clear();
}

std::shared_ptr<CTfsFile> CTfsStore::NewFile(const TfsRecordHeader& h, bool bVolatile)
{
    std::shared_ptr<CTfsFile> pFile = std::make_shared<CTfsFile>();
    const size_t nWords = BlockWords(h.m_nDataLen);
    pFile->m_pBlock.reset(new (std::nothrow) uint64_t[nWords]);
    if (!pFile->m_pBlock)
        return nullptr;
    TFILE* pHdr = new (pFile->m_pBlock.get()) TFILE{};
    pHdr->hdrsize = uint16_t(kDataOffset);
    pHdr->hdrvrsn = uint16_t(kTfsFormatVersion);
    pHdr->filsize = h.m_nDataLen;
    pHdr->flags = h.m_nFlags | (bVolatile ? TFS_VOLATILE : 0);
    pHdr->modtime = h.m_nModTime;
    pHdr->rawsize = h.m_nRawSize;
    CopyText(pHdr->name, h.m_szName);
    CopyText(pHdr->info, h.m_szInfo);
    pFile->m_nRecordSize = TfsRecordSize(h.m_nHeaderLen, h.m_nDataLen);
    pFile->m_nSequence = h.m_nSequence;
    pFile->m_nAppendMark = h.m_nAppendMark;
    pFile->m_bVolatile = bVolatile;
    return pFile;
}

void CTfsStore::Insert(std::shared_ptr<CTfsFile> pFile)
{
    m_mapIndex[pFile->Header()] = m_aFiles.size();
    m_aFiles.push_back(std::move(pFile));
}

void CTfsStore::Kill(CTfsFile* pFile)
{
    pFile->m_bLive = false;
    if (pFile->m_bVolatile) {
        m_nVolatileUsed -= pFile->m_nRecordSize;   // the area's RAM is free at once; the header stays
        m_nVolatileDeadHeld += BlockBytes(*pFile);
    } else {
        m_nDeadBytes += pFile->m_nRecordSize;
    }
    const auto it = m_mapLive.find(pFile->Header()->name);
    if (it != m_mapLive.end() && it->second == pFile)
        m_mapLive.erase(it);
    if (m_nVolatileDeadHeld > m_nVolatileCapacity)
        ReleaseDeadVolatile(pFile);
}

void CTfsStore::ReleaseDeadVolatile(CTfsFile* pKeep)
{
    // No compaction ever comes for the volatile area's dead files, and the area frees their RAM
    // at once, so a file replaced again and again (a live feed) would hold host memory without
    // bound. Once they hold as much as the area itself, all go but the newest, the header a walk
    // that deletes as it goes steps on from. An open descriptor keeps its own share.
    m_aFiles.erase(std::remove_if(m_aFiles.begin(), m_aFiles.end(),
                                  [pKeep](const std::shared_ptr<CTfsFile>& pFile) {
                                      return pFile->m_bVolatile && !pFile->m_bLive && pFile.get() != pKeep;
                                  }),
                   m_aFiles.end());
    RebuildIndex();
    m_nVolatileDeadHeld = BlockBytes(*pKeep);
}

void CTfsStore::RebuildIndex(void)
{
    m_mapIndex.clear();
    for (size_t i = 0; i < m_aFiles.size(); ++i)
        m_mapIndex[m_aFiles[i]->Header()] = i;
}

CTfsFile* CTfsStore::Find(const char* pName)
{
    const auto it = m_mapLive.find(pName);
    return it == m_mapLive.end() ? nullptr : it->second;
}

TFILE* CTfsStore::Next(const TFILE* pPrevious)
{
    size_t i = 0;
    if (pPrevious != nullptr) {
        const auto it = m_mapIndex.find(pPrevious);
        if (it == m_mapIndex.end())
            return nullptr;
        i = it->second + 1;
    }
    for (; i < m_aFiles.size(); ++i)
        if (m_aFiles[i]->m_bLive)
            return m_aFiles[i]->Header();
    return nullptr;
}

std::shared_ptr<CTfsFile> CTfsStore::Share(CTfsFile* pFile)
{
    const auto it = m_mapIndex.find(pFile->Header());
    return it == m_mapIndex.end() ? nullptr : m_aFiles[it->second];
}

int CTfsStore::HasRoom(bool bVolatile, uint32_t nNameLen, uint32_t nInfoLen, uint32_t nSize) const
{
    const uint64_t nNeed = TfsRecordSize(TfsRecordHeaderLen(nNameLen, nInfoLen), nSize);
    if (bVolatile)
        return m_nVolatileUsed + nNeed <= m_nVolatileCapacity ? 1 : 0;
    return m_nLogEnd + nNeed <= m_nCapacity ? 1 : 0;
}

int CTfsStore::AppendRecord(const TfsRecordHeader& h, const uint8_t* pData, uint64_t& nOffset)
{
    // Body first, synced; then the commit trailer, synced: a crash in between leaves an
    // uncommitted record, which the next mount cuts off.
    const uint32_t nBody = uint32_t(h.m_nHeaderLen + TfsAlignUp(h.m_nDataLen));   // the room check bounds it
    std::vector<uint8_t> aRecord(nBody + kTfsTrailerSize);
    EncodeRecord(h, pData, aRecord.data());
    nOffset = m_nLogEnd;
    if (m_pMedium->Write(m_nHandle, nOffset, aRecord.data(), nBody) && m_pMedium->Sync(m_nHandle) &&
        m_pMedium->Write(m_nHandle, nOffset + nBody, aRecord.data() + nBody, kTfsTrailerSize) &&
        m_pMedium->Sync(m_nHandle)) {
        m_nLogEnd += aRecord.size();
        return TFS_OKAY;
    }
    (void)m_pMedium->Truncate(m_nHandle, m_nLogEnd);   // best effort; a mount would cut it too
    (void)m_pMedium->Sync(m_nHandle);
    return TFSERR_MEMFAIL;
}

int CTfsStore::WriteDeadState(const CTfsFile& file)
{
    uint8_t aState[kTfsTrailerSize / 2];
    EncodeTfsDeadState(aState);
    const uint64_t nAt = file.m_nImageOffset + file.m_nRecordSize - sizeof aState;
    return m_pMedium->Write(m_nHandle, nAt, aState, sizeof aState) && m_pMedium->Sync(m_nHandle) ? 1 : 0;
}

int CTfsStore::Add(const TfsNewFile& spec)
{
    if (m_bReadOnly)
        return TFSERR_RDONLY;
    const bool bVolatile = (spec.m_nFlags & TFS_VOLATILE) != 0;
    TfsRecordHeader h;
    h.m_eKind = ETfsRecordKind::File;
    CopyText(h.m_szName, spec.m_pName);
    CopyText(h.m_szInfo, spec.m_pInfo);
    const uint32_t nNameLen = uint32_t(std::strlen(h.m_szName)), nInfoLen = uint32_t(std::strlen(h.m_szInfo));
    if (!HasRoom(bVolatile, nNameLen, nInfoLen, spec.m_nSize))
        return TFSERR_FLASHFULL;
    h.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(nNameLen, nInfoLen));
    h.m_nSequence = m_nNextSequence;
    h.m_nDataLen = spec.m_nSize;
    h.m_nFlags = spec.m_nFlags & ~TFS_VOLATILE;
    h.m_nModTime = spec.m_nModTime;
    h.m_nRawSize = spec.m_nRawSize;
    h.m_nAppendMark = spec.m_pData != nullptr ? AppendMarkOf(spec.m_pData, spec.m_nSize) : 0;
    h.m_nDataCrc = spec.m_pData != nullptr ? TfsCrc32(0, spec.m_pData, spec.m_nSize) : ErasedCrc(spec.m_nSize);

    std::shared_ptr<CTfsFile> pFile = NewFile(h, bVolatile);
    if (!pFile)
        return TFSERR_MEMFAIL;
    if (spec.m_pData != nullptr)
        std::memcpy(pFile->Data(), spec.m_pData, spec.m_nSize);
    else
        std::memset(pFile->Data(), kTfsErasedByte, spec.m_nSize);
    if (bVolatile) {
        m_nVolatileUsed += pFile->m_nRecordSize;
    } else {
        const int nResult = AppendRecord(h, pFile->Data(), pFile->m_nImageOffset);
        if (nResult != TFS_OKAY)
            return nResult;
    }
    ++m_nNextSequence;
    ++m_nChanges;

    // The new file is safe; now the old one may go. Should marking it fail, both stay live in
    // the image and the next mount retires the older.
    CTfsFile* pOld = Find(h.m_szName);
    CTfsFile* pNew = pFile.get();
    Insert(std::move(pFile));
    if (pOld != nullptr) {
        if (!pOld->m_bVolatile)
            (void)WriteDeadState(*pOld);
        Kill(pOld);
    }
    m_mapLive[pNew->Header()->name] = pNew;
    return TFS_OKAY;
}

int CTfsStore::Remove(CTfsFile* pFile)
{
    if (m_bReadOnly)
        return TFSERR_RDONLY;
    if (!pFile->m_bVolatile && !WriteDeadState(*pFile))
        return TFSERR_MEMFAIL;
    Kill(pFile);
    ++m_nChanges;
    return TFS_OKAY;
}

int CTfsStore::WriteInPlace(CTfsFile* pFile, uint32_t nOffset, const uint8_t* pData, uint32_t nSize)
{
    if (m_bReadOnly)
        return TFSERR_RDONLY;
    if (nSize == 0)
        return TFS_OKAY;
    if (!pFile->m_bVolatile) {
        TfsRecordHeader h;
        h.m_eKind = ETfsRecordKind::Patch;
        h.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(0, 0));
        h.m_nSequence = m_nNextSequence;
        h.m_nDataLen = nSize;
        h.m_nTarget = pFile->m_nSequence;
        h.m_nOffset = nOffset;
        h.m_nDataCrc = TfsCrc32(0, pData, nSize);
        if (m_nLogEnd + TfsRecordSize(h.m_nHeaderLen, nSize) > m_nCapacity)
            return TFSERR_FLASHFULL;
        uint64_t nAt = 0;
        const int nResult = AppendRecord(h, pData, nAt);
        if (nResult != TFS_OKAY)
            return nResult;
        ++m_nNextSequence;
        m_nDeadBytes += TfsRecordSize(h.m_nHeaderLen, nSize);   // folded into the file by a compaction
    }
    std::memcpy(pFile->Data() + nOffset, pData, nSize);
    pFile->m_nAppendMark = std::max(pFile->m_nAppendMark, nOffset + nSize);
    ++m_nChanges;
    return TFS_OKAY;
}

int CTfsStore::Compact(void)
{
    if (!IsWritable())
        return TFSERR_RDONLY;
    // The new image: the superblock and every live flash file, its in-place writes folded in.
    uint64_t nTotal = kTfsSuperblockSize;
    for (const std::shared_ptr<CTfsFile>& pFile : m_aFiles)
        if (pFile->m_bLive && !pFile->m_bVolatile)
            nTotal += pFile->m_nRecordSize;
    std::vector<uint8_t> aImage(nTotal);
    std::vector<uint64_t> aOffsets(m_aFiles.size(), 0);
    EncodeTfsSuperblock(uint32_t(m_nCapacity), aImage.data());
    uint64_t nAt = kTfsSuperblockSize;
    for (size_t i = 0; i < m_aFiles.size(); ++i) {
        CTfsFile& file = *m_aFiles[i];
        if (!file.m_bLive || file.m_bVolatile)
            continue;
        EncodeRecord(FileRecordHeader(file), file.Data(), aImage.data() + nAt);
        aOffsets[i] = nAt;
        nAt += file.m_nRecordSize;
    }

    const std::string sTemp = m_sPath + kCompactSuffix;
    const int nTemp = m_pMedium->Open(sTemp.c_str(), true);
    if (nTemp < 0)
        return TFSERR_MEMFAIL;
    const bool bWritten = m_pMedium->Write(nTemp, 0, aImage.data(), uint32_t(aImage.size())) && m_pMedium->Sync(nTemp);
    m_pMedium->Close(nTemp);
    if (!bWritten || !m_pMedium->Rename(sTemp.c_str(), m_sPath.c_str()))
        return TFSERR_MEMFAIL;

    // The new image is the flash now, whether or not it opens again.
    m_pMedium->Close(m_nHandle);
    m_nHandle = m_pMedium->Open(m_sPath.c_str(), false);
    std::vector<std::shared_ptr<CTfsFile>> aKept;
    for (size_t i = 0; i < m_aFiles.size(); ++i) {
        if (!m_aFiles[i]->m_bLive)
            continue;   // its header goes now (an open descriptor keeps its own share)
        m_aFiles[i]->m_nImageOffset = aOffsets[i];
        aKept.push_back(std::move(m_aFiles[i]));
    }
    m_aFiles = std::move(aKept);
    RebuildIndex();
    m_nVolatileDeadHeld = 0;
    m_nLogEnd = nTotal;
    m_nDeadBytes = 0;
    ++m_nChanges;
    return m_nHandle >= 0 ? TFS_OKAY : TFSERR_MEMFAIL;
}

uint32_t CTfsStore::AvailableSpace(void) const
{
    const uint64_t nFree = m_nCapacity > m_nLogEnd ? m_nCapacity - m_nLogEnd : 0;
    if (nFree <= kTfsMaxRecordOverhead)
        return 0;
    return uint32_t((nFree - kTfsMaxRecordOverhead) / kTfsAlign * kTfsAlign);
}

uint32_t CTfsStore::FlashFileCount(void) const
{
    uint32_t n = 0;
    for (const auto& entry : m_mapLive)
        n += entry.second->m_bVolatile ? 0 : 1;
    return n;
}

uint64_t CTfsStore::HeldBytes(void) const
{
    uint64_t nBytes = 0;
    for (const std::shared_ptr<CTfsFile>& pFile : m_aFiles)
        nBytes += BlockBytes(*pFile);
    return nBytes;
}

uint32_t CTfsStore::VolatileCount(void) const { return uint32_t(m_mapLive.size()) - FlashFileCount(); }
