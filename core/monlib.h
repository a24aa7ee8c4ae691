// The firmware's boot-monitor call library: one connection call that fetches the monitor's table
// of service entry points, and one wrapper per service. Every wrapper but the two watchdog kicks
// takes the lock pair given to monConnect around the call; in interrupt context the RTOS refuses
// the lock without blocking, so interrupt handlers' calls run without it. Nothing else in the
// firmware calls the monitor.
//
// Calling context: any thread; interrupt handlers only for the DCR, chip-select-3 and watchdog
// calls. Blocking: mon_getchar waits for a character; flash calls can take long (the watchdog is
// disabled around long ones by the callers).
#pragma once
#include <cstdint>
#include <type_traits>
#include "platform/monitor/mon_types.h"

// The monitor's generic request function: request number and three word arguments.
typedef long (*MonEntryFn)(long nRequest, long nArg1, long nArg2, long nArg3);

// Stores the lock pair (either may be null) and, for a non-null entry, fetches the service table
// by asking the entry for requests 1 to 72. A wrapper called before the table is fetched returns
// -1 (or null) without calling anything.
void monConnect(MonEntryFn pfnEntry, void (*pfnLock)(void), void (*pfnUnlock)(void));
// A generic request through the entry itself, locked (MON_COM_CONSOLE_HOOK among them).
long mon_com(long nRequest, long nArg1, long nArg2, long nArg3);

// Console.
int mon_putchar(char c);
int mon_getchar(void);                 // waits for a character
int mon_gotachar(void);                // 1 when a character waits
int mon_printf_values(const char* pFormat, int nValues, const intptr_t* pValues);
// A format and at most 12 integer, character or pointer values (as the monitor's printf takes
// them); returns the characters written, or -1 when the format asks for more values than given.
template <typename... Args>
int mon_printf(const char* pFormat, Args... args)
{
    static_assert(sizeof...(Args) <= 12, "mon_printf takes a format and at most 12 values");
    static_assert(((std::is_integral<Args>::value || std::is_pointer<Args>::value ||
                    std::is_enum<Args>::value) && ...),
                  "mon_printf values are integers, characters or pointers");
    const intptr_t aValues[sizeof...(Args) + 1] = {(intptr_t)args..., 0};
    return mon_printf_values(pFormat, int(sizeof...(Args)), aValues);
}

// Commands.
int mon_addcommand(const monCommand* pTable);       // 0, or -1 when the command space is full
int mon_docommand(const char* pLine, int nVerbose); // the command's result, CMD_NOT_FOUND, ...

// Restart and exit: neither returns.
void mon_restart(int nReason);    // 1 after a bootloader install and auto reboot, 0 otherwise
void mon_appexit(int nCode);

// Environment.
char* mon_getenv(const char* pName);                    // null when unset
int mon_setenv(const char* pName, const char* pValue);  // a null or empty value unsets; 0 = done

// Flash files. Each returns TFS_OKAY (0) or a TFSERR_ code unless it says otherwise.
int mon_tfsadd(const char* pName, const char* pInfo, const char* pFlags, const uint8_t* pData, int nSize);
int mon_tfsunlink(const char* pName);
TFILE* mon_tfsnext(TFILE* pPrevious);      // null gives the first header; null after the last
TFILE* mon_tfsstat(const char* pName);     // null when there is no such file
int mon_tfsread(int nFd, char* pBuffer, int nCount);   // bytes read, TFSERR_EOF at the end
int mon_tfsopen(const char* pName, long nMode, char* pBuffer);  // a descriptor for TFS_RDONLY,
                                                                // else the bytes copied
int mon_tfsclose(int nFd, char* pInfo);
int mon_tfsipmod(const char* pName, const char* pData, int nOffset, int nSize);  // nOffset -1 appends
long mon_tfsctrl(int nRequest, long nArg1, long nArg2);
int mon_tfschange(int nClient);   // 1 when the flash changed since this client's last query

// Watchdog: the kicks take no lock.
void mon_watchdog(void);
void mon_watchdog2(void);          // from interrupt context
int mon_enawatchdog(int nEnable);  // 0 disables, else enables

// Real-time clock (local standard time).
int mon_gettime(MonTm* pTime);
int mon_settime(const MonTm* pTime);
int mon_enads(int nEnable);

// CAN.
int mon_caninit(int nController, int nBitRate, int nQueueLength, void* pWorkArea);
int mon_cantx(uint32_t nId, int bExtended, int nLength, const uint8_t* pFrame);
int mon_canrx(uint32_t* pId, int* pExtended, int* pLength, uint8_t* pFrame);  // 1 a frame, 0 none

// FPGA and board.
int mon_progepld(const char* pLogicFile);     // 0 when the FPGA was programmed
int mon_address(void);                        // the address switch, 0..255
int mon_gettemp(void);                        // board temperature
int mon_pioset(int nPort, int nBit);
int mon_pioclr(int nPort, int nBit);
uint32_t mon_getdcr(uint32_t nDcr);
void mon_setdcr(uint32_t nDcr, uint32_t nValue);
uint32_t mon_readnwriteCS3(int bRead, uint32_t nValue);  // read: returns the latch; write: sets it
volatile uint16_t* mon_getCS3ptr(void);       // the monitor's copy of the 16-bit latch
int mon_cominit(int nPort, long nBaud, int nDataBits, int nFlags);

// Versions.
char* mon_version(void);     // begins with the build date "Mmm dd yyyy"
int mon_korversion(void);
