// A sign showing the time, as a person watching j4sim --png sees it: the real-time clock starts
// where --clock puts it and, on virtual time, the minutes of a time field move on while the rest
// of the text stays; and a --clock that names no time is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/png_leds.h"
#include "tests/display/sign_sim.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";

// The column runs of lit LEDs: one run a character when the characters stand apart.
std::vector<std::pair<int, int>> LitColumnRuns(const SPngLeds& png)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < png.m_nColumns; ++x) {
        bool bLit = false;
        for (int y = 0; y < png.m_nRows && !bLit; ++y)
            bLit = png.m_aLeds[size_t(y * png.m_nColumns + x)] != 0;
        if (!bLit)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The columns where two images of the same size differ.
std::vector<int> ChangedColumns(const SPngLeds& a, const SPngLeds& b)
{
    std::vector<int> columns;
    for (int x = 0; x < a.m_nColumns; ++x)
        for (int y = 0; y < a.m_nRows; ++y)
            if (a.m_aLeds[size_t(y * a.m_nColumns + x)] != b.m_aLeds[size_t(y * b.m_nColumns + x)]) {
                columns.push_back(x);
                break;
            }
    return columns;
}

void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData)
{
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", sName}, sOut, sData)) << sOut;
}

// The message whose plain text is the time 10:MM.
std::string TextMessage(int nMinute)
{
    return "<MS><FR><WD h=\"64\" w=\"256\">10:" + std::to_string(nMinute) + "</WD></FR></MS>\r\n";
}

TEST(DisplayClock, TheMinutesOfATimeFieldMoveOnWhileTheHoursStay)
{
    CTempDir dir;
    const std::string sImage = dir.File("f.img"), sPng = dir.File("sign.png");
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sOut)) << sOut;   // a factory-new flash
    FlashPut(sImage, "CLOCK.J4M", "<MS><FR><WD h=\"64\" w=\"256\"><TIME fmt=\"%H:%M\"/></WD></FR></MS>\r\n");
    FlashPut(sImage, "PLAYLIST.XML",
             "<PL>\r\n<ENT name=\"CLOCK.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"1\" rot=\"0\" "
             "exp=\"0\"/>\r\n</PL>");
    CSimProcess sim;
    // Ten past ten leaves fifty minutes before the hour's digits change.
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--png", sPng, "--uart1", "none", "--uart2", "none",
                                 "--port-offset", std::to_string(testports::PortOffset()), "--time", "virtual",
                                 "--clock", "2026-05-01 10:10:30"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();

    // "10:MM": five characters, the boot screens show more. Two images of the clock in a row show
    // two times of the same hour.
    std::vector<SPngLeds> clocks;
    SPngLeds png;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (clocks.size() < 2 && std::chrono::steady_clock::now() < end) {
        if (ReadPngLeds(sPng, &png) && LitColumnRuns(png).size() == 5 &&
            (clocks.empty() || png.m_aLeds != clocks.back().m_aLeds))
            clocks.push_back(png);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(2u, clocks.size()) << "the clock did not show twice\n"
                                 << LedArt(png.m_aLeds, png.m_nColumns) << sim.Output();
    const std::vector<std::pair<int, int>> runs = LitColumnRuns(clocks[0]);
    const std::vector<int> changed = ChangedColumns(clocks[0], clocks[1]);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), runs[3].first) << "only the minutes change\n"
                                              << LedArt(clocks[0].m_aLeds, clocks[0].m_nColumns) << "then\n"
                                              << LedArt(clocks[1].m_aLeds, clocks[1].m_nColumns);
    // Each image is the plain text of its time, the clock counting from --clock.
    int nMinute = 10;
    while (nMinute < 59 && CSignSim::MessageLeds(TextMessage(nMinute)) != clocks[0].m_aLeds)
        ++nMinute;
    ASSERT_LT(nMinute, 59) << "not a time from 10:10 to 10:58\n" << LedArt(clocks[0].m_aLeds, clocks[0].m_nColumns);
    // Virtual time runs ahead of the PNG's writes, which follow the host's clock: under load
    // the next image may be more than a minute on, never back nor past the hour.
    int nNext = nMinute + 1;
    while (nNext < 60 && CSignSim::MessageLeds(TextMessage(nNext)) != clocks[1].m_aLeds)
        ++nNext;
    EXPECT_LT(nNext, 60) << "not a later time of the same hour than 10:" << nMinute << "\n"
                         << LedArt(clocks[1].m_aLeds, clocks[1].m_nColumns);
}

TEST(DisplayClock, AClockThatNamesNoTimeIsRefused)
{
    for (const char* pClock : {"2026-02-29 10:00:00", "2026-05-01 24:00:00", "2026-05-01", "2026-05-01 10:00:00x",
                               "1969-12-31 23:59:59", "2106-02-07 06:28:16", "2026-5-1 10:00:00"}) {
        SCOPED_TRACE(pClock);
        std::string sOut;
        EXPECT_EQ(2, RunProgram(kSim, {"--clock", pClock}, sOut));
        EXPECT_NE(std::string::npos, sOut.find("--clock takes")) << sOut;
    }
}

}  // namespace
