// tests/platform/monitor/tfs_store_test.cpp: mirrors platform/monitor/tfs_store.cpp: crash safety
// and damaged images. A recording medium keeps every write the file system makes; each scenario
// (add, erased add, replace, in-place append, delete, compaction, first mount) is replayed with
// the image cut at every byte of every write, and each cut must mount to exactly the state
// before or after the operation, with no damage reported and a working flash afterwards; a
// read-only look at each cut sees that same state and leaves the image byte for byte.
// Damaged and truncated images keep every file that checks out; host failures lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/monitor/flash_image.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"
#include "platform/monitor/tfs_codec.h"

namespace {

constexpr char kImage[] = "flash.img";

typedef std::map<std::string, std::vector<uint8_t>> Files;

// The medium in memory, recording every change once asked to. Like the host, it refuses writes
// through a handle opened to read, and the test fails when the file system tries one.
class CMemoryMedium final : public CFlashMedium {
public:
    struct Op {
        enum EKind { kWrite, kTruncate, kRename } m_eKind;
        std::string m_sPath, m_sTo;
        uint64_t m_nOffset;
        std::vector<uint8_t> m_aBytes;   // written bytes; for kTruncate the new length is m_nOffset
    };

    Files m_files;
    std::vector<Op> m_aOps;
    bool m_bRecording = false;
    bool m_bFailWrites = false;
    bool m_bFailRename = false;

    int Open(const char* pPath, bool bTruncate) override
    {
        std::vector<uint8_t>& a = m_files[pPath];
        if (bTruncate) {
            a.clear();
            Record({Op::kTruncate, pPath, "", 0, {}});
        }
        m_aHandles.push_back({pPath, false});
        return int(m_aHandles.size() - 1);
    }
    int OpenToRead(const char* pPath) override
    {
        if (m_files.count(pPath) == 0)
            return kFlashNoSuchFile;
        m_aHandles.push_back({pPath, true});
        return int(m_aHandles.size() - 1);
    }
    void Close(int nHandle) override
    {
        if (Valid(nHandle))
            m_aHandles[size_t(nHandle)].m_sPath.clear();
    }
    int64_t Size(int nHandle) override { return Valid(nHandle) ? int64_t(File(nHandle).size()) : -1; }
    int Read(int nHandle, uint64_t nOffset, uint8_t* pBuffer, uint32_t nLen) override
    {
        if (!Valid(nHandle))
            return 0;
        const std::vector<uint8_t>& a = File(nHandle);
        for (uint32_t i = 0; i < nLen; ++i)
            pBuffer[i] = nOffset + i < a.size() ? a[nOffset + i] : 0xFF;
        return 1;
    }
    int Write(int nHandle, uint64_t nOffset, const uint8_t* pData, uint32_t nLen) override
    {
        if (!Writable(nHandle) || m_bFailWrites)
            return 0;
        std::vector<uint8_t>& a = File(nHandle);
        EXPECT_LE(nOffset, a.size()) << "a write past the end leaves a gap the host fills with zeros";
        Apply(a, nOffset, pData, nLen);
        Record({Op::kWrite, m_aHandles[size_t(nHandle)].m_sPath, "", nOffset, std::vector<uint8_t>(pData, pData + nLen)});
        return 1;
    }
    int Sync(int nHandle) override { return Valid(nHandle) ? 1 : 0; }
    int Truncate(int nHandle, uint64_t nLen) override
    {
        if (!Writable(nHandle))
            return 0;
        File(nHandle).resize(nLen, 0x00);
        Record({Op::kTruncate, m_aHandles[size_t(nHandle)].m_sPath, "", nLen, {}});
        return 1;
    }
    int Rename(const char* pFrom, const char* pTo) override
    {
        if (m_bFailRename || m_files.count(pFrom) == 0)
            return 0;
        m_files[pTo] = m_files[pFrom];
        m_files.erase(pFrom);
        Record({Op::kRename, pFrom, pTo, 0, {}});
        return 1;
    }

    static void Apply(std::vector<uint8_t>& a, uint64_t nOffset, const uint8_t* pData, size_t nLen)
    {
        if (a.size() < nOffset + nLen)
            a.resize(nOffset + nLen, 0x00);
        std::copy(pData, pData + nLen, a.begin() + long(nOffset));
    }

    // The files after the recorded ops before nOp, and nCut bytes of op nOp (a truncation or
    // rename is all or nothing: nCut 0 leaves it out).
    static Files Replay(Files files, const std::vector<Op>& aOps, size_t nOp, size_t nCut)
    {
        for (size_t i = 0; i <= nOp && i < aOps.size(); ++i) {
            const Op& op = aOps[i];
            const size_t nTake = i < nOp ? op.m_aBytes.size() : nCut;
            if (op.m_eKind == Op::kWrite)
                Apply(files[op.m_sPath], op.m_nOffset, op.m_aBytes.data(), nTake);
            else if (i < nOp && op.m_eKind == Op::kTruncate)
                files[op.m_sPath].resize(op.m_nOffset, 0x00);
            else if (i < nOp && op.m_eKind == Op::kRename) {
                files[op.m_sTo] = files[op.m_sPath];
                files.erase(op.m_sPath);
            }
        }
        return files;
    }

private:
    struct Handle {
        std::string m_sPath;   // empty once closed
        bool m_bToRead;
    };

    bool Valid(int nHandle) const
    {
        return nHandle >= 0 && size_t(nHandle) < m_aHandles.size() && !m_aHandles[size_t(nHandle)].m_sPath.empty();
    }
    bool Writable(int nHandle) const
    {
        if (!Valid(nHandle))
            return false;
        EXPECT_FALSE(m_aHandles[size_t(nHandle)].m_bToRead) << "a write through a handle opened to read";
        return !m_aHandles[size_t(nHandle)].m_bToRead;
    }
    std::vector<uint8_t>& File(int nHandle) { return m_files[m_aHandles[size_t(nHandle)].m_sPath]; }
    void Record(const Op& op)
    {
        if (m_bRecording)
            m_aOps.push_back(op);
    }

    std::vector<Handle> m_aHandles;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every live file: its flags in front of its stored bytes, so a change of either shows.
Files Snapshot(void)
{
    Files files;
    for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p)) {
        std::vector<uint8_t> a = Bytes(std::to_string(p->flags) + ":");
        a.insert(a.end(), TfsFileData(p), TfsFileData(p) + TfsDataSize(p));
        files[p->name] = a;
    }
    return files;
}

std::string Describe(const Files& files)
{
    std::string s;
    for (const auto& f : files)
        s += f.first + "(" + std::to_string(f.second.size()) + ") ";
    return s.empty() ? "(none)" : s;
}

std::string g_sConsole;
int CaptureConsole(int c)
{
    g_sConsole += char(c);
    return c;
}

std::string g_sNotices;
void CaptureNotice(const char* pLine) { g_sNotices += pLine; }

// How the flash tool looks at an image.
TfsMountOptions LookOptions(void)
{
    TfsMountOptions options;
    options.m_eAccess = ETfsAccess::kReadOnly;
    options.m_pfnNotice = &CaptureNotice;
    return options;
}

class TfsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sConsole.clear();
        g_sNotices.clear();
        (void)MonSetConsoleHook(&CaptureConsole);
        m_geometry.m_nFlashBytes = 64 * 1024;
    }
    void TearDown() override
    {
        TfsUnmount();
        (void)MonSetConsoleHook(nullptr);
    }

    void Mount(CMemoryMedium& medium) { ASSERT_EQ(kTfsMountOk, TfsMountMedium(&medium, kImage, m_geometry)); }
    int Add(const char* pName, const std::string& sData, const char* pFlags = "")
    {
        return MonTfsAdd(pName, nullptr, pFlags, reinterpret_cast<const uint8_t*>(sData.data()), int(sData.size()));
    }
    // A flash with a few files of each kind, dead space included.
    void StandardFiles(void)
    {
        ASSERT_EQ(TFS_OKAY, Add("CONFIG.XML", std::string(300, 'c'), "p"));
        ASSERT_EQ(TFS_OKAY, Add("PLAYLIST.XML", "<PL/>"));
        ASSERT_EQ(TFS_OKAY, MonTfsAdd("LOG.XML", nullptr, "i", nullptr, 120));
        ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "<LOG>\r\n", -1, 7));
        ASSERT_EQ(TFS_OKAY, Add("MSG1.J4M", std::string(200, 'm')));
        ASSERT_EQ(TFS_OKAY, Add("PLAYLIST.XML", "<PL><E/></PL>"));
    }
    // After a mount of a cut image: the flash still takes writes, appends land after the last
    // written byte, and a second mount finds the same files and no damage.
    void ExpectWorkingFlash(const Files& state)
    {
        Files expected = state;
        for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p)) {
            if (!(p->flags & TFS_IPMOD))
                continue;
            std::vector<uint8_t>& a = expected[p->name];
            size_t nMark = a.size();
            while (nMark > 0 && a[nMark - 1] == 0xFF)
                --nMark;
            if (nMark == a.size())
                continue;   // full: nothing to append
            ASSERT_EQ(TFS_OKAY, MonTfsIpmod(p->name, "#", -1, 1)) << p->name;
            a[nMark] = '#';
        }
        ASSERT_EQ(TFS_OKAY, Add("PROBE", "probe"));
        expected["PROBE"] = Bytes("0:probe");
        EXPECT_EQ(expected, Snapshot());
        TfsUnmount();
        ASSERT_EQ(kTfsMountOk, TfsMountMedium(m_pReplay, kImage, m_geometry));
        EXPECT_EQ(expected, Snapshot());
        EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);
        EXPECT_EQ(0u, TfsLastMountReport().m_nTornTailBytes);
    }

    // A read-only look at the medium: returns the files it shows. Every change is refused, and
    // the image stays byte for byte (a missing one stays missing).
    Files Look(CMemoryMedium& medium)
    {
        const Files image = medium.m_files;
        EXPECT_EQ(kTfsMountOk, TfsMountMedium(&medium, kImage, m_geometry, LookOptions()));
        const Files files = Snapshot();
        EXPECT_EQ(TFSERR_RDONLY, Add("PROBE", "probe"));
        EXPECT_EQ(TFSERR_RDONLY, Add("//SD/PROBE", "probe"));
        EXPECT_EQ(TFSERR_RDONLY, TfsCompact());
        for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p)) {
            EXPECT_EQ(TFSERR_RDONLY, MonTfsUnlink(p->name)) << p->name;
            if ((p->flags & TFS_IPMOD) && p->filsize > 0) {
                EXPECT_EQ(TFSERR_RDONLY, MonTfsIpmod(p->name, "#", 0, 1)) << p->name;
            }
        }
        EXPECT_EQ(files, Snapshot());
        TfsUnmount();
        EXPECT_TRUE(image == medium.m_files) << "a read-only look changed the image";
        return files;
    }

    // Replays the recorded ops at every cut; every cut must show before or after.
    void CheckEveryCut(const Files& base, const std::vector<CMemoryMedium::Op>& aOps, const Files& before,
                       const Files& after)
    {
        ASSERT_FALSE(aOps.empty());
        size_t nCuts = 0;
        for (size_t nOp = 0; nOp <= aOps.size(); ++nOp) {
            const size_t nLen = nOp < aOps.size() ? std::max<size_t>(aOps[nOp].m_aBytes.size(), 1) : 1;
            for (size_t nCut = 0; nCut < nLen; ++nCut, ++nCuts) {
                SCOPED_TRACE("op " + std::to_string(nOp) + " cut at byte " + std::to_string(nCut));
                CMemoryMedium replay;
                replay.m_files = CMemoryMedium::Replay(base, aOps, nOp, nCut);
                m_pReplay = &replay;
                const Files looked = Look(replay);
                ASSERT_EQ(kTfsMountOk, TfsMountMedium(&replay, kImage, m_geometry));
                EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);   // a crash is no damage
                const Files state = Snapshot();
                EXPECT_EQ(looked, state) << "the look and the repairing mount disagree";
                if (nOp == 0 && nCut == 0)
                    EXPECT_EQ(before, state);
                else if (nOp == aOps.size())
                    EXPECT_EQ(after, state);
                else
                    EXPECT_TRUE(state == before || state == after) << "mounted: " << Describe(state);
                // The mount's repairs are on the image: mounted again, it is clean.
                TfsUnmount();
                ASSERT_EQ(kTfsMountOk, TfsMountMedium(&replay, kImage, m_geometry));
                EXPECT_EQ(0u, TfsLastMountReport().m_nTornTailBytes);
                EXPECT_EQ(0u, TfsLastMountReport().m_nDuplicatesRetired);
                EXPECT_EQ(state, Snapshot());
                ExpectWorkingFlash(state);
                TfsUnmount();
                if (HasFailure())
                    return;   // one cut's story is enough
            }
        }
        EXPECT_GT(nCuts, aOps.size());
    }

    TfsGeometry m_geometry;
    CFlashMedium* m_pReplay = nullptr;
};

struct CrashCase {
    const char* name;
    std::function<void(void)> action;
};

}  // namespace

TEST_F(TfsStore, EveryCutOfEveryWriteMountsToBeforeOrAfter)
{
    const CrashCase kCases[] = {
        {"add", [] { ASSERT_EQ(TFS_OKAY, MonTfsAdd("NEW.J4M", "info", "", reinterpret_cast<const uint8_t*>("new file data"), 13)); }},
        {"add erased", [] { ASSERT_EQ(TFS_OKAY, MonTfsAdd("SCHED.J4S", nullptr, "i", nullptr, 40)); }},
        {"replace", [] { ASSERT_EQ(TFS_OKAY, MonTfsAdd("CONFIG.XML", nullptr, "p", reinterpret_cast<const uint8_t*>("<CFG new/>"), 10)); }},
        {"in-place append", [] { ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "<ENT sec=\"1\"/>\r\n", -1, 16)); }},
        {"delete", [] { ASSERT_EQ(TFS_OKAY, MonTfsUnlink("MSG1.J4M")); }},
        {"compaction", [] { ASSERT_EQ(TFS_OKAY, TfsCompact()); }},
    };
    for (const CrashCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CMemoryMedium medium;
        Mount(medium);
        StandardFiles();
        const Files before = Snapshot();
        const Files base = medium.m_files;
        medium.m_bRecording = true;
        c.action();
        medium.m_bRecording = false;
        const Files after = Snapshot();
        TfsUnmount();
        CheckEveryCut(base, medium.m_aOps, before, after);
        if (HasFailure())
            return;
    }
}

TEST_F(TfsStore, EveryCutOfTheFirstMountAndFirstFile)
{
    CMemoryMedium medium;
    medium.m_bRecording = true;
    Mount(medium);   // a factory-new image: the superblock is written here
    ASSERT_EQ(TFS_OKAY, Add("A", "first file"));
    const Files after = Snapshot();
    TfsUnmount();
    CheckEveryCut(Files{}, medium.m_aOps, Files{}, after);
}

TEST_F(TfsStore, AnInterruptedReplacementKeepsTheNewerCopy)
{
    CMemoryMedium medium;
    Mount(medium);
    ASSERT_EQ(TFS_OKAY, Add("SYSTEM.XML", "old"));
    const Files base = medium.m_files;
    medium.m_bRecording = true;
    ASSERT_EQ(TFS_OKAY, Add("SYSTEM.XML", "new"));
    TfsUnmount();
    // Everything but the last write, which retires the old copy.
    CMemoryMedium replay;
    replay.m_files = CMemoryMedium::Replay(base, medium.m_aOps, medium.m_aOps.size() - 1, 0);
    Mount(replay);
    EXPECT_EQ(1u, TfsLastMountReport().m_nDuplicatesRetired);
    EXPECT_NE(std::string::npos, g_sConsole.find("interrupted replacement"));
    EXPECT_EQ((Files{{"SYSTEM.XML", Bytes("0:new")}}), Snapshot());
    EXPECT_GT(MonTfsCtrl(TFS_DEADSPACE, 0, 0), 0);
    TfsUnmount();
    Mount(replay);   // retired for good
    EXPECT_EQ(0u, TfsLastMountReport().m_nDuplicatesRetired);
    EXPECT_EQ((Files{{"SYSTEM.XML", Bytes("0:new")}}), Snapshot());
    TfsUnmount();   // before the medium goes
}

// ---- damaged images ----

class TfsDamaged : public TfsStore {
protected:
    void SetUp() override
    {
        TfsStore::SetUp();
        Mount(m_medium);
        ASSERT_EQ(TFS_OKAY, Add("A.TXT", std::string(100, 'a')));
        m_nEndOfA = m_medium.m_files[kImage].size();
        ASSERT_EQ(TFS_OKAY, Add("B.TXT", std::string(100, 'b')));
        m_nEndOfB = m_medium.m_files[kImage].size();
        ASSERT_EQ(TFS_OKAY, Add("C.TXT", std::string(100, 'c')));
        m_all = Snapshot();
        TfsUnmount();
    }
    std::vector<uint8_t>& Image() { return m_medium.m_files[kImage]; }
    Files Without(const char* pName) const
    {
        Files files = m_all;
        files.erase(pName);
        return files;
    }

    CMemoryMedium m_medium;
    size_t m_nEndOfA = 0, m_nEndOfB = 0;
    Files m_all;
};

struct DamageCase { const char* name; size_t at; size_t len; uint8_t value; const char* lost; };

TEST_F(TfsDamaged, KeepsEveryRecordThatChecksOut)
{
    const std::vector<uint8_t> aClean = Image();
    const size_t nRecordB = m_nEndOfB - m_nEndOfA;
    const DamageCase kCases[] = {
        {"a byte of B's data", m_nEndOfA + 80, 1, 0x00, "B.TXT"},
        {"B's magic word", m_nEndOfA, 1, 0x00, "B.TXT"},
        {"B's name", m_nEndOfA + 44, 1, 'X', "B.TXT"},
        {"B's length field", m_nEndOfA + 14, 1, 0x7F, "B.TXT"},
        {"all of B overwritten", m_nEndOfA, nRecordB, 0x5A, "B.TXT"},
        {"all of B zeroed", m_nEndOfA, nRecordB, 0x00, "B.TXT"},
        {"B's commit word", m_nEndOfB - 8, 4, 0x00, "B.TXT"},
        {"the first record's data", 16 + 60, 2, 0x00, "A.TXT"},
    };
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image() = aClean;
        for (size_t i = 0; i < c.len; ++i)
            Image()[c.at + i] = c.value;
        g_sConsole.clear();
        Mount(m_medium);
        EXPECT_EQ(Without(c.lost), Snapshot());
        EXPECT_EQ(1u, TfsLastMountReport().m_nDamagedRegions);
        EXPECT_EQ(2u, TfsLastMountReport().m_nFilesKept);
        EXPECT_NE(std::string::npos, g_sConsole.find("TFS: flash damaged")) << g_sConsole;
        // The damage is dead space: the flash goes on, and a compaction clears it.
        EXPECT_GE(MonTfsCtrl(TFS_DEADSPACE, 0, 0), 100);
        ASSERT_EQ(TFS_OKAY, Add("D.TXT", "d"));
        ASSERT_EQ(TFS_OKAY, TfsCompact());
        TfsUnmount();
        Mount(m_medium);
        EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);
        Files expected = Without(c.lost);
        expected["D.TXT"] = Bytes("0:d");
        EXPECT_EQ(expected, Snapshot());
        TfsUnmount();
    }
}

// Headers whose CRCs check out but that hold what this file system never writes: B's header is
// decoded, changed (its data too, at pRecord) and encoded again with its CRC made right.
struct ForgedCase {
    const char* name;
    void (*forge)(TfsRecordHeader& h, uint8_t* pRecord);
    const char* lost;           // the file the record costs ("": none)
    uint32_t damagedRegions;
};

// A data length near 4 GB, with a commit trailer right after the header, where the length would
// put it were it rounded up in 32 bits.
template <uint32_t nDataLen>
void HugeDataLength(TfsRecordHeader& h, uint8_t* pRecord)
{
    EncodeTfsCommitTrailer(pRecord + h.m_nHeaderLen);
    h.m_nDataLen = nDataLen;
}

TEST_F(TfsDamaged, HeadersThatCheckOutButHoldWhatNoWriterStores)
{
    const ForgedCase kCases[] = {
        {"volatile bit in a flash record", [](TfsRecordHeader& h, uint8_t*) { h.m_nFlags |= TFS_VOLATILE; }, "", 0},
        {"data length 0xFFFFFFFC", &HugeDataLength<0xFFFFFFFCu>, "B.TXT", 1},
        {"data length 0xFFFFFFFD", &HugeDataLength<0xFFFFFFFDu>, "B.TXT", 1},
        {"data length 0xFFFFFFFF", &HugeDataLength<0xFFFFFFFFu>, "B.TXT", 1},
    };
    const std::vector<uint8_t> aClean = Image();
    for (const ForgedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image() = aClean;
        TfsRecordHeader h;
        uint8_t* pRecordB = Image().data() + m_nEndOfA;
        ASSERT_EQ(1, DecodeTfsRecordHeader(pRecordB, Image().size() - m_nEndOfA, h));
        c.forge(h, pRecordB);
        EncodeTfsRecordHeader(h, pRecordB);
        const Files expected = Without(c.lost);

        Mount(m_medium);
        EXPECT_EQ(expected, Snapshot());
        EXPECT_EQ(c.damagedRegions, TfsLastMountReport().m_nDamagedRegions);
        EXPECT_EQ(long(expected.size()), MonTfsCtrl(TFS_NUMFILES, reinterpret_cast<long>("//SF/"), 0));
        // A compaction keeps every file as it mounted, and the image it writes is clean.
        ASSERT_EQ(TFS_OKAY, TfsCompact());
        EXPECT_EQ(expected, Snapshot());
        TfsUnmount();
        Mount(m_medium);
        EXPECT_EQ(expected, Snapshot());
        EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);
        TfsUnmount();
        if (HasFailure())
            return;
    }
}

TEST_F(TfsDamaged, TruncatedAtEveryByteKeepsTheWholeFiles)
{
    const std::vector<uint8_t> aClean = Image();
    for (size_t nLen = 0; nLen <= aClean.size(); ++nLen) {
        SCOPED_TRACE(nLen);
        Image().assign(aClean.begin(), aClean.begin() + long(nLen));
        Mount(m_medium);
        Files expected;
        for (const auto& f : m_all) {
            const size_t nEnd = f.first == "A.TXT" ? m_nEndOfA : f.first == "B.TXT" ? m_nEndOfB : aClean.size();
            if (nEnd <= nLen)
                expected.insert(f);
        }
        EXPECT_EQ(expected, Snapshot());
        EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);
        TfsUnmount();
        if (HasFailure())
            return;
    }
}

TEST_F(TfsDamaged, RepairsADamagedSuperblock)
{
    Image()[2] ^= 0xFF;
    Mount(m_medium);
    EXPECT_TRUE(TfsLastMountReport().m_bSuperblockRepaired);
    EXPECT_EQ(m_all, Snapshot());
    TfsUnmount();
    Mount(m_medium);
    EXPECT_FALSE(TfsLastMountReport().m_bSuperblockRepaired);
    EXPECT_EQ(m_all, Snapshot());
}

struct LookCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* lost;     // the file the damage costs ("": none)
    const char* notice;   // what both the look and the monitor's mount say
    bool repairs;         // whether the monitor's mount writes a repair to the image
};

TEST_F(TfsDamaged, AReadOnlyLookSaysTheRepairsAndLeavesThemToTheMonitor)
{
    const size_t nEndOfA = m_nEndOfA, nEndOfB = m_nEndOfB;
    const LookCase kCases[] = {
        {"last write cut in its data", [&](std::vector<uint8_t>& a) { a.resize(nEndOfB + 60); }, "C.TXT",
         "TFS: incomplete last write dropped", true},
        {"last write cut in its commit word", [&](std::vector<uint8_t>& a) { a.resize(a.size() - 2); }, "C.TXT",
         "TFS: incomplete last write dropped", true},
        {"damaged image header", [](std::vector<uint8_t>& a) { a[2] ^= 0xFF; }, "",
         "TFS: flash image header rewritten", true},
        {"damaged record", [&](std::vector<uint8_t>& a) { a[nEndOfA + 80] ^= 0xFF; }, "B.TXT", "TFS: flash damaged",
         false},
    };
    const std::vector<uint8_t> aClean = Image();
    for (const LookCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Image() = aClean;
        c.damage(Image());
        const std::vector<uint8_t> aDamaged = Image();
        g_sConsole.clear();
        g_sNotices.clear();
        const Files looked = Look(m_medium);
        EXPECT_NE(std::string::npos, g_sNotices.find(c.notice)) << g_sNotices;
        EXPECT_EQ(c.repairs, g_sNotices.find("TFS: read-only: repaired in memory only") != std::string::npos)
            << g_sNotices;
        EXPECT_EQ("", g_sConsole) << "the look's notices belong to its sink";
        EXPECT_EQ(Without(c.lost), looked);

        // The monitor's own mount still repairs, and says so on its console.
        Mount(m_medium);
        EXPECT_EQ(looked, Snapshot());
        EXPECT_NE(std::string::npos, g_sConsole.find(c.notice)) << g_sConsole;
        EXPECT_EQ(std::string::npos, g_sConsole.find("read-only")) << g_sConsole;
        TfsUnmount();
        EXPECT_EQ(c.repairs, Image() != aDamaged);
        if (c.repairs) {   // repaired for good: the next look has nothing to say
            g_sNotices.clear();
            EXPECT_EQ(looked, Look(m_medium));
            EXPECT_EQ("", g_sNotices);
        }
    }
}

TEST_F(TfsDamaged, ImagesThatAreNoFlashAreLeftAlone)
{
    const std::vector<std::vector<uint8_t>> kForeign = {
        Bytes("#!/bin/sh\necho hello\n"),
        Bytes("hello"),
        std::vector<uint8_t>(5000, 0x00),
    };
    for (const std::vector<uint8_t>& aForeign : kForeign) {
        SCOPED_TRACE(aForeign.size());
        Image() = aForeign;
        EXPECT_EQ(kTfsMountNotAnImage, TfsMountMedium(&m_medium, kImage, m_geometry));
        EXPECT_EQ(aForeign, Image());
        EXPECT_EQ(TFSERR_RDONLY, Add("X", "x"));
    }
    TfsGeometry tiny;
    tiny.m_nFlashBytes = 64;
    EXPECT_EQ(kTfsMountBadGeometry, TfsMountMedium(&m_medium, kImage, tiny));
}

// ---- host failures ----

TEST_F(TfsDamaged, HostFailuresChangeNothing)
{
    Mount(m_medium);
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("C.TXT"));
    const Files before = Snapshot();
    const long nDead = MonTfsCtrl(TFS_DEADSPACE, 0, 0);
    m_medium.m_bFailWrites = true;
    EXPECT_EQ(TFSERR_MEMFAIL, Add("NEW", "new"));
    EXPECT_EQ(TFSERR_MEMFAIL, Add("A.TXT", "replacement"));
    EXPECT_EQ(TFSERR_MEMFAIL, MonTfsUnlink("B.TXT"));
    EXPECT_EQ(TFSERR_MEMFAIL, TfsCompact());
    m_medium.m_bFailWrites = false;
    m_medium.m_bFailRename = true;
    EXPECT_EQ(TFSERR_MEMFAIL, TfsCompact());
    m_medium.m_bFailRename = false;
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(nDead, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
    TfsUnmount();
    Mount(m_medium);
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(0u, TfsLastMountReport().m_nDamagedRegions);
    ASSERT_EQ(TFS_OKAY, TfsCompact());
    EXPECT_EQ(before, Snapshot());
}
