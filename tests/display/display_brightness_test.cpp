// tests/display/display_brightness_test.cpp: the sign brightness on the LEDs, in process: the
// controller display on the host RTOS in virtual time shows a message at the brightness the
// light object gives on every frame tick, and the simulated FPGA drives its LEDs at the
// brightness the driver wrote: full, dimmed by a manual level, and dark when thermal derating
// blanks the sign, at once, while frame memory still holds the last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/display/sign_sim.h"

namespace {

constexpr int kRows = 16, kColumns = 32;
constexpr uint32_t kRed = 0xFF0000;

class DisplayBrightnessTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The light is the program's own: leave it as the other tests expect it, cool and full.
        CLight& light = g_Peripheral.m_Light;
        while (light.IsDerating())
            light.CheckThreshold(0, 0);
        (void)light.SetMode(true, 0);
        BoardReset();   // and the FPGA unprogrammed: its logic's refresh code bounds the frame rate
    }
    static std::vector<uint32_t> Leds(uint32_t nColour) { return std::vector<uint32_t>(kRows * kColumns, nColour); }
    static uint8_t RegisterBrightness(void)
    {
        return uint8_t(BoardFpga().Register(fpga::kControl) & fpga::kControlBrightness);
    }
    static bool FrameMemoryLit(void)
    {
        const std::vector<uint8_t>& frame = BoardFpga().FrameMemory();
        return std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; });
    }
};

TEST_F(DisplayBrightnessTest, TheLedsAreAsBrightAsTheSignIsDriven)
{
    CSignSim sim;
    ASSERT_TRUE(sim.Ready());
    ASSERT_TRUE(CSignSim::Put("RED.J4M", "<MS type=\"RGB32K\"><FR bg=\"31744\" ht=\"100\"></FR></MS>\r\n"));
    ASSERT_TRUE(CSignSim::Append("RED.J4M"));
    ASSERT_EQ(1, sim.Start({kRows, kColumns, 15, "QN40112.RBF-011"}));
    CLight& light = g_Peripheral.m_Light;
    ASSERT_EQ(CLight::kMaxLevel, light.GetSignBrightness());

    CSignSim::FrameTicks(CSignSim::kSettleTicks);
    EXPECT_EQ(CLight::kMaxLevel, RegisterBrightness());
    EXPECT_EQ(Leds(kRed), LedColours(CSignSim::Shown()));

    struct Step { const char* name; uint8_t nManual; uint8_t nBrightness; uint32_t nLed; };
    const Step kSteps[] = {
        {"manual 50: half", 50, 50, 0x800000},
        {"manual 1: the dimmest", 1, 1, 0x030000},
        {"manual 100: full again", 100, 100, kRed},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(1, light.SetMode(false, step.nManual));
        CSignSim::FrameTicks(1);
        EXPECT_EQ(step.nBrightness, RegisterBrightness());
        EXPECT_EQ(Leds(step.nLed), LedColours(CSignSim::Shown()));
    }

    light.CheckThreshold(70, 20);   // too hot: blank
    ASSERT_EQ(0, light.GetSignBrightness());
    CSignSim::FrameTicks(1);        // the last frame goes out once more, at brightness 0
    EXPECT_EQ(0, RegisterBrightness());
    EXPECT_TRUE(FrameMemoryLit());
    EXPECT_EQ(Leds(0), LedColours(CSignSim::Shown()));
    CSignSim::FrameTicks(CSignSim::kSettleTicks);
    EXPECT_EQ(Leds(0), LedColours(CSignSim::Shown()));

    light.CheckThreshold(50, 50);   // cooler: the level climbs back from 0
    CSignSim::FrameTicks(1);
    EXPECT_EQ(1, RegisterBrightness());
}

}  // namespace
