// Types and values shared by the boot monitor and the firmware's monitor call library: the flash
// file header, flag bits and error codes, the command-table entry, the broken-down clock time,
// and the monitor's entry with its request numbers. Plain types only: this header is the
// boundary between the firmware and the monitor.
#pragma once
#include <cstdint>

// ---- Flash file system ----
constexpr int TFSNAMESIZE = 127;   // longest file name, without the terminator (names are flash names)
constexpr int TFSINFOSIZE = 31;    // longest description text

// File header flag bits (TFILE::flags). The flag letters of mon_tfsadd set them.
constexpr uint32_t TFS_EXEC = 0x00000001;      // 'e' start-up script
constexpr uint32_t TFS_BRUN = 0x00000002;      // 'b' run at boot
constexpr uint32_t TFS_QRYBRUN = 0x00000004;   // 'B' run at boot after a query
constexpr uint32_t TFS_COFF = 0x00000008;      // 'C'
constexpr uint32_t TFS_ELF = 0x00000010;       // 'E' executable image
constexpr uint32_t TFS_AOUT = 0x00000020;      // 'A'
constexpr uint32_t TFS_CPRS = 0x00000040;      // 'c' stored compressed; uncompressed size in rawsize
constexpr uint32_t TFS_IPMOD = 0x00000080;     // 'i' in-place modifiable
constexpr uint32_t TFS_UNREAD = 0x00000100;    // 'u' not readable by a user
constexpr uint32_t TFS_VOLATILE = 0x00200000;  // lives in the volatile "//SD/" area; gone at restart
constexpr uint32_t TFS_PROTECT = 0x00400000;   // 'p' protected (firmware image, CONFIG.XML)

// Status values of the flash calls (0 = success).
constexpr int TFS_OKAY = 0;
constexpr int TFSERR_NOFILE = -1;
constexpr int TFSERR_NOSLOT = -2;        // too many open files
constexpr int TFSERR_EOF = -3;
constexpr int TFSERR_BADARG = -4;
constexpr int TFSERR_BADCRC = -6;
constexpr int TFSERR_WRITEMAX = -9;      // in-place write past the file's end: nothing written
constexpr int TFSERR_RDONLY = -10;
constexpr int TFSERR_BADFD = -11;
constexpr int TFSERR_CORRUPT = -13;
constexpr int TFSERR_MEMFAIL = -14;
constexpr int TFSERR_NOTIPMOD = -16;     // in-place write to a file without 'i'
constexpr int TFSERR_FLASHFULL = -18;
constexpr int TFSERR_NAMETOOBIG = -20;
constexpr int TFSERR_NOTCPRS = -22;      // compression asked for without callbacks
constexpr int TFSERR_BADFLAG = -24;      // unknown flag letter

// mon_tfsopen modes.
constexpr long TFS_RDONLY = 0x10000;          // open for mon_tfsread; returns a descriptor
constexpr long TFS_COPY = 0x200000;           // copy the whole (uncompressed) data into the buffer
constexpr long TFS_COPY_COMPRESSED = 0xa00000;// copy the data in compressed form

// mon_tfsctrl requests.
constexpr int TFS_DEADSPACE = 3;       // reclaimable bytes
constexpr int TFS_DEFRAG = 4;          // compact the flash now
constexpr int TFS_AVAILSPACE = 10;     // bytes a new file can still take
constexpr int TFS_TIMEFUNCS = 11;      // a: time-stamp callback, b: time-format callback
constexpr int TFS_NUMFILES = 20;       // a: device name ("//SF/"): its file count
constexpr int TFS_VOLFREE = 21;        // free bytes of the volatile area
constexpr int TFS_VOLCOUNT = 22;       // volatile file count (low 16 bits)
constexpr int TFS_CPRSFUNCS = 23;      // a: decompress callback, b: compress callback

// Callbacks the firmware installs. Time stamp: seconds, local standard time, for a file being
// written. Time format: writes a listing's time text into the buffer and returns it.
typedef uint32_t (*TfsTimeStampFn)(void);
typedef char* (*TfsTimeFormatFn)(uint32_t nSeconds, char* pBuffer, int nSize);
// Streaming (de)compression, installed by the firmware and called by the monitor inside its file
// calls, one file's data at a time, in pieces:
//  - Each call takes the next piece and returns the bytes it wrote at pOut, or -1 on a failure
//    (its stream is then closed). The monitor moves pOut on by what the file's earlier calls
//    returned; one stream writes at most kTfsStreamRoom bytes from its first call's pOut.
//  - Compression: bFinish is nonzero on the last piece (an empty file gets that one call), which
//    ends the stream.
//  - Decompression: after the last piece the monitor calls once more with nInLen 0, the end of
//    the file. That call writes nothing, closes any stream still open and returns -1 when the
//    stream had not ended (the data was cut short), else 0; so each file starts a fresh stream.
typedef int (*TfsCompressFn)(const uint8_t* pIn, int nInLen, uint8_t* pOut, int bFinish);
typedef int (*TfsDecompressFn)(const uint8_t* pIn, int nInLen, uint8_t* pOut);
constexpr uint32_t kTfsStreamRoom = 2u * 1024u * 1024u;   // the firmware's transfer buffer

// A file header as mon_tfsstat and mon_tfsnext return it. It belongs to the monitor and stays
// readable after its file is deleted or replaced, until the next compaction. Read the data size
// through TfsDataSize, never from raw bytes.
struct tfshdr {
    uint16_t hdrsize;      // header length in the flash image; the data follows it there
    uint16_t hdrvrsn;
    uint32_t filsize;      // stored data size in bytes (the compressed size for TFS_CPRS files)
    uint32_t flags;        // TFS_ bits
    uint32_t modtime;      // seconds, local standard time, from the time-stamp callback
    uint32_t rawsize;      // header word 51: the uncompressed size of a TFS_CPRS file
    char name[TFSNAMESIZE + 1];
    char info[TFSINFOSIZE + 1];
};
typedef struct tfshdr TFILE;

// The one accessor of a header's data size, for every reader.
inline uint32_t TfsDataSize(const TFILE* pHdr) { return pHdr->filsize; }
// The size a reader gets from a TFS_COPY open: uncompressed for a compressed file.
inline uint32_t TfsUncompressedSize(const TFILE* pHdr)
{
    return (pHdr->flags & TFS_CPRS) ? pHdr->rawsize : pHdr->filsize;
}

// ---- Commands ----
constexpr int CMD_SUCCESS = 0;
constexpr int CMD_FAILURE = -1;
constexpr int CMD_PARAM_ERROR = -2;    // the interpreter then shows the usage line
constexpr int CMD_LINE_ERROR = -3;     // the line could not be split (too long, unbalanced quote)
constexpr int CMD_NOT_FOUND = -5;

// A command table entry; a table ends with a null name. Help lines: [0] description, [1] usage.
struct monCommand {
    const char* name;
    int (*func)(int argc, char* argv[]);
    const char** helptxt;
};

// ---- Clock ----
// Broken-down time of the real-time clock: local standard time, fields as in C's struct tm.
struct MonTm {
    int tm_sec;     // 0..59
    int tm_min;     // 0..59
    int tm_hour;    // 0..23
    int tm_mday;    // 1..31
    int tm_mon;     // 0..11
    int tm_year;    // years since 1900
    int tm_wday;    // 0 Sunday .. 6
    int tm_yday;    // 0..365
    int tm_isdst;
};

// ---- Service table ----
// Request numbers that fetch each service's entry point from the monitor's entry.
enum EMonRequest : int {
    kReqPutchar = 1, kReqGetchar = 2, kReqGotachar = 3, kReqPrintf = 5, kReqRestart = 8,
    kReqGetenv = 9, kReqSetenv = 10, kReqTfsAdd = 12, kReqTfsUnlink = 13, kReqTfsNext = 15,
    kReqTfsStat = 16, kReqTfsRead = 17, kReqTfsOpen = 19, kReqTfsClose = 20, kReqTfsIpmod = 23,
    kReqTfsCtrl = 24, kReqAddCommand = 25, kReqDoCommand = 26, kReqPioSet = 31, kReqPioClr = 32,
    kReqAppExit = 35, kReqVersion = 49, kReqGetTime = 50, kReqSetTime = 51, kReqComInit = 53,
    kReqAddress = 54, kReqWatchdog = 55, kReqProgEpld = 56, kReqGetTemp = 57, kReqSetDcr = 60,
    kReqGetDcr = 61, kReqEnaWatchdog = 62, kReqKorVersion = 63, kReqEnads = 64,
    kReqReadnWriteCS3 = 65, kReqCanInit = 67, kReqCanTx = 68, kReqCanRx = 69, kReqTfsChange = 70,
    kReqGetCS3ptr = 71, kReqWatchdog2 = 72,
};
constexpr int kMonLastRequest = 72;

// The monitor's entry: request number and three word arguments. The firmware finds it where the
// board keeps it, in the word at 0xFFFFFFF4 of the boot flash; the host's stand-in for that word
// is MonitorEntryFromBootFlash, and the firmware passes what it returns to monConnect.
typedef long (*MonitorEntryFn)(long, long, long, long);
MonitorEntryFn MonitorEntryFromBootFlash(void);

// ---- Console ----
// mon_com request 300: install (or, with a null function, remove) a console output hook, which
// then receives every character the console writes.
constexpr int MON_COM_CONSOLE_HOOK = 300;
typedef int (*MonPutcharHook)(int c);
