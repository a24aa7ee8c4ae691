// core/ScheduleFile.cpp: every element of a .J4S read into its entry fields, the entries a read
// refuses (the controller's own kinds, missing messages, counters that do not exist), entries
// whose trigger or action is missing, malformed, truncated and missing files, and the writer's
// exact output for the controller's own entries, read back again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ScheduleManager.h"
#include "tests/core/fake_schedule_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// An entry as one line of text: owner, trigger and action with their parameters.
std::string Describe(const CScheduleEntry& e)
{
    namespace tf = trigger_field;
    // One buffer serves both halves: the trigger's text is copied into s before the action's text
    // overwrites it.
    char a[320];
    std::string s = "own=" + std::to_string(e.m_nOwner) + " ";
    // Widens the byte to int so that it prints as a number.
    const auto t = [&e](size_t n) { return int(e.GetTriggerU8(n)); };
    switch (e.m_nTrigger) {
    case kTriggerTime:
        // Fields are printed as stored, with months from 0 and years from 1900, so 2/15/104 is 15
        // March 2004. The three masks follow in hexadecimal.
        std::snprintf(a, sizeof a, "TIME %d:%02d-%d:%02d %d/%d/%d-%d/%d/%d %x %x %x", t(tf::kStartHour), t(tf::kStartMinute),
                      t(tf::kStopHour), t(tf::kStopMinute), t(tf::kStartMonth), t(tf::kStartDay), t(tf::kStartYear), t(tf::kStopMonth),
                      t(tf::kStopDay), t(tf::kStopYear), unsigned(t(tf::kWeekdays)), unsigned(e.GetTriggerU32(tf::kDaysOfMonth)),
                      unsigned(e.GetTriggerU16(tf::kMonths)));
        break;
    case kTriggerInput: std::snprintf(a, sizeof a, "IN %d %d-%d", t(tf::kInput), t(tf::kInputLow), t(tf::kInputHigh)); break;
    case kTriggerFrequency: std::snprintf(a, sizeof a, "FRQ %u", unsigned(e.GetTriggerU32(tf::kCount))); break;
    case kTriggerCommTimeout: std::snprintf(a, sizeof a, "CTO %u", unsigned(e.GetTriggerU32(tf::kCount))); break;
    case kTriggerCounterDone: std::snprintf(a, sizeof a, "CCMP %d", t(tf::kCounter)); break;
    case kTriggerAlways: std::snprintf(a, sizeof a, "ALW"); break;
    // An unexpected kind is printed by its number, so a wrong entry gives a readable difference
    // instead of stale text from the buffer.
    default: std::snprintf(a, sizeof a, "trigger %d", e.m_nTrigger); break;
    }
    s += a;
    using namespace action_field;
    const auto u = [&e](size_t n) { return int(e.GetActionU8(n)); };
    // Parameters are stored unsigned, but counter values may be negative: 0xFFFFFFFB is printed as
    // -5.
    const auto i32 = [&e](size_t n) { return int(int32_t(e.GetActionU32(n))); };
    switch (e.m_nAction) {
    case kActionMessage:
    case kActionReplaceAll:
        // Both message actions print every playlist field, so an attribute that lands in the wrong
        // field shows up even when the others are right.
        std::snprintf(a, sizeof a, " %s %s mode=%d pos=%d pr=%d nrt=%d opt=%d rot=%d exp=%u",
                      e.m_nAction == kActionMessage ? "MS" : "BLR", e.GetMessageName(), e.m_nInsertMode, e.m_nPosition,
                      e.m_nPriority, e.m_nPlayLimit, e.m_nOptions, e.m_nRotation, unsigned(e.m_nExpiry));
        break;
    case kActionBlankAll: std::snprintf(a, sizeof a, " BLA"); break;
    case kActionStandby: std::snprintf(a, sizeof a, " STB"); break;
    case kActionDim: std::snprintf(a, sizeof a, " DIM %d %d", u(kDimMode), u(kDimLevel)); break;
    case kActionOutput: std::snprintf(a, sizeof a, " OUT %d %d %d", u(kOutPort), u(kOutOn), u(kOutOff)); break;
    // The id is printed in hexadecimal, while the file holds it in decimal: 270593 is 0x42101.
    case kActionPoll: std::snprintf(a, sizeof a, " POLL %d 0x%X", u(kPollDevice), unsigned(e.GetActionU32(kPollCanId))); break;
    case kActionLog: std::snprintf(a, sizeof a, " LOG %d", i32(kLogValue)); break;
    case kActionCounterIncrement: std::snprintf(a, sizeof a, " CINC %d", u(kCounter)); break;
    case kActionCounterStart: std::snprintf(a, sizeof a, " CSRT %d %d", u(kCounter), u(kCounterOption)); break;
    case kActionCounterStop: std::snprintf(a, sizeof a, " CSTP %d %d", u(kCounter), u(kCounterOption)); break;
    case kActionCounterSet:
        std::snprintf(a, sizeof a, " CSET %d %d %d %d %d %d", u(kCounter), i32(kCounterStart), i32(kCounterTarget),
                      i32(kCounterStep), u(kCounterFlags), int(e.GetActionU16(kCounterRtdOffset)));
        break;
    default: std::snprintf(a, sizeof a, " action %d", e.m_nAction); break;
    }
    return s + a;
}

// Tests hand the manager a file's text and compare the entries it then holds as lines from
// Describe(). A.J4M is stored because an entry that names a missing message is refused.
class ScheduleFileTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        m_Manager.SetLinks(m_Links);
        PutFile("A.J4M", "message");
    }

    // Runs a schedule file of these ENT elements; returns the entries read, one line each.
    std::vector<std::string> Read(const std::string& sEntries, CScheduleManager& manager)
    {
        // T.J4S is overwritten at each call, so one name serves every case.
        PutFile("T.J4S", "<SCH>\n" + sEntries + "\n</SCH>");
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. It also means that a refused entry does not make the run itself fail.
        EXPECT_EQ(1, manager.RunSchedule("T.J4S"));
        return Entries(manager);
    }
    std::vector<std::string> Read(const std::string& sEntries) { return Read(sEntries, m_Manager); }
    static std::vector<std::string> Entries(CScheduleManager& manager)
    {
        std::vector<std::string> lines;
        CScheduleEntry entry;
        // GetEntry fills in the entry and returns 0 past the last one. The walk covers the whole
        // list, so entries the controller already had appear beside those just read.
        for (int i = 0; manager.GetEntry(i, entry); ++i)
            lines.push_back(Describe(entry));
        return lines;
    }
    // Parameters that are not set afterwards stay 0, and the writer's expected output below
    // includes some of them, such as high="0" low="0".
    static CScheduleEntry Own(uint8_t nAction, uint8_t nTrigger)
    {
        CScheduleEntry entry;
        entry.m_nAction = nAction;
        entry.m_nTrigger = nTrigger;
        entry.m_nOwner = kScheduleOwnerController;
        return entry;
    }

    CFakeScheduleLinks m_Links;
    CScheduleManager m_Manager;
};

}  // namespace

TEST_F(ScheduleFileTest, ReadsEveryElementIntoItsFields)
{
    // ent is the XML of a single entry, and entry is the line Describe() must give for it.
    struct Case { const char* name; const char* ent; const char* entry; };
    // Dates lose one from the month and gain 100 on the two-digit year, so "03/15/04" becomes
    // 2/15/104. apr is either a word that picks the insert mode or a number that becomes the
    // position. Trigger and action may come in either order. For the oversized dates only the low
    // byte is kept: the month's low byte 0 less one gives 255, and the year's 255 plus 100 is 355,
    // which leaves 99.
    const Case kCases[] = {
        {"time window and message",
         R"(<ENT><TIME srtt="08:00" stpt="17:30" srtd="03/15/04" stpd="12/31/99" dow="0x3e" dom="0xffffffff" moy="0xfff"/>)"
         R"(<MS ms="A.J4M" apr="HIGH" mpr="LOW" nrt="3" opt="2" rot="0" exp="60"/></ENT>)",
         "own=0 TIME 8:00-17:30 2/15/104-11/31/199 3e ffffffff fff MS A.J4M mode=2 pos=0 pr=1 nrt=3 opt=2 rot=0 exp=60"},
        {"insert position", R"(<ENT><ALW/><MS ms="A.J4M" apr="5" mpr="NORMAL"/></ENT>)",
         "own=0 ALW MS A.J4M mode=0 pos=5 pr=0 nrt=0 opt=0 rot=0 exp=0"},
        {"insert at once", R"(<ENT><ALW/><MS ms="A.J4M" apr="IMM"/></ENT>)",
         "own=0 ALW MS A.J4M mode=3 pos=0 pr=0 nrt=0 opt=0 rot=0 exp=0"},
        {"append", R"(<ENT><ALW/><MS ms="A.J4M" apr="APPEND"/></ENT>)",
         "own=0 ALW MS A.J4M mode=1 pos=0 pr=0 nrt=0 opt=0 rot=0 exp=0"},
        {"MSG is read as MS, action first", R"(<ENT><MSG ms="A.J4M" rot="4"/><FRQ val="20"/></ENT>)",
         "own=0 FRQ 20 MS A.J4M mode=0 pos=0 pr=0 nrt=0 opt=0 rot=4 exp=0"},
        {"replace", R"(<ENT><CTO val="240"/><BLR ms="A.J4M"/></ENT>)",
         "own=0 CTO 240 BLR A.J4M mode=0 pos=0 pr=0 nrt=0 opt=0 rot=0 exp=0"},
        {"blank", R"(<ENT><IN port="3" high="1" low="1"/><BLA/></ENT>)", "own=0 IN 3 1-1 BLA"},
        {"manual dimming", R"(<ENT><ALW/><DIM mod="MAN" val="40"/></ENT>)", "own=0 ALW DIM 0 40"},
        {"automatic dimming", R"(<ENT><ALW/><DIM mod="AUTO" val="0"/></ENT>)", "own=0 ALW DIM 1 0"},
        {"standby", R"(<ENT><CCMP num="2"/><STB/></ENT>)", "own=0 CCMP 2 STB"},
        {"output", R"(<ENT><ALW/><OUT port="2" on="10" off="20"/></ENT>)", "own=0 ALW OUT 2 10 20"},
        {"poll", R"(<ENT><FRQ val="10"/><POLL dev="1" add="270593"/></ENT>)", "own=0 FRQ 10 POLL 1 0x42101"},
        {"log", R"(<ENT><FRQ val="120"/><LOG var="1"/></ENT>)", "own=0 FRQ 120 LOG 1"},
        {"counter set-up", R"(<ENT own="1"><ALW/><CSET num="3" srt="-5" stp="100" inc="-2" opt="16" crtd="40"/></ENT>)",
         "own=1 ALW CSET 3 -5 100 -2 16 40"},
        {"counter start", R"(<ENT own="1"><IN port="1" high="1" low="1"/><CSRT num="1" opt="1"/></ENT>)",
         "own=1 IN 1 1-1 CSRT 1 1"},
        {"counter stop", R"(<ENT own="1"><IN port="1" high="0" low="0"/><CSTP num="1" opt="0"/></ENT>)",
         "own=1 IN 1 0-0 CSTP 1 0"},
        {"counter increment", R"(<ENT own="1"><FRQ val="2"/><CINC num="2"/></ENT>)", "own=1 FRQ 2 CINC 2"},
        {"times without leading zeros", R"(<ENT><TIME srtt="9:30" stpt="9" srtd="1/2/23" stpd="1/2/23"/><STB/></ENT>)",
         "own=0 TIME 9:30-9:00 0/2/123-0/2/123 0 0 0 STB"},
        {"dates past every integer keep their low byte",
         R"(<ENT><TIME srtt="9:30" stpt="9" srtd="-9223372036854775808/2/9223372036854775807" stpd="1/1/1"/><STB/></ENT>)",
         "own=0 TIME 9:30-9:00 255/2/99-0/1/101 0 0 0 STB"},
        {"unknown attributes and elements are passed over",
         R"(<ENT bogus="1"><NOTE/><FRQ val="3" x="9"/><STB extra="1"/></ENT>)", "own=0 FRQ 3 STB"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, since entries with own="1" stay in a manager when the next
        // file is run and would be counted here.
        CScheduleManager manager;
        manager.SetLinks(m_Links);
        const std::vector<std::string> entries = Read(c.ent, manager);
        // Ends the test if nothing was read, as entries[0] would not exist.
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.entry, entries[0]);
    }
}

TEST_F(ScheduleFileTest, RefusesWhatItMustNotRun)
{
    // A code of -1 means that the case looks for no log line; otherwise the line with this code
    // and text must appear exactly once.
    struct Case { const char* name; const char* ents; std::vector<std::string> entries; int code; const char* log; };
    // The controller makes its own poll entries itself, so those in a file are passed over without
    // a log line, while a poll owned by the file is kept. "A.J4" must not be taken for the stored
    // A.J4M: the whole name has to match. A volatile message is accepted although no such file is
    // stored. In the incomplete pairs, the trigger or action left over from the first ENT must not
    // end up in the second.
    const Case kCases[] = {
        {"the controller's own poll is its own business", R"(<ENT own="1"><FRQ val="10"/><POLL dev="1" add="1"/></ENT>)",
         {}, -1, ""},
        {"a file's poll needs no message", R"(<ENT><FRQ val="10"/><POLL dev="1" add="1"/></ENT>)",
         {"own=0 FRQ 10 POLL 1 0x1"}, -1, ""},
        {"a missing message", R"(<ENT><ALW/><MS ms="GONE.J4M"/></ENT>)", {}, 11, "J4XMLParser: Missing Schedule File"},
        {"a name a stored file begins with", R"(<ENT><ALW/><MS ms="A.J4"/></ENT>)", {}, 11,
         "J4XMLParser: Missing Schedule File"},
        {"an empty name", R"(<ENT><ALW/><BLR/></ENT>)", {}, 11, "J4XMLParser: Missing Schedule File"},
        {"a volatile message", R"(<ENT><ALW/><MS ms="VOLATILE\LIVE.J4M"/></ENT>)",
         {"own=0 ALW MS VOLATILE\\LIVE.J4M mode=0 pos=0 pr=0 nrt=0 opt=0 rot=0 exp=0"}, -1, ""},
        {"counter 4", R"(<ENT own="1"><ALW/><CSRT num="4" srtt="7"/></ENT>)", {}, 0, "J4XMLParser: Bad Schedule Entry"},
        {"counter 0", R"(<ENT><CCMP num="0"/><BLA/></ENT>)", {}, 0, "J4XMLParser: Bad Schedule Entry"},
        {"an entry without its action gives way to the next",
         R"(<ENT><FRQ val="10"/></ENT><ENT own="1"><CINC num="1"/><ALW/></ENT>)", {"own=1 ALW CINC 1"}, -1, ""},
        {"an entry without its trigger gives way to the next",
         R"(<ENT><STB/></ENT><ENT><ALW/><BLA/></ENT>)", {"own=0 ALW BLA"}, -1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The links are made anew as well, so that a refused counter entry cannot leave anything
        // on counters that a later case uses.
        CFakeScheduleLinks links;
        CScheduleManager manager;
        manager.SetLinks(links);
        EXPECT_EQ(c.entries, Read(c.ents, manager));
        // The log is emptied at the end of each case, which is why an exact count of one is
        // possible here.
        if (c.code >= 0) {
            EXPECT_EQ(1, CountLogEntries(c.code, c.log));
        }
        (void)g_Log.ClearLog();
    }
}

TEST_F(ScheduleFileTest, RunningAFileAgainAddsItsOwnEntriesOnce)
{
    // One entry of each owner. The file's own entry goes when the file is run again, but the
    // controller's stays, and reading it a second time must not add a twin.
    const std::string sFile = R"(<ENT own="1"><FRQ val="2"/><CINC num="1"/></ENT><ENT><ALW/><STB/></ENT>)";
    const std::vector<std::string> first = Read(sFile);
    EXPECT_EQ(first, Read(sFile));
    // The comparison above would also pass for two empty lists, so the number is checked too.
    EXPECT_EQ(2u, first.size());
}

TEST_F(ScheduleFileTest, CounterStartTimesGoToTheirCounterWhateverTheAttributeOrder)
{
    (void)Read(R"(<ENT own="1"><IN port="2" high="1" low="1"/><CSRT num="2" opt="0" srtt="1234"/></ENT>)"
               R"(<ENT own="1"><IN port="3" high="1" low="1"/><CSRT srtt="5678" num="3"/></ENT>)");
    // No entry names counter 1, so its time must stay 0; a start time applied to a default or
    // wrong counter would show here.
    EXPECT_EQ(0u, m_Links.m_aCounters[0].GetActivationTime());
    EXPECT_EQ(1234u, m_Links.m_aCounters[1].GetActivationTime());
    // In this entry srtt comes before num, so the time has to be held back until the whole element
    // is read and the counter is known.
    EXPECT_EQ(5678u, m_Links.m_aCounters[2].GetActivationTime());
}

TEST_F(ScheduleFileTest, WritesTheControllersOwnEntriesExactly)
{
    using namespace action_field;
    // This entry covers the longest trigger element and the start time, so its values are chosen
    // to need padding: 8:05 must be written "08:05", month 2 as "03" and year 104 as "04".
    CScheduleEntry time = Own(kActionCounterStart, kTriggerTime);
    time.SetTriggerU8(trigger_field::kStartHour, 8);
    time.SetTriggerU8(trigger_field::kStartMinute, 5);
    time.SetTriggerU8(trigger_field::kStopHour, 17);
    time.SetTriggerU8(trigger_field::kStopMinute, 30);
    time.SetTriggerU8(trigger_field::kStartMonth, 2);
    time.SetTriggerU8(trigger_field::kStartDay, 15);
    time.SetTriggerU8(trigger_field::kStartYear, 104);
    time.SetTriggerU8(trigger_field::kStopMonth, 11);
    time.SetTriggerU8(trigger_field::kStopDay, 31);
    time.SetTriggerU8(trigger_field::kStopYear, 199);
    time.SetTriggerU8(trigger_field::kWeekdays, 0x3E);
    time.SetTriggerU32(trigger_field::kDaysOfMonth, 0xFFFFFFFFu);
    time.SetTriggerU16(trigger_field::kMonths, 0xFFF);
    time.SetActionU8(kCounter, 2);
    time.SetActionU8(kCounterOption, 1);
    // The srtt attribute is not a field of the entry: the writer takes it from the counter that
    // the entry names, here counter 2 at index 1.
    m_Links.m_aCounters[1].SetActivationTime(1700000000u);
    CScheduleEntry set = Own(kActionCounterSet, kTriggerAlways);
    set.SetActionU8(kCounter, 3);
    // Stored as 4294967291 and written back as a signed number, "-5".
    set.SetActionU32(kCounterStart, uint32_t(-5));
    set.SetActionU32(kCounterTarget, 100);
    set.SetActionU32(kCounterStep, uint32_t(-2));
    set.SetActionU8(kCounterFlags, 16);
    set.SetActionU16(kCounterRtdOffset, 40);
    CScheduleEntry increment = Own(kActionCounterIncrement, kTriggerFrequency);
    increment.SetTriggerU32(trigger_field::kCount, 20);
    increment.SetActionU8(kCounter, 3);
    CScheduleEntry stop = Own(kActionCounterStop, kTriggerInput);
    // The low and high states are left at 0, so the element is still written in full with both
    // zeros.
    stop.SetTriggerU8(trigger_field::kInput, 3);
    stop.SetActionU8(kCounter, 3);
    // The action has nothing to do with a counter, but the trigger does, and that alone is enough
    // for the entry to be kept when the file is read back.
    CScheduleEntry blank = Own(kActionBlankAll, kTriggerCounterDone);
    blank.SetTriggerU8(trigger_field::kCounter, 3);
    CScheduleEntry dim = Own(kActionDim, kTriggerAlways);
    dim.SetActionU8(kDimMode, 1);
    dim.SetActionU8(kDimLevel, 70);
    CScheduleEntry output = Own(kActionOutput, kTriggerAlways);
    output.SetActionU8(kOutPort, 1);
    output.SetActionU8(kOutOn, 2);
    output.SetActionU8(kOutOff, 3);
    CScheduleEntry poll = Own(kActionPoll, kTriggerFrequency);
    poll.SetTriggerU32(trigger_field::kCount, 10);
    poll.SetActionU8(kPollDevice, 1);
    poll.SetActionU32(kPollCanId, 0x42101);
    CScheduleEntry log = Own(kActionLog, kTriggerAlways);
    log.SetActionU32(kLogValue, 1);
    CScheduleEntry standby = Own(kActionStandby, kTriggerAlways);
    CScheduleEntry message = Own(kActionMessage, kTriggerAlways);   // no action line
    message.SetMessageName("A.J4M");
    CScheduleEntry dhcp = Own(kActionDhcpRefresh, kTriggerCommTimeout);   // neither line
    CScheduleEntry fileEntry = Own(kActionStandby, kTriggerAlways);
    fileEntry.m_nOwner = kScheduleOwnerFile;   // not written
    // The entries are added in the order in which the writer must put them out. The file's entry
    // comes last and must leave no trace.
    for (const CScheduleEntry* p : {&time, &set, &increment, &stop, &blank, &dim, &output, &poll, &log, &standby,
                                    &message, &dhcp, &fileEntry})
        ASSERT_EQ(1, m_Manager.AddEntry(*p));
    ASSERT_EQ(1, m_Manager.ToFile("OWN.J4S", 0));
    // Compared byte for byte, including the two blanks before some attributes and the missing line
    // end after the closing tag. An entry that lacks its action line or both lines still gets its
    // ENT pair.
    EXPECT_EQ("<SCH>\n"
              "<ENT own=\"1\">\n"
              "<TIME srtt=\"08:05\" stpt=\"17:30\" srtd=\"03/15/04\" stpd=\"12/31/99\" dow=\"0x3e\" dom=\"0xffffffff\" "
              "moy=\"0xfff\" />\n"
              "<CSRT num=\"2\" opt=\"1\"  srtt=\"1700000000\"/>\n"
              "</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n<CSET num=\"3\" srt=\"-5\" stp=\"100\" inc=\"-2\" opt=\"16\" crtd=\"40\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<FRQ val=\"20\"/>\n<CINC num=\"3\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<IN port=\"3\" high=\"0\" low=\"0\"/>\n<CSTP num=\"3\" opt=\"0\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<CCMP num=\"3\"/>\n<BLA/>\n</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n<DIM mod=\"AUTO\"  val=\"70\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n<OUT port=\"1\" on=\"2\" off=\"3\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<FRQ val=\"10\"/>\n<POLL dev=\"1\" add=\"270593\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n<LOG var=\"1\"/>\n</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n<STB/>\n</ENT>\n"
              "<ENT own=\"1\">\n<ALW/>\n</ENT>\n"
              "<ENT own=\"1\">\n</ENT>\n"
              "</SCH>",
              FileText("OWN.J4S"));

    // Read back, the entries the controller cannot make again by itself (counters, their
    // completion) come back as they were.
    CFakeScheduleLinks links;
    // A second manager with its own fake counters, so everything found in it came from the file
    // and not from the entries above.
    CScheduleManager readBack;
    readBack.SetLinks(links);
    ASSERT_EQ(1, readBack.RunSchedule("OWN.J4S"));
    std::vector<std::string> expected;
    // Just these five concern a counter through their action or trigger. The others also have
    // own="1" in the file, but reading leaves them out, as the controller sets them up by itself.
    for (const CScheduleEntry* p : {&time, &set, &increment, &stop, &blank})
        expected.push_back(Describe(*p));
    EXPECT_EQ(expected, Entries(readBack));
    // The new counter had no time before, so this value has travelled through srtt.
    EXPECT_EQ(1700000000u, links.m_aCounters[1].GetActivationTime());
}

TEST_F(ScheduleFileTest, AMalformedOrTruncatedScheduleRunsNothingAndIsWrittenAgain)
{
    // Built by a lambda that is called at once, so the entry can be const and is compared
    // unchanged after every case.
    const CScheduleEntry own = [] {
        CScheduleEntry entry;
        entry.m_nAction = kActionCounterIncrement;
        entry.m_nTrigger = kTriggerAlways;
        entry.m_nOwner = kScheduleOwnerController;
        entry.SetActionU8(action_field::kCounter, 1);
        return entry;
    }();
    ASSERT_EQ(1, m_Manager.AddEntry(own));
    // The bad file is expected to be replaced by just this: the one entry the manager held before
    // the run.
    const std::string sRewritten = "<SCH>\n<ENT own=\"1\">\n<ALW/>\n<CINC num=\"1\"/>\n</ENT>\n</SCH>";
    struct Case { const char* name; const char* text; };
    // The truncated text has a complete entry with own="1" ahead of the break. From a good file
    // such an entry would be kept, so this case shows that a fault undoes the whole read and not
    // only the entry it falls in.
    const Case kCases[] = {
        {"truncated", "<SCH>\n<ENT own=\"1\"><ALW/><CSTP num=\"2\"/></ENT>\n<ENT><ALW/>"},
        {"not XML", "\x01\x02 schedule"},
        {"unclosed attribute", "<SCH><ENT><ALW/><STB x=\"/></ENT></SCH>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)g_Log.ClearLog();
        // Has to be stored again for each case, because the run before has overwritten it with a
        // well-formed schedule.
        PutFile("BAD.J4S", c.text);
        EXPECT_EQ(0, m_Manager.RunSchedule("BAD.J4S"));
        // The name must be cleared along with the state, so that nobody is told of a schedule that
        // never started.
        EXPECT_FALSE(m_Manager.IsRunning());
        EXPECT_STREQ("", m_Manager.GetRunningSchedule());
        // Only the controller's own entry is left: the complete entry read before the fault is gone.
        EXPECT_EQ(std::vector<std::string>{Describe(own)}, Entries(m_Manager));
        // The fault leaves two lines, one naming the file and one from the parser. The log was
        // emptied at the start of the case, so each must come exactly once.
        EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "BAD.J4S"));
        EXPECT_EQ(1, CountLogEntries(logcode::kParseError, "ParseFile Error"));
        EXPECT_EQ(sRewritten, FileText("BAD.J4S"));
    }
}

TEST_F(ScheduleFileTest, MissingFilesAndFilesThatAreNoSchedules)
{
    // Gives the manager something to write, so the file created below can be told from an empty
    // schedule.
    ASSERT_EQ(1, m_Manager.AddEntry(Own(kActionStandby, kTriggerAlways)));
    // A missing schedule is written from the controller's own entries, and does not run.
    EXPECT_EQ(0, m_Manager.RunSchedule("NEW.J4S"));
    EXPECT_EQ(1, CountLogEntries(logcode::kMissingFile, "NEW.J4S"));
    // The file is created during the failed run, yet that run still returns 0 and nothing is
    // started.
    EXPECT_EQ("<SCH>\n<ENT own=\"1\">\n<ALW/>\n<STB/>\n</ENT>\n</SCH>", FileText("NEW.J4S"));
    EXPECT_FALSE(m_Manager.IsRunning());
    // A file that is no schedule is neither replaced nor created.
    const std::string sMessage = "<MSG>not a schedule";
    // The text is as malformed as in the test before, but the name ends in .J4M. A message must
    // survive a mistaken attempt to run it, so it is not written over.
    PutFile("B.J4M", sMessage);
    EXPECT_EQ(0, m_Manager.RunSchedule("B.J4M"));
    EXPECT_EQ(sMessage, FileText("B.J4M"));
    EXPECT_EQ(0, m_Manager.RunSchedule("GONE.J4M"));
    EXPECT_FALSE(HasFile("GONE.J4M"));
    // A well-formed file of another kind runs nothing and stays.
    const std::string sPlaylist = "<PL>\n</PL>";
    // The name is a schedule's and the XML is sound, only the root element differs. With no parse
    // fault there is no rewriting, so the contents are kept.
    PutFile("P.J4S", sPlaylist);
    EXPECT_EQ(0, m_Manager.RunSchedule("P.J4S"));
    EXPECT_EQ(sPlaylist, FileText("P.J4S"));
    // A null and an empty name are both refused before any file is looked for.
    EXPECT_EQ(0, m_Manager.RunSchedule(nullptr));
    EXPECT_EQ(0, m_Manager.RunSchedule(""));
    // None of the failed runs has added to the list or taken the controller's own entry from it.
    EXPECT_EQ(1, m_Manager.GetSize());
}
