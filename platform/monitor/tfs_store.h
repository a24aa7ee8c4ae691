// platform/monitor/tfs_store.h: the flash file system's store, internal to platform/monitor:
// the files in RAM (flash and volatile), the log of records on the flash medium behind them, and
// the space figures. It trusts its arguments (tfs.cpp checks names, flags and sizes) and keeps
// one rule: the medium is written before RAM changes, so a failed write changes nothing. Mounted
// read-only, it never writes the medium and refuses every change.
//
// Calling context: the file services on the monitor's single CPU; never blocks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/monitor/mon_types.h"
#include "platform/monitor/tfs.h"

class CFlashMedium;
struct TfsRecordHeader;

// One file as the store holds it: a block that begins with its TFILE and has the data after it
// (hdrsize bytes on), so readers can walk from a header to its data as on the board.
class CTfsFile {
public:
    CTfsFile() = default;
    CTfsFile(const CTfsFile&) = delete;
    CTfsFile& operator=(const CTfsFile&) = delete;

    TFILE* Header() { return reinterpret_cast<TFILE*>(m_pBlock.get()); }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_pBlock.get()) + Header()->hdrsize; }

    std::unique_ptr<uint64_t[]> m_pBlock;   // 8-byte words, so the TFILE is aligned
    uint64_t m_nImageOffset = 0;            // flash files: where the record starts
    uint64_t m_nRecordSize = 0;             // bytes the record takes (volatile: charged to the area)
    uint32_t m_nSequence = 0;
    uint32_t m_nAppendMark = 0;             // where an append (offset -1) writes next
    bool m_bLive = true;
    bool m_bVolatile = false;
};

// A file to add, as the services checked it.
struct TfsNewFile {
    const char* m_pName = nullptr;
    const char* m_pInfo = "";
    uint32_t m_nFlags = 0;        // TFS_VOLATILE selects the volatile area
    uint32_t m_nRawSize = 0;
    uint32_t m_nModTime = 0;
    const uint8_t* m_pData = nullptr;   // null: erased (0xFF)
    uint32_t m_nSize = 0;
};

class CTfsStore {
public:
    CTfsStore() = default;
    CTfsStore(const CTfsStore&) = delete;
    CTfsStore& operator=(const CTfsStore&) = delete;

    // Returns kTfsMountOk or a kTfsMount... code (tfs.h) and fills report.
    [[nodiscard]] int Mount(CFlashMedium* pMedium, const char* pPath, const TfsGeometry& geometry,
                            ETfsAccess eAccess, TfsMountReport& report);
    void Unmount(void);
    bool IsMounted(void) const { return m_pMedium != nullptr; }
    bool IsWritable(void) const { return IsMounted() && !m_bReadOnly; }

    // The live file of that name, or null.
    CTfsFile* Find(const char* pName);
    // The live file after pPrevious in the order of adding (null: the first); pPrevious may be
    // a dead header. Null after the last, or for a header the store does not know.
    TFILE* Next(const TFILE* pPrevious);
    // Shares a file with a reader that may outlive its deletion (open descriptors).
    std::shared_ptr<CTfsFile> Share(CTfsFile* pFile);

    // 1 when a file of this shape fits its area now, else 0.
    int HasRoom(bool bVolatile, uint32_t nNameLen, uint32_t nInfoLen, uint32_t nSize) const;
    // Each change below returns TFSERR_RDONLY, changing nothing, when mounted read-only.
    // Adds the file, then retires an older one of the same name. TFS_OKAY, TFSERR_FLASHFULL,
    // TFSERR_MEMFAIL (host write or RAM failed; nothing changed).
    [[nodiscard]] int Add(const TfsNewFile& spec);
    // Deletes a live file. TFS_OKAY or TFSERR_MEMFAIL (the file stays).
    [[nodiscard]] int Remove(CTfsFile* pFile);
    // Writes nSize bytes at nOffset of a live file's data (the caller checked the bounds).
    // TFS_OKAY, TFSERR_FLASHFULL or TFSERR_MEMFAIL (nothing written).
    [[nodiscard]] int WriteInPlace(CTfsFile* pFile, uint32_t nOffset, const uint8_t* pData, uint32_t nSize);
    // See TfsCompact (tfs.h).
    [[nodiscard]] int Compact(void);

    uint32_t DeadSpace(void) const { return uint32_t(m_nDeadBytes); }
    uint32_t AvailableSpace(void) const;
    uint32_t FlashFileCount(void) const;
    uint32_t VolatileFree(void) const { return uint32_t(m_nVolatileCapacity - m_nVolatileUsed); }
    uint32_t VolatileCount(void) const;
    // Rises with every change to any file; the change queries compare against it.
    uint32_t ChangeCount(void) const { return m_nChanges; }
    // Host RAM the blocks of the held files take, live and dead (see TfsHeldBytes).
    uint64_t HeldBytes(void) const;

private:
    struct ScanResult;
    int LoadImage(const TfsGeometry& geometry, TfsMountReport& report);
    void ScanImage(const std::vector<uint8_t>& aImage, uint64_t nFileSize, ScanResult& scan, TfsMountReport& report);
    int BuildFiles(const std::vector<uint8_t>& aImage, const ScanResult& scan, TfsMountReport& report);
    int RetireDuplicates(TfsMountReport& report);
    std::shared_ptr<CTfsFile> NewFile(const TfsRecordHeader& h, bool bVolatile);
    int AppendRecord(const TfsRecordHeader& h, const uint8_t* pData, uint64_t& nOffset);
    int WriteDeadState(const CTfsFile& file);
    void Insert(std::shared_ptr<CTfsFile> pFile);
    void Kill(CTfsFile* pFile);
    void ReleaseDeadVolatile(CTfsFile* pKeep);
    void RebuildIndex(void);

    CFlashMedium* m_pMedium = nullptr;
    std::string m_sPath;
    int m_nHandle = -1;              // -1 too for a read-only look at a missing image
    bool m_bReadOnly = false;
    uint64_t m_nCapacity = 0;
    uint64_t m_nLogEnd = 0;          // where the next record goes
    uint64_t m_nDeadBytes = 0;       // dead records, patches, damage: what a compaction reclaims
    uint64_t m_nVolatileCapacity = 0;
    uint64_t m_nVolatileUsed = 0;
    uint64_t m_nVolatileDeadHeld = 0;  // host RAM of the volatile area's dead files, still held
    uint32_t m_nNextSequence = 1;
    uint32_t m_nChanges = 0;
    std::vector<std::shared_ptr<CTfsFile>> m_aFiles;               // order of adding, dead ones too
    std::unordered_map<const TFILE*, size_t> m_mapIndex;           // header -> place in m_aFiles
    std::unordered_map<std::string, CTfsFile*> m_mapLive;          // name -> live file
};

// The monitor's one file system.
extern CTfsStore g_TfsStore;
