// tests/display/display_depth_test.cpp: a sign configured with a colour depth the renderer has
// no tables for starts with one code-11 log entry naming the depth, not a silently dark sign;
// the depths it draws start without one.
#include <gtest/gtest.h>

#include <string>

#include "tests/display/sign_sim.h"
#include "tests/support/log_reader.h"

namespace {

TEST(DisplayDepth, AnUndrawableDepthIsLoggedOnceAtStartUp)
{
    struct Case {
        uint8_t m_nBits;
        int m_nEntries;
    };
    const Case kCases[] = {{16, 1}, {4, 1}, {15, 0}, {8, 0}, {3, 0}, {24, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.m_nBits));
        CSignSim sim;
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(CSignSim::Put("QN40112.RBF", StandInLogic("QN40112.RBF", 6, 0, 120, c.m_nBits)));
        SSignGeometry sign;
        sign.m_nRows = 8;
        sign.m_nColumns = 16;
        sign.m_nBitsPerPixel = c.m_nBits;
        (void)sim.Start(sign);
        CSignSim::FrameTicks(2);
        const std::string sText = "DISPLAY DEPTH " + std::to_string(c.m_nBits) + " CANNOT BE DRAWN";
        EXPECT_EQ(c.m_nEntries, CountLogEntries(logcode::kResourceError, sText));
        sim.Stop();
        BoardReset();
    }
}

}  // namespace
