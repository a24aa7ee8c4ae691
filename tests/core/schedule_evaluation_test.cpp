// core/ScheduleEvaluation.cpp: the conditions (time windows at their edges, date ranges, the
// weekday, day and month masks, inputs, pass frequency, counters, comm time-out) and what each
// action does to the playlist, the light, the display, the counters, the nodes and the network;
// the diagnostics poll with silent, slow and endless nodes. No kernel runs: the manager's locks
// are refused and its scope runs without them, as at start-up.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/ScheduleManager.h"
#include "peripherals/DAYNUM.h"
#include "tests/core/fake_schedule_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// Bit 0 is Sunday and bit 6 Saturday, so 0x3E (binary 0111110) sets bits 1 to 5. The Saturday and
// Sunday cases below rely on both end bits being clear.
constexpr uint8_t kMondayToFriday = 0x3E;
// Day d of the month is bit d - 1: day 1 is 0x1 and day 31 is 1u << 30, so bit 31 belongs to no
// day.
constexpr uint32_t kEveryDay = 0xFFFFFFFFu;
// Twelve bits, January in bit 0 and December in bit 11.
constexpr uint16_t kEveryMonth = 0x0FFF;

struct WallTime { int year, month, day, hour, minute; };   // month 1..12

// A TIME entry for OUT, whose applied flag follows the condition.
CScheduleEntry TimeEntry(int nStartHour, int nStartMinute, int nStopHour, int nStopMinute,
                         uint8_t nWeekdays = 0x7F, uint32_t nDays = kEveryDay, uint16_t nMonths = kEveryMonth)
{
    using namespace trigger_field;
    CScheduleEntry entry;
    entry.m_nAction = kActionOutput;
    entry.m_nTrigger = kTriggerTime;
    entry.m_nOwner = kScheduleOwnerController;
    entry.SetTriggerU8(kStartHour, uint8_t(nStartHour));
    entry.SetTriggerU8(kStartMinute, uint8_t(nStartMinute));
    entry.SetTriggerU8(kStopHour, uint8_t(nStopHour));
    entry.SetTriggerU8(kStopMinute, uint8_t(nStopMinute));
    // Months are stored from 0, days from 1 and years from 1900. The range is made this wide so
    // that the tests' dates fall inside it, and the clock times and masks alone decide unless a
    // test narrows it.
    entry.SetTriggerU8(kStartMonth, 0);
    entry.SetTriggerU8(kStartDay, 1);
    entry.SetTriggerU8(kStartYear, 100);   // 2000-01-01
    entry.SetTriggerU8(kStopMonth, 11);
    entry.SetTriggerU8(kStopDay, 31);
    entry.SetTriggerU8(kStopYear, 199);    // 2099-12-31
    entry.SetTriggerU8(kWeekdays, nWeekdays);
    entry.SetTriggerU32(kDaysOfMonth, nDays);
    entry.SetTriggerU16(kMonths, nMonths);
    return entry;
}

// The default owner is the controller because a file's entry acts only while a schedule runs, and
// most tests here run none. Parameters the action needs are set by the caller afterwards.
CScheduleEntry Job(uint8_t nAction, uint8_t nTrigger = kTriggerAlways, uint8_t nOwner = kScheduleOwnerController)
{
    CScheduleEntry entry;
    entry.m_nAction = nAction;
    entry.m_nTrigger = nTrigger;
    entry.m_nOwner = nOwner;
    return entry;
}

// The entry is due at the passes whose number is a multiple of n. Only Passes() moves that number
// on, so such an entry goes through Add() and Passes() rather than Check().
CScheduleEntry EveryNPasses(uint8_t nAction, uint32_t n)
{
    CScheduleEntry entry = Job(nAction, kTriggerFrequency);
    entry.SetTriggerU32(trigger_field::kCount, n);
    return entry;
}

// With the default trigger the window is 8:00 to 8:01. The stop minute belongs to the window, so
// 8:02 is the first minute at which it is closed.
CScheduleEntry Message(uint8_t nAction, const char* pName, uint8_t nTrigger = kTriggerTime)
{
    CScheduleEntry entry = nTrigger == kTriggerTime ? TimeEntry(8, 0, 8, 1) : Job(nAction, nTrigger);
    // TimeEntry() has made this an OUT entry, so the action has to be set again here.
    entry.m_nAction = nAction;
    entry.SetMessageName(pName);
    entry.m_nInsertMode = kInsertAppend;
    return entry;
}

// The fixture joins a real manager to fake links that record each call as text. Tests set the
// clock with At(), then either evaluate one entry of their own with Check() or run the manager's
// list with Passes().
class ScheduleEvaluationTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        m_Manager.SetLinks(m_Links);
        // A message whose file is not stored cannot be inserted, so the names the tests put in the
        // playlist are stored beforehand. LATER.J4M is left out on purpose for the test of a
        // missing message.
        for (const char* pName : {"A.J4M", "B.J4M", "X.J4M"})
            PutFile(pName, "message");
        // Noon lies outside the 8:00 to 8:01 window of Message(), so a test that wants that window
        // open has to set the time itself.
        At({2023, 11, 14, 12, 0});   // a Tuesday
    }

    // Turns a calendar time into the seconds the fake clock is set to. The weekday is not passed
    // in: it has to come out of the date when the time is read back. The ASSERT ends this helper
    // only, not the test that called it.
    void At(const WallTime& t)
    {
        MonTm tm = {};
        // MonTm counts years from 1900 and months from 0, so November 2023 becomes year 123, month
        // 10. The seconds stay 0; a test that needs them adds them to m_nStartSeconds afterwards.
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        ASSERT_EQ(1, tm_to_seconds(&tm, &m_Links.m_nStartSeconds));
    }
    // Asks the links for the time instead of returning the fields given to At(), so that the
    // weekday is filled in for the weekday mask.
    MonTm Now(void)
    {
        MonTm now = {};
        (void)m_Links.GetLocalTime(now);
        return now;
    }
    // Evaluates an entry that is not in the manager's list. The entry is passed by reference, so
    // its applied flag and its stored playlist id last from one call to the next, which the tests
    // of windows depend on.
    void Check(CScheduleEntry& entry) { m_Manager.CheckScheduleEntry(entry, Now()); }
    // Whether the entry's condition holds now (an OUT entry's applied flag follows it).
    bool Holds(CScheduleEntry entry)
    {
        // The entry is a copy, so the caller's flag is untouched and the same entry can be asked
        // again at another time. Making it an OUT entry means no other action runs, whatever the
        // caller's entry would do.
        entry.m_nAction = kActionOutput;
        Check(entry);
        return entry.m_bApplied != 0;
    }
    // Runs whole passes over the entries given to Add(). Unlike Check(), a pass also moves the
    // pass count and the count of passes without data, and makes the daily flash check.
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i)
            (void)m_Manager.CheckSchedule();
    }
    // Joins the names in playlist order with single blanks, so one comparison checks names, number
    // and order. An empty playlist gives "".
    std::string PlaylistNames(void) const
    {
        std::string s;
        for (int i = 0; m_Links.m_Playlist.GetEntry(i) != nullptr; ++i)
            s += std::string(i ? " " : "") + m_Links.m_Playlist.GetEntry(i)->m_szName;
        return s;
    }
    void Add(const CScheduleEntry& entry) { ASSERT_EQ(1, m_Manager.AddEntry(entry)); }

    // The links are declared before the manager, so the manager, which refers to them, is
    // destroyed first.
    CFakeScheduleLinks m_Links;
    CScheduleManager m_Manager;
};

}  // namespace

TEST_F(ScheduleEvaluationTest, TimeWindowsHoldFromTheirStartToTheirStopMinute)
{
    // Each case carries its own entry, and Holds() works on a copy of it, so no case inherits an
    // applied flag from the one before.
    struct Case { const char* name; CScheduleEntry entry; WallTime at; bool holds; };
    // Both edge minutes count: with 8:00 to 17:00, 17:00 holds and 17:01 does not, and 9:30 to
    // 9:30 is a window of one minute. A window whose start lies after its stop never opens: for
    // 22:00 to 2:00, 23:00 is past the stop, 1:00 is before the start, and even 22:00 fails. The
    // mask cases keep the window at 0:00 to 23:59, so only the one narrowed mask decides.
    const Case kCases[] = {
        {"working hours, a minute early", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 14, 7, 59}, false},
        {"working hours, opening minute", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 14, 8, 0}, true},
        {"working hours, closing minute", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 14, 17, 0}, true},
        {"working hours, a minute late", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 14, 17, 1}, false},
        {"working hours on a Saturday", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 18, 10, 0}, false},
        {"working hours on a Sunday", TimeEntry(8, 0, 17, 0, kMondayToFriday), {2023, 11, 19, 10, 0}, false},
        {"across midnight, late", TimeEntry(22, 0, 2, 0), {2023, 11, 14, 23, 0}, false},
        {"across midnight, early", TimeEntry(22, 0, 2, 0), {2023, 11, 14, 1, 0}, false},
        {"across midnight, at its start", TimeEntry(22, 0, 2, 0), {2023, 11, 14, 22, 0}, false},
        {"one minute, in it", TimeEntry(9, 30, 9, 30), {2023, 11, 14, 9, 30}, true},
        {"one minute, after it", TimeEntry(9, 30, 9, 30), {2023, 11, 14, 9, 31}, false},
        {"first day only, day 1", TimeEntry(0, 0, 23, 59, 0x7F, 0x1), {2023, 11, 1, 12, 0}, true},
        {"first day only, day 2", TimeEntry(0, 0, 23, 59, 0x7F, 0x1), {2023, 11, 2, 12, 0}, false},
        {"day 31 only, on the 31st", TimeEntry(0, 0, 23, 59, 0x7F, 1u << 30), {2023, 12, 31, 12, 0}, true},
        {"day 31 only, on the 30th", TimeEntry(0, 0, 23, 59, 0x7F, 1u << 30), {2023, 12, 30, 12, 0}, false},
        {"December only, in December", TimeEntry(0, 0, 23, 59, 0x7F, kEveryDay, 1u << 11), {2023, 12, 5, 12, 0}, true},
        {"December only, in November", TimeEntry(0, 0, 23, 59, 0x7F, kEveryDay, 1u << 11), {2023, 11, 5, 12, 0}, false},
        {"January only, in January", TimeEntry(0, 0, 23, 59, 0x7F, kEveryDay, 1u << 0), {2024, 1, 5, 12, 0}, true},
        {"Sundays only, on a Sunday", TimeEntry(0, 0, 23, 59, 0x01), {2023, 11, 19, 12, 0}, true},
        {"no weekday", TimeEntry(0, 0, 23, 59, 0x00), {2023, 11, 19, 12, 0}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The clock has to be set before Holds(), which reads it at the moment of the call.
        At(c.at);
        EXPECT_EQ(c.holds, Holds(c.entry));
    }
}

TEST_F(ScheduleEvaluationTest, DateRangesIncludeBothEndsComparedByYearMonthAndDay)
{
    using namespace trigger_field;
    // 2023-03-15 to 2024-01-10.
    CScheduleEntry range = TimeEntry(0, 0, 23, 59);
    // Year 123 with month 2 is March 2023, and year 124 with month 0 is January 2024. The start's
    // month and day are both larger than the stop's, so comparing field by field would refuse
    // nearly every date in the range.
    range.SetTriggerU8(kStartYear, 123);
    range.SetTriggerU8(kStartMonth, 2);
    range.SetTriggerU8(kStartDay, 15);
    range.SetTriggerU8(kStopYear, 124);
    range.SetTriggerU8(kStopMonth, 0);
    range.SetTriggerU8(kStopDay, 10);
    struct Case { WallTime at; bool holds; };
    // 2023-12-31 is inside although month 11 and day 31 both exceed the stop's 0 and 10, because
    // its year is smaller. 2023-04-01 is inside although day 1 is below 15, because its month is
    // later. 2023-02-28 is outside although day 28 is above 15. The times at 0:00 and 23:59 show
    // that the end days count in full.
    const Case kCases[] = {
        {{2023, 3, 14, 12, 0}, false}, {{2023, 3, 15, 0, 0}, true},  {{2023, 12, 31, 23, 59}, true},
        {{2024, 1, 10, 23, 59}, true}, {{2024, 1, 11, 0, 0}, false}, {{2022, 6, 1, 12, 0}, false},
        {{2023, 2, 28, 12, 0}, false}, {{2024, 2, 1, 12, 0}, false}, {{2023, 4, 1, 12, 0}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.at.year) + "-" + std::to_string(c.at.month) + "-" + std::to_string(c.at.day));
        At(c.at);
        EXPECT_EQ(c.holds, Holds(range));
    }
}

TEST_F(ScheduleEvaluationTest, MasksRefuseATimeWhoseFieldsAreOutOfRange)
{
    // Every mask is full, so a refusal can come only from the field that is put out of range.
    const CScheduleEntry entry = TimeEntry(0, 0, 23, 59);
    MonTm now = Now();
    EXPECT_TRUE(CScheduleManager::CheckMasks(now, entry));
    // One field is spoiled at a time in a fresh copy of a good time, so each of the three range
    // checks has to work by itself.
    for (int MonTm::*pField : {&MonTm::tm_mday, &MonTm::tm_wday, &MonTm::tm_mon}) {
        MonTm bad = now;
        // Days run from 1, so 0 would ask for bit -1 of the mask. Weekdays end at 6 and months at
        // 11, so 12 is past both.
        bad.*pField = pField == &MonTm::tm_mday ? 0 : 12;
        EXPECT_FALSE(CScheduleManager::CheckMasks(bad, entry));
    }
}

TEST_F(ScheduleEvaluationTest, InputCounterAlwaysAndUnknownConditions)
{
    using namespace trigger_field;
    // The condition holds when the input's state, 0 or 1, lies between nLow and nHigh: 1 to 1
    // wants it on, 0 to 0 wants it off, and 0 to 1 takes either.
    const auto Input = [](uint8_t nInput, uint8_t nLow, uint8_t nHigh) {
        CScheduleEntry entry = Job(kActionOutput, kTriggerInput);
        entry.SetTriggerU8(kInput, nInput);
        entry.SetTriggerU8(kInputLow, nLow);
        entry.SetTriggerU8(kInputHigh, nHigh);
        return entry;
    };
    struct Case { const char* name; CScheduleEntry entry; uint32_t inputs; bool holds; };
    // Input n is bit n - 1 of the word, so input 1 is 0x1 and input 32 is 0x80000000. The word 0x2
    // has only input 2 on, which would show up a reading that is one bit out. Inputs 0 and 33
    // accept either state, so their refusal can come only from the number.
    const Case kCases[] = {
        {"input 1 on, wanted on", Input(1, 1, 1), 0x1, true},
        {"input 1 off, wanted on", Input(1, 1, 1), 0x2, false},
        {"input 1 off, wanted off", Input(1, 0, 0), 0x2, true},
        {"input 32 on", Input(32, 1, 1), 0x80000000u, true},
        {"either state", Input(5, 0, 1), 0, true},
        {"input 0 names no input", Input(0, 0, 1), 0xFFFFFFFFu, false},
        {"input 33 names no input", Input(33, 0, 1), 0xFFFFFFFFu, false},
        {"always", Job(kActionOutput, kTriggerAlways), 0, true},
        {"no trigger", Job(kActionOutput, kTriggerNone), 0, false},
        {"unknown trigger", Job(kActionOutput, 7), 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_Links.m_nInputs = c.inputs;
        EXPECT_EQ(c.holds, Holds(c.entry));
    }
    // Counter 2 done.
    CScheduleEntry counterDone = Job(kActionOutput, kTriggerCounterDone);
    // Entries count counters from 1 while the array counts from 0, so number 2 is m_aCounters[1]
    // below.
    counterDone.SetTriggerU8(trigger_field::kCounter, 2);
    EXPECT_FALSE(Holds(counterDone));
    CCounter& counter = m_Links.m_aCounters[1];
    (void)counter.Set(1, 0, 1, CCounter::kNumber, 0);
    counter.Start(true);
    // The loop is bounded, so a counter that never finishes fails the assertion after three steps
    // instead of hanging the test.
    for (int i = 0; i < 3 && !counter.IsDone(); ++i)
        (void)counter.Increment();
    ASSERT_TRUE(counter.IsDone());
    EXPECT_TRUE(Holds(counterDone));
    counterDone.SetTriggerU8(trigger_field::kCounter, 4);   // no such counter
    EXPECT_FALSE(Holds(counterDone));
}

TEST_F(ScheduleEvaluationTest, FrequencyActsOnEveryNthPassAndNeverForZero)
{
    // The fake records each poll as Poll(device,id,0) with the id in hexadecimal, which is the
    // text counted below.
    CScheduleEntry every10 = EveryNPasses(kActionPoll, 10);
    every10.SetActionU8(action_field::kPollDevice, 1);
    every10.SetActionU32(action_field::kPollCanId, 0x42101);
    // A count of zero has no multiples to wait for; the entry must stay idle, neither acting at
    // every pass nor dividing by zero.
    CScheduleEntry never = EveryNPasses(kActionThermalCheck, 0);
    Add(every10);
    Add(never);
    for (int nPass = 1; nPass <= 30; ++nPass) {
        Passes(1);
        // Whole division gives the expected total: 0 for passes 1 to 9, 1 from pass 10 to 19, 3 at
        // pass 30. Checking after each pass also catches a poll that comes at the first pass or
        // one pass late.
        EXPECT_EQ(nPass / 10, m_Links.Count("Poll(1,0x42101,0)")) << nPass;
    }
    EXPECT_EQ(0, m_Links.Count("Thermal"));
    // The count rises once per pass, not once per entry: two entries over thirty passes still give
    // 30.
    EXPECT_EQ(30u, m_Manager.GetPassCount());
}

TEST_F(ScheduleEvaluationTest, CommTimeoutCountsPassesWithoutZ40Data)
{
    CScheduleEntry entry = Job(kActionThermalCheck, kTriggerCommTimeout);
    // The limit is 3, so two silent passes are too few and the third is the first that acts.
    entry.SetTriggerU32(trigger_field::kCount, 3);
    Add(entry);
    Passes(2);
    EXPECT_EQ(0, m_Links.Count("Thermal"));
    Passes(2);
    // The condition goes on holding past the limit and this action repeats, so each further silent
    // pass runs it again.
    EXPECT_EQ(2, m_Links.Count("Thermal"));   // passes 3 and 4
    // The next pass takes this flag, which clears it and puts the count back to zero; a new
    // time-out then needs the full number of silent passes again.
    m_Links.m_bDataReceived = true;
    Passes(1);
    EXPECT_EQ(0, m_Manager.GetNoDataCount());
    EXPECT_FALSE(m_Links.m_bDataReceived);   // taken
    EXPECT_EQ(2, m_Links.Count("Thermal"));
}

TEST_F(ScheduleEvaluationTest, AFileEntryActsOnlyWhileItsScheduleRuns)
{
    // The owner is what matters here: the trigger always holds, so only the state of the schedule
    // can keep the entry idle.
    CScheduleEntry entry = Job(kActionThermalCheck, kTriggerAlways, kScheduleOwnerFile);
    Check(entry);
    EXPECT_EQ(0, m_Links.Count("Thermal"));
    // The schedule has no entries of its own, so a thermal check in the record can come only from
    // the entry under test.
    PutFile("EMPTY.J4S", "<SCH>\n</SCH>");
    ASSERT_EQ(1, m_Manager.RunSchedule("EMPTY.J4S"));
    Check(entry);
    EXPECT_EQ(1, m_Links.Count("Thermal"));
    EXPECT_EQ(1, m_Manager.StopSchedule());
    Check(entry);
    // Still 1: stopping the schedule makes the entry idle again at once, although its trigger goes
    // on holding.
    EXPECT_EQ(1, m_Links.Count("Thermal"));
}

TEST_F(ScheduleEvaluationTest, MessageEntersWhenItsWindowOpensAndLeavesWhenItCloses)
{
    CScheduleEntry entry = Message(kActionMessage, "A.J4M");
    // Set to something other than normal so that the playlist entry shows whether the priority was
    // handed on.
    entry.m_nPriority = kPriorityLow;
    At({2023, 11, 14, 7, 59});
    Check(entry);
    EXPECT_EQ("", PlaylistNames());
    At({2023, 11, 14, 8, 0});
    Check(entry);
    // An assertion that ends the test, since the next line takes the first playlist entry and
    // reads through its pointer.
    ASSERT_EQ("A.J4M", PlaylistNames());
    // The pointer is good only while the entry is in the playlist, so it is not used after the
    // window closes below.
    const CPlaylistEntry* pAdded = m_Links.m_Playlist.GetEntry(0);
    EXPECT_EQ(kOwnerSchedule, pAdded->m_nOwner);
    EXPECT_EQ(kPriorityLow, pAdded->m_nPriority);
    // The schedule entry remembers the id of the playlist entry it made, so that closing the
    // window can take out that one and leave others with the same name alone.
    EXPECT_EQ(pAdded->m_nId, entry.GetActionU32(action_field::kPlaylistId));
    Check(entry);   // still in the window: not added twice
    EXPECT_EQ("A.J4M", PlaylistNames());
    // The display shows it when the window closes: it is told.
    m_Links.m_PlaylistLinks.m_nCurrentId = pAdded->m_nId;
    m_Links.m_PlaylistLinks.m_sCurrentName = "A.J4M";
    // Taken just before the window closes, so the notices caused by the insertion do not count.
    const int nToldBefore = m_Links.m_PlaylistLinks.m_nChanges;
    At({2023, 11, 14, 8, 2});
    Check(entry);
    EXPECT_EQ("", PlaylistNames());
    EXPECT_GT(m_Links.m_PlaylistLinks.m_nChanges, nToldBefore);
    // The cleared flag is what lets the next window insert the message again.
    EXPECT_EQ(0, entry.m_bApplied);
    // Its playlist entry already gone: the entry is unapplied all the same.
    At({2023, 11, 14, 8, 0});
    Check(entry);
    // Someone else empties the playlist while the window is open, so the remembered id no longer
    // names an entry when the window closes.
    ASSERT_EQ(1, m_Links.m_Playlist.RemoveAllEntries());
    At({2023, 11, 14, 9, 0});
    Check(entry);
    EXPECT_EQ(0, entry.m_bApplied);
}

TEST_F(ScheduleEvaluationTest, AMissingMessageIsTriedAgainAtEveryPass)
{
    // The trigger always holds, so whether a second attempt is made depends only on the applied
    // flag.
    CScheduleEntry entry = Message(kActionMessage, "LATER.J4M", kTriggerAlways);
    Check(entry);
    EXPECT_EQ(1, m_Manager.GetInsertionFailure());
    // A failed insertion leaves the flag clear, which is why the next check tries again; once the
    // file exists, the insertion succeeds and the flag is set.
    EXPECT_EQ(0, entry.m_bApplied);
    PutFile("LATER.J4M", "message");
    Check(entry);
    EXPECT_EQ("LATER.J4M", PlaylistNames());
    EXPECT_EQ(1, entry.m_bApplied);
}

TEST_F(ScheduleEvaluationTest, ReplaceAndBlankEmptyThePlaylistOncePerWindow)
{
    // The entry belongs to the user, which shows that replacing clears the whole playlist and not
    // just what a schedule put there. InsertEntry gives the new id, with 0 for a failure.
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("X.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    CScheduleEntry replace = Message(kActionReplaceAll, "B.J4M");
    At({2023, 11, 14, 8, 0});
    Check(replace);
    EXPECT_EQ("B.J4M", PlaylistNames());

    CScheduleEntry blank = TimeEntry(8, 0, 8, 1);
    blank.m_nAction = kActionBlankAll;
    Check(blank);
    EXPECT_EQ("", PlaylistNames());
    // A message added while the blanking window is still open. It has to survive the following
    // check, because blanking acts when the window opens and does not hold the playlist empty.
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("X.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    Check(blank);   // applied: not emptied again in the same window
    EXPECT_EQ("X.J4M", PlaylistNames());
    // Checking once outside the window clears the applied flag. Without this step the check at
    // 8:00 would count as the same window and leave X.J4M in place.
    At({2023, 11, 14, 9, 0});
    Check(blank);
    At({2023, 11, 14, 8, 0});
    Check(blank);   // the next window empties it again
    EXPECT_EQ("", PlaylistNames());
}

TEST_F(ScheduleEvaluationTest, DimmingAndStandbyFollowTheirWindows)
{
    CScheduleEntry dim = TimeEntry(8, 0, 8, 1);
    dim.m_nAction = kActionDim;
    dim.SetActionU8(action_field::kDimMode, 0);
    dim.SetActionU8(action_field::kDimLevel, 40);
    CScheduleEntry standby = TimeEntry(8, 0, 8, 1);
    standby.m_nAction = kActionStandby;
    // At 7:00 nothing happens. At 8:00 dimming and then standby act. At 8:01 both are applied
    // already, so there is no call. At 8:02 standby sends Mode(0,0) while dimming only clears its
    // flag, which is seen when both act again at the last 8:00.
    for (const WallTime& t : {WallTime{2023, 11, 14, 7, 0}, WallTime{2023, 11, 14, 8, 0}, WallTime{2023, 11, 14, 8, 1},
                              WallTime{2023, 11, 14, 8, 2}, WallTime{2023, 11, 14, 8, 0}}) {
        At(t);
        Check(dim);
        Check(standby);
    }
    // Set when each window opens; leaving it sets normal again, while the light keeps its mode.
    EXPECT_EQ("Light(manual,40) Mode(1,0) Mode(0,0) Light(manual,40) Mode(1,0)", m_Links.Calls());
}

TEST_F(ScheduleEvaluationTest, CounterActions)
{
    using namespace action_field;
    CCounter& counter = m_Links.m_aCounters[0];
    // Its trigger always holds, and the entry is kept for the second check further down, which
    // must find it applied.
    CScheduleEntry set = Job(kActionCounterSet);
    set.SetActionU8(kCounter, 1);
    set.SetActionU32(kCounterStart, 5);
    set.SetActionU32(kCounterTarget, 1000);
    set.SetActionU32(kCounterStep, 1);
    set.SetActionU8(kCounterFlags, CCounter::kNumber);
    Check(set);
    EXPECT_EQ(5, counter.GetValue());
    CScheduleEntry start = Job(kActionCounterStart);
    start.SetActionU8(kCounter, 1);
    Check(start);
    EXPECT_TRUE(counter.IsRunning());
    // Counting every pass: the first pass takes the catch-up's start time, later ones only count.
    CScheduleEntry increment = EveryNPasses(kActionCounterIncrement, 1);
    increment.SetActionU8(kCounter, 1);
    // The increment goes into the manager's list because its trigger needs the pass count to move.
    Add(increment);
    Passes(1);
    EXPECT_EQ(6, counter.GetValue());
    // Counting by passes notes a time on the counter, from which steps missed while the controller
    // was off can be made up. It must be present before it is moved back below.
    ASSERT_NE(0u, counter.GetActivationTime());
    counter.SetActivationTime(counter.GetActivationTime() - 100);   // a catch-up would jump 100
    Passes(1);
    // One more than 6. A catch-up repeated at every pass would add about a hundred steps here.
    EXPECT_EQ(7, counter.GetValue());
    Check(set);   // applied: set up once only
    // Running the set-up again would put the counter back to its start value of 5.
    EXPECT_EQ(7, counter.GetValue());
    CScheduleEntry stop = Job(kActionCounterStop);
    stop.SetActionU8(kCounter, 1);
    Check(stop);
    EXPECT_FALSE(counter.IsRunning());
    // Counting on another trigger never takes a catch-up time.
    CCounter& counter2 = m_Links.m_aCounters[1];
    (void)counter2.Set(1, 0, 10, CCounter::kNumber, 0);
    counter2.Start(true);
    CScheduleEntry always = Job(kActionCounterIncrement);
    // The trigger here is "always" and not a pass count, so there is no step interval to work out
    // missed steps from. The counter still counts by one, from 0 to 1, but its time stays 0.
    always.SetActionU8(kCounter, 2);
    Check(always);
    EXPECT_EQ(1, counter2.GetValue());
    EXPECT_EQ(0u, counter2.GetActivationTime());
    // A number that names no counter does nothing.
    CScheduleEntry none = Job(kActionCounterStart);
    // Taking one off to get the array index would give -1, in front of the first counter, so 0 has
    // to be refused before the counter is looked up.
    none.SetActionU8(kCounter, 0);
    Check(none);
}

TEST_F(ScheduleEvaluationTest, LogEntriesNameTheSensorAndItsValue)
{
    // 0 selects the temperature and 1 the light. 2 selects neither and must leave no line in the
    // log.
    for (uint32_t nWhich : {0u, 1u, 2u}) {
        CScheduleEntry entry = Job(kActionLog);
        entry.SetActionU32(action_field::kLogValue, nWhich);
        Check(entry);
    }
    EXPECT_EQ(1, CountLogEntries(logcode::kCondition, "TEMP:21"));
    EXPECT_EQ(1, CountLogEntries(logcode::kCondition, "LIGHT:321"));
    std::vector<CLogLine> lines;
    ASSERT_TRUE(ReadLogEntries(lines));
    // Counts by code alone, whatever the text, so a line written for the unknown value under any
    // other name would also be noticed.
    int nConditions = 0;
    for (const CLogLine& line : lines)
        nConditions += line.m_nCode == logcode::kCondition;
    EXPECT_EQ(2, nConditions);   // nothing for an unknown value
}

TEST_F(ScheduleEvaluationTest, JobsCallTheirTargetsAndTheNetworkJobsWaitForTheLink)
{
    // link, ping and dnsNeeded are the answers the fake gives, and calls is the full record
    // expected, in order. A call too many fails the case as well as a missing one.
    struct Case { const char* name; uint8_t action; int link; bool routerMode; int ping; int dnsNeeded; const char* calls; };
    // With a silent router, the ping is followed by finding the router's address again, before the
    // name check and its update. Outside router mode there is no ping. With the link down, the
    // record ends after the link poll itself, whatever the other answers are.
    const Case kCases[] = {
        {"poll", kActionPoll, 1, false, 1, 0, "Poll(4,0x42901,0)"},
        {"thermal", kActionThermalCheck, 1, false, 1, 0, "Thermal"},
        {"direct light", kActionDirectLight, 1, false, 1, 0, "DirectLight"},
        {"auto reboot", kActionAutoReboot, 1, false, 1, 0, "AutoReboot"},
        {"sntp, link up", kActionSntpPoll, 1, false, 1, 0, "Link Sntp"},
        {"sntp, link down", kActionSntpPoll, 0, false, 1, 0, "Link"},
        {"router, up to date", kActionRouterAndDns, 1, false, 1, 0, "Link DnsCheck"},
        {"router, update due", kActionRouterAndDns, 1, false, 1, 1, "Link DnsCheck DnsUpdate"},
        {"router mode, router answers", kActionRouterAndDns, 1, true, 1, 0, "Link Ping DnsCheck"},
        {"router mode, router silent", kActionRouterAndDns, 1, true, 0, 1, "Link Ping RouterAddress DnsCheck DnsUpdate"},
        {"router, link down", kActionRouterAndDns, 0, true, 0, 1, "Link"},
        {"no action", 0, 1, false, 1, 0, ""},
        {"unknown action", 21, 1, false, 1, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_Links.m_Calls.clear();
        m_Links.m_nLink = c.link;
        m_Links.m_bRouterMode = c.routerMode;
        m_Links.m_nPingAnswer = c.ping;
        m_Links.m_nDnsUpdateNeeded = c.dnsNeeded;
        // Network jobs go by the link state the manager learnt at its last link poll; they do not
        // ask for it themselves.
        CScheduleEntry link = Job(kActionLinkPoll);
        CScheduleEntry entry = Job(c.action);
        entry.SetActionU8(action_field::kPollDevice, 4);
        entry.SetActionU32(action_field::kPollCanId, 0x42901);
        // The manager is shared by all cases, so the link is polled afresh before each network
        // job. Otherwise a job would act on the state left by an earlier case. The other jobs do
        // without, and their records show no Link.
        if (c.action == kActionSntpPoll || c.action == kActionRouterAndDns)
            Check(link);
        Check(entry);
        EXPECT_EQ(c.calls, m_Links.Calls());
    }
}

TEST_F(ScheduleEvaluationTest, TheDhcpRefreshRunsOnceWithoutSkippingTheNextEntry)
{
    // This job takes itself out of the list once it has run. The thermal check behind it then
    // moves up to index 0, and a walk that simply went on to index 1 would miss it in this pass.
    Add(Job(kActionDhcpRefresh));
    Add(Job(kActionThermalCheck));
    Passes(1);
    EXPECT_EQ("Dhcp Thermal", m_Links.Calls());
    // Only the thermal check is left, so the second pass below adds one more Thermal and no Dhcp.
    EXPECT_EQ(1, m_Manager.GetSize());
    Passes(1);
    EXPECT_EQ("Dhcp Thermal Thermal", m_Links.Calls());
}

TEST_F(ScheduleEvaluationTest, ThePlaylistIsSavedOnlyWhenItChanged)
{
    m_Links.m_Playlist.SetSaveInterval(30);   // changes are not saved at once
    Add(Job(kActionSavePlaylist));
    Passes(1);   // a new playlist counts as unchanged
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    ASSERT_NE(0u, m_Links.m_Playlist.InsertEntry("A.J4M", 0, kOwnerUser, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
    // The insertion marked the playlist as changed, so this pass writes the file and takes the
    // mark back.
    Passes(1);
    EXPECT_NE(std::string::npos, FileText("PLAYLIST.XML").find("A.J4M"));
    // The file is deleted so that a needless save at the next pass would show by bringing it back.
    ASSERT_EQ(TFS_OKAY, MonTfsUnlink("PLAYLIST.XML"));
    Passes(1);
    EXPECT_FALSE(HasFile("PLAYLIST.XML"));
}

TEST_F(ScheduleEvaluationTest, DiagnosticsPollEndsWhateverTheNodeDoes)
{
    constexpr uint32_t kFace1 = 0x42B01;
    // A node that answers each poll and completes a supply pass: the reference, then each face.
    const auto Answering = [](CDiagnostics& node, uint32_t nCanId) {
        // The first answered poll finishes the reference only. After that each poll does one face:
        // with two faces, the first one sets m_nFace to 1 to ask for the second, and the last one
        // sets it back to 0 and marks the results as written, which completes the pass.
        if (!node.m_bAveragingDone) {
            node.m_bAveragingDone = 1;
        } else if (node.m_nFaces == 2 && nCanId == kFace1) {
            node.m_nFace = 1;
        } else {
            node.m_nFace = 0;
            node.m_bResultsWritten = 1;
        }
        // Set at every answer, whatever the stage: this tells the poll that the node has replied.
        // A node that leaves it clear counts as silent.
        node.m_bCycleDone = 1;
    };
    struct Case {
        const char* name;
        uint8_t faces;
        std::function<void(CDiagnostics& node, uint32_t nCanId)> node;
        const char* polls;       // the faces polled, in order
        uint8_t notConnected;    // the face IsConnected reports afterwards
    };
    // A silent face is polled four times and then reported as not connected; answers before that
    // do not count towards it, so "1 1 2 2 2 2" is two answers from face 1 and four tries at face
    // 2. A node that answers without ever completing is stopped after eight polls and is not
    // reported, since it did reply.
    const Case kCases[] = {
        {"one face answering", 1, Answering, "1 1", 0},
        {"two faces answering", 2, Answering, "1 1 2", 0},
        {"one silent face", 1, [](CDiagnostics&, uint32_t) {}, "1 1 1 1", 1},
        {"second face silent", 2,
         [&](CDiagnostics& node, uint32_t nCanId) {
             if (nCanId == kFace1)
                 Answering(node, nCanId);
         },
         "1 1 2 2 2 2", 2},
        {"answers but never completes", 1, [](CDiagnostics& node, uint32_t) { node.m_bCycleDone = 1; },
         "1 1 1 1 1 1 1 1", 0},
    };
    CScheduleEntry poll = Job(kActionPoll);
    poll.SetActionU8(action_field::kPollDevice, kPollDiagnostics);
    poll.SetActionU32(action_field::kPollCanId, kFace1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // New links for each case give a node without marks or state from the case before.
        CFakeScheduleLinks links;
        CDiagnostics& node = links.m_Diagnostics;
        const Diagnostics tolerances;   // the faces' status arrays hold the no-connection marks
        node.AddEntry(&tolerances, 1);
        if (c.faces == 2)
            node.AddEntry(&tolerances, 2);
        // The fake calls this at each poll, so the node's answer is in place while the manager is
        // still waiting for it. It captures by reference, which holds because the links live only
        // inside this loop step.
        links.m_pfnDiagnosticsNode = [&](uint32_t nCanId) { c.node(node, nCanId); };
        m_Manager.SetLinks(links);
        Check(poll);
        // The case's links go out of scope at the end of the step, so the manager is pointed back
        // to the fixture's before that.
        m_Manager.SetLinks(m_Links);
        std::string sPolls;
        // Shortens each poll to its face number; face 2 has the id after face 1. Any other call is
        // kept whole, so it spoils the comparison and can be read in the failure message.
        for (const std::string& sCall : links.m_Calls)
            sPolls += std::string(sPolls.empty() ? "" : " ") +
                      (sCall == "Poll(5,0x42B01,0)" ? "1" : sCall == "Poll(5,0x42B02,0)" ? "2" : sCall);
        EXPECT_EQ(c.polls, sPolls);
        EXPECT_EQ(c.notConnected, node.IsConnected(CDiagnostics::kTypeSupplies));
        // The cycle is over: the node is free for the next poll or the pixel test.
        EXPECT_EQ(CDiagnostics::kLockFree, node.m_nLock);
        // Left set even after a silent node, so that the end of the cycle does not depend on a
        // reply.
        EXPECT_EQ(1, node.m_bCycleDone);
    }
    // A pixel cycle in progress keeps the poll out.
    m_Links.m_Diagnostics.m_nLock = CDiagnostics::kTypePixels;
    Check(poll);
    // The poll gives way at once and does not wait for the lock. The record is empty because the
    // earlier polls all went to their cases' own links.
    EXPECT_EQ("", m_Links.Calls());
}

TEST_F(ScheduleEvaluationTest, TheDailyFlashCheckRunsInTheFirstSecondsOf0205)
{
    struct Case { int hour, minute, second; bool checked; };
    // Seconds 0 to 3 are inside and 4 is outside. 2:04:59 is the last second before, and 14:05
    // shows that the hour is taken from 24.
    const Case kCases[] = {{2, 5, 0, true}, {2, 5, 3, true}, {2, 5, 4, false}, {2, 4, 59, false}, {14, 5, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
        m_Links.m_Calls.clear();
        m_Links.m_bFlashFull = true;
        At({2023, 11, 15, c.hour, c.minute});
        // At() sets whole minutes, so the seconds are added to its result.
        m_Links.m_nStartSeconds += uint32_t(c.second);
        // The list is empty: the check belongs to the pass itself and needs no entry.
        Passes(1);
        EXPECT_EQ(c.checked ? "FlashCheck Mode(3,0)" : "", m_Links.Calls());
    }
    m_Links.m_Calls.clear();
    // With room left in the flash, the check is still made but the mode change does not follow.
    m_Links.m_bFlashFull = false;
    At({2023, 11, 15, 2, 5});
    Passes(1);
    EXPECT_EQ("FlashCheck", m_Links.Calls());
}
