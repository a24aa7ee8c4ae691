// tests/platform/net/nx_dhcp_test.cpp: mirrors platform/net/nx_dhcp.cpp on virtual time: the
// simulated network's lease bound to the IP instance with the state changes in order, the
// options as the server sent them (big-endian), a network without a server and one that starts
// answering later, the renewal at T1 that takes a changed lease or gives a withdrawn one up, the
// calls refused in the wrong state, and the firmware's pool-area addition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/nx_dhcp.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/net/test_lease.h"
#include "tests/platform/rtos/kernel_fixture.h"

using rtos_test::CKernelTest;
using rtos_test::OnCpu;

namespace {

// Runs the DHCP client on virtual time against the lease that the simulated network has on offer.
// The fixture offers a lease before each test, and a body thread starts the client on the shared
// s_net and s_dhcp. The tests then swap or withdraw the lease, advance the ticks past a renewal or
// a retry, and check the address, the client's state and the logged state changes. Once the
// simulation runs, the test side goes through OnCpu to change the lease or read the address and
// state.
constexpr UINT kBodyPriority = 10;
constexpr ULONG kRenewalSeconds = 5;
constexpr ULONG kTicksPerSecond = 100;

nettest::CTestIp<8 * 1700> s_net;
NX_DHCP s_dhcp;

// Renewal after 5 seconds and a lease of 10, so T1 comes 500 ticks after binding, well before the
// lease ends.
NxDhcpLease TestLease(void) { return nettest::TestLease(kRenewalSeconds, 2 * kRenewalSeconds); }

// Each change becomes one word in the log, so a test can compare the whole sequence as a single
// string.
void OnStateChange(NX_DHCP*, UCHAR nState) { CKernelTest::Log("state:" + std::to_string(nState)); }

// The pool and an IP instance without an address, as a DHCP bring-up starts.
void CreateIp(void)
{
    s_net.Create(0, 0);
}

class NxDhcpTest : public CKernelTest {
protected:
    void SetUp() override
    {
        // Cleared here because the pool-area test expects the setter to raise it to 1.
        byDHCPClear = 0;
        const NxDhcpLease lease = TestLease();
        NxDhcpSetNetworkLease(&lease);
    }
    void TearDown() override
    {
        CKernelTest::TearDown();
        NxDhcpSetNetworkLease(nullptr);
    }
    // The IP instance without an address and a created client with the state log, then fnBody.
    void StartClient(std::function<void()> fnBody)
    {
        // The notification is registered before any body can start the client, so the log holds
        // the very first change.
        Start({{kBodyPriority, std::move(fnBody)}}, rtos_test::EMode::Manual, [] {
            CreateIp();
            ASSERT_EQ(NX_SUCCESS, nx_dhcp_create(&s_dhcp, &s_net.m_Ip, "kortaabbcc"));
            ASSERT_EQ(NX_SUCCESS, nx_dhcp_state_change_notify(&s_dhcp, &OnStateChange));
        });
    }
    static ULONG Address(void)
    {
        ULONG nAddress = 0;
        // The value is read on the CPU and handed back through the captured local.
        OnCpu([&nAddress] { nAddress = s_net.m_Ip.nx_ip_address; });
        return nAddress;
    }
    static UCHAR State(void)
    {
        UCHAR nState = 0;
        OnCpu([&nState] { nState = s_dhcp.nx_dhcp_state; });
        return nState;
    }
};

}  // namespace

TEST_F(NxDhcpTest, StartBindsTheNetworksLeaseToTheInstance)
{
    StartClient([] {
        EXPECT_STREQ("kortaabbcc", s_dhcp.nx_dhcp_name);
        ASSERT_EQ(NX_SUCCESS, nx_dhcp_start(&s_dhcp));
        ULONG nActual = 0;
        ASSERT_EQ(NX_SUCCESS, nx_ip_status_check(&s_net.m_Ip, NX_IP_ADDRESS_RESOLVED, &nActual, 100));
        EXPECT_EQ(IP_ADDRESS(192, 168, 7, 20), s_net.m_Ip.nx_ip_address);
        EXPECT_EQ(IP_ADDRESS(255, 255, 255, 0), s_net.m_Ip.nx_ip_network_mask);
        EXPECT_EQ(IP_ADDRESS(192, 168, 7, 1), s_net.m_Ip.nx_ip_gateway_address);
        EXPECT_EQ(NX_DHCP_STATE_BOUND, s_dhcp.nx_dhcp_state);
        // A second start is refused and adds no state change, as the log below shows.
        EXPECT_EQ(NX_DHCP_ALREADY_STARTED, nx_dhcp_start(&s_dhcp));
    });
    ASSERT_TRUE(WaitForAll());
    // The last entry, 5, is the bound state checked above.
    EXPECT_EQ("state:3 state:4 state:5", LogText());
}

TEST_F(NxDhcpTest, OptionsComeAsTheServerSentThem)
{
    struct Case {
        const char* name;
        UINT option;
        UINT room;
        bool twoServers;
        bool hasRenewal;
        UINT status;
        std::vector<uint8_t> bytes;
    };
    // Two servers take 8 bytes. With room for 7 the option is refused as a whole instead of being
    // cut to the first server.
    const Case kCases[] = {
        {"both DNS servers", NX_DHCP_OPTION_DNS_SVR, 8, true, true, NX_SUCCESS, {192, 168, 7, 2, 8, 8, 4, 4}},
        {"one DNS server", NX_DHCP_OPTION_DNS_SVR, 8, false, true, NX_SUCCESS, {192, 168, 7, 2}},
        {"no room for both", NX_DHCP_OPTION_DNS_SVR, 7, true, true, NX_DHCP_PARSE_ERROR, {}},
        {"renewal time", NX_DHCP_OPTION_RENEWAL, 4, true, true, NX_SUCCESS, {0, 0, 0, kRenewalSeconds}},
        {"no renewal option", NX_DHCP_OPTION_RENEWAL, 4, true, false, NX_DHCP_PARSE_ERROR, {}},
        {"lease time", NX_DHCP_OPTION_LEASE_TIME, 4, true, true, NX_SUCCESS, {0, 0, 0, 2 * kRenewalSeconds}},
        {"an option the lease lacks", 15, 64, true, true, NX_DHCP_PARSE_ERROR, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NxDhcpLease lease = TestLease();
        // A zero second entry means the lease has one server, so the option shrinks to 4 bytes.
        if (!c.twoServers)
            lease.m_aDns[1] = 0;
        lease.m_bHasRenewal = c.hasRenewal;
        NxDhcpSetNetworkLease(&lease);
        // The body holds c by reference, which is fine because WaitForAll ends it before the loop
        // moves on.
        StartClient([&c] {
            uint8_t aBytes[64] = {};
            UINT nSize = c.room;
            // The same nSize goes into the second call, so this refused call must leave it at the
            // room given.
            EXPECT_EQ(NX_DHCP_NOT_BOUND, nx_dhcp_user_option_retrieve(&s_dhcp, c.option, aBytes, &nSize));
            ASSERT_EQ(NX_SUCCESS, nx_dhcp_start(&s_dhcp));
            ULONG nActual = 0;
            ASSERT_EQ(NX_SUCCESS, nx_ip_status_check(&s_net.m_Ip, NX_IP_ADDRESS_RESOLVED, &nActual, 100));
            ASSERT_EQ(c.status, nx_dhcp_user_option_retrieve(&s_dhcp, c.option, aBytes, &nSize));
            if (c.status == NX_SUCCESS) {
                // On success nSize has become the length written, and only that many bytes are
                // compared.
                EXPECT_EQ(c.bytes, std::vector<uint8_t>(aBytes, aBytes + nSize));
            }
        });
        ASSERT_TRUE(WaitForAll());
        // The next case creates the IP instance and the client again, so this simulation has to
        // end first.
        TxHostStop();
    }
}

TEST_F(NxDhcpTest, WithoutAServerTheClientKeepsAskingUntilOneAnswers)
{
    // Takes back the lease that SetUp put on offer.
    NxDhcpSetNetworkLease(nullptr);
    StartClient([] {
        ASSERT_EQ(NX_SUCCESS, nx_dhcp_start(&s_dhcp));
        ULONG nActual = 0;
        // The wait spans three retry periods, so the client has gone unanswered more than once and
        // must still be selecting.
        EXPECT_EQ(NX_NOT_SUCCESSFUL,
                  nx_ip_status_check(&s_net.m_Ip, NX_IP_ADDRESS_RESOLVED, &nActual, 3 * kNxDhcpRetryTicks));
        EXPECT_EQ(0u, nActual & NX_IP_ADDRESS_RESOLVED);
        EXPECT_EQ(NX_DHCP_STATE_SELECTING, s_dhcp.nx_dhcp_state);
        EXPECT_EQ(NX_DHCP_NOT_BOUND, nx_dhcp_force_renew(&s_dhcp));
        const NxDhcpLease lease = TestLease();
        NxDhcpSetNetworkLease(&lease);
        // The lease is noticed at the client's next retry, hence one retry period and a tick to
        // spare.
        EXPECT_EQ(NX_SUCCESS, nx_ip_status_check(&s_net.m_Ip, NX_IP_ADDRESS_RESOLVED, &nActual, kNxDhcpRetryTicks + 1));
        EXPECT_EQ(IP_ADDRESS(192, 168, 7, 20), s_net.m_Ip.nx_ip_address);
    });
    // The body waits up to four retry periods and one tick, so five are allowed.
    ASSERT_TRUE(m_finish.WaitFor(1, rtos_test::EMode::Manual, 5 * kNxDhcpRetryTicks));
}

TEST_F(NxDhcpTest, RenewalAtT1TakesTheChangedLeaseAndAForcedOneToo)
{
    StartClient([] { ASSERT_EQ(NX_SUCCESS, nx_dhcp_start(&s_dhcp)); });
    ASSERT_TRUE(WaitForAll());
    // The body only starts the client and returns; this tick lets the lease be bound.
    TxHostAdvance(1);
    ASSERT_EQ(IP_ADDRESS(192, 168, 7, 20), Address());
    NxDhcpLease lease = TestLease();
    lease.m_nAddress = IP_ADDRESS(192, 168, 7, 21);
    OnCpu([&lease] { NxDhcpSetNetworkLease(&lease); });
    // 490 ticks after the first one: the new lease is already on offer, but T1 at 500 has not
    // come.
    TxHostAdvance(kRenewalSeconds * kTicksPerSecond - 10);
    EXPECT_EQ(IP_ADDRESS(192, 168, 7, 20), Address());   // not before T1
    // Now 511 ticks in, past T1.
    TxHostAdvance(20);
    EXPECT_EQ(IP_ADDRESS(192, 168, 7, 21), Address());
    EXPECT_EQ(NX_DHCP_STATE_BOUND, State());

    lease.m_nAddress = IP_ADDRESS(192, 168, 7, 22);
    OnCpu([&lease] {
        NxDhcpSetNetworkLease(&lease);
        EXPECT_EQ(NX_SUCCESS, nx_dhcp_force_renew(&s_dhcp));
    });
    // A forced renewal does not wait for T1; one tick is enough.
    TxHostAdvance(1);
    EXPECT_EQ(IP_ADDRESS(192, 168, 7, 22), Address());
    // The first three entries are the start, and each renewal adds a 6 and a 5.
    EXPECT_EQ("state:3 state:4 state:5 state:6 state:5 state:6 state:5", LogOnCpu());
    // One bind at the start and one for each of the two renewals.
    EXPECT_EQ(3u, s_dhcp.nx_dhcp_bind_count);
}

TEST_F(NxDhcpTest, AWithdrawnLeaseIsGivenUpAtRenewalAndStopClearsTheAddress)
{
    StartClient([] { ASSERT_EQ(NX_SUCCESS, nx_dhcp_start(&s_dhcp)); });
    ASSERT_TRUE(WaitForAll());
    TxHostAdvance(1);
    OnCpu([] { NxDhcpSetNetworkLease(nullptr); });
    // Only T1 has passed, not the 1000 ticks of the lease: the address is given up as soon as a
    // renewal finds no lease.
    TxHostAdvance(kRenewalSeconds * kTicksPerSecond + 10);
    EXPECT_EQ(0u, Address());
    EXPECT_EQ(NX_DHCP_STATE_INIT, State());

    const NxDhcpLease lease = TestLease();
    OnCpu([&lease] { NxDhcpSetNetworkLease(&lease); });
    // The client was not restarted; it goes on asking and takes the lease at a retry.
    TxHostAdvance(kNxDhcpRetryTicks + 1);
    EXPECT_EQ(IP_ADDRESS(192, 168, 7, 20), Address());
    OnCpu([] {
        EXPECT_EQ(NX_SUCCESS, nx_dhcp_stop(&s_dhcp));
        EXPECT_EQ(NX_DHCP_NOT_STARTED, nx_dhcp_stop(&s_dhcp));
        EXPECT_EQ(NX_DHCP_NOT_BOUND, nx_dhcp_force_renew(&s_dhcp));
    });
    EXPECT_EQ(0u, Address());
    // The lease is still on offer, so an address would come back if the client were still asking.
    TxHostAdvance(3 * kNxDhcpRetryTicks);
    EXPECT_EQ(0u, Address());   // a stopped client asks for nothing
}

TEST_F(NxDhcpTest, ThePoolAreaSetterClearsTheBlockAndCreateKeepsItsArea)
{
    // Static because the client block keeps the pointer after the body has returned.
    static uint8_t s_aArea[764];
    // Uses Start directly, since StartClient would create the client before the area is set.
    Start({{kBodyPriority, [] {
                s_dhcp.nx_dhcp_bind_count = 7;   // a stale block, as memory may hold it
                ASSERT_EQ(NX_SUCCESS, nx_dhcp_set_pool_area(&s_dhcp, s_aArea));
                EXPECT_EQ(1, byDHCPClear);
                EXPECT_EQ(0u, s_dhcp.nx_dhcp_bind_count);
                // Create must keep the area set just before instead of clearing the whole block
                // again.
                ASSERT_EQ(NX_SUCCESS, nx_dhcp_create(&s_dhcp, &s_net.m_Ip, "h"));
                EXPECT_EQ(static_cast<VOID*>(s_aArea), s_dhcp.nx_dhcp_pool_area);
                EXPECT_EQ(NX_DHCP_STATE_NOT_STARTED, s_dhcp.nx_dhcp_state);
                EXPECT_EQ(NX_PTR_ERROR, nx_dhcp_set_pool_area(nullptr, s_aArea));
            }}},
          rtos_test::EMode::Manual, &CreateIp);
    ASSERT_TRUE(WaitForAll());
}
