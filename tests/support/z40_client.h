// A Z40 client for the tests and the benchmark, independent of the firmware's own Z40 code: the
// frame builder and reader (both checksums, tags, long frames), and a client that speaks the
// protocol over any byte channel (a TCP socket, a pseudo-terminal, or an in-process channel a
// test supplies): link and long-frame queries, repeats, the login with its MD5 digest, the status
// request, file upload in blocks with and without compression, and the J4 playlist commands.
//
// Frames (little-endian, no stuffing): 55 AA address length type|tag header-checksum, then for a
// frame with data its data and a data checksum. The length byte of a long frame (types 5 and 6)
// counts units of the long-frame multiplier. Both checksums make their bytes sum to 0.
//
// Not thread-safe: one client per channel, used by one test thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace z40client {

using Bytes = std::vector<uint8_t>;

// Frame types the client sends and meets.
enum : uint8_t {
    kShortData = 0, kAck = 1, kNak = 2, kLinkQuery = 3, kUnhandled = 4, kLongData = 5, kLongReply = 6,
    kLongQuery = 7, kEnableGroup = 8, kDisableGroup = 9, kGroupCheck = 10, kGroupQuery = 11, kBaudRate = 12,
};
constexpr uint8_t kJ4 = 0x80;   // first payload byte of every J4 command
// J4 command codes the client uses.
enum : uint8_t {
    kJ4SendFile = 1, kJ4SendFileBlock = 5, kJ4AddToPlaylist = 7, kJ4RemoveFromPlaylist = 8,
    kJ4SendFileCompressed = 20, kJ4RunningMessageName = 23, kJ4Authenticate = 24, kJ4CloseAuthentication = 26,
};
constexpr size_t kNameBytes = 110;   // file names travel zero-padded to this
constexpr uint8_t kLegacyStatus = 2;

// 0 minus the 8-bit sum of the bytes.
uint8_t Checksum(const uint8_t* pData, size_t nLength);

// A frame as it travels; m_data excludes the data checksum.
struct Frame {
    uint8_t m_nAddress = 0;
    uint8_t m_nLength = 0;   // the length byte
    uint8_t m_nType = 0;
    uint8_t m_nTag = 0;      // high nibble
    Bytes m_data;
};

// The bytes of a request. Types with a data phase (0, 5, 8, 9, 12) always carry the data
// checksum; a long frame (5) is zero-padded to whole units of nMultiplier; others are six bytes.
Bytes BuildFrame(uint8_t nAddress, uint8_t nType, uint8_t nTag, const Bytes& data, uint8_t nMultiplier = 1);

// Takes the bytes of replies as they come (in any split) and yields whole frames. A reply has
// data when its length byte is nonzero (length x multiplier bytes for type 6).
class CFrameReader {
public:
    explicit CFrameReader(uint8_t nMultiplier = 1) : m_nMultiplier(nMultiplier) {}
    void SetMultiplier(uint8_t nMultiplier) { m_nMultiplier = nMultiplier ? nMultiplier : 1; }
    void Feed(const uint8_t* pData, size_t nLength);
    // Takes the oldest complete frame; false when none is complete yet.
    bool Next(Frame& frame);
    // Frames dropped for a bad checksum.
    size_t BadFrames(void) const { return m_nBad; }

private:
    Bytes m_pending;
    uint8_t m_nMultiplier;
    size_t m_nBad = 0;
};

// A byte channel to the sign.
class CChannel {
public:
    CChannel() = default;
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;
    virtual ~CChannel() = default;
    // Writes every byte; false when the channel failed.
    virtual bool Write(const uint8_t* pData, size_t nLength) = 0;
    // Waits at most nMillis for bytes; returns how many were read into pData (0 on time-out),
    // or -1 when the channel closed or failed.
    virtual long Read(uint8_t* pData, size_t nRoom, int nMillis) = 0;
};

// CFdChannel::Failure when the far end closed the connection in order.
constexpr int kPeerClosed = -1;

// A channel over an open descriptor (socket or pseudo-terminal), owned and closed by it. A write
// to a socket the far end has reset or closed fails like any other (EPIPE), without SIGPIPE.
class CFdChannel : public CChannel {
public:
    explicit CFdChannel(int nFd);
    ~CFdChannel() override;
    bool Write(const uint8_t* pData, size_t nLength) override;
    long Read(uint8_t* pData, size_t nRoom, int nMillis) override;
    int Fd(void) const { return m_nFd; }
    // Why the channel failed, once a Write or Read did: the host's error number (ECONNRESET when
    // the far end reset the connection, EPIPE when it was gone before a write, EIO ...) or
    // kPeerClosed; 0 while it works (a time-out is no failure).
    int Failure(void) const { return m_nFailure; }

private:
    void NoteFailure(int nFailure);

    int m_nFd;
    bool m_bSocket;
    int m_nFailure = 0;
};

// Connects to TCP nPort on 127.0.0.1, retrying for up to nMillis (the program may still be
// starting). Returns the socket, or -1.
int ConnectTcp(uint16_t nPort, int nMillis = 10000);
// Opens a pseudo-terminal's path (or a link to it) raw, retrying for up to nMillis. Returns the
// descriptor, or -1.
int OpenSerial(const std::string& sPath, int nMillis = 5000);

// Results of the client's J4 calls: the reply's code, or one of these when no valid reply came.
constexpr int kNoReply = -1;
constexpr int kBadReply = -2;

class CClient {
public:
    explicit CClient(CChannel& channel, uint8_t nAddress = 1) : m_channel(channel), m_nAddress(nAddress) {}
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    void SetMultiplier(uint8_t nMultiplier);
    uint8_t Multiplier(void) const { return m_nMultiplier; }
    void SetAddress(uint8_t nAddress) { m_nAddress = nAddress; }
    void SetTimeout(int nMillis) { m_nTimeoutMillis = nMillis; }

    // Sends raw bytes (a test's own frame, or a corrupted one).
    bool SendRaw(const Bytes& bytes);
    // Waits for the next reply frame (up to the time-out).
    bool ReadFrame(Frame& reply);
    // Sends a frame of nType with the next tag and waits for its reply.
    bool Transact(uint8_t nType, const Bytes& data, Frame& reply);
    // Sends the last frame again, same bytes and tag, and waits for its reply.
    bool Repeat(Frame& reply);
    uint8_t LastTag(void) const { return m_nTag; }

    // Link query: true when answered with type 3 and 02 FF.
    bool LinkQuery(void);
    // Long-frame query: the sign's multiplier (also taken as this client's), or -1.
    int LongQuery(void);
    // A payload for the application layer: a short frame up to 255 bytes, else a long frame.
    // Returns the reply's payload (type 1 or 6) in reply; false when none came or it was a
    // negative acknowledge.
    bool Request(const Bytes& payload, Bytes& reply);

    // A J4 command: 0x80, code, option, fields. Returns the reply's result code (byte 2), or
    // kBadReply when the reply is not this command's (then *pReply shows what came).
    int J4(uint8_t nCode, uint8_t nOption, const Bytes& fields, Bytes* pReply = nullptr);
    // Login: method 1 sends the MD5 digest of the 40-byte password buffer, method 2 logs out, any
    // other the buffer itself. Returns the result code.
    int Login(uint8_t nMethod, uint16_t nTimeoutSeconds, const std::string& sPassword);
    int Logout(void) { return J4(kJ4CloseAuthentication, 0, {}); }
    // The legacy status record (128 bytes) in record; false when none came.
    bool Status(Bytes& record);
    // Sends a file in blocks of nBlockSize (0: the largest the frame allows), compressed with zlib
    // when bCompressed. Returns 0, or the first refusing result code (send-file or a block).
    int SendFile(const std::string& sName, const Bytes& content, uint32_t nTimeStamp = 0, bool bCompressed = false,
                 uint16_t nBlockSize = 0);
    // Add to playlist with the fields of the request; *pId gets the entry id. Returns the code.
    struct PlaylistFields {
        uint8_t m_nOptions = 0;
        uint8_t m_nPlayLimit = 0;
        uint32_t m_nExpiry = 0;
        uint8_t m_nPriority = 0;
        uint8_t m_nPosition = 0;
        uint8_t m_nInsertMode = 0;
        uint8_t m_nOwner = 0;
        uint8_t m_nRotation = 0;
    };
    int AddToPlaylist(const std::string& sName, const PlaylistFields& fields, uint32_t* pId = nullptr);
    int RemoveFromPlaylist(const std::string& sName, uint32_t nId, uint8_t nOption = 0);
    // The running message's name (code 23), empty when no reply came.
    std::string RunningMessageName(void);

    // The largest block a send-file block frame carries with this multiplier.
    uint16_t MaxBlockSize(void) const;
    // Bytes written and read since construction (benchmarks).
    uint64_t BytesSent(void) const { return m_nSent; }
    uint64_t BytesReceived(void) const { return m_nReceived; }

private:
    uint8_t NextTag(void);

    CChannel& m_channel;
    uint8_t m_nAddress;
    uint8_t m_nMultiplier = 1;
    uint8_t m_nTag = 0xF0;   // the first frame goes out with tag 0
    int m_nTimeoutMillis = 5000;
    Bytes m_lastFrame;
    CFrameReader m_reader;
    uint64_t m_nSent = 0;
    uint64_t m_nReceived = 0;
};

// The 40-byte login buffer of a password: each character one UTF-16LE code unit, at most 20.
Bytes PasswordBuffer(const std::string& sPassword);
// A name zero-padded to kNameBytes.
Bytes PaddedName(const std::string& sName);

}  // namespace z40client
