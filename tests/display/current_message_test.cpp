// The running message as the controller display names it (the running-message name and the
// status record read it): the message it loaded last, and nothing (an empty name, id 0) once
// the playlist has nothing more to show, however the playlist came to be empty.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "platform/monitor/rtc.h"
#include "tests/display/playlist_fixture.h"

namespace {

const std::string kMessage = "<MS><FR bg=\"5\"/></MS>\r\n";
constexpr uint32_t kDaySeconds = 24 * 60 * 60;
constexpr uint32_t kExpirySeconds = 60;

struct Case {
    const char* name;
    uint8_t playLimit;
    uint32_t expiry;              // seconds from now, 0 none
    void (*pfnEmpty)(uint32_t nId);
    int lastPlays;                // loads that still show the message after pfnEmpty
};

const Case kCases[] = {
    {"every entry removed", 0, 0, [](uint32_t) { (void)g_PlaylistManager.RemoveAllEntries(); }, 0},
    {"its entry removed", 0, 0, [](uint32_t nId) { (void)g_PlaylistManager.RemoveEntry("A.J4M", nId, true); }, 0},
    {"its play limit reached", 1, 0, [](uint32_t) {}, 0},
    {"expired overnight", 0, kExpirySeconds, [](uint32_t) { RtcSetSeconds(kStoreTestTime + kDaySeconds); }, 1},
};

class CurrentMessageTest : public CPlaylistStoreTest {
protected:
    void SetUp() override
    {
        CPlaylistStoreTest::SetUp();
        g_Display.SetMode(NORMAL, 0);
        PutFile("A.J4M", kMessage);
    }
};

}  // namespace

TEST_F(CurrentMessageTest, AnEmptiedPlaylistNamesNothing)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RtcSetSeconds(kStoreTestTime);
        const uint32_t nId = g_PlaylistManager.InsertEntry("A.J4M", 0, 0, 0, kInsertAppend, 0, c.playLimit, 0,
                                                           c.expiry, nullptr);
        ASSERT_NE(0u, nId);
        ASSERT_EQ(1, g_Display.LoadNextMessage());
        unsigned long nShownId = 0;
        EXPECT_STREQ("A.J4M", g_Display.GetCurrentMessageName(&nShownId));
        EXPECT_EQ(nId, nShownId);

        c.pfnEmpty(nId);
        for (int i = 0; i < c.lastPlays; ++i)
            EXPECT_EQ(1, g_Display.LoadNextMessage()) << "shown once more";
        EXPECT_EQ(0, g_Display.LoadNextMessage());
        EXPECT_TRUE(Playlist().empty());
        nShownId = 1;
        EXPECT_STREQ("", g_Display.GetCurrentMessageName(&nShownId));
        EXPECT_EQ(0u, nShownId);
        EXPECT_EQ(0u, g_Display.GetCurrentEntryId());
    }
}
