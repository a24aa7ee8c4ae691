// tests/comm/z40_app_dispatch_test.cpp: mirrors comm/Z40ApplicationLayer.cpp: which legacy and J4
// codes are answered, ignored or refused, the minimum payload lengths, the refusals while the
// display defragments, and the legacy status record's bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/monlib.h"
#include "tests/comm/z40_app_fixture.h"

namespace z40app {
namespace {

// Each test hands a raw payload to the application layer through Send and compares what comes back
// with expected bytes, an empty vector standing for silence and eight zero bytes for the legacy
// not-supported answer. The dispatch tests check which result code a request earns and then look
// at the playlist, light and display to see that a refused one changed nothing. The status tests
// first put known values into the global objects, then request legacy code 2 and check its
// 128-byte record.
const Bytes kEightZeros(8, 0);

using Z40AppDispatchTest = CZ40AppTest;

TEST_F(Z40AppDispatchTest, LegacyCodesAreIgnoredOrAnsweredNotSupported)
{
    struct Case { uint8_t code; bool answered; };
    const Case kCases[] = {
        {0, true},  {1, false},  {3, true},   {18, true},  {19, false}, {20, false}, {23, false},
        {24, false}, {25, false}, {28, false}, {29, true},  {33, true},  {38, true},  {127, true},
        {129, true}, {200, true}, {255, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.code));
        // Ignored codes must give no reply at all, which differs from the eight zeros. Code 2 is
        // missing from the table because it is answered with the status record.
        EXPECT_EQ(c.answered ? kEightZeros : Bytes{}, Send(Bytes{c.code, 0, 0, 0}));
    }
}

TEST_F(Z40AppDispatchTest, J4CodesWithoutAHandlerAreAnsweredNotSupported)
{
    // Download, rename and delete, the gaps of the table, the reply code 25 and codes past it.
    for (uint8_t nCode : {0, 2, 3, 4, 6, 18, 19, 21, 25, 27, 99, 255}) {
        SCOPED_TRACE(int(nCode));
        // The not-supported answer keeps byte 1 at zero and echoes the code in byte 2, unlike
        // J4Reply, which has the code in byte 1 and the result in byte 2.
        EXPECT_EQ((Bytes{0x80, 0, nCode, 0, 0, 0, 0, 0}), Send(J4(nCode)));
    }
    // A lone 0x80 gets the same answer as code 0.
    EXPECT_EQ((Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}), Send(Bytes{0x80}));   // no code at all
    EXPECT_EQ(Bytes{}, Send(Bytes{}));
}

TEST_F(Z40AppDispatchTest, WithoutTheLoginOnlyTheLoginIsHeard)
{
    // SetUp switches authentication off, so it has to be turned on here before the session is
    // reset to the not-logged-in state.
    g_Enet.SetAuthentication(true);
    m_App.ResetSession();
    EXPECT_EQ((Bytes{0x80, 0x19, 0x17, 0, 0, 0, 0, 0}), Send(J4(App::kGetRunningMsgName)));
    EXPECT_EQ((Bytes{0x80, 0x19, 26, 0, 0, 0, 0, 0}), Send(J4(App::kCloseAuthentication)));
    // Code 99 has no handler, yet it gets the login refusal (0x19, then the code) and not the
    // not-supported answer: the login check comes before the code is looked up.
    EXPECT_EQ((Bytes{0x80, 0x19, 99, 0, 0, 0, 0, 0}), Send(J4(99)));
    // A guarded command does nothing.
    PutFile("A.J4M", "m");
    // The request has its full 123 bytes and names an existing file, so only the missing login can
    // stop it. The refusal is the 8-byte form, not the 16-byte record of an add.
    Bytes add = J4(App::kAddToPlaylist, 0, 123);
    PutName(add, 3, "A.J4M");
    EXPECT_EQ((Bytes{0x80, 0x19, 7, 0, 0, 0, 0, 0}), Send(add));
    EXPECT_EQ("", PlaylistNames());
    // The legacy set stays silent, even its not-supported answer.
    EXPECT_EQ(Bytes{}, Send(Bytes{2}));
    EXPECT_EQ(Bytes{}, Send(Bytes{29}));
    // The login itself is heard (a wrong proof).
    EXPECT_EQ(J4Reply(App::kAuthenticate, App::kJ4LoginRefused), Send(J4(App::kAuthenticate, 1, 21)));
}

TEST_F(Z40AppDispatchTest, ShortRequestsAreRefusedBeforeTheyRun)
{
    // Each command's minimum length: one byte less is refused with 2 and nothing runs (a reset
    // would not return, a move or remove would read past the request).
    struct Case { uint8_t code; size_t minimum; };
    // The minimum counts the whole request, the leading 0x80 and the code included.
    const Case kCases[] = {
        {App::kSendFile, 125},          {App::kSendFileBlock, 9},       {App::kAddToPlaylist, 123},
        {App::kRemoveFromPlaylist, 117}, {App::kMovePlaylist, 118},     {App::kResetDisplay, 4},
        {App::kRunSchedule, 4},         {App::kSetDimming, 4},          {App::kSetTime, 7},
        {App::kSetDisplayMode, 4},      {App::kSendRTD, 25},            {App::kSendCompressedFile, 125},
        {App::kSelectFrame, 6},         {App::kAuthenticate, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.code));
        Bytes b = J4(c.code, 0, c.minimum - 1);
        // J4 never builds fewer than 3 bytes; the resize keeps the length exact even for a minimum
        // below 4.
        b.resize(c.minimum - 1);
        Bytes refused = J4Reply(c.code, App::kJ4Refused);
        if (c.code == App::kAddToPlaylist)
            refused.resize(16, 0);   // its reply is always the 16-byte record
        EXPECT_EQ(refused, Send(b));
    }
    EXPECT_EQ(NORMAL, g_Display.GetMode());
}

TEST_F(Z40AppDispatchTest, CommandsSevenToSixteenWaitWhileTheDisplayDefragments)
{
    PutFile("A.J4M", "message");
    // The entry has to be made before the mode changes, because an add is itself refused during
    // DEFRAG. Its id must be real for the remove request below to have a target.
    const uint32_t nId = AddEntry("A.J4M");
    ASSERT_NE(0u, nId);
    g_Display.SetMode(DEFRAG, 0);

    Bytes add = J4(App::kAddToPlaylist, 0, 123);
    PutName(add, 3, "A.J4M");
    Bytes added(16, 0);
    added[0] = 0x80, added[1] = App::kAddToPlaylist, added[2] = App::kJ4Defragmenting;
    EXPECT_EQ(added, Send(add));   // the entry id stays 0

    // Name at offset 3 and little-endian id at 113 fill the 117 bytes exactly, so the request
    // would match the existing entry if it were run.
    Bytes remove = J4(App::kRemoveFromPlaylist, 1, 117);
    PutName(remove, 3, "A.J4M");
    PutLe32(&remove[113], nId);
    Bytes move = J4(App::kMovePlaylist, 0, 118);
    Bytes time = J4(App::kSetTime, 0, 7);
    Bytes mode = J4(App::kSetDisplayMode, 0, 4);
    Bytes dim = J4(App::kSetDimming, 0, 4);
    dim[3] = 10;
    for (const Bytes& b : {remove, move, J4(App::kBlankDisplay), J4(App::kResetDisplay, 0, 4),
                           J4(App::kRunSchedule, 0, 8), J4(App::kStopSchedule), dim, time, mode}) {
        SCOPED_TRACE(int(b[1]));
        EXPECT_EQ(J4Reply(b[1], App::kJ4Defragmenting), Send(b));
    }
    EXPECT_EQ("A.J4M", PlaylistNames());
    EXPECT_TRUE(HasFile("A.J4M"));
    // Still the mode that SetUp left with SetMode(true, 0), so the dimming request had no effect.
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMode());
    EXPECT_EQ(DEFRAG, g_Display.GetMode());

    // RTD text and the running message's name do not wait.
    Bytes rtd = J4(App::kSendRTD, 0, 26);
    // The text length is at offset 13 and the text starts at 25, so one character makes 26 bytes.
    PutLe16(&rtd[13], 1);
    rtd[25] = 'x';
    EXPECT_EQ(J4Reply(App::kSendRTD, App::kJ4Done), Send(rtd));
    const Bytes name = Send(J4(App::kGetRunningMsgName));
    ASSERT_EQ(128u, name.size());
    EXPECT_EQ(App::kJ4Done, name[2]);
}

// Gives the status record's sources known values on top of the common fixture. They live in global
// objects, so TearDown puts the description and temperature back before later tests see them.
class Z40AppStatusTest : public CZ40AppTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it sets the light to SetMode(true, 0), which would
        // overwrite the manual level 50 chosen below.
        CZ40AppTest::SetUp();
        std::strcpy(g_StatusFile.m_Config.m_szDescription, "A description longer than nineteen");
        g_StatusFile.m_Config.m_nRows = 64;
        g_StatusFile.m_Config.m_nColumns = 288;
        g_Peripheral.m_Temperature.SetTemperatureOffset(-3);
        uint8_t aReading[5] = {20};   // the temperature node's reply: 20 degrees C
        g_Peripheral.m_Temperature.Set(aReading);
        (void)g_Peripheral.m_Light.SetMode(false, 50);
    }
    void TearDown() override
    {
        g_StatusFile.m_Config.m_szDescription[0] = '\0';
        g_Peripheral.m_Temperature.SetTemperatureOffset(0);
        g_Peripheral.m_Temperature.SetDefault();
        CZ40AppTest::TearDown();
    }
};

TEST_F(Z40AppStatusTest, TheRecordCarriesEachFieldAtItsOffset)
{
    ASSERT_EQ(1, g_Display.UseCurrentMessageName("TEST.OMS"));
    const Bytes r = Send(Bytes{2});
    ASSERT_EQ(128u, r.size());
    // Starting from zeros means that every offset not filled in below is checked to be zero as
    // well.
    Bytes expected(128, 0);
    expected[0] = 2;
    // The 34-character description is cut to 19 bytes at offsets 1 to 19; byte 20 stays zero and
    // ends the text.
    std::memcpy(&expected[1], "A description longe", 19);
    expected[21] = 3;
    expected[22] = 16;
    // 2023-11-14 22:13:20 local time, twice.
    const uint8_t aTime[6] = {20, 13, 22, 14, 10, 123};
    // Seconds come first, the month counts from 0 (November is 10) and the year from 1900 (2023 is
    // 123).
    std::memcpy(&expected[27], aTime, 6);
    std::memcpy(&expected[33], aTime, 6);
    // Sent in Fahrenheit, fraction dropped: 17 x 9 / 5 + 32 = 62.6, so 62.
    PutLe16(&expected[39], 62);                     // 20 - 3 = 17 degrees C
    expected[41] = 0;                               // manual
    expected[42] = 32;                              // 50 x 21846 / 32768 = 33, lowest bit cleared
    expected[43] = 1;
    std::memcpy(&expected[44], "TEST", 4);          // and 13 zero bytes
    PutLe32(&expected[81], 15360);
    expected[102] = 3;
    PutLe16(&expected[103], 64);
    PutLe16(&expected[105], 288);
    expected[109] = 2;
    // The offset is signed and goes out in two's complement: -3 becomes the bytes FD FF.
    PutLe16(&expected[113], uint16_t(int16_t(-3)));
    EXPECT_EQ(expected, r);
}

TEST_F(Z40AppStatusTest, MessageNamesLoseTheirExtensionWithoutUnderflow)
{
    // The last four characters are dropped whatever they are, then the rest is cut to 17. The flag
    // reports that a name is set, so it is 1 even when nothing remains to show.
    struct Case { const char* name; uint8_t flag; std::string shown; };
    const Case kCases[] = {
        {"", 0, ""},
        {"A", 1, ""},                                         // shorter than an extension
        {"ABCD", 1, ""},
        {"ABCDE", 1, "A"},
        {"ABCDEFGHIJKLMNOPQ.J4M", 1, "ABCDEFGHIJKLMNOPQ"},    // 21 characters
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ.J4M", 1, "ABCDEFGHIJKLMNOPQ"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, g_Display.UseCurrentMessageName(c.name));
        const Bytes r = Send(Bytes{2});
        ASSERT_EQ(128u, r.size());
        EXPECT_EQ(c.flag, r[43]);
        // Padding to the full 17 bytes also proves that nothing from a longer name is left behind
        // in the field.
        std::string shown(17, '\0');
        std::memcpy(&shown[0], c.shown.data(), c.shown.size());
        EXPECT_EQ(shown, std::string(reinterpret_cast<const char*>(&r[44]), 17));
        EXPECT_EQ(0, r[61]);   // no schedule runs
    }
}

TEST_F(Z40AppStatusTest, TheStoredLegacyScheduleIsNamedAtOffset62)
{
    // The first flash file ending in ".OSC", cut at its first "." and to 17 bytes.
    struct Case { const char* file; std::string shown; };
    const Case kCases[] = {
        {nullptr, ""},
        {"WEEK.J4S", ""},                                     // not a legacy schedule
        {"WEEKDAYS.OSC", "WEEKDAYS"},
        {"ABCDEFGHIJKLMNOPQRST.OSC", "ABCDEFGHIJKLMNOPQ"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        if (c.file != nullptr) {
            ASSERT_EQ(TFS_OKAY, mon_tfsadd(c.file, nullptr, "", reinterpret_cast<const uint8_t*>("x"), 1));
        }
        const Bytes r = Send(Bytes{2});
        ASSERT_EQ(128u, r.size());
        std::string shown(17, '\0');
        std::memcpy(&shown[0], c.shown.data(), c.shown.size());
        EXPECT_EQ(shown, std::string(reinterpret_cast<const char*>(&r[62]), 17));
        // The name field ends at offset 78; the two bytes before the next field at 81 stay zero.
        EXPECT_EQ(Bytes(2, 0), Bytes(r.begin() + 79, r.begin() + 81));
        // Each row's file is removed again, since the first matching file wins and would hide the
        // one of a later row.
        if (c.file != nullptr)
            (void)mon_tfsunlink(c.file);
    }
}

TEST_F(Z40AppStatusTest, BrightnessLevelIsScaledToSixtyThree)
{
    struct Case { uint8_t level; uint8_t shown; };
    // Level x 21846 / 32768, lowest bit cleared, then capped at 63. Level 95 gives 63, cleared to
    // 62; level 96 gives 64, capped to 63. Capping before clearing would turn that last one into
    // 62.
    for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{95, 62}, Case{96, 63}, Case{100, 63}}) {
        SCOPED_TRACE(int(c.level));
        ASSERT_EQ(1, g_Peripheral.m_Light.SetMode(false, c.level));
        const Bytes r = Send(Bytes{2});
        ASSERT_EQ(128u, r.size());
        EXPECT_EQ(c.shown, r[42]);
    }
}

}  // namespace
}  // namespace z40app
