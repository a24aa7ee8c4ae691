// The Z40 application layer's dispatch: both command tables with their minimum payload lengths,
// the reply forms, the session reset, the login timer's plumbing and the legacy status record
// (see Z40ApplicationLayer.h). The commands live in Z40Login.cpp, Z40Commands.cpp and the file
// transfer files.
#include "comm/Z40ApplicationLayer.h"

#include <cstring>

#include "platform/base/byte_order.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/PlaylistEntry.h"
#include "core/SystemFile.h"
#include "platform/base/text_field.h"

uint8_t CZ40ApplicationLayer::m_bUseFlashFileSystem = 0;
uint32_t CZ40ApplicationLayer::m_nFileSystemAvailableMemory = 0;
uint32_t CZ40ApplicationLayer::m_nFileSystemDeadMemory = 0;

namespace {

// The timer callback gets a 32-bit input, so each layer takes a slot that leads back to it.
constexpr int kTimerSlots = 8;
CZ40ApplicationLayer* s_apTimerLayers[kTimerSlots] = {};

void LoginExpired(ULONG nSlot)
{
    if (nSlot < ULONG(kTimerSlots) && s_apTimerLayers[nSlot] != nullptr)
        s_apTimerLayers[nSlot]->CloseAuthentication();
}

// The fixed fields each request carries.
constexpr uint32_t kJ4CodeOnly = 2;       // commands that read nothing past the code
constexpr uint32_t kLegacyCodeOnly = 1;
constexpr char kLegacyScheduleExtension[] = ".OSC";

// The legacy status record's fields (offsets into the 128-byte record).
namespace status {
constexpr uint32_t kDescription = 1, kDescriptionBytes = 20;
constexpr uint32_t kMarker3 = 21, kMarker16 = 22;
constexpr uint32_t kTime = 27, kTimeAgain = 33, kTimeBytes = 6;
constexpr uint32_t kTemperature = 39, kLightMode = 41, kLightLevel = 42;
constexpr uint32_t kMessageFlag = 43, kMessageName = 44, kShortNameBytes = 17;
constexpr uint32_t kScheduleFlag = 61, kScheduleName = 62;
constexpr uint32_t kConstant15360 = 81, kValue15360 = 15360;
constexpr uint32_t kMarker3Again = 102, kRows = 103, kColumns = 105, kMarker2 = 109;
constexpr uint32_t kTemperatureOffset = 113;
constexpr uint32_t kExtensionBytes = 4;      // ".OMS": the name is sent without it
constexpr uint32_t kLongNameLimit = 21;      // longer names are cut to their first 17
constexpr uint32_t kBrightnessScale = 21846, kBrightnessShift = 15;
constexpr uint8_t kMaxBrightness = 63;
}  // namespace status

}  // namespace

using App = CZ40ApplicationLayer;

// Legacy codes 3-37 are the legacy command set's, which is not there yet: they answer as not
// supported, and the codes the protocol ignores stay ignored.
#define UNSUPPORTED {kLegacyUnsupported, nullptr, kLegacyCodeOnly}
#define IGNORED {kLegacyIgnored, nullptr, kLegacyCodeOnly}
const App::LegacyRow App::s_aLegacyTable[kLegacyCodes] = {
    UNSUPPORTED,                                               // 0
    IGNORED,                                                   // 1
    {kLegacyHandled, &App::CmndGetStatus, kLegacyCodeOnly},   // 2 status
    UNSUPPORTED,                                               // 3 send file block
    UNSUPPORTED,                                               // 4 receive file block
    UNSUPPORTED,                                               // 5 send message
    UNSUPPORTED,                                               // 6 run message
    UNSUPPORTED,                                               // 7 stop message
    UNSUPPORTED,                                               // 8 retrieve message
    UNSUPPORTED,                                               // 9 message list
    UNSUPPORTED,                                               // 10 remove message
    UNSUPPORTED,                                               // 11 send schedule
    UNSUPPORTED,                                               // 12 run schedule
    UNSUPPORTED,                                               // 13 stop schedule
    UNSUPPORTED,                                               // 14 set dimming
    UNSUPPORTED,                                               // 15 blank sign
    UNSUPPORTED,                                               // 16 set time
    UNSUPPORTED,                                               // 17 test pattern
    UNSUPPORTED,                                               // 18 reset sign
    IGNORED,                                                   // 19
    IGNORED,                                                   // 20
    UNSUPPORTED,                                               // 21 set counter
    UNSUPPORTED,                                               // 22 send RTD
    IGNORED,                                                   // 23
    IGNORED,                                                   // 24
    IGNORED,                                                   // 25
    UNSUPPORTED,                                               // 26 send graphic
    UNSUPPORTED,                                               // 27 graphic list
    IGNORED,                                                   // 28
    UNSUPPORTED,                                               // 29
    UNSUPPORTED,                                               // 30 remove graphic
    UNSUPPORTED,                                               // 31 software address
    UNSUPPORTED,                                               // 32 temperature offset
    UNSUPPORTED,                                               // 33
    UNSUPPORTED,                                               // 34 line frequency mode
    UNSUPPORTED,                                               // 35 start counter
    UNSUPPORTED,                                               // 36 stop counter
    UNSUPPORTED,                                               // 37 retrieve graphic
    // 38-127: not supported (value-initialised rows are kLegacyUnsupported).
};
#undef UNSUPPORTED
#undef IGNORED

// Codes 2, 3, 4, 6 and 21 (download, rename, delete) are the file download's, which is not there
// yet: they answer as not supported.
const App::J4Row App::s_aJ4Table[kJ4Codes] = {
    {nullptr, 0},                                                    // 0
    {&App::J4CmndSendFile, 125},                                     // 1: name 3-112, stamp, count, size, transfer size
    {nullptr, 0},                                                    // 2 retrieve file
    {nullptr, 0},                                                    // 3 rename file
    {nullptr, 0},                                                    // 4 delete file
    {&App::J4CmndSendFileBlock, 9},                                  // 5: block number, data from byte 9
    {nullptr, 0},                                                    // 6 retrieve file block
    {&App::J4CmndAddToPlaylist, 123},                                // 7: up to the rotation interval
    {&App::J4CmndRemoveFromPlaylist, 117},                           // 8: name, entry id
    {&App::J4CmndMovePlaylist, 118},                                 // 9: name, entry id, position
    {&App::J4CmndBlankDisplay, kJ4CodeOnly},                         // 10
    {&App::J4CmndResetDisplay, 4},                                   // 11: blank flag, clean-up bits
    {&App::J4CmndRunSchedule, 4},                                    // 12: at least one name byte
    {&App::J4CmndStopSchedule, kJ4CodeOnly},                         // 13
    {&App::J4CmndSetDimming, 4},                                     // 14: automatic flag, level
    {&App::J4CmndSetTime, 7},                                        // 15: seconds at 3-6
    {&App::J4CmndSetDisplayMode, 4},                                 // 16: mode, submode
    {&App::J4CmndSendRTD, 25},                                       // 17: text from byte 25
    {nullptr, 0},                                                    // 18
    {nullptr, 0},                                                    // 19
    {&App::J4CmndSendFile, 125},                                     // 20: as 1, compressed
    {nullptr, 0},                                                    // 21 retrieve compressed file
    {&App::J4CmndSelectFrame, 6},                                    // 22: frame 4-5, name from 6
    {&App::J4CmndGetRunningMsgName, kJ4CodeOnly},                    // 23
    {&App::J4CmndAuthenticate, 5},                                   // 24: method, time-out
    {nullptr, 0},                                                    // 25 (the not-logged-in reply)
    {&App::J4CmndCloseAuthentication, kJ4CodeOnly},                  // 26
};

CZ40ApplicationLayer::CZ40ApplicationLayer() : m_pReceiveBuffer(gpbuffer1), m_pWorkBuffer(gpbuffer2)
{
    for (int i = 0; i < kTimerSlots; ++i) {
        if (s_apTimerLayers[i] == nullptr) {
            s_apTimerLayers[i] = this;
            m_nTimerSlot = i;
            break;
        }
    }
}

CZ40ApplicationLayer::~CZ40ApplicationLayer()
{
    if (m_nTimerSlot >= 0) {
        (void)tx_timer_delete(&m_LoginTimer);
        s_apTimerLayers[m_nTimerSlot] = nullptr;
    }
}

int CZ40ApplicationLayer::ProcessData(uint8_t* pPayload, uint32_t nLength)
{
    if (pPayload == nullptr || nLength == 0)
        return int(nLength);
    const uint8_t nCode = pPayload[0];
    if (nCode == kJ4Command) {
        ProcessJ4Command(pPayload, nLength);
        return int(nLength);
    }
    // Without the login the legacy set is silent: a peer cannot even learn that a sign is there.
    if (GetAccess() == 0)
        return int(nLength);
    if (nCode >= kLegacyCodes) {
        CmndUnsupported();
        return int(nLength);
    }
    const LegacyRow& row = s_aLegacyTable[nCode];
    switch (row.m_nKind) {
    case kLegacyIgnored: break;
    case kLegacyHandled:
        if (nLength >= row.m_nMinLength)
            (this->*row.m_pHandler)(pPayload, nLength);
        break;
    default: CmndUnsupported(); break;
    }
    return int(nLength);
}

void CZ40ApplicationLayer::ProcessJ4Command(uint8_t* pPayload, uint32_t nLength)
{
    if (nLength < kJ4CodeOnly) {
        J4CmndUnsupported(0);
        return;
    }
    const uint8_t nCode = pPayload[1];
    if (GetAccess() == 0 && nCode != kAuthenticate) {
        J4CmndUnAuthenticated(nCode);
        return;
    }
    const J4Row* pRow = nCode < kJ4Codes ? &s_aJ4Table[nCode] : nullptr;
    if (pRow == nullptr || pRow->m_pHandler == nullptr) {
        J4CmndUnsupported(nCode);
    } else if (nLength < pRow->m_nMinLength) {
        J4Refuse(nCode, kJ4Refused);   // the fields the command reads are not all there
    } else if (!RefuseWhileDefragmenting(nCode)) {
        if (nCode == kSendFile || nCode == kRetrieveFile)
            m_bCompressedTransfer = 0;
        else if (nCode == kSendCompressedFile || nCode == kRetrieveCompressedFile)
            m_bCompressedTransfer = 1;
        (this->*pRow->m_pHandler)(pPayload, nLength);
    }
    if (GetAccess() != 0 && m_nLoginTimeout != 0)
        RestartLoginTimer();
}

bool CZ40ApplicationLayer::RefuseWhileDefragmenting(uint8_t nCode)
{
    if (nCode < kAddToPlaylist || nCode > kSetDisplayMode || g_Display.GetMode() != DEFRAG)
        return false;
    J4Refuse(nCode, kJ4Defragmenting);
    return true;
}

void CZ40ApplicationLayer::J4Refuse(uint8_t nCode, uint8_t nResult)
{
    if (nCode != kAddToPlaylist) {
        J4Reply(nCode, nResult);
        return;
    }
    const uint8_t aReply[kAddReplyBytes] = {kJ4Command, nCode, nResult};   // the entry id stays 0
    SendReply(aReply, sizeof aReply);
}

void CZ40ApplicationLayer::ResetSession(void)
{
    SetAccess(LoginRequired() ? 0 : 1);
    if (m_nLoginTimeout != 0)
        (void)tx_timer_deactivate(&m_LoginTimer);
    m_nLoginTimeout = 0;   // the dispatch restarts no timer until the next login
    m_bSendActive = 0;
    if (s_pUploadOwner == this)
        s_pUploadOwner = nullptr;   // the receive buffer is free for the other link
    m_nSendBlockCount = 0;
    m_nSendBlockSize = 0;
    m_nSendSize = 0;
    m_nSendUncompressedSize = 0;
    m_nSendTimeStamp = 0;
    m_szSendFileName[0] = '\0';
    m_bRetrieveActive = 0;
    m_nRetrieveBlockCount = 0;
    m_nRetrieveBlockSize = 0;
    m_nRetrieveSize = 0;
    m_pRetrieveSource = nullptr;
    m_szRetrieveFileName[0] = '\0';
    m_bCompressedTransfer = 0;
    m_bLongBlocks = 0;
}

void CZ40ApplicationLayer::RestartLoginTimer(void)
{
    if (m_nTimerSlot < 0)
        return;
    // A timer the running kernel does not know (the first login, or a kernel started since) is
    // made anew.
    if (tx_timer_deactivate(&m_LoginTimer) == TX_SUCCESS) {
        (void)tx_timer_change(&m_LoginTimer, m_nLoginTimeout, 0);
        (void)tx_timer_activate(&m_LoginTimer);
        return;
    }
    (void)tx_timer_create(&m_LoginTimer, "Authentication_Timer", &LoginExpired, ULONG(m_nTimerSlot),
                          m_nLoginTimeout, 0, TX_AUTO_ACTIVATE);
}

void CZ40ApplicationLayer::CloseAuthentication(void)
{
    // A link whose rule was switched off since the login stays open: its login could not
    // reopen it (a login without the rule changes nothing).
    if (LoginRequired())
        SetAccess(0);
}

void CZ40ApplicationLayer::SendReply(const uint8_t* pReply, uint32_t nLength)
{
    if (m_pLower != nullptr)
        (void)m_pLower->SendData(const_cast<uint8_t*>(pReply), nLength);
}

void CZ40ApplicationLayer::CmndUnsupported(void)
{
    const uint8_t aReply[kReplyBytes] = {};
    SendReply(aReply, sizeof aReply);
}

void CZ40ApplicationLayer::J4Reply(uint8_t nCode, uint8_t nResult)
{
    const uint8_t aReply[kReplyBytes] = {kJ4Command, nCode, nResult};
    SendReply(aReply, sizeof aReply);
}

void CZ40ApplicationLayer::J4CmndUnsupported(uint8_t nCode)
{
    J4Reply(0, nCode);
}

void CZ40ApplicationLayer::J4CmndUnAuthenticated(uint8_t nCode)
{
    J4Reply(kUnAuthenticated, nCode);
}

void CZ40ApplicationLayer::SaveSystemFile(void)
{
    CSystemFile systemFile;
    (void)systemFile.ToFile(nullptr, 0);   // a failed store is logged by the writer
}

bool CZ40ApplicationLayer::ReadName(char* pName, const uint8_t* pField, uint32_t nField)
{
    const uint32_t nMax = nField < kNameBytes ? nField : kNameBytes;
    uint32_t n = 0;
    while (n < nMax && pField[n] != 0) {
        pName[n] = char(pField[n]);
        ++n;
    }
    pName[n] = '\0';
    // Cut to the field, a longer name would reach a file it does not name.
    const bool bLonger = n == kNameBytes && nField > kNameBytes && pField[kNameBytes] != 0;
    if (bLonger || !IsSafeFileName(pName)) {
        pName[0] = '\0';
        return false;
    }
    return true;
}

bool CZ40ApplicationLayer::NameEndsWith(const char* pName, const char* pEnd)
{
    const size_t nName = std::strlen(pName), nEnd = std::strlen(pEnd);
    return nName >= nEnd && std::strcmp(pName + nName - nEnd, pEnd) == 0;
}

const char* CZ40ApplicationLayer::GetOldZ40ScheduleName(void)
{
    for (TFILE* pHdr = mon_tfsnext(nullptr); pHdr != nullptr; pHdr = mon_tfsnext(pHdr)) {
        if (NameEndsWith(pHdr->name, kLegacyScheduleExtension)) {
            (void)CopyTextField(m_szOldZ40ScheduleName, pHdr->name);
            return m_szOldZ40ScheduleName;
        }
    }
    m_szOldZ40ScheduleName[0] = '\0';
    return nullptr;
}

void CZ40ApplicationLayer::CmndGetStatus(uint8_t* /*pPayload*/, uint32_t /*nLength*/)
{
    using namespace status;
    uint8_t aRecord[kStatusBytes] = {};
    aRecord[0] = 2;
    (void)CopyTextField(reinterpret_cast<char*>(&aRecord[kDescription]), kDescriptionBytes,
                        g_StatusFile.m_Config.m_szDescription);
    aRecord[kMarker3] = 3;
    aRecord[kMarker16] = 16;

    MonTm now = {};
    if (g_Peripheral.m_Clock.GetLocalTime(&now, false) != 0) {
        const uint8_t aTime[kTimeBytes] = {uint8_t(now.tm_sec), uint8_t(now.tm_min), uint8_t(now.tm_hour),
                                           uint8_t(now.tm_mday), uint8_t(now.tm_mon), uint8_t(now.tm_year)};
        std::memcpy(&aRecord[kTime], aTime, kTimeBytes);
        std::memcpy(&aRecord[kTimeAgain], aTime, kTimeBytes);
    }
    PutLe16(&aRecord[kTemperature], uint16_t(int16_t(g_Peripheral.m_Temperature.GetFahrenheitTemp())));
    const CLight& light = g_Peripheral.m_Light;
    aRecord[kLightMode] = light.GetMode();
    uint32_t nLevel = (uint32_t(light.GetSignBrightness()) * kBrightnessScale >> kBrightnessShift) & ~1u;
    aRecord[kLightLevel] = uint8_t(nLevel > kMaxBrightness ? kMaxBrightness : nLevel);

    const char* pName = g_Display.GetCurrentMessageName(nullptr);
    const size_t nName = pName != nullptr ? std::strlen(pName) : 0;
    if (nName != 0) {
        aRecord[kMessageFlag] = 1;
        // Without its extension, clamped so that a name shorter than one cannot underflow.
        const size_t nShown = nName > kLongNameLimit    ? kShortNameBytes
                              : nName > kExtensionBytes ? nName - kExtensionBytes
                                                        : 0;
        std::memcpy(&aRecord[kMessageName], pName, nShown);
    }
    aRecord[kScheduleFlag] = g_ScheduleManager.IsRunning() ? 1 : 0;
    const char* pSchedule = GetOldZ40ScheduleName();
    for (uint32_t i = 0; pSchedule != nullptr && i < kShortNameBytes && pSchedule[i] != '\0' && pSchedule[i] != '.'; ++i)
        aRecord[kScheduleName + i] = uint8_t(pSchedule[i]);
    PutLe32(&aRecord[kConstant15360], kValue15360);
    aRecord[kMarker3Again] = 3;
    PutLe16(&aRecord[kRows], uint16_t(g_StatusFile.m_Config.m_nRows));
    PutLe16(&aRecord[kColumns], uint16_t(g_StatusFile.m_Config.m_nColumns));
    aRecord[kMarker2] = 2;
    PutLe16(&aRecord[kTemperatureOffset], uint16_t(int16_t(g_Peripheral.m_Temperature.GetTemperatureOffset())));
    SendReply(aRecord, sizeof aRecord);
}
