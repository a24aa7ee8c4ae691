// The firmware's entry, the RTOS application hook that brings the controller up in its fixed
// order, and the start-up helpers (monitor lock pair, flash time callbacks, factory reset).
#include <cstring>

#include "comm/Z40SerialStack.h"
#include "comm/Z40TcpStack.h"
#include "core/MonitorCommands.h"
#include "core/SystemFile.h"
#include "core/bootloader.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "core/timer_system.h"
#include "peripherals/SCALDATE.h"
#include "platform/base/text_field.h"
#include "platform/monitor/mon_types.h"

uint32_t g_ExternalTimeStamp = 0;

namespace {

constexpr ULONG kBytePoolSize = 0x100000;
constexpr int kWatchdogEnable = 255;
constexpr char kNewFlashMacPrefix[] = "02:7B:4F:05";
constexpr int kFactoryResetSwitch = 254;
constexpr int kLogReset = 1;

// Defragment-screen thresholds of the flash check.
constexpr long kLowAvailableSpace = 2000000;
constexpr long kHighDeadSpace = 500000;
constexpr long kTooManyFiles = 1000;

constexpr int kTimeFormatMinSize = 18;
constexpr uint32_t kUnsetTimeStamp = 0xFFFFFFFFu;

// Writes a text to the console without a line end.
void PutText(const char* pText)
{
    while (*pText)
        mon_putchar(*pText++);
}

// Writes nValue as exactly nCount decimal digits, zero-padded.
void PutDigits(char* p, uint32_t nValue, int nCount)
{
    for (int i = nCount - 1; i >= 0; --i, nValue /= 10)
        p[i] = char('0' + nValue % 10);
}

// The protocol stacks the port table binds, one per role (a role left null binds nothing).
void AttachCommStacks(void)
{
    CCommStacks stacks;
    stacks.m_pZ40Serial = &g_Z40SerialStack;
    stacks.m_pZ40Tcp = &g_Z40TcpStack;
    g_Comm.AttachStacks(stacks);
}

void Dot(void)
{
    mon_putchar('.');
    mon_watchdog();
}

void PrintFlashBanner(void)
{
    // An unset MAC address reads as empty: the "Old Flash" message, with nothing to show.
    const char* pMac = mon_getenv("ETHERADD");
    if (pMac == nullptr)
        pMac = "";
    if (std::strncmp(pMac, kNewFlashMacPrefix, sizeof kNewFlashMacPrefix - 1) == 0)
        mon_printf("New Flash Detected. MAC(%s)\n", pMac);
    else
        mon_printf("Old Flash Detected. MAC(%s)\n", pMac);
}

void CopyGeometryToStatus(void)
{
    const CConfig& src = g_ConfigFile.m_Config;
    CConfig& dst = g_StatusFile.m_Config;
    dst.m_nRows = src.m_nRows;
    dst.m_nColumns = src.m_nColumns;
    dst.m_nColourKind = src.m_nColourKind;
    dst.m_nBitsPerPixel = src.m_nBitsPerPixel;
    std::memcpy(dst.m_szDescription, src.m_szDescription, sizeof dst.m_szDescription);
    dst.m_nGamma = src.m_nGamma;
    dst.m_nModuleRows = src.m_nModuleRows;
    dst.m_nModuleColumns = src.m_nModuleColumns;
}

// The boot screens are skipped when the FPGA already holds the configured size, unless the
// configuration chose standby or a test pattern.
void SkipBootScreensWhenSetUp(void)
{
    const CConfig& cfg = g_ConfigFile.m_Config;
    const uint8_t nMode = g_Display.GetMode();
    if (g_Display.m_Driver.GetFpgaColumns() == cfg.m_nColumns &&
        g_Display.m_Driver.GetFpgaRows() == cfg.m_nRows && nMode != STANDBY && nMode != TEST_PATTERN)
        g_Display.SetMode(NORMAL, 0);
}

}  // namespace

void monLock(void) { (void)tx_mutex_get(&MicromonitorMutex, TX_WAIT_FOREVER); }
void monUnlock(void) { (void)tx_mutex_put(&MicromonitorMutex); }

int TfsAddStamped(uint32_t nTimeStamp, const char* pName, const char* pInfo, const char* pFlags,
                  const uint8_t* pData, int nSize)
{
    monLock();
    g_ExternalTimeStamp = nTimeStamp;
    const int nResult = mon_tfsadd(pName, pInfo, pFlags, pData, nSize);
    g_ExternalTimeStamp = 0;   // a failed add must not leave the stamp for the next file
    monUnlock();
    return nResult;
}

uint32_t tfs_timestamp_callback(void)
{
    if (g_ExternalTimeStamp != 0) {
        const uint32_t nStamp = g_ExternalTimeStamp;
        g_ExternalTimeStamp = 0;
        return nStamp;
    }
    return g_Peripheral.m_Clock.GetLocalTime(false);
}

char* tfs_time_format_callback(uint32_t nSeconds, char* pBuffer, int nSize)
{
    if (pBuffer == nullptr || nSize <= 0)
        return pBuffer;
    pBuffer[0] = '\0';
    if (nSize < kTimeFormatMinSize || nSeconds == kUnsetTimeStamp)
        return pBuffer;
    uint32_t nYear = 0, nMonth = 0, nDay = 0;
    (void)scalar_to_ymd(kScalar1970 + nSeconds / 86400u, &nYear, &nMonth, &nDay);
    const uint32_t nSecondOfDay = nSeconds % 86400u;
    const unsigned nHour = nSecondOfDay / 3600u, nMinute = nSecondOfDay / 60u % 60u;
    // 17 characters and the terminator: "mm/dd/yyyy hh:mm\n".
    PutDigits(&pBuffer[0], nMonth, 2);
    pBuffer[2] = '/';
    PutDigits(&pBuffer[3], nDay, 2);
    pBuffer[5] = '/';
    PutDigits(&pBuffer[6], nYear, 4);
    pBuffer[10] = ' ';
    PutDigits(&pBuffer[11], nHour, 2);
    pBuffer[13] = ':';
    PutDigits(&pBuffer[14], nMinute, 2);
    pBuffer[16] = '\n';
    pBuffer[17] = '\0';
    return pBuffer;
}

void CleanTFS(void)
{
    // Collect first, delete after: deleting while walking would step from a dead header.
    static char s_aNames[kTooManyFiles * 4][TFSNAMESIZE + 1];
    constexpr int kMaxNames = int(sizeof s_aNames / sizeof s_aNames[0]);
    for (;;) {
        int nCount = 0;
        bool bMore = false;
        for (TFILE* pHdr = mon_tfsnext(nullptr); pHdr != nullptr; pHdr = mon_tfsnext(pHdr)) {
            if (std::strcmp(pHdr->name, kFirmwareImageName) == 0)
                continue;
            if (nCount == kMaxNames) {
                bMore = true;
                break;
            }
            (void)CopyTextField(s_aNames[nCount], pHdr->name);
            ++nCount;
        }
        for (int i = 0; i < nCount; ++i)
            (void)mon_tfsunlink(s_aNames[i]);
        if (!bMore)
            return;
    }
}

int FlashNeedsDefragment(long (*pfnCtrl)(int nRequest, long nArg1, long nArg2))
{
    static const char kFlashDevice[] = "//SF/";
    const long nAvailable = pfnCtrl(TFS_AVAILSPACE, 0, 0);
    if (nAvailable < kLowAvailableSpace && pfnCtrl(TFS_DEADSPACE, 0, 0) > kHighDeadSpace)
        return 1;
    return pfnCtrl(TFS_NUMFILES, reinterpret_cast<long>(kFlashDevice), 0) > kTooManyFiles;
}

VOID tx_application_define(VOID* first_unused_memory)
{
    CSystemFile systemFile;
    // The memory pool and the monitor first: every later step prints, reads flash or logs.
    (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", first_unused_memory, kBytePoolSize);
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    monConnect(MonitorEntryFromBootFlash(), monLock, monUnlock);
    (void)mon_addcommand(J4MonitorCommands);
    mon_enawatchdog(kWatchdogEnable);
    PrintFlashBanner();

    // The locks of the shared stores, before any thread can take one.
    (void)tx_mutex_create(&g_PlaylistManager.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
    (void)tx_mutex_create(&g_ScheduleManager.m_Mutex, "ScheduleManagerMutex", TX_NO_INHERIT);
    (void)tx_mutex_create(&g_Display.m_MessagesMutex, "MessagesMutex", TX_NO_INHERIT);
    // The event log and the parse buffer are written by several threads: each gets a lock too.
    (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);

    // The bootloader check, with the watchdog off: an old monitor gets the bootloader written
    // (longer than a watchdog period) and the controller restarts on it.
    mon_enawatchdog(0);
    if (program_bootloader()) {
        mon_restart(1);
        return;
    }
    mon_enawatchdog(kWatchdogEnable);

    // Files written from now on carry the firmware's clock.
    (void)mon_tfsctrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&tfs_timestamp_callback),
                      reinterpret_cast<long>(&tfs_time_format_callback));
    mon_watchdog();
    PutText("Executing QN40110.EXE...");
    scheduler = timer_scheduler_tx_rtos::build();

    // The factory reset answers to the hardware switch alone: a software address set by a peer
    // must not be able to wipe the flash.
    if (g_Peripheral.m_Address.GetSwitch() == kFactoryResetSwitch) {
        mon_printf("Address 0x%X - reset controller to factory state\n", g_Peripheral.m_Address.GetSwitch());
        CleanTFS();
        (void)g_ConfigFile.ToFile(nullptr, 0);
    }

    // The stored settings, each followed by a progress dot: configuration, system state (which
    // starts the saved schedule), the sign's geometry for the status report, the playlist.
    (void)g_ConfigFile.FromFile(nullptr);
    Dot();
    (void)systemFile.FromFile(nullptr);
    Dot();
    CopyGeometryToStatus();
    Dot();
    (void)g_PlaylistManager.FromFile(nullptr);
    Dot();
    SkipBootScreensWhenSetUp();

    // The flash check walks every file header, with the watchdog off; a crowded flash shows
    // the defragment screen.
    mon_enawatchdog(0);
    if (FlashNeedsDefragment(&mon_tfsctrl))
        g_Display.SetMode(DEFRAG, 0);
    mon_enawatchdog(kWatchdogEnable);
    // The restart goes into the event log.
    (void)g_Log.AddEntry(kLogReset, "RESET");
    Dot();

    // The devices and the threads that serve them: peripherals, display, ports, schedule.
    (void)g_Peripheral.Init();
    Dot();
    const CConfig& cfg = g_ConfigFile.m_Config;
    (void)g_Display.Initialize(gbyDisplayDmaStaging, cfg.m_nRows, cfg.m_nColumns, cfg.m_nBitsPerPixel,
                               cfg.m_nGamma);
    Dot();
    AttachCommStacks();
    (void)g_Comm.Initialize();
    Dot();
    (void)g_ScheduleManager.Initialize();
    Dot();
    // The progress line ends.
    mon_putchar('\r');
    mon_putchar('\n');
}

int FirmwareMain(void)
{
    tx_kernel_enter();
}
