// The running program with nodes on its CAN bus, as a person starts it: j4sim --can light=RAW
// --can temperature=CELSIUS with a message playing. The sign's PNG shows the LEDs as dim as the
// light node's level makes them, the Z40 status record carries the temperature node's reading,
// and every --can form that is not one of the node forms is refused with one line and exit 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/png_leds.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
#include "tests/support/z40_client.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr uint16_t kZ40Port = 3001;
constexpr size_t kStatusTemperature = 39;   // the record's temperature, degrees F, 16 bits little-endian
constexpr int kReadingMillis = 30000;       // the nodes are first read 5 s after the start
constexpr int kRetryMillis = 250;

using Clock = std::chrono::steady_clock;

void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData)
{
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", sName}, sOut, sData)) << sOut;
}

uint32_t MaxChannel(uint32_t nLed) { return std::max({nLed >> 16 & 0xFF, nLed >> 8 & 0xFF, nLed & 0xFF}); }

struct SLight {
    int m_nLit = 0;          // LEDs not black
    uint32_t m_nMax = 0;     // the brightest channel of any LED
    uint64_t m_nSum = 0;     // every channel of every LED
};
SLight LightOf(const SPngLeds& png)
{
    SLight light;
    for (uint32_t nLed : png.m_aLeds) {
        light.m_nLit += nLed != 0 ? 1 : 0;
        light.m_nMax = std::max(light.m_nMax, MaxChannel(nLed));
        light.m_nSum += (nLed >> 16 & 0xFF) + (nLed >> 8 & 0xFF) + (nLed & 0xFF);
    }
    return light;
}

// j4sim on a fresh flash whose playlist plays one message, with the given --can nodes, and a
// Z40 client on its TCP port.
class CSignWithNodes {
public:
    void Boot(const std::vector<std::string>& aNodes)
    {
        const std::string sImage = m_dir.File("f.img");
        std::string sOut;
        ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "ls"}, sOut)) << sOut;   // a factory-new flash
        FlashPut(sImage, "HELLO.J4M", "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n");
        FlashPut(sImage, "PLAYLIST.XML",
                 "<PL>\r\n<ENT name=\"HELLO.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"1\" "
                 "rot=\"0\" exp=\"0\"/>\r\n</PL>");
        std::vector<std::string> aArgs = {"--flash", sImage, "--png", Png(), "--uart1", "none", "--uart2", "none",
                                          "--port-offset", std::to_string(testports::PortOffset())};
        for (const std::string& sNode : aNodes)
            aArgs.insert(aArgs.end(), {"--can", sNode});
        ASSERT_TRUE(m_sim.Start(kSim, aArgs));
        ASSERT_TRUE(m_sim.WaitForOutput(kBootLine)) << m_sim.Output();
        const int nFd = z40client::ConnectTcp(uint16_t(kZ40Port + testports::PortOffset()));
        ASSERT_GE(nFd, 0);
        m_pChannel = std::make_unique<z40client::CFdChannel>(nFd);
        m_pClient = std::make_unique<z40client::CClient>(*m_pChannel);
        m_pClient->SetTimeout(500);
        bool bLinked = false;
        for (int i = 0; i < 10 && !bLinked; ++i)
            bLinked = m_pClient->LinkQuery();
        ASSERT_TRUE(bLinked);
    }

    // Asks for the status record until its temperature reads nFahrenheit; returns the last read.
    int WaitForStatusTemperature(int nFahrenheit)
    {
        int nShown = INT32_MIN;
        const auto end = Clock::now() + std::chrono::milliseconds(kReadingMillis);
        while (Clock::now() < end) {
            z40client::Bytes record;
            if (m_pClient->Status(record) && record.size() > kStatusTemperature + 1) {
                nShown = int16_t(record[kStatusTemperature] | record[kStatusTemperature + 1] << 8);
                if (nShown == nFahrenheit)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMillis));
        }
        return nShown;
    }

    // Reads the PNG until a lit sign no brighter than nPercent of full drive shows; returns the
    // last one read.
    SPngLeds WaitForDimmedSign(uint32_t nPercent)
    {
        const uint32_t nLimit = (255 * nPercent + 99) / 100;
        SPngLeds png;
        const auto end = Clock::now() + std::chrono::milliseconds(kReadingMillis);
        while (Clock::now() < end) {
            if (ReadPngLeds(Png(), &png)) {
                const SLight light = LightOf(png);
                if (light.m_nLit > 0 && light.m_nMax <= nLimit)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMillis));
        }
        return png;
    }

    std::string Output() const { return m_sim.Output(); }

private:
    std::string Png() const { return m_dir.File("sign.png"); }

    CTempDir m_dir;
    CSimProcess m_sim;
    std::unique_ptr<z40client::CFdChannel> m_pChannel;
    std::unique_ptr<z40client::CClient> m_pClient;
};

}  // namespace

// A raw light value of 4 per percent below 400: 40 gives 10 %, 200 gives 50 %. The first sign
// has every other kind of node on its bus too.
TEST(CanNodes, TheSignDimsWithTheLightNodeAndReportsTheTemperatureNode)
{
    struct Case {
        const char* name;
        std::vector<std::string> nodes;
        uint32_t percent;
        int fahrenheit;
    };
    const Case kCases[] = {
        {"dark, warm, every node",
         {"light=40", "temperature=30", "humidity=45.5", "gps", "diagnostics=5.0", "outputs", "outputs=0x42605"},
         10, 86},
        {"brighter, below zero", {"light=200", "temperature=-5"}, 50, 23},
    };
    std::vector<SLight> aShown;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CSignWithNodes sign;
        sign.Boot(c.nodes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << sign.Output();
        EXPECT_EQ(c.fahrenheit, sign.WaitForStatusTemperature(c.fahrenheit)) << sign.Output();
        const SLight light = LightOf(sign.WaitForDimmedSign(c.percent));
        EXPECT_GT(light.m_nLit, 0) << "the message plays";
        EXPECT_LE(light.m_nMax, (255 * c.percent + 99) / 100) << sign.Output();
        aShown.push_back(light);
    }
    ASSERT_EQ(2u, aShown.size());
    EXPECT_EQ(aShown[0].m_nLit, aShown[1].m_nLit) << "the same LEDs are lit, only dimmer";
    EXPECT_LT(aShown[0].m_nSum, aShown[1].m_nSum) << "a lower light level shows a dimmer sign";
}

TEST(CanNodes, AFormThatIsNoNodeIsOneErrorLineAndExitTwo)
{
    const std::vector<std::vector<std::string>> kCases = {
        {"--can"},
        {"--can", "bogus"},
        {"--can", "light"},
        {"--can", "light="},
        {"--can", "light=65536"},
        {"--can", "light=-1"},
        {"--can", "light=12x"},
        {"--can", "temperature=128"},
        {"--can", "temperature=-129"},
        {"--can", "temperature=20.5"},
        {"--can", "humidity=101"},
        {"--can", "humidity=50.10"},
        {"--can", "humidity=50."},
        {"--can", "gps=1"},
        {"--can", "diagnostics=25.6"},
        {"--can", "diagnostics=5.05"},
        {"--can", "outputs="},
        {"--can", "outputs=0x100000"},
        {"--can", "outputs=0x42681"},   // the reply bit: the node's replies would come from itself
        {"--can", "outputs=zz"},
        {"--can", "light=1", "--can", "light=2"},
        {"--can", "light=1", "--can", "outputs=42002"},
        {"--can", "diagnostics=5.0", "--can", "outputs=0x42B02"},   // the second face's identifier
    };
    CTempDir dir;
    for (const std::vector<std::string>& aCan : kCases) {
        std::vector<std::string> aArgs = {"--flash", dir.File("f.img")};
        aArgs.insert(aArgs.end(), aCan.begin(), aCan.end());
        SCOPED_TRACE(aCan.back());
        std::string sOut;
        EXPECT_EQ(2, RunProgram(kSim, aArgs, sOut)) << sOut;
        EXPECT_EQ(0u, sOut.rfind("j4sim: --can", 0)) << sOut;
        EXPECT_EQ(1, std::count(sOut.begin(), sOut.end(), '\n')) << sOut;
    }
}

// Each range's first and last value is taken. The forms are parsed ahead of --help, which ends
// the program before it boots.
TEST(CanNodes, TheFormsAtTheEndsOfTheirRangesAreTaken)
{
    const std::vector<std::vector<std::string>> kCases = {
        {"light=0", "temperature=-128", "humidity=0", "diagnostics=0.0", "outputs=0"},
        {"light=65535", "temperature=127", "humidity=100.9", "diagnostics=25.5", "outputs=0xFFF7F"},
    };
    CTempDir dir;
    for (const std::vector<std::string>& aNodes : kCases) {
        SCOPED_TRACE(aNodes[0]);
        std::vector<std::string> aArgs = {"--flash", dir.File("f.img")};
        for (const std::string& sNode : aNodes)
            aArgs.insert(aArgs.end(), {"--can", sNode});
        aArgs.push_back("--help");
        std::string sOut;
        EXPECT_EQ(0, RunProgram(kSim, aArgs, sOut)) << sOut;
        EXPECT_NE(std::string::npos, sOut.find("--can NODE[=VALUE]")) << sOut;
    }
}
