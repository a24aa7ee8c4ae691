// platform/monitor/tfs.cpp: the flash file services that write and manage files (MonTfsAdd,
// MonTfsUnlink, MonTfsNext, MonTfsStat, MonTfsIpmod, MonTfsCtrl, MonTfsChange), mounting, and
// the mount's report on the console. They check every argument here and leave the records to
// the store (tfs_store.h); reading through opens and descriptors is tfs_open.cpp's.
#include "platform/monitor/tfs.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/monitor/flash_image.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs_internal.h"
#include "platform/monitor/tfs_store.h"

// Checks the arguments of the file services and passes accepted calls to g_TfsStore, which owns
// the records. Calls that take a name go through TfsCheckName and then the store's lookup. The
// installed callbacks and the per-client change state live in this file and are cleared at each
// mount and unmount, so callbacks have to be installed after the mount. What a mount found stays
// in s_report and is also said as text through the notice sink.
TfsHooks g_TfsHooks;

namespace {

// Names that begin with this prefix live in the volatile area.
constexpr char kVolatilePrefix[] = "//SD/";
// The device names of the file-count request.
constexpr char kFlashDevice[] = "//SF/";
constexpr uint32_t kUnsetTimeStamp = 0xFFFFFFFFu;
constexpr uint32_t kLow16Bits = 0xFFFF;
constexpr int kChangeClients = 2;
// The longest notice has 60 fixed characters and three numbers of at most ten digits, so 90
// characters plus the terminator fit.
constexpr int kMessageSize = 160;

struct FlagLetter { char m_cLetter; uint32_t m_nBit; };
// Letters are case-sensitive: b and B, c and C, e and E set different flags.
const FlagLetter kFlagLetters[] = {
    {'e', TFS_EXEC},  {'b', TFS_BRUN}, {'B', TFS_QRYBRUN}, {'C', TFS_COFF},    {'E', TFS_ELF},
    {'A', TFS_AOUT},  {'c', TFS_CPRS}, {'i', TFS_IPMOD},   {'u', TFS_UNREAD},  {'p', TFS_PROTECT},
    {'v', TFS_VOLATILE},   // the upload's "VOLATILE\" files: kept in the volatile area
};

// Per change client: whether it asked yet, and the change count it saw then.
struct ChangeClient { bool m_bAsked = false; uint32_t m_nSeen = 0; };
ChangeClient s_aClients[kChangeClients];

// Created by the first TfsMount and kept across unmounts, since the store is given only a raw
// pointer to it.
std::unique_ptr<CFlashMedium> s_pHostMedium;
TfsMountReport s_report;

// Sets nBits from the flag letters; 0 for a letter the file system does not know.
int ParseFlags(const char* pFlags, uint32_t& nBits)
{
    // Cleared first, so a null or empty flag string succeeds with no flags set.
    nBits = 0;
    for (const char* p = pFlags; p != nullptr && *p != '\0'; ++p) {
        const FlagLetter* pFound = nullptr;
        for (const FlagLetter& letter : kFlagLetters)
            if (letter.m_cLetter == *p)
                pFound = &letter;
        if (pFound == nullptr)
            return 0;
        // Bits are combined, so order and repeated letters make no difference.
        nBits |= pFound->m_nBit;
    }
    return 1;
}

// A compressed file's description is its uncompressed size in decimal. Returns 1 and sets
// nValue, or 0 for anything else.
int ParseDecimal(const char* pText, uint32_t& nValue)
{
    // Wider than the result so the range check sees the overflow: 4294967295 is accepted, while
    // 4294967296 is refused at its last digit. Checking after each digit keeps the accumulator
    // itself from wrapping on long input.
    uint64_t n = 0;
    // Without this test an empty description would pass as size 0.
    if (*pText == '\0')
        return 0;
    for (const char* p = pText; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        n = n * 10 + uint64_t(*p - '0');
        if (n > 0xFFFFFFFFu)
            return 0;
    }
    nValue = uint32_t(n);
    return 1;
}

void ConsoleText(const char* pLine)
{
    for (const char* p = pLine; *p != '\0'; ++p)
        (void)MonPutchar(*p);
}

// Damage and repairs of a mount go to the options' sink, by default the monitor console, as the
// board's monitor would say them.
void ReportMount(const TfsMountReport& report, const TfsMountOptions& options)
{
    const TfsNoticeFn pfnSay = options.m_pfnNotice != nullptr ? options.m_pfnNotice : &ConsoleText;
    char szLine[kMessageSize];
    if (report.m_nDamagedRegions > 0) {
        std::snprintf(szLine, sizeof szLine, "TFS: flash damaged: %u region(s), %u bytes skipped; %u files kept\n",
                      unsigned(report.m_nDamagedRegions), unsigned(report.m_nDamagedBytes), unsigned(report.m_nFilesKept));
        pfnSay(szLine);
    }
    if (report.m_nTornTailBytes > 0) {
        std::snprintf(szLine, sizeof szLine, "TFS: incomplete last write dropped (%u bytes)\n",
                      unsigned(report.m_nTornTailBytes));
        pfnSay(szLine);
    }
    if (report.m_nDuplicatesRetired > 0) {
        std::snprintf(szLine, sizeof szLine, "TFS: %u interrupted replacement(s) completed\n",
                      unsigned(report.m_nDuplicatesRetired));
        pfnSay(szLine);
    }
    if (report.m_bSuperblockRepaired)
        pfnSay("TFS: flash image header rewritten\n");
    // Damaged regions are left out because they are skipped, not repaired; damage alone gives no
    // read-only notice.
    const bool bRepaired = report.m_nTornTailBytes > 0 || report.m_nDuplicatesRetired > 0 || report.m_bSuperblockRepaired;
    if (bRepaired && options.m_eAccess == ETfsAccess::kReadOnly)
        pfnSay("TFS: read-only: repaired in memory only, the image file is unchanged (a boot repairs it)\n");
}

// Runs before the store mounts or unmounts, so open descriptors are closed while the store still
// has the old files. Fresh client records make each client's next MonTfsChange report a change.
void ResetServices(void)
{
    TfsCloseAllFiles();
    g_TfsHooks = TfsHooks{};
    for (ChangeClient& client : s_aClients)
        client = ChangeClient{};
}

}  // namespace

int TfsCheckName(const char* pName)
{
    if (pName == nullptr || *pName == '\0')
        return TFSERR_BADARG;
    // A name of exactly TFSNAMESIZE characters is accepted; the terminator is not counted.
    return std::strlen(pName) > size_t(TFSNAMESIZE) ? TFSERR_NAMETOOBIG : TFS_OKAY;
}

int TfsMount(const char* pHostImagePath, const TfsMountOptions& options)
{
    if (!s_pHostMedium)
        s_pHostMedium = NewHostFlashMedium();
    return TfsMountMedium(s_pHostMedium.get(), pHostImagePath, TfsGeometry{}, options);
}

// Every mount passes through here, TfsMount included. The medium is borrowed and must outlive the
// mount. A failed mount has already dropped the callbacks and descriptors, and only its result
// code tells the caller, as no notices are said.
int TfsMountMedium(CFlashMedium* pMedium, const char* pImagePath, const TfsGeometry& geometry,
                   const TfsMountOptions& options)
{
    ResetServices();
    const int nResult = g_TfsStore.Mount(pMedium, pImagePath, geometry, options.m_eAccess, s_report);
    if (nResult == kTfsMountOk)
        ReportMount(s_report, options);
    return nResult;
}

void TfsUnmount(void)
{
    ResetServices();
    g_TfsStore.Unmount();
}

const char* TfsMountErrorText(int nResult)
{
    switch (nResult) {
    case kTfsMountOk: return "mounted";
    case kTfsMountCannotOpen: return "the image file cannot be opened or created";
    case kTfsMountIoError: return "reading or repairing the image file failed";
    case kTfsMountNotAnImage: return "the file is not a flash image (left untouched)";
    case kTfsMountNoMemory: return "not enough memory for the flash files";
    case kTfsMountBadGeometry: return "the flash size is too small or too large";
    default: return "unknown mount result";
    }
}

const TfsMountReport& TfsLastMountReport(void) { return s_report; }

int TfsCompact(void) { return g_TfsStore.Compact(); }

// Relies on the data following its header directly in memory, and steps by the header's own
// hdrsize rather than the size of the struct. pHdr must not be null.
const uint8_t* TfsFileData(const TFILE* pHdr) { return reinterpret_cast<const uint8_t*>(pHdr) + pHdr->hdrsize; }

uint64_t TfsHeldBytes(void) { return g_TfsStore.HeldBytes(); }

int TfsCopyStoredFile(const char* pName, std::vector<uint8_t>* pData)
{
    const TFILE* pHdr = MonTfsStat(pName);
    if (pHdr == nullptr)
        return 0;
    const uint8_t* pBytes = TfsFileData(pHdr);
    // Copies the bytes, so the result stays valid after a compaction or unmount. When the file is
    // missing, *pData keeps its old contents.
    pData->assign(pBytes, pBytes + TfsDataSize(pHdr));
    return 1;
}

void TfsFormatTime(uint32_t nSeconds, char* pBuffer, int nSize)
{
    if (pBuffer == nullptr || nSize <= 0)
        return;
    // Terminated up front, so the caller has a valid string even if the callback writes nothing.
    pBuffer[0] = '\0';
    // An installed callback gets every stamp, the unset one included; the fallback rules below do
    // not apply to it.
    if (g_TfsHooks.m_pfnTimeFormat != nullptr) {
        (void)g_TfsHooks.m_pfnTimeFormat(nSeconds, pBuffer, nSize);
        return;
    }
    if (nSeconds == kUnsetTimeStamp)
        return;
    // snprintf returns the full length it needed: with nSize 4, 999 fits, but 1234 returns 4 and
    // the text is emptied.
    if (std::snprintf(pBuffer, size_t(nSize), "%u", unsigned(nSeconds)) >= nSize)
        pBuffer[0] = '\0';   // a cut number would mislead
}

int MonTfsAdd(const char* pName, const char* pInfo, const char* pFlags, const uint8_t* pData, int nSize)
{
    if (!g_TfsStore.IsWritable())
        return TFSERR_RDONLY;
    const int nNameCheck = TfsCheckName(pName);
    if (nNameCheck != TFS_OKAY)
        return nNameCheck;
    // For a compressed file this empty text then fails ParseDecimal, so the size cannot be left
    // out.
    if (pInfo == nullptr)
        pInfo = "";
    TfsNewFile spec;
    if (nSize < 0 || std::strlen(pInfo) > size_t(TFSINFOSIZE))
        return TFSERR_BADARG;
    if (!ParseFlags(pFlags, spec.m_nFlags))
        return TFSERR_BADFLAG;
    // The size less one drops the terminator, so just the five prefix characters are compared.
    // This has to precede the room check, which uses the flag to choose the area.
    if (std::strncmp(pName, kVolatilePrefix, sizeof kVolatilePrefix - 1) == 0)
        spec.m_nFlags |= TFS_VOLATILE;
    // A compressed file arrives compressed, with its uncompressed size as the description.
    if ((spec.m_nFlags & TFS_CPRS) && (pData == nullptr || !ParseDecimal(pInfo, spec.m_nRawSize)))
        return TFSERR_BADARG;
    if (!g_TfsStore.HasRoom((spec.m_nFlags & TFS_VOLATILE) != 0, uint32_t(std::strlen(pName)),
                            uint32_t(std::strlen(pInfo)), uint32_t(nSize)))
        return TFSERR_FLASHFULL;
    // The spec only points at the caller's name, description and data, which must stay valid until
    // Add returns.
    spec.m_pName = pName;
    spec.m_pInfo = pInfo;
    spec.m_pData = pData;
    spec.m_nSize = uint32_t(nSize);
    // Stamped only once the file will be written: the callback may consume a one-shot stamp.
    spec.m_nModTime = g_TfsHooks.m_pfnTimeStamp != nullptr ? g_TfsHooks.m_pfnTimeStamp() : 0;
    return g_TfsStore.Add(spec);
}

int MonTfsUnlink(const char* pName)
{
    const int nNameCheck = TfsCheckName(pName);
    if (nNameCheck != TFS_OKAY)
        return nNameCheck;
    CTfsFile* pFile = g_TfsStore.Find(pName);
    return pFile == nullptr ? TFSERR_NOFILE : g_TfsStore.Remove(pFile);
}

TFILE* MonTfsNext(TFILE* pPrevious) { return g_TfsStore.Next(pPrevious); }

TFILE* MonTfsStat(const char* pName)
{
    if (TfsCheckName(pName) != TFS_OKAY)
        return nullptr;
    CTfsFile* pFile = g_TfsStore.Find(pName);
    return pFile == nullptr ? nullptr : pFile->Header();
}

int MonTfsIpmod(const char* pName, const char* pData, int nOffset, int nSize)
{
    const int nNameCheck = TfsCheckName(pName);
    if (nNameCheck != TFS_OKAY)
        return nNameCheck;
    CTfsFile* pFile = g_TfsStore.Find(pName);
    if (pFile == nullptr)
        return TFSERR_NOFILE;
    // Only files added with the flag letter i may be written in place.
    if (!(pFile->Header()->flags & TFS_IPMOD))
        return TFSERR_NOTIPMOD;
    if (pData == nullptr || nSize < 0 || nOffset < -1)
        return TFSERR_BADARG;
    // Offset -1 means continue at the file's append mark; any other offset counts from the start
    // of the data.
    const uint32_t nStart = nOffset == -1 ? pFile->m_nAppendMark : uint32_t(nOffset);
    // Summed in 64 bits so it cannot wrap. The file never grows: with filsize 100, offset 90 takes
    // 10 bytes but refuses 11.
    if (uint64_t(nStart) + uint64_t(nSize) > pFile->Header()->filsize)
        return TFSERR_WRITEMAX;
    return g_TfsStore.WriteInPlace(pFile, nStart, reinterpret_cast<const uint8_t*>(pData), uint32_t(nSize));
}

long MonTfsCtrl(int nRequest, long nArg1, long nArg2)
{
    switch (nRequest) {
    case TFS_DEADSPACE:
        return long(g_TfsStore.DeadSpace());
    case TFS_DEFRAG:
        return TfsCompact();
    case TFS_AVAILSPACE:
        return long(g_TfsStore.AvailableSpace());
    case TFS_TIMEFUNCS:
        // Both callbacks are replaced together, so passing null for one removes it; MonTfsAdd then
        // stamps 0 and TfsFormatTime falls back to decimal.
        g_TfsHooks.m_pfnTimeStamp = reinterpret_cast<TfsTimeStampFn>(nArg1);
        g_TfsHooks.m_pfnTimeFormat = reinterpret_cast<TfsTimeFormatFn>(nArg2);
        return TFS_OKAY;
    case TFS_NUMFILES: {
        const char* pDevice = reinterpret_cast<const char*>(nArg1);
        // The whole device name must match, final slash included; a file's path is refused.
        if (pDevice != nullptr && std::strcmp(pDevice, kFlashDevice) == 0)
            return long(g_TfsStore.FlashFileCount());
        if (pDevice != nullptr && std::strcmp(pDevice, kVolatilePrefix) == 0)
            return long(g_TfsStore.VolatileCount());
        return TFSERR_BADARG;
    }
    case TFS_VOLFREE:
        return long(g_TfsStore.VolatileFree());
    case TFS_VOLCOUNT:
        // Only the low 16 bits are returned, so 65537 files would read as 1; TFS_NUMFILES gives
        // the count unmasked.
        return long(g_TfsStore.VolatileCount() & kLow16Bits);
    case TFS_CPRSFUNCS:
        g_TfsHooks.m_pfnDecompress = reinterpret_cast<TfsDecompressFn>(nArg1);
        g_TfsHooks.m_pfnCompress = reinterpret_cast<TfsCompressFn>(nArg2);
        return TFS_OKAY;
    default:
        return TFSERR_BADARG;
    }
}

int MonTfsChange(int nClient)
{
    if (nClient < 1 || nClient > kChangeClients)
        return TFSERR_BADARG;
    // Clients are numbered from 1, the array from 0.
    ChangeClient& client = s_aClients[nClient - 1];
    const uint32_t nNow = g_TfsStore.ChangeCount();
    // The first call after a mount returns 1 whatever the count. If it saw count 5, the next call
    // returns 0 until the count differs, then 1 once. Each client has its own record, so one
    // asking does not use up the other's answer.
    const int bChanged = (!client.m_bAsked || client.m_nSeen != nNow) ? 1 : 0;
    client.m_bAsked = true;
    client.m_nSeen = nNow;
    return bChanged;
}
