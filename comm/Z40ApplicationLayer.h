// The Z40 application layer: the top layer of both Z40 stacks (serial and TCP). It takes each data
// frame's payload from the Z40 data link, decodes the command, runs it against the controller's
// objects and sends exactly one reply down through the data link (or none, where a command is
// ignored). Two command sets share the payload's first byte: the legacy set (a code 1-37) and the
// J4 set (0x80, then a J4 code). The layer also holds one file upload and one file download in
// progress and the login that guards both sets when the network settings require a password.
//
// Payloads (multi-byte numbers little-endian unless a command says otherwise):
//   legacy request [0] code 1-37, then its fields; reply [0] code [1] result [2..7] 0
//   J4 request [0] 0x80 [1] J4 code [2] option byte, then its fields;
//   J4 reply [0] 0x80 [1] code [2] result code (kJ4...) [3..7] 0; some replies are longer records
//   that begin with the same three bytes.
// Every request is first checked against one table of minimum payload lengths (the fixed fields
// its handler reads); a shorter one is refused (J4: kJ4Refused; legacy: ignored as malformed).
//
// Calling context: ProcessData and every handler run in the thread that drives the stack (the comm
// thread for the serial link, a server thread for the TCP link). "Authentication_Timer" runs
// CloseAuthentication in timer context; it writes only the login flag (atomic, CProtocol's access
// flag). The two instances share the 2 MB receive and 1.5 MB work areas (core/filebuffers.h) and
// the class-wide statics; the work area is used only under the parse buffer's lock, which its
// other users take too.
#pragma once
#include <cstdint>

#include "comm/Protocol.h"
#include "platform/rtos/tx_api.h"

class CZ40ApplicationLayer : public CProtocol {
public:
    static constexpr uint8_t kJ4Command = 0x80;      // payload byte 0 of a J4 request
    static constexpr uint32_t kReplyBytes = 8;       // the usual reply
    static constexpr uint32_t kNameBytes = 110;      // a file name field, zero-padded
    static constexpr uint32_t kStatusBytes = 128;    // the legacy status record
    static constexpr uint32_t kRunningNameBytes = 128;   // the running-message-name reply
    static constexpr uint32_t kAddReplyBytes = 16;   // the add-to-playlist reply
    static constexpr uint32_t kLegacyNameBytes = 22; // the stored legacy schedule name
    static constexpr uint32_t kMaxBlockBytes = 64872;    // the largest retrieved block
    static constexpr uint32_t kBlockHeaderBytes = 8;
    // Before the controller leaves (reset command, firmware image): the reply's time to leave.
    static constexpr ULONG kReplyLeaveTicks = 2;

    // J4 result codes (byte 2 of a J4 reply).
    enum J4Result : uint8_t {
        kJ4Done = 0,
        kJ4Failed = 1,           // file or entry not found, schedule not started or stopped, selection failed
        kJ4Refused = 2,          // too large, no room, RTD range, store failed, request too short
        kJ4BadBlock = 3,         // block number out of range, or dimming refused
        kJ4NoTransfer = 4,       // no file transfer in progress
        kJ4Defragmenting = 5,    // the display is in the defragment mode; nothing done
        kJ4BadOption = 6,        // option byte (or display mode) not allowed
        kJ4TooManyVolatile = 7,  // 1000 volatile files or more
        kJ4BadFirmware = 8,
        kJ4OldBootloader = 9,
        kJ4NoSuchFrame = 10,
        kJ4ClockFromGps = 11,
        kJ4LoginRefused = 12,    // login refused, or closed by method 2
        kJ4ZeroTimeout = 14,     // login with a zero time-out: not logged in
        kJ4PlaylistRefused = 16, // the playlist is full
    };

    // J4 command codes (payload byte 1).
    enum J4Code : uint8_t {
        kSendFile = 1, kRetrieveFile = 2, kRenameFile = 3, kDeleteFile = 4, kSendFileBlock = 5,
        kRetrieveFileBlock = 6, kAddToPlaylist = 7, kRemoveFromPlaylist = 8, kMovePlaylist = 9,
        kBlankDisplay = 10, kResetDisplay = 11, kRunSchedule = 12, kStopSchedule = 13,
        kSetDimming = 14, kSetTime = 15, kSetDisplayMode = 16, kSendRTD = 17,
        kSendCompressedFile = 20, kRetrieveCompressedFile = 21, kSelectFrame = 22,
        kGetRunningMsgName = 23, kAuthenticate = 24, kUnAuthenticated = 25,
        kCloseAuthentication = 26,
    };
    static constexpr int kJ4Codes = 27;      // table rows 0..26
    static constexpr int kLegacyCodes = 128; // table rows 0..127; 128-255 are not supported

    // Class-wide: the legacy file mode (1: the legacy file commands use the flash file system),
    // the cached free and dead flash bytes (refreshed by the send-file command when the flash
    // changed; reported by STATUS.XML and the directory document).
    static uint8_t m_bUseFlashFileSystem;
    static uint32_t m_nFileSystemAvailableMemory;
    static uint32_t m_nFileSystemDeadMemory;

    CZ40ApplicationLayer();
    ~CZ40ApplicationLayer() override;

    // The top of its stack: replies go out through the lower layer's SendData.
    int SendData(uint8_t* /*pData*/, uint32_t /*nLength*/) override { return -1; }
    int Poll(void) override { return 0; }
    // One payload from the data link: the legacy dispatch (0x80 goes to ProcessJ4Command).
    // Without the login every payload but a J4 one is ignored. Returns nLength.
    int ProcessData(uint8_t* pPayload, uint32_t nLength) override;
    // The J4 dispatch: login check, length check, handler, then the login timer restarted.
    void ProcessJ4Command(uint8_t* pPayload, uint32_t nLength);

    // A fresh session for a new peer (each TCP connection): the login flag as before any login
    // (0 when the settings require a login, else 1), the login timer stopped and its time-out
    // forgotten, both transfers dropped.
    void ResetSession(void);
    // The long-frame unit of the data link below (1 on the serial link; 0 counts as 1).
    void SetMultiplier(uint8_t nMultiplier) { m_nMultiplier = nMultiplier != 0 ? nMultiplier : 1; }
    uint8_t GetMultiplier(void) const { return m_nMultiplier; }
    // The login time-out in ticks; 0 until the first successful login.
    uint32_t GetLoginTimeout(void) const { return m_nLoginTimeout; }
    // Whether an upload (download) is in progress.
    bool IsSendActive(void) const { return m_bSendActive != 0; }
    bool IsRetrieveActive(void) const { return m_bRetrieveActive != 0; }

    // The stored legacy schedule: the name of the first flash file ending in ".OSC", kept in the
    // layer's legacy schedule name field (cut to 21 characters), or null when there is none.
    const char* GetOldZ40ScheduleName(void);
    // Whether pName ends in pEnd (case-sensitive, as the file rules compare).
    static bool NameEndsWith(const char* pName, const char* pEnd);

    // The RTD writer of the J4 command and of the counters: CRTD::Write on g_Peripheral's RTD
    // buffer (bNow: the live copy too). 1 done, 0 refused (range outside the buffer).
    [[nodiscard]] static int WriteToRTDBuffer(uint16_t nOffset, const char* pText, uint16_t nLength, bool bNow);
    // The login timer's expiry (timer context): the login flag becomes 0 while the settings
    // require a login.
    void CloseAuthentication(void);
    // One-shot MD5 digest (RFC 1321) of nLength bytes; the login's proof.
    static void MD5_H(uint8_t aDigest[16], const uint8_t* pData, uint32_t nLength);

    // Reply forms.
    void CmndUnsupported(void);                    // eight zero bytes
    void J4CmndUnsupported(uint8_t nCode);         // 0x80, 0, code, five zero bytes
    void J4CmndUnAuthenticated(uint8_t nCode);     // 0x80, 25, code, five zero bytes
    // 0x80, code, result, five zero bytes.
    void J4Reply(uint8_t nCode, uint8_t nResult);

private:
    // A command handler: the payload and its length (at least the command's minimum length).
    using Handler = void (CZ40ApplicationLayer::*)(uint8_t* pPayload, uint32_t nLength);
    // What a legacy code does when it has no handler.
    enum LegacyKind : uint8_t { kLegacyUnsupported = 0, kLegacyIgnored = 1, kLegacyHandled = 2 };
    struct LegacyRow {
        LegacyKind m_nKind;
        Handler m_pHandler;        // kLegacyHandled only
        uint32_t m_nMinLength;     // bytes the handler reads
    };
    struct J4Row {
        Handler m_pHandler;        // null: answered by J4CmndUnsupported
        uint32_t m_nMinLength;     // bytes the handler reads
    };
    static const LegacyRow s_aLegacyTable[kLegacyCodes];
    static const J4Row s_aJ4Table[kJ4Codes];

    void SendReply(const uint8_t* pReply, uint32_t nLength);
    // A refusal in the command's own reply form: the 16-byte record for add-to-playlist (entry
    // id 0), else the usual eight bytes.
    void J4Refuse(uint8_t nCode, uint8_t nResult);
    // Commands 7-16 are refused with kJ4Defragmenting while the display defragments: 1 when the
    // refusal was sent.
    bool RefuseWhileDefragmenting(uint8_t nCode);
    // SYSTEM.XML after a saved state changed.
    static void SaveSystemFile(void);
    // Reads a zero-padded name field into pName (kNameBytes + 1 bytes), terminated. nField is
    // what the request holds from the field on: kNameBytes for a fixed field, the bytes left for
    // a name that ends the request. True when the name is taken; false (pName then empty) when
    // it runs on past kNameBytes characters or fails IsSafeFileName (core/PlaylistEntry.h): every
    // command that takes a name then refuses it with its own code.
    [[nodiscard]] static bool ReadName(char* pName, const uint8_t* pField, uint32_t nField);
    // The network settings' login rule and web password.
    static bool LoginRequired(void);
    static const char* WebPassword(void);
    // The 40-byte proof buffer: the password as UTF-16LE code units, zero-filled.
    static void LayOutPassword(uint8_t aBuffer[40]);
    void RestartLoginTimer(void);

    // ---- Legacy status (Z40ApplicationLayer.cpp) ----
    void CmndGetStatus(uint8_t* pPayload, uint32_t nLength);

    // ---- Login (Z40Login.cpp) ----
    void J4CmndAuthenticate(uint8_t* pPayload, uint32_t nLength);
    void J4CmndCloseAuthentication(uint8_t* pPayload, uint32_t nLength);

    // ---- Playlist, schedule, display, clock and RTD commands (Z40Commands.cpp) ----
    void J4CmndAddToPlaylist(uint8_t* pPayload, uint32_t nLength);
    void J4CmndRemoveFromPlaylist(uint8_t* pPayload, uint32_t nLength);
    void J4CmndMovePlaylist(uint8_t* pPayload, uint32_t nLength);
    void J4CmndBlankDisplay(uint8_t* pPayload, uint32_t nLength);
    void J4CmndResetDisplay(uint8_t* pPayload, uint32_t nLength);
    void J4CmndRunSchedule(uint8_t* pPayload, uint32_t nLength);
    void J4CmndStopSchedule(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSetDimming(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSetTime(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSetDisplayMode(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSendRTD(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSelectFrame(uint8_t* pPayload, uint32_t nLength);
    void J4CmndGetRunningMsgName(uint8_t* pPayload, uint32_t nLength);
    // The reset command's clean-up: the flash files nBits selects, their names collected in the
    // work buffer before any is deleted.
    void CleanUpFlash(uint8_t nBits);

    // ==== File upload (comm/Z40FileUpload*.cpp): this section belongs to the upload's author, who
    // may extend it (helpers, constants). Before the handler runs, the dispatch clears the
    // compressed-transfer field for codes 1 and 2 and sets it for 20 and 21; 5 leaves it. ====
    void J4CmndSendFile(uint8_t* pPayload, uint32_t nLength);
    void J4CmndSendFileBlock(uint8_t* pPayload, uint32_t nLength);
    // The send-file checks in their order: a J4 result code (kJ4Done: the upload may start).
    [[nodiscard]] uint8_t CheckSendFile(const uint8_t* pPayload, const char* pName, uint32_t nSize, uint32_t nUncompressed);
    // Marks a block as received (numbers 1..65535); counts each block once.
    void MarkBlockReceived(uint16_t nBlock);
    static constexpr uint32_t kBlockMapBytes = 65536 / 8;
    // Bit n: block n of the upload in progress has arrived.
    uint8_t m_aBlocksReceived[kBlockMapBytes] = {};
    uint32_t m_nBlocksReceived = 0;
    // The announced transfer is compressed (kept apart from m_bCompressedTransfer, which a
    // download started meanwhile sets for itself).
    uint8_t m_bSendCompressed = 0;
    // The layer whose upload the shared receive buffer holds: a send-file command on either link
    // takes it, and the other link's upload is over (its blocks get kJ4NoTransfer).
    static CZ40ApplicationLayer* s_pUploadOwner;
    // ==== end of the upload's section ====

    // Legacy schedule name, filled by GetOldZ40ScheduleName.
    char m_szOldZ40ScheduleName[kLegacyNameBytes] = {};
    // File upload.
    char m_szSendFileName[kNameBytes + 1] = {};
    uint16_t m_nSendBlockCount = 0;
    uint16_t m_nSendBlockSize = 0;
    uint32_t m_nSendSize = 0;              // bytes transferred
    uint32_t m_nSendUncompressedSize = 0;  // size before compression
    uint8_t m_bSendActive = 0;
    // Login time-out in ticks; 0 until the first successful login.
    uint32_t m_nLoginTimeout = 0;
    // File download.
    char m_szRetrieveFileName[kNameBytes + 1] = {};
    uint16_t m_nRetrieveBlockCount = 0;
    uint16_t m_nRetrieveBlockSize = 0;
    uint32_t m_nRetrieveSize = 0;
    uint8_t m_bRetrieveActive = 0;
    // The shared work areas (borrowed, core/filebuffers.h): 2 MB receive, 1.5 MB work.
    uint8_t* m_pReceiveBuffer;
    uint8_t* m_pWorkBuffer;
    uint8_t* m_pRetrieveSource = nullptr;  // into the receive buffer
    uint8_t m_bCompressedTransfer = 0;     // 1 for J4 codes 20 and 21
    uint8_t m_bLongBlocks = 0;
    uint32_t m_nSendTimeStamp = 0;         // UTC seconds of the file being sent
    uint8_t m_nMultiplier = 1;
    uint8_t m_aBlockReply[kBlockHeaderBytes + kMaxBlockBytes] = {};
    TX_TIMER m_LoginTimer;                 // "Authentication_Timer", from the first login on
    int m_nTimerSlot = -1;                 // the timer's way back to this layer; -1 none
    bool m_bLoginTimerCreated = false;
};
