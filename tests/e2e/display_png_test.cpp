// What a person watching the running controller sees: j4sim --png FILE writes the sign image,
// read back here with libpng as a viewer would, and compared LED by LED with the same message
// shown by the display engine in process on the factory sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/png_leds.h"
#include "tests/display/sign_sim.h"
#include "tests/support/boot_screens.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kSignRows = 64, kSignColumns = 256;   // the factory configuration

int LitLeds(const SPngLeds& png)
{
    int nLit = 0;
    for (uint32_t nLed : png.m_aLeds)
        nLit += nLed != 0 ? 1 : 0;
    return nLit;
}

// Polls for a PNG that satisfies bDone for up to nMillis; returns the last one read.
template <typename F>
bool WaitForPng(const std::string& sPath, int nMillis, SPngLeds* pPng, F bDone)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    do {
        if (ReadPngLeds(sPath, pPng) && bDone(*pPng))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::vector<std::string> SimArguments(const std::string& sImage, const std::string& sPng)
{
    return {"--flash", sImage, "--png", sPng, "--uart1", "none", "--uart2", "none",
            "--port-offset", std::to_string(testports::PortOffset())};
}

TEST(DisplayPng, TheRunningProgramShowsTheSignAsAPng)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, SimArguments(dir.File("f.img"), dir.File("sign.png"))));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    SPngLeds png;
    ASSERT_TRUE(WaitForPng(dir.File("sign.png"), 10000, &png, [](const SPngLeds&) { return true; })) << sim.Output();
    EXPECT_EQ(kSignColumns, png.m_nColumns);
    EXPECT_EQ(kSignRows, png.m_nRows);
    EXPECT_EQ(0, LitLeds(png)) << "no message plays on a factory-new flash";
    EXPECT_EQ(nullptr, std::fopen(dir.File("sign.png.tmp").c_str(), "rb"));
}

void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData)
{
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", sName}, sOut, sData)) << sOut;
}

// Messages of the whole sign and of a window in its top left quarter (the last rows and columns
// of the sign stay dark): the LEDs must be exactly those of the in-process display, so a column
// doubled, a row skipped or a pixel's byte lost shows.
TEST(DisplayPng, AMessageInThePlaylistShowsInThePngExactlyAsTheLeds)
{
    const char* const kMessages[] = {
        "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n",
        "<MS><FR><WD h=\"32\" w=\"128\">HELLO World 123</WD></FR></MS>\r\n",
        "<MS type=\"RGB32K\"><FR bg=\"31\"><WD h=\"16\" w=\"64\" bg=\"31744\">gjpqy 0189</WD></FR></MS>\r\n",
    };
    for (const char* pMessage : kMessages) {
        SCOPED_TRACE(pMessage);
        const std::vector<uint32_t> expected = CSignSim::MessageLeds(pMessage);
        ASSERT_EQ(size_t(kSignRows * kSignColumns), expected.size()) << "the in-process display did not start";
        ASSERT_NE(0u, expected.size() - size_t(std::count(expected.begin(), expected.end(), 0u)));

        CTempDir dir;
        const std::string sImage = dir.File("f.img");
        std::string sOut;
        ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sOut)) << sOut;   // a factory-new flash
        FlashPut(sImage, "HELLO.J4M", pMessage);
        FlashPut(sImage, "PLAYLIST.XML",
                 "<PL>\r\n<ENT name=\"HELLO.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"1\" "
                 "rot=\"0\" exp=\"0\"/>\r\n</PL>");
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, SimArguments(sImage, dir.File("sign.png"))));
        ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
        ASSERT_TRUE(WaitForBootScreensToEnd(sim)) << sim.Output();
        SPngLeds png;
        EXPECT_TRUE(WaitForPng(dir.File("sign.png"), 10000, &png,
                               [&](const SPngLeds& p) { return p.m_aLeds == expected; }))
            << "expected:\n" << LedArt(expected, kSignColumns) << "shown:\n" << LedArt(png.m_aLeds, kSignColumns);
    }
}

TEST(DisplayPng, AnUnwritablePathIsSaidOnceAndTheProgramRuns)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, SimArguments(dir.File("f.img"), dir.File("no-such-dir/sign.png"))));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    EXPECT_TRUE(sim.WaitForOutput("j4sim: cannot write the sign image to", 10000)) << sim.Output();
    sim.Write("ls\r");
    EXPECT_TRUE(sim.WaitForOutput("QN40112.RBF", 5000)) << sim.Output();
}

}  // namespace
