// fuzz/fuzz_support.cpp: the fuzz targets' shared pieces (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/monitor/tfs.h"

namespace fuzz {

namespace {

// Gives fuzz targets repeatable input pieces and a host file to hold a flash image. CChunks walks
// the caller's buffer, while CFlashImage mounts its file, saves the bytes as a baseline and writes
// them back for each Restore. Every path handed out is also recorded in one list, which an exit
// handler uses to delete the files.
constexpr uint8_t kLargestPieceBits = 0x0F;
constexpr uint32_t kPieceMultiplier = 1103515245u;   // a plain linear congruential step
constexpr uint32_t kPieceIncrement = 12345u;

std::vector<std::string>& FilesToRemove(void)
{
    // Never destroyed: the exit handler that reads it runs after the statics are gone.
    static auto* s_pFiles = new std::vector<std::string>;
    return *s_pFiles;
}

void RemoveFiles(void)
{
    for (const std::string& sPath : FilesToRemove()) {
        (void)std::remove(sPath.c_str());
        (void)std::remove((sPath + ".compact").c_str());   // a compaction's new image, if one was left
    }
}

std::string TemporaryDirectory(void)
{
    const char* pChosen = std::getenv("J4_FUZZ_TMPDIR");
    // A variable set to an empty string counts as unset, here and for TMPDIR below.
    if (pChosen != nullptr && *pChosen != '\0')
        return pChosen;
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* pTmp = std::getenv("TMPDIR");
    return pTmp != nullptr && *pTmp != '\0' ? pTmp : "/tmp";
}

}  // namespace

// Key 0x23 has low bits 3, so pieces hold at most 8 bytes, and the state starts at 35.
CChunks::CChunks(const uint8_t* pData, size_t nSize, uint8_t nKey)
    : m_pData(pData), m_nLeft(nSize), m_nLargest(1u << (nKey & kLargestPieceBits)), m_nState(nKey)
{
}

bool CChunks::Next(const uint8_t*& pPiece, size_t& nPiece)
{
    if (m_nLeft == 0)
        return false;
    m_nState = m_nState * kPieceMultiplier + kPieceIncrement;
    // The largest size is a power of two, so the modulo keeps only low bits; the shift skips the
    // generator's lowest eight, which repeat soonest. Key 0x23 gives a first piece of 2 bytes.
    size_t n = 1 + (m_nState >> 8) % m_nLargest;
    if (n > m_nLeft)
        n = m_nLeft;
    // The piece points into the caller's buffer, which must outlive it.
    pPiece = m_pData;
    nPiece = n;
    m_pData += n;
    m_nLeft -= n;
    return true;
}

std::string TemporaryImagePath(const char* pTarget)
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { (void)std::atexit(&RemoveFiles); });
    const std::string sPath = TemporaryDirectory() + "/j4-" + pTarget + "-" + std::to_string(getpid()) + ".img";
    FilesToRemove().push_back(sPath);
    return sPath;
}

bool WriteHostFile(const std::string& sPath, const uint8_t* pData, size_t nSize)
{
    const int nFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (nFd < 0)
        return false;
    size_t nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = write(nFd, pData + nDone, nSize - nDone);
        // A short write continues from where it stopped; an error ends the loop and makes the
        // result false.
        if (n <= 0)
            break;
        nDone += size_t(n);
    }
    close(nFd);
    return nDone == nSize;
}

std::vector<uint8_t> ReadHostFile(const std::string& sPath)
{
    std::vector<uint8_t> aData;
    const int nFd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFd < 0)
        return aData;
    uint8_t aPiece[65536];
    for (ssize_t n; (n = read(nFd, aPiece, sizeof aPiece)) > 0;)
        aData.insert(aData.end(), aPiece, aPiece + n);
    close(nFd);
    return aData;
}

bool CFlashImage::MountNew(void)
{
    TfsUnmount();
    (void)std::remove(m_sPath.c_str());
    return TfsMount(m_sPath.c_str()) == kTfsMountOk;
}

void CFlashImage::KeepAsBaseline(void) { m_aBaseline = ReadHostFile(m_sPath); }

bool CFlashImage::Restore(void)
{
    // Unmounting comes first, so the file is not rewritten under a mounted image.
    TfsUnmount();
    return WriteHostFile(m_sPath, m_aBaseline.data(), m_aBaseline.size()) && TfsMount(m_sPath.c_str()) == kTfsMountOk;
}

}  // namespace fuzz
