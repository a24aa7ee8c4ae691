// The Z40 upload's storage step: what becomes of a file once its last block has arrived. The
// file's name decides (first rule that matches, case-sensitive): further firmware images, the
// firmware image (revision-checked, then the controller restarts into it), the combined
// bootloader-and-firmware image of board revision 1, FPGA logic, the bootloader (version-checked),
// monitor scripts, the monitor's start-up script "monrc" (stored only when each line is one the
// firmware itself writes there: a "set" of ETHERADD, IPADD, NETMASK, GIPADD or MODEMINIT with a
// value of its form, or a blank line), CONFIG.XML (which also writes "monrc") and every other
// file, which a compressed transfer stores as it came, flagged compressed.
//
// Compressed transfers are one zlib stream; a transfer the rule stores inflated is inflated into
// the 1.5 MB work buffer, no further: a stream that is damaged, ends early or inflates to more is
// refused and nothing is stored. A compressed file stored as it came is inflated once as a check
// and must give exactly its announced size.
//
// Everything here is checked before the flash is touched, so a refusal stores nothing; a failed
// flash write is reported (code kJ4Refused). The file's time stamp goes with the file itself
// (TfsAddStamped), never with a file written beside it.
//
// Calling context: the thread of a Z40 stack (comm thread or a server thread). Takes, in this
// order and never together with a later one held: "ParseBufferMutex" while the work buffer is in
// use, "MessagesMutex" around the store of a file that is in the playlist, the schedule manager's
// lock inside the schedule restart. The watchdog is disabled around the flash writes and enabled
// again on every path.
#pragma once
#include <cstdint>

// What the last block of an upload hands over. The data lies in the receive buffer, which the
// store may overwrite with the inflated file (at most kBuffer2Size bytes).
struct Z40UploadedFile {
    const char* m_pName = nullptr;
    uint32_t m_nTimeStamp = 0;         // the file's time, seconds UTC, as the peer sent it
    uint8_t* m_pData = nullptr;        // the receive buffer
    uint32_t m_nSize = 0;              // bytes received
    uint32_t m_nUncompressedSize = 0;  // compressed transfers: the announced size before compression
    bool m_bCompressed = false;
    uint8_t* m_pWork = nullptr;        // the work buffer, guarded by "ParseBufferMutex"
    uint32_t m_nWorkSize = 0;
};

// What the controller does once the reply has gone out.
enum class EZ40AfterStore : uint8_t {
    kNone = 0,
    kRestart = 1,     // a new firmware image: the display's Reset (blanked) restarts into it
    kResetMode = 2,   // the combined image: the display's RESET mode restarts the controller
};

struct Z40StoreResult {
    uint8_t m_nCode;          // kJ4Done, kJ4Refused, kJ4BadFirmware or kJ4OldBootloader
    EZ40AfterStore m_eAfter;  // kNone unless m_nCode is kJ4Done
};

// Stores an uploaded file by its name's rule; see the top. Codes (CZ40ApplicationLayer::J4Result):
//  kJ4Done          stored;
//  kJ4Refused       the transfer does not inflate cleanly, a bootloader image without its
//                   version text, a combined image too short, a CONFIG.XML that is not a
//                   configuration document, a start-up script with a line the firmware does not
//                   write (logged, code 3), no room, or a flash write failed;
//  kJ4BadFirmware   QN40110.EXE refused by CheckEXE, or the combined image on a board that is not
//                   revision 1 (gbyJ4Revision, read by the logic loader at start-up);
//  kJ4OldBootloader a bootloader image below revision 3.06.
[[nodiscard]] Z40StoreResult StoreUploadedFile(Z40UploadedFile& file);
// Carries out what the store asked for after the reply: kRestart waits for the reply to leave,
// then leaves to the boot monitor and does not return.
void FinishUploadedFile(EZ40AfterStore eAfter);

// Whether the firmware image may be installed: a big-endian ELF executable whose ".j4_rev_id"
// section reads "Arc II Firmware, REV d.dd" with a revision at or above the cut-off of the
// controller's flash type (316 when the MAC address begins 02:7B:4F:05, else 308). Every offset
// is checked against nSize. Returns 1 when it may, else 0; prints what it found on the console.
[[nodiscard]] int CheckEXE(const uint8_t* pImage, uint32_t nSize);
// The revision of a bootloader image ("Arc II Bootloader, REV d.dd" at byte 262,058: 306 for
// 3.06), or -1 when the image is shorter than 262,085 bytes or carries no such text.
[[nodiscard]] int BootloaderRevision(const uint8_t* pImage, uint32_t nSize);

// Inflates the zlib stream of nInLength bytes at pIn into pOut (nOutSize bytes). Returns the
// inflated size, or zlib's negative error number: Z_DATA_ERROR for a damaged stream, Z_BUF_ERROR
// for one that ends early or does not fit. Nothing is written past nOutSize bytes.
[[nodiscard]] long InflateStream(const uint8_t* pIn, uint32_t nInLength, uint8_t* pOut, uint32_t nOutSize);
// The same stream only measured: pScratch (nScratchSize bytes) is written over again and again.
// Returns the inflated size, or zlib's error as above (Z_BUF_ERROR also past nLimit bytes).
[[nodiscard]] long InflatedSize(const uint8_t* pIn, uint32_t nInLength, uint8_t* pScratch, uint32_t nScratchSize,
                                uint32_t nLimit);
