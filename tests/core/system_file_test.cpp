// core/SystemFile.cpp: SYSTEM.XML written line for line from the controller's state (escaped
// values, signed time stamps, the modes that are written differently or not at all), read back
// into the live objects (the display modes that may come back, attribute order, the lease
// settings), the restart that restores the state and starts the running schedule again, and
// missing, unreadable and foreign files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/SystemFile.h"
#include "core/globals.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

class SystemFileTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        ResetState();
    }
    void TearDown() override
    {
        ResetState();
        CStoreTest::TearDown();
    }

    // The state of a controller that has just started.
    static void ResetState(void)
    {
        (void)g_ScheduleManager.StopSchedule();
        while (g_ScheduleManager.RemoveEntry(0)) {
        }
        g_ScheduleManager.SetScheduleTime(0);
        g_Display.SetMode(BOOT, 0);
        (void)g_Peripheral.m_Light.SetMode(true, 0);
        g_Enet.SetHostName("");
        g_Enet.SetRememberedHostName("");
        (void)g_Enet.SetDnsAddress("0.0.0.0", 0);
        (void)g_Enet.SetRecordedAddress("0.0.0.0");
        g_Enet.SetRenewTimeStamp(0);
    }
    static int Write(void)
    {
        CSystemFile systemFile;
        return systemFile.ToFile(nullptr, 0);
    }
    static int Read(const std::string& sText)
    {
        PutFile("SYSTEM.XML", sText);
        CSystemFile systemFile;
        return systemFile.FromFile(nullptr);
    }
    static std::string Dotted(const uint8_t* pBytes)
    {
        char aText[16];
        std::snprintf(aText, sizeof aText, "%u.%u.%u.%u", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
        return aText;
    }
};

}  // namespace

TEST_F(SystemFileTest, WritesTheSixLinesOfTheStateWithEscapedValues)
{
    const char* kName = "R&D \"x\" <1>.J4S";
    PutFile(kName, "<SCH>\n</SCH>");
    ASSERT_EQ(1, g_ScheduleManager.RunSchedule(kName));
    g_ScheduleManager.SetScheduleTime(1700000123u);
    ASSERT_EQ(1, g_Peripheral.m_Light.SetMode(false, 40));
    g_Display.SetMode(TEST_PATTERN, 3);
    g_Enet.SetHostName("kort0A0B0C");
    ASSERT_EQ(0, g_Enet.SetDnsAddress("10.0.0.1", 0));
    g_Enet.SetRenewTimeStamp(1700003600u);
    ASSERT_EQ(1, Write());
    EXPECT_EQ("<SYS>\r\n"
              "<SCH name=\"R&amp;D &quot;x&quot; &lt;1&gt;.J4S\" tstamp=\"1700000123\"/>\r\n"
              "<DIM mod=\"0\" val=\"40\"/>\r\n"
              "<DSP mod=\"2\" tp=\"3\"/>\r\n"
              "<ADDR dhcp=\"kort0A0B0C\" ip=\"0.0.0.0\" pri=\"10.0.0.1\" rtime=\"1700003600\"/>\r\n"
              "</SYS>",
              FileText("SYSTEM.XML"));
    EXPECT_NE(0u, MonTfsStat("SYSTEM.XML")->flags & TFS_IPMOD);
}

TEST_F(SystemFileTest, ModesThatAreWrittenDifferentlyOrNotAtAll)
{
    g_Display.SetMode(DISPLAY_ERROR, 0);
    ASSERT_EQ(1, Write());
    EXPECT_NE(std::string::npos, FileText("SYSTEM.XML").find("<DSP mod=\"4\" tp=\"0\"/>"));
    // In the switch-selected test pattern nothing is written.
    const std::string sBefore = FileText("SYSTEM.XML");
    g_Display.SetMode(DIP_SWITCH_TEST_PATTERN, 0);
    g_ScheduleManager.SetScheduleTime(5);
    EXPECT_EQ(1, Write());
    EXPECT_EQ(sBefore, FileText("SYSTEM.XML"));
}

TEST_F(SystemFileTest, AShorterStateReplacesTheWholeFile)
{
    g_Enet.SetHostName(std::string(49, 'h').c_str());
    ASSERT_EQ(1, Write());
    g_Enet.SetHostName("h");
    ASSERT_EQ(1, Write());
    const std::string sText = FileText("SYSTEM.XML");
    EXPECT_EQ("</SYS>", sText.substr(sText.size() - 6));
    EXPECT_NE(std::string::npos, sText.find("dhcp=\"h\""));
}

TEST_F(SystemFileTest, OnlyModesThatCannotTrapTheSignComeBack)
{
    struct Case { int saved; uint8_t restored; };
    const Case kCases[] = {
        {NORMAL, BOOT},        {STANDBY, STANDBY}, {TEST_PATTERN, TEST_PATTERN}, {DEFRAG, BOOT},
        {BOOT, BOOT},          {RESET, BOOT},      {DIP_SWITCH_TEST_PATTERN, BOOT}, {FREEZE, FREEZE},
        {SWAP_SERIAL_PORTS, BOOT}, {DISPLAY_ERROR, BOOT}, {REBOOT, BOOT}, {PIXEL_TEST, BOOT}, {200, BOOT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.saved);
        g_Display.SetMode(NORMAL, 0);
        EXPECT_EQ(1, Read("<SYS>\r\n<DSP mod=\"" + std::to_string(c.saved) + "\" tp=\"5\"/>\r\n</SYS>"));
        EXPECT_EQ(c.restored, g_Display.GetMode());
        EXPECT_EQ(5, g_Display.GetSubmode());
    }
}

TEST_F(SystemFileTest, AttributesApplyWithTheValuesReadSoFar)
{
    // tp before mod: the mode of the DSP before (none at first: the boot screens).
    EXPECT_EQ(1, Read("<SYS><DSP tp=\"1\" mod=\"1\"/></SYS>"));
    EXPECT_EQ(BOOT, g_Display.GetMode());
    EXPECT_EQ(1, Read("<SYS><DSP mod=\"1\" tp=\"0\"/><DSP tp=\"2\" mod=\"7\"/></SYS>"));
    EXPECT_EQ(STANDBY, g_Display.GetMode());
    EXPECT_EQ(2, g_Display.GetSubmode());
    // DIM mod 0 val 40: manual at 40; val before mod takes the mode read so far.
    EXPECT_EQ(1, Read("<SYS><DIM mod=\"0\" val=\"40\"/></SYS>"));
    EXPECT_EQ(0, g_Peripheral.m_Light.GetMode());
    EXPECT_EQ(40, g_Peripheral.m_Light.GetSignBrightness());
    EXPECT_EQ(1, Read("<SYS><DIM mod=\"1\" val=\"0\"/></SYS>"));
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMode());
    EXPECT_EQ(1, Read("<SYS><DIM val=\"30\" mod=\"1\"/></SYS>"));
    EXPECT_EQ(0, g_Peripheral.m_Light.GetMode());
    EXPECT_EQ(30, g_Peripheral.m_Light.GetSignBrightness());
}

TEST_F(SystemFileTest, ReadsTheLeaseSettings)
{
    EXPECT_EQ(1, Read("<SYS><ADDR dhcp=\"" + std::string(60, 'n') +
                      "\" ip=\"192.168.1.20\" pri=\"192.168.1.1\" rtime=\"-1\"/></SYS>"));
    EXPECT_EQ("192.168.1.20", Dotted(g_Enet.GetRecordedAddress()));
    EXPECT_STREQ("192.168.1.1", g_Enet.GetDnsAddress(nullptr, 0));
    EXPECT_EQ(0xFFFFFFFFu, g_Enet.GetRenewTimeStamp());
    EXPECT_EQ(std::string(49, 'n'), g_Enet.GetRememberedHostName());
    // A malformed address changes nothing.
    EXPECT_EQ(1, Read("<SYS><ADDR ip=\"192.168.1\" pri=\"300.1.1.1\"/></SYS>"));
    EXPECT_EQ("192.168.1.20", Dotted(g_Enet.GetRecordedAddress()));
    EXPECT_STREQ("192.168.1.1", g_Enet.GetDnsAddress(nullptr, 0));
}

TEST_F(SystemFileTest, ARestartRestoresTheStateAndRunsTheScheduleAgain)
{
    const char* kName = "R&D <day>.J4S";
    PutFile(kName, "<SCH>\n<ENT><ALW/><STB/></ENT>\n</SCH>");
    ASSERT_EQ(1, g_ScheduleManager.RunSchedule(kName));
    g_ScheduleManager.SetScheduleTime(0x90000000u);   // beyond the board's signed long
    ASSERT_EQ(1, g_Peripheral.m_Light.SetMode(false, 55));
    g_Display.SetMode(FREEZE, 0);
    g_Enet.SetHostName("kortABCDEF");
    ASSERT_EQ(1, Write());
    EXPECT_NE(std::string::npos, FileText("SYSTEM.XML").find("tstamp=\"-1879048192\""));

    ResetState();   // the restart
    CSystemFile systemFile;
    ASSERT_EQ(1, systemFile.FromFile(nullptr));
    EXPECT_STREQ(kName, systemFile.GetScheduleName());
    EXPECT_TRUE(g_ScheduleManager.IsRunning());
    EXPECT_STREQ(kName, g_ScheduleManager.GetRunningSchedule());
    EXPECT_EQ(1, g_ScheduleManager.GetSize());
    EXPECT_EQ(0, g_Peripheral.m_Light.GetMode());
    EXPECT_EQ(55, g_Peripheral.m_Light.GetSignBrightness());
    EXPECT_EQ(FREEZE, g_Display.GetMode());
    EXPECT_STREQ("kortABCDEF", g_Enet.GetRememberedHostName());
    // Started again now: the schedule time is the clock's.
    EXPECT_EQ(g_Peripheral.m_Clock.GetGMTime(false), g_ScheduleManager.GetScheduleTime());
}

TEST_F(SystemFileTest, NamesThatStartNoScheduleFileReading)
{
    // No name: RunSchedule runs nothing, and the saved schedule time stays.
    EXPECT_EQ(1, Read("<SYS><SCH name=\"\" tstamp=\"77\"/></SYS>"));
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
    EXPECT_EQ(77u, g_ScheduleManager.GetScheduleTime());
    // A legacy schedule goes to the legacy runner, which runs nothing yet.
    PutFile("OLD.OSC", std::string(1280, '\0'));
    EXPECT_EQ(1, Read("<SYS><SCH name=\"OLD.OSC\" tstamp=\"1\"/></SYS>"));
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
    EXPECT_EQ(std::string(1280, '\0'), FileText("OLD.OSC"));
}

TEST_F(SystemFileTest, MissingUnreadableAndForeignFiles)
{
    PutFile("DAY.J4S", "<SCH>\n</SCH>");
    (void)g_Peripheral.m_Light.SetMode(false, 20);
    // Missing: logged and written from the state as it stands; no schedule starts.
    CSystemFile missing;
    EXPECT_EQ(0, missing.FromFile(nullptr));
    EXPECT_EQ(1, CountLogEntries(logcode::kMissingFile, "SYSTEM.XML"));
    EXPECT_NE(std::string::npos, FileText("SYSTEM.XML").find("<DIM mod=\"0\" val=\"20\"/>"));
    // Unreadable: logged and written again; the schedule it names does not start.
    EXPECT_EQ(0, Read("<SYS>\r\n<SCH name=\"DAY.J4S\" tstamp=\"1\"/>\r\n<DIM mod="));
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "SYSTEM.XML"));
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
    EXPECT_EQ("</SYS>", FileText("SYSTEM.XML").substr(FileText("SYSTEM.XML").size() - 6));
    // Another root: nothing changes, nothing starts, nothing is logged.
    std::vector<CLogLine> before;
    ASSERT_TRUE(ReadLogEntries(before));
    EXPECT_EQ(0, Read("<CFG><SCH name=\"DAY.J4S\"/><DSP mod=\"1\" tp=\"0\"/></CFG>"));
    EXPECT_FALSE(g_ScheduleManager.IsRunning());
    EXPECT_EQ(BOOT, g_Display.GetMode());
    std::vector<CLogLine> after;
    ASSERT_TRUE(ReadLogEntries(after));
    EXPECT_EQ(before.size(), after.size());
}
