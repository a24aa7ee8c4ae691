// The test-side Z40 codec and client (see z40_client.h).
#include "tests/support/z40_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <md5.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/base/byte_order.h"
#include "tests/support/append_field.h"

namespace z40client {

namespace {

constexpr uint8_t kStart1 = 0x55, kStart2 = 0xAA;
constexpr size_t kHeaderBytes = 6;
constexpr size_t kMaxShort = 255;
constexpr size_t kMaxUnits = 255;
constexpr uint8_t kTypeMask = 0x0F, kTagMask = 0xF0;
constexpr uint8_t kTagStep = 0x10;
constexpr int kWriteWaitMillis = 100;     // a full channel is waited on this long per try
constexpr int kConnectRetryMillis = 20;
constexpr int kOpenRetryMillis = 10;
constexpr size_t kPasswordBytes = 40;
constexpr size_t kPasswordChars = 20;
constexpr size_t kDigestBytes = 16;
constexpr uint8_t kLoginDigest = 1;
constexpr uint8_t kLoginClose = 2;
constexpr size_t kBlockHeader = 9;        // 0x80, 5, option, block number (2), 4 unused
constexpr size_t kStatusBytes = 128;
constexpr size_t kRunningNameReply = 128;

// Frames of the other types are a bare header: BuildFrame drops any data handed in with them.
bool HasDataPhase(uint8_t nType)
{
    return nType == kShortData || nType == kLongData || nType == kEnableGroup || nType == kDisableGroup ||
           nType == kBaudRate;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
void AppendLe16(Bytes& to, uint16_t n) { testbytes::AppendField(to, PutLe16, n); }
void AppendLe32(Bytes& to, uint32_t n) { testbytes::AppendField(to, PutLe32, n); }

// UTF-8 lead bytes: the smallest lead of each sequence length, the bits it carries, and the
// continuation bytes (six bits each) that follow.
struct Utf8Lead { uint8_t m_nFirst; uint8_t m_nBits; int m_nMore; };
// Largest lead first, since DecodeUtf8 takes the first entry that c reaches: E2 misses F0 and
// stops at E0. Bytes below C0 match none and stand for themselves.
constexpr Utf8Lead kUtf8Leads[] = {{0xF0, 0x07, 3}, {0xE0, 0x0F, 2}, {0xC0, 0x1F, 1}};
constexpr uint8_t kUtf8ContinuationBits = 0x3F;
constexpr int kUtf8ContinuationShift = 6;

// One Unicode code point of UTF-8 text at i (advanced); any other byte stands for itself.
uint32_t DecodeUtf8(const std::string& s, size_t& i)
{
    const uint8_t c = uint8_t(s[i++]);
    uint32_t n = c;
    int nMore = 0;
    for (const Utf8Lead& lead : kUtf8Leads) {
        if (c >= lead.m_nFirst) {
            n = c & lead.m_nBits;
            nMore = lead.m_nMore;
            break;
        }
    }
    // E2 82 AC starts as 2, becomes 0x82, then 0x20AC. A sequence cut off by the end of the string
    // yields the bits read so far.
    for (; nMore > 0 && i < s.size(); --nMore)
        n = (n << kUtf8ContinuationShift) | (uint8_t(s[i++]) & kUtf8ContinuationBits);
    return n;
}

}  // namespace

// The negated sum modulo 256, so data followed by its checksum adds up to 0: 01 02 gives FD. A
// receiver therefore runs this over both and expects 0.
uint8_t Checksum(const uint8_t* pData, size_t nLength)
{
    uint8_t nSum = 0;
    for (size_t i = 0; i < nLength; ++i)
        nSum = uint8_t(nSum - pData[i]);
    return nSum;
}

// The length field is one byte, so the caller must keep the data within 255 bytes, or within 255
// units of nMultiplier bytes for kLongData.
Bytes BuildFrame(uint8_t nAddress, uint8_t nType, uint8_t nTag, const Bytes& data, uint8_t nMultiplier)
{
    if (nMultiplier == 0)
        nMultiplier = 1;
    Bytes body = HasDataPhase(nType) ? data : Bytes();
    uint8_t nLength = uint8_t(body.size());
    if (nType == kLongData) {
        // Long frames count whole units, the last filled up with zeros. With multiplier 4, 301
        // bytes become 76 units, or 304 bytes.
        const size_t nUnits = (body.size() + nMultiplier - 1) / nMultiplier;
        nLength = uint8_t(nUnits);
        body.resize(nUnits * nMultiplier, 0);
    }
    // Type and tag share the fifth byte, type in the low four bits and tag in the high four. The
    // header checksum covers these five bytes.
    Bytes frame = {kStart1, kStart2, nAddress, nLength, uint8_t((nType & kTypeMask) | (nTag & kTagMask))};
    frame.push_back(Checksum(frame.data(), frame.size()));
    if (HasDataPhase(nType)) {
        Append(frame, body);
        frame.push_back(Checksum(body.data(), body.size()));
    }
    return frame;
}

// Chunks need not match frame borders; Next puts the frames together from whatever has gathered.
void CFrameReader::Feed(const uint8_t* pData, size_t nLength) { m_pending.insert(m_pending.end(), pData, pData + nLength); }

// Returns false when more bytes are needed, leaving a partial frame in m_pending for the next
// Feed. Damaged frames are counted in m_nBad and passed over within the same call.
bool CFrameReader::Next(Frame& frame)
{
    for (;;) {
        // Everything before the first 55 AA goes; a trailing 55 may still start one.
        size_t nSkip = 0;
        // Writing the bound as nSkip + 1 keeps an empty buffer from wrapping around, as size() - 1
        // would.
        while (nSkip + 1 < m_pending.size() && !(m_pending[nSkip] == kStart1 && m_pending[nSkip + 1] == kStart2))
            ++nSkip;
        if (nSkip + 1 == m_pending.size() && m_pending[nSkip] != kStart1)
            ++nSkip;
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(nSkip));
        if (m_pending.size() < kHeaderBytes)
            return false;
        if (Checksum(m_pending.data(), kHeaderBytes) != 0) {
            ++m_nBad;
            // Only one byte goes, because the 55 AA may have been chance data and the true start
            // may lie within these six bytes.
            m_pending.erase(m_pending.begin());   // look for the next start
            continue;
        }
        const uint8_t nLength = m_pending[3];
        const uint8_t nType = m_pending[4] & kTypeMask;
        // A long reply's length counts units, so the reader's multiplier must match the sender's.
        // Length 10 at multiplier 4 means 40 data bytes and 47 in all; length 0 has no data
        // checksum either.
        const size_t nData = nLength == 0 ? 0 : nType == kLongReply ? size_t(nLength) * m_nMultiplier : nLength;
        const size_t nTotal = nLength == 0 ? kHeaderBytes : kHeaderBytes + nData + 1;
        if (m_pending.size() < nTotal)
            return false;
        if (nData > 0 && Checksum(m_pending.data() + kHeaderBytes, nData + 1) != 0) {
            ++m_nBad;
            // The header was good, so its length is trusted and the whole frame is dropped.
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(nTotal));
            continue;
        }
        frame.m_nAddress = m_pending[2];
        frame.m_nLength = nLength;
        frame.m_nType = nType;
        frame.m_nTag = m_pending[4] & kTagMask;
        frame.m_data.assign(m_pending.begin() + long(kHeaderBytes), m_pending.begin() + long(kHeaderBytes + nData));
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(nTotal));
        return true;
    }
}

namespace {

bool IsSocket(int nFd)
{
    struct stat st;
    return nFd >= 0 && fstat(nFd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// Asked once here, because send works on sockets only and a serial line needs write.
CFdChannel::CFdChannel(int nFd) : m_nFd(nFd), m_bSocket(IsSocket(nFd)) {}

CFdChannel::~CFdChannel()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

// Returns true only when every byte has been taken; short writes carry on from nDone.
bool CFdChannel::Write(const uint8_t* pData, size_t nLength)
{
    size_t nDone = 0;
    while (nDone < nLength) {
        // A plain write to a reset socket would raise SIGPIPE and end the whole program.
        const ssize_t n = m_bSocket ? send(m_nFd, pData + nDone, nLength - nDone, MSG_NOSIGNAL)
                                    : write(m_nFd, pData + nDone, nLength - nDone);
        if (n > 0) {
            nDone += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The descriptor may be non-blocking, as OpenSerial's is. The wait is limited per try
            // but not in total, so a channel that stays full holds the caller here.
            pollfd pfd{m_nFd, POLLOUT, 0};
            (void)poll(&pfd, 1, kWriteWaitMillis);
        } else {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            NoteFailure(n < 0 ? errno : EIO);
            return false;
        }
    }
    return true;
}

// Returns 0 when nothing came in time or the call was interrupted, and -1 on failure. A closed
// peer counts as a failure, so callers may simply retry on 0.
long CFdChannel::Read(uint8_t* pData, size_t nRoom, int nMillis)
{
    pollfd pfd{m_nFd, POLLIN, 0};
    const int nReady = poll(&pfd, 1, nMillis);
    if (nReady == 0 || (nReady < 0 && errno == EINTR))
        return 0;
    if (nReady < 0) {
        NoteFailure(errno);
        return -1;
    }
    const ssize_t n = read(m_nFd, pData, nRoom);
    if (n > 0)
        return long(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // read reports the end of the stream as 0 without setting errno, so that case gets its own
    // code.
    NoteFailure(n == 0 ? kPeerClosed : errno);
    return -1;
}

void CFdChannel::NoteFailure(int nFailure)
{
    if (m_nFailure == 0)   // the first failure is the reason; later ones only follow from it
        m_nFailure = nFailure;
}

// Tries at least once, even with nMillis 0, and returns a descriptor the caller must close, or -1.
// It retries because the program under test may not be listening yet.
int ConnectTcp(uint16_t nPort, int nMillis)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    do {
        const int nFd = socket(AF_INET, SOCK_STREAM, 0);
        if (nFd < 0)
            return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(nPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return nFd;
        // A socket whose connect failed is not reliably reusable, so each try makes a new one.
        close(nFd);
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMillis));
    } while (std::chrono::steady_clock::now() < tEnd);
    return -1;
}

int OpenSerial(const std::string& sPath, int nMillis)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    int nFd = -1;
    while (nFd < 0) {
        // O_NOCTTY keeps the line from becoming the process's controlling terminal; O_NONBLOCK
        // keeps open from waiting for a carrier and stays in force for later writes.
        nFd = open(sPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (nFd >= 0)
            break;
        if (std::chrono::steady_clock::now() >= tEnd)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kOpenRetryMillis));
    }
    termios tio{};
    // Raw mode stops echo, line editing and newline translation, which would alter binary frames.
    // A path that is no terminal fails tcgetattr and is used as it is.
    if (tcgetattr(nFd, &tio) == 0) {
        cfmakeraw(&tio);
        (void)tcsetattr(nFd, TCSANOW, &tio);
    }
    return nFd;
}

// Frames sent use the client's copy and frames read use the reader's, so both must change
// together. 0 counts as 1.
void CClient::SetMultiplier(uint8_t nMultiplier)
{
    m_nMultiplier = nMultiplier ? nMultiplier : 1;
    m_reader.SetMultiplier(m_nMultiplier);
}

uint8_t CClient::NextTag(void)
{
    // Steps through the high four bits only, leaving the low four to the type; F0 wraps to 00, so
    // a tag comes round again after 16 requests.
    m_nTag = uint8_t(m_nTag + kTagStep);
    return m_nTag;
}

bool CClient::SendRaw(const Bytes& bytes)
{
    m_nSent += bytes.size();
    return m_channel.Write(bytes.data(), bytes.size());
}

// A frame already buffered is returned without touching the channel. Otherwise one deadline covers
// the whole frame, however many pieces it arrives in.
bool CClient::ReadFrame(Frame& reply)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nTimeoutMillis);
    uint8_t aBuffer[4096];
    while (!m_reader.Next(reply)) {
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        if (nLeft.count() <= 0)
            return false;
        const long n = m_channel.Read(aBuffer, sizeof aBuffer, int(nLeft.count()));
        if (n < 0)
            return false;
        // A Read that returned 0 adds nothing here, and the loop goes on to check the deadline.
        m_nReceived += uint64_t(n);
        m_reader.Feed(aBuffer, size_t(n));
    }
    return true;
}

bool CClient::Transact(uint8_t nType, const Bytes& data, Frame& reply)
{
    // Kept so that Repeat can send the very same bytes, tag included; Repeat therefore needs an
    // earlier Transact.
    m_lastFrame = BuildFrame(m_nAddress, nType, NextTag(), data, m_nMultiplier);
    return SendRaw(m_lastFrame) && ReadFrame(reply);
}

bool CClient::Repeat(Frame& reply) { return SendRaw(m_lastFrame) && ReadFrame(reply); }

bool CClient::LinkQuery(void)
{
    Frame reply;
    return Transact(kLinkQuery, {}, reply) && reply.m_nType == kLinkQuery && reply.m_data == Bytes{0x02, 0xFF};
}

int CClient::LongQuery(void)
{
    Frame reply;
    if (!Transact(kLongQuery, {}, reply) || reply.m_nType != kLongQuery || reply.m_data.size() != 3)
        return -1;
    // Adopted at once, so the next long frame in either direction is measured in it. The return
    // value is the byte as received: it can be 0 while 1 is in use.
    SetMultiplier(reply.m_data[2]);
    return reply.m_data[2];
}

// 255 bytes still go as a short frame, 256 as a long one, which BuildFrame may pad with zeros. On
// failure reply is left untouched.
bool CClient::Request(const Bytes& payload, Bytes& reply)
{
    Frame frame;
    const uint8_t nType = payload.size() <= kMaxShort ? kShortData : kLongData;
    if (!Transact(nType, payload, frame) || (frame.m_nType != kAck && frame.m_nType != kLongReply))
        return false;
    reply = frame.m_data;
    return true;
}

// Returns the result code in the reply's third byte, or kNoReply or kBadReply. *pReply is filled
// before the form is checked, so a caller can examine a refusal that yields kBadReply.
int CClient::J4(uint8_t nCode, uint8_t nOption, const Bytes& fields, Bytes* pReply)
{
    Bytes payload = {kJ4, nCode, nOption};
    Append(payload, fields);
    Bytes reply;
    if (!Request(payload, reply))
        return kNoReply;
    if (pReply != nullptr)
        *pReply = reply;
    // Refusals in another form (not supported, not logged in) name another code in byte 1.
    if (reply.size() < 3 || reply[0] != kJ4 || reply[1] != nCode)
        return kBadReply;
    return reply[2];
}

Bytes PasswordBuffer(const std::string& sPassword)
{
    // Twenty 16-bit little-endian characters: "A" becomes 41 00 and then zeros. Longer passwords
    // are cut, shorter ones zero-filled.
    Bytes buffer(kPasswordBytes, 0);
    size_t i = 0;
    for (size_t nChar = 0; nChar < kPasswordChars && i < sPassword.size(); ++nChar)
        PutLe16(&buffer[nChar * 2], uint16_t(DecodeUtf8(sPassword, i)));
    return buffer;
}

Bytes PaddedName(const std::string& sName)
{
    Bytes name(sName.begin(), sName.end());
    // Pads or cuts: a name of kNameBytes or more has no terminating zero.
    name.resize(kNameBytes, 0);
    return name;
}

int CClient::Login(uint8_t nMethod, uint16_t nTimeoutSeconds, const std::string& sPassword)
{
    Bytes fields;
    AppendLe16(fields, nTimeoutSeconds);
    const Bytes buffer = PasswordBuffer(sPassword);
    // The digest covers all 40 bytes, padding included, so both ends must hash the same padded
    // form. kLoginClose sends the time-out alone; other methods send the buffer itself.
    if (nMethod == kLoginDigest) {
        uint8_t aDigest[kDigestBytes];
        MD5_CTX ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, buffer.data(), buffer.size());
        MD5Final(aDigest, &ctx);
        fields.insert(fields.end(), aDigest, aDigest + kDigestBytes);
    } else if (nMethod != kLoginClose) {
        Append(fields, buffer);
    }
    return J4(kJ4Authenticate, nMethod, fields);
}

bool CClient::Status(Bytes& record)
{
    return Request({kLegacyStatus}, record) && record.size() == kStatusBytes;
}

uint16_t CClient::MaxBlockSize(void) const
{
    // The block header must fit in the frame too: 255 - 9 = 246 at multiplier 1, and 255 * 4 - 9 =
    // 1011 at multiplier 4.
    const size_t nFrame = m_nMultiplier > 1 ? kMaxUnits * m_nMultiplier : kMaxShort;
    return uint16_t(nFrame - kBlockHeader);
}

// Announces the file, then sends its blocks in order, each waiting for its reply. Returns 0 when
// all were accepted, otherwise the first other code, after which nothing more is sent.
int CClient::SendFile(const std::string& sName, const Bytes& content, uint32_t nTimeStamp, bool bCompressed,
                      uint16_t nBlockSize)
{
    Bytes transfer = content;
    if (bCompressed) {
        // compressBound gives the worst-case size; compress2 then sets nPacked to the real one,
        // and the second resize trims to it.
        uLongf nPacked = compressBound(uLong(content.size()));
        transfer.resize(nPacked);
        if (compress2(transfer.data(), &nPacked, content.data(), uLong(content.size()), Z_BEST_COMPRESSION) != Z_OK)
            return kBadReply;
        transfer.resize(nPacked);
    }
    if (nBlockSize == 0 || nBlockSize > MaxBlockSize())
        nBlockSize = MaxBlockSize();
    // 500 bytes in blocks of 246 make 3 blocks, the last of 8 bytes. An empty file still sends one
    // empty block. The count goes out in 16 bits, which limits the file size for a given block
    // size.
    const size_t nBlocks = transfer.empty() ? 1 : (transfer.size() + nBlockSize - 1) / nBlockSize;
    Bytes fields = PaddedName(sName);
    AppendLe32(fields, nTimeStamp);
    AppendLe16(fields, uint16_t(nBlocks));
    AppendLe16(fields, nBlockSize);
    // The size as transferred; a compressed file adds its unpacked size after it.
    AppendLe32(fields, uint32_t(transfer.size()));
    if (bCompressed)
        AppendLe32(fields, uint32_t(content.size()));
    int nCode = J4(bCompressed ? kJ4SendFileCompressed : kJ4SendFile, 0, fields);
    // Block numbers start at 1, hence the n - 1 in the offset.
    for (size_t n = 1; nCode == 0 && n <= nBlocks; ++n) {
        Bytes block;
        AppendLe16(block, uint16_t(n));
        AppendLe32(block, 0);
        const size_t nStart = (n - 1) * nBlockSize;
        const size_t nEnd = std::min(transfer.size(), nStart + nBlockSize);
        block.insert(block.end(), transfer.begin() + long(nStart), transfer.begin() + long(nEnd));
        nCode = J4(kJ4SendFileBlock, 0, block);
    }
    return nCode;
}

int CClient::AddToPlaylist(const std::string& sName, const PlaylistFields& f, uint32_t* pId)
{
    Bytes fields = PaddedName(sName);
    fields.push_back(f.m_nPlayLimit);
    AppendLe32(fields, f.m_nExpiry);
    fields.push_back(f.m_nPriority);
    fields.push_back(f.m_nPosition);
    fields.push_back(f.m_nInsertMode);
    fields.push_back(f.m_nOwner);
    fields.push_back(f.m_nRotation);
    Bytes reply;
    const int nCode = J4(kJ4AddToPlaylist, f.m_nOptions, fields, &reply);
    // The id fills bytes 3 to 6, so a shorter reply leaves *pId as the caller set it.
    if (pId != nullptr && reply.size() >= 7)
        *pId = GetLe32(&reply[3]);
    return nCode;
}

int CClient::RemoveFromPlaylist(const std::string& sName, uint32_t nId, uint8_t nOption)
{
    Bytes fields = PaddedName(sName);
    AppendLe32(fields, nId);
    return J4(kJ4RemoveFromPlaylist, nOption, fields);
}

std::string CClient::RunningMessageName(void)
{
    Bytes reply;
    // Any failure, a short reply included, comes back as an empty string.
    if (J4(kJ4RunningMessageName, 0, {}, &reply) != 0 || reply.size() < kRunningNameReply)
        return std::string();
    const char* pName = reinterpret_cast<const char*>(&reply[3]);
    // Bounded because a name that fills its field has no terminating zero.
    return std::string(pName, strnlen(pName, kNameBytes));
}

}  // namespace z40client
