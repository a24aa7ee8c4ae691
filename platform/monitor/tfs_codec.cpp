// platform/monitor/tfs_codec.cpp: the flash image format, encoded and decoded field by field.
// Every number is big-endian (platform/base/byte_order.h), so an image written on one host reads on any
// other. The image is a log: a superblock, then records appended one after another; bytes past
// the last record (or past the host file's end) are erased flash, 0xFF.
//
// Superblock, offset 0, 16 bytes:
//   [0..3] magic "J4FL"   [4..7] format version (1)   [8..11] capacity in bytes
//   [12..15] CRC-32 of bytes 0..11
//
// Record, at a 4-byte boundary (offsets from its start; H = header length, D = data length):
//   [0..3]   magic "J4TF"
//   [4]      kind: 1 file, 2 patch (an in-place write into a file's data)
//   [5]      format version (1)
//   [6..7]   H: 44 + name and description, padded to 4
//   [8..11]  sequence number: unique, rising; of two live files with one name the newer wins
//   [12..15] D
//   [16..19] file: flags (TFS_ bits)            patch: sequence of the file written into
//   [20..23] file: modification time (seconds)  patch: offset in that file's data
//   [24..27] file: uncompressed size (TFS_CPRS) patch: 0
//   [28..31] file: append mark, where offset -1 writes next; patch: 0
//   [32]     name length (0..127)   [33] description length (0..31)   [34..35] 0
//   [36..39] CRC-32 of the D data bytes
//   [40..43] CRC-32 of bytes 0..39 and 44..H-1
//   [44..]   name, then description (no terminators), erased up to H
//   [H..]    D data bytes, erased up to the next 4-byte boundary
//   then the trailer: commit word "OK!\n" (whole = committed), state word (erased = live)
//
// Why this shape:
//  - The record body is written and synced first, the commit word last, so a record that a
//    crash cut short has no whole commit word and never becomes visible.
//  - A deletion writes only the state word, in place; any value but erased means dead, so a
//    deletion cut short still reads as either live or dead, never as damage.
//  - A committed record is never rewritten (only its state word changes), so its CRCs stay
//    valid for ever; in-place writes become patch records, which a compaction folds in.
//  - The CRCs let a mount tell damage from data and keep every record that checks out.
//  - A record in the image is a flash file by where it is, so the volatile bit is never stored,
//    and one found there is not read back: the file mounts as the compaction would rewrite it.
#include "platform/monitor/tfs_codec.h"

#include <cstring>

#include <zlib.h>

#include "platform/base/byte_order.h"

namespace {

constexpr uint32_t kSuperblockMagic = 0x4A34464Cu;   // "J4FL"
constexpr uint32_t kRecordMagic = 0x4A345446u;       // "J4TF"
constexpr uint32_t kCommitWord = 0x4F4B210Au;        // "OK!\n"
constexpr uint32_t kDeadWord = 0x00000000u;
constexpr uint32_t kStateOffset = 4;                 // in the trailer

// Record header field offsets.
constexpr size_t kOffMagic = 0, kOffKind = 4, kOffVersion = 5, kOffHeaderLen = 6, kOffSequence = 8,
                 kOffDataLen = 12, kOffWord16 = 16, kOffWord20 = 20, kOffRawSize = 24, kOffAppend = 28,
                 kOffNameLen = 32, kOffInfoLen = 33, kOffReserved = 34, kOffDataCrc = 36, kOffHeaderCrc = 40;

// Superblock field offsets.
constexpr size_t kSbMagic = 0, kSbVersion = 4, kSbCapacity = 8, kSbCrc = 12;

uint32_t HeaderCrc(const uint8_t* pHeader, uint32_t nHeaderLen)
{
    const uint32_t nCrc = TfsCrc32(0, pHeader, kOffHeaderCrc);
    return TfsCrc32(nCrc, pHeader + kTfsRecordFixedSize, nHeaderLen - kTfsRecordFixedSize);
}

// Names and descriptions are stored without terminators, so a NUL inside one is damage.
int ValidText(const uint8_t* p, uint32_t nLen)
{
    for (uint32_t i = 0; i < nLen; ++i)
        if (p[i] == 0)
            return 0;
    return 1;
}

}  // namespace

uint64_t TfsAlignUp(uint64_t nLen) { return (nLen + kTfsAlign - 1) / kTfsAlign * kTfsAlign; }

uint32_t TfsRecordHeaderLen(uint32_t nNameLen, uint32_t nInfoLen)
{
    return kTfsRecordFixedSize + uint32_t(TfsAlignUp(nNameLen + nInfoLen));
}

uint64_t TfsRecordSize(uint32_t nHeaderLen, uint32_t nDataLen)
{
    return uint64_t(nHeaderLen) + TfsAlignUp(nDataLen) + kTfsTrailerSize;
}

uint32_t TfsCrc32(uint32_t nCrc, const uint8_t* pData, uint64_t nLen)
{
    // zlib takes at most a uInt per call.
    constexpr uint64_t kPiece = 1u << 30;
    uLong n = nCrc;
    while (nLen > 0) {
        const uint64_t nNow = nLen < kPiece ? nLen : kPiece;
        n = crc32(n, pData, uInt(nNow));
        pData += nNow;
        nLen -= nNow;
    }
    return uint32_t(n);
}

void EncodeTfsSuperblock(uint32_t nCapacity, uint8_t* pOut)
{
    PutBe32(pOut + kSbMagic, kSuperblockMagic);
    PutBe32(pOut + kSbVersion, kTfsFormatVersion);
    PutBe32(pOut + kSbCapacity, nCapacity);
    PutBe32(pOut + kSbCrc, TfsCrc32(0, pOut, kSbCrc));
}

int DecodeTfsSuperblock(const uint8_t* pIn, uint32_t& nCapacity)
{
    if (GetBe32(pIn + kSbMagic) != kSuperblockMagic || GetBe32(pIn + kSbVersion) != kTfsFormatVersion ||
        GetBe32(pIn + kSbCrc) != TfsCrc32(0, pIn, kSbCrc))
        return 0;
    nCapacity = GetBe32(pIn + kSbCapacity);
    return 1;
}

void EncodeTfsRecordHeader(const TfsRecordHeader& h, uint8_t* pOut)
{
    const bool bFile = h.m_eKind == ETfsRecordKind::File;
    const uint32_t nNameLen = bFile ? uint32_t(std::strlen(h.m_szName)) : 0;
    const uint32_t nInfoLen = bFile ? uint32_t(std::strlen(h.m_szInfo)) : 0;
    std::memset(pOut, kTfsErasedByte, h.m_nHeaderLen);
    PutBe32(pOut + kOffMagic, kRecordMagic);
    pOut[kOffKind] = uint8_t(h.m_eKind);
    pOut[kOffVersion] = uint8_t(kTfsFormatVersion);
    PutBe16(pOut + kOffHeaderLen, h.m_nHeaderLen);
    PutBe32(pOut + kOffSequence, h.m_nSequence);
    PutBe32(pOut + kOffDataLen, h.m_nDataLen);
    PutBe32(pOut + kOffWord16, bFile ? h.m_nFlags : h.m_nTarget);
    PutBe32(pOut + kOffWord20, bFile ? h.m_nModTime : h.m_nOffset);
    PutBe32(pOut + kOffRawSize, bFile ? h.m_nRawSize : 0);
    PutBe32(pOut + kOffAppend, bFile ? h.m_nAppendMark : 0);
    pOut[kOffNameLen] = uint8_t(nNameLen);
    pOut[kOffInfoLen] = uint8_t(nInfoLen);
    PutBe16(pOut + kOffReserved, 0);
    PutBe32(pOut + kOffDataCrc, h.m_nDataCrc);
    std::memcpy(pOut + kTfsRecordFixedSize, h.m_szName, nNameLen);
    std::memcpy(pOut + kTfsRecordFixedSize + nNameLen, h.m_szInfo, nInfoLen);
    PutBe32(pOut + kOffHeaderCrc, HeaderCrc(pOut, h.m_nHeaderLen));
}

int DecodeTfsRecordHeader(const uint8_t* pIn, uint64_t nAvail, TfsRecordHeader& h)
{
    if (nAvail < kTfsRecordFixedSize || GetBe32(pIn + kOffMagic) != kRecordMagic ||
        pIn[kOffVersion] != kTfsFormatVersion)
        return 0;
    const uint8_t nKind = pIn[kOffKind];
    if (nKind != uint8_t(ETfsRecordKind::File) && nKind != uint8_t(ETfsRecordKind::Patch))
        return 0;
    const uint32_t nNameLen = pIn[kOffNameLen], nInfoLen = pIn[kOffInfoLen];
    const uint32_t nHeaderLen = GetBe16(pIn + kOffHeaderLen);
    if (nNameLen > uint32_t(TFSNAMESIZE) || nInfoLen > uint32_t(TFSINFOSIZE) ||
        nHeaderLen != TfsRecordHeaderLen(nNameLen, nInfoLen) || nHeaderLen > nAvail ||
        GetBe32(pIn + kOffHeaderCrc) != HeaderCrc(pIn, nHeaderLen))
        return 0;
    const bool bFile = nKind == uint8_t(ETfsRecordKind::File);
    const uint8_t* pText = pIn + kTfsRecordFixedSize;
    if (bFile != (nNameLen > 0) || !ValidText(pText, nNameLen + nInfoLen))
        return 0;   // a file has a name and a patch none; texts never hold a NUL
    h = TfsRecordHeader{};
    h.m_eKind = ETfsRecordKind(nKind);
    h.m_nHeaderLen = uint16_t(nHeaderLen);
    h.m_nSequence = GetBe32(pIn + kOffSequence);
    h.m_nDataLen = GetBe32(pIn + kOffDataLen);
    if (bFile) {
        h.m_nFlags = GetBe32(pIn + kOffWord16) & ~TFS_VOLATILE;
        h.m_nModTime = GetBe32(pIn + kOffWord20);
        h.m_nRawSize = GetBe32(pIn + kOffRawSize);
        h.m_nAppendMark = GetBe32(pIn + kOffAppend);
    } else {
        h.m_nTarget = GetBe32(pIn + kOffWord16);
        h.m_nOffset = GetBe32(pIn + kOffWord20);
    }
    h.m_nDataCrc = GetBe32(pIn + kOffDataCrc);
    std::memcpy(h.m_szName, pText, nNameLen);
    std::memcpy(h.m_szInfo, pText + nNameLen, nInfoLen);
    return 1;
}

void EncodeTfsCommitTrailer(uint8_t* pOut)
{
    PutBe32(pOut, kCommitWord);
    PutBe32(pOut + kStateOffset, kTfsErasedWord);
}

void EncodeTfsDeadState(uint8_t* pOut) { PutBe32(pOut, kDeadWord); }

int TfsTrailerCommitted(const uint8_t* pTrailer) { return GetBe32(pTrailer) == kCommitWord ? 1 : 0; }

int TfsTrailerLive(const uint8_t* pTrailer) { return GetBe32(pTrailer + kStateOffset) == kTfsErasedWord ? 1 : 0; }
