// The controller display on a host-file flash: message loading from the playlist (missing,
// unreadable and oversize files are dropped with a log entry), the legacy-name rule, the
// playlist state that a frame selection leaves, and the automatic restart's reset days.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filebuffers.h"
#include "core/globals.h"
#include "platform/rtos/tx_host.h"
#include "tests/display/playlist_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// The tests put small message files into the flash, append them to the shared g_PlaylistManager
// and call the global g_Display directly, so the display thread plays no part. After each call
// they read back the return value, the names left in the playlist, the log entries and the shown
// message's name or frame number. Playlist and display are global state, which is why loops that
// need a fresh list empty it before each case. The restart tests stand apart: they use local
// CJ4Display objects and pass the time in, so no real clock matters.
const std::string kTwoFrames = "<MS><FR bg=\"5\"/><FR bg=\"9\"/></MS>\r\n";

// The controller display's file reader, reachable from a test.
class CReadableDisplay : public CJ4Display {
public:
    // Passes through the three kinds of result the size test relies on: the byte count on success,
    // -1 for a file that is not there and -2 for one larger than nCapacity.
    long Read(const char* pName, char* pBuffer, unsigned long nCapacity)
    {
        return ReadMessageFile(pName, pBuffer, nCapacity);
    }
};

class ControllerDisplayTest : public CPlaylistStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because PutFile and Append come from it; the mode is
        // then set again since g_Display outlives a single test.
        CPlaylistStoreTest::SetUp();
        g_Display.SetMode(NORMAL, 0);
    }
};

TEST_F(ControllerDisplayTest, LoadsTheNextMessageOfThePlaylist)
{
    PutFile("A.J4M", kTwoFrames);
    const uint32_t nId = Append("A.J4M");
    ASSERT_NE(0u, nId);
    ASSERT_EQ(1, g_Display.LoadNextMessage());
    unsigned long nShown = 0;
    EXPECT_STREQ("A.J4M", g_Display.GetCurrentMessageName(&nShown));
    // The entry's id is compared as well as the name, because the same file can stand in the
    // playlist more than once and a name alone would not tell the entries apart.
    EXPECT_EQ(nId, nShown);
    EXPECT_EQ(0, g_Display.IsControlCodeMessage());
}

TEST_F(ControllerDisplayTest, BadFilesAreDroppedWithALogEntry)
{
    struct Case { const char* name; std::string content; int code; };   // content "": deleted
    const Case kCases[] = {
        {"GONE.J4M", "", logcode::kMissingFile},
        {"BAD.J4M", "<MS><FR bg=\"5\"/>", logcode::kUnreadableFile},   // no end of message
        {"BIG.J4M", kTwoFrames + std::string(kBuffer3Size, ' '), logcode::kUnreadableFile},   // past the buffer
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty content still writes a good file at first, so that Append is made with the file
        // present; the loss happens afterwards, as when a user deletes a listed file.
        PutFile(c.name, !c.content.empty() ? c.content : kTwoFrames);
        ASSERT_NE(0u, Append(c.name));
        if (c.content.empty()) {
            ASSERT_EQ(TFS_OKAY, mon_tfsunlink(c.name));   // deleted after it was put in the playlist
        }
        // The bad entry is the only one in the list, so the load has nothing to fall back on and
        // returns 0. The entry must be gone afterwards, otherwise the second call below would meet
        // it again and log it twice.
        EXPECT_EQ(0, g_Display.LoadNextMessage());
        EXPECT_TRUE(Playlist().empty());
        EXPECT_EQ(1, CountLogEntries(c.code, c.name));
        EXPECT_EQ(0, g_Display.LoadNextMessage());   // nothing left: nothing more is logged
        EXPECT_EQ(1, CountLogEntries(c.code, c.name));
    }
}

TEST_F(ControllerDisplayTest, AFileLargerThanTheBufferIsNotRead)
{
    PutFile("A.J4M", kTwoFrames);
    CReadableDisplay display;
    // One byte more than the file, filled with 'x', serves as a guard: a reader that wrote a
    // terminator after the data would overwrite it, even when the capacity is exactly the file's
    // size.
    std::vector<char> buffer(kTwoFrames.size() + 1, 'x');
    EXPECT_EQ(long(kTwoFrames.size()), display.Read("A.J4M", buffer.data(), kTwoFrames.size()));
    EXPECT_EQ(-2, display.Read("A.J4M", buffer.data(), kTwoFrames.size() - 1));
    EXPECT_EQ(-1, display.Read("NONE.J4M", buffer.data(), kTwoFrames.size()));
    EXPECT_EQ('x', buffer.back());
}

TEST_F(ControllerDisplayTest, OnlyAnUpperCaseOmsNameIsALegacyMessage)
{
    struct Case { const char* name; uint8_t legacy; };
    // The rule needs the whole upper-case ending with its dot: "SIGN.oms" fails on case, and "OMS"
    // has the letters but no extension.
    const Case kCases[] = {{"SIGN.OMS", 1}, {"SIGN.oms", 0}, {"OMS", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)g_PlaylistManager.RemoveAllEntries();
        PutFile(c.name, kTwoFrames);
        ASSERT_NE(0u, Append(c.name));
        (void)g_Display.LoadNextMessage();
        EXPECT_EQ(c.legacy, g_Display.IsControlCodeMessage());
    }
}

TEST_F(ControllerDisplayTest, FrameSelectionLeavesThePlaylistAsTheResultSays)
{
    struct Case {
        const char* name;
        unsigned short frame;
        uint8_t mode;
        const char* file;
        int result;
        std::vector<std::string> playlist;   // after the call (the selected entry plays next)
    };
    // SEL.J4M is in flash but not in the playlist, so its appearance there comes from the
    // selection alone. kTwoFrames has frames 1 and 2, which makes 0 and 3 the nearest numbers out
    // of range. Mode 1 drops the other entries only when the selection succeeds: frame 3 in mode 1
    // still leaves A.J4M and B.J4M.
    const Case kCases[] = {
        {"a frame of another file", 2, 0, "SEL.J4M", kSelectDone, {"SEL.J4M", "A.J4M", "B.J4M"}},
        {"mode 1 empties the playlist", 2, 1, "SEL.J4M", kSelectDone, {"SEL.J4M"}},
        {"no such frame", 3, 0, "SEL.J4M", kSelectNoFrame, {"A.J4M", "B.J4M"}},
        {"no such frame in mode 1", 3, 1, "SEL.J4M", kSelectNoFrame, {"A.J4M", "B.J4M"}},
        {"frame 0", 0, 1, "SEL.J4M", kSelectNoFrame, {"A.J4M", "B.J4M"}},
        {"no such file", 1, 1, "NONE.J4M", kSelectFileFailure, {"A.J4M", "B.J4M"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)g_PlaylistManager.RemoveAllEntries();
        for (const char* pName : {"A.J4M", "B.J4M", "SEL.J4M"})
            PutFile(pName, kTwoFrames);
        ASSERT_NE(0u, Append("A.J4M"));
        ASSERT_NE(0u, Append("B.J4M"));
        EXPECT_EQ(c.result, g_Display.SelectFrame(c.frame, c.mode, c.file));
        EXPECT_EQ(c.playlist, Playlist());
        // The shown frame and name are compared after a success alone; g_Display is shared by the
        // cases and may still hold an earlier selection after a refused one.
        if (c.result == kSelectDone) {
            EXPECT_EQ(c.frame, g_Display.GetFrameNumber());
            EXPECT_STREQ(c.file, g_Display.GetCurrentName());
        }
    }
}

TEST_F(ControllerDisplayTest, ASecondSelectionReplacesOnlyTheFirstSelectionsEntry)
{
    PutFile("SEL.J4M", kTwoFrames);
    ASSERT_NE(0u, Append("SEL.J4M"));   // the user's own entry of the same file
    ASSERT_EQ(kSelectDone, g_Display.SelectFrame(1, 0, "SEL.J4M"));
    ASSERT_EQ(kSelectDone, g_Display.SelectFrame(2, 0, "SEL.J4M"));
    // Two entries are the proof: three would mean that the first selection's entry was left
    // behind, and one would mean that entries were matched by file name and the user's own was
    // removed too.
    EXPECT_EQ((std::vector<std::string>{"SEL.J4M", "SEL.J4M"}), Playlist());
}

TEST_F(ControllerDisplayTest, SelectionOfTheShownMessageKeepsOnlyItsEntryInMode1)
{
    PutFile("A.J4M", kTwoFrames);
    PutFile("B.J4M", kTwoFrames);
    ASSERT_NE(0u, Append("A.J4M"));
    ASSERT_NE(0u, Append("B.J4M"));
    ASSERT_EQ(1, g_Display.LoadNextMessage());   // A.J4M is shown
    // A null name and the empty name below both stand for the message being shown. The refused
    // frame 3 comes first, to show that B.J4M survives a failed call in mode 1.
    EXPECT_EQ(kSelectNoFrame, g_Display.SelectFrame(3, 1, nullptr));
    EXPECT_EQ((std::vector<std::string>{"A.J4M", "B.J4M"}), Playlist());
    EXPECT_EQ(kSelectDone, g_Display.SelectFrame(2, 1, ""));
    EXPECT_EQ((std::vector<std::string>{"A.J4M"}), Playlist());
    EXPECT_EQ(2u, g_Display.GetFrameNumber());
}

TEST(AutoRebootTest, ResetDaysByPeriod)
{
    // Start 2024-03-15 02:30 (years since 1900, months from 0).
    const MonTm kStart = {0, 30, 2, 15, 2, 124, 0, 0, 0};
    struct Case {
        const char* name;
        int32_t period;
        int day, hour, minute, second;   // of March 2024
        int isdst;
        bool due;
    };
    // The due window runs from 02:30:00 to 02:31:00 inclusive, so 02:31:01 is too late. The period
    // counts days from the start: 22 - 15 = 7 is a multiple of 7, 21 - 15 = 6 is not. In the last
    // case elapsed seconds would be an hour off the start's wall time, so date and time of day
    // have to be compared as shown on the clock.
    const Case kCases[] = {
        {"the start itself", 1, 15, 2, 30, 0, 0, true},
        {"within the minute", 1, 16, 2, 31, 0, 0, true},
        {"61 s after", 1, 16, 2, 31, 1, 0, false},
        {"before the start", 1, 14, 2, 30, 0, 0, false},
        {"daily, the next day", 1, 16, 2, 30, 30, 0, true},
        {"weekly, the seventh day", 7, 22, 2, 30, 0, 0, true},
        {"weekly, the sixth day", 7, 21, 2, 30, 0, 0, false},
        {"period 0: the start day", 0, 15, 2, 30, 10, 0, true},
        {"period 0: never again", 0, 16, 2, 30, 0, 0, false},
        {"off", -1, 15, 2, 30, 0, 0, false},
        {"a daylight-saving day: wall-clock time", 1, 31, 2, 30, 5, 1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new display for each case, since a display remembers the day of a restart and could
        // otherwise answer false for a later case.
        CJ4Display display;
        display.SetAutoReset(kStart, c.period);
        const MonTm now = {c.second, c.minute, c.hour, c.day, 2, 124, 0, 0, c.isdst};
        EXPECT_EQ(c.due, display.IsAutoRebootDue(now));
    }
}

TEST(AutoRebootTest, AControllerJustRestartedInTheResetMinuteDoesNotRestartAgain)
{
    const MonTm kStart = {0, 30, 2, 15, 2, 124, 0, 0, 0};
    const MonTm kNow = {20, 30, 2, 16, 2, 124, 0, 0, 0};
    CJ4Display display;
    display.SetAutoReset(kStart, 1);
    // Shows that the restart really was due, so the false answer after CheckAutoReboot comes from
    // the remembered day and not from the date or period.
    ASSERT_TRUE(display.IsAutoRebootDue(kNow));
    TxHostStart(TxHostOptions(), [](void*) {});   // uptime 0: the restart was a moment ago
    display.CheckAutoReboot(kNow);
    TxHostStop();
    EXPECT_FALSE(display.IsAutoRebootDue(kNow));   // the day is remembered
    // The memory covers one day: the same minute on the 17th is due again under the daily period.
    EXPECT_TRUE(display.IsAutoRebootDue(MonTm{20, 30, 2, 17, 2, 124, 0, 0, 0}));
}

TEST(AutoRebootTest, UnsetFieldsTurnItOff)
{
    CJ4Display display;
    // An hour of -1 marks the field as not set. The time tested below matches the start in day and
    // minute, so it would be due if the missing hour were ignored.
    const MonTm kNoHour = {0, 30, -1, 15, 2, 124, 0, 0, 0};
    display.SetAutoReset(kNoHour, 1);
    EXPECT_FALSE(display.IsAutoRebootDue(MonTm{0, 30, 2, 15, 2, 124, 0, 0, 0}));
    // A new display starts with the same period, -1, that the "off" case uses.
    EXPECT_EQ(-1, CJ4Display().GetAutoResetPeriod());
}

}  // namespace
