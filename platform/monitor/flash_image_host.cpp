// platform/monitor/flash_image_host.cpp: the host half of the flash medium (flash_image.h): the
// flash image as a host file, through POSIX calls. Handles are the host's file descriptors.
#include "platform/monitor/flash_image.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr mode_t kImageMode = 0644;

// The directory a file of that path lives in.
std::string DirectoryOf(const char* pPath)
{
    const std::string sPath(pPath);
    const size_t nSlash = sPath.find_last_of('/');
    return nSlash == std::string::npos ? "." : (nSlash == 0 ? "/" : sPath.substr(0, nSlash));
}

class CHostFlashMedium final : public CFlashMedium {
public:
    int Open(const char* pPath, bool bTruncate) override
    {
        int nFlags = O_RDWR | O_CREAT | O_CLOEXEC;
        if (bTruncate)
            nFlags |= O_TRUNC;
        int nFd;
        do {
            nFd = ::open(pPath, nFlags, kImageMode);
        } while (nFd < 0 && errno == EINTR);
        return nFd;
    }

    int OpenToRead(const char* pPath) override
    {
        int nFd;
        do {
            nFd = ::open(pPath, O_RDONLY | O_CLOEXEC);
        } while (nFd < 0 && errno == EINTR);
        if (nFd < 0) {
            if (errno != ENOENT)
                return -1;
            // Missing only where Open could create it: a path into no directory is refused.
            struct stat stDir;
            const bool bDirectory = ::stat(DirectoryOf(pPath).c_str(), &stDir) == 0 && S_ISDIR(stDir.st_mode);
            return bDirectory ? kFlashNoSuchFile : -1;
        }
        struct stat st;
        if (::fstat(nFd, &st) != 0 || S_ISDIR(st.st_mode)) {
            (void)::close(nFd);   // opening a directory to read succeeds; it is no image
            return -1;
        }
        return nFd;
    }

    void Close(int nHandle) override { (void)::close(nHandle); }

    int64_t Size(int nHandle) override
    {
        struct stat st;
        if (::fstat(nHandle, &st) != 0)
            return -1;
        return int64_t(st.st_size);
    }

    int Read(int nHandle, uint64_t nOffset, uint8_t* pBuffer, uint32_t nLen) override
    {
        uint32_t nDone = 0;
        while (nDone < nLen) {
            const ssize_t n = ::pread(nHandle, pBuffer + nDone, nLen - nDone, off_t(nOffset + nDone));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return 0;
            if (n == 0)
                break;   // the end of the file: the rest is erased flash
            nDone += uint32_t(n);
        }
        std::memset(pBuffer + nDone, kErased, nLen - nDone);
        return 1;
    }

    int Write(int nHandle, uint64_t nOffset, const uint8_t* pData, uint32_t nLen) override
    {
        uint32_t nDone = 0;
        while (nDone < nLen) {
            const ssize_t n = ::pwrite(nHandle, pData + nDone, nLen - nDone, off_t(nOffset + nDone));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            nDone += uint32_t(n);
        }
        return 1;
    }

    int Sync(int nHandle) override { return ::fsync(nHandle) == 0 ? 1 : 0; }

    int Truncate(int nHandle, uint64_t nLen) override { return ::ftruncate(nHandle, off_t(nLen)) == 0 ? 1 : 0; }

    int Rename(const char* pFrom, const char* pTo) override
    {
        if (::rename(pFrom, pTo) != 0)
            return 0;
        // The rename itself lives in the directory: sync it too, or a crash could undo it.
        const int nDirFd = ::open(DirectoryOf(pTo).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (nDirFd < 0)
            return 1;   // the move is done; only its durability is left to the host
        (void)::fsync(nDirFd);
        (void)::close(nDirFd);
        return 1;
    }
};

}  // namespace

std::unique_ptr<CFlashMedium> NewHostFlashMedium(void) { return std::make_unique<CHostFlashMedium>(); }
