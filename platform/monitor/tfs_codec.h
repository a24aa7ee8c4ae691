// platform/monitor/tfs_codec.h: the flash image format of the monitor's file system, field by
// field (the layout and its reasons are at the top of tfs_codec.cpp). Only the file system's
// store (tfs_store.cpp) and the tests use it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/monitor/mon_types.h"

constexpr uint32_t kTfsFormatVersion = 1;
constexpr uint32_t kTfsSuperblockSize = 16;      // the image starts with it; records follow
constexpr uint32_t kTfsRecordFixedSize = 44;     // a record header without its name and info
constexpr uint32_t kTfsTrailerSize = 8;          // commit word, then state word
constexpr uint32_t kTfsAlign = 4;                // every record starts on a 4-byte boundary
constexpr uint8_t kTfsErasedByte = 0xFF;
constexpr uint32_t kTfsErasedWord = 0xFFFFFFFFu;

// The largest record header (longest name and description), for the available-space figure.
constexpr uint32_t kTfsMaxRecordOverhead =
    kTfsRecordFixedSize + ((TFSNAMESIZE + TFSINFOSIZE + kTfsAlign - 1) / kTfsAlign) * kTfsAlign + kTfsTrailerSize;

enum class ETfsRecordKind : uint8_t {
    File = 1,    // a file: its header, name, description and data
    Patch = 2,   // an in-place write into the data of the file whose sequence is m_nTarget
};

// A record header as decoded. Which fields a kind uses is said on each.
struct TfsRecordHeader {
    ETfsRecordKind m_eKind = ETfsRecordKind::File;
    uint16_t m_nHeaderLen = 0;     // both: bytes from the record's start to its data
    uint32_t m_nSequence = 0;      // both: unique and rising, so the newer of two records wins
    uint32_t m_nDataLen = 0;       // file: stored data size; patch: bytes written
    uint32_t m_nFlags = 0;         // file: TFS_ bits as stored (never TFS_VOLATILE: not read back)
    uint32_t m_nModTime = 0;       // file: seconds, local standard time
    uint32_t m_nRawSize = 0;       // file: uncompressed size of a TFS_CPRS file
    uint32_t m_nAppendMark = 0;    // file: where an append (offset -1) writes next
    uint32_t m_nTarget = 0;        // patch: the sequence of the file written into
    uint32_t m_nOffset = 0;        // patch: byte offset in that file's data
    uint32_t m_nDataCrc = 0;       // both: CRC-32 of the data bytes (not the padding)
    char m_szName[TFSNAMESIZE + 1] = {};   // file only
    char m_szInfo[TFSINFOSIZE + 1] = {};   // file only
};

// Rounds up in 64 bits: a data length near 4 GB must not wrap to a small record.
uint64_t TfsAlignUp(uint64_t nLen);
// The header length for a name and description of these lengths (both 0 for a patch).
uint32_t TfsRecordHeaderLen(uint32_t nNameLen, uint32_t nInfoLen);
// A whole record: header, data padded to the alignment, trailer.
uint64_t TfsRecordSize(uint32_t nHeaderLen, uint32_t nDataLen);
// CRC-32 (the zlib polynomial) of nLen bytes, continuing from nCrc (0 to start).
uint32_t TfsCrc32(uint32_t nCrc, const uint8_t* pData, uint64_t nLen);

// Writes the kTfsSuperblockSize bytes of an image of nCapacity bytes.
void EncodeTfsSuperblock(uint32_t nCapacity, uint8_t* pOut);
// Returns 1 and sets nCapacity when the bytes are a superblock of this format, else 0.
[[nodiscard]] int DecodeTfsSuperblock(const uint8_t* pIn, uint32_t& nCapacity);

// Writes h.m_nHeaderLen bytes (which the caller sets with TfsRecordHeaderLen), ending with the
// header's own CRC; padding bytes are erased (0xFF).
void EncodeTfsRecordHeader(const TfsRecordHeader& h, uint8_t* pOut);
// Decodes a record header from the nAvail bytes at pIn. Returns 1 when the magic word, the
// version, the lengths and the header CRC all check out, else 0 (h is then undefined). The
// data length is not checked against the flash: the caller bounds the record's size.
[[nodiscard]] int DecodeTfsRecordHeader(const uint8_t* pIn, uint64_t nAvail, TfsRecordHeader& h);

// The trailer a commit writes: the commit word and a state word still erased (live).
void EncodeTfsCommitTrailer(uint8_t* pOut);
// The state word a deletion writes over the live one.
void EncodeTfsDeadState(uint8_t* pOut);
// 1 when the trailer's commit word is whole, else 0 (never written, or cut short).
int TfsTrailerCommitted(const uint8_t* pTrailer);
// 1 when the trailer's state word is still erased: the record is live.
int TfsTrailerLive(const uint8_t* pTrailer);
