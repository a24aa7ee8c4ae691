// tests/comm/z40_upload_test.cpp: mirrors comm/Z40FileUpload.cpp and comm/Z40FileStore.cpp: every
// kind of file uploaded plain and compressed and read back from the flash with its flags, the
// start-up script a CONFIG.XML writes (and the values it must not take), an uploaded start-up
// script taken only in that form, names with control characters, the firmware, bootloader
// and combined images with their checks and restarts, the announcement and block refusals, a
// missing block, damaged compressed data, a failed flash write, the time stamp, the schedule that
// is running replaced, and the receive buffer taken over by the other link.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/Z40FileStore.h"
#include "core/bootloader.h"
#include "core/CurrentConfigFile.h"
#include "core/filebuffers.h"
#include "core/ScheduleEntry.h"
#include "core/startup.h"
#include "display/LogicLoader.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/monitor/tfs.h"
#include "platform/monitor/watchdog.h"
#include "platform/rtos/tx_host.h"
#include "tests/comm/z40_app_fixture.h"
#include "tests/support/log_reader.h"
#include "tests/support/test_threads.h"

namespace z40app {
namespace {

// The default block size of the helpers and of most tests here: a file of 2500 bytes travels as
// blocks of 1000, 1000 and 500.
constexpr uint32_t kBlock = 1000;
// The two addresses select different minimum firmware revisions in the image check: with this one
// the tests see 3.15 refused and 3.16 taken, with the other 3.07 refused and 3.08 taken.
constexpr char kNewFlashMac[] = "02:7B:4F:05:00:01";
constexpr char kOldFlashMac[] = "00:11:22:33:44:55";
constexpr uint32_t kBootloaderBytes = 262144;
// Where the version text starts in a bootloader image. "Arc II Bootloader, REV 3.06" is 27
// characters long, so an image must reach 262058 + 27 = 262085 bytes to hold it whole, the length
// the bootloader test probes.
constexpr uint32_t kBootloaderTextAt = 262058;

// The threads of the lock test: the display reading a message, the comm thread storing it.
constexpr ULONG kReadTicks = 10;
// These stand at file scope because the thread entries are lambdas without captures: the test
// leaves the layer and the request here before the kernel starts, and reads the events after it
// has stopped.
CTestThreads<2> s_threads;
CZ40ApplicationLayer* s_pApp = nullptr;
std::vector<uint8_t> s_lastBlock;
std::vector<std::string> s_events;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// compressBound gives the room for the worst case, and compress then sets nSize to the length
// really written. Equal input gives equal output, which lets the tests compare a file kept
// compressed in the flash with a second call of this function.
Bytes Compress(const Bytes& data)
{
    uLongf nSize = compressBound(uLong(data.size()));
    Bytes out(nSize);
    EXPECT_EQ(Z_OK, compress(out.data(), &nSize, data.data(), uLong(data.size())));
    out.resize(nSize);
    return out;
}

// Bytes that hardly compress, so that a compressed file still takes several blocks.
Bytes Noise(size_t nSize, uint32_t nSeed = 1)
{
    // A linear congruential generator whose unsigned overflow is intended. The high bits modulo 90
    // give the characters from ' ' to 'y', so no NUL or control character occurs, and the fixed
    // seed repeats the same bytes on every run.
    Bytes b(nSize);
    for (uint8_t& c : b) {
        nSeed = nSeed * 1103515245u + 12345u;
        c = uint8_t(' ' + (nSeed >> 16) % 90);
    }
    return b;
}

// A big-endian ELF executable with a ".j4_rev_id" section holding pRevisionText.
Bytes FirmwareImage(const std::string& sRevisionText, size_t nSize = 4096)
{
    // Zero-filled, so header fields not set below stay 0 and the revision text is followed by a
    // NUL. The text starts at 0x300, so in the default 4096 bytes it may take 3327 characters and
    // its NUL.
    Bytes b(nSize, 0);
    const uint8_t kIdent[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::memcpy(b.data(), kIdent, sizeof kIdent);
    PutBe16(&b[16], 2);        // executable
    // The three parts must not overlap: the table takes 3 * 40 bytes up to 0x178, the names 22
    // bytes from 0x200. The CheckEXE test patches bytes at these same offsets, so a change here
    // has to be made there too.
    const uint32_t kTable = 0x100, kNames = 0x200, kText = 0x300;
    PutBe32(&b[32], kTable);
    PutBe16(&b[46], 40);
    PutBe16(&b[48], 3);        // null, revision, names
    PutBe16(&b[50], 2);
    const char kNameTable[] = "\0.j4_rev_id\0.shstrtab";
    std::memcpy(&b[kNames], kNameTable, sizeof kNameTable);
    std::memcpy(&b[kText], sRevisionText.data(), sRevisionText.size());
    // Entry 1 of the section table. Its name starts at offset 1 of the name table, after the
    // leading NUL, and its size counts the NUL that ends the text.
    uint8_t* pRevision = &b[kTable + 40];
    PutBe32(pRevision + 0, 1);
    PutBe32(pRevision + 16, kText);
    PutBe32(pRevision + 20, uint32_t(sRevisionText.size() + 1));
    // Entry 2, the name table itself, to which header byte 50 points. Its own name is at 12: one
    // leading NUL, ten characters of ".j4_rev_id" and their NUL come before it.
    uint8_t* pNames = &b[kTable + 80];
    PutBe32(pNames + 0, 12);
    PutBe32(pNames + 16, kNames);
    PutBe32(pNames + 20, sizeof kNameTable);
    return b;
}

// Noise with the version text laid over it at its fixed place; an empty sVersion leaves noise
// there. The text is cut at the image's end: with 262084 bytes 26 of its 27 characters fit and the
// last digit is lost. With a text, nSize must be greater than kBootloaderTextAt, or the room
// computed below wraps round.
Bytes BootloaderImage(const std::string& sVersion, size_t nSize = kBootloaderBytes)
{
    Bytes b = Noise(nSize, 7);
    if (!sVersion.empty())
        std::memcpy(&b[kBootloaderTextAt], sVersion.data(), std::min(sVersion.size(), nSize - kBootloaderTextAt));
    return b;
}

// The values of one announcement, kept apart from its bytes so that a test can alter one of them
// and leave the rest valid. SendFileRequest turns it into the request.
struct Announcement {
    std::string m_sName;
    // The bytes that travel over the link, so the compressed length when m_bCompressed is set.
    uint32_t m_nSize = 0;
    uint16_t m_nCount = 1;
    uint16_t m_nBlockSize = kBlock;
    bool m_bCompressed = false;
    // The length after inflating; it goes into the request only in the compressed form.
    uint32_t m_nUncompressed = 0;
    // Seconds in UTC; the stored file gets them shifted by the clock's time zone offset.
    uint32_t m_nStamp = 0;
    uint8_t m_nOption = 0;
};

// How many blocks of nBlockSize carry nBytes (an empty file still takes one).
uint16_t BlocksFor(size_t nBytes, uint32_t nBlockSize = kBlock)
{
    // Rounds up: 2500 bytes give 3499 / 1000 = 3 blocks, and 3000 bytes give 3999 / 1000 = 3 as
    // well. The count must fit 16 bits.
    return uint16_t(nBytes == 0 ? 1 : (nBytes + nBlockSize - 1) / nBlockSize);
}

// The announcement of a plain file: nSize bytes in nCount blocks of nBlockSize.
Announcement FileAnnouncement(const std::string& sName, uint32_t nSize, uint16_t nCount,
                              uint16_t nBlockSize = kBlock)
{
    // For a compressed transfer the caller sets m_bCompressed and m_nUncompressed afterwards;
    // nSize is then the compressed length.
    Announcement a;
    a.m_sName = sName;
    a.m_nSize = nSize;
    a.m_nCount = nCount;
    a.m_nBlockSize = nBlockSize;
    return a;
}

Bytes SendFileRequest(const Announcement& a)
{
    // Numbers are little-endian. The name field runs from byte 3 to byte 112, 110 characters;
    // stamp, block count, block size and transfer size follow at 113, 117, 119 and 121. The plain
    // form ends at 125, so the inflated size, which would lie beyond it, is written only into the
    // longer compressed form.
    Bytes b = J4(a.m_bCompressed ? App::kSendCompressedFile : App::kSendFile, a.m_nOption, a.m_bCompressed ? 129 : 125);
    PutName(b, 3, a.m_sName);
    PutLe32(&b[113], a.m_nStamp);
    PutLe16(&b[117], a.m_nCount);
    PutLe16(&b[119], a.m_nBlockSize);
    PutLe32(&b[121], a.m_nSize);
    if (a.m_bCompressed)
        PutLe32(&b[125], a.m_nUncompressed);
    return b;
}

Bytes BlockRequest(uint16_t nBlock, const uint8_t* pData, size_t nLength, uint8_t nOption = 0)
{
    // The block number lies at byte 3 and the data starts at byte 9. Nothing is checked here, so a
    // test can build block 0, a number past the count or a wrong length.
    Bytes b = J4(App::kSendFileBlock, nOption, 9 + nLength);
    PutLe16(&b[3], nBlock);
    std::copy(pData, pData + nLength, b.begin() + 9);   // an empty block may come with no data pointer
    return b;
}

// Plays the sending side of an upload against the application layer: Announce opens a transfer,
// SendBlock carries one part, and Upload joins the two for a whole file. The helpers return the
// result codes of the replies, so a test can compare them directly, while Flags and Restarts show
// what happened to the flash and the board.
class Z40UploadTest : public CZ40AppTest {
protected:
    void SetUp() override
    {
        CZ40AppTest::SetUp();
        // Forgets stops recorded by an earlier test, which Restarts would otherwise report here.
        MonStopReset();
        (void)mon_setenv("ETHERADD", kOldFlashMac);
        // The board revision is a global that outlives the test, so it is kept for TearDown. The
        // tests run as revision 2 unless they set another; revision 1 is the one that takes the
        // combined image.
        m_nBoardRevision = gbyJ4Revision;
        gbyJ4Revision = 2;
        (void)mon_tfsctrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&tfs_timestamp_callback),
                          reinterpret_cast<long>(&tfs_time_format_callback));
        // Files stored compressed are read back through the firmware's own callbacks.
        (void)mon_tfsctrl(TFS_CPRSFUNCS, reinterpret_cast<long>(&tfs_decompress_callback),
                          reinterpret_cast<long>(&tfs_compress_callback));
        // The free space is kept in a static member, so a value from an earlier test would last
        // into this one; it is read again from the flash as this test finds it.
        App::m_nFileSystemAvailableMemory = uint32_t(mon_tfsctrl(TFS_AVAILSPACE, 0, 0));
    }
    // The callbacks, the watchdog, the time zone and the board revision are global and would leak
    // into the next test. They are put back before the base fixture is taken down, the reverse of
    // the order in SetUp.
    void TearDown() override
    {
        (void)mon_tfsctrl(TFS_TIMEFUNCS, 0, 0);
        (void)mon_tfsctrl(TFS_CPRSFUNCS, 0, 0);
        (void)mon_enawatchdog(0);
        g_Peripheral.m_Clock.SetTimeZoneOffset(0);
        gbyJ4Revision = m_nBoardRevision;
        MonStopReset();
        CZ40AppTest::TearDown();
    }

    // The result code of a J4 reply to nCode (0xFF when the reply is not one).
    static uint8_t Code(const Bytes& reply, uint8_t nCode)
    {
        // A wrong length fails the test but does not end it, so the next line must guard the
        // accesses. A reply holds the J4 marker, the code of the request it answers and then the
        // result; a reply to another request gives 0xFF.
        EXPECT_EQ(8u, reply.size());
        if (reply.size() != 8 || reply[0] != App::kJ4Command || reply[1] != nCode)
            return 0xFF;
        return reply[2];
    }
    uint8_t Announce(const Announcement& a)
    {
        // The reply repeats the request's code, and the plain and compressed forms have different
        // codes, so the expected one is chosen as in SendFileRequest.
        return Code(Send(SendFileRequest(a)), a.m_bCompressed ? App::kSendCompressedFile : App::kSendFile);
    }
    uint8_t SendBlock(uint16_t nBlock, const Bytes& transfer, uint32_t nBlockSize = kBlock)
    {
        // Blocks count from 1: of 2500 bytes, block 3 starts at 2000 and has min(1000, 500) = 500
        // bytes. nBlockSize must be the announced one. Block 0, or a block starting past the end,
        // would make the unsigned sums wrap, so tests for such numbers call BlockRequest
        // themselves.
        const size_t nOffset = size_t(nBlock - 1) * nBlockSize;
        const size_t nLength = std::min<size_t>(nBlockSize, transfer.size() - nOffset);
        return Code(Send(BlockRequest(nBlock, transfer.data() + nOffset, nLength)), App::kSendFileBlock);
    }
    // A whole upload, blocks in order; returns the last block's code (0xFE: the announcement
    // was refused, 0xFD: an earlier block was).
    uint8_t Upload(const std::string& sName, const Bytes& content, bool bCompressed, uint32_t nStamp = 0,
                   uint32_t nBlockSize = kBlock)
    {
        // The announced size and block count come from the bytes that travel, thus from the
        // compressed data when bCompressed is set, while m_nUncompressed takes the length of the
        // content.
        const Bytes transfer = bCompressed ? Compress(content) : content;
        Announcement a = FileAnnouncement(sName, uint32_t(transfer.size()), BlocksFor(transfer.size(), nBlockSize),
                                          uint16_t(nBlockSize));
        a.m_bCompressed = bCompressed;
        a.m_nUncompressed = uint32_t(content.size());
        a.m_nStamp = nStamp;
        if (Announce(a) != App::kJ4Done)
            return 0xFE;
        // Stops before the last block, whose reply is the one that tells the result of the checks
        // and the store. A file of one block skips this loop.
        for (uint16_t n = 1; n < a.m_nCount; ++n)
            if (SendBlock(n, transfer, nBlockSize) != App::kJ4Done)
                return 0xFD;
        return SendBlock(a.m_nCount, transfer, nBlockSize);
    }
    static uint32_t Flags(const char* pName)
    {
        // A missing file gives all bits set, because 0 is a proper answer: a plain message is
        // stored with no flags.
        const TFILE* p = MonTfsStat(pName);
        return p != nullptr ? p->flags : 0xFFFFFFFFu;
    }
    static uint32_t Restarts(void)
    {
        // The count is reported only if the last stop was a restart; another kind of stop, or
        // none, gives 0.
        const MonStopRecord stop = MonLastStop();
        return stop.m_eKind == EMonStop::Restart ? stop.m_nCount : 0;
    }
    // An upload on an RTOS thread of a kernel on virtual time, as a stack's thread runs it: an
    // accepted firmware image leaves to the monitor (the display's Reset does not return), so the
    // kernel halts. Returns the last block's code.
    uint8_t UploadOnKernel(const std::string& sName, const Bytes& content, bool bCompressed, bool bLeaves)
    {
        // The lambdas below are passed as plain function pointers and cannot capture, so the
        // arguments travel through statics. The content is passed by address, which holds because
        // the kernel is stopped before this function returns.
        s_pKernelTest = this;
        s_sKernelName = sName;
        s_pKernelContent = &content;
        s_bKernelCompressed = bCompressed;
        s_nKernelCode = 0xFC;   // not returned
        TxHostStart(TxHostOptions(), [](void*) {
            (void)tx_thread_create(
                &s_KernelThread, "upload",
                [](ULONG) { s_nKernelCode = s_pKernelTest->Upload(s_sKernelName, *s_pKernelContent, s_bKernelCompressed); },
                0, s_aKernelStack, sizeof s_aKernelStack, 10, 10, TX_NO_TIME_SLICE, TX_AUTO_START);
        });
        // Time is virtual: a wait in the upload thread ends only when the test moves the clock.
        TxHostAdvance(App::kReplyLeaveTicks);
        // The halt is awaited only where the image is expected to be accepted; a refused one lets
        // the thread finish normally, and the wait would run to its time limit.
        if (bLeaves) {
            EXPECT_GE(TxHostWaitHalted(5000), 0);
        }
        TxHostStop();
        // After an accepted image Upload does not return, so s_nKernelCode still holds 0xFC and
        // the result is taken from the last recorded reply instead. With no reply at all the 0xFC
        // is passed on and the caller's comparison fails.
        if (!bLeaves || m_Lower.m_aReplies.empty())
            return s_nKernelCode;
        return Code(m_Lower.m_aReplies.back(), App::kSendFileBlock);
    }
    // The arguments and result of the one upload in progress. Each call of UploadOnKernel
    // overwrites them, so two such uploads cannot overlap.
    static inline Z40UploadTest* s_pKernelTest = nullptr;
    static inline std::string s_sKernelName;
    static inline const Bytes* s_pKernelContent = nullptr;
    static inline bool s_bKernelCompressed = false;
    static inline uint8_t s_nKernelCode = 0;
    // The control block and the stack must exist for as long as the kernel may run the thread,
    // hence static storage.
    static inline TX_THREAD s_KernelThread;
    static inline uint8_t s_aKernelStack[64 * 1024];

    uint8_t m_nBoardRevision = 0;
};

TEST_F(Z40UploadTest, EachKindOfFileIsStoredByItsName)
{
    // A start-up script is stored only in the firmware's own form: many of its lines.
    std::string sScript;
    // Each line has 20 bytes, so 125 lines make exactly 2500: three blocks when sent plain, like
    // the noise used for the other files. Noise itself would be refused under the name monrc.
    while (sScript.size() < 2500)
        sScript += "set IPADD 10.0.0.9\r\n";
    const Bytes script = ToBytes(sScript);
    // flags are the flash flags expected without TFS_CPRS, which is added when the file stays
    // compressed. keptCompressed tells whether a compressed upload is stored as it came or
    // inflated first; a null content means the noise.
    struct Case { const char* name; uint32_t flags; bool keptCompressed; const Bytes* content = nullptr; };
    const Case kCases[] = {
        {"HELLO.J4M", 0, true},                 // message
        {"LOGO.OGR", 0, true},                  // picture
        {"ARIAL.FNT", 0, true},                 // font
        {"WEEK.J4S", 0, true},                  // schedule
        {"PLAYLIST.XML", 0, true},
        {"VOLATILE\\RTD1.J4M", TFS_VOLATILE, true},
        {"volatile\\rtd2.j4m", TFS_VOLATILE, true},
        {"QN40112.RBF", 0, false},              // FPGA logic: stored inflated
        {"START.SCR", TFS_BRUN | TFS_EXEC, false},
        {"monrc", TFS_EXEC, false, &script},
        {"QN40128.EXE", TFS_ELF, false},        // a further image: no check, no restart
        {"QN40169.EXE", TFS_ELF, false},
    };
    const Bytes noise = Noise(2500);
    for (const Case& c : kCases) {
        const Bytes& content = c.content != nullptr ? *c.content : noise;
        for (bool bCompressed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bCompressed ? " compressed" : " plain"));
            (void)MonTfsUnlink(c.name);
            ASSERT_EQ(App::kJ4Done, Upload(c.name, content, bCompressed));
            // A plain upload is stored as it came, whatever its kind; only a compressed one of a
            // kind that may stay so carries TFS_CPRS and is compared with the compressed bytes.
            const bool bKept = bCompressed && c.keptCompressed;
            EXPECT_EQ(c.flags | (bKept ? TFS_CPRS : 0), Flags(c.name));
            EXPECT_EQ(ToText(bKept ? Compress(content) : content), FileText(c.name));
            if (bKept) {
                // The flash entry also records the inflated length, taken from the announcement,
                // for a file kept compressed.
                EXPECT_EQ(content.size(), MonTfsStat(c.name)->rawsize);
            }
            EXPECT_FALSE(m_App.IsSendActive());
        }
    }
    // Only the image under the firmware's own name restarts the board; the further .EXE files and
    // the FPGA logic do not.
    EXPECT_EQ(0u, Restarts());
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);   // on again after every store
}

TEST_F(Z40UploadTest, ConfigXmlWritesTheStartUpScriptFromValuesOfTheRightForm)
{
    // This line heads the expected script in all cases, even when the document names no address:
    // it comes from the monitor's environment, which is set before the loop.
    const std::string kEther = std::string("set ETHERADD ") + kNewFlashMac + "\r\n";
    struct Case { const char* what; std::string document; std::string script; bool compressed; };
    // A value of the wrong form loses its whole line and is not cut to a valid start. In "line
    // ends in values" the parser turns &#13;&#10; into a real line end, so the ip value, if
    // written out, would add "tfs rm CONFIG.XML" as a command of its own.
    const Case kCases[] = {
        {"all values",
         R"(<CFG type="64x256RGB32K.NIM.J4"><ADDR sw="" ip="10.0.0.9" msk="255.0.0.0" gtw="10.0.0.1"/>)"
         R"(<PORT type="MODEM" num="1" initstr="AT&amp;F"/></CFG>)",
         kEther + "set IPADD 10.0.0.9\r\nset NETMASK 255.0.0.0\r\nset GIPADD 10.0.0.1\r\nset MODEMINIT AT&F\r\n", false},
        {"compressed", R"(<CFG><ADDR ip="10.0.0.9"/></CFG>)", kEther + "set IPADD 10.0.0.9\r\n", true},
        {"line ends in values",
         R"(<CFG><ADDR ip="10.0.0.9&#13;&#10;tfs rm CONFIG.XML" msk="255.0.0.0&#10;"/>)"
         R"(<PORT initstr="ATZ&#13;&#10;reset"/></CFG>)",
         kEther, false},
        {"quotes and other forms",
         R"(<CFG><ADDR ip="host.example" gtw="1.2.3"/><PORT initstr="AT&quot;X"/><PORT initstr="AT'X"/></CFG>)",
         kEther, false},
        {"init string too long", "<CFG><PORT initstr=\"" + std::string(49, 'A') + "\"/></CFG>", kEther, false},
        {"init string at its limit", "<CFG><PORT initstr=\"" + std::string(48, 'A') + "\"/></CFG>",
         kEther + "set MODEMINIT " + std::string(48, 'A') + "\r\n", false},
        {"outside ADDR and PORT", R"(<CFG><TIME ip="10.0.0.9"/></CFG>)", kEther, false},
    };
    (void)mon_setenv("ETHERADD", kNewFlashMac);
    // The flash is not emptied between cases, so from the second on each upload also replaces the
    // CONFIG.XML and monrc of the one before.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A bad value inside a proper document does not refuse the upload; the document is stored
        // as sent and just the script lacks the value.
        ASSERT_EQ(App::kJ4Done, Upload("CONFIG.XML", ToBytes(c.document), c.compressed));
        EXPECT_EQ(c.document, FileText("CONFIG.XML"));
        // TFS_CPRS is missing even in the compressed case, so the configuration is stored
        // inflated.
        EXPECT_EQ(TFS_PROTECT, Flags("CONFIG.XML"));
        EXPECT_EQ(c.script, FileText("monrc"));
        EXPECT_EQ(TFS_EXEC, Flags("monrc"));
    }
}

TEST_F(Z40UploadTest, ConfigXmlThatIsNoConfigurationDocumentIsRefused)
{
    // Both files exist beforehand, so the loop can show that a refusal leaves the old pair
    // untouched and that the document is judged before either file is replaced.
    PutFile("CONFIG.XML", "<CFG/>", "p");
    PutFile("monrc", "set IPADD 1.2.3.4\r\n", "e");
    // The second document is well formed and fails by its root element alone. The empty one still
    // travels as one empty block, since BlocksFor gives 1 for 0 bytes.
    const char* const kDocuments[] = {
        R"(<CFG><ADDR ip="10.0.0.9")",   // not well formed
        R"(<SYS><ADDR ip="10.0.0.9"/></SYS>)",  // another document
        "",
    };
    for (const char* pDocument : kDocuments) {
        SCOPED_TRACE(pDocument);
        EXPECT_EQ(App::kJ4Refused, Upload("CONFIG.XML", ToBytes(pDocument), false));
        EXPECT_EQ("<CFG/>", FileText("CONFIG.XML"));
        EXPECT_EQ("set IPADD 1.2.3.4\r\n", FileText("monrc"));
    }
}

TEST_F(Z40UploadTest, AnUploadedStartUpScriptIsStoredOnlyInTheFirmwaresOwnForm)
{
    // The monitor runs this file at every start: a line of another form would reach it unchecked.
    const std::string kOld = "set IPADD 1.2.3.4\r\n";
    const char* const kRefusedText = "Z40 script refused: monrc";
    // 48 characters is the same limit that applies to the initstr value of a CONFIG.XML; one more
    // is refused here as well.
    const std::string kLongestInit = std::string(48, 'A');
    struct Case { const char* what; std::string script; bool compressed; bool stored; };
    const Case kCases[] = {
        {"as a received CONFIG.XML writes it",
         "set ETHERADD 02:7B:4F:05:00:01\r\nset IPADD 10.0.0.9\r\nset NETMASK 255.0.0.0\r\n"
         "set GIPADD 10.0.0.1\r\nset MODEMINIT AT&F E0\r\n", false, true},
        {"as a saved configuration writes it, unset values empty",
         "set ETHERADD 00:11:22:aa:bb:cc\nset IPADD \nset NETMASK \nset GIPADD 0.0.0.0\n", false, true},
        {"compressed", "set IPADD 255.255.255.255\r\n", true, true},
        {"blank lines and a last line without its end", "\r\n\nset IPADD 10.0.0.9\r\n\r\nset NETMASK 255.0.0.0",
         false, true},
        {"init string at its limit", "set MODEMINIT " + kLongestInit + "\r\n", false, true},
        {"an unknown variable", "set INJF direct\r\n", false, false},
        {"an unknown variable, compressed", "set INJF direct\r\n", true, false},
        {"a variable in another case", "set ipadd 10.0.0.9\r\n", false, false},
        {"not a set command", "tfs rm CONFIG.XML\r\n", false, false},
        {"a comment", "# written by hand\r\n", false, false},
        {"a bad line after good ones", "set IPADD 10.0.0.9\r\nset NETMASK 255.0.0.0\r\nreset\r\n", false, false},
        {"set without the value's blank", "set IPADD\r\n", false, false},
        {"a blank before set", " set IPADD 10.0.0.9\r\n", false, false},
        {"two blanks after set", "set  IPADD 10.0.0.9\r\n", false, false},
        {"address with a fifth number", "set IPADD 10.0.0.9.1\r\n", false, false},
        {"address with a number past 255", "set NETMASK 255.255.255.256\r\n", false, false},
        {"address that is a host name", "set GIPADD gateway.example\r\n", false, false},
        {"address with a blank after it", "set IPADD 10.0.0.9 \r\n", false, false},
        {"MAC address of five pairs", "set ETHERADD 02:7B:4F:05:00\r\n", false, false},
        {"MAC address not hexadecimal", "set ETHERADD 02:7B:4F:05:00:0G\r\n", false, false},
        {"init string with a quote", "set MODEMINIT AT\"X\r\n", false, false},
        {"init string empty", "set MODEMINIT \r\n", false, false},
        {"init string one too long", "set MODEMINIT " + kLongestInit + "A\r\n", false, false},
        {"a carriage return inside a line", "set MODEMINIT ATZ\rreset\r\n", false, false},
        {"a line feed inside a value", "set MODEMINIT ATZ\nreset\r\n", false, false},
        {"two carriage returns ending a line", "set IPADD 10.0.0.9\r\r\n", false, false},
        {"a NUL inside a value", std::string("set IPADD 10.0.0.9\0set INJF direct\r\n", 36), false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Put back before every case, so that a refused upload can be seen to keep the old script
        // and an accepted one does not help the next case.
        PutFile("monrc", kOld, "e");
        // Counted before the upload, since refusals of earlier cases are in the log too: a refusal
        // must add exactly one entry and an accepted script none.
        const int nLogged = CountLogEntries(logcode::kUnreadableFile, kRefusedText);
        EXPECT_EQ(c.stored ? App::kJ4Done : App::kJ4Refused, Upload("monrc", ToBytes(c.script), c.compressed));
        EXPECT_EQ(c.stored ? c.script : kOld, FileText("monrc"));
        EXPECT_EQ(TFS_EXEC, Flags("monrc"));
        EXPECT_EQ(nLogged + (c.stored ? 0 : 1), CountLogEntries(logcode::kUnreadableFile, kRefusedText));
        EXPECT_FALSE(m_App.IsSendActive());
    }
}

TEST_F(Z40UploadTest, EveryStartUpScriptTheFirmwareWritesUploadsAgain)
{
    // Both writers' output, read back from the flash and sent again: the upload's check and the
    // writers cannot drift apart.
    auto SavedScript = [](const char* pIp, const char* pGateway) {
        (void)mon_setenv("ETHERADD", kNewFlashMac);
        (void)mon_setenv("IPADD", pIp);
        (void)mon_setenv("NETMASK", "255.255.0.0");
        (void)mon_setenv("GIPADD", pGateway);
        CCurrentConfigFile current;
        EXPECT_EQ(1, current.ToFile(nullptr, 0));
        return FileText("monrc");
    };
    const char* const kConfig =
        R"(<CFG><ADDR ip="10.0.0.9" msk="255.0.0.0" gtw="10.0.0.1"/><PORT initstr="AT&amp;F E0"/></CFG>)";
    PutFile("CONFIG.XML", "<CFG/>", "p");
    // The first script has its values set; the second has no IPADD and an empty gateway, which
    // gives the form with empty values.
    std::vector<std::string> aScripts = {SavedScript("10.0.0.9", "10.0.0.1"), SavedScript(nullptr, "")};
    ASSERT_EQ(App::kJ4Done, Upload("CONFIG.XML", ToBytes(kConfig), false));
    // The third script comes from the other writer, the one that runs when a CONFIG.XML is
    // received.
    aScripts.push_back(FileText("monrc"));
    for (const std::string& sScript : aScripts) {
        SCOPED_TRACE(sScript);
        ASSERT_NE("", sScript);
        // Removed first, so that the text read back below can only come from the upload and not
        // from the writer.
        ASSERT_EQ(TFS_OKAY, MonTfsUnlink("monrc"));
        EXPECT_EQ(App::kJ4Done, Upload("monrc", ToBytes(sScript), false));
        EXPECT_EQ(sScript, FileText("monrc"));
    }
}

TEST_F(Z40UploadTest, NamesWithControlCharactersAreRefusedAtTheAnnouncement)
{
    const Bytes content = Noise(10);
    for (const BadName& bad : kBadNames) {
        for (bool bCompressed : {false, true}) {
            SCOPED_TRACE(std::string(bad.what) + (bCompressed ? " compressed" : " plain"));
            // Apart from the name the announcement is valid, with ten bytes in one block, so the
            // refusal can have no other cause.
            Announcement a = FileAnnouncement(bad.name, uint32_t(content.size()), 1);
            a.m_bCompressed = bCompressed;
            a.m_nUncompressed = a.m_nSize;
            EXPECT_EQ(App::kJ4Refused, Announce(a));
            EXPECT_FALSE(m_App.IsSendActive());
            // The refused announcement must not have opened a transfer: the block that follows
            // finds none.
            EXPECT_EQ(App::kJ4NoTransfer, SendBlock(1, content));
            EXPECT_FALSE(HasFile(bad.name));
        }
    }
    EXPECT_EQ("", NamesWithControlCharacters());
    // The characters either side are stored, and so is a name that fills its whole field.
    std::vector<std::string> aTaken(std::begin(kEdgeNames), std::end(kEdgeNames));
    // 106 + 4 = 110 characters fill the field from byte 3 to byte 112, leaving no room for a NUL;
    // the name's end then follows from the field's length.
    aTaken.push_back(std::string(106, 'N') + ".J4M");
    for (const std::string& sName : aTaken) {
        SCOPED_TRACE(sName);
        ASSERT_EQ(App::kJ4Done, Upload(sName, content, false));
        EXPECT_EQ(ToText(content), FileText(sName.c_str()));
    }
}

TEST_F(Z40UploadTest, FirmwareImageIsCheckedByRevisionAndFlashTypeThenRestarts)
{
    // The pairs bracket the lowest revision for each kind of flash: 3.16 with the new address,
    // 3.08 with the old. The last case has a high enough revision but "Software" in place of
    // "Firmware", so the text has to match too.
    struct Case { const char* revision; const char* mac; bool compressed; uint8_t code; };
    const Case kCases[] = {
        {"Arc II Firmware, REV 3.10", kNewFlashMac, false, App::kJ4BadFirmware},
        {"Arc II Firmware, REV 3.10", kOldFlashMac, false, App::kJ4Done},
        {"Arc II Firmware, REV 3.15", kNewFlashMac, true, App::kJ4BadFirmware},
        {"Arc II Firmware, REV 3.16", kNewFlashMac, true, App::kJ4Done},
        {"Arc II Firmware, REV 3.07", kOldFlashMac, false, App::kJ4BadFirmware},
        {"Arc II Firmware, REV 3.08", kOldFlashMac, false, App::kJ4Done},
        {"Arc II Software, REV 3.20", kOldFlashMac, false, App::kJ4BadFirmware},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.revision) + " " + c.mac);
        (void)MonTfsUnlink(kFirmwareImageName);
        // Written anew for each case to show below that installing an image, or refusing it,
        // leaves the configuration in place with its flag.
        PutFile("CONFIG.XML", "<CFG/>", "p");
        MonStopReset();
        (void)mon_setenv("ETHERADD", c.mac);
        const Bytes image = FirmwareImage(c.revision);
        const bool bAccepted = c.code == App::kJ4Done;
        // Run on the kernel because an accepted image does not come back to its caller; bAccepted
        // tells the helper whether to wait for the halt.
        ASSERT_EQ(c.code, UploadOnKernel(kFirmwareImageName, image, c.compressed, bAccepted));
        EXPECT_EQ(bAccepted, HasFile(kFirmwareImageName));
        // Accepted: the reply first, then the display blanks and the monitor restarts the board.
        EXPECT_EQ(bAccepted ? EMonStop::Restart : EMonStop::None, MonLastStop().m_eKind);
        EXPECT_EQ(bAccepted ? RESET : NORMAL, g_Display.GetMode());
        EXPECT_EQ(0, MonLastStop().m_nValue);
        // An accepted image leaves the display in RESET, and the next case, which may expect a
        // refusal, checks for NORMAL.
        g_Display.SetMode(NORMAL, 0);
        EXPECT_EQ("<CFG/>", FileText("CONFIG.XML"));
        EXPECT_EQ(TFS_PROTECT, Flags("CONFIG.XML"));
        if (bAccepted) {
            // The image carries no TFS_CPRS although some cases send it compressed: it is inflated
            // before it is stored.
            EXPECT_EQ(TFS_BRUN | TFS_ELF | TFS_PROTECT, Flags(kFirmwareImageName));
            EXPECT_EQ(ToText(image), FileText(kFirmwareImageName));
        }
    }
}

TEST_F(Z40UploadTest, CheckEXERefusesImagesItCannotReadWhole)
{
    (void)mon_setenv("ETHERADD", kOldFlashMac);
    const Bytes good = FirmwareImage("Arc II Firmware, REV 3.16");
    // The untouched image must pass first; otherwise the refusals below would prove nothing about
    // the single change made in each case.
    ASSERT_EQ(1, CheckEXE(good.data(), uint32_t(good.size())));
    struct Case { const char* what; size_t offset; std::vector<uint8_t> bytes; size_t size; };
    // Each case breaks one thing in the 4096-byte image. A table moved to 0x0FF0 ends at 0x0FF0 +
    // 120 = 0x1068, past 0x1000; a section of 0x1000 bytes at 0x300 ends at 0x1300. Offset 0x300 +
    // 21 is the first digit of "3.16", and index 3 is one past the three sections.
    const Case kCases[] = {
        {"no ELF magic", 0, {'X'}, good.size()},
        {"not executable", 16, {0, 1}, good.size()},
        {"section table past the end", 32, {0, 0, 0x0F, 0xF0}, good.size()},
        {"name table index out of range", 50, {0, 3}, good.size()},
        {"name table past the end", 0x100 + 80 + 16, {0, 0, 0x0F, 0xFF}, good.size()},
        {"no revision section", 0x201, {'x'}, good.size()},
        {"section data past the end", 0x100 + 40 + 20, {0, 0, 0x10, 0}, good.size()},
        {"revision not digits", 0x300 + 21, {'x'}, good.size()},
        {"cut inside the section", 0, {}, 0x300 + 20},
        {"cut inside the header", 0, {}, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes image = good;
        // The cut cases have no bytes to patch, so this copies nothing for them and the resize
        // alone does the damage.
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + long(c.offset));
        image.resize(c.size);
        EXPECT_EQ(0, CheckEXE(image.data(), uint32_t(image.size())));
    }
}

TEST_F(Z40UploadTest, BootloaderImageNeedsItsVersionTextAndRevision306)
{
    struct Case { const char* what; Bytes image; uint8_t code; };
    // 262084 bytes hold the text up to "3.0" and 262085 the whole "3.06". An image too short to
    // show its revision is refused outright, while a readable but older one gets the code for an
    // old bootloader.
    const Case kCases[] = {
        {"3.05", BootloaderImage("Arc II Bootloader, REV 3.05"), App::kJ4OldBootloader},
        {"3.06", BootloaderImage("Arc II Bootloader, REV 3.06"), App::kJ4Done},
        {"no version text", BootloaderImage(""), App::kJ4Refused},
        {"too short for its revision", BootloaderImage("Arc II Bootloader, REV 3.06", 262084), App::kJ4Refused},
        {"just long enough", BootloaderImage("Arc II Bootloader, REV 3.06", 262085), App::kJ4Done},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        (void)MonTfsUnlink("QN40114.BIN");
        // Sent in blocks of 60000, so that a quarter of a megabyte takes a handful of requests
        // instead of hundreds.
        ASSERT_EQ(c.code, Upload("QN40114.BIN", c.image, true, 0, 60000));
        EXPECT_EQ(c.code == App::kJ4Done, HasFile("QN40114.BIN"));
        if (c.code == App::kJ4Done) {
            EXPECT_EQ(0u, Flags("QN40114.BIN"));
            EXPECT_EQ(ToText(c.image), FileText("QN40114.BIN"));
        }
    }
    EXPECT_EQ(0u, Restarts());
}

TEST_F(Z40UploadTest, CombinedImageInstallsOnlyOnBoardRevisionOne)
{
    PutFile("CONFIG.XML", "<CFG/>", "p");
    // The combined file is simply the bootloader, padded to its full 262144 bytes, with the
    // firmware directly after it; the split is at that fixed length.
    Bytes image = BootloaderImage("Arc II Bootloader, REV 3.06");
    const Bytes firmware = FirmwareImage("Arc II Firmware, REV 3.16");
    image.insert(image.end(), firmware.begin(), firmware.end());

    // SetUp made the board revision 2, so the image is refused although both of its parts are
    // good, and neither part is stored.
    EXPECT_EQ(App::kJ4BadFirmware, Upload("QN40110ARCI.BIN", image, true, 0, 60000));
    EXPECT_FALSE(HasFile("QN40114.BIN"));
    EXPECT_FALSE(HasFile(kFirmwareImageName));
    EXPECT_EQ(NORMAL, g_Display.GetMode());   // a refused board does not restart

    gbyJ4Revision = 1;
    // Exactly the bootloader's length, with nothing left for the firmware. The absence of
    // QN40114.BIN afterwards shows that the good first half is not installed on its own.
    const Bytes bootloaderOnly(image.begin(), image.begin() + kBootloaderBytes);
    EXPECT_EQ(App::kJ4Refused, Upload("QN40110ARCI.BIN", bootloaderOnly, true, 0, 60000));
    EXPECT_FALSE(HasFile("QN40114.BIN"));

    // Runs without the kernel: unlike the single firmware image, this upload returns to its
    // caller. It sets the display to RESET, but the monitor records no restart.
    ASSERT_EQ(App::kJ4Done, Upload("QN40110ARCI.BIN", image, true, 0, 60000));
    EXPECT_EQ(ToText(bootloaderOnly), FileText("QN40114.BIN"));
    EXPECT_EQ(0u, Flags("QN40114.BIN"));
    EXPECT_EQ(ToText(firmware), FileText(kFirmwareImageName));
    // No TFS_PROTECT here, whereas the firmware uploaded on its own gets it.
    EXPECT_EQ(TFS_BRUN | TFS_ELF, Flags(kFirmwareImageName));
    EXPECT_EQ("<CFG/>", FileText("CONFIG.XML"));
    EXPECT_EQ(RESET, g_Display.GetMode());
    EXPECT_EQ(0u, Restarts());
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);
}

TEST_F(Z40UploadTest, AnnouncementsThatDoNotDescribeAStorableTransferAreRefused)
{
    // length is what the request is cut to before it is sent; 125 bytes for a compressed
    // announcement lose the inflated size at its end.
    struct Case { const char* what; Announcement a; size_t length; uint8_t code; };
    const auto Make = [](uint32_t nSize, uint16_t nCount, uint16_t nBlockSize) {
        return FileAnnouncement("HELLO.J4M", nSize, nCount, nBlockSize);
    };
    Announcement option = Make(2500, 3, 1000);
    option.m_nOption = 1;
    Announcement inflatesTooLarge = Make(2500, 3, 1000);
    inflatesTooLarge.m_bCompressed = true;
    inflatesTooLarge.m_nUncompressed = kBuffer1Size + 1;
    Announcement compressedAtLimit = inflatesTooLarge;
    compressedAtLimit.m_nUncompressed = kBuffer1Size;
    // The block count must match the size exactly: 2500 bytes in blocks of 1000 take 3, while 2
    // cover just 2000 and a fourth would start at 3000, past the end. 2000000 bytes take 31 blocks
    // of 65535, so 65535 of them are refused. An empty file takes one block, but the block size
    // may not be 0.
    const Case kCases[] = {
        {"fits", Make(2500, 3, 1000), 125, App::kJ4Done},
        {"option byte", option, 125, App::kJ4BadOption},
        {"larger than the buffer", Make(kBuffer1Size + 1, 33, 65535), 125, App::kJ4Refused},
        {"the buffer exactly", Make(kBuffer1Size, 33, 65535), 125, App::kJ4Done},
        {"inflates past the buffer", inflatesTooLarge, 129, App::kJ4Refused},
        {"inflates to the buffer", compressedAtLimit, 129, App::kJ4Done},
        {"blocks do not cover it", Make(2500, 2, 1000), 125, App::kJ4Refused},
        {"blocks past its end", Make(2500, 4, 1000), 125, App::kJ4Refused},
        {"a block number wraps the buffer", Make(2000000, 65535, 65535), 125, App::kJ4Refused},
        {"no blocks", Make(2500, 0, 1000), 125, App::kJ4Refused},
        {"empty blocks", Make(0, 1, 0), 125, App::kJ4Refused},
        {"an empty file", Make(0, 1, 1000), 125, App::kJ4Done},
        {"compressed form too short", inflatesTooLarge, 125, App::kJ4Refused},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes request = SendFileRequest(c.a);
        request.resize(c.length);
        // request[1] is the command code, so the same check serves the plain and the compressed
        // form.
        EXPECT_EQ(c.code, Code(Send(request), request[1]));
        EXPECT_EQ(c.code == App::kJ4Done, m_App.IsSendActive());
        // Ends a transfer that the case may have opened; without it the next refused case would
        // still find one active.
        m_App.ResetSession();
    }
}

TEST_F(Z40UploadTest, DefragmentModeAndFullVolatileAreaRefuseAnnouncements)
{
    Announcement a = FileAnnouncement("VOLATILE\\X.J4M", 10, 1);
    g_Display.SetMode(DEFRAG, 0);
    EXPECT_EQ(App::kJ4Defragmenting, Announce(a));
    const uint8_t kByte = 'x';
    // No transfer is open, yet the answer is not kJ4NoTransfer: the defragment mode is checked
    // first.
    EXPECT_EQ(App::kJ4Defragmenting, Code(Send(BlockRequest(1, &kByte, 1)), App::kSendFileBlock));
    // Back to normal before the volatile area is tested, or the mode would refuse those
    // announcements first.
    g_Display.SetMode(NORMAL, 0);
    for (int i = 0; i < 1000; ++i)
        PutFile(("VOLATILE\\F" + std::to_string(i)).c_str(), "x", "v");
    EXPECT_EQ(App::kJ4TooManyVolatile, Announce(a));
    a.m_sName = "volatile\\x.j4m";   // the lower-case prefix is volatile too
    EXPECT_EQ(App::kJ4TooManyVolatile, Announce(a));
    // With the volatile area still full the same transfer is taken under a name outside it, so the
    // limit does not touch other files.
    a.m_sName = "X.J4M";
    EXPECT_EQ(App::kJ4Done, Announce(a));
}

TEST_F(Z40UploadTest, BlocksOutOfRangeShortOrWithoutAnUploadAreRefused)
{
    const Bytes content = Noise(2500);
    EXPECT_EQ(App::kJ4NoTransfer, SendBlock(1, content));
    ASSERT_EQ(App::kJ4Done, Announce(FileAnnouncement("HELLO.J4M", 2500, 3)));
    struct Case { const char* what; Bytes request; uint8_t code; };
    // The sizes follow from 2500 bytes in 3 blocks: blocks 1 and 2 need 1000 bytes and block 3
    // needs 500, so 999 and 499 are each one short.
    const Case kCases[] = {
        {"block 0", BlockRequest(0, content.data(), 1000), App::kJ4BadBlock},
        {"past the count", BlockRequest(4, content.data(), 1000), App::kJ4BadBlock},
        {"option byte", BlockRequest(1, content.data(), 1000, 1), App::kJ4BadOption},
        {"short block", BlockRequest(1, content.data(), 999), App::kJ4Refused},
        {"short last block", BlockRequest(3, content.data() + 2000, 499), App::kJ4Refused},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code, Code(Send(c.request), App::kSendFileBlock));
        EXPECT_TRUE(m_App.IsSendActive());   // the upload goes on
    }
    // A block longer than its place is taken up to its place.
    EXPECT_EQ(App::kJ4Done, Code(Send(BlockRequest(2, content.data() + 1000, 1500)), App::kSendFileBlock));
    // Block 2 came first, so this also shows that the blocks need no order as long as the last one
    // comes at the end.
    EXPECT_EQ(App::kJ4Done, SendBlock(1, content));
    EXPECT_EQ(App::kJ4Done, SendBlock(3, content));
    EXPECT_EQ(ToText(content), FileText("HELLO.J4M"));
    // Storing the file closed the transfer, so a late block finds none.
    EXPECT_EQ(App::kJ4NoTransfer, SendBlock(1, content));
}

TEST_F(Z40UploadTest, MissingBlocksRefuseTheLastUntilTheyCome)
{
    const Bytes content = Noise(3500);
    ASSERT_EQ(App::kJ4Done, Announce(FileAnnouncement("HELLO.J4M", 3500, 4)));
    EXPECT_EQ(App::kJ4Done, SendBlock(3, content));   // any order, repeats allowed
    EXPECT_EQ(App::kJ4Done, SendBlock(1, content));
    EXPECT_EQ(App::kJ4Done, SendBlock(1, content));
    // The last block starts the store, and block 2 is still missing. The refusal leaves the
    // transfer open with the blocks received so far.
    EXPECT_EQ(App::kJ4Refused, SendBlock(4, content));
    EXPECT_FALSE(HasFile("HELLO.J4M"));
    EXPECT_TRUE(m_App.IsSendActive());
    // Filling the gap does not store the file by itself; the last block has to be sent again.
    EXPECT_EQ(App::kJ4Done, SendBlock(2, content));
    EXPECT_EQ(App::kJ4Done, SendBlock(4, content));
    EXPECT_EQ(ToText(content), FileText("HELLO.J4M"));
}

TEST_F(Z40UploadTest, CompressedDataThatDoesNotInflateCleanlyStoresNothing)
{
    const Bytes content = Noise(3000);
    const Bytes good = Compress(content);
    // One byte changed in the middle of the stream; its length stays right, so only inflating it
    // can show the damage.
    Bytes damaged = good;
    damaged[damaged.size() / 2] ^= 0x55;
    // Loses the four-byte checksum that ends a zlib stream and some of the data before it.
    const Bytes cut(good.begin(), good.end() - 10);
    // Zeros compress to very little, so the transfer is small and only the inflated size exceeds
    // the work buffer.
    const Bytes tooLarge = Compress(Bytes(kBuffer2Size + 1, 0));   // more than the work buffer
    struct Case { const char* what; const char* name; Bytes transfer; uint32_t uncompressed; };
    // The sizes 2999 and 3001 are one off the true 3000 either way: good data with a wrong
    // announced length is refused even for a message, which would be stored compressed.
    const Case kCases[] = {
        {"damaged message", "HELLO.J4M", damaged, 3000},
        {"cut message", "HELLO.J4M", cut, 3000},
        {"message of another size", "HELLO.J4M", good, 2999},
        {"message larger than announced", "HELLO.J4M", good, 3001},
        {"not zlib at all", "HELLO.J4M", content, 3000},
        {"damaged logic", "QN40112.RBF", damaged, 3000},
        {"cut script", "START.SCR", cut, 3000},
        {"damaged firmware", kFirmwareImageName, damaged, 3000},
        {"damaged configuration", "CONFIG.XML", damaged, 3000},
        {"logic past the work buffer", "QN40112.RBF", tooLarge, kBuffer2Size + 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Announcement a = FileAnnouncement(c.name, uint32_t(c.transfer.size()), BlocksFor(c.transfer.size()));
        a.m_bCompressed = true;
        a.m_nUncompressed = c.uncompressed;
        ASSERT_EQ(App::kJ4Done, Announce(a));
        // The earlier blocks are accepted although the data is bad, because it is inflated only
        // once the last block has come.
        for (uint16_t n = 1; n < a.m_nCount; ++n)
            ASSERT_EQ(App::kJ4Done, SendBlock(n, c.transfer));
        EXPECT_EQ(App::kJ4Refused, SendBlock(a.m_nCount, c.transfer));
        EXPECT_FALSE(HasFile(c.name));
        // A damaged CONFIG.XML must not leave a start-up script behind either.
        EXPECT_FALSE(HasFile("monrc"));
    }
    EXPECT_EQ(0u, Restarts());
}

TEST_F(Z40UploadTest, AFailedFlashWriteIsReportedAndStoresNothing)
{
    const long nAvailable = mon_tfsctrl(TFS_AVAILSPACE, 0, 0);
    // Guards the subtraction below, which would otherwise give a negative size that turns huge as
    // size_t.
    ASSERT_GT(nAvailable, 300000);
    // Leaves at most 200000 bytes free. The logic file is stored inflated, 1048576 bytes, so the
    // write itself has to fail.
    PutFile("FILL.BIN", std::string(size_t(nAvailable - 200000), 'f'));
    // Small on the link, a megabyte once inflated: the announcement fits, the store cannot.
    EXPECT_EQ(App::kJ4Refused, Upload("QN40112.RBF", Bytes(1 << 20, 0), true));
    EXPECT_FALSE(HasFile("QN40112.RBF"));
    // The watchdog must be on again after a failed write as well as after a good one.
    EXPECT_TRUE(WatchdogGetCounters().m_bEnabled);
}

TEST_F(Z40UploadTest, TheTimeStampGoesWithItsOwnFile)
{
    // The offset is in minutes, so the stored time is 1600000000 - 300 * 60 = 1599982000.
    g_Peripheral.m_Clock.SetTimeZoneOffset(-300);   // UTC-5
    const uint32_t kStamp = 1600000000u;
    const uint32_t kLocal = kStamp - 300 * 60;
    struct Case { const char* name; bool compressed; };
    // One file for each way of storing: as sent, kept compressed, inflated first, and the
    // configuration with its script beside it.
    for (const Case& c : {Case{"HELLO.J4M", false}, Case{"HELLO2.J4M", true}, Case{"QN40112.RBF", true},
                          Case{"CONFIG.XML", false}}) {
        SCOPED_TRACE(c.name);
        // CONFIG.XML needs a proper document, since the plain word would be refused before any
        // time is set.
        const std::string sText = std::string(c.name) == "CONFIG.XML" ? R"(<CFG><ADDR ip="1.2.3.4"/></CFG>)" : "text";
        ASSERT_EQ(App::kJ4Done, Upload(c.name, ToBytes(sText), c.compressed, kStamp));
        EXPECT_EQ(kLocal, MonTfsStat(c.name)->modtime);
    }
    // The script written beside CONFIG.XML carries the clock's time, not the stamp.
    EXPECT_NE(kLocal, MonTfsStat("monrc")->modtime);
    // The pending stamp is a global; it must be 0 again after the store, or it would mark the next
    // file written.
    EXPECT_EQ(0u, g_ExternalTimeStamp);
}

TEST_F(Z40UploadTest, ReplacingTheRunningScheduleRunsItAgain)
{
    PutFile("A.J4M", "a");
    PutFile("B.J4M", "b");
    const auto Schedule = [](const char* pMessage) {
        return ToBytes(std::string(R"(<SCH><ENT><ALW/><MS ms=")") + pMessage + R"("/></ENT></SCH>)");
    };
    // Joins the message names of the entries now loaded, so one comparison covers both their
    // number and their order.
    const auto Messages = [] {
        std::string s;
        CScheduleEntry entry;
        for (int i = 0; g_ScheduleManager.GetEntry(i, entry); ++i)
            s += entry.GetMessageName() + std::string(" ");
        return s;
    };
    PutFile("WEEK.J4S", ToText(Schedule("A.J4M")));
    ASSERT_EQ(1, g_ScheduleManager.RunSchedule("WEEK.J4S"));
    ASSERT_EQ("A.J4M ", Messages());
    // The uploaded file is a schedule too, so this tells apart replacing the running one from
    // storing just any schedule.
    ASSERT_EQ(App::kJ4Done, Upload("OTHER.J4S", Schedule("B.J4M"), false));
    EXPECT_EQ("A.J4M ", Messages());   // another schedule file changes nothing
    // The schedule is kept compressed in the flash, so running it again also has to read it
    // through the decompress callback set in SetUp.
    ASSERT_EQ(App::kJ4Done, Upload("WEEK.J4S", Schedule("B.J4M"), true));   // stored compressed
    EXPECT_STREQ("WEEK.J4S", g_ScheduleManager.GetRunningSchedule());
    EXPECT_EQ("B.J4M ", Messages());
    (void)g_ScheduleManager.StopSchedule();
}

TEST_F(Z40UploadTest, AMessageInThePlaylistIsReplacedOnlyOnceTheDisplayHasReadIt)
{
    PutFile("HELLO.J4M", "old");
    ASSERT_NE(0u, AddEntry("HELLO.J4M"));
    const Bytes content = Noise(1500);
    ASSERT_EQ(App::kJ4Done, Announce(FileAnnouncement("HELLO.J4M", 1500, 2)));
    // Block 1 goes in before the kernel starts; only the last block, which stores the file, is
    // left for the comm thread.
    ASSERT_EQ(App::kJ4Done, SendBlock(1, content));
    s_lastBlock = BlockRequest(2, content.data() + 1000, 500);
    s_pApp = &m_App;
    s_events.clear();
    // Drops the replies to the announcement and block 1, so that exactly one is left to check at
    // the end.
    m_Lower.m_aReplies.clear();
    // From here on monitor calls take the monitor's lock, so its mutex is the first thing created
    // when the kernel starts.
    monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
    TxHostStart(TxHostOptions(), [](void*) {
        (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
        (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
        (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
        (void)tx_mutex_create(&g_Display.m_MessagesMutex, "MessagesMutex", TX_INHERIT);
        // Holds the messages lock over both reads and sleeps between them. The comm thread wakes
        // at tick 1, well inside the 10 ticks of the sleep, so its store has to wait for the
        // unlock and the second read still finds the old text.
        s_threads.Create(0, "Display Task", [](ULONG) {
            g_Display.LockMessages();
            s_events.push_back("read " + FileText("HELLO.J4M"));
            (void)tx_thread_sleep(kReadTicks);   // the comm thread's block arrives meanwhile
            s_events.push_back("read " + FileText("HELLO.J4M"));
            g_Display.UnlockMessages();
        }, 5);
        s_threads.Create(1, "comm", [](ULONG) {
            (void)tx_thread_sleep(1);
            // Blocks inside the store until the display unlocks, so the event after it is recorded
            // last.
            s_pApp->ProcessJ4Command(s_lastBlock.data(), uint32_t(s_lastBlock.size()));
            s_events.push_back("stored " + FileText("HELLO.J4M"));
        }, 10);
    });
    TxHostWaitIdle();
    // 20 ticks, twice the display's sleep, so both threads have time to finish before the kernel
    // stops.
    TxHostAdvance(2 * kReadTicks);
    TxHostStop();
    // The lock functions use the kernel's mutex, and later flash calls in this process run without
    // a kernel.
    monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    s_pApp = nullptr;
    EXPECT_EQ((std::vector<std::string>{"read old", "read old", "stored " + ToText(content)}), s_events);
    ASSERT_EQ(1u, m_Lower.m_aReplies.size());
    EXPECT_EQ(J4Reply(App::kSendFileBlock, App::kJ4Done), m_Lower.m_aReplies[0]);
}

TEST_F(Z40UploadTest, AnAnnouncementOnTheOtherLinkTakesTheReceiveBuffer)
{
    // A second application layer with a reply recorder of its own, standing for the other link;
    // its replies stay apart from those in m_Lower.
    CReplyRecorder otherLower;
    CZ40ApplicationLayer other;
    other.SetLayers(nullptr, &otherLower);
    const Bytes content = Noise(1500);
    Announcement a = FileAnnouncement("FIRST.J4M", 1500, 2);
    ASSERT_EQ(App::kJ4Done, Announce(a));
    EXPECT_EQ(App::kJ4Done, SendBlock(1, content));

    a.m_sName = "SECOND.J4M";
    Bytes request = SendFileRequest(a);
    // The first link has received one of its two blocks when this announcement arrives; it is not
    // refused as busy but takes the buffer over.
    other.ProcessJ4Command(request.data(), uint32_t(request.size()));
    const Bytes second = Noise(1500, 9);
    for (uint16_t n : {1, 2}) {
        // Blocks of 1000 and 500 bytes, from noise with another seed, so that data left over from
        // the first link would show in the stored file.
        Bytes block = BlockRequest(n, second.data() + (n - 1) * 1000, n == 1 ? 1000 : 500);
        other.ProcessJ4Command(block.data(), uint32_t(block.size()));
    }
    // One reply to the announcement and one to each of the two blocks.
    ASSERT_EQ(3u, otherLower.m_aReplies.size());
    EXPECT_EQ(J4Reply(App::kSendFileBlock, App::kJ4Done), otherLower.m_aReplies.back());
    EXPECT_EQ(ToText(second), FileText("SECOND.J4M"));
    // The first link's last block must not be accepted: it would complete FIRST.J4M from a buffer
    // that now holds the other link's data.
    EXPECT_EQ(App::kJ4NoTransfer, SendBlock(2, content));
    EXPECT_FALSE(HasFile("FIRST.J4M"));
}

}  // namespace
}  // namespace z40app
