// Start-up: the firmware's program entry, the RTOS application hook and the pieces of start-up
// other code and tests reach: the monitor lock pair, the flash time callbacks, the factory reset
// and the flash check that chooses the defragment screen.
#pragma once
#include <cstdint>

// The firmware's program entry: enters the RTOS kernel, which never returns.
int FirmwareMain(void);

// "MicromonitorMutex": get (waiting forever) / put. Handed to monConnect.
void monLock(void);
void monUnlock(void);

// One-shot time stamp (local standard seconds) for the next flash file written; 0 = none.
extern uint32_t g_ExternalTimeStamp;
// Stores a file stamped with nTimeStamp: sets g_ExternalTimeStamp and adds the file under the
// monitor lock, so no other thread's write can take the stamp. Returns mon_tfsadd's result.
int TfsAddStamped(uint32_t nTimeStamp, const char* pName, const char* pInfo, const char* pFlags,
                  const uint8_t* pData, int nSize);

// Flash file-system callbacks (the monitor calls them).
uint32_t tfs_timestamp_callback(void);
char* tfs_time_format_callback(uint32_t nSeconds, char* pBuffer, int nSize);

// Deletes every flash file except the firmware image.
void CleanTFS(void);

// The flash check of start-up and of the daily job: 1 when the defragment screen is due (little
// available and much dead space, or too many files on "//SF/"). pfnCtrl is mon_tfsctrl.
int FlashNeedsDefragment(long (*pfnCtrl)(int nRequest, long nArg1, long nArg2));

constexpr char kFirmwareImageName[] = "QN40110.EXE";
