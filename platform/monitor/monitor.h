// The boot monitor's services, as the monitor's entry hands them out (request numbers in
// monitor_entry.cpp). The firmware reaches them only through core/monlib.h; tests and the host
// program may call them directly. Each family lives in its own file: tfs (flash files), console
// and interpreter, environment, watchdog and restart, clock, CAN, board.
//
// Calling context: as the firmware's wrappers say. The services take no firmware lock; the
// monitor's own state is guarded by the single CPU (and, for host I/O, by the pump's hand-off).
#pragma once
#include <cstdint>
#include "platform/monitor/mon_types.h"

// The entry function: requests 1..72 store the service pointer for that request into the slot at
// nArg1 (a pointer-sized word) and return 0, or -1 for a request with no service; 300 installs
// the console output hook nArg1 (null removes it). Other requests return -1.
// MonitorEntryFromBootFlash (mon_types.h) returns its address.
long MonitorEntry(long nRequest, long nArg1, long nArg2, long nArg3);

// ---- console (console.cpp) ----
int MonPutchar(char c);
int MonGetchar(void);
int MonGotachar(void);
int MonPrintfValues(const char* pFormat, int nValues, const intptr_t* pValues);
int MonAddCommand(const monCommand* pTable);
int MonDoCommand(const char* pLine, int nVerbose);
long MonSetConsoleHook(MonPutcharHook pfnHook);

// ---- environment (environment.cpp) ----
char* MonGetenv(const char* pName);
int MonSetenv(const char* pName, const char* pValue);

// ---- flash files (tfs.cpp) ----
int MonTfsAdd(const char* pName, const char* pInfo, const char* pFlags, const uint8_t* pData, int nSize);
int MonTfsUnlink(const char* pName);
TFILE* MonTfsNext(TFILE* pPrevious);
TFILE* MonTfsStat(const char* pName);
int MonTfsRead(int nFd, char* pBuffer, int nCount);
int MonTfsOpen(const char* pName, long nMode, char* pBuffer);
int MonTfsClose(int nFd, char* pInfo);
int MonTfsIpmod(const char* pName, const char* pData, int nOffset, int nSize);
long MonTfsCtrl(int nRequest, long nArg1, long nArg2);
int MonTfsChange(int nClient);

// ---- watchdog and restart (watchdog.cpp, restart.cpp) ----
void MonWatchdog(void);
void MonWatchdog2(void);
int MonEnaWatchdog(int nEnable);
void MonRestart(int nReason);
void MonAppExit(int nCode);

// ---- clock (rtc.cpp) ----
int MonGetTime(MonTm* pTime);
int MonSetTime(const MonTm* pTime);
int MonEnads(int nEnable);

// ---- CAN (can_bus.cpp) ----
int MonCanInit(int nController, int nBitRate, int nQueueLength, void* pWorkArea);
int MonCanTx(uint32_t nId, int bExtended, int nLength, const uint8_t* pFrame);
int MonCanRx(uint32_t* pId, int* pExtended, int* pLength, uint8_t* pFrame);

// ---- board (board_services.cpp) ----
int MonProgEpld(const char* pLogicFile);
int MonAddress(void);
int MonGetTemp(void);
int MonPioSet(int nPort, int nBit);
int MonPioClr(int nPort, int nBit);
uint32_t MonGetDcr(uint32_t nDcr);
void MonSetDcr(uint32_t nDcr, uint32_t nValue);
uint32_t MonReadnWriteCS3(int bRead, uint32_t nValue);
volatile uint16_t* MonGetCS3ptr(void);
int MonComInit(int nPort, long nBaud, int nDataBits, int nFlags);
int MonComSetBaud(int nPort, long nBaud);   // the rate only (the "idev -dN baud R" command)

// ---- versions (versions.cpp) ----
char* MonVersion(void);
int MonKorVersion(void);
