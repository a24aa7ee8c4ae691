// tests/display/display_heartbeat_test.cpp: the heartbeat pixel of an idle sign, on a scripted
// display on the simulated FPGA ticked on the test's thread: where it shows without sections,
// with one and with two sections, its second pixel while password authentication is on, its
// blinking with the heartbeat calls, and that it never shows over a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/display_fixture.h"
#include "tests/display/driver_fixture.h"

namespace {

constexpr int kRows = CScriptedDisplay::kRows, kColumns = CScriptedDisplay::kColumns;
constexpr int kCallsPerToggle = 3;   // Heartbeat calls, half a second apart

// The sign's art with the pixels at (x, y) lit.
std::vector<std::string> Lit(const std::vector<std::pair<int, int>>& pixels)
{
    std::vector<std::string> art(kRows, std::string(kColumns, '.'));
    for (const auto& [x, y] : pixels)
        art[size_t(y)][size_t(x)] = '#';
    return art;
}

class DisplayHeartbeatTest : public CDriverTest {
protected:
    void SetUp() override
    {
        CDriverTest::SetUp();
        PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0));
    }
    void TearDown() override
    {
        g_Enet.SetAuthentication(false);
        CDriverTest::TearDown();
    }
    // Sections added, the sign configured, mode NORMAL with nothing to play.
    void Configure(CScriptedDisplay& display, const std::vector<CStype>& sections)
    {
        for (const CStype& type : sections)
            ASSERT_EQ(1, display.m_StypeManager.AddEntry(&type));
        display.m_Driver.SetModuleID("QN40112.RBF-011");
        ASSERT_EQ(1, display.Configure(m_aStaging.data(), kRows, kColumns, 8, 100));
        ASSERT_EQ(sections.size(), display.m_StypeManager.GetCount());
        display.SetMode(NORMAL, 0);
    }
    static void Toggle(CScriptedDisplay& display)
    {
        for (int i = 0; i < kCallsPerToggle; ++i)
            display.Heartbeat();
    }
};

TEST_F(DisplayHeartbeatTest, ThePixelShowsAtTheBottomOfTheSectionsInTheRightColumn)
{
    struct Case {
        const char* name;
        std::vector<CStype> sections;
        bool bAuthentication;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case kCases[] = {
        {"no sections: the sign's last row", {}, false, {{15, 7}}},
        {"one section: its own last row", {Section(5, 16, 0, 0)}, false, {{15, 4}}},
        {"two sections: the second one's last row", {Section(8, 8, 0, 0), Section(3, 8, 8, 0)}, false, {{15, 2}}},
        {"authentication on: a second pixel", {}, true, {{14, 7}, {15, 7}}},
        {"authentication with one section", {Section(6, 16, 0, 0)}, true, {{14, 5}, {15, 5}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CScriptedDisplay display;
        Configure(display, c.sections);
        g_Enet.SetAuthentication(c.bAuthentication);
        Toggle(display);
        display.DisplayIt();
        EXPECT_EQ(Lit(c.pixels), display.OutputArt());
    }
}

TEST_F(DisplayHeartbeatTest, ThePixelBlinksWithTheHeartbeatState)
{
    CScriptedDisplay display;
    Configure(display, {});
    const std::vector<std::string> kOn = Lit({{15, 7}}), kOff = Lit({});
    display.DisplayIt();
    EXPECT_EQ(kOff, display.OutputArt()) << "the state starts off";
    for (int nToggle = 1; nToggle <= 4; ++nToggle) {
        SCOPED_TRACE(nToggle);
        display.Heartbeat();
        display.Heartbeat();
        display.DisplayIt();
        EXPECT_EQ(nToggle % 2 == 1 ? kOff : kOn, display.OutputArt()) << "two calls only count";
        display.Heartbeat();
        display.DisplayIt();
        EXPECT_EQ(nToggle % 2 == 1 ? kOn : kOff, display.OutputArt());
    }
}

TEST_F(DisplayHeartbeatTest, APlayingMessageHidesThePixel)
{
    CScriptedDisplay display;
    Configure(display, {});
    Toggle(display);
    display.m_Script = {"<MS><FR ht=\"0\"/></MS>\r\n"};   // a dark frame, composed again every tick
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        display.DisplayIt();
        EXPECT_NE(PHASE_LOAD, display.GetPhase());
        EXPECT_EQ(Lit({}), display.OutputArt());
    }
}

}  // namespace
