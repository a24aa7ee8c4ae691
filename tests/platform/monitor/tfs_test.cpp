// tests/platform/monitor/tfs_test.cpp: mirrors platform/monitor/tfs.cpp and tfs_open.cpp: the
// flash file services on a real image in a temporary host file: adding, replacing and deleting,
// flags and bad arguments, in-place files, space figures and compaction, the volatile area, a
// full flash, time stamps, change queries, descriptors and compressed files (through zlib
// callbacks written here the way the firmware writes its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/monitor/flash_image.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"

namespace {

std::string g_sConsole;
int CaptureConsole(int c)
{
    g_sConsole += char(c);
    return c;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Text that compresses, but not to nothing: several zlib pieces either way.
std::vector<uint8_t> SampleText(size_t nLen)
{
    std::vector<uint8_t> a(nLen);
    uint32_t nSeed = 12345;
    for (size_t i = 0; i < nLen; ++i) {
        nSeed = nSeed * 1103515245u + 12345u;
        a[i] = uint8_t('a' + (nSeed >> 16) % 16);
    }
    return a;
}

class Tfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / "j4tfs-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&sTemplate[0]));
        m_sDir = sTemplate;
        m_sImage = m_sDir + "/flash.img";
        g_sConsole.clear();
        (void)MonSetConsoleHook(&CaptureConsole);
        Mount();
    }
    void TearDown() override
    {
        TfsUnmount();
        (void)MonSetConsoleHook(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_sDir, ec);
    }

    void Mount(const TfsGeometry& geometry = TfsGeometry{})
    {
        m_geometry = geometry;
        m_pHost = NewHostFlashMedium();
        ASSERT_EQ(kTfsMountOk, TfsMountMedium(m_pHost.get(), m_sImage.c_str(), geometry));
    }
    void Remount()
    {
        TfsUnmount();
        Mount(m_geometry);
    }
    // The same image with a volatile area of nBytes.
    void RemountWithVolatileArea(uint32_t nBytes)
    {
        TfsGeometry geometry;
        geometry.m_nVolatileBytes = nBytes;
        TfsUnmount();
        Mount(geometry);
    }

    int Add(const char* pName, const std::vector<uint8_t>& aData, const char* pFlags = "", const char* pInfo = nullptr)
    {
        return MonTfsAdd(pName, pInfo, pFlags, aData.data(), int(aData.size()));
    }
    // The whole file as TFS_COPY gives it; empty when missing.
    std::vector<uint8_t> Content(const char* pName)
    {
        const TFILE* pHdr = MonTfsStat(pName);
        if (pHdr == nullptr)
            return {};
        std::vector<uint8_t> a(TfsUncompressedSize(pHdr) + 1);
        const int n = MonTfsOpen(pName, TFS_COPY, reinterpret_cast<char*>(a.data()));
        EXPECT_EQ(int(TfsUncompressedSize(pHdr)), n) << pName;
        a.resize(n < 0 ? 0 : size_t(n));
        return a;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> a;
        for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p))
            a.push_back(p->name);
        return a;
    }
    long FlashFiles() { return MonTfsCtrl(TFS_NUMFILES, reinterpret_cast<long>("//SF/"), 0); }

    std::string m_sDir, m_sImage;
    TfsGeometry m_geometry;
    std::unique_ptr<CFlashMedium> m_pHost;
};

// ---- adding, flags, bad input ----

struct FlagCase { const char* flags; uint32_t bits; };
const FlagCase kFlagCases[] = {
    {"", 0},
    {"i", TFS_IPMOD},
    {"e", TFS_EXEC},
    {"bEp", TFS_BRUN | TFS_ELF | TFS_PROTECT},
    {"B", TFS_QRYBRUN},
    {"C", TFS_COFF},
    {"A", TFS_AOUT},
    {"u", TFS_UNREAD},
    {"p", TFS_PROTECT},
    {"pp", TFS_PROTECT},
};

TEST_F(Tfs, StoresFilesWithTheirFlagBits)
{
    for (size_t i = 0; i < sizeof kFlagCases / sizeof kFlagCases[0]; ++i) {
        const FlagCase& c = kFlagCases[i];
        SCOPED_TRACE(c.flags);
        const std::string sName = "FILE" + std::to_string(i) + ".TXT";
        ASSERT_EQ(TFS_OKAY, Add(sName.c_str(), Bytes("data of " + sName), c.flags, "a note"));
    }
    for (int nPass = 0; nPass < 2; ++nPass) {   // as written, and as a mount reads it back
        SCOPED_TRACE(nPass == 0 ? "written" : "remounted");
        for (size_t i = 0; i < sizeof kFlagCases / sizeof kFlagCases[0]; ++i) {
            SCOPED_TRACE(kFlagCases[i].flags);
            const std::string sName = "FILE" + std::to_string(i) + ".TXT";
            const TFILE* pHdr = MonTfsStat(sName.c_str());
            ASSERT_NE(nullptr, pHdr);
            EXPECT_EQ(kFlagCases[i].bits, pHdr->flags);
            EXPECT_STREQ("a note", pHdr->info);
            EXPECT_EQ(sName.size() + 8, TfsDataSize(pHdr));
            EXPECT_EQ(TfsDataSize(pHdr), TfsUncompressedSize(pHdr));
            // The data follows the header, hdrsize bytes on, as readers walk it on the board.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(pHdr) + pHdr->hdrsize, TfsFileData(pHdr));
            EXPECT_EQ(Bytes("data of " + sName), Content(sName.c_str()));
        }
        Remount();
    }
}

TEST_F(Tfs, EmptyAndErasedFiles)
{
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("EMPTY", nullptr, nullptr, reinterpret_cast<const uint8_t*>(""), 0));
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("ERASED", nullptr, "", nullptr, 300));
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("NOTHING", nullptr, "", nullptr, 0));
    Remount();
    EXPECT_EQ(0u, TfsDataSize(MonTfsStat("EMPTY")));
    EXPECT_EQ(0u, TfsDataSize(MonTfsStat("NOTHING")));
    EXPECT_EQ(std::vector<uint8_t>(300, 0xFF), Content("ERASED"));
}

struct BadAdd { const char* why; const char* name; const char* info; const char* flags; bool data; int size; int result; };

TEST_F(Tfs, RefusesBadInputAndWritesNothing)
{
    static uint32_t s_nStamps = 0;
    s_nStamps = 0;
    TfsTimeStampFn pfnStamp = [](void) -> uint32_t { return ++s_nStamps; };
    ASSERT_EQ(TFS_OKAY, MonTfsCtrl(TFS_TIMEFUNCS, reinterpret_cast<long>(pfnStamp), 0));
    ASSERT_EQ(TFS_OKAY, Add("KEEP.XML", Bytes("kept")));
    s_nStamps = 0;

    const std::string sLongest(TFSNAMESIZE, 'N'), sTooLong(TFSNAMESIZE + 1, 'N');
    const std::string sLongInfo(TFSINFOSIZE + 1, 'i');
    const BadAdd kCases[] = {
        {"no name", nullptr, nullptr, "", true, 4, TFSERR_BADARG},
        {"empty name", "", nullptr, "", true, 4, TFSERR_BADARG},
        {"name too long", sTooLong.c_str(), nullptr, "", true, 4, TFSERR_NAMETOOBIG},
        {"unknown flag", "X", nullptr, "x", true, 4, TFSERR_BADFLAG},
        {"unknown flag after good ones", "X", nullptr, "ipZ", true, 4, TFSERR_BADFLAG},
        {"description too long", "X", sLongInfo.c_str(), "", true, 4, TFSERR_BADARG},
        {"negative size", "X", nullptr, "", true, -1, TFSERR_BADARG},
        {"compressed without its size", "X", nullptr, "c", true, 4, TFSERR_BADARG},
        {"compressed with a size that is no number", "X", "12ab", "c", true, 4, TFSERR_BADARG},
        {"compressed with a size too large", "X", "4294967296", "c", true, 4, TFSERR_BADARG},
        {"compressed without data", "X", "100", "c", false, 4, TFSERR_BADARG},
        {"replacing with an unknown flag", "KEEP.XML", nullptr, "q", true, 4, TFSERR_BADFLAG},
        {"larger than the flash", "X", nullptr, "", false, int(kTfsFlashSize), TFSERR_FLASHFULL},
    };
    const long nAvail = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    const std::vector<uint8_t> aData = Bytes("data");
    for (const BadAdd& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.result, MonTfsAdd(c.name, c.info, c.flags, c.data ? aData.data() : nullptr, c.size));
        EXPECT_EQ(nAvail, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));
        EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
        EXPECT_EQ(1, FlashFiles());
    }
    EXPECT_EQ(0u, s_nStamps);   // a one-shot stamp survives a refused add
    Remount();
    EXPECT_EQ(std::vector<std::string>{"KEEP.XML"}, Names());
    EXPECT_EQ(Bytes("kept"), Content("KEEP.XML"));

    // The longest name is fine; lookups with bad names find nothing.
    EXPECT_EQ(TFS_OKAY, Add(sLongest.c_str(), aData));
    EXPECT_NE(nullptr, MonTfsStat(sLongest.c_str()));
    EXPECT_EQ(nullptr, MonTfsStat(sTooLong.c_str()));
    EXPECT_EQ(nullptr, MonTfsStat(nullptr));
    EXPECT_EQ(TFSERR_NAMETOOBIG, MonTfsUnlink(sTooLong.c_str()));
    EXPECT_EQ(TFSERR_NOFILE, MonTfsUnlink("MISSING"));
    EXPECT_EQ(TFSERR_BADARG, MonTfsUnlink(""));
}

// ---- replacing, deleting, walking, compaction ----

TEST_F(Tfs, OldHeadersStayReadableUntilCompaction)
{
    ASSERT_EQ(TFS_OKAY, Add("LOG.XML", Bytes("old text")));
    ASSERT_EQ(TFS_OKAY, Add("OTHER", Bytes("other")));
    TFILE* pOld = MonTfsStat("LOG.XML");
    ASSERT_EQ(TFS_OKAY, Add("LOG.XML", Bytes("new")));
    TFILE* pNew = MonTfsStat("LOG.XML");
    ASSERT_NE(pOld, pNew);
    // The replaced header and its data are still there, and a walk goes on from it.
    EXPECT_STREQ("LOG.XML", pOld->name);
    ASSERT_EQ(8u, TfsDataSize(pOld));
    EXPECT_EQ(0, std::memcmp("old text", TfsFileData(pOld), 8));
    EXPECT_STREQ("OTHER", MonTfsNext(pOld)->name);
    EXPECT_EQ((std::vector<std::string>{"OTHER", "LOG.XML"}), Names());
    EXPECT_EQ(Bytes("new"), Content("LOG.XML"));

    TFILE* pOther = MonTfsStat("OTHER");
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("OTHER"));
    EXPECT_EQ(nullptr, MonTfsStat("OTHER"));
    EXPECT_STREQ("OTHER", pOther->name);
    EXPECT_EQ(pNew, MonTfsNext(pOther));

    ASSERT_GT(MonTfsCtrl(TFS_DEADSPACE, 0, 0), 0);
    ASSERT_EQ(TFS_OKAY, MonTfsCtrl(TFS_DEFRAG, 0, 0));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
    EXPECT_EQ(pNew, MonTfsStat("LOG.XML"));   // a live header does not move
    EXPECT_EQ(Bytes("new"), Content("LOG.XML"));
    Remount();
    EXPECT_EQ(std::vector<std::string>{"LOG.XML"}, Names());
    EXPECT_EQ(Bytes("new"), Content("LOG.XML"));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
}

TEST_F(Tfs, DeletingWhileWalkingFromEachDeletedHeader)
{
    for (const char* pName : {"A", "QN40110.EXE", "B", "C", "monrc"})
        ASSERT_EQ(TFS_OKAY, Add(pName, Bytes(pName)));
    // The factory reset's walk: delete, then go on from the header just deleted.
    for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p)) {
        if (std::strcmp(p->name, "QN40110.EXE") != 0) {
            ASSERT_EQ(TFS_OKAY, MonTfsUnlink(p->name));
        }
    }
    EXPECT_EQ(std::vector<std::string>{"QN40110.EXE"}, Names());
    Remount();
    EXPECT_EQ(std::vector<std::string>{"QN40110.EXE"}, Names());
}

TEST_F(Tfs, SpaceFiguresFollowEveryChange)
{
    const long nFresh = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    EXPECT_GT(nFresh, long(kTfsFlashSize) - 1024);
    EXPECT_LT(nFresh, long(kTfsFlashSize));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));

    const std::vector<uint8_t> aData(10000, 'x');
    ASSERT_EQ(TFS_OKAY, Add("BIG", aData));
    const long nAfterAdd = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    EXPECT_LE(nAfterAdd, nFresh - 10000);
    EXPECT_GT(nAfterAdd, nFresh - 10000 - 256);

    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("BIG"));
    const long nDead = MonTfsCtrl(TFS_DEADSPACE, 0, 0);
    EXPECT_GE(nDead, 10000);
    EXPECT_EQ(nAfterAdd, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));   // deleting frees nothing yet
    Remount();
    EXPECT_EQ(nDead, MonTfsCtrl(TFS_DEADSPACE, 0, 0));        // a mount finds the same figures
    EXPECT_EQ(nAfterAdd, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));
    ASSERT_EQ(TFS_OKAY, TfsCompact());
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
    EXPECT_EQ(nFresh, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(m_sImage + ".compact"));
}

// ---- in-place files ----

TEST_F(Tfs, InPlaceWritesAppendAndStopAtTheEnd)
{
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("LOG.XML", nullptr, "i", nullptr, 16));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xFF), Content("LOG.XML"));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "<LOG>", -1, 5));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "ab", -1, 2));
    const long nDead = MonTfsCtrl(TFS_DEADSPACE, 0, 0);
    EXPECT_GT(nDead, 0);   // in-place writes are folded in by a compaction

    // Past the end: -9 and nothing written, appending or at an offset.
    EXPECT_EQ(TFSERR_WRITEMAX, MonTfsIpmod("LOG.XML", "0123456789", -1, 10));
    EXPECT_EQ(TFSERR_WRITEMAX, MonTfsIpmod("LOG.XML", "xy", 15, 2));
    EXPECT_EQ(TFSERR_WRITEMAX, MonTfsIpmod("LOG.XML", "x", 16, 1));
    EXPECT_EQ(nDead, MonTfsCtrl(TFS_DEADSPACE, 0, 0));

    std::vector<uint8_t> aExpected = Bytes("<LOG>ab");
    aExpected.resize(16, 0xFF);
    EXPECT_EQ(aExpected, Content("LOG.XML"));
    for (int nPass = 0; nPass < 3; ++nPass) {   // as written, remounted, compacted and remounted
        SCOPED_TRACE(nPass);
        EXPECT_EQ(aExpected, Content("LOG.XML"));
        if (nPass == 1) {
            ASSERT_EQ(TFS_OKAY, TfsCompact());
        }
        Remount();
    }
    // The append mark survived: the next append goes after "ab", filling the file exactly.
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "123456789", -1, 9));
    EXPECT_EQ(TFSERR_WRITEMAX, MonTfsIpmod("LOG.XML", "!", -1, 1));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "l", 1, 1));   // an offset write inside
    EXPECT_EQ(Bytes("<lOG>ab123456789"), Content("LOG.XML"));
}

TEST_F(Tfs, InPlaceRefusals)
{
    ASSERT_EQ(TFS_OKAY, Add("PLAIN", Bytes("abc")));
    ASSERT_EQ(TFS_OKAY, Add("GIVEN", Bytes("ab\xFF\xFF"), "i"));
    EXPECT_EQ(TFSERR_NOTIPMOD, MonTfsIpmod("PLAIN", "x", -1, 1));
    EXPECT_EQ(TFSERR_NOFILE, MonTfsIpmod("MISSING", "x", -1, 1));
    EXPECT_EQ(TFSERR_BADARG, MonTfsIpmod("GIVEN", nullptr, -1, 1));
    EXPECT_EQ(TFSERR_BADARG, MonTfsIpmod("GIVEN", "x", -2, 1));
    EXPECT_EQ(TFSERR_BADARG, MonTfsIpmod("GIVEN", "x", 0, -1));
    EXPECT_EQ(TFSERR_NAMETOOBIG, MonTfsIpmod(std::string(TFSNAMESIZE + 1, 'n').c_str(), "x", -1, 1));
    // A file created with data appends after its last written (non-erased) byte.
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("GIVEN", "cd", -1, 2));
    EXPECT_EQ(Bytes("abcd"), Content("GIVEN"));
    EXPECT_EQ(Bytes("abc"), Content("PLAIN"));
}

// ---- volatile area ----

TEST_F(Tfs, VolatileFilesLiveInRamUntilTheNextMount)
{
    ASSERT_EQ(TFS_OKAY, Add("CONFIG.XML", Bytes("<CFG/>"), "p"));
    const long nAvail = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    EXPECT_EQ(long(kTfsVolatileSize), MonTfsCtrl(TFS_VOLFREE, 0, 0));
    EXPECT_EQ(0, MonTfsCtrl(TFS_VOLCOUNT, 0, 0));

    ASSERT_EQ(TFS_OKAY, Add("//SD/STATUS.XML", std::vector<uint8_t>(1000, 's')));
    ASSERT_EQ(TFS_OKAY, Add("VOLATILE\\RTD1.J4M", Bytes("rtd"), "v"));
    EXPECT_TRUE(MonTfsStat("//SD/STATUS.XML")->flags & TFS_VOLATILE);
    EXPECT_TRUE(MonTfsStat("VOLATILE\\RTD1.J4M")->flags & TFS_VOLATILE);
    EXPECT_FALSE(MonTfsStat("CONFIG.XML")->flags & TFS_VOLATILE);
    const long nFree = MonTfsCtrl(TFS_VOLFREE, 0, 0);
    EXPECT_LE(nFree, long(kTfsVolatileSize) - 1003);
    EXPECT_EQ(2, MonTfsCtrl(TFS_VOLCOUNT, 0, 0));
    EXPECT_EQ(2, MonTfsCtrl(TFS_NUMFILES, reinterpret_cast<long>("//SD/"), 0));
    EXPECT_EQ(1, FlashFiles());
    EXPECT_EQ(nAvail, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));   // the flash gave nothing
    EXPECT_EQ(std::vector<uint8_t>(1000, 's'), Content("//SD/STATUS.XML"));

    // Replacing and deleting give the RAM back at once.
    ASSERT_EQ(TFS_OKAY, Add("//SD/STATUS.XML", std::vector<uint8_t>(10, 't')));
    EXPECT_GT(MonTfsCtrl(TFS_VOLFREE, 0, 0), nFree);
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("//SD/STATUS.XML"));
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("VOLATILE\\RTD1.J4M"));
    EXPECT_EQ(long(kTfsVolatileSize), MonTfsCtrl(TFS_VOLFREE, 0, 0));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));

    ASSERT_EQ(TFS_OKAY, Add("//SD/DIRECTORY.XML", Bytes("dir")));
    Remount();
    EXPECT_EQ(std::vector<std::string>{"CONFIG.XML"}, Names());
    EXPECT_EQ(0, MonTfsCtrl(TFS_VOLCOUNT, 0, 0));
    EXPECT_EQ(long(kTfsVolatileSize), MonTfsCtrl(TFS_VOLFREE, 0, 0));
}

TEST_F(Tfs, VolatileInPlaceAndFullArea)
{
    RemountWithVolatileArea(4096);
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("//SD/LOG", nullptr, "i", nullptr, 8));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("//SD/LOG", "abc", -1, 3));
    EXPECT_EQ(TFSERR_WRITEMAX, MonTfsIpmod("//SD/LOG", "123456", -1, 6));
    EXPECT_EQ(0, std::memcmp("abc\xFF", Content("//SD/LOG").data(), 4));
    const long nFree = MonTfsCtrl(TFS_VOLFREE, 0, 0);
    EXPECT_EQ(TFSERR_FLASHFULL, Add("//SD/BIG", std::vector<uint8_t>(4096, 'b')));
    EXPECT_EQ(nFree, MonTfsCtrl(TFS_VOLFREE, 0, 0));
    EXPECT_EQ(1, MonTfsCtrl(TFS_VOLCOUNT, 0, 0));
}

// A live feed replaces one volatile file again and again without a restart: the area gives its
// RAM back at once, and so must the host, beyond the few dead headers a walk may still stand on.
TEST_F(Tfs, AVolatileFileReplacedOverAndOverHoldsBoundedRam)
{
    constexpr uint32_t kArea = 4096;
    RemountWithVolatileArea(kArea);
    const std::vector<uint8_t> aData(1000, 'r');
    uint64_t nMostHeld = 0;
    for (int i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        TFILE* pOld = MonTfsStat("//SD/LIVE.J4M");
        ASSERT_EQ(TFS_OKAY, Add("//SD/LIVE.J4M", aData));
        // The header just replaced, and its data, stay readable.
        if (pOld != nullptr) {
            EXPECT_STREQ("//SD/LIVE.J4M", pOld->name);
            ASSERT_EQ(aData.size(), TfsDataSize(pOld));
            EXPECT_EQ(0, std::memcmp(aData.data(), TfsFileData(pOld), aData.size()));
        }
        nMostHeld = std::max(nMostHeld, TfsHeldBytes());
    }
    EXPECT_EQ(1, MonTfsCtrl(TFS_VOLCOUNT, 0, 0));
    // The live file, and dead ones up to the area's size again plus the newest: far below the
    // megabyte a thousand replacements would hold.
    EXPECT_LE(nMostHeld, 3u * kArea);
    EXPECT_EQ(aData, Content("//SD/LIVE.J4M"));
}

// The factory reset's walk over the volatile area, deleting as it goes, with so many deletions
// that the dead headers outgrow the area on the way: the walk still steps on from each header
// just deleted.
TEST_F(Tfs, DeletingWhileWalkingTheVolatileAreaPastItsSize)
{
    constexpr uint32_t kArea = 4096;
    RemountWithVolatileArea(kArea);
    constexpr int kFiles = 20;   // 20 blocks of header and 100 bytes take more than the area
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(TFS_OKAY, Add(("//SD/F" + std::to_string(i)).c_str(), std::vector<uint8_t>(100, 'f')));
    ASSERT_EQ(TFS_OKAY, Add("KEEP", Bytes("flash")));
    int nDeleted = 0;
    for (TFILE* p = MonTfsNext(nullptr); p != nullptr; p = MonTfsNext(p)) {
        if (std::strcmp(p->name, "KEEP") != 0) {
            ASSERT_EQ(TFS_OKAY, MonTfsUnlink(p->name));
            ++nDeleted;
        }
    }
    EXPECT_EQ(kFiles, nDeleted);
    EXPECT_EQ(std::vector<std::string>{"KEEP"}, Names());
    EXPECT_EQ(long(kArea), MonTfsCtrl(TFS_VOLFREE, 0, 0));
}

// ---- full flash ----

TEST_F(Tfs, FullFlashRefusesAndKeepsEveryFile)
{
    TfsGeometry small;
    small.m_nFlashBytes = 8192;
    TfsUnmount();
    std::filesystem::remove(m_sImage);
    Mount(small);

    // A file exactly as large as the available space fits, even with the longest name.
    const std::string sName(TFSNAMESIZE, 'F');
    const long nAvail = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    ASSERT_GT(nAvail, 4000);
    const std::vector<uint8_t> aFirst(size_t(nAvail) / 2, '1');
    ASSERT_EQ(TFS_OKAY, Add("FIRST", aFirst));
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("LOG.XML", nullptr, "i", nullptr, 64));
    const long nRest = MonTfsCtrl(TFS_AVAILSPACE, 0, 0);
    const std::vector<uint8_t> aSecond(size_t(nRest), '2');
    ASSERT_EQ(TFS_OKAY, Add(sName.c_str(), aSecond, "", std::string(TFSINFOSIZE, 'i').c_str()));
    EXPECT_EQ(0, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));

    // Full: new files, replacements and in-place writes are refused and change nothing.
    EXPECT_EQ(TFSERR_FLASHFULL, Add("MORE", Bytes("x")));
    EXPECT_EQ(TFSERR_FLASHFULL, Add("FIRST", Bytes("shorter")));
    EXPECT_EQ(TFSERR_FLASHFULL, MonTfsIpmod("LOG.XML", "<LOG>", -1, 5));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
    Remount();
    EXPECT_EQ((std::vector<std::string>{"FIRST", "LOG.XML", sName}), Names());
    EXPECT_EQ(aFirst, Content("FIRST"));
    EXPECT_EQ(aSecond, Content(sName.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(64, 0xFF), Content("LOG.XML"));

    // Deleting and compacting makes room again.
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("FIRST"));
    EXPECT_EQ(TFSERR_FLASHFULL, Add("MORE", Bytes("x")));
    ASSERT_EQ(TFS_OKAY, MonTfsCtrl(TFS_DEFRAG, 0, 0));
    EXPECT_EQ(TFS_OKAY, Add("MORE", Bytes("x")));
    EXPECT_EQ(TFS_OKAY, MonTfsIpmod("LOG.XML", "<LOG>", -1, 5));
}

// ---- time stamps and change queries ----

TEST_F(Tfs, TimeStampsAndListingTimes)
{
    ASSERT_EQ(TFS_OKAY, Add("UNSTAMPED", Bytes("u")));
    EXPECT_EQ(0u, MonTfsStat("UNSTAMPED")->modtime);

    TfsTimeStampFn pfnStamp = [](void) -> uint32_t { return 1234567u; };
    TfsTimeFormatFn pfnFormat = [](uint32_t nSeconds, char* pBuffer, int nSize) -> char* {
        std::snprintf(pBuffer, size_t(nSize), "at %u", unsigned(nSeconds));
        return pBuffer;
    };
    char szText[32];
    TfsFormatTime(1234567u, szText, sizeof szText);
    EXPECT_STREQ("1234567", szText);   // no callback yet: plain seconds
    TfsFormatTime(0xFFFFFFFFu, szText, sizeof szText);
    EXPECT_STREQ("", szText);
    TfsFormatTime(1234567u, szText, 4);
    EXPECT_STREQ("", szText);

    ASSERT_EQ(TFS_OKAY, MonTfsCtrl(TFS_TIMEFUNCS, reinterpret_cast<long>(pfnStamp), reinterpret_cast<long>(pfnFormat)));
    ASSERT_EQ(TFS_OKAY, Add("STAMPED", Bytes("s")));
    EXPECT_EQ(1234567u, MonTfsStat("STAMPED")->modtime);
    TfsFormatTime(MonTfsStat("STAMPED")->modtime, szText, sizeof szText);
    EXPECT_STREQ("at 1234567", szText);
    Remount();   // stamps are stored; callbacks are the running firmware's and go with a mount
    EXPECT_EQ(1234567u, MonTfsStat("STAMPED")->modtime);
    TfsFormatTime(1u, szText, sizeof szText);
    EXPECT_STREQ("1", szText);
}

TEST_F(Tfs, ChangeQueriesPerClient)
{
    EXPECT_EQ(1, MonTfsChange(1));   // each client's first query says "changed"
    EXPECT_EQ(0, MonTfsChange(1));
    EXPECT_EQ(1, MonTfsChange(2));
    EXPECT_EQ(0, MonTfsChange(2));
    ASSERT_EQ(TFS_OKAY, Add("A", Bytes("a")));
    EXPECT_EQ(1, MonTfsChange(2));
    EXPECT_EQ(0, MonTfsChange(2));
    EXPECT_EQ(1, MonTfsChange(1));   // client 1 sees the same change on its own query
    EXPECT_EQ(0, MonTfsChange(1));

    // Every kind of change counts; a refused call or a read does not.
    ASSERT_EQ(TFS_OKAY, MonTfsAdd("LOG", nullptr, "i", nullptr, 8));
    EXPECT_EQ(1, MonTfsChange(1));
    EXPECT_EQ(TFSERR_BADFLAG, Add("B", Bytes("b"), "?"));
    EXPECT_EQ(Bytes("a"), Content("A"));
    EXPECT_EQ(0, MonTfsChange(1));
    ASSERT_EQ(TFS_OKAY, MonTfsIpmod("LOG", "x", -1, 1));
    EXPECT_EQ(1, MonTfsChange(1));
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("A"));
    EXPECT_EQ(1, MonTfsChange(1));
    ASSERT_EQ(TFS_OKAY, TfsCompact());
    EXPECT_EQ(1, MonTfsChange(1));

    for (int nClient : {0, 3, -1}) {
        SCOPED_TRACE(nClient);
        EXPECT_EQ(TFSERR_BADARG, MonTfsChange(nClient));
    }
}

TEST_F(Tfs, ControlRequestsRefuseWhatTheyDoNotKnow)
{
    EXPECT_EQ(TFSERR_BADARG, MonTfsCtrl(99, 0, 0));
    EXPECT_EQ(TFSERR_BADARG, MonTfsCtrl(TFS_NUMFILES, 0, 0));
    EXPECT_EQ(TFSERR_BADARG, MonTfsCtrl(TFS_NUMFILES, reinterpret_cast<long>("//XX/"), 0));
}

// ---- descriptors ----

TEST_F(Tfs, DescriptorsReadInPiecesAndOutliveTheirFile)
{
    const std::vector<uint8_t> aData = SampleText(10000);
    ASSERT_EQ(TFS_OKAY, Add("MSG.J4M", aData));
    const int nFd = MonTfsOpen("MSG.J4M", TFS_RDONLY, nullptr);
    ASSERT_GE(nFd, 0);

    std::vector<uint8_t> aRead(5000);
    ASSERT_EQ(4096, MonTfsRead(nFd, reinterpret_cast<char*>(aRead.data()), 4096));
    EXPECT_EQ(0, std::memcmp(aData.data(), aRead.data(), 4096));
    // Deleted and compacted away, the open file still reads to its end.
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("MSG.J4M"));
    ASSERT_EQ(TFS_OKAY, TfsCompact());
    ASSERT_EQ(5000, MonTfsRead(nFd, reinterpret_cast<char*>(aRead.data()), 5000));
    EXPECT_EQ(0, std::memcmp(aData.data() + 4096, aRead.data(), 5000));
    ASSERT_EQ(904, MonTfsRead(nFd, reinterpret_cast<char*>(aRead.data()), 5000));
    EXPECT_EQ(TFSERR_EOF, MonTfsRead(nFd, reinterpret_cast<char*>(aRead.data()), 5000));
    EXPECT_EQ(TFSERR_BADARG, MonTfsRead(nFd, nullptr, 1));
    EXPECT_EQ(TFS_OKAY, MonTfsClose(nFd, nullptr));

    char c = 0;
    for (int nBad : {nFd, -1, 16, 1000}) {
        SCOPED_TRACE(nBad);
        EXPECT_EQ(TFSERR_BADFD, MonTfsRead(nBad, &c, 1));
        EXPECT_EQ(TFSERR_BADFD, MonTfsClose(nBad, nullptr));
    }
    EXPECT_EQ(TFSERR_NOFILE, MonTfsOpen("MSG.J4M", TFS_RDONLY, nullptr));
}

TEST_F(Tfs, DescriptorTableFills)
{
    ASSERT_EQ(TFS_OKAY, Add("A", Bytes("a")));
    std::vector<int> aFds;
    for (int nFd; (nFd = MonTfsOpen("A", TFS_RDONLY, nullptr)) >= 0;)
        aFds.push_back(nFd);
    EXPECT_EQ(TFSERR_NOSLOT, MonTfsOpen("A", TFS_RDONLY, nullptr));
    ASSERT_EQ(16u, aFds.size());
    ASSERT_EQ(TFS_OKAY, MonTfsClose(aFds[3], nullptr));
    EXPECT_EQ(aFds[3], MonTfsOpen("A", TFS_RDONLY, nullptr));
    // A mount forgets every descriptor.
    Remount();
    char c = 0;
    EXPECT_EQ(TFSERR_BADFD, MonTfsRead(aFds[0], &c, 1));
}

TEST_F(Tfs, OpenModesAndArguments)
{
    ASSERT_EQ(TFS_OKAY, Add("A", Bytes("abc")));
    char szBuffer[8] = {};
    EXPECT_EQ(3, MonTfsOpen("A", TFS_COPY, szBuffer));
    EXPECT_STREQ("abc", szBuffer);
    EXPECT_EQ(TFSERR_BADARG, MonTfsOpen("A", TFS_COPY, nullptr));
    EXPECT_EQ(TFSERR_BADARG, MonTfsOpen("A", 0x1234, szBuffer));
    EXPECT_EQ(TFSERR_NOFILE, MonTfsOpen("B", TFS_COPY, szBuffer));
    EXPECT_EQ(TFSERR_BADARG, MonTfsOpen(nullptr, TFS_COPY, szBuffer));
}

// ---- compressed files, through zlib callbacks like the firmware's ----

// The callbacks' output room, as the contract gives it: each call writes at pOut, which the
// monitor moves on by what the previous calls produced.
constexpr uInt kStreamRoom = kTfsStreamRoom;
z_stream g_deflate, g_inflate;
bool g_bDeflating = false, g_bInflating = false;
int g_nCompressCalls = 0;
int g_nEndCalls = 0;

int TestCompress(const uint8_t* pIn, int nLen, uint8_t* pOut, int bFinish)
{
    ++g_nCompressCalls;
    if (!g_bDeflating) {
        g_deflate = z_stream{};
        if (deflateInit(&g_deflate, 1) != Z_OK)
            return -1;
        g_bDeflating = true;
    }
    const uLong nBefore = g_deflate.total_out;
    g_deflate.next_in = const_cast<Bytef*>(pIn);
    g_deflate.avail_in = uInt(nLen);
    g_deflate.next_out = pOut;
    g_deflate.avail_out = kStreamRoom - uInt(nBefore);
    const int r = deflate(&g_deflate, bFinish ? Z_FINISH : Z_NO_FLUSH);
    const int nProduced = int(g_deflate.total_out - nBefore);
    if (r == Z_STREAM_END) {
        deflateEnd(&g_deflate);
        g_bDeflating = false;
    }
    return nProduced;
}

int TestDecompress(const uint8_t* pIn, int nLen, uint8_t* pOut)
{
    if (nLen == 0) {   // the end of the file: a stream still open was cut short
        ++g_nEndCalls;
        const bool bCut = g_bInflating;
        if (bCut)
            inflateEnd(&g_inflate);
        g_bInflating = false;
        return bCut ? -1 : 0;
    }
    if (!g_bInflating) {
        g_inflate = z_stream{};
        if (inflateInit(&g_inflate) != Z_OK)
            return -1;
        g_bInflating = true;
    }
    const uLong nBefore = g_inflate.total_out;
    g_inflate.next_in = const_cast<Bytef*>(pIn);
    g_inflate.avail_in = uInt(nLen);
    g_inflate.next_out = pOut;
    g_inflate.avail_out = kStreamRoom - uInt(nBefore);
    const int r = inflate(&g_inflate, Z_NO_FLUSH);
    const int nProduced = int(g_inflate.total_out - nBefore);
    if (r != Z_OK) {   // ended, or failed: either way the stream is closed
        inflateEnd(&g_inflate);
        g_bInflating = false;
    }
    return r == Z_OK || r == Z_STREAM_END ? nProduced : -1;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& aData)
{
    uLongf nLen = compressBound(uLong(aData.size()));
    std::vector<uint8_t> a(nLen);
    EXPECT_EQ(Z_OK, compress2(a.data(), &nLen, aData.data(), uLong(aData.size()), 1));
    a.resize(nLen);
    return a;
}

std::vector<uint8_t> Inflate(const uint8_t* pData, size_t nLen, size_t nExpected)
{
    std::vector<uint8_t> a(nExpected + 16);
    uLongf nOut = uLongf(a.size());
    EXPECT_EQ(Z_OK, uncompress(a.data(), &nOut, pData, uLong(nLen)));
    a.resize(nOut);
    return a;
}

class TfsCompressed : public Tfs {
protected:
    void InstallCallbacks()
    {
        ASSERT_EQ(TFS_OKAY, MonTfsCtrl(TFS_CPRSFUNCS, reinterpret_cast<long>(&TestDecompress),
                                       reinterpret_cast<long>(&TestCompress)));
    }
    std::vector<uint8_t> m_aText = SampleText(50000);
    std::vector<uint8_t> m_aBuffer = std::vector<uint8_t>(kStreamRoom);
};

TEST_F(TfsCompressed, StoredCompressedReadsBackBothWays)
{
    const std::vector<uint8_t> aPacked = Deflate(m_aText);
    ASSERT_GT(aPacked.size(), 3 * 4096u);   // several pieces through the callback
    ASSERT_EQ(TFS_OKAY, Add("IMAGE.J4M", aPacked, "c", std::to_string(m_aText.size()).c_str()));
    InstallCallbacks();
    const TFILE* pHdr = MonTfsStat("IMAGE.J4M");
    ASSERT_NE(nullptr, pHdr);
    EXPECT_EQ(TFS_CPRS, pHdr->flags);
    EXPECT_EQ(aPacked.size(), TfsDataSize(pHdr));
    EXPECT_EQ(m_aText.size(), TfsUncompressedSize(pHdr));
    EXPECT_EQ(m_aText.size(), pHdr->rawsize);

    char* pOut = reinterpret_cast<char*>(m_aBuffer.data());
    ASSERT_EQ(int(m_aText.size()), MonTfsOpen("IMAGE.J4M", TFS_COPY, pOut));
    EXPECT_EQ(0, std::memcmp(m_aText.data(), pOut, m_aText.size()));
    ASSERT_EQ(int(aPacked.size()), MonTfsOpen("IMAGE.J4M", TFS_COPY_COMPRESSED, pOut));
    EXPECT_EQ(0, std::memcmp(aPacked.data(), pOut, aPacked.size()));
    // A descriptor reads the stored bytes.
    const int nFd = MonTfsOpen("IMAGE.J4M", TFS_RDONLY, nullptr);
    ASSERT_EQ(int(aPacked.size()), MonTfsRead(nFd, pOut, int(m_aBuffer.size())));
    EXPECT_EQ(0, std::memcmp(aPacked.data(), pOut, aPacked.size()));
    EXPECT_EQ(TFS_OKAY, MonTfsClose(nFd, nullptr));

    Remount();   // the size words survive a mount; the callbacks must be installed again
    EXPECT_EQ(m_aText.size(), TfsUncompressedSize(MonTfsStat("IMAGE.J4M")));
    EXPECT_EQ(TFSERR_NOTCPRS, MonTfsOpen("IMAGE.J4M", TFS_COPY, pOut));
}

// The reader's buffer holds the size the header announces, so an expansion never writes past
// it: a stream that expands to more is damaged data, and the buffer is left as it was.
struct AnnouncedCase { const char* name; long delta; int result; };   // announced = expanded + delta
const AnnouncedCase kAnnouncedCases[] = {
    {"one byte short of the expansion", -1, TFSERR_CORRUPT},
    {"far short of the expansion", -40000, TFSERR_CORRUPT},
    {"exactly the expansion", 0, 0},
    {"one byte more than the expansion", 1, 0},
};

TEST_F(TfsCompressed, AnExpansionStopsAtTheAnnouncedSize)
{
    const std::vector<uint8_t> aPacked = Deflate(m_aText);
    InstallCallbacks();
    for (const AnnouncedCase& c : kAnnouncedCases) {
        SCOPED_TRACE(c.name);
        const uint32_t nAnnounced = uint32_t(long(m_aText.size()) + c.delta);
        ASSERT_EQ(TFS_OKAY, Add("IMAGE.J4M", aPacked, "c", std::to_string(nAnnounced).c_str()));
        std::fill(m_aBuffer.begin(), m_aBuffer.end(), uint8_t(0xA5));
        g_nEndCalls = 0;
        const int n = MonTfsOpen("IMAGE.J4M", TFS_COPY, reinterpret_cast<char*>(m_aBuffer.data()));
        EXPECT_EQ(1, g_nEndCalls);
        EXPECT_FALSE(g_bInflating) << "the stream stays open";
        if (c.result < 0) {
            EXPECT_EQ(c.result, n);
            EXPECT_EQ(m_aBuffer.end(), std::find_if(m_aBuffer.begin(), m_aBuffer.end(), [](uint8_t b) { return b != 0xA5; }));
            continue;
        }
        ASSERT_EQ(int(m_aText.size()), n);
        EXPECT_EQ(0, std::memcmp(m_aText.data(), m_aBuffer.data(), m_aText.size()));
        EXPECT_EQ(m_aBuffer.end(), std::find_if(m_aBuffer.begin() + n, m_aBuffer.end(), [](uint8_t b) { return b != 0xA5; }));
    }
}

// A file whose stream is cut short or broken reads as damaged, and leaves nothing behind for
// the next compressed file, which expands on its own.
struct BrokenStreamCase { const char* name; size_t keep; const char* garbage; };   // keep: bytes of the stream
const BrokenStreamCase kBrokenStreams[] = {
    {"cut after its first byte", 1, ""},
    {"cut after the zlib header", 2, ""},
    {"cut after the first piece", 4096, ""},
    {"cut one byte before its end", size_t(-1), ""},
    {"not a stream at all", 0, "these bytes are no zlib stream"},
};

TEST_F(TfsCompressed, EachFileStartsAFreshStream)
{
    const std::vector<uint8_t> aPacked = Deflate(m_aText);
    const std::vector<uint8_t> aOther = SampleText(3000);
    const std::vector<uint8_t> aOtherPacked = Deflate(aOther);
    ASSERT_EQ(TFS_OKAY, Add("OTHER.J4M", aOtherPacked, "c", std::to_string(aOther.size()).c_str()));
    const std::string sSize = std::to_string(m_aText.size());
    InstallCallbacks();
    for (const BrokenStreamCase& c : kBrokenStreams) {
        SCOPED_TRACE(c.name);
        const size_t nKeep = c.keep == size_t(-1) ? aPacked.size() - 1 : c.keep;
        std::vector<uint8_t> aBroken(aPacked.begin(), aPacked.begin() + long(nKeep));
        aBroken.insert(aBroken.end(), c.garbage, c.garbage + std::strlen(c.garbage));
        ASSERT_EQ(TFS_OKAY, Add("BROKEN.J4M", aBroken, "c", sSize.c_str()));
        EXPECT_EQ(TFSERR_CORRUPT, MonTfsOpen("BROKEN.J4M", TFS_COPY, reinterpret_cast<char*>(m_aBuffer.data())));
        EXPECT_FALSE(g_bInflating) << "the stream stays open";
        ASSERT_EQ(int(aOther.size()), MonTfsOpen("OTHER.J4M", TFS_COPY, reinterpret_cast<char*>(m_aBuffer.data())));
        EXPECT_EQ(0, std::memcmp(aOther.data(), m_aBuffer.data(), aOther.size()));
    }
}

TEST_F(TfsCompressed, PlainFilesCompressOnTheWayOut)
{
    ASSERT_EQ(TFS_OKAY, Add("PLAIN.TXT", m_aText));
    ASSERT_EQ(TFS_OKAY, Add("EMPTY.TXT", {}));
    char* pOut = reinterpret_cast<char*>(m_aBuffer.data());
    EXPECT_EQ(TFSERR_NOTCPRS, MonTfsOpen("PLAIN.TXT", TFS_COPY_COMPRESSED, pOut));
    InstallCallbacks();

    g_nCompressCalls = 0;
    const int n = MonTfsOpen("PLAIN.TXT", TFS_COPY_COMPRESSED, pOut);
    ASSERT_GT(n, 0);
    EXPECT_GT(g_nCompressCalls, 1);
    EXPECT_FALSE(g_bDeflating);   // the last piece finished the stream
    EXPECT_EQ(m_aText, Inflate(m_aBuffer.data(), size_t(n), m_aText.size()));

    const int nEmpty = MonTfsOpen("EMPTY.TXT", TFS_COPY_COMPRESSED, pOut);
    ASSERT_GT(nEmpty, 0);
    EXPECT_TRUE(Inflate(m_aBuffer.data(), size_t(nEmpty), 0).empty());
    EXPECT_EQ(int(m_aText.size()), MonTfsOpen("PLAIN.TXT", TFS_COPY, pOut));
}

// ---- images on the host ----

TEST_F(Tfs, FactoryNewAndForeignHostFiles)
{
    TfsUnmount();
    {   // a factory-new flash: every byte erased
        std::ofstream out(m_sImage, std::ios::binary | std::ios::trunc);
        const std::vector<char> aErased(kTfsFlashSize, char(0xFF));
        out.write(aErased.data(), std::streamsize(aErased.size()));
    }
    Mount();
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(TFS_OKAY, Add("A", Bytes("a")));
    Remount();
    EXPECT_EQ(Bytes("a"), Content("A"));
    EXPECT_EQ(0, MonTfsCtrl(TFS_DEADSPACE, 0, 0));
    TfsUnmount();

    // Someone else's file is refused and left as it was.
    const std::string sForeign = m_sDir + "/notes.txt";
    const std::string sText = "these are not flash files, but they matter to someone\n";
    std::ofstream(sForeign, std::ios::binary) << sText;
    EXPECT_EQ(kTfsMountNotAnImage, TfsMount(sForeign.c_str()));
    std::ifstream in(sForeign, std::ios::binary);
    EXPECT_EQ(sText, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_EQ(kTfsMountCannotOpen, TfsMount(m_sDir.c_str()));

    // Nothing mounted: an empty file system that refuses writes.
    EXPECT_EQ(TFSERR_RDONLY, Add("A", Bytes("a")));
    EXPECT_EQ(nullptr, MonTfsStat("A"));
    EXPECT_EQ(nullptr, MonTfsNext(nullptr));
    EXPECT_EQ(TFSERR_RDONLY, MonTfsCtrl(TFS_DEFRAG, 0, 0));
    EXPECT_EQ(0, MonTfsCtrl(TFS_AVAILSPACE, 0, 0));

    for (int nCode : {kTfsMountCannotOpen, kTfsMountIoError, kTfsMountNotAnImage, kTfsMountNoMemory,
                      kTfsMountBadGeometry}) {
        SCOPED_TRACE(nCode);
        EXPECT_STRNE(TfsMountErrorText(kTfsMountOk), TfsMountErrorText(nCode));
    }
    Mount();   // the image itself is still fine
    EXPECT_EQ(Bytes("a"), Content("A"));
}

}  // namespace
