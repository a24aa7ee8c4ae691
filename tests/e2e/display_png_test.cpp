// What a person watching the running controller sees: j4sim --png FILE writes the sign image,
// read back here with libpng as a viewer would.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr int kCell = 5;                // PNG pixels a side of one LED
constexpr int kSignRows = 64, kSignColumns = 256;   // the factory configuration

struct SPng {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<png_byte> m_aRgb;
    // How many LEDs are lit (the middle of each LED's dot is not black).
    int LitLeds(void) const
    {
        int nLit = 0;
        for (int r = 0; r < m_nHeight / kCell; ++r)
            for (int c = 0; c < m_nWidth / kCell; ++c) {
                const png_byte* p = &m_aRgb[size_t(((r * kCell + 1) * m_nWidth + c * kCell + 1) * 3)];
                nLit += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
            }
        return nLit;
    }
};

// Reads the PNG at sPath; false when there is none or it does not decode.
bool ReadPng(const std::string& sPath, SPng* pPng)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, sPath.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    pPng->m_aRgb.resize(PNG_IMAGE_SIZE(image));
    pPng->m_nWidth = int(image.width);
    pPng->m_nHeight = int(image.height);
    return png_image_finish_read(&image, nullptr, pPng->m_aRgb.data(), 0, nullptr) != 0;
}

// Polls for a PNG that satisfies bDone for up to nMillis; returns the last one read.
template <typename F>
bool WaitForPng(const std::string& sPath, int nMillis, SPng* pPng, F bDone)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    do {
        if (ReadPng(sPath, pPng) && bDone(*pPng))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(DisplayPng, TheRunningProgramShowsTheSignAsAPng)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img"), "--png", dir.File("sign.png"), "--uart1", "none",
                                 "--uart2", "none", "--port-offset", "24000"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    SPng png;
    ASSERT_TRUE(WaitForPng(dir.File("sign.png"), 10000, &png, [](const SPng&) { return true; })) << sim.Output();
    EXPECT_EQ(kSignColumns * kCell, png.m_nWidth);
    EXPECT_EQ(kSignRows * kCell, png.m_nHeight);
    EXPECT_EQ(0, png.LitLeds()) << "no message plays on a factory-new flash";
    EXPECT_EQ(nullptr, std::fopen(dir.File("sign.png.tmp").c_str(), "rb"));
}

void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData)
{
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", sName}, sOut, sData)) << sOut;
}

TEST(DisplayPng, AMessageInThePlaylistShowsInThePng)
{
    CTempDir dir;
    const std::string sImage = dir.File("f.img");
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sOut)) << sOut;   // a factory-new flash
    FlashPut(sImage, "HELLO.J4M", "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n");
    FlashPut(sImage, "PLAYLIST.XML",
             "<PL>\r\n<ENT name=\"HELLO.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"1\" "
             "rot=\"0\" exp=\"0\"/>\r\n</PL>");
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", sImage, "--png", dir.File("sign.png"), "--uart1", "none", "--uart2",
                                 "none", "--port-offset", "24200"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    SPng png;
    EXPECT_TRUE(WaitForPng(dir.File("sign.png"), 10000, &png, [](const SPng& p) { return p.LitLeds() > 0; }))
        << "the message never showed";
    EXPECT_EQ(kSignColumns * kCell, png.m_nWidth);
}

TEST(DisplayPng, AnUnwritablePathIsSaidOnceAndTheProgramRuns)
{
    CTempDir dir;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--flash", dir.File("f.img"), "--png", dir.File("no-such-dir/sign.png"), "--uart1",
                                 "none", "--uart2", "none", "--port-offset", "24100"}));
    ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
    EXPECT_TRUE(sim.WaitForOutput("j4sim: cannot write the sign image to", 10000)) << sim.Output();
    sim.Write("ls\r");
    EXPECT_TRUE(sim.WaitForOutput("QN40112.RBF", 5000)) << sim.Output();
}

}  // namespace
