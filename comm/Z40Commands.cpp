// The J4 commands that run the sign: playlist add, remove and move, blank, reset, run and stop
// schedule, dimming, set time, display mode, RTD text, frame selection and the running message's
// name, and the RTD writer the counters share. Each decodes its request, calls the owning object
// (its lock is taken there), saves SYSTEM.XML after a change of saved state and sends one reply.
// The dispatch has already checked the login, the request's minimum length and, for 7-16, the
// defragment mode. A name that is no file name (a control character, or longer than its field) is
// refused with the code the command gives a name it cannot find, before anything is looked up.
#include <cstring>

#include "comm/Z40ApplicationLayer.h"
#include "platform/base/byte_order.h"
#include "core/J4XMLParser.h"
#include "core/globals.h"
#include "core/filebuffers.h"
#include "core/monlib.h"

namespace {

constexpr uint32_t kOption = 2;
constexpr uint32_t kNameOffset = 3;           // name fields of 7, 8, 9 and 12
constexpr uint32_t kEntryIdOffset = 113;      // 8 and 9
constexpr uint32_t kMovePositionOffset = 117;

// The add-to-playlist request's fields after the name.
namespace add {
constexpr uint8_t kOnlyIfAbsent = 0x04;
constexpr uint32_t kPlayLimit = 113, kExpiry = 114, kPriority = 118, kPosition = 119, kMode = 120;
constexpr uint32_t kOwner = 121, kRotation = 122;
constexpr uint32_t kReplyId = 3;
}  // namespace add

constexpr uint8_t kRemoveOnly = 0, kRemoveAndDelete = 1;

// The reset command's clean-up bits (byte 3).
constexpr uint32_t kBlankFlag = 2, kCleanUpBits = 3;
constexpr uint8_t kCleanContent = 0x01, kCleanFonts = 0x02;
constexpr const char* kContentExtensions[] = {".J4M", ".J4S", ".OGR", ".OMS", ".OSC"};
constexpr const char* kFontExtension = ".FNT";
constexpr const char* kStateFiles[] = {"SYSTEM.XML", "TIMER.XML"};
constexpr const char* kPlaylistFile = "PLAYLIST.XML";
constexpr const char* kSystemFile = "SYSTEM.XML";

// The dimming request.
constexpr uint32_t kAutomatic = 2, kLevel = 3;
// The set-time request.
constexpr uint32_t kSeconds = 3;
// The display-mode request.
constexpr uint32_t kMode = 2, kSubmode = 3;
// The RTD request.
constexpr uint8_t kDeferred = 0x01;
constexpr uint32_t kRtdOffset = 11, kRtdLength = 13, kRtdText = 25;
// The select-frame request.
constexpr uint32_t kSelectMode = 2, kFrame = 4, kSelectName = 6;
// The running-message-name reply.
constexpr uint32_t kRunningName = 3, kRunningId = 113, kRunningFrame = 117;

bool IsCleanedUp(const char* pName, uint8_t nBits)
{
    if (nBits & kCleanContent) {
        if (std::strcmp(pName, kPlaylistFile) == 0 || std::strcmp(pName, kSystemFile) == 0)
            return true;
        for (const char* pEnd : kContentExtensions) {
            if (CZ40ApplicationLayer::NameEndsWith(pName, pEnd))
                return true;
        }
    }
    return (nBits & kCleanFonts) != 0 && CZ40ApplicationLayer::NameEndsWith(pName, kFontExtension);
}

// The bytes of a name field that the request really holds, from nOffset on.
uint32_t FieldBytes(uint32_t nLength, uint32_t nOffset)
{
    return nLength > nOffset ? nLength - nOffset : 0;
}

}  // namespace

int CZ40ApplicationLayer::WriteToRTDBuffer(uint16_t nOffset, const char* pText, uint16_t nLength, bool bNow)
{
    return g_Peripheral.m_RTD.Write(nOffset, pText, nLength, bNow);
}

void CZ40ApplicationLayer::J4CmndAddToPlaylist(uint8_t* pPayload, uint32_t /*nLength*/)
{
    char szName[kNameBytes + 1];
    if (!ReadName(szName, &pPayload[kNameOffset], kNameBytes)) {
        J4Refuse(kAddToPlaylist, kJ4Failed);
        return;
    }
    const uint8_t nOptions = pPayload[kOption];
    uint32_t nId = 0;
    uint8_t nResult = kJ4Done;
    if (nOptions & add::kOnlyIfAbsent) {
        g_PlaylistManager.Lock();
        for (int i = 0; const CPlaylistEntry* pEntry = g_PlaylistManager.GetEntry(i); ++i) {
            if (pEntry->HasName(szName)) {
                nId = pEntry->m_nId;
                break;
            }
        }
        g_PlaylistManager.Unlock();
    }
    if (nId == 0) {
        uint8_t nFailure = kInsertFailNoFile;
        nId = g_PlaylistManager.InsertEntry(szName, nOptions, pPayload[add::kOwner], pPayload[add::kPriority],
                                            pPayload[add::kMode], pPayload[add::kPosition], pPayload[add::kPlayLimit],
                                            pPayload[add::kRotation], GetLe32(&pPayload[add::kExpiry]), &nFailure);
        if (nId == 0)
            nResult = nFailure == kInsertFailFull ? kJ4PlaylistRefused : kJ4Failed;
    }
    uint8_t aReply[kAddReplyBytes] = {kJ4Command, kAddToPlaylist, nResult};
    PutLe32(&aReply[add::kReplyId], nId);
    SendReply(aReply, sizeof aReply);
}

void CZ40ApplicationLayer::J4CmndRemoveFromPlaylist(uint8_t* pPayload, uint32_t /*nLength*/)
{
    const uint8_t nOption = pPayload[kOption];
    if (nOption != kRemoveOnly && nOption != kRemoveAndDelete) {
        J4Reply(kRemoveFromPlaylist, kJ4BadOption);
        return;
    }
    char szName[kNameBytes + 1];
    if (!ReadName(szName, &pPayload[kNameOffset], kNameBytes)) {
        J4Reply(kRemoveFromPlaylist, kJ4Failed);
        return;
    }
    char szRemoved[kPlaylistNameLength + 1];
    const int bRemoved = g_PlaylistManager.RemoveEntry(szName, GetLe32(&pPayload[kEntryIdOffset]), true, szRemoved);
    // Only the removed entry's own file is deleted (by id the name sent may be anything): the
    // command must not reach any other file (firmware, configuration) by name.
    if (bRemoved && nOption == kRemoveAndDelete)
        (void)mon_tfsunlink(szRemoved);
    J4Reply(kRemoveFromPlaylist, bRemoved ? kJ4Done : kJ4Failed);
}

void CZ40ApplicationLayer::J4CmndMovePlaylist(uint8_t* pPayload, uint32_t /*nLength*/)
{
    if (pPayload[kOption] != 0) {
        J4Reply(kMovePlaylist, kJ4BadOption);
        return;
    }
    char szName[kNameBytes + 1];
    if (!ReadName(szName, &pPayload[kNameOffset], kNameBytes)) {
        J4Reply(kMovePlaylist, kJ4Failed);
        return;
    }
    // This one command sends its id most significant byte first.
    const int bMoved = g_PlaylistManager.MoveEntry(szName, GetBe32(&pPayload[kEntryIdOffset]),
                                                   pPayload[kMovePositionOffset]);
    J4Reply(kMovePlaylist, bMoved ? kJ4Done : kJ4Failed);
}

void CZ40ApplicationLayer::J4CmndBlankDisplay(uint8_t* /*pPayload*/, uint32_t /*nLength*/)
{
    (void)g_PlaylistManager.RemoveAllEntries();
    if (g_ScheduleManager.IsRunning()) {
        (void)g_ScheduleManager.StopSchedule();
        SaveSystemFile();
    }
    J4Reply(kBlankDisplay, kJ4Done);
}

void CZ40ApplicationLayer::CleanUpFlash(uint8_t nBits)
{
    // Deleting while walking the headers would depend on how deleted headers stay linked, so
    // each round collects names first (as many as the work buffer holds), then deletes them.
    CParseBufferLock workBuffer;
    constexpr uint32_t kSlot = TFSNAMESIZE + 1;
    const uint32_t nCapacity = kBuffer2Size / kSlot;
    char* pNames = reinterpret_cast<char*>(m_pWorkBuffer);
    uint32_t nFound = 0, nDeleted = 0;
    do {
        nFound = nDeleted = 0;
        for (TFILE* pHdr = mon_tfsnext(nullptr); pHdr != nullptr && nFound < nCapacity; pHdr = mon_tfsnext(pHdr)) {
            if (IsCleanedUp(pHdr->name, nBits)) {
                std::memcpy(&pNames[nFound * kSlot], pHdr->name, kSlot);
                ++nFound;
            }
        }
        for (uint32_t i = 0; i < nFound; ++i)
            nDeleted += mon_tfsunlink(&pNames[i * kSlot]) == TFS_OKAY ? 1 : 0;
        // A full round may have left more behind, unless none of its files would go.
    } while (nFound == nCapacity && nDeleted != 0);
}

void CZ40ApplicationLayer::J4CmndResetDisplay(uint8_t* pPayload, uint32_t /*nLength*/)
{
    const uint8_t nBits = pPayload[kCleanUpBits];
    if (nBits != 0) {
        (void)g_PlaylistManager.RemoveAllEntries();
        (void)g_ScheduleManager.StopSchedule();
        for (const char* pName : kStateFiles)
            (void)mon_tfsunlink(pName);
        CleanUpFlash(nBits);
    }
    J4Reply(kResetDisplay, kJ4Done);
    (void)tx_thread_sleep(kReplyLeaveTicks);
    g_Display.Reset(pPayload[kBlankFlag]);
}

void CZ40ApplicationLayer::J4CmndRunSchedule(uint8_t* pPayload, uint32_t nLength)
{
    if (pPayload[kOption] != 0) {
        J4Reply(kRunSchedule, kJ4BadOption);
        return;
    }
    char szName[kNameBytes + 1];
    if (!ReadName(szName, &pPayload[kNameOffset], FieldBytes(nLength, kNameOffset)) ||
        !g_ScheduleManager.RunSchedule(szName)) {
        J4Reply(kRunSchedule, kJ4Failed);
        return;
    }
    SaveSystemFile();
    g_Display.SetMode(g_Display.GetMode(), 0);   // ends any frame selection
    J4Reply(kRunSchedule, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndStopSchedule(uint8_t* /*pPayload*/, uint32_t /*nLength*/)
{
    if (g_ScheduleManager.IsRunning()) {
        if (!g_ScheduleManager.StopSchedule()) {
            J4Reply(kStopSchedule, kJ4Failed);
            return;
        }
        SaveSystemFile();
    }
    J4Reply(kStopSchedule, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndSetDimming(uint8_t* pPayload, uint32_t /*nLength*/)
{
    // The pixel test drives the LEDs at its own brightness.
    if (g_Display.GetMode() != PIXEL_TEST) {
        if (!g_Peripheral.m_Light.SetMode(pPayload[kAutomatic] != 0, pPayload[kLevel])) {
            J4Reply(kSetDimming, kJ4BadBlock);
            return;
        }
        SaveSystemFile();
    }
    J4Reply(kSetDimming, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndSetTime(uint8_t* pPayload, uint32_t /*nLength*/)
{
    if (pPayload[kOption] != 0) {
        J4Reply(kSetTime, kJ4BadOption);
        return;
    }
    CClock& clock = g_Peripheral.m_Clock;
    if (clock.GetClockSource() == CClock::kSourceGps || clock.GetActiveSource() == CClock::kSourceGps) {
        J4Reply(kSetTime, kJ4ClockFromGps);
        return;
    }
    // A time the clock refuses is not reported as set.
    J4Reply(kSetTime, clock.SetGMTime(GetLe32(&pPayload[kSeconds])) == 0 ? kJ4Done : kJ4Refused);
}

void CZ40ApplicationLayer::J4CmndSetDisplayMode(uint8_t* pPayload, uint32_t /*nLength*/)
{
    const uint8_t nMode = pPayload[kMode];
    if (nMode > PIXEL_TEST) {
        J4Reply(kSetDisplayMode, kJ4BadOption);
        return;
    }
    g_Display.SetMode(nMode, pPayload[kSubmode]);
    // Defragmenting and the pixel test are passing states, not to come back after a restart.
    if (nMode != DEFRAG && nMode != PIXEL_TEST)
        SaveSystemFile();
    J4Reply(kSetDisplayMode, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndSendRTD(uint8_t* pPayload, uint32_t nLength)
{
    const bool bNow = (pPayload[kOption] & kDeferred) == 0;
    const uint16_t nLengthOfText = GetLe16(&pPayload[kRtdLength]);
    if (FieldBytes(nLength, kRtdText) < nLengthOfText ||
        !WriteToRTDBuffer(GetLe16(&pPayload[kRtdOffset]), reinterpret_cast<const char*>(&pPayload[kRtdText]),
                          nLengthOfText, bNow)) {
        J4Reply(kSendRTD, kJ4Refused);
        return;
    }
    if (bNow)
        g_Display.RequestRtdRefresh();
    J4Reply(kSendRTD, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndSelectFrame(uint8_t* pPayload, uint32_t nLength)
{
    char szName[kNameBytes + 1];
    if (!ReadName(szName, &pPayload[kSelectName], FieldBytes(nLength, kSelectName))) {
        J4Reply(kSelectFrame, kJ4Failed);
        return;
    }
    switch (g_Display.SelectFrame(GetLe16(&pPayload[kFrame]), pPayload[kSelectMode], szName)) {
    case kSelectDone: J4Reply(kSelectFrame, kJ4Done); break;
    case kSelectNoFrame: J4Reply(kSelectFrame, kJ4NoSuchFrame); break;
    default: J4Reply(kSelectFrame, kJ4Failed); break;
    }
}

void CZ40ApplicationLayer::J4CmndGetRunningMsgName(uint8_t* /*pPayload*/, uint32_t /*nLength*/)
{
    uint8_t aReply[kRunningNameBytes] = {kJ4Command, kGetRunningMsgName, kJ4Done};
    unsigned long nId = 0;   // stays 0 when the display names a mode instead of a message
    const char* pName = g_Display.GetCurrentMessageName(&nId);
    if (pName != nullptr)
        std::memcpy(&aReply[kRunningName], pName, strnlen(pName, kNameBytes));
    PutLe32(&aReply[kRunningId], uint32_t(nId));
    PutLe16(&aReply[kRunningFrame], uint16_t(g_Display.GetFrameNumber()));
    SendReply(aReply, sizeof aReply);
}
