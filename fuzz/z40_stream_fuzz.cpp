// Fuzz target of the Z40 stack: the bytes a peer sends, fed as a byte stream to the data link and
// the application layer wired as the TCP stack wires them, on the real flash image in a temporary
// file and on an RTOS kernel in virtual time. Frames, link-control frames, commands and uploads
// (plain and compressed) all come from the input.
//
// Input: [0] how the stream is cut into reads (fuzz::CChunks: from one byte at a time, as the
// serial link reads, to pieces larger than a TCP segment), [1] the link's settings (kOption...),
// then the stream. Replies go to a transport that drops them.
//
// Speed: the kernel starts once and one RTOS thread (the link's, as a server thread holds a TCP
// connection) takes input after input; each input starts from the flash image and the controller
// state that set-up left (the image is written back and mounted again, the objects the commands
// change are set back), with a fresh stack, as a new connection gets. Only an input that ends the
// run (a firmware image, the reset command, the watchdog) costs a new kernel. An input that still
// has not finished after kMaxTicks of virtual time is a hang and aborts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "comm/Z40ApplicationLayer.h"
#include "comm/Z40DataLinkLayer.h"
#include "core/J4XMLParser.h"
#include "core/bootloader.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "fuzz/fuzz_support.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/monitor/rtc.h"
#include "platform/rtos/tx_host.h"

namespace {

// Bits of the settings byte.
constexpr uint8_t kOptionMultiplier = 0x07;   // index into kMultipliers
constexpr uint8_t kOptionLogin = 0x08;        // the network settings require a login
constexpr uint8_t kOptionSilence = 0x10;      // the peer falls silent after the first read
constexpr uint8_t kMultipliers[] = {1, 1, 2, 4, 16, 64, 128, 255};   // the factory 1 twice
constexpr char kPassword[] = "FUZZ";
constexpr uint8_t kOwnAddress = 1;
constexpr size_t kPreambleBytes = 2;

constexpr uint32_t kFuzzTime = 1700000000u;   // the clock at the start of every input
constexpr UINT kLinkPriority = 10;
constexpr ULONG kStepTicks = 50;              // virtual time given at a time to an input that waits
constexpr ULONG kMaxTicks = 100000;           // 1000 s: far past any wait of the stack

// The bottom of the stack: hands each read up and drops every reply.
class CFuzzTransport : public CProtocol {
public:
    void Receive(const uint8_t* pData, size_t nLength)
    {
        // A buffer of the read's exact size, as a received packet is: a read past it is caught.
        std::vector<uint8_t> aRead(pData, pData + nLength);
        (void)m_pUpper->ProcessData(aRead.data(), uint32_t(aRead.size()));
    }
    int SendData(uint8_t*, uint32_t nLength) override { return int(nLength); }
    int ProcessData(uint8_t*, uint32_t) override { return -1; }
};

// The layers as CZ40TcpStack holds and links them, set up as the port table and an accept do.
class CFuzzStack {
public:
    CFuzzStack(uint8_t nMultiplier, bool bLogin)
    {
        m_Transport.SetLayers(&m_DataLink, nullptr);
        m_DataLink.SetLayers(&m_AppLayer, &m_Transport);
        m_AppLayer.SetLayers(nullptr, &m_DataLink);
        m_DataLink.Configure(kOwnAddress, nMultiplier, false, bLogin);
        m_AppLayer.SetMultiplier(nMultiplier);
        m_DataLink.ResetSession();
        m_AppLayer.ResetSession();
    }
    ~CFuzzStack() { m_AppLayer.ResetSession(); }   // an upload left open lets the receive buffer go
    CFuzzStack(const CFuzzStack&) = delete;
    CFuzzStack& operator=(const CFuzzStack&) = delete;

    CFuzzTransport m_Transport;
    CZ40DataLinkLayer m_DataLink;
    CZ40ApplicationLayer m_AppLayer;
};

// The stack of the input being run, in one static area: the layers' frame buffers (some 200 KB)
// would otherwise be fresh pages for every input. The holder is frame-local, so that a run the
// input ends still destroys the stack when the kernel unwinds the thread.
class CStackInPlace {
public:
    CStackInPlace(uint8_t nMultiplier, bool bLogin) : m_pStack(new (s_aStorage) CFuzzStack(nMultiplier, bLogin)) {}
    ~CStackInPlace() { m_pStack->~CFuzzStack(); }
    CStackInPlace(const CStackInPlace&) = delete;
    CStackInPlace& operator=(const CStackInPlace&) = delete;
    CFuzzStack* Get(void) const { return m_pStack; }

private:
    alignas(CFuzzStack) static inline unsigned char s_aStorage[sizeof(CFuzzStack)];
    CFuzzStack* m_pStack;
};

fuzz::CFlashImage s_image("z40_stream_fuzz");
TX_SEMAPHORE s_input;
TX_THREAD s_linkThread;
alignas(16) uint8_t s_aLinkStack[16384];
alignas(16) uint8_t s_aPool[256 * 1024];
const uint8_t* s_pInput = nullptr;
size_t s_nInput = 0;
std::atomic<bool> s_bDone{false};   // set on the CPU when the input is over, read by the host

// The controller's state as the previous input may have left it, set back.
void ResetController(bool bLogin)
{
    if (!s_image.Restore()) {
        std::fprintf(stderr, "z40_stream_fuzz: the flash image %s cannot be restored\n", s_image.Path().c_str());
        std::abort();
    }
    (void)mon_tfsctrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&tfs_timestamp_callback),
                      reinterpret_cast<long>(&tfs_time_format_callback));
    (void)mon_tfsctrl(TFS_CPRSFUNCS, reinterpret_cast<long>(&tfs_decompress_callback),
                      reinterpret_cast<long>(&tfs_compress_callback));
    CZ40ApplicationLayer::m_nFileSystemAvailableMemory = uint32_t(mon_tfsctrl(TFS_AVAILSPACE, 0, 0));
    (void)mon_enawatchdog(0);
    MonStopReset();
    RtcSetSeconds(kFuzzTime);
    g_Log.SetLogLevel(kLogAllCodes);
    g_Log.SetMaxLogSize(kDefaultLogSize);
    g_Enet.SetAuthentication(bLogin);
    g_Enet.SetWebPassword(bLogin ? kPassword : "");
    (void)g_PlaylistManager.RemoveAllEntries();
    (void)g_ScheduleManager.StopSchedule();
    while (g_ScheduleManager.RemoveEntry(0)) {
    }
    g_Display.SetMode(NORMAL, 0);
    (void)g_Display.UseCurrentMessageName("");
    (void)g_Peripheral.m_Light.SetMode(true, 0);
    (void)g_Peripheral.m_Clock.SetClockSource(CClock::kSourceRtc);
    g_Peripheral.m_Clock.SetActiveSource(CClock::kSourceRtc);
}

void RunInput(void)
{
    const uint8_t nKey = s_pInput[0];
    const uint8_t nOptions = s_pInput[1];
    const bool bLogin = (nOptions & kOptionLogin) != 0;
    ResetController(bLogin);
    CStackInPlace stack(kMultipliers[nOptions & kOptionMultiplier], bLogin);
    CFuzzStack* pStack = stack.Get();
    fuzz::CChunks chunks(s_pInput + kPreambleBytes, s_nInput - kPreambleBytes, nKey);
    const uint8_t* pPiece = nullptr;
    size_t nPiece = 0;
    for (bool bFirst = true; chunks.Next(pPiece, nPiece); bFirst = false) {
        pStack->m_Transport.Receive(pPiece, nPiece);
        if (bFirst && (nOptions & kOptionSilence) != 0)
            (void)tx_thread_sleep(CZ40DataLinkLayer::kInterPacketTicks + 1);   // the partial frame is dropped
    }
}

void LinkThread(ULONG)
{
    for (;;) {
        if (tx_semaphore_get(&s_input, TX_WAIT_FOREVER) != TX_SUCCESS)
            return;
        RunInput();
        s_bDone = true;
    }
}

// What start-up creates before the threads run, then the link's thread, waiting for input.
void Define(void*)
{
    (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aPool, sizeof s_aPool);
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    monConnect(MonitorEntryFromBootFlash(), monLock, monUnlock);
    (void)tx_mutex_create(&g_PlaylistManager.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
    (void)tx_mutex_create(&g_ScheduleManager.m_Mutex, "ScheduleManagerMutex", TX_NO_INHERIT);
    (void)tx_mutex_create(&g_Display.m_MessagesMutex, "MessagesMutex", TX_NO_INHERIT);
    (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
    (void)tx_semaphore_create(&s_input, "fuzz input", 0);
    (void)tx_thread_create(&s_linkThread, "Z40 link", &LinkThread, 0, s_aLinkStack, sizeof s_aLinkStack,
                           kLinkPriority, kLinkPriority, TX_NO_TIME_SLICE, TX_AUTO_START);
}

void StartKernel(void)
{
    TxHostStart(TxHostOptions(), &Define);   // virtual time, moved only by RunToEnd
    TxHostWaitIdle();
}

// Set-up once: a factory-new image with the CONFIG.XML start-up writes, then the kernel.
void SetUp(void)
{
    if (!s_image.MountNew()) {
        std::fprintf(stderr, "z40_stream_fuzz: cannot mount a flash image at %s\n", s_image.Path().c_str());
        std::abort();
    }
    monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    RtcSetSeconds(kFuzzTime);
    (void)g_ConfigFile.FromFile(nullptr);
    s_image.KeepAsBaseline();
    StartKernel();
    (void)std::atexit([] { TxHostStop(); });   // no kernel thread may outlive the process's statics
}

// Lets the link's thread run the input to its end, giving it virtual time while it waits.
void RunToEnd(void)
{
    for (ULONG nTicks = 0;; nTicks += kStepTicks) {
        TxHostWaitIdle();
        if (s_bDone)
            return;
        if (TxHostWaitHalted(0) >= 0) {   // the input ended the run: the controller restarts
            TxHostStop();
            StartKernel();
            return;
        }
        if (nTicks >= kMaxTicks) {
            std::fprintf(stderr, "z40_stream_fuzz: the stack has not finished its input after %lu ticks\n",
                         static_cast<unsigned long>(nTicks));
            std::abort();
        }
        TxHostAdvance(kStepTicks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool s_bSetUp = (SetUp(), true);
    (void)s_bSetUp;
    if (nSize < kPreambleBytes)
        return 0;
    s_pInput = pData;
    s_nInput = nSize;
    s_bDone = false;
    TxHostCallInInterrupt([](void*) { (void)tx_semaphore_put(&s_input); }, nullptr);
    RunToEnd();
    return 0;
}
