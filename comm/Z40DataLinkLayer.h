// The Z40 data link layer: frames and unframes the Z40 authoring protocol between a byte
// transport (the serial byte transport or the TCP transport CServer) and the Z40 application
// layer. It assembles frames byte by byte, checks both checksums, drops repeated frames by their
// tag and answers them with the stored last reply, answers the link-control frames itself (link
// query, long-frame query, group enable, disable and query, group-delivery check, baud-rate
// change) and hands data frames up. Replies of the application layer go out through SendData.
//
// Wire format (all multi-byte fields little-endian; no byte stuffing, the length delimits):
//   [0] 0x55  [1] 0xAA  [2] address (request: destination 1-240 own, 0 all signs, 241-255 a group;
//   reply: the sign's own address)  [3] length (data bytes; types 5 and 6: multiplier units)
//   [4] type (low nibble) | tag (high nibble)  [5] header checksum (the six bytes sum to 0)
//   [6..6+n-1] data  [6+n] data checksum (data and this byte sum to 0)
// A request of a type with a data phase (0, 5, 8, 9, 12) always carries the data checksum; one
// without (3, 7, 10, 11) is six bytes. A reply without data is six bytes, length 0.
//
// Calling context: ProcessData, ProcessChar and SendData run in the thread that drives the stack
// (the comm thread for the serial link, a server thread for the TCP link). The inter-byte timer
// "Inter_Packet_Timer" runs in timer context and only writes the receive state (atomic).
// packet_received and m_bDataReceived are read and cleared by the schedule thread without a
// lock (single bytes, one CPU).
#pragma once
#include <atomic>
#include <cstdint>

#include "comm/PortStacks.h"
#include "comm/Protocol.h"
#include "platform/rtos/tx_api.h"

class CJ4SerialDriver;

// Set on every accepted Z40 frame header; the schedule thread's communication-loss timers restart
// when it finds it set (and clear it).
extern uint8_t packet_received;

namespace z40 {
constexpr uint8_t kStart1 = 0x55;
constexpr uint8_t kStart2 = 0xAA;
constexpr uint32_t kHeaderBytes = 6;            // start bytes, address, length, type|tag, checksum
constexpr uint32_t kFramingBytes = kHeaderBytes + 1;   // and the data checksum
constexpr uint32_t kMaxShortData = 255;
constexpr uint32_t kMaxUnits = 255;             // the length byte of a long frame
constexpr uint32_t kMaxLongData = kMaxUnits * 255;     // 255 units of the largest multiplier
constexpr uint32_t kFrameBufferBytes = kFramingBytes + kMaxLongData;   // 65,032
constexpr uint8_t kTypeMask = 0x0F;
constexpr uint8_t kTagMask = 0xF0;
constexpr uint8_t kNoTag = 0xFF;
constexpr uint8_t kAllSigns = 0;
constexpr uint8_t kMaxOwnAddress = 240;
constexpr uint8_t kFirstGroup = 241;
constexpr int kGroups = 15;                      // group addresses 241-255

// Frame types (low nibble of byte 4).
enum FrameType : uint8_t {
    kShortData = 0,      // host: payload for the application layer
    kAck = 1,            // sign: acknowledge or short reply
    kNak = 2,            // sign: negative acknowledge
    kLinkQuery = 3,      // host: answered with 0x02 0xFF
    kUnhandled = 4,      // sign: answer to a type it does not handle
    kLongData = 5,       // host: length x multiplier data bytes
    kLongReply = 6,      // sign: length x multiplier data bytes, zero-padded
    kLongQuery = 7,      // host: answered with 0x02 0xFF and the multiplier
    kEnableGroup = 8,    // host: data byte 0 is the group address
    kDisableGroup = 9,
    kGroupCheck = 10,    // host: did the last group data frame arrive intact
    kGroupQuery = 11,    // host: answered with the 16-bit mask of enabled groups
    kBaudRate = 12,      // host: data bytes 0-3 the new rate
};
constexpr uint8_t kResendLast = 16;              // SendPacket type: resend the stored last frame
constexpr uint8_t kLinkAnswer[] = {0x02, 0xFF};  // the answer bytes of types 3 and 7

// The 8-bit sum that makes a block sum to zero (0 minus the sum of the bytes).
inline uint8_t Checksum(const uint8_t* pData, uint32_t nLength)
{
    uint8_t nSum = 0;
    for (uint32_t i = 0; i < nLength; ++i)
        nSum = uint8_t(nSum - pData[i]);
    return nSum;
}
}  // namespace z40

class CZ40DataLinkLayer : public CProtocol {
public:
    // Receive states.
    enum State : uint32_t { kIdle = 0, kStartSeen = 1, kHeader = 2, kData = 3, kDone = 4, kDelivered = 5 };
    static constexpr ULONG kInterPacketTicks = 300;   // 3 s of silence drop a partial frame

    // Set on every accepted frame header of any Z40 link; the schedule's no-data counter (the CTO
    // condition) restarts when the schedule thread finds it set (and clears it).
    static uint8_t m_bDataReceived;

    // What the link counts, for tests and diagnostics.
    struct Counters {
        uint32_t m_nHeaderErrors = 0;   // bad header checksum
        uint32_t m_nDataErrors = 0;     // bad data checksum or a break in the data phase
        uint32_t m_nRepeats = 0;        // frames dropped as repeats of the last tag
        uint32_t m_nTimeouts = 0;       // partial frames dropped by the inter-byte timer
        uint32_t m_nRefused = 0;        // restricted link-control frames refused
    };

    CZ40DataLinkLayer();
    ~CZ40DataLinkLayer() override;

    // Stores the own address and the multiplier (0 counts as 1). bResetGroups disables every
    // group and forgets the all-signs and group tags; bLoginRequired clears the access flag of
    // this layer and of the layer above (the application layer sets its own again at a login).
    void Configure(uint8_t nAddress, uint8_t nMultiplier, bool bResetGroups, bool bLoginRequired);
    // The port table's set-up (groups are not reset).
    void Configure(const CZ40LinkSettings& settings)
    {
        Configure(uint8_t(settings.m_nAddress), settings.m_nMultiplier, false, settings.m_bAuthentication);
    }
    // A fresh session for a new peer (each TCP connection): receiver idle, no tag remembered, no
    // stored reply, group-frame flag cleared. The own address, multiplier, group enables and the
    // access flag stay as configured.
    void ResetSession(void);
    // The serial port whose rate a baud-rate frame changes: the driver the link's own stack is
    // bound to (borrowed). None (the TCP link): the frame is acknowledged and nothing changes.
    void SetSerialDriver(CJ4SerialDriver* pDriver) { m_pSerialDriver = pDriver; }

    // Each byte in turn: re-arms the inter-byte timer, then ProcessChar. Returns nLength.
    int ProcessData(uint8_t* pData, uint32_t nLength) override;
    // One step of the receive state machine. c is a byte, or -1 for a break (answered with type 2
    // in the data phase; the receiver returns to idle). Returns 1, or 0 for -1.
    int ProcessChar(int c);
    CZ40DataLinkLayer& operator<<(int c)
    {
        (void)ProcessChar(c);
        return *this;
    }
    // A reply of the application layer: a short reply (type 1) below 256 bytes, else a long
    // reply (type 6). Returns SendPacket's result.
    int SendData(uint8_t* pData, uint32_t nLength) override;
    // Builds and sends a frame of nType with the request's tag; nType above 15 resends the stored
    // last frame. A short frame carries at most 255 bytes, a long one 255 x multiplier (the rest is
    // cut). Returns 0, or -1 when nothing was sent (the request was not to the own address, there
    // is no lower layer, or there is no stored frame to resend).
    int SendPacket(const uint8_t* pData, uint32_t nLength, uint8_t nType);
    int Poll(void) override { return 0; }

    // 1 when a frame to nAddress is for this sign: the own address, all signs, an enabled group;
    // never while the own address is 0 or above 240.
    int MatchAddress(uint8_t nAddress) const;
    // 1 when a frame with nTag to nAddress is new (its tag differs from the one remembered for
    // that address). Changes nothing.
    int MatchTag(uint8_t nTag, uint8_t nAddress) const;
    void EnableBroadcast(uint8_t nAddress);
    void DisableBroadcast(uint8_t nAddress);
    // Bit i set when group 241 + i is enabled (i = 0..14).
    uint16_t GetEnabledBroadcastAddresses(void) const;
    // Runs the boot monitor's rate change for the link's own serial port once its transmitter is
    // idle (the acknowledge has left). Returns 0.
    int SetBaudRate(int nBaud);

    // Called by the inter-byte timer (timer context): the partial frame is dropped.
    void InterPacketTimeout(void);

    uint32_t GetState(void) const { return m_nState.load(); }
    uint8_t GetAddress(void) const { return m_nAddress; }
    uint8_t GetMultiplier(void) const { return m_nMultiplier; }
    uint8_t GetLastTag(void) const { return m_nLastTag; }
    const Counters& GetCounters(void) const { return m_Counters; }

private:
    bool IsGroup(uint8_t nAddress) const { return nAddress >= z40::kFirstGroup; }
    bool IsOwn(uint8_t nAddress) const { return nAddress == m_nAddress; }
    void RearmTimer(void);
    // The steps of the state machine.
    void StartByte(int c);
    void HeaderByte(uint8_t c);
    void AcceptHeader(void);
    void DataByte(uint8_t c);
    void CompleteFrame(void);
    // The tag of a complete frame becomes the one remembered for its address.
    void CommitTag(void);
    void Reply(uint8_t nType) { (void)SendPacket(nullptr, 0, nType); }
    void ChangeBaudRate(void);

    uint8_t m_nAddress = 1;
    uint8_t m_nRequestAddress = 0;
    uint8_t m_nRequestTag = 0;
    uint8_t m_nLastTag = z40::kNoTag;
    uint8_t m_nChecksum = 0;
    uint8_t m_nType = 0;                 // frame type of the header being handled
    uint8_t m_aHeader[4] = {};           // address, length, type|tag, header checksum
    uint8_t m_aReceive[z40::kFrameBufferBytes] = {};   // data and data checksum
    uint8_t m_aSendFrame[z40::kFrameBufferBytes] = {};
    uint32_t m_nSendLength = 0;          // bytes of the stored last frame; 0 = none
    uint16_t m_nCount = 0;
    std::atomic<uint32_t> m_nState{kIdle};
    uint8_t m_bGroupFrame = 0;
    uint8_t m_aGroupEnabled[z40::kGroups] = {};
    uint8_t m_aGroupLastTag[z40::kGroups] = {};
    uint8_t m_nAllSignsLastTag = z40::kNoTag;
    uint8_t m_nMultiplier = 1;
    uint16_t m_nExpected = 0;
    Counters m_Counters;
    CJ4SerialDriver* m_pSerialDriver = nullptr;
    TX_TIMER m_Timer;                    // "Inter_Packet_Timer", created at the first byte
    int m_nTimerSlot = -1;               // the timer's way back to this link; -1 = no timer
};
