// The boot-monitor call library: the service table fetched from the monitor's entry, and one
// wrapper per service that calls it between the lock pair given at connection.
#include "core/monlib.h"

namespace {


// Every service is stored under this one placeholder signature and cast back to its real one just
// before the call. The compiler cannot check that cast, so a wrapper's argument and return types
// must match the service behind its request number.
typedef void (*MonService)(void);

MonEntryFn s_pfnEntry = nullptr;
void (*s_pfnLock)(void) = nullptr;
void (*s_pfnUnlock)(void) = nullptr;
// Indexed directly by request number, so slot 0 stays unused. A null slot means the service was
// not fetched, and each wrapper tests for that before calling.
MonService s_aService[kMonLastRequest + 1] = {};

// Calls service nRequest with the lock held, or returns fallback when the table lacks it.
template <typename R, typename... A>
R CallLocked(int nRequest, R fallback, A... args)
{
    // The called signature is built from the types of the arguments passed in: mon_putchar calls
    // through int (*)(char). Changing a wrapper's parameter type therefore changes how the monitor
    // is called.
    auto pfn = reinterpret_cast<R (*)(A...)>(s_aService[nRequest]);
    if (pfn == nullptr)
        return fallback;
    // Lock and unlock are tested separately because monConnect accepts null for either one.
    if (s_pfnLock)
        s_pfnLock();
    // The lock covers only the call itself. When the result is a pointer, as with mon_tfsstat, the
    // caller reads what it points to after the unlock.
    R result = pfn(args...);
    if (s_pfnUnlock)
        s_pfnUnlock();
    return result;
}

// A void result cannot be kept in a local across the unlock as CallLocked does, hence this second
// template. There is no fallback either: a service absent from the table is skipped and the caller
// gets no sign of it.
template <typename... A>
void CallLockedVoid(int nRequest, A... args)
{
    auto pfn = reinterpret_cast<void (*)(A...)>(s_aService[nRequest]);
    if (pfn == nullptr)
        return;
    if (s_pfnLock)
        s_pfnLock();
    pfn(args...);
    if (s_pfnUnlock)
        s_pfnUnlock();
}

// The kicks never touch the lock: a kick must not wait behind a long flash operation.
void CallUnlocked(int nRequest)
{
    auto pfn = reinterpret_cast<void (*)(void)>(s_aService[nRequest]);
    if (pfn != nullptr)
        pfn();
}

}  // namespace

void monConnect(MonEntryFn pfnEntry, void (*pfnLock)(void), void (*pfnUnlock)(void))
{
    // The pair is stored before the entry is tested, so a null entry still replaces the locks
    // while the entry and table keep their earlier values.
    s_pfnLock = pfnLock;
    s_pfnUnlock = pfnUnlock;
    if (pfnEntry == nullptr)
        return;
    s_pfnEntry = pfnEntry;
    // Request n is given the address of slot n, where the entry leaves the service's address. The
    // result is ignored: a slot the entry does not fill keeps its old value, which is null on a
    // first connection. These calls run without the lock.
    for (int nRequest = 1; nRequest <= kMonLastRequest; ++nRequest)
        (void)pfnEntry(nRequest, reinterpret_cast<long>(&s_aService[nRequest]), 0, 0);
}

// Goes through the entry instead of the table, so it depends only on monConnect having received a
// non-null entry.
long mon_com(long nRequest, long nArg1, long nArg2, long nArg3)
{
    if (s_pfnEntry == nullptr)
        return -1;
    if (s_pfnLock)
        s_pfnLock();
    long nResult = s_pfnEntry(nRequest, nArg1, nArg2, nArg3);
    if (s_pfnUnlock)
        s_pfnUnlock();
    return nResult;
}

int mon_putchar(char c) { return CallLocked<int>(kReqPutchar, -1, c); }
int mon_getchar(void) { return CallLocked<int>(kReqGetchar, -1); }
// The fallback is 0, not -1, because a nonzero value would pass a plain truth test as a waiting
// character.
int mon_gotachar(void) { return CallLocked<int>(kReqGotachar, 0); }
int mon_printf_values(const char* pFormat, int nValues, const intptr_t* pValues)
{
    return CallLocked<int>(kReqPrintf, -1, pFormat, nValues, pValues);
}

int mon_addcommand(const monCommand* pTable) { return CallLocked<int>(kReqAddCommand, -1, pTable); }
int mon_docommand(const char* pLine, int nVerbose)
{
    // An absent service looks to the caller just like an unknown command.
    return CallLocked<int>(kReqDoCommand, CMD_NOT_FOUND, pLine, nVerbose);
}

void mon_restart(int nReason) { CallLockedVoid(kReqRestart, nReason); }
void mon_appexit(int nCode) { CallLockedVoid(kReqAppExit, nCode); }

char* mon_getenv(const char* pName) { return CallLocked<char*>(kReqGetenv, nullptr, pName); }
int mon_setenv(const char* pName, const char* pValue)
{
    return CallLocked<int>(kReqSetenv, -1, pName, pValue);
}

int mon_tfsadd(const char* pName, const char* pInfo, const char* pFlags, const uint8_t* pData, int nSize)
{
    return CallLocked<int>(kReqTfsAdd, TFSERR_BADARG, pName, pInfo, pFlags, pData, nSize);
}
int mon_tfsunlink(const char* pName) { return CallLocked<int>(kReqTfsUnlink, TFSERR_NOFILE, pName); }
// The lock is taken for each step, not for a whole walk, so another thread may change the files
// between two calls. The null fallback ends a walk at once.
TFILE* mon_tfsnext(TFILE* pPrevious) { return CallLocked<TFILE*>(kReqTfsNext, nullptr, pPrevious); }
TFILE* mon_tfsstat(const char* pName) { return CallLocked<TFILE*>(kReqTfsStat, nullptr, pName); }
int mon_tfsread(int nFd, char* pBuffer, int nCount)
{
    return CallLocked<int>(kReqTfsRead, TFSERR_BADFD, nFd, pBuffer, nCount);
}
int mon_tfsopen(const char* pName, long nMode, char* pBuffer)
{
    return CallLocked<int>(kReqTfsOpen, TFSERR_NOFILE, pName, nMode, pBuffer);
}
int mon_tfsclose(int nFd, char* pInfo) { return CallLocked<int>(kReqTfsClose, TFSERR_BADFD, nFd, pInfo); }
int mon_tfsipmod(const char* pName, const char* pData, int nOffset, int nSize)
{
    return CallLocked<int>(kReqTfsIpmod, TFSERR_NOFILE, pName, pData, nOffset, nSize);
}
long mon_tfsctrl(int nRequest, long nArg1, long nArg2)
{
    return CallLocked<long>(kReqTfsCtrl, long(TFSERR_BADARG), nRequest, nArg1, nArg2);
}
int mon_tfschange(int nClient) { return CallLocked<int>(kReqTfsChange, 0, nClient); }

// Both kicks do nothing until monConnect has filled their slots.
void mon_watchdog(void) { CallUnlocked(kReqWatchdog); }
void mon_watchdog2(void) { CallUnlocked(kReqWatchdog2); }
int mon_enawatchdog(int nEnable) { return CallLocked<int>(kReqEnaWatchdog, -1, nEnable); }

int mon_gettime(MonTm* pTime) { return CallLocked<int>(kReqGetTime, -1, pTime); }
int mon_settime(const MonTm* pTime) { return CallLocked<int>(kReqSetTime, -1, pTime); }
int mon_enads(int nEnable) { return CallLocked<int>(kReqEnads, -1, nEnable); }

int mon_caninit(int nController, int nBitRate, int nQueueLength, void* pWorkArea)
{
    return CallLocked<int>(kReqCanInit, -1, nController, nBitRate, nQueueLength, pWorkArea);
}
int mon_cantx(uint32_t nId, int bExtended, int nLength, const uint8_t* pFrame)
{
    return CallLocked<int>(kReqCanTx, -1, nId, bExtended, nLength, pFrame);
}
int mon_canrx(uint32_t* pId, int* pExtended, int* pLength, uint8_t* pFrame)
{
    // A fallback of 0 reads as "no frame", so a loop that drains the queue stops, and the output
    // arguments are left untouched.
    return CallLocked<int>(kReqCanRx, 0, pId, pExtended, pLength, pFrame);
}

int mon_progepld(const char* pLogicFile) { return CallLocked<int>(kReqProgEpld, -1, pLogicFile); }
// 0 is also a valid switch setting, so the result alone does not show whether the service was
// there.
int mon_address(void) { return CallLocked<int>(kReqAddress, 0); }
int mon_gettemp(void) { return CallLocked<int>(kReqGetTemp, 0); }
int mon_pioset(int nPort, int nBit) { return CallLocked<int>(kReqPioSet, -1, nPort, nBit); }
int mon_pioclr(int nPort, int nBit) { return CallLocked<int>(kReqPioClr, -1, nPort, nBit); }
uint32_t mon_getdcr(uint32_t nDcr) { return CallLocked<uint32_t>(kReqGetDcr, 0xFFFFFFFFu, nDcr); }
void mon_setdcr(uint32_t nDcr, uint32_t nValue) { CallLockedVoid(kReqSetDcr, nDcr, nValue); }
uint32_t mon_readnwriteCS3(int bRead, uint32_t nValue)
{
    return CallLocked<uint32_t>(kReqReadnWriteCS3, 0, bRead, nValue);
}
volatile uint16_t* mon_getCS3ptr(void) { return CallLocked<volatile uint16_t*>(kReqGetCS3ptr, nullptr); }
int mon_cominit(int nPort, long nBaud, int nDataBits, int nFlags)
{
    return CallLocked<int>(kReqComInit, -1, nPort, nBaud, nDataBits, nFlags);
}

char* mon_version(void) { return CallLocked<char*>(kReqVersion, nullptr); }
int mon_korversion(void) { return CallLocked<int>(kReqKorVersion, 0); }
