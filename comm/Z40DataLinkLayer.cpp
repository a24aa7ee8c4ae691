// The Z40 data link layer: the receive state machine, the link-control answers, the tag memory
// and the frame builder (see Z40DataLinkLayer.h).
#include "comm/Z40DataLinkLayer.h"

#include <cstdio>
#include <cstring>

#include "comm/J4SerialDriver.h"
#include "platform/base/byte_order.h"
#include "core/monlib.h"
#include "platform/board/uart16550_regs.h"

uint8_t packet_received = 0;
uint8_t CZ40DataLinkLayer::m_bDataReceived = 0;

namespace {

using namespace z40;

// The timer callback gets a 32-bit input, so each link takes a slot that leads back to it.
constexpr int kTimerSlots = 8;
CZ40DataLinkLayer* s_apTimerLinks[kTimerSlots] = {};

void InterPacketExpired(ULONG nSlot)
{
    if (nSlot < ULONG(kTimerSlots) && s_apTimerLinks[nSlot] != nullptr)
        s_apTimerLinks[nSlot]->InterPacketTimeout();
}

// The rates a baud-rate frame may ask for (not 1200, not 9600).
constexpr uint32_t kLinkBauds[] = {2400, 4800, 19200, 28800, 38400, 57600, 115200};
// The acknowledge must leave at the old rate: the wait for the transmitter is bounded, then the
// change goes ahead anyway.
constexpr int kBaudWaitPolls = 100;   // one tick each
constexpr size_t kBaudCommandSize = 40;

bool IsLinkBaud(uint32_t nBaud)
{
    for (uint32_t nValid : kLinkBauds) {
        if (nBaud == nValid)
            return true;
    }
    return false;
}

bool HasDataPhase(uint8_t nType)
{
    return nType == kShortData || nType == kLongData || nType == kEnableGroup || nType == kDisableGroup ||
           nType == kBaudRate;
}

// The types a link whose access flag is cleared still lets through.
bool PassesRestriction(uint8_t nType)
{
    return nType == kShortData || nType == kLinkQuery || nType == kLongData || nType == kLongQuery;
}

}  // namespace

CZ40DataLinkLayer::CZ40DataLinkLayer()
{
    std::memset(m_aGroupLastTag, kNoTag, sizeof m_aGroupLastTag);
    for (int i = 0; i < kTimerSlots; ++i) {
        if (s_apTimerLinks[i] == nullptr) {
            s_apTimerLinks[i] = this;
            m_nTimerSlot = i;
            break;
        }
    }
}

CZ40DataLinkLayer::~CZ40DataLinkLayer()
{
    if (m_nTimerSlot >= 0) {
        (void)tx_timer_delete(&m_Timer);
        s_apTimerLinks[m_nTimerSlot] = nullptr;
    }
}

void CZ40DataLinkLayer::Configure(uint8_t nAddress, uint8_t nMultiplier, bool bResetGroups, bool bLoginRequired)
{
    m_nAddress = nAddress;
    m_nMultiplier = nMultiplier != 0 ? nMultiplier : 1;
    if (bResetGroups) {
        std::memset(m_aGroupEnabled, 0, sizeof m_aGroupEnabled);
        std::memset(m_aGroupLastTag, kNoTag, sizeof m_aGroupLastTag);
        m_nAllSignsLastTag = kNoTag;
    }
    if (bLoginRequired) {
        SetAccess(0);
        if (m_pUpper != nullptr)
            m_pUpper->SetAccess(0);
    }
}

void CZ40DataLinkLayer::ResetSession(void)
{
    m_nState = kIdle;
    m_nCount = 0;
    m_nLastTag = kNoTag;
    m_nAllSignsLastTag = kNoTag;
    std::memset(m_aGroupLastTag, kNoTag, sizeof m_aGroupLastTag);
    m_nRequestAddress = 0;
    m_nRequestTag = 0;
    m_bGroupFrame = 0;
    m_nSendLength = 0;
}

void CZ40DataLinkLayer::RearmTimer(void)
{
    if (m_nTimerSlot < 0)
        return;
    // A timer the running kernel does not know (first byte, or a kernel started since) is made anew.
    if (tx_timer_deactivate(&m_Timer) == TX_SUCCESS) {
        (void)tx_timer_change(&m_Timer, kInterPacketTicks, 0);
        (void)tx_timer_activate(&m_Timer);
        return;
    }
    (void)tx_timer_create(&m_Timer, "Inter_Packet_Timer", &InterPacketExpired, ULONG(m_nTimerSlot),
                          kInterPacketTicks, 0, TX_AUTO_ACTIVATE);
}

void CZ40DataLinkLayer::InterPacketTimeout(void)
{
    const uint32_t nState = m_nState.load();
    if (nState == kStartSeen || nState == kHeader || nState == kData)
        ++m_Counters.m_nTimeouts;
    m_nState = kDone;
}

int CZ40DataLinkLayer::ProcessData(uint8_t* pData, uint32_t nLength)
{
    // Time passes only inside RTOS calls, and the link makes none between the bytes of a frame:
    // only a frame's answer or delivery can take time. Re-arming before the first byte and after
    // each frame's end is therefore re-arming before every byte, without three timer calls a byte.
    if (nLength > 0)
        RearmTimer();
    for (uint32_t i = 0; i < nLength; ++i) {
        (void)ProcessChar(pData[i]);
        const uint32_t nState = m_nState.load();
        if ((nState == kDone || nState == kDelivered) && i + 1 < nLength)
            RearmTimer();
    }
    return int(nLength);
}

int CZ40DataLinkLayer::ProcessChar(int c)
{
    if (c < 0) {
        if (m_nState.load() == kData) {
            ++m_Counters.m_nDataErrors;
            Reply(kNak);
        }
        m_nState = kIdle;
        return 0;
    }
    const uint8_t nByte = uint8_t(c);
    switch (m_nState.load()) {
    case kStartSeen:
        if (nByte == kStart2) {
            m_nChecksum = uint8_t(m_nChecksum - nByte);
            m_nCount = 0;
            m_nState = kHeader;
        } else {
            StartByte(nByte);
        }
        break;
    case kHeader: HeaderByte(nByte); break;
    case kData: DataByte(nByte); break;
    default: StartByte(nByte); break;
    }
    return 1;
}

void CZ40DataLinkLayer::StartByte(int c)
{
    if (c == kStart1) {
        m_nChecksum = uint8_t(0 - kStart1);
        m_nState = kStartSeen;
    } else {
        m_nState = kIdle;
    }
}

void CZ40DataLinkLayer::HeaderByte(uint8_t c)
{
    m_aHeader[m_nCount++] = c;
    if (m_nCount < sizeof m_aHeader) {
        m_nChecksum = uint8_t(m_nChecksum - c);
        return;
    }
    if (c != m_nChecksum) {
        ++m_Counters.m_nHeaderErrors;
        m_nState = kIdle;
        return;
    }
    if (!MatchAddress(m_aHeader[0])) {
        m_nState = kDone;
        return;
    }
    AcceptHeader();
}

void CZ40DataLinkLayer::AcceptHeader(void)
{
    packet_received = 1;
    m_bDataReceived = 1;
    m_nRequestAddress = m_aHeader[0];
    m_nRequestTag = uint8_t(m_aHeader[2] & kTagMask);
    m_nType = uint8_t(m_aHeader[2] & kTypeMask);
    m_nState = kDone;

    if (GetAccess() == 0 && !PassesRestriction(m_nType)) {
        ++m_Counters.m_nRefused;
        Reply(kNak);
        return;
    }
    if (!MatchTag(m_nRequestTag, m_nRequestAddress) && m_nType != kLinkQuery && m_nType != kLongQuery) {
        ++m_Counters.m_nRepeats;
        Reply(kResendLast);
        return;
    }
    if (HasDataPhase(m_nType)) {
        m_nCount = 0;
        m_nChecksum = 0;
        m_nExpected = m_nType == kLongData ? uint16_t(m_aHeader[1] * m_nMultiplier) : m_aHeader[1];
        m_nState = kData;
        return;
    }
    // A frame without a data phase is complete with its header: a frame to all signs or a group
    // leaves its tag now; the three queries become the last tag of the own address whatever
    // address they came to (a peer's next frame with that tag is a repeat).
    if (!IsOwn(m_nRequestAddress))
        CommitTag();
    if (m_nType == kLinkQuery || m_nType == kLongQuery || m_nType == kGroupQuery)
        m_nLastTag = m_nRequestTag;
    switch (m_nType) {
    case kLinkQuery: (void)SendPacket(kLinkAnswer, sizeof kLinkAnswer, kLinkQuery); break;
    case kLongQuery: {
        const uint8_t aAnswer[] = {kLinkAnswer[0], kLinkAnswer[1], m_nMultiplier};
        (void)SendPacket(aAnswer, sizeof aAnswer, kLongQuery);
        break;
    }
    case kGroupQuery: {
        uint8_t aMask[2];
        PutLe16(aMask, GetEnabledBroadcastAddresses());
        (void)SendPacket(aMask, sizeof aMask, kGroupQuery);
        break;
    }
    case kGroupCheck: Reply(m_bGroupFrame ? kAck : kNak); break;
    default: Reply(kUnhandled); break;
    }
}

void CZ40DataLinkLayer::DataByte(uint8_t c)
{
    m_aReceive[m_nCount++] = c;
    if (m_nCount <= m_nExpected) {
        m_nChecksum = uint8_t(m_nChecksum - c);
        return;
    }
    m_nState = kDone;
    if (c != m_nChecksum) {
        ++m_Counters.m_nDataErrors;
        if (IsGroup(m_nRequestAddress))
            m_bGroupFrame = 0;
        Reply(kNak);
        return;
    }
    if (IsGroup(m_nRequestAddress))
        m_bGroupFrame = 1;
    // Also for all signs and groups only now: a corrupted frame resent with its tag must run.
    CommitTag();
    CompleteFrame();
}

void CZ40DataLinkLayer::CompleteFrame(void)
{
    switch (m_nType) {
    case kEnableGroup:
    case kDisableGroup:
        if (m_nExpected < 1) {
            Reply(kNak);
            return;
        }
        if (m_nType == kEnableGroup)
            EnableBroadcast(m_aReceive[0]);
        else
            DisableBroadcast(m_aReceive[0]);
        Reply(kAck);
        return;
    case kBaudRate: ChangeBaudRate(); return;
    default:
        m_nState = kDelivered;
        packet_received = 1;
        if (m_pUpper != nullptr)
            (void)m_pUpper->ProcessData(m_aReceive, m_nExpected);
        return;
    }
}

void CZ40DataLinkLayer::ChangeBaudRate(void)
{
    constexpr uint16_t kRateBytes = 4;
    const uint32_t nBaud = m_nExpected >= kRateBytes ? GetLe32(m_aReceive) : 0;
    if (!IsLinkBaud(nBaud)) {
        Reply(kNak);
        return;
    }
    Reply(kAck);
    (void)SetBaudRate(int(nBaud));
}

void CZ40DataLinkLayer::CommitTag(void)
{
    if (IsOwn(m_nRequestAddress))
        m_nLastTag = m_nRequestTag;
    else if (m_nRequestAddress == kAllSigns)
        m_nAllSignsLastTag = m_nRequestTag;
    else if (IsGroup(m_nRequestAddress))
        m_aGroupLastTag[m_nRequestAddress - kFirstGroup] = m_nRequestTag;
}

int CZ40DataLinkLayer::MatchAddress(uint8_t nAddress) const
{
    if (m_nAddress == kAllSigns || m_nAddress > kMaxOwnAddress)
        return 0;
    if (nAddress == m_nAddress || nAddress == kAllSigns)
        return 1;
    return IsGroup(nAddress) && m_aGroupEnabled[nAddress - kFirstGroup] ? 1 : 0;
}

int CZ40DataLinkLayer::MatchTag(uint8_t nTag, uint8_t nAddress) const
{
    if (IsOwn(nAddress))
        return nTag != m_nLastTag;
    if (nAddress == kAllSigns)
        return nTag != m_nAllSignsLastTag;
    if (IsGroup(nAddress))
        return nTag != m_aGroupLastTag[nAddress - kFirstGroup];
    return 0;
}

void CZ40DataLinkLayer::EnableBroadcast(uint8_t nAddress)
{
    if (IsGroup(nAddress))
        m_aGroupEnabled[nAddress - kFirstGroup] = 1;
}

void CZ40DataLinkLayer::DisableBroadcast(uint8_t nAddress)
{
    if (IsGroup(nAddress))
        m_aGroupEnabled[nAddress - kFirstGroup] = 0;
}

uint16_t CZ40DataLinkLayer::GetEnabledBroadcastAddresses(void) const
{
    uint16_t nMask = 0;
    for (int i = 0; i < kGroups; ++i) {
        if (m_aGroupEnabled[i])
            nMask = uint16_t(nMask | (1u << i));
    }
    return nMask;
}

int CZ40DataLinkLayer::SendData(uint8_t* pData, uint32_t nLength)
{
    return SendPacket(pData, nLength, nLength <= kMaxShortData ? kAck : kLongReply);
}

int CZ40DataLinkLayer::SendPacket(const uint8_t* pData, uint32_t nLength, uint8_t nType)
{
    if (m_nRequestAddress == kAllSigns || m_nRequestAddress > kMaxOwnAddress || m_pLower == nullptr)
        return -1;
    if (nType > kTypeMask) {
        if (m_nSendLength == 0)
            return -1;
        (void)m_pLower->SendData(m_aSendFrame, m_nSendLength);
        return 0;
    }
    if (pData == nullptr)
        nLength = 0;
    uint32_t nDataBytes = 0;   // the data area: the payload, and for a long frame its padding
    uint8_t nLengthByte = 0;
    if (nType == kLongReply) {
        if (nLength > kMaxUnits * m_nMultiplier)
            nLength = kMaxUnits * m_nMultiplier;
        nLengthByte = uint8_t((nLength + m_nMultiplier - 1) / m_nMultiplier);
        nDataBytes = uint32_t(nLengthByte) * m_nMultiplier;
    } else {
        if (nLength > kMaxShortData)
            nLength = kMaxShortData;
        nLengthByte = uint8_t(nLength);
        nDataBytes = nLength;
    }
    uint8_t* pFrame = m_aSendFrame;
    pFrame[0] = kStart1;
    pFrame[1] = kStart2;
    pFrame[2] = m_nAddress;
    pFrame[3] = nLengthByte;
    pFrame[4] = uint8_t(nType | m_nRequestTag);
    pFrame[5] = Checksum(pFrame, kHeaderBytes - 1);
    m_nSendLength = kHeaderBytes;
    if (nDataBytes > 0) {
        std::memset(pFrame + kHeaderBytes, 0, nDataBytes);
        std::memcpy(pFrame + kHeaderBytes, pData, nLength);
        pFrame[kHeaderBytes + nDataBytes] = Checksum(pFrame + kHeaderBytes, nDataBytes);
        m_nSendLength = kHeaderBytes + nDataBytes + 1;
    }
    (void)m_pLower->SendData(m_aSendFrame, m_nSendLength);
    return 0;
}

int CZ40DataLinkLayer::SetBaudRate(int nBaud)
{
    if (m_pSerialDriver == nullptr)
        return 0;
    for (int i = 0; i < kBaudWaitPolls && !m_pSerialDriver->TxIdle(); ++i)
        (void)tx_thread_sleep(1);
    const int nDevice = m_pSerialDriver->UartBase() == uart16550::kUart0Base ? 0 : 1;
    char szCommand[kBaudCommandSize];
    std::snprintf(szCommand, sizeof szCommand, "idev -d%d baud %i", nDevice, nBaud);
    (void)mon_docommand(szCommand, 0);
    return 0;
}
