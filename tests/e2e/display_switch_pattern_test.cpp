// The address switch at 0 puts the running program's sign into its test pattern: j4sim --switch 0
// --png FILE shows the cycle of patterns from its first one, every even column lit in one colour
// of the factory sign's colour list, and the cycle moves on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/png_leds.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"

namespace {

const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kWaitMillis = 20000;
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF};   // the RGB32K list

// Polls for a PNG whose LEDs satisfy bDone; false after kWaitMillis.
template <typename F>
bool WaitForPng(const std::string& sPath, SPngLeds* pPng, F bDone)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    do {
        if (ReadPngLeds(sPath, pPng) && bDone(*pPng))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool AnyLit(const SPngLeds& png)
{
    for (uint32_t nLed : png.m_aLeds)
        if (nLed != 0)
            return true;
    return false;
}

// Every column of the parity lit in nColour, the others dark.
bool ColumnsLit(const SPngLeds& png, int nParity, uint32_t nColour)
{
    for (int y = 0; y < png.m_nRows; ++y)
        for (int x = 0; x < png.m_nColumns; ++x)
            if (png.m_aLeds[size_t(y * png.m_nColumns + x)] != (x % 2 == nParity ? nColour : 0))
                return false;
    return true;
}

TEST(DisplaySwitchPattern, SwitchZeroShowsTheTestPatternCycle)
{
    CTempDir dir;
    CSimProcess sim;
    const std::string sPng = dir.File("sign.png");
    ASSERT_TRUE(sim.Start(J4SIM_PATH, {"--flash", dir.File("f.img"), "--switch", "0", "--png", sPng, "--uart1",
                                       "none", "--uart2", "none", "--port-offset",
                                       std::to_string(testports::PortOffset())}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    SPngLeds first;
    ASSERT_TRUE(WaitForPng(sPng, &first, AnyLit)) << sim.Output();
    // The first patterns of the cycle: even columns, then odd ones, each colour in turn.
    auto isCyclePicture = [](const SPngLeds& png, int nParity) {
        for (uint32_t nColour : kColours)
            if (ColumnsLit(png, nParity, nColour))
                return true;
        return false;
    };
    EXPECT_TRUE(isCyclePicture(first, 0) || isCyclePicture(first, 1)) << "not a picture of the cycle";
    SPngLeds later;
    EXPECT_TRUE(WaitForPng(sPng, &later, [&](const SPngLeds& png) { return png.m_aLeds != first.m_aLeds; }))
        << "the cycle does not move on";
}

}  // namespace
