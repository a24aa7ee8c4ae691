// platform/monitor/tfs.h: the monitor's flash file system, host side: mounting the one flash
// image, compaction for the monitor's console, the listing time format, and what a mount found.
// The file services themselves (MonTfsAdd ... MonTfsChange) are declared in monitor.h.
//
// What the file system is:
//  - A flash area of kTfsFlashSize bytes kept in one host image file (factory-new when missing),
//    and a volatile area of kTfsVolatileSize bytes in RAM for names beginning "//SD/" and files
//    added with the flag letter v, cleared at every mount; its headers carry TFS_VOLATILE.
//  - Files are appended; deleting or replacing leaves dead space until a compaction
//    (TfsCompact, or MonTfsCtrl(TFS_DEFRAG, 0, 0)). A file that was being written when the
//    process died is absent at the next mount; every completed file is intact.
//  - A header from MonTfsStat or MonTfsNext, and the data behind it (TfsFileData), stay
//    readable after the file is deleted or replaced, until the next compaction or unmount; a
//    live file's header stays where it is across a compaction too. Dead files of the volatile
//    area are held only until they take as much host RAM as the area's size: then all go but
//    the one that died last (a walk that deletes as it goes still steps on from it).
//
// Calling context: the host program at boot and the tests mount and unmount (no file service
// running meanwhile); the rest, like the file services, from any context on the monitor's single
// CPU. Nothing here blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/monitor/mon_types.h"

class CFlashMedium;

constexpr uint32_t kTfsFlashSize = 14u * 1024u * 1024u;
constexpr uint32_t kTfsVolatileSize = 4u * 1024u * 1024u;

// Sizes of the two areas. A new image takes m_nFlashBytes; an existing image keeps the size it
// was made with. Tests use small areas to reach "full" quickly.
struct TfsGeometry {
    uint32_t m_nFlashBytes = kTfsFlashSize;
    uint32_t m_nVolatileBytes = kTfsVolatileSize;
};

// Mount results.
constexpr int kTfsMountOk = 0;
constexpr int kTfsMountCannotOpen = -1;    // the host file cannot be opened or created
constexpr int kTfsMountIoError = -2;       // reading or repairing the host file failed
constexpr int kTfsMountNotAnImage = -3;    // the file is no flash image; it was left untouched
constexpr int kTfsMountNoMemory = -4;      // the files do not fit in the host's memory
constexpr int kTfsMountBadGeometry = -5;   // an area too small to hold even the image's header

// How a mount may treat the image.
enum class ETfsAccess {
    kReadWrite,   // the monitor's: the repairs below go to the image file
    kReadOnly,    // a look (the flash tool's ls, cat): the image is read as if repaired, in memory
                  // only, and never written; every change is refused with TFSERR_RDONLY
};

// Receives a mount's notices (damage, repairs), one whole line at a time with its newline.
typedef void (*TfsNoticeFn)(const char* pLine);

struct TfsMountOptions {
    ETfsAccess m_eAccess = ETfsAccess::kReadWrite;
    TfsNoticeFn m_pfnNotice = nullptr;   // null: the monitor console, as the board's monitor says them
};

// What the last mount found besides the files it kept. Damage and repairs are also said as
// notices. Nothing that checks out is ever dropped. A read-only mount reports the same figures;
// its repairs stay in memory.
struct TfsMountReport {
    uint32_t m_nFilesKept = 0;            // live files
    uint32_t m_nDamagedRegions = 0;       // stretches that failed their checks, skipped (dead space)
    uint32_t m_nDamagedBytes = 0;
    uint32_t m_nTornTailBytes = 0;        // an incomplete last write (a crash, a cut image), dropped
    uint32_t m_nDuplicatesRetired = 0;    // older copies of a file a crash left live, marked dead
    bool m_bSuperblockRepaired = false;   // the image's first bytes were damaged and rewritten
};

// Mounts the image at pHostImagePath with the default geometry. A missing image is created
// factory-new; a read-only mount reads it as factory-new (no files) and creates nothing.
// Returns kTfsMountOk or one of the negative codes above; on failure nothing is mounted and the
// services act on an empty, read-only file system.
[[nodiscard]] int TfsMount(const char* pHostImagePath, const TfsMountOptions& options = TfsMountOptions{});
// The same on a medium of the caller's (borrowed until TfsUnmount) and with a chosen geometry.
[[nodiscard]] int TfsMountMedium(CFlashMedium* pMedium, const char* pImagePath, const TfsGeometry& geometry,
                                 const TfsMountOptions& options = TfsMountOptions{});
// Closes the image and forgets every file, header and descriptor. Safe when nothing is mounted.
void TfsUnmount(void);
// The text of a mount result, for messages ("no flash image", ...).
const char* TfsMountErrorText(int nResult);
const TfsMountReport& TfsLastMountReport(void);

// Compacts the flash: writes the live files into a new image and moves it over the old one, so
// a crash leaves the old image or the new, whole. Afterwards the dead space is 0 and headers of
// deleted files are gone. Returns TFS_OKAY, TFSERR_MEMFAIL (the host refused; the old image is
// still in use) or TFSERR_RDONLY (nothing mounted, or mounted read-only).
[[nodiscard]] int TfsCompact(void);

// A file's data as the monitor holds it: (const uint8_t*)pHdr + pHdr->hdrsize, TfsDataSize(pHdr)
// bytes (stored form: compressed for a TFS_CPRS file).
const uint8_t* TfsFileData(const TFILE* pHdr);

// Copies the named file's data as stored into *pData. Returns 1, or 0 when there is no such file.
int TfsCopyStoredFile(const char* pName, std::vector<uint8_t>* pData);

// Host RAM the file system holds for files, live and dead: each header with its data, as the
// blocks the headers point into take it (bookkeeping not counted).
uint64_t TfsHeldBytes(void);

// Writes a listing's time text for a time stamp into pBuffer (nSize bytes with the terminator):
// through the time-format callback of TFS_TIMEFUNCS when one is installed, else the seconds in
// decimal; empty for an unset stamp (0xFFFFFFFF) or a buffer too small.
void TfsFormatTime(uint32_t nSeconds, char* pBuffer, int nSize);
