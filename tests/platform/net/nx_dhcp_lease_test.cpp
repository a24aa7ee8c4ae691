// tests/platform/net/nx_dhcp_lease_test.cpp: mirrors the answer half of platform/net/nx_dhcp.cpp,
// apart from the client: the network's answer, each option of a lease into a buffer exactly at
// its length, one byte short and larger (nothing written past the room, nothing at all when
// refused), and the renewal wait at its bounds (a zero time, the largest wait that still counts
// in seconds, and the cap).
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/nx_dhcp.h"
#include "tests/platform/net/test_lease.h"

namespace {

constexpr ULONG kTicksPerSecond = 100;
constexpr ULONG kLongestWaitTicks = 0x7FFFFFFF;
constexpr uint8_t kUntouched = 0xEE;

class NxDhcpLeaseTest : public ::testing::Test {
protected:
    void TearDown() override { NxDhcpSetNetworkLease(nullptr); }
};

}  // namespace

TEST_F(NxDhcpLeaseTest, TheAnswerIsTheLeaseOnOfferOrNone)
{
    NxDhcpLease answer;
    NxDhcpSetNetworkLease(nullptr);
    EXPECT_FALSE(NxDhcpNetworkAnswer(&answer));
    const NxDhcpLease lease = nettest::TestLease(30, 60);
    NxDhcpSetNetworkLease(&lease);
    ASSERT_TRUE(NxDhcpNetworkAnswer(&answer));
    EXPECT_EQ(lease.m_nAddress, answer.m_nAddress);
    EXPECT_EQ(lease.m_nMask, answer.m_nMask);
    EXPECT_EQ(lease.m_aDns[1], answer.m_aDns[1]);
    EXPECT_EQ(60u, answer.m_nLeaseSeconds);
    EXPECT_FALSE(NxDhcpNetworkAnswer(nullptr));
}

TEST_F(NxDhcpLeaseTest, AnOptionIsWrittenOnlyWhenItFitsItsRoom)
{
    struct Case {
        const char* name;
        UINT option;
        UINT room;
        UINT status;
        UINT size;                    // the length afterwards: the option's, or the room when refused
        std::vector<uint8_t> bytes;   // what the room holds afterwards
    };
    const std::vector<uint8_t> kUntouched3(3, kUntouched), kUntouched7(7, kUntouched), kUntouched8(8, kUntouched);
    const Case kCases[] = {
        {"both servers, exactly their room", NX_DHCP_OPTION_DNS_SVR, 8, NX_SUCCESS, 8, {192, 168, 7, 2, 8, 8, 4, 4}},
        {"both servers, one byte short", NX_DHCP_OPTION_DNS_SVR, 7, NX_DHCP_PARSE_ERROR, 7, kUntouched7},
        {"renewal, more room than it needs", NX_DHCP_OPTION_RENEWAL, 5, NX_SUCCESS, 4, {0, 0, 0, 30, kUntouched}},
        {"renewal, one byte short", NX_DHCP_OPTION_RENEWAL, 3, NX_DHCP_PARSE_ERROR, 3, kUntouched3},
        {"lease time, exactly its room", NX_DHCP_OPTION_LEASE_TIME, 4, NX_SUCCESS, 4, {0, 0, 0, 60}},
        {"no room at all", NX_DHCP_OPTION_LEASE_TIME, 0, NX_DHCP_PARSE_ERROR, 0, {}},
        {"an option no lease has", 15, 8, NX_DHCP_PARSE_ERROR, 8, kUntouched8},
    };
    const NxDhcpLease lease = nettest::TestLease(30, 60);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> aRoom(c.room + 1, kUntouched);   // and one byte past the room
        UINT nSize = c.room;
        EXPECT_EQ(c.status, NxDhcpLeaseOption(lease, c.option, aRoom.data(), &nSize));
        EXPECT_EQ(c.size, nSize);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(aRoom.begin(), aRoom.end() - 1));
        EXPECT_EQ(kUntouched, aRoom.back());
    }
    UINT nSize = 4;
    uint8_t aByte[4];
    EXPECT_EQ(NX_PTR_ERROR, NxDhcpLeaseOption(lease, NX_DHCP_OPTION_RENEWAL, nullptr, &nSize));
    EXPECT_EQ(NX_PTR_ERROR, NxDhcpLeaseOption(lease, NX_DHCP_OPTION_RENEWAL, aByte, nullptr));
}

TEST_F(NxDhcpLeaseTest, TheRenewalWaitsAtLeastASecondAndAtMostTheLongestWait)
{
    constexpr ULONG kLongestSeconds = kLongestWaitTicks / kTicksPerSecond;   // still counted in seconds
    struct Case {
        const char* name;
        bool hasRenewal;
        ULONG renewal;
        ULONG lease;
        ULONG ticks;
    };
    const Case kCases[] = {
        {"T1", true, 30, 60, 30 * kTicksPerSecond},
        {"a zero T1 waits a second", true, 0, 60, kTicksPerSecond},
        {"without T1, half the lease", false, 30, 61, 30 * kTicksPerSecond},
        {"without T1, a one-second lease", false, 0, 1, kTicksPerSecond},
        {"the longest wait in seconds", true, kLongestSeconds, 0, kLongestSeconds * kTicksPerSecond},
        {"a second more is cut to the longest wait", true, kLongestSeconds + 1, 0, kLongestWaitTicks},
        {"the largest T1", true, 0xFFFFFFFF, 0, kLongestWaitTicks},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NxDhcpLease lease;
        lease.m_bHasRenewal = c.hasRenewal;
        lease.m_nRenewalSeconds = c.renewal;
        lease.m_nLeaseSeconds = c.lease;
        EXPECT_EQ(c.ticks, NxDhcpRenewalTicks(lease));
    }
}
