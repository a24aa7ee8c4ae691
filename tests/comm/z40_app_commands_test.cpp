// tests/comm/z40_app_commands_test.cpp: mirrors comm/Z40Commands.cpp: each playlist, schedule,
// display, clock and RTD command's main path and refusals, what it saves and what it must leave
// alone, the names every command that takes one refuses, and the reset command's clean-up.
#include <gtest/gtest.h>

#include <string>

#include "platform/monitor/monitor_stop.h"
#include "platform/rtos/tx_host.h"
#include "tests/comm/z40_app_fixture.h"

namespace z40app {
namespace {

// Sends playlist, schedule, display, clock and RTD requests as raw bytes, then compares the reply
// and whatever the command may have changed: the playlist, the files and the global managers. The
// static builders lay out a request, Send returns the answer to it, and J4Reply or AddReply gives
// the bytes to expect. Some case tables carry state from one row to the next, so their order
// matters wherever the loop does not reset it. The reset command takes another path: its fixture
// runs Send on an RTOS thread and reads the reply from the lower layer.
class Z40AppCommandsTest : public CZ40AppTest {
protected:
    void SetUp() override
    {
        CZ40AppTest::SetUp();
        // Adding a file that does not exist is refused, so the names the tests list need a file
        // behind them. The content is no playable message; tests that need one write their own.
        for (const char* pName : {"A.J4M", "B.J4M", "C.J4M"})
            PutFile(pName, "message");
    }
    // The name field takes 110 bytes, from 3 to 112, and the play limit follows at 113. PutName
    // leaves the rest of the zeroed request as it is, so a shorter name ends at a zero byte.
    static Bytes Add(const std::string& sName, uint8_t nOptions = 0)
    {
        Bytes b = J4(App::kAddToPlaylist, nOptions, 123);
        PutName(b, 3, sName);
        b[120] = 1;   // append
        return b;
    }
    // The id sits behind the name field in bytes 113 to 116, least significant byte first, which
    // makes 117 bytes. With id 0 the entry is found by its name; with another id the id decides.
    static Bytes Remove(const std::string& sName, uint32_t nId, uint8_t nOption)
    {
        Bytes b = J4(App::kRemoveFromPlaylist, nOption, 117);
        PutName(b, 3, sName);
        PutLe32(&b[113], nId);
        return b;
    }
    // The id goes most significant byte first in this one request.
    static Bytes Move(const std::string& sName, uint32_t nId, uint8_t nPosition, uint8_t nOption)
    {
        Bytes b = J4(App::kMovePlaylist, nOption, 118);
        PutName(b, 3, sName);
        PutBe32(&b[113], nId);
        b[117] = nPosition;
        return b;
    }
    // Run schedule and select frame: the name ends the request.
    static Bytes RunSchedule(const std::string& sName)
    {
        // Only the three header bytes are fixed. The name is added without a terminator, so the
        // request's length is what ends it.
        Bytes b = J4(App::kRunSchedule, 0, 3);
        b.insert(b.end(), sName.begin(), sName.end());
        return b;
    }
    static Bytes Select(uint16_t nFrame, const std::string& sName)
    {
        // The frame number takes bytes 4 and 5 and the name starts at byte 6, again ended only by
        // the request's length.
        Bytes b = J4(App::kSelectFrame, 0, 6);
        PutLe16(&b[4], nFrame);
        b.insert(b.end(), sName.begin(), sName.end());
        return b;
    }
    // The add command has a reply of its own: 16 bytes with the entry id in bytes 3 to 6. Tests
    // compare the whole vector, so the bytes left at zero here are checked too.
    static Bytes AddReply(uint8_t nCode, uint32_t nId)
    {
        Bytes b(16, 0);
        b[0] = 0x80, b[1] = App::kAddToPlaylist, b[2] = nCode;
        PutLe32(&b[3], nId);
        return b;
    }
};

TEST_F(Z40AppCommandsTest, AddToPlaylistAnswersTheEntryOrWhyNot)
{
    const Bytes r = Send(Add("A.J4M"));
    ASSERT_EQ(16u, r.size());
    // The id is not known beforehand, so it is taken from the reply and then used to build the
    // full record that the reply must equal.
    const uint32_t nId = GetLe32(&r[3]);
    EXPECT_NE(0u, nId);
    EXPECT_EQ(AddReply(App::kJ4Done, nId), r);
    EXPECT_EQ(AddReply(App::kJ4Failed, 0), Send(Add("MISSING.J4M")));
    // Only when absent: the entry already there is the answer, and nothing is added.
    EXPECT_EQ(AddReply(App::kJ4Done, nId), Send(Add("A.J4M", 0x04)));
    EXPECT_EQ("A.J4M", PlaylistNames());
    // The same option does not stop an absent name from being added: B.J4M gets an entry and an id
    // of its own.
    EXPECT_NE(0u, GetLe32(&Send(Add("B.J4M", 0x04))[3]));
    EXPECT_EQ("A.J4M B.J4M", PlaylistNames());
}

TEST_F(Z40AppCommandsTest, AFullPlaylistRefusesWithSixteen)
{
    g_PlaylistManager.SetSaveInterval(3600);   // no PLAYLIST.XML for each of the 250
    for (int i = 0; i < kPlaylistCapacity; ++i)
        ASSERT_NE(0u, AddEntry("A.J4M")) << i;
    // B.J4M has a file, so the refusal can only come from the full list. It has its own code,
    // apart from the kJ4Failed that a missing file gets.
    EXPECT_EQ(AddReply(App::kJ4PlaylistRefused, 0), Send(Add("B.J4M")));
    // The manager is a global, so the long interval must not outlive this test.
    g_PlaylistManager.SetSaveInterval(0);
}

// A name of 110 characters fills bytes 3 to 112 and leaves no room for a terminator. Code that
// searched for a zero byte would run on into byte 113, and the 7 placed there would then show up
// as a 111th character in the listed name.
TEST_F(Z40AppCommandsTest, AFullNameFieldIsTakenAsOneHundredTenCharacters)
{
    const std::string sLong(110, 'N');
    PutFile(sLong.c_str(), "message");
    Bytes b = Add(sLong);
    b[113] = 7;   // the play limit right behind the name: not part of it
    ASSERT_EQ(App::kJ4Done, Send(b)[2]);
    EXPECT_EQ(sLong, PlaylistNames());
}

TEST_F(Z40AppCommandsTest, RemoveDeletesTheFileOnlyWithTheEntry)
{
    const uint32_t nA = AddEntry("A.J4M");
    ASSERT_NE(0u, nA);
    ASSERT_NE(0u, AddEntry("B.J4M"));
    PutFile("QN40110.EXE", "firmware");
    // The rows run in order on one playlist. The first three are refusals and must leave both
    // entries; the fourth takes out A.J4M but keeps its file, and the fifth takes out B.J4M along
    // with its file. left is the playlist after the row, and kept tells whether file still exists.
    struct Case { const char* name; Bytes request; uint8_t code; const char* left; const char* file; bool kept; };
    const Case kCases[] = {
        {"bad option", Remove("A.J4M", nA, 2), App::kJ4BadOption, "A.J4M B.J4M", "A.J4M", true},
        {"no such entry", Remove("C.J4M", 0, 0), App::kJ4Failed, "A.J4M B.J4M", "C.J4M", true},
        // Not in the playlist: the file stays, whatever file it is.
        {"delete, no entry", Remove("QN40110.EXE", 0, 1), App::kJ4Failed, "A.J4M B.J4M", "QN40110.EXE", true},
        {"remove by id", Remove("A.J4M", nA, 0), App::kJ4Done, "B.J4M", "A.J4M", true},
        {"remove and delete", Remove("B.J4M", 0, 1), App::kJ4Done, "", "B.J4M", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(J4Reply(App::kRemoveFromPlaylist, c.code), Send(c.request));
        EXPECT_EQ(c.left, PlaylistNames());
        EXPECT_EQ(c.kept, HasFile(c.file));
    }
}

// By id the request's name may be anything: the file deleted is the removed entry's own.
TEST_F(Z40AppCommandsTest, RemoveByIdDeletesTheEntrysFileNotTheNameSent)
{
    const uint32_t nA = AddEntry("A.J4M");
    ASSERT_NE(0u, nA);
    PutFile("QN40110.EXE", "firmware");
    // The name sent belongs to a file that exists, so deleting by the request's name instead of
    // the entry's would show in the two file checks below.
    EXPECT_EQ(J4Reply(App::kRemoveFromPlaylist, App::kJ4Done), Send(Remove("QN40110.EXE", nA, 1)));
    EXPECT_EQ("", PlaylistNames());
    EXPECT_TRUE(HasFile("QN40110.EXE"));
    EXPECT_FALSE(HasFile("A.J4M"));
}

TEST_F(Z40AppCommandsTest, MoveTakesItsIdMostSignificantByteFirst)
{
    ASSERT_NE(0u, AddEntry("A.J4M"));
    const uint32_t nC = AddEntry("C.J4M");
    ASSERT_NE(0u, AddEntry("B.J4M"));
    // Both refusals come before the order is checked, so one look at the playlist covers them: a
    // bad option with a valid id, then an id that no entry has.
    EXPECT_EQ(J4Reply(App::kMovePlaylist, App::kJ4BadOption), Send(Move("C.J4M", nC, 0, 1)));
    EXPECT_EQ(J4Reply(App::kMovePlaylist, App::kJ4Failed), Send(Move("C.J4M", nC + 100, 0, 0)));
    EXPECT_EQ("A.J4M C.J4M B.J4M", PlaylistNames());
    // Read the other way round, the id would match no entry: an id of 2 goes out as 00 00 00 02
    // and would be taken as 33554432. Success therefore shows the byte order, and position 0 puts
    // C.J4M in front.
    EXPECT_EQ(J4Reply(App::kMovePlaylist, App::kJ4Done), Send(Move("C.J4M", nC, 0, 0)));
    EXPECT_EQ("C.J4M A.J4M B.J4M", PlaylistNames());
}

TEST_F(Z40AppCommandsTest, BlankEmptiesThePlaylistAndStopsTheSchedule)
{
    PutFile("DAY.J4S", R"(<SCH><ENT><ALW/><MS ms="C.J4M" apr="APP"/></ENT></SCH>)");
    ASSERT_NE(0u, AddEntry("A.J4M"));
    ASSERT_EQ(J4Reply(App::kRunSchedule, App::kJ4Done), Send(RunSchedule("DAY.J4S")));
    EXPECT_STREQ("DAY.J4S", g_ScheduleManager.GetRunningSchedule());
    // Starting a schedule saves the system settings. Stopping when none runs must not, which
    // RunAndStopScheduleRefusals checks on the same file.
    EXPECT_TRUE(HasFile("SYSTEM.XML"));
    EXPECT_EQ(J4Reply(App::kBlankDisplay, App::kJ4Done), Send(J4(App::kBlankDisplay)));
    EXPECT_EQ("", PlaylistNames());
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
}

TEST_F(Z40AppCommandsTest, RunAndStopScheduleRefusals)
{
    Bytes run = J4(App::kRunSchedule, 1, 12);
    PutName(run, 3, "DAY.J4S");
    EXPECT_EQ(J4Reply(App::kRunSchedule, App::kJ4BadOption), Send(run));
    run[2] = 0;
    // Three header bytes and the seven letters of MISSING make exactly 10 bytes, so the name's
    // last letter is also the request's last byte.
    run.resize(10);
    PutName(run, 3, "MISSING");   // fills the request: the name has no terminator of its own
    EXPECT_EQ(J4Reply(App::kRunSchedule, App::kJ4Failed), Send(run));
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
    // Nothing running: stopping is done at once, and nothing is saved.
    EXPECT_EQ(J4Reply(App::kStopSchedule, App::kJ4Done), Send(J4(App::kStopSchedule)));
    EXPECT_FALSE(HasFile("SYSTEM.XML"));
}

TEST_F(Z40AppCommandsTest, DimmingSetsTheLightAndSavesIt)
{
    struct Case { const char* name; uint8_t automatic, level, code, mode, shown; bool saved; };
    const Case kCases[] = {
        {"manual 40", 0, 40, App::kJ4Done, 0, 40, true},
        {"manual 0 refused", 0, 0, App::kJ4BadBlock, 0, 40, false},
        {"automatic", 1, 0, App::kJ4Done, 1, 100, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)mon_tfsunlink("SYSTEM.XML");
        // The option byte chooses between manual (0) and automatic (1); the level travels in byte
        // 3.
        Bytes b = J4(App::kSetDimming, c.automatic, 4);
        b[3] = c.level;
        EXPECT_EQ(J4Reply(App::kSetDimming, c.code), Send(b));
        EXPECT_EQ(c.mode, g_Peripheral.m_Light.GetMode());
        EXPECT_EQ(c.shown, g_Peripheral.m_Light.GetSignBrightness());
        EXPECT_EQ(c.saved, HasFile("SYSTEM.XML"));
    }
    // The pixel test keeps its own brightness: done, nothing changes.
    g_Display.SetMode(PIXEL_TEST, 0);
    Bytes b = J4(App::kSetDimming, 0, 4);
    b[3] = 10;
    EXPECT_EQ(J4Reply(App::kSetDimming, App::kJ4Done), Send(b));
    // Mode 1 is left over from the automatic row. The request asked for manual, so a change that
    // got through would read 0 here.
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMode());
}

TEST_F(Z40AppCommandsTest, SetTimeUnlessTheClockFollowsGps)
{
    constexpr uint32_t kUtc = 1800000000u;
    Bytes b = J4(App::kSetTime, 0, 7);
    PutLe32(&b[3], kUtc);
    Bytes badOption = b;
    badOption[2] = 1;
    EXPECT_EQ(J4Reply(App::kSetTime, App::kJ4BadOption), Send(badOption));
    g_Peripheral.m_Clock.SetActiveSource(CClock::kSourceGps);
    EXPECT_EQ(J4Reply(App::kSetTime, App::kJ4ClockFromGps), Send(b));
    // The clock must still be more than 1000 seconds behind the time sent, which shows that the
    // refused request did not set it.
    EXPECT_GT(kUtc - 1000, g_Peripheral.m_Clock.GetGMTime(true));
    g_Peripheral.m_Clock.SetActiveSource(CClock::kSourceRtc);
    EXPECT_EQ(J4Reply(App::kSetTime, App::kJ4Done), Send(b));
    const uint32_t nNow = g_Peripheral.m_Clock.GetGMTime(true);
    EXPECT_LE(kUtc, nNow);
    // The clock runs on between the request and this reading, hence the two seconds of slack.
    EXPECT_GE(kUtc + 2, nNow);
}

TEST_F(Z40AppCommandsTest, DisplayModesKnownAreSetUnknownRefused)
{
    struct Case { uint8_t mode; uint8_t code; uint8_t after; bool saved; };
    const Case kCases[] = {
        {STANDBY, App::kJ4Done, STANDBY, true},
        {TEST_PATTERN, App::kJ4Done, TEST_PATTERN, true},
        {PIXEL_TEST, App::kJ4Done, PIXEL_TEST, false},   // passing states are not saved
        {DEFRAG, App::kJ4Done, DEFRAG, false},
        {12, App::kJ4BadOption, NORMAL, false},
        {255, App::kJ4BadOption, NORMAL, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.mode));
        // Each row starts from NORMAL, so a refused mode shows as NORMAL still in place. The file
        // is deleted after this call, not before it, so that nothing written by the switch or by
        // the row before can pass for this row's save.
        g_Display.SetMode(NORMAL, 0);
        (void)mon_tfsunlink("SYSTEM.XML");
        Bytes b = J4(App::kSetDisplayMode, c.mode, 4);
        b[3] = 2;
        EXPECT_EQ(J4Reply(App::kSetDisplayMode, c.code), Send(b));
        EXPECT_EQ(c.after, g_Display.GetMode());
        EXPECT_EQ(c.saved, HasFile("SYSTEM.XML"));
    }
}

TEST_F(Z40AppCommandsTest, RtdTextIsCheckedAgainstTheBufferAndTheRequest)
{
    // The text starts at byte 25, behind a fixed head. The length field is given separately from
    // the text, so that a request can claim more bytes than it carries.
    auto Rtd = [](uint16_t nOffset, uint16_t nLength, const std::string& sText, uint8_t nOption) {
        Bytes b = J4(App::kSendRTD, nOption, 25);
        PutLe16(&b[11], nOffset);
        PutLe16(&b[13], nLength);
        b.insert(b.end(), sText.begin(), sText.end());
        return b;
    };
    struct Case { const char* name; Bytes request; uint8_t code; uint16_t offset; const char* live; bool pending; };
    // The third row would end at 19990 + 11 = 20001 and is refused as past the buffer. The fourth
    // claims 9 bytes but carries 5. The blanks expected after a refusal show that not even a part
    // of the text was written.
    const Case kCases[] = {
        {"now", Rtd(100, 5, "HELLO", 0), App::kJ4Done, 100, "HELLO", false},
        {"deferred", Rtd(200, 5, "LATER", 1), App::kJ4Done, 200, "     ", true},
        {"past the buffer", Rtd(19990, 11, "ELEVEN CHAR", 0), App::kJ4Refused, 19990, "          ", false},
        {"past the request", Rtd(300, 9, "SHORT", 0), App::kJ4Refused, 300, "     ", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both copies blank, nothing pending from the row before.
        ASSERT_EQ(1, g_Peripheral.m_RTD.WriteAll(0, ' ', CRTD::kSize, true));
        // Brings the blanks into the live copy and clears the pending mark, so IsPending below
        // speaks for this row alone.
        g_Peripheral.m_RTD.UpdateRTD();
        EXPECT_EQ(J4Reply(App::kSendRTD, c.code), Send(c.request));
        uint16_t nAvailable = 0;
        const char* pLive = g_Peripheral.m_RTD.Read(c.offset, nAvailable);
        // The comparison covers as many characters as live holds. For the deferred row these are
        // still blanks, because the text waits in the other copy until the next update.
        EXPECT_EQ(c.live, std::string(pLive, std::strlen(c.live)));
        EXPECT_EQ(c.pending, g_Peripheral.m_RTD.IsPending());
    }
}

TEST_F(Z40AppCommandsTest, SelectFrameResults)
{
    EXPECT_EQ(J4Reply(App::kSelectFrame, App::kJ4Failed), Send(Select(1, "MISSING.J4M")));
    // A.J4M exists, so this answer is about the frame: number 0 gets its own code, not the one for
    // a missing file.
    EXPECT_EQ(J4Reply(App::kSelectFrame, App::kJ4NoSuchFrame), Send(Select(0, "A.J4M")));
}

// A message and a schedule that would play, so that a refusal below comes from the name alone.
constexpr char kPlayableMessage[] = R"(<MS><FR><WD h="16" w="64">HI</WD></FR></MS>)";
constexpr char kPlayableSchedule[] = R"(<SCH><ENT><ALW/><MS ms="A.J4M" apr="APP"/></ENT></SCH>)";

TEST_F(Z40AppCommandsTest, EveryCommandThatTakesANameRefusesControlCharacters)
{
    // Each request names the file under its bad name; remove and move name the entry by id too
    // (remove with its delete option), which must not make the name count for nothing.
    using Build = Bytes (*)(const std::string& sName, uint32_t nId);
    // refusal is the whole expected reply, as the add command answers with a longer record than
    // the others. file is the content stored under the bad name, chosen to suit what the command
    // would do with it.
    struct Command { const char* what; Build build; Bytes refusal; const char* file; };
    const Command kCommands[] = {
        {"add", [](const std::string& s, uint32_t) { return Add(s); }, AddReply(App::kJ4Failed, 0), kPlayableMessage},
        {"remove and delete by id", [](const std::string& s, uint32_t nId) { return Remove(s, nId, 1); },
         J4Reply(App::kRemoveFromPlaylist, App::kJ4Failed), kPlayableMessage},
        {"move by id", [](const std::string& s, uint32_t nId) { return Move(s, nId, 0, 0); },
         J4Reply(App::kMovePlaylist, App::kJ4Failed), kPlayableMessage},
        {"run schedule", [](const std::string& s, uint32_t) { return RunSchedule(s); },
         J4Reply(App::kRunSchedule, App::kJ4Failed), kPlayableSchedule},
        {"select frame", [](const std::string& s, uint32_t) { return Select(1, s); },
         J4Reply(App::kSelectFrame, App::kJ4Failed), kPlayableMessage},
    };
    for (const Command& command : kCommands) {
        for (const BadName& bad : kBadNames) {
            SCOPED_TRACE(std::string(command.what) + ", " + bad.what);
            (void)g_PlaylistManager.RemoveAllEntries();
            (void)g_ScheduleManager.StopSchedule();
            // The playlist is built anew for each pair of command and name, so that a change made
            // by one round cannot hide or cause a failure in the next.
            ASSERT_NE(0u, AddEntry("A.J4M"));
            const uint32_t nB = AddEntry("B.J4M");
            ASSERT_NE(0u, nB);
            // With the file in place under its bad name, a refusal cannot be put down to a missing
            // file.
            PutFile(bad.name, command.file);
            // nB is a valid id. If the bad name were ignored, the move would list B.J4M first and
            // the remove would delete its entry and file; the checks below would catch both.
            EXPECT_EQ(command.refusal, Send(command.build(bad.name, nB)));
            EXPECT_EQ("A.J4M B.J4M", PlaylistNames());
            EXPECT_FALSE(g_ScheduleManager.IsRunning());
            EXPECT_TRUE(HasFile(bad.name));
            EXPECT_TRUE(HasFile("B.J4M"));
        }
    }
}

TEST_F(Z40AppCommandsTest, ANameThatRunsToTheRequestsEndMustEndWithinItsField)
{
    // 106 letters and the four characters of the extension make 110.
    const std::string sSchedule = std::string(106, 'S') + ".J4S";   // the whole field of 110
    const std::string sMessage = std::string(106, 'M') + ".J4M";
    PutFile(sSchedule.c_str(), kPlayableSchedule);
    PutFile(sMessage.c_str(), kPlayableMessage);
    struct Case { const char* what; Bytes request; Bytes reply; bool running; const char* listed; };
    // The zero byte is built by count because a plain literal would end at it. The X behind it
    // must be ignored, since the name has already ended.
    const std::string kTerminated = std::string(1, '\0') + "X";
    // Cut to 110 characters, the names of 111 would match the stored files and succeed. Their
    // refusal shows that a name too long for its field is turned down, not shortened.
    const Case kCases[] = {
        {"schedule, 110 characters", RunSchedule(sSchedule), J4Reply(App::kRunSchedule, App::kJ4Done), true, ""},
        {"schedule, terminated", RunSchedule(sSchedule + kTerminated), J4Reply(App::kRunSchedule, App::kJ4Done), true,
         ""},
        {"schedule, 111 characters", RunSchedule(sSchedule + "X"), J4Reply(App::kRunSchedule, App::kJ4Failed), false,
         ""},
        {"frame, 110 characters", Select(1, sMessage), J4Reply(App::kSelectFrame, App::kJ4Done), false,
         sMessage.c_str()},
        {"frame, terminated", Select(1, sMessage + kTerminated), J4Reply(App::kSelectFrame, App::kJ4Done), false,
         sMessage.c_str()},
        {"frame, 111 characters", Select(1, sMessage + "X"), J4Reply(App::kSelectFrame, App::kJ4Failed), false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        (void)g_PlaylistManager.RemoveAllEntries();
        (void)g_ScheduleManager.StopSchedule();
        EXPECT_EQ(c.reply, Send(c.request));
        EXPECT_EQ(c.running, g_ScheduleManager.IsRunning());
        // Selecting a frame lists the message in the playlist, so this also shows that the full
        // 110 characters were kept. Running a schedule leaves the list empty here.
        EXPECT_EQ(c.listed, PlaylistNames());
    }
}

TEST_F(Z40AppCommandsTest, NamesAtTheEdgesOfTheControlCharactersAreTaken)
{
    for (const char* pName : kEdgeNames) {
        SCOPED_TRACE(pName);
        (void)g_PlaylistManager.RemoveAllEntries();
        PutFile(pName, kPlayableMessage);
        ASSERT_NE(0u, AddEntry("A.J4M"));
        // The entry goes in second, behind A.J4M, so that the move to position 0 makes a visible
        // difference.
        const uint32_t nId = AddEntry(pName);
        EXPECT_NE(0u, nId);
        EXPECT_EQ(J4Reply(App::kMovePlaylist, App::kJ4Done), Send(Move(pName, nId, 0, 0)));
        EXPECT_EQ(std::string(pName) + " A.J4M", PlaylistNames());
        EXPECT_EQ(J4Reply(App::kRemoveFromPlaylist, App::kJ4Done), Send(Remove(pName, nId, 0)));
        EXPECT_EQ("A.J4M", PlaylistNames());
        EXPECT_EQ(J4Reply(App::kSelectFrame, App::kJ4Done), Send(Select(1, pName)));
        // Only the presence of the name is checked; what else the selection leaves in the playlist
        // is not this test's concern.
        EXPECT_NE(std::string::npos, PlaylistNames().find(pName));
    }
}

TEST_F(Z40AppCommandsTest, RunningMessageNameRecord)
{
    ASSERT_EQ(1, g_Display.UseCurrentMessageName("A.J4M"));
    // The record is 128 bytes: the name from byte 3, the entry id in 113 to 116 and the frame
    // number in 117 and 118. Comparing it whole also checks that the bytes between are zero.
    Bytes expected(128, 0);
    expected[0] = 0x80, expected[1] = App::kGetRunningMsgName;
    std::memcpy(&expected[3], "A.J4M", 5);
    PutLe32(&expected[113], g_Display.GetCurrentEntryId());
    PutLe16(&expected[117], uint16_t(g_Display.GetFrameNumber()));
    EXPECT_EQ(expected, Send(J4(App::kGetRunningMsgName)));

    g_Display.SetMode(TEST_PATTERN, 0);
    const Bytes r = Send(J4(App::kGetRunningMsgName));
    ASSERT_EQ(128u, r.size());
    // A display mode's name stands in the message's place, with entry id 0. Building the string
    // from a pointer relies on a zero byte after the name.
    EXPECT_EQ("TEST_PATTERN", std::string(reinterpret_cast<const char*>(&r[3])));
    EXPECT_EQ(0u, GetLe32(&r[113]));
}

// The reset command does not return: it runs on an RTOS thread of a kernel on virtual time, and
// the monitor's stop record tells that the controller restarted.
class Z40AppResetTest : public Z40AppCommandsTest {
protected:
    void TearDown() override
    {
        // The kernel stops first, because the reset thread works on this fixture and must not run
        // while the base class takes it apart.
        TxHostStop();
        Z40AppCommandsTest::TearDown();
    }
    void RunReset(uint8_t nBits)
    {
        // The thread's entry is a plain function pointer and can capture nothing, so it finds the
        // fixture through this static pointer. It must be set before the kernel starts.
        s_pTest = this;
        m_Request = J4(App::kResetDisplay, 0, 4);
        m_Request[3] = nBits;
        // Clears the stop record, so that the Restart found below comes from this run and not from
        // an earlier row.
        MonStopReset();
        TxHostStart(TxHostOptions(), [](void*) {
            (void)tx_thread_create(&s_Thread, "reset", [](ULONG) { s_pTest->m_Reply = s_pTest->Send(s_pTest->m_Request); },
                                   0, s_aStack, sizeof s_aStack, 10, 10, TX_NO_TIME_SLICE, TX_AUTO_START);
        });
        TxHostAdvance(2);   // the reply's time to leave
        ASSERT_GE(TxHostWaitHalted(5000), 0);
        EXPECT_EQ(EMonStop::Restart, MonLastStop().m_eKind);
        // Send does not return on the reset thread, so m_Reply is never filled. The reply is read
        // from the lower layer, which must have received exactly one.
        ASSERT_EQ(1u, m_Lower.m_aReplies.size());
        EXPECT_EQ(J4Reply(App::kResetDisplay, App::kJ4Done), m_Lower.m_aReplies.front());
    }

    Bytes m_Request, m_Reply;
    static inline Z40AppResetTest* s_pTest = nullptr;
    static inline TX_THREAD s_Thread;
    static inline uint8_t s_aStack[64 * 1024];
};

TEST_F(Z40AppResetTest, CleanUpBitsChooseWhatIsDeleted)
{
    const char* const kFiles[] = {"A.J4M", "DAY.J4S", "P.OGR", "M.OMS", "S.OSC", "BIG.FNT", "PLAYLIST.XML",
                                  "SYSTEM.XML", "TIMER.XML", "CONFIG.XML", "QN40110.EXE", "LOGIC.BIT"};
    // kept lists the surviving names in the order of kFiles, because the loop below joins them in
    // that order.
    struct Case { uint8_t bits; std::string kept; };
    // Value 2 deletes BIG.FNT, SYSTEM.XML and TIMER.XML. Value 3 also takes the messages,
    // schedules and other content files along with PLAYLIST.XML. CONFIG.XML, QN40110.EXE and
    // LOGIC.BIT survive every row.
    const Case kCases[] = {
        {0, "A.J4M DAY.J4S P.OGR M.OMS S.OSC BIG.FNT PLAYLIST.XML SYSTEM.XML TIMER.XML CONFIG.XML QN40110.EXE LOGIC.BIT"},
        {2, "A.J4M DAY.J4S P.OGR M.OMS S.OSC PLAYLIST.XML CONFIG.XML QN40110.EXE LOGIC.BIT"},
        {3, "CONFIG.XML QN40110.EXE LOGIC.BIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.bits));
        // The row before left its kernel halted, so it is stopped before RunReset starts another.
        TxHostStop();
        // RunReset expects exactly one reply, so those of the row before must go.
        m_Lower.m_aReplies.clear();
        // All the files are written again, since the row before may have deleted some.
        for (const char* pName : kFiles)
            PutFile(pName, "data");
        RunReset(c.bits);
        std::string sKept;
        for (const char* pName : kFiles) {
            if (HasFile(pName))
                sKept += std::string(sKept.empty() ? "" : " ") + pName;
        }
        EXPECT_EQ(c.kept, sKept);
    }
}

}  // namespace
}  // namespace z40app
