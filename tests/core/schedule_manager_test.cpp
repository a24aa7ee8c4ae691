// core/ScheduleManager.cpp on the RTOS in virtual time: the built-in entries and the periods at
// which the schedule thread runs them (up to the 28,800-pass router job), the thread's start, the
// communication-loss blanking and reset, the legibility rule, the playlist save interval, the
// nightly flash check, and a schedule file that changes the playlist, the dimming and the display
// mode at the right minutes; running a second schedule file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScheduleManager.h"
#include "core/startup.h"
#include "peripherals/DAYNUM.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/fake_schedule_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// One pass of the schedule thread takes 50 ticks, which the wall-clock tests below equate with
// half a second: 120 passes make a minute and 28,800 make four hours.
constexpr ULONG kPassTicks = 50;
alignas(8) uint8_t s_aBytePool[64 * 1024];

// The kernel start callback captures nothing, so it reaches the running fixture through this
// pointer. SetUp sets it before a test can call Start, and TearDown clears it after the kernel has
// stopped.
class ScheduleThreadTest;
ScheduleThreadTest* s_pTest = nullptr;

// Wall seconds of a day in November 2023 (the 14th is a Tuesday).
uint32_t WallSeconds(int nDay, int nHour, int nMinute, int nSecond)
{
    // Years count from 1900 and months from 0, so 123 and 10 give November 2023. Fields not set
    // below stay zero.
    MonTm tm = {};
    tm.tm_year = 123;
    tm.tm_mon = 10;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMinute;
    tm.tm_sec = nSecond;
    uint32_t nSeconds = 0;
    // A failed conversion marks the test as failed but still returns a value; ASSERT_EQ cannot be
    // used in a function that returns one.
    EXPECT_EQ(1, tm_to_seconds(&tm, &nSeconds));
    return nSeconds;
}

// Fixture that runs a real CScheduleManager against fake links. SetUp does not start the kernel,
// so a test first sets up the links, the limits and perhaps a schedule file, then calls Start, and
// then moves time on with Passes. Nothing advances between two calls of Passes, so the state read
// there is stable.
class ScheduleThreadTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        s_pTest = this;
        m_Links.m_bTicking = true;
        m_Manager.SetLinks(m_Links);
        // The message files that the schedules and the direct playlist inserts below refer to.
        for (const char* pName : {"A.J4M", "B.J4M"})
            PutFile(pName, "message");
    }
    void TearDown() override
    {
        // The kernel stops first, because its thread works on the links, the manager and the store
        // that are taken down afterwards.
        Stop();
        s_pTest = nullptr;
        CStoreTest::TearDown();
    }

    // Starts the kernel with the locks start-up creates and the manager's Initialize.
    void Start(void)
    {
        // The monitor's lock callbacks are connected before the kernel runs; the callback below
        // then creates the mutexes before Initialize.
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        TxHostStart(TxHostOptions(), [](void*) {
            (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aBytePool, sizeof s_aBytePool);
            (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
            (void)tx_mutex_create(&s_pTest->m_Links.m_Playlist.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
            (void)tx_mutex_create(&s_pTest->m_Manager.m_Mutex, "ScheduleManagerMutex", TX_NO_INHERIT);
            // Initialize comes last because it starts the thread that needs the pool and the
            // mutexes above. The result is kept and checked after the kernel has settled, outside
            // the callback.
            s_pTest->m_nInitialized = s_pTest->m_Manager.Initialize();
        });
        // Set before the assertion below, so that a failed Initialize still leaves Stop with a
        // kernel to halt.
        m_bRunning = true;
        // Lets the new thread finish its start-up work and go to sleep, so a test can look at the
        // start-up calls before the first pass.
        TxHostWaitIdle();
        ASSERT_EQ(1, m_nInitialized);
    }
    void Stop(void)
    {
        // Makes a second call harmless: a test may stop the kernel itself and TearDown calls Stop
        // again.
        if (!m_bRunning)
            return;
        // The kernel halts before the lock callbacks are disconnected, so no thread can be holding
        // or waiting for the lock when they go.
        TxHostStop();
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        m_bRunning = false;
    }
    static void Passes(uint32_t n) { TxHostAdvance(n * kPassTicks); }

    // Joins the file names in playlist order with single spaces. An empty playlist gives "", and a
    // file that is listed twice appears twice.
    std::string PlaylistNames(void) const
    {
        std::string s;
        for (int i = 0; m_Links.m_Playlist.GetEntry(i) != nullptr; ++i)
            s += std::string(i ? " " : "") + m_Links.m_Playlist.GetEntry(i)->m_szName;
        return s;
    }
    // Wraps the entries in the SCH root element, stores the file and makes it the running
    // schedule. It works before Start as well as while the kernel runs; the entries take effect in
    // the passes that follow.
    void RunFile(const char* pName, const std::string& sEntries)
    {
        PutFile(pName, "<SCH>\n" + sEntries + "\n</SCH>");
        ASSERT_EQ(1, m_Manager.RunSchedule(pName));
    }
    // The entries as "action:n[:device:id]" words (n: every n passes).
    static std::string Entries(CScheduleManager& manager)
    {
        // Polls carry two more numbers, the device and the CAN identifier in decimal. For example
        // 5:10:1:270593 is action 5 every 10 passes for device 1 with identifier 0x42101, the same
        // poll that the fake links record as Poll(1,0x42101,0).
        std::string s;
        CScheduleEntry entry;
        for (int i = 0; manager.GetEntry(i, entry); ++i) {
            s += (i ? " " : "") + std::to_string(entry.m_nAction) + ":" +
                 std::to_string(entry.GetTriggerU32(trigger_field::kCount));
            if (entry.m_nAction == kActionPoll)
                s += ":" + std::to_string(entry.GetActionU8(action_field::kPollDevice)) + ":" +
                     std::to_string(entry.GetActionU32(action_field::kPollCanId));
            // Checked for each entry in passing, so this helper suits a manager that holds
            // built-in entries alone, with no schedule file loaded.
            EXPECT_EQ(kTriggerFrequency, entry.m_nTrigger);
            EXPECT_EQ(kScheduleOwnerController, entry.m_nOwner);
        }
        return s;
    }

    // Declared before the manager, so it is destroyed after the manager that refers to it.
    CFakeScheduleLinks m_Links;
    CScheduleManager m_Manager;
    // Neither 0 nor 1, so a start callback that never ran can be told from an Initialize that
    // failed.
    int m_nInitialized = -1;
    bool m_bRunning = false;
};

// A diagnostics node that completes a supply pass on its second poll.
void AnsweringNode(CDiagnostics& node)
{
    // The first poll finds the flag clear and just sets the two flags below; the next one finds it
    // set and reports the results as written. The order matters: testing the flag after setting it
    // would complete the pass in a single poll.
    if (node.m_bAveragingDone)
        node.m_bResultsWritten = 1;
    node.m_bAveragingDone = 1;
    node.m_bCycleDone = 1;
}

}  // namespace

TEST_F(ScheduleThreadTest, BuiltInEntriesFollowTheConfiguration)
{
    struct Case { const char* name; bool dynDns, diagnostics, sntp, server; uint32_t saveSeconds; const char* entries; };
    // These entries come first in each case, whatever is configured; the case's own string holds
    // what follows them.
    const char* kAlways = "5:10:1:270593 5:10:2:270338 5:20:3:272385 5:10:4:272641 13:120 14:10 15:3 20:110";
    // The save interval is in seconds and the entry counts passes, so 30 s becomes 19:60, while 0
    // gives 19:0. The 17:1 entry needs both SNTP and a server, as the last case shows.
    const Case kCases[] = {
        {"nothing configured", false, false, false, false, 0, "19:0"},
        {"playlist saved every 30 s", false, false, false, false, 30, "19:60"},
        {"everything", true, true, true, true, 0, "19:0 16:28800 5:40:5:273153 17:1"},
        {"sntp without a server", false, false, true, false, 0, "19:0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeScheduleLinks links;
        links.m_bDynDns = c.dynDns;
        links.m_bDiagnosticsNode = c.diagnostics;
        links.m_bSntpOn = c.sntp;
        links.m_bTimeServer = c.server;
        links.m_Playlist.SetSaveInterval(c.saveSeconds);
        // A new manager for each case, since Initialize adds to the entries a manager already
        // holds. It is declared after the links and so is destroyed before them.
        CScheduleManager manager;
        manager.SetLinks(links);
        // No kernel runs: the entries are added, then the thread cannot be created (logged).
        EXPECT_EQ(0, manager.Initialize());
        EXPECT_EQ(std::string(kAlways) + " " + c.entries, Entries(manager));
    }
    // One failure for each of the four cases; the log is not cleared between them.
    EXPECT_EQ(4, CountLogEntries(logcode::kResourceError, "tx_event_flags_create SCHEDULE ERROR"));
}

TEST_F(ScheduleThreadTest, AMissingTimeServerIsLoggedWhenSntpIsTheClock)
{
    // The same missing server is logged when SNTP is the clock source and passed over when the
    // real-time clock is.
    struct Case { uint8_t source; int logged; };
    for (const Case& c : {Case{CClock::kSourceSntp, 1}, Case{CClock::kSourceRtc, 0}}) {
        SCOPED_TRACE(int(c.source));
        (void)g_Log.ClearLog();
        CFakeScheduleLinks links;
        links.m_bSntpOn = true;
        links.m_nClockSource = c.source;
        CScheduleManager manager;
        manager.SetLinks(links);
        (void)manager.Initialize();
        EXPECT_EQ(c.logged, CountLogEntries(logcode::kNameServers, "Missing NTP Server Address"));
    }
}

TEST_F(ScheduleThreadTest, TheThreadStartsTheClockAndTheNodesThenRunsTheJobsAtTheirPeriods)
{
    m_Links.m_bSntpOn = m_Links.m_bTimeServer = true;
    m_Links.m_bDiagnosticsNode = true;
    m_Links.m_pfnDiagnosticsNode = [this](uint32_t) { AnsweringNode(m_Links.m_Diagnostics); };
    Start();
    // At the start the nodes are polled with 2 as the last argument, where the periodic polls
    // counted below have 0.
    EXPECT_EQ("InitClock Poll(2,0x42002,2) Poll(1,0x42101,2) DirectLight", m_Links.Calls());
    // Drops the start-up calls, so that the counts below cover exactly the 240 passes.
    m_Links.m_Calls.clear();
    Passes(240);
    EXPECT_EQ(240u, m_Manager.GetPassCount());
    EXPECT_EQ(240, m_Links.m_nHeartbeats);
    struct Job { const char* call; int count; };
    // An entry with period n runs 240 / n times, rounded down: 80 for 3, 24 for 10, 12 for 20 and
    // 2 for 110 (passes 110 and 220). The 238 for Sntp includes pass 3 itself, so the link poll
    // must run ahead of it within that pass.
    const Job kJobs[] = {
        {"Poll(1,0x42101,0)", 24}, {"Poll(2,0x42002,0)", 24}, {"Poll(3,0x42801,0)", 12}, {"Poll(4,0x42901,0)", 24},
        {"Thermal", 2},            {"DirectLight", 24},      {"Link", 80},             {"AutoReboot", 2},
        {"Poll(5,0x42B01,0)", 12},   // two polls per diagnostics cycle, every 40 passes
        {"Sntp", 238},               // every pass once the link poll found the link up (pass 3)
        {"Connections", 2},          // the sensor nodes' connection check, once a minute
        {"Ping", 0},                 {"SaveSystem", 0},        {"Reset", 0},
    };
    for (const Job& job : kJobs)
        EXPECT_EQ(job.count, m_Links.Count(job.call)) << job.call;
}

// The check runs first in its pass, so that the pass's derating step and LOG actions never use
// the reading of a node the check finds silent.
TEST_F(ScheduleThreadTest, TheNodesConnectionsAreCheckedEvery120PassesBeforeTheEntries)
{
    Start();
    for (int nCheck = 1; nCheck <= 2; ++nCheck) {
        SCOPED_TRACE(nCheck);
        Passes(119);
        // In the second round the one call counted here is left from the end of the first round,
        // as the list is cleared after this check. The 119 passes themselves must add none.
        EXPECT_EQ(nCheck - 1, m_Links.Count("Connections"));
        m_Links.m_Calls.clear();
        Passes(1);
        // Searching backwards from position 0 matches only at the very start of the text, so this
        // asks whether the connection check is the first call of the pass.
        EXPECT_EQ(0u, m_Links.Calls().rfind("Connections ", 0)) << m_Links.Calls();
        // Pass 120 is also due for the thermal job; without it in the same pass the order would
        // prove nothing.
        EXPECT_NE(std::string::npos, m_Links.Calls().find("Thermal")) << m_Links.Calls();
        EXPECT_EQ(1, m_Links.Count("Connections"));
    }
}

TEST_F(ScheduleThreadTest, TheGpsNodeIsPolledAtTheStartWhenItCanGiveTheTime)
{
    struct Case { uint8_t source; bool polled; };
    const Case kCases[] = {{CClock::kSourceAutomatic, true}, {CClock::kSourceRtc, false}, {CClock::kSource50Hz, false},
                           {CClock::kSource60Hz, false},     {CClock::kSourceGps, true},  {CClock::kSourceSntp, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.source));
        m_Links.m_Calls.clear();
        m_Links.m_nClockSource = c.source;
        Start();
        // No pass has run yet, so the poll counted here belongs to the start-up and not to the
        // entry that polls this node every 20 passes.
        EXPECT_EQ(c.polled ? 1 : 0, m_Links.Count("Poll(3,0x42801,0)"));
        Stop();
        (void)m_Manager.StopSchedule();
        // The manager is used again for the next case, and its entries outlive the kernel. The
        // first one is removed until none is left, or the next Initialize would add a second set.
        while (m_Manager.RemoveEntry(0)) {
        }
    }
}

TEST_F(ScheduleThreadTest, TheRouterAndDynamicDnsJobRunsEvery28800Passes)
{
    m_Links.m_bDynDns = true;
    m_Links.m_bRouterMode = true;
    // With a ping answer of 0 and an update reported as needed, a single run of the job makes all
    // three calls checked below.
    m_Links.m_nPingAnswer = 0;
    m_Links.m_nDnsUpdateNeeded = 1;
    Start();
    // One pass short of four hours, to show that the job does not run early.
    Passes(28799);
    EXPECT_EQ(0, m_Links.Count("Ping"));
    Passes(1);
    EXPECT_EQ(1, m_Links.Count("Ping"));
    EXPECT_EQ(1, m_Links.Count("RouterAddress"));
    EXPECT_EQ(1, m_Links.Count("DnsUpdate"));
    EXPECT_EQ(28800, m_Links.m_nHeartbeats);
}

TEST_F(ScheduleThreadTest, CommLossBlanksOnceEveryLimitWhileAMessageShows)
{
    // Ten minutes are 1,200 passes. The reset limit is off, so blanking is tested alone.
    m_Manager.SetCommLossLimits(1200, kCommLossOff);   // COMMLOSS bmin 10
    RunFile("DAY.J4S", R"(<ENT><ALW/><MS ms="A.J4M" apr="APP"/></ENT>)");
    Start();
    // The limit has to be exceeded, not just reached: after 1,200 passes the message still stands,
    // and pass 1,201 blanks the sign.
    Passes(1200);
    EXPECT_EQ("A.J4M", PlaylistNames());
    EXPECT_TRUE(m_Manager.IsRunning());
    EXPECT_EQ(0, CountLogEntries(logcode::kCondition, "COMM LOSS BLANKING SIGN"));
    Passes(1);
    EXPECT_EQ(1, CountLogEntries(logcode::kCondition, "COMM LOSS BLANKING SIGN"));
    EXPECT_EQ("", PlaylistNames());
    // Blanking also ends the running schedule; otherwise its always-on entry could put the message
    // back.
    EXPECT_FALSE(m_Manager.IsRunning());
    EXPECT_EQ(1, m_Links.Count("SaveSystem"));
    // Not again until the limit has passed once more.
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("B.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Passes(1200);
    EXPECT_EQ("B.J4M", PlaylistNames());
    Passes(1);
    EXPECT_EQ(2, CountLogEntries(logcode::kCondition, "COMM LOSS BLANKING SIGN"));
    EXPECT_EQ("", PlaylistNames());
    EXPECT_EQ(1, m_Links.Count("SaveSystem"));   // no schedule ran: SYSTEM.XML is unchanged
    // A received frame starts the count again; nothing is blanked while no message shows.
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("B.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Passes(600);
    // The first of the next 1,201 passes takes in the frame, which leaves 1,200 silent ones, just
    // within the limit. Without the frame the 600 passes before it would count too and the sign
    // would go blank.
    m_Links.m_bPacketReceived = true;
    Passes(1201);
    EXPECT_EQ("B.J4M", PlaylistNames());
    m_Links.m_bMessageShown = false;
    Passes(100);
    EXPECT_EQ("B.J4M", PlaylistNames());
    m_Links.m_bMessageShown = true;
    // One pass is enough, because hiding the message held back the blanking without starting the
    // count again.
    Passes(1);
    EXPECT_EQ("", PlaylistNames());
    EXPECT_EQ(3, CountLogEntries(logcode::kCondition, "COMM LOSS BLANKING SIGN"));
}

TEST_F(ScheduleThreadTest, CommLossResetsTheControllerButNotDuringThePixelTest)
{
    m_Manager.SetCommLossLimits(kCommLossOff, 120);   // COMMLOSS rmin 1
    m_Links.m_bMessageShown = false;                  // whatever is shown
    Start();
    Passes(100);
    m_Links.m_bPacketReceived = true;                 // a frame before pass 101
    // The first of these passes takes in the frame and the other 120 only reach the limit. Counted
    // from the start of the test, the limit would have been exceeded after 21 of them.
    Passes(121);                                      // 120 passes without one since
    EXPECT_EQ(0, m_Links.Count("Reset"));
    Passes(1);
    EXPECT_EQ(1, m_Links.Count("Reset"));
    EXPECT_EQ(1, CountLogEntries(logcode::kRestart, "COMM LOSS RESET"));
    // In the pixel test neither rule applies.
    m_Links.m_Calls.clear();
    m_Links.m_nMode = PIXEL_TEST;
    // Well over twice the limit of 120, so a reset would have been due in any other mode.
    Passes(300);
    EXPECT_EQ(0, m_Links.Count("Reset"));
}

TEST_F(ScheduleThreadTest, LegibilityBlanksAFaceOrAModuleWithTooManyFailedPixels)
{
    struct Case {
        const char* name;
        uint32_t rows, columns, moduleRows, moduleColumns, faceErrors, moduleErrors;
        uint8_t face;
        uint8_t percent;
        bool blanks;
    };
    // The limit is the pixel count times the percentage, rounded down, and reaching it blanks the
    // sign. A 512-pixel face at 10 % gives 51 and a 256-pixel module gives 25. In the module cases
    // the face total of 25 is far below 51, so the module alone decides. At 0 % at least one
    // failed pixel is still needed, and an area without pixels is left out.
    const Case kCases[] = {
        {"512-pixel face, 51 bad at 10 %", 16, 32, 0, 0, 51, 0, 0, 10, true},
        {"512-pixel face, 50 bad at 10 %", 16, 32, 0, 0, 50, 0, 0, 10, false},
        {"the mirror face", 16, 32, 0, 0, 51, 0, 1, 10, true},
        {"one 16 x 16 module with 25 bad", 16, 32, 16, 16, 25, 25, 0, 10, true},
        {"one 16 x 16 module with 24 bad", 16, 32, 16, 16, 24, 24, 0, 10, false},
        {"a face of no pixels", 0, 32, 16, 16, 100, 100, 0, 10, false},
        {"modules of no size", 16, 32, 0, 16, 10, 100, 0, 10, false},
        {"0 %, a faultless face", 16, 32, 16, 16, 0, 0, 0, 0, false},
        {"0 %, one failed pixel", 16, 32, 16, 16, 1, 1, 0, 0, true},
    };
    Start();
    // A running total, because the log is kept from case to case.
    int nBlanked = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("A.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
        m_Manager.SetLegibilityPercentage(c.percent);
        // Just the face under test is present, so the mirror case proves that face 1 is judged on
        // its own errors.
        m_Links.m_abFace[0] = m_Links.m_abFace[1] = false;
        m_Links.m_abFace[c.face] = true;
        m_Links.m_aFaces[c.face] = ScheduleFaceErrors{c.rows, c.columns, c.moduleRows, c.moduleColumns, c.faceErrors};
        // The module at row 0, column 16 holds the module errors.
        m_Links.m_pfnModuleErrors = [c](uint8_t nFace, uint32_t nTop, uint32_t nLeft) {
            return nFace == c.face && nTop == 0 && nLeft == 16 ? c.moduleErrors : 0u;
        };
        Passes(1);
        nBlanked += c.blanks;
        EXPECT_EQ(nBlanked, CountLogEntries(logcode::kCondition, "LEGIBILITY THRESHOLD BLANKING SIGN"));
        EXPECT_EQ(c.blanks ? "" : "A.J4M", PlaylistNames());
        (void)m_Links.m_Playlist.RemoveAllEntries();
    }
    EXPECT_EQ(0, m_Manager.GetLegibilityPercentage());   // the last case's
    // Percentages above 100 are cut to 100.
    m_Manager.SetLegibilityPercentage(250);
    EXPECT_EQ(100, m_Manager.GetLegibilityPercentage());
}

TEST_F(ScheduleThreadTest, LegibilityIsOffUntilConfigured)
{
    m_Links.m_abFace[0] = true;
    // All 32 x 16 = 512 pixels have failed, so any configured percentage would blank this face.
    m_Links.m_aFaces[0] = ScheduleFaceErrors{32, 16, 16, 16, 512};
    Start();
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("A.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Passes(10);
    EXPECT_EQ("A.J4M", PlaylistNames());
    EXPECT_FALSE(m_Manager.IsLegibilityEnabled());
}

TEST_F(ScheduleThreadTest, ThePlaylistSaveIntervalDecidesWhenPlaylistXmlIsWritten)
{
    // pwi 30: at most once every 60 passes, and only when the playlist changed.
    m_Links.m_Playlist.SetSaveInterval(30);
    // The interval is set before this call because Initialize turns it into the period of the save
    // entry.
    Start();
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("A.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Passes(59);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    Passes(1);
    EXPECT_NE(std::string::npos, FileText("PLAYLIST.XML").find("A.J4M"));
    // With the file deleted, its return would show a new write. The next 60 passes include a due
    // save but no change to the playlist, so it must stay away.
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("PLAYLIST.XML"));
    Passes(60);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("B.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Passes(60);
    EXPECT_NE(std::string::npos, FileText("PLAYLIST.XML").find("B.J4M"));
}

TEST_F(ScheduleThreadTest, WithoutASaveIntervalTheSaveJobNeverActs)
{
    Start();
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("A.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(HasFile("PLAYLIST.XML"));   // saved at the change itself
    // Removes the copy written by the insert, so a file found after the 240 passes could come only
    // from the periodic job.
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("PLAYLIST.XML"));
    Passes(240);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
}

TEST_F(ScheduleThreadTest, TheNightlyFlashCheckChoosesTheDefragmentScreen)
{
    m_Links.m_nStartSeconds = WallSeconds(15, 2, 4, 59);
    m_Links.m_bFlashFull = true;
    Start();
    // The first pass falls at 02:04:59.5, so passes 2 to 9 cover 02:05:00.0 to 02:05:03.5, which
    // makes the eight checks. The last three passes show that the checking ends.
    Passes(12);   // 02:04:59.5 to 02:05:05
    EXPECT_EQ(8, m_Links.Count("FlashCheck"));   // the passes of 02:05:00 to 02:05:03
    EXPECT_EQ(DEFRAG, m_Links.m_nMode);
}

TEST_F(ScheduleThreadTest, AScheduleFileChangesPlaylistDimmingAndModeAtItsMinutes)
{
    m_Links.m_nStartSeconds = WallSeconds(14, 7, 59, 0);
    // The date range and the full masks for weekday, day of month and month match throughout the
    // test, so the times of day alone decide.
    const char* kDaily = R"(srtd="01/01/23" stpd="12/31/23" dow="0x7f" dom="0xffffffff" moy="0xfff")";
    // Stop minutes are inclusive: a window of 08:00 to 08:01 ends at 08:02:00, and one with equal
    // start and stop lasts a full minute.
    RunFile("DAY.J4S", std::string(R"(<ENT><TIME srtt="08:00" stpt="08:01" )") + kDaily + R"(/><MS ms="A.J4M"/></ENT>)" +
                           R"(<ENT><TIME srtt="08:02" stpt="08:02" )" + kDaily + R"(/><DIM mod="MAN" val="30"/></ENT>)" +
                           R"(<ENT><TIME srtt="08:03" stpt="08:04" )" + kDaily + R"(/><STB/></ENT>)");
    Start();
    Passes(119);   // 07:59:59.5
    EXPECT_EQ("", PlaylistNames());
    Passes(1);     // 08:00:00
    EXPECT_EQ("A.J4M", PlaylistNames());
    // Two minutes on, the first window closes and the dimming window opens in the same pass.
    Passes(240);   // 08:02:00
    EXPECT_EQ("", PlaylistNames());
    EXPECT_EQ(1, m_Links.Count("Light(manual,30)"));
    EXPECT_EQ(0, m_Links.Count("Mode(1,0)"));
    Passes(120);   // 08:03:00
    EXPECT_EQ(1, m_Links.Count("Mode(1,0)"));
    EXPECT_EQ(STANDBY, m_Links.m_nMode);
    Passes(239);   // 08:04:59.5
    EXPECT_EQ(0, m_Links.Count("Mode(0,0)"));
    Passes(1);     // 08:05:00
    EXPECT_EQ(1, m_Links.Count("Mode(0,0)"));
    // Still one call after three more minutes: the dimming is set when its window opens, not again
    // in each pass.
    EXPECT_EQ(1, m_Links.Count("Light(manual,30)"));
}

TEST_F(ScheduleThreadTest, RunningASecondScheduleRemovesTheFirstOnesEntriesAndMessages)
{
    RunFile("ONE.J4S", R"(<ENT><ALW/><MS ms="A.J4M" apr="APP"/></ENT>)");
    Start();
    Passes(1);
    EXPECT_EQ("A.J4M", PlaylistNames());
    // An entry of the user's for the same file that the second schedule shows, to prove that
    // entries are told apart by owner and not by name.
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("B.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    // Virtual time stands still until the next Passes, so the schedule's start time must equal
    // this value exactly.
    const uint32_t nStarted = m_Links.GetUtcTime();
    RunFile("TWO.J4S", R"(<ENT><ALW/><MS ms="B.J4M" apr="APP"/></ENT>)");
    EXPECT_EQ(nStarted, m_Manager.GetScheduleTime());
    // The first schedule's message goes during RunSchedule itself, while the second one's is not
    // shown until a pass has run.
    EXPECT_EQ("B.J4M", PlaylistNames());   // the user's own entry stays
    EXPECT_STREQ("TWO.J4S", m_Manager.GetRunningSchedule());
    Passes(1);
    // The schedule adds its own entry beside the user's, so the same file is listed twice.
    EXPECT_EQ("B.J4M B.J4M", PlaylistNames());
    EXPECT_EQ(1, CountLogEntries(logcode::kMessageRemoved, "ONE.J4S"));
    EXPECT_EQ(1, CountLogEntries(logcode::kMessageShown, "TWO.J4S"));
}
