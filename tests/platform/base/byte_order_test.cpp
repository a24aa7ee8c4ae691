// platform/base/byte_order.h: the same bytes on every host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/byte_order.h"

namespace {

// Both byte lists are in memory order, lowest address first.
struct Case { const char* name; uint32_t value; std::vector<uint8_t> be; std::vector<uint8_t> le; };
// Four different bytes make any swap visible, and the row with the top bit set would show a sign
// extension or a lost high byte.
const Case kCases[] = {
    {"zero", 0x00000000u, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
    {"byte order", 0x01020304u, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
    {"top bits", 0xFF00A55Au, {0xFF, 0x00, 0xA5, 0x5A}, {0x5A, 0xA5, 0x00, 0xFF}},
};

TEST(ByteOrder, ThirtyTwoBitFieldsRoundTripInBothOrders)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[4] = {};
        // One buffer serves both orders, so the little-endian write must replace all four bytes
        // left by the big-endian one.
        PutBe32(buf, c.value);
        EXPECT_EQ(c.be, std::vector<uint8_t>(buf, buf + 4));
        EXPECT_EQ(c.value, GetBe32(buf));
        PutLe32(buf, c.value);
        EXPECT_EQ(c.le, std::vector<uint8_t>(buf, buf + 4));
        EXPECT_EQ(c.value, GetLe32(buf));
    }
}

TEST(ByteOrder, SixteenBitFields)
{
    uint8_t buf[2] = {};
    // The two bytes differ and both have their top bit set, so a swap or a sign extension changes
    // the result.
    PutBe16(buf, 0xBEEF);
    EXPECT_EQ(0xBE, buf[0]);
    EXPECT_EQ(0xBEEF, GetBe16(buf));
    PutLe16(buf, 0xBEEF);
    EXPECT_EQ(0xEF, buf[0]);
    EXPECT_EQ(0xBEEF, GetLe16(buf));
}

// The big-endian run must really run big-endian: this shows which order the host has.
TEST(ByteOrder, HostOrderIsTheOneTheBuildTargets)
{
    const uint32_t nValue = 0x01020304u;
    uint8_t aBytes[4];
    // Copying the bytes shows the order in which the host stores the value; shifts would give the
    // same answer on every host.
    std::memcpy(aBytes, &nValue, sizeof aBytes);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    EXPECT_EQ(0x01, aBytes[0]) << "built big-endian";
#else
    EXPECT_EQ(0x04, aBytes[0]) << "built little-endian";
#endif
}

}  // namespace
