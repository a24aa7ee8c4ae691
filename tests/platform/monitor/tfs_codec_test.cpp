// tests/platform/monitor/tfs_codec_test.cpp: mirrors platform/monitor/tfs_codec.cpp: the image's
// bytes are pinned against a layout worked out by hand (so any host, of either byte order,
// writes the same image), headers round-trip, and every damaged or cut-short header is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/monitor/tfs_codec.h"

namespace {

// The file "A", flags 0x80, time 0x01020304, data "hi", sequence 1, append mark 2.
const std::vector<uint8_t> kFileHeaderBytes = {
    0x4A, 0x34, 0x54, 0x46, 0x01, 0x01, 0x00, 0x30, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x01, 0x00, 0x00, 0x00, 0xD8, 0x93, 0x2A, 0xAC, 0xB3, 0xF6, 0x26, 0x0D, 0x41, 0xFF, 0xFF, 0xFF,
};
const std::vector<uint8_t> kSuperblockBytes = {
    0x4A, 0x34, 0x46, 0x4C, 0x00, 0x00, 0x00, 0x01, 0x00, 0xE0, 0x00, 0x00, 0x06, 0xB2, 0xDF, 0x84,
};

TfsRecordHeader FileHeader(void)
{
    TfsRecordHeader h;
    h.m_eKind = ETfsRecordKind::File;
    std::strcpy(h.m_szName, "A");
    h.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(1, 0));
    h.m_nSequence = 1;
    h.m_nDataLen = 2;
    h.m_nFlags = TFS_IPMOD;
    h.m_nModTime = 0x01020304;
    h.m_nAppendMark = 2;
    h.m_nDataCrc = TfsCrc32(0, reinterpret_cast<const uint8_t*>("hi"), 2);
    return h;
}

std::vector<uint8_t> Encode(const TfsRecordHeader& h)
{
    std::vector<uint8_t> a(h.m_nHeaderLen);
    EncodeTfsRecordHeader(h, a.data());
    return a;
}

}  // namespace

TEST(TfsCodec, WritesTheDocumentedBytes)
{
    EXPECT_EQ(kFileHeaderBytes, Encode(FileHeader()));
    std::vector<uint8_t> aSuper(kTfsSuperblockSize);
    EncodeTfsSuperblock(14u * 1024u * 1024u, aSuper.data());
    EXPECT_EQ(kSuperblockBytes, aSuper);
    uint32_t nCapacity = 0;
    ASSERT_EQ(1, DecodeTfsSuperblock(kSuperblockBytes.data(), nCapacity));
    EXPECT_EQ(14u * 1024u * 1024u, nCapacity);
}

TEST(TfsCodec, HeadersRoundTrip)
{
    TfsRecordHeader file = FileHeader();
    std::strcpy(file.m_szName, std::string(TFSNAMESIZE, 'n').c_str());
    std::strcpy(file.m_szInfo, std::string(TFSINFOSIZE, 'i').c_str());
    file.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(TFSNAMESIZE, TFSINFOSIZE));
    file.m_nFlags = TFS_CPRS | TFS_PROTECT;
    file.m_nRawSize = 0xA1B2C3D4u;
    TfsRecordHeader patch;
    patch.m_eKind = ETfsRecordKind::Patch;
    patch.m_nHeaderLen = uint16_t(TfsRecordHeaderLen(0, 0));
    patch.m_nSequence = 0x80000001u;
    patch.m_nDataLen = 77;
    patch.m_nTarget = 5;
    patch.m_nOffset = 0x00FFFFFFu;
    patch.m_nDataCrc = 0xDEADBEEFu;

    for (const TfsRecordHeader& h : {file, patch}) {
        SCOPED_TRACE(h.m_eKind == ETfsRecordKind::File ? "file" : "patch");
        const std::vector<uint8_t> a = Encode(h);
        TfsRecordHeader back;
        ASSERT_EQ(1, DecodeTfsRecordHeader(a.data(), a.size(), back));
        EXPECT_EQ(h.m_eKind, back.m_eKind);
        EXPECT_EQ(h.m_nHeaderLen, back.m_nHeaderLen);
        EXPECT_EQ(h.m_nSequence, back.m_nSequence);
        EXPECT_EQ(h.m_nDataLen, back.m_nDataLen);
        EXPECT_EQ(h.m_nFlags, back.m_nFlags);
        EXPECT_EQ(h.m_nModTime, back.m_nModTime);
        EXPECT_EQ(h.m_nRawSize, back.m_nRawSize);
        EXPECT_EQ(h.m_nAppendMark, back.m_nAppendMark);
        EXPECT_EQ(h.m_nTarget, back.m_nTarget);
        EXPECT_EQ(h.m_nOffset, back.m_nOffset);
        EXPECT_EQ(h.m_nDataCrc, back.m_nDataCrc);
        EXPECT_STREQ(h.m_szName, back.m_szName);
        EXPECT_STREQ(h.m_szInfo, back.m_szInfo);
    }
    // The longest header is what the available-space figure reserves.
    EXPECT_EQ(kTfsMaxRecordOverhead, TfsRecordSize(file.m_nHeaderLen, 0));
}

// A record's size around the largest data length a header can hold: rounding the length up
// to the alignment must not wrap it back to a small record.
struct SizeCase { uint32_t dataLen; uint64_t size; };
const SizeCase kSizeCases[] = {
    {0, 48 + 8},
    {1, 48 + 4 + 8},
    {4, 48 + 4 + 8},
    {5, 48 + 8 + 8},
    {0xFFFFFFFCu, 48 + 0xFFFFFFFCull + 8},
    {0xFFFFFFFDu, 48 + 0x100000000ull + 8},
    {0xFFFFFFFFu, 48 + 0x100000000ull + 8},
};

TEST(TfsCodec, RecordSizesNeverWrap)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.dataLen);
        EXPECT_EQ(c.size, TfsRecordSize(48, c.dataLen));
        EXPECT_EQ(c.size - 48 - kTfsTrailerSize, TfsAlignUp(c.dataLen));
    }
}

// The area a file lives in is where its record is, so a flash record's volatile bit, however
// it got there, is never read back; every other bit is.
TEST(TfsCodec, AStoredVolatileBitIsNotReadBack)
{
    TfsRecordHeader h = FileHeader();
    h.m_nFlags = TFS_VOLATILE | TFS_IPMOD | TFS_PROTECT;
    const std::vector<uint8_t> a = Encode(h);
    TfsRecordHeader back;
    ASSERT_EQ(1, DecodeTfsRecordHeader(a.data(), a.size(), back));
    EXPECT_EQ(TFS_IPMOD | TFS_PROTECT, back.m_nFlags);
}

TEST(TfsCodec, RefusesEveryDamagedHeader)
{
    const std::vector<uint8_t> good = Encode(FileHeader());
    TfsRecordHeader h;
    // Any single changed byte is caught (padding included: it is under the header CRC).
    for (size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x01;
        EXPECT_EQ(0, DecodeTfsRecordHeader(bad.data(), bad.size(), h));
    }
    // A header cut short, as a crash leaves it, is refused at every length.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(0, DecodeTfsRecordHeader(good.data(), n, h));
    }
    std::vector<uint8_t> aSuper = kSuperblockBytes;
    aSuper[9] ^= 0x10;
    uint32_t nCapacity = 0;
    EXPECT_EQ(0, DecodeTfsSuperblock(aSuper.data(), nCapacity));
}

TEST(TfsCodec, TrailerStates)
{
    uint8_t aTrailer[kTfsTrailerSize];
    std::memset(aTrailer, kTfsErasedByte, sizeof aTrailer);
    EXPECT_EQ(0, TfsTrailerCommitted(aTrailer));   // never committed
    EXPECT_EQ(1, TfsTrailerLive(aTrailer));

    uint8_t aCommitted[kTfsTrailerSize];
    EncodeTfsCommitTrailer(aCommitted);
    EXPECT_EQ(1, TfsTrailerCommitted(aCommitted));
    EXPECT_EQ(1, TfsTrailerLive(aCommitted));
    // A commit cut short at any byte is no commit.
    for (size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        std::memcpy(aTrailer, aCommitted, n);
        EXPECT_EQ(0, TfsTrailerCommitted(aTrailer));
    }
    // A deletion cut short at any byte but the first already reads as dead.
    uint8_t aDead[4];
    EncodeTfsDeadState(aDead);
    for (size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        std::memcpy(aTrailer, aCommitted, sizeof aTrailer);
        std::memcpy(aTrailer + 4, aDead, n);
        EXPECT_EQ(0, TfsTrailerLive(aTrailer));
    }
}
