// platform/monitor/flash_image.h: the medium under the flash file system: the few host-file
// operations the file system makes on its flash image (and on the image a compaction writes),
// in plain types. The host half (flash_image_host.cpp) is the one file that touches host files;
// tests put a recording medium in its place to replay an image cut at every byte of every write.
//
// Persistence contract the file system relies on: a write reaches the image in order; after
// Sync returns 1, everything written before it survives a crash; Rename replaces the target in
// one step (old or new, never neither). Bytes past a file's end read as erased flash (0xFF).
//
// Calling context: the flash file system only (the monitor's single CPU). Every call is a host
// file operation that returns promptly; none waits for anything else.
#pragma once
#include <cstdint>
#include <memory>

// OpenToRead's answer when there is no file of that name.
constexpr int kFlashNoSuchFile = -2;

class CFlashMedium {
public:
    CFlashMedium() = default;
    CFlashMedium(const CFlashMedium&) = delete;
    CFlashMedium& operator=(const CFlashMedium&) = delete;
    virtual ~CFlashMedium() = default;

    // Opens pPath for reading and writing, creating it empty when missing; bTruncate empties it.
    // Returns a handle >= 0, or -1 when the host refuses.
    [[nodiscard]] virtual int Open(const char* pPath, bool bTruncate) = 0;
    // Opens pPath for reading only: never creates, changes or truncates it, so a look at an
    // image leaves it as it was. Returns a handle >= 0, kFlashNoSuchFile when the file is
    // missing, or -1 when the host refuses (no permission, a directory). Write and Truncate on
    // this handle return 0.
    [[nodiscard]] virtual int OpenToRead(const char* pPath) = 0;
    virtual void Close(int nHandle) = 0;
    // The file's length in bytes, or -1 on failure.
    [[nodiscard]] virtual int64_t Size(int nHandle) = 0;
    // Reads nLen bytes at nOffset; bytes past the end read as 0xFF. Returns 1, or 0 on failure.
    [[nodiscard]] virtual int Read(int nHandle, uint64_t nOffset, uint8_t* pBuffer, uint32_t nLen) = 0;
    // Writes nLen bytes at nOffset (never past the end: the file system writes contiguously).
    // Returns 1, or 0 when the host wrote less.
    [[nodiscard]] virtual int Write(int nHandle, uint64_t nOffset, const uint8_t* pData, uint32_t nLen) = 0;
    // Makes every earlier write durable. Returns 1, or 0 on failure.
    [[nodiscard]] virtual int Sync(int nHandle) = 0;
    // Cuts the file to nLen bytes. Returns 1, or 0 on failure.
    [[nodiscard]] virtual int Truncate(int nHandle, uint64_t nLen) = 0;
    // Moves pFrom over pTo in one step and makes the move durable. Returns 1, or 0 on failure.
    [[nodiscard]] virtual int Rename(const char* pFrom, const char* pTo) = 0;
};

// The medium of host files (flash_image_host.cpp). The caller owns the object.
std::unique_ptr<CFlashMedium> NewHostFlashMedium(void);
