// tests/core/playlist_links_test.cpp: the controller's playlist links read the clock of
// g_Peripheral: expiry times are compared with UTC whatever the sign's zone and daylight saving,
// the id seed with local standard time.
#include <gtest/gtest.h>

#include "core/PlaylistLinks.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "peripherals/DAYNUM.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "tests/support/mon_tm.h"

namespace {

// Checks the controller's playlist links against the global clock: a case sets the zone and the
// daylight saving flag, puts a local time into the clock chip and compares both times the links
// give. SetUp connects the monitor before the clock is used and TearDown disconnects it. The clock
// settings outlive a test, so the fixture keeps the values found at its construction and puts them
// back.
class PlaylistLinksTest : public ::testing::Test {
protected:
    void SetUp() override { monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr); }
    void TearDown() override
    {
        g_Peripheral.m_Clock.SetTimeZoneOffset(m_nZone);
        g_Peripheral.m_Clock.EnableDaylightSavings(m_bDst);
        monConnect(nullptr, nullptr, nullptr);
    }
    const int16_t m_nZone = g_Peripheral.m_Clock.GetTimeZoneOffset();
    const bool m_bDst = g_Peripheral.m_Clock.IsDaylightSavingsEnabled();
};

uint32_t Seconds(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    const MonTm t = j4test::Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    uint32_t n = 0;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(1, tm_to_seconds(&t, &n));
    return n;
}

}  // namespace

TEST_F(PlaylistLinksTest, ExpiryTimeIsUtcInEveryZone)
{
    struct Case { const char* name; int16_t zone; bool dst; uint32_t local; uint32_t utc; };
    // Zones are minutes east of UTC. At 600, 12:00 becomes 02:00 even with daylight saving on,
    // because the clock holds standard time; at -660, 20:30 plus eleven hours lands in the next
    // year.
    const Case kCases[] = {
        {"UTC", 0, false, Seconds(2026, 6, 1, 12, 0, 0), Seconds(2026, 6, 1, 12, 0, 0)},
        {"ten hours east, summer time on", 600, true, Seconds(2026, 6, 1, 12, 0, 0), Seconds(2026, 6, 1, 2, 0, 0)},
        {"eleven hours west, across midnight", -660, true, Seconds(2026, 12, 31, 20, 30, 0),
         Seconds(2027, 1, 1, 7, 30, 0)},
        {"five and a half hours east", 330, false, Seconds(2026, 3, 1, 3, 0, 0), Seconds(2026, 2, 28, 21, 30, 0)},
    };
    CPlaylistLinks& links = ControllerPlaylistLinks();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_Peripheral.m_Clock.SetTimeZoneOffset(c.zone);
        g_Peripheral.m_Clock.EnableDaylightSavings(c.dst);
        RtcSetSeconds(c.local);
        EXPECT_EQ(c.utc, links.GetUtcTime());
        EXPECT_EQ(c.local, links.GetLocalTime());
    }
}
