// fuzz/fuzz_support.h: what the fuzz targets share: how an input is cut into the pieces a
// transport would hand up (so that a parser meets its data across several reads), a temporary
// host file for the flash image that lives as long as the fuzzing process, and the flash image's
// factory-fresh state put back between inputs.
//
// Host code: the targets run on the host like the tests, outside the firmware folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Cuts the bytes after a key byte into pieces whose sizes the key chooses: its low four bits give
// the largest piece (1 << n bytes: 1 is the serial link's byte at a time, 32768 more than a TCP
// segment), the whole key seeds the sizes in between, so the same input always splits the same way.
class CChunks {
public:
    CChunks(const uint8_t* pData, size_t nSize, uint8_t nKey);
    // The next piece; false once every byte was handed out.
    bool Next(const uint8_t*& pPiece, size_t& nPiece);

private:
    const uint8_t* m_pData;
    size_t m_nLeft;
    uint32_t m_nLargest;
    uint32_t m_nState;
};

// A file for the flash image: in $J4_FUZZ_TMPDIR when set, else in /dev/shm when there is one
// (syncs there cost nothing), else in $TMPDIR or /tmp; named after the target and the process, and
// removed when the process exits normally (scripts/fuzz.sh removes the folder it chose).
std::string TemporaryImagePath(const char* pTarget);

// Replaces the host file's whole content. Returns true when every byte was written.
bool WriteHostFile(const std::string& sPath, const uint8_t* pData, size_t nSize);
// The host file's whole content (empty when it cannot be read).
std::vector<uint8_t> ReadHostFile(const std::string& sPath);

// The flash image of one target: mounted on its temporary file, with the image as it stood after
// set-up kept aside so that every input starts from it.
class CFlashImage {
public:
    explicit CFlashImage(const char* pTarget) : m_sPath(TemporaryImagePath(pTarget)) {}
    // Mounts a factory-new image. False when the mount failed.
    bool MountNew(void);
    // The mounted image as it is now becomes the state Restore returns to.
    void KeepAsBaseline(void);
    // Unmounts, puts the baseline's bytes back and mounts again. False when that failed.
    bool Restore(void);
    const std::string& Path(void) const { return m_sPath; }

private:
    std::string m_sPath;
    std::vector<uint8_t> m_aBaseline;
};

}  // namespace fuzz
