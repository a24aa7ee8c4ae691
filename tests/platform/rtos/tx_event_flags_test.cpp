// tests/platform/rtos/tx_event_flags_test.cpp: event flag groups (platform/rtos/tx_event_flags.cpp):
// AND and OR requests with and without clear, set and clear, waiters woken by one set in turn,
// time-out and the calls' checks.
#include <gtest/gtest.h>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

class EventFlagsTest : public CKernelTest {
protected:
    TX_EVENT_FLAGS_GROUP m_group;
    void StartWith(std::vector<CBody> aBodies)
    {
        Start(std::move(aBodies), EMode::Manual,
              [this] { EXPECT_EQ(TX_SUCCESS, tx_event_flags_create(&m_group, "g")); });
    }
    void SetFlags(ULONG nFlags, UINT nOption = TX_OR)
    {
        OnCpu([&] { EXPECT_EQ(TX_SUCCESS, tx_event_flags_set(&m_group, nFlags, nOption)); });
    }
};

struct GetCase {
    const char* m_pName;
    ULONG m_nFlags, m_nRequest;
    UINT m_nOption;
    UINT m_nStatus;
    ULONG m_nActual;   // what the get reports (left as kUntouched when it fails)
    ULONG m_nAfter;    // the group's flags after the get
};
constexpr ULONG kUntouched = 0xDEADBEEF;
const GetCase kGetCases[] = {
    {"AND, all present", 0x0F, 0x05, TX_AND, TX_SUCCESS, 0x0F, 0x0F},
    {"AND, one missing", 0x0E, 0x05, TX_AND, TX_NO_EVENTS, kUntouched, 0x0E},
    {"AND_CLEAR clears only the requested flags", 0x0F, 0x05, TX_AND_CLEAR, TX_SUCCESS, 0x0F, 0x0A},
    {"OR, one present", 0x04, 0x05, TX_OR, TX_SUCCESS, 0x04, 0x04},
    {"OR, none present", 0x0A, 0x05, TX_OR, TX_NO_EVENTS, kUntouched, 0x0A},
    {"OR_CLEAR clears every requested flag", 0x0D, 0x05, TX_OR_CLEAR, TX_SUCCESS, 0x0D, 0x08},
    {"all 32 flags", 0xFFFFFFFF, 0xFFFFFFFF, TX_AND_CLEAR, TX_SUCCESS, 0xFFFFFFFF, 0},
    {"bad option", 0x01, 0x01, 4, TX_OPTION_ERROR, kUntouched, 0x01},
};

TEST_F(EventFlagsTest, ImmediateGetsFollowTheirOption)
{
    StartWith({});
    for (const GetCase& c : kGetCases) {
        SCOPED_TRACE(c.m_pName);
        OnCpu([&] {
            EXPECT_EQ(TX_SUCCESS, tx_event_flags_set(&m_group, 0, TX_AND));   // clear all
            EXPECT_EQ(TX_SUCCESS, tx_event_flags_set(&m_group, c.m_nFlags, TX_OR));
            ULONG nActual = kUntouched;
            EXPECT_EQ(c.m_nStatus, tx_event_flags_get(&m_group, c.m_nRequest, c.m_nOption, &nActual, TX_NO_WAIT));
            EXPECT_EQ(c.m_nActual, nActual);
            EXPECT_EQ(c.m_nAfter, m_group.tx_event_flags_group_current);
        });
    }
}

TEST_F(EventFlagsTest, SetWithAndKeepsOnlyTheGivenFlags)
{
    StartWith({});
    SetFlags(0xF0F0);
    SetFlags(0x3C3C, TX_AND);
    EXPECT_EQ(0x3030u, m_group.tx_event_flags_group_current);
    OnCpu([this] { EXPECT_EQ(TX_OPTION_ERROR, tx_event_flags_set(&m_group, 1, 5)); });
}

TEST_F(EventFlagsTest, OneSetWakesWaitersInTurnEachSeeingTheFlagsLeft)
{
    // Queued in priority order "and", "or1", "or4" (the most urgent runs and waits first). The
    // AND_CLEAR waiter takes 0x3, so the OR waiter on 0x1 finds nothing left and times out, while
    // the OR waiter on 0x4 is satisfied by what is left.
    auto waiter = [this](const char* pName, ULONG nRequest, UINT nOption) {
        return [this, pName, nRequest, nOption] {
            ULONG nActual = 0;
            const UINT nStatus = tx_event_flags_get(&m_group, nRequest, nOption, &nActual, 10);
            Log(std::string(pName) + (nStatus == TX_SUCCESS ? "=" : "!") +
                std::to_string(nStatus == TX_SUCCESS ? nActual : nStatus));
        };
    };
    StartWith({{10, waiter("and", 0x3, TX_AND_CLEAR)}, {11, waiter("or1", 0x1, TX_OR)}, {12, waiter("or4", 0x4, TX_OR)}});
    TxHostWaitIdle();
    SetFlags(0x2);   // satisfies nobody
    TxHostWaitIdle();
    EXPECT_EQ("", LogText());
    SetFlags(0x5);
    TxHostWaitIdle();
    EXPECT_EQ("and=7 or4=4", LogText());
    EXPECT_EQ(0x4u, m_group.tx_event_flags_group_current);
    TxHostAdvance(10);
    EXPECT_EQ("and=7 or4=4 or1!" + std::to_string(TX_NO_EVENTS), LogText());
}

TEST_F(EventFlagsTest, ATimedOutWaitReportsNoEvents)
{
    StartWith({{10, [this] {
        ULONG nActual = kUntouched;
        EXPECT_EQ(TX_NO_EVENTS, tx_event_flags_get(&m_group, 0x1, TX_OR, &nActual, 4));
        EXPECT_EQ(kUntouched, nActual);
        Log("@" + std::to_string(tx_time_get()));
    }}});
    TxHostAdvance(10);
    EXPECT_EQ("@4", LogText());
}

TEST_F(EventFlagsTest, CallsCheckTheirArguments)
{
    StartWith({{10, [this] {
        ULONG nActual = 0;
        EXPECT_EQ(TX_DELETED, tx_event_flags_get(&m_group, 0x1, TX_OR, &nActual, TX_WAIT_FOREVER));
    }}});
    TxHostWaitIdle();
    OnCpu([this] {
        ULONG nActual = 0;
        EXPECT_EQ(TX_PTR_ERROR, tx_event_flags_get(&m_group, 0x1, TX_OR, nullptr, TX_NO_WAIT));
        EXPECT_EQ(TX_GROUP_ERROR, tx_event_flags_create(&m_group, "again"));
        EXPECT_EQ(TX_SUCCESS, tx_event_flags_delete(&m_group));
        EXPECT_EQ(TX_GROUP_ERROR, tx_event_flags_get(&m_group, 0x1, TX_OR, &nActual, TX_NO_WAIT));
        EXPECT_EQ(TX_GROUP_ERROR, tx_event_flags_set(&m_group, 0x1, TX_OR));
    });
    TxHostWaitIdle();
    EXPECT_EQ(1, m_finish.Done());
}

}  // namespace
