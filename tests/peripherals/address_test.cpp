// tests/peripherals/address_test.cpp: mirrors peripherals/Address.cpp: the software address over
// the hardware switch, and the switch's special values, which a software address can never take.
#include <gtest/gtest.h>

#include "core/monlib.h"
#include "peripherals/Address.h"
#include "platform/board/board.h"
#include "platform/monitor/monitor.h"

namespace {

class AddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardReset();
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    }
    void TearDown() override
    {
        monConnect(nullptr, nullptr, nullptr);
        BoardReset();
    }
    CAddress m_Address;
};

}  // namespace

TEST_F(AddressTest, SoftwareAddressOverridesANonZeroSwitch)
{
    struct Case { const char* name; uint8_t software, sw; int address; };
    const Case kCases[] = {
        {"no software address", 0, 7, 7},
        {"switch 0 keeps its meaning", 5, 0, 0},
        {"software address over switch 7", 5, 7, 5},
        {"software address over switch 254", 5, 254, 5},
        {"switch 255 alone", 0, 255, 255},
        {"the highest software address", 253, 1, 253},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, m_Address.SetSoftwareAddress(c.software));
        BoardSetAddressSwitch(c.sw);
        EXPECT_EQ(c.address, m_Address.GetAddress());
        EXPECT_EQ(c.sw, m_Address.GetSwitch());
    }
}

// A peer that sets the software address remotely must not reach the switch's special values
// (254 wipes the flash at start-up, 255 turns the Z40 login off).
TEST_F(AddressTest, SpecialValuesAreRefusedAsSoftwareAddress)
{
    ASSERT_EQ(1, m_Address.SetSoftwareAddress(9));
    EXPECT_EQ(0, m_Address.SetSoftwareAddress(254));
    EXPECT_EQ(0, m_Address.SetSoftwareAddress(255));
    EXPECT_EQ(9, m_Address.GetSoftwareAddress());
    BoardSetAddressSwitch(3);
    EXPECT_EQ(9, m_Address.GetAddress());
    ASSERT_EQ(1, m_Address.SetSoftwareAddress(0));
    EXPECT_EQ(3, m_Address.GetAddress());
    EXPECT_EQ(1, m_Address.GetErtdAddress());
    m_Address.SetErtdAddress(200);
    EXPECT_EQ(200, m_Address.GetErtdAddress());
}
