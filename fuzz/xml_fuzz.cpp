// Fuzz target of the XML documents the controller reads from flash: CONFIG.XML, PLAYLIST.XML,
// SYSTEM.XML and a .J4S schedule. The input's first byte picks the document (kDocument...), the
// rest is stored as that file in the real flash image (a temporary file), and the file is read the
// way start-up reads it: before any thread runs, through the global objects' FromFile (and the
// schedule manager's RunSchedule, which SYSTEM.XML's schedule name leads to).
//
// What the writers promise is checked too: a playlist that was read is written again
// (PLAYLIST.XML) and that file, read into a second manager, gives back every entry; a SYSTEM.XML
// written from the state that was read parses to its end again.
//
// Every input starts from the image set-up left (the messages and the schedule the seeds name)
// and from a controller without playlist entries, schedule or configuration read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/ConfigFile.h"
#include "core/PlaylistManager.h"
#include "core/ScheduleManager.h"
#include "core/SystemFile.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "fuzz/fuzz_support.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "tests/core/fake_playlist_links.h"

namespace {

enum EDocument : uint8_t { kDocumentConfig = 0, kDocumentPlaylist = 1, kDocumentSystem = 2, kDocumentSchedule = 3 };
constexpr uint8_t kDocuments = 4;
constexpr char kScheduleName[] = "FUZZ.J4S";
constexpr uint32_t kFuzzTime = 1700000000u;
// Files the seeds name, so that entries and schedules that refer to them are taken.
const char* const kMessages[] = {"A.J4M", "B.J4M", "R.J4M", "HELLO.J4M"};
constexpr char kWeekSchedule[] = "WEEK.J4S";
constexpr char kWeekText[] = "<SCH>\n<ENT><ALW/><MS ms=\"A.J4M\"/></ENT>\n</SCH>";

fuzz::CFlashImage s_image("xml_fuzz");

void Fail(const char* pWhat)
{
    std::fprintf(stderr, "xml_fuzz: %s\n", pWhat);
    std::abort();
}

void PutFile(const char* pName, const uint8_t* pData, size_t nSize)
{
    if (mon_tfsadd(pName, nullptr, "", pData, int(nSize)) != TFS_OKAY)
        Fail("a file cannot be stored on the fuzz image");
}

void SetUp(void)
{
    if (!s_image.MountNew())
        Fail("cannot mount a flash image");
    monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    for (const char* pName : kMessages)
        PutFile(pName, reinterpret_cast<const uint8_t*>("message"), 7);
    PutFile(kWeekSchedule, reinterpret_cast<const uint8_t*>(kWeekText), sizeof kWeekText - 1);
    s_image.KeepAsBaseline();
}

// The controller as start-up finds it before it reads its files.
void ResetController(void)
{
    if (!s_image.Restore())
        Fail("the flash image cannot be restored");
    (void)mon_tfsctrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&tfs_timestamp_callback),
                      reinterpret_cast<long>(&tfs_time_format_callback));
    RtcSetSeconds(kFuzzTime);
    g_Log.SetLogLevel(kLogAllCodes);
    g_Log.SetMaxLogSize(kDefaultLogSize);
    (void)g_PlaylistManager.RemoveAllEntries();
    (void)g_ScheduleManager.StopSchedule();
    while (g_ScheduleManager.RemoveEntry(0)) {
    }
    g_ConfigFile.~CConfigFile();
    new (&g_ConfigFile) CConfigFile();
}

// The entries of a playlist as one text each, in table order, the rotating message last.
std::vector<std::string> Entries(const CPlaylistManager& manager)
{
    std::vector<std::string> aEntries;
    auto Add = [&aEntries](const CPlaylistEntry& e) {
        char szLine[64];
        std::snprintf(szLine, sizeof szLine, " pr=%u nrt=%u own=%u ctr=%u opt=%u id=%u rot=%u exp=%u", unsigned(e.m_nPriority),
                      unsigned(e.m_nPlayLimit), unsigned(e.m_nOwner), unsigned(e.m_nPlayCount), unsigned(e.m_nOptions),
                      unsigned(e.m_nId), unsigned(e.m_nRotation), unsigned(e.m_nExpiry));
        aEntries.push_back(std::string(e.m_szName) + szLine);
    };
    for (int i = 0; const CPlaylistEntry* p = manager.GetEntry(i); ++i)
        Add(*p);
    if (const CPlaylistEntry* p = manager.GetEntry(kRotatingMessageIndex))
        Add(*p);
    return aEntries;
}

void CheckPlaylistComesBack(void)
{
    if (g_PlaylistManager.ToFile(nullptr, 0) != 1)
        return;   // nothing stored (the text did not fit): nothing to read back
    CFakePlaylistLinks links;
    CPlaylistManager readBack;
    readBack.SetLinks(links);
    if (readBack.FromFile(nullptr) != 1 || Entries(readBack) != Entries(g_PlaylistManager))
        Fail("the PLAYLIST.XML written from a playlist read does not give that playlist back");
}

void CheckSystemFileParses(void)
{
    CSystemFile written;
    if (written.ToFile(nullptr, 0) != 1)
        return;
    CSystemFile readBack;
    if (readBack.FromFile(nullptr) != 1)
        Fail("the SYSTEM.XML written from a state read does not parse to its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool s_bSetUp = (SetUp(), true);
    (void)s_bSetUp;
    if (nSize < 1)
        return 0;
    ResetController();
    const uint8_t* pFile = pData + 1;
    const size_t nFile = nSize - 1;
    switch (pData[0] % kDocuments) {
    case kDocumentConfig:
        PutFile("CONFIG.XML", pFile, nFile);
        (void)g_ConfigFile.FromFile(nullptr);
        break;
    case kDocumentPlaylist:
        PutFile("PLAYLIST.XML", pFile, nFile);
        if (g_PlaylistManager.FromFile(nullptr) == 1)
            CheckPlaylistComesBack();
        break;
    case kDocumentSystem: {
        PutFile("SYSTEM.XML", pFile, nFile);
        CSystemFile systemFile;
        if (systemFile.FromFile(nullptr) == 1)
            CheckSystemFileParses();
        break;
    }
    default:
        PutFile(kScheduleName, pFile, nFile);
        (void)g_ScheduleManager.RunSchedule(kScheduleName);
        break;
    }
    return 0;
}
