// tests/display/display_timed_output_test.cpp: the display's part in the timed outputs, in
// process: the controller display on the host RTOS in virtual time plays a message whose output
// element asks for a port of an output node on the simulated CAN bus; the node's outputs follow,
// checked every frame rate / 10 frame ticks (a tenth of a second), and the next message's load
// switches them off at the following check.
#include <gtest/gtest.h>

#include <cstdint>

#include "peripherals/IOManager.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_output_node.h"
#include "tests/display/sign_sim.h"

namespace {

constexpr uint32_t kNode = 0x42301;
constexpr uint8_t kPort = 7;
const COutputNodeModel::Mask kOn = {0x01, 0, 0, 0, 0};
const COutputNodeModel::Mask kOff = {};

TEST(DisplayTimedOutputs, AMessagesOutputElementSwitchesTheNodeWhileTheMessageIsShown)
{
    static uint8_t s_aCanWorkArea[256];
    const uint8_t nConfiguredRate = g_Display.GetFrameRate();
    for (uint8_t nRate : {uint8_t(120), uint8_t(30)}) {
        SCOPED_TRACE(testing::Message() << "frame rate " << int(nRate));
        COutputNodeModel node(kNode);   // outlives the kernel the sign runs
        CSignSim sim;
        ASSERT_TRUE(sim.Ready());
        // Half a second on, half a second off, while a frame of one second's hold is shown; then
        // a message without output element.
        ASSERT_TRUE(CSignSim::Put("OUT.J4M", "<MS><OUT port=\"7\" on=\"0.5\" off=\"0.5\"/><FR ht=\"1\"><WD h=\"8\" "
                                             "w=\"8\"/></FR></MS>\r\n"));
        ASSERT_TRUE(CSignSim::Put("NEXT.J4M", "<MS><FR ht=\"100\"><WD h=\"8\" w=\"8\"/></FR></MS>\r\n"));
        ASSERT_TRUE(CSignSim::Append("OUT.J4M"));
        ASSERT_TRUE(CSignSim::Append("NEXT.J4M"));
        CIOPort port;
        port.m_nPort = kPort;
        port.m_nCanId = kNode;
        port.m_aMask[0] = kOn[0];
        g_Peripheral.m_IOManager.AddEntry(&port);
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, s_aCanWorkArea));
        ASSERT_EQ(1, CanBusAttach(&node));
        g_Display.SetFrameRate(nRate);
        ASSERT_EQ(1, sim.Start(SSignGeometry()));
        const int nPassesPerCheck = g_Display.GetFrameRate() / 10;
        ASSERT_GT(nPassesPerCheck, 1);
        EXPECT_EQ(uint32_t(nPassesPerCheck), g_Peripheral.m_IOManager.GetPassesPerCheck());

        CSignSim::FrameTicks(1);   // the load takes the request
        EXPECT_TRUE(node.Masks().empty());
        CSignSim::FrameTicks(1);   // the check that follows the load switches the port on
        ASSERT_EQ(1u, node.Masks().size());
        EXPECT_EQ(kOn, node.LastMask());
        CSignSim::FrameTicks(5 * nPassesPerCheck - 1);
        EXPECT_EQ(1u, node.Masks().size());   // on for five checks
        CSignSim::FrameTicks(1);
        ASSERT_EQ(2u, node.Masks().size());
        EXPECT_EQ(kOff, node.LastMask());
        CSignSim::FrameTicks(5 * nPassesPerCheck);
        ASSERT_EQ(3u, node.Masks().size());
        EXPECT_EQ(kOn, node.LastMask());

        // The frame's hold ends and the next message loads: the port, on, goes off at the
        // following check, long before its on time is over.
        TxHostAdvance(100);
        EXPECT_STREQ("NEXT.J4M", g_Display.GetCurrentName());
        EXPECT_EQ(3u, node.Masks().size());
        CSignSim::FrameTicks(1);
        ASSERT_EQ(4u, node.Masks().size());
        EXPECT_EQ(kOff, node.LastMask());
        CSignSim::FrameTicks(10 * nPassesPerCheck);
        EXPECT_EQ(4u, node.Masks().size());   // the next message asks for nothing

        sim.Stop();
        CanBusReset();
    }
    g_Display.SetFrameRate(nConfiguredRate);
}

}  // namespace
