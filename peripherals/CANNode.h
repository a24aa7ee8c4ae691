// CCANNode: the base of every node on the controller's CAN bus (light, temperature, humidity,
// GPS, sign diagnostics and output nodes). It cuts a command of any length into 8-byte frames,
// tells whether a received frame is a reply from its node, acknowledges frames the node sends on
// its own, and hands reply readings to the subclass.
//
// Identifiers are 20-bit numbers 0x4TTNN (device type TT, node number NN); a node answers with its
// own identifier plus 0x80. An identifier whose low byte is 0x00 names a group and accepts the
// replies of every node of that type. Frame layout (always 8 bytes):
//   [0] bits 7..6 frame type (0 command, 1 data reply, 2 and 3 other replies; 3 acknowledges),
//       bits 5..0 command   [1] fragment number from 1   [2] fragment count   [3..7] data
// Multi-fragment replies are not reassembled: each fragment is handed on by itself.
//
// Calling context: Poll and SendCmnd on the schedule and display threads, Process on the
// peripheral thread. No lock: the fields are single words, a reader may see one poll old.
#pragma once
#include <cstdint>

class CCANNode {
public:
    static constexpr uint8_t kFrameBytes = 8;
    static constexpr uint8_t kDataBytesPerFrame = 5;
    static constexpr uint32_t kReplyBit = 0x80;          // a node's replies: its identifier + 0x80
    static constexpr uint32_t kGroupMask = 0xFFF00;      // the type bits a group compares
    static constexpr uint8_t kTypeCommand = 0x00;        // frame types, already in bits 7..6
    static constexpr uint8_t kTypeData = 0x40;
    static constexpr uint8_t kTypeAcknowledge = 0xC0;
    static constexpr uint8_t kTypeMask = 0xC0;
    static constexpr uint8_t kCommandMask = 0x3F;
    static constexpr uint8_t kCommandReading = 0;        // periodic polls; a data reply carries a reading
    static constexpr uint8_t kCommandOutput = 1;         // output node masks
    static constexpr uint8_t kCommandIdentify = 2;       // the node's type and version
    static constexpr uint32_t kRepliesForConnected = 3;  // replies per connection check

    CCANNode() = default;
    CCANNode(const CCANNode&) = delete;
    CCANNode& operator=(const CCANNode&) = delete;
    virtual ~CCANNode() = default;

    // Puts the node into its no-reading state.
    virtual void SetDefault(void) = 0;
    // Takes a reading: pData points at byte 3 of a data reply to command 0 (five bytes).
    virtual void Set(uint8_t* pData) = 0;

    void Init(uint32_t nId) { m_dwNodeId = nId; }
    // Sends command nCommand (0, 1 or 2; others send nothing) with nLength data bytes to node
    // nId, which becomes the node's identifier, unless a fresh reading asked to skip this poll.
    // The skip flag is cleared in every case. Returns 1 when something was sent, else 0.
    int Poll(uint32_t nId, uint8_t nCommand, const uint8_t* pData, uint8_t nLength);
    // Sends a command of nLength bytes in fragments of five to the node's identifier (nId is the
    // identifier the caller has just set); nType is already shifted (kTypeCommand,
    // kTypeAcknowledge). Returns 1.
    int SendCmnd(uint8_t nType, uint8_t nCommand, uint32_t nId, uint8_t nLength, const uint8_t* pData);
    // One frame to the bus. Returns 1 (a lost frame shows only as a missing reply).
    int SendPacket(uint32_t nId, bool bExtended, uint8_t nLength, const uint8_t* pFrame);
    // Returns 1 when the frame (kFrameBytes bytes) is this node's, whatever is then done with it,
    // else 0.
    int Process(uint32_t nId, bool bExtended, uint8_t nLength, uint8_t* pFrame);
    // Whether the node answered at least kRepliesForConnected frames since the last check; the
    // count starts again. A node found not connected is put into its no-reading state, so a dead
    // sensor's last reading is not taken as fresh.
    int UpdateCANConnectionStatus(void);

    uint8_t IsConnected(void) const { return m_bConnected; }
    uint32_t GetNodeId(void) const { return m_dwNodeId; }
    uint16_t GetNodeType(void) const { return m_wNodeType; }
    uint16_t GetNodeVersion(void) const { return m_wNodeVersion; }

protected:
    // A subclass that has taken a fresh reading skips the next poll once.
    void SkipNextPoll(void) { m_bSkipPoll = 1; }

private:
    bool IsReplyFromNode(uint32_t nId) const;

    uint8_t m_bConnected = 1;
    uint32_t m_dwNodeId = 0;
    uint8_t m_bSkipPoll = 0;
    uint16_t m_wNodeType = 0;
    uint16_t m_wNodeVersion = 0;
    uint32_t m_dwReplyCount = kRepliesForConnected;
};
