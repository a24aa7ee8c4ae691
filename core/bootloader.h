// Installation of the bootloader image, and the flash file system's streaming compression
// callbacks (registered together at start-up). The FPGA logic images are the display's own.
#pragma once
#include <cstdint>

// Registers the callbacks; writes the bootloader "QN40114.BIN" when the boot monitor was built
// before 8 September 2006, else gives the firmware image and CONFIG.XML their protect flag.
// Returns 1 when it wrote the bootloader (the caller then restarts the controller), else 0.
int program_bootloader(void);

// The flash file system's callbacks, as their contract in mon_types.h says: each call takes the
// next input piece and returns the bytes it wrote at pOut, or -1 on a failure, which closes the
// stream; a stream stays open between calls until it ends. The decompressor's call with no input
// ends the file: it closes a stream still open and returns -1 for it (the data was cut short).
// The monitor calls them inside its file calls, which "MicromonitorMutex" serialises, so one
// stream of each is enough.
int tfs_compress_callback(const uint8_t* pIn, int nInLen, uint8_t* pOut, int bFinish);
int tfs_decompress_callback(const uint8_t* pIn, int nInLen, uint8_t* pOut);

// The total output of the last stream either callback finished.
extern uint32_t gdwCmprSize;

// The monitor's build date as a day count ((year - 2000) x 365 + 31 x (month - 1) + day) from its
// version text "Mmm dd yyyy ...", or -1 when the text does not begin with a month name.
int MonitorBuildDayCount(const char* pVersion);
