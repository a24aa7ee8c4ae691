// The content store's locks on the RTOS in virtual time: entries of two threads are written
// whole and in turn while one waits for the monitor, and a writer that waits for the monitor
// keeps the parse buffer from another user until its text is stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/PlaylistManager.h"
#include "core/filebuffers.h"
#include "core/startup.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/fake_playlist_links.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"
#include "tests/support/test_threads.h"

namespace {

constexpr ULONG kMonitorHeldTicks = 10;

CTestThreads<3> s_threads;
CPlaylistManager* s_pPlaylist = nullptr;

// The locks start-up creates.
void CreateStoreLocks(void)
{
    (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
    (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
    if (s_pPlaylist != nullptr)
        (void)tx_mutex_create(&s_pPlaylist->m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
}

// A long flash operation of another thread: the monitor stays locked for a while.
void HoldMonitor(ULONG)
{
    monLock();
    (void)tx_thread_sleep(kMonitorHeldTicks);
    monUnlock();
}

class StoreLocksTest : public CStoreTest {
protected:
    void Run(void (*pfnDefine)(void*))
    {
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        TxHostStart(TxHostOptions(), pfnDefine);
        TxHostWaitIdle();
        TxHostAdvance(2 * kMonitorHeldTicks);
        TxHostStop();
        monConnect(nullptr, nullptr, nullptr);
    }
};

TEST_F(StoreLocksTest, EntriesOfTwoThreadsAreWrittenWholeAndInTurn)
{
    Run([](void*) {
        CreateStoreLocks();
        s_threads.Create(0, "monitor user", &HoldMonitor, 5);
        // Starts its entry first and waits for the monitor inside it.
        s_threads.Create(1, "first logger", [](ULONG) { (void)g_Log.AddEntry(logcode::kCondition, "first"); }, 10);
        // Logs while the first entry is still waiting.
        s_threads.Create(2, "second logger", [](ULONG) {
            (void)tx_thread_sleep(1);
            (void)g_Log.AddEntry(logcode::kCondition, "second");
        }, 9);
    });
    std::vector<CLogLine> lines;
    ASSERT_TRUE(ReadLogEntries(lines));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("LOG.XML", lines[0].m_sText);
    EXPECT_EQ("first", lines[1].m_sText);
    EXPECT_EQ("second", lines[2].m_sText);
}

TEST_F(StoreLocksTest, ParseBufferStaysWithAWriterWaitingForTheMonitor)
{
    CFakePlaylistLinks links;
    CPlaylistManager playlist;
    playlist.SetLinks(links);
    CPlaylistEntry entry;
    entry.SetName("A.J4M");
    entry.m_nId = 5;
    ASSERT_EQ(1, playlist.AddEntry(entry));
    s_pPlaylist = &playlist;
    Run([](void*) {
        CreateStoreLocks();
        s_threads.Create(0, "monitor user", &HoldMonitor, 5);
        // Formats PLAYLIST.XML in the parse buffer, then waits for the monitor to store it.
        s_threads.Create(1, "saver", [](ULONG) { (void)s_pPlaylist->ToFile(nullptr, 0); }, 10);
        // Another user of the parse buffer, meanwhile.
        s_threads.Create(2, "buffer user", [](ULONG) {
            (void)tx_thread_sleep(1);
            CParseBufferLock bufferLock;
            std::memset(gpbuffer2, 'J', 256);
        }, 7);
    });
    s_pPlaylist = nullptr;
    EXPECT_EQ("<PL>\r\n<ENT name=\"A.J4M\" pr=\"0\" nrt=\"0\" own=\"0\" ctr=\"0\" opt=\"0\" id=\"5\" rot=\"0\" "
              "exp=\"0\"/>\r\n</PL>",
              FileText("PLAYLIST.XML"));
    EXPECT_EQ('J', char(gpbuffer2[0]));   // the other user had its turn after the store
}

}  // namespace
