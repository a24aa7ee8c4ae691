// The display engine end to end, in process: a message file in flash and in the playlist, the
// controller display initialised on the host RTOS in virtual time with the simulated FPGA and its
// logic, frame ticks from the fixed-interval-timer handler, and the sign image that the logic
// rebuilds from frame memory compared with the expected picture, for each memory map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/J4XMLParser.h"
#include "core/globals.h"
#include "core/isr.h"
#include "core/startup.h"
#include "platform/rtos/tx_host.h"
#include "tests/display/driver_fixture.h"

namespace {

constexpr int kRows = 8, kColumns = 16;
constexpr ULONG kPoolSize = 512 * 1024;

// A frame of background 5 with one window of background 7 (rows 2..5, columns 4..11).
const char kMessage[] = "<MS><FR bg=\"5\" ht=\"10\"><WD x=\"4\" y=\"2\" w=\"8\" h=\"4\" bg=\"7\"/></FR></MS>\r\n";

std::vector<std::string> ExpectedPicture(void)
{
    std::vector<std::string> rows(kRows, std::string(kColumns, '5'));
    for (int y = 2; y < 6; ++y)
        rows[size_t(y)].replace(4, 8, 8, '7');
    return rows;
}

class DisplayEndToEndTest : public CDriverTest {
protected:
    void TearDown() override
    {
        Stop();
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        (void)g_PlaylistManager.RemoveAllEntries();
        CDriverTest::TearDown();
    }

    void Start(void)
    {
        s_pStaging = m_aStaging.data();
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        TxHostStart(TxHostOptions(), [](void*) {
            static uint8_t s_abyPool[kPoolSize];
            (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_abyPool, kPoolSize);
            (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_PlaylistManager.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
            (void)tx_mutex_create(&g_Display.m_MessagesMutex, "MessagesMutex", TX_NO_INHERIT);
            s_nInitialized = g_Display.Initialize(s_pStaging, kRows, kColumns, 8, 100);
            g_Display.SetMode(NORMAL, 0);
        });
        TxHostWaitIdle();
        m_bRunning = true;
    }
    void Stop(void)
    {
        if (m_bRunning)
            TxHostStop();
        m_bRunning = false;
    }
    // One frame tick from the frame clock: the timer interrupts of one display frame.
    static void FrameTicks(int nTicks)
    {
        for (int i = 0; i < nTicks; ++i) {
            TxHostCallInInterrupt([](void*) {
                const uint16_t nLimit = g_Display.m_nDividerLimit;
                for (uint16_t n = 0; n < nLimit; ++n)
                    fit_handler();
            }, nullptr);
            TxHostWaitIdle();
        }
    }
    // The sign as the LEDs show it, one character a pixel value.
    std::vector<std::string> Shown(void) const
    {
        SFpgaImage image;
        EXPECT_EQ(1, m_Fpga.SignImage(&image));
        std::vector<std::string> rows;
        for (int y = 0; y < image.m_nHeight; ++y) {
            std::string row;
            for (int x = 0; x < image.m_nWidth; ++x)
                row += char('0' + image.m_aPixels[size_t(y * image.m_nWidth + x)] % 10);
            rows.push_back(row);
        }
        return rows;
    }

    static inline uint8_t* s_pStaging = nullptr;
    static inline int s_nInitialized = 0;
    bool m_bRunning = false;
};

TEST_F(DisplayEndToEndTest, AMessageInThePlaylistReachesTheLeds)
{
    for (uint8_t nMap : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "memory map " << int(nMap));
        PutFile("QN40112.RBF", StandInLogic("QN40112.RBF", 6, nMap, 120));
        g_Display.m_Driver.SetModuleID("QN40112.RBF-011");
        PutFile("SHOW.J4M", kMessage);
        (void)g_PlaylistManager.RemoveAllEntries();
        ASSERT_NE(0u, g_PlaylistManager.InsertEntry("SHOW.J4M", 0, 0, 0, kInsertAppend, 0, 0, 0, 0, nullptr));
        Start();
        ASSERT_EQ(1, s_nInitialized);
        ASSERT_TRUE(g_Display.m_Driver.IsLogicLoaded());

        FrameTicks(1);   // loads and composes the frame; the frame memory is still blank
        EXPECT_EQ(std::vector<std::string>(kRows, std::string(kColumns, '0')), Shown());
        FrameTicks(2);   // output at the start of the next tick
        EXPECT_EQ(ExpectedPicture(), Shown());
        EXPECT_STREQ("SHOW.J4M", g_Display.GetCurrentMessageName(nullptr));
        Stop();
    }
}

}  // namespace
