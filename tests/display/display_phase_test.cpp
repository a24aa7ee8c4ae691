// The display thread's frame tick on the host RTOS in virtual time: the phase machine against a
// scripted message (load, entry, hold, exit, next), hold times counted in RTOS ticks by the hold
// timer, playlist changes, the modes and brightness, and the frame clock's derivation.
#include <gtest/gtest.h>

#include "tests/display/display_fixture.h"

namespace {

constexpr uint8_t kFirstBackground = 5, kSecondBackground = 9;

TEST_F(DisplayThreadTest, ScriptedMessageRunsLoadEntryHoldAndNext)
{
    // Frame 1 holds for 5 ticks (0.05 s), frame 2 has no hold time: it is followed by the
    // message's first frame again at the tick after its entry.
    m_pDisplay->m_Script = {Message({"bg=\"5\" ht=\"0.05\"", "bg=\"9\""})};
    Start();
    ASSERT_EQ(1, s_nInitialized);
    EXPECT_EQ(PHASE_LOAD, m_pDisplay->GetPhase());

    Tick();   // load: frame 1 parsed, its (instant) entry step drawn
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(1u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(kFirstBackground, m_pDisplay->OutputAt(3, 4));

    Tick(3);   // the entry has finished: the hold begins and runs
    EXPECT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    EXPECT_EQ(kFirstBackground, m_pDisplay->OutputAt(0, 0));

    TxHostAdvance(4);   // the hold timer has not expired yet
    EXPECT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    TxHostAdvance(1);   // expiry wakes the display thread, which takes the next frame
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(2u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(kSecondBackground, m_pDisplay->OutputAt(15, 7));

    Tick();   // no hold time, no exit effect: the message starts over
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(1u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(2, m_pDisplay->m_nLoads);
    EXPECT_EQ(kFirstBackground, m_pDisplay->OutputAt(0, 0));
}

TEST_F(DisplayThreadTest, PhasesFollowHoldTimeAndExitEffect)
{
    struct Case {
        const char* name;
        const char* frame;
        uint8_t afterEntry;   // phase after the tick that ends the entry
    };
    const Case kCases[] = {
        {"hold, no exit effect", "bg=\"5\" ht=\"1\"", PHASE_HOLD},
        {"no hold, an exit effect", "bg=\"5\" ex=\"BLA\"", PHASE_EXIT},
        {"no hold, no exit effect: the next frame", "bg=\"5\"", PHASE_ENTRY},
    };
    m_pDisplay->m_Script = {};
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_pDisplay->m_Script = {Message({c.frame})};
        m_pDisplay->PlaylistChange();
        Tick();   // the change drops the message and loads the new one in the same tick
        ASSERT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
        Tick();
        EXPECT_EQ(c.afterEntry, m_pDisplay->GetPhase());
    }
}

TEST_F(DisplayThreadTest, HoldEndsIntoTheExitEffectAndThenTheNextFrame)
{
    m_pDisplay->m_Script = {Message({"bg=\"5\" ht=\"0.02\" ex=\"BLA\"", "bg=\"9\""})};
    Start();
    Tick(2);
    ASSERT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    TxHostAdvance(2);
    EXPECT_EQ(PHASE_EXIT, m_pDisplay->GetPhase());
    // The exit effect steps (more than one tick) until it has finished; then frame 2 comes.
    int nTicks = 0;
    for (; m_pDisplay->GetPhase() == PHASE_EXIT && nTicks < 100; ++nTicks)
        Tick();
    EXPECT_GT(nTicks, 1);
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(2u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(kSecondBackground, m_pDisplay->OutputAt(0, 0));
}

TEST_F(DisplayThreadTest, HoldRunningCountsFramesOfTheHold)
{
    // (rate x hold) / 100 - 1: a hold of exactly one frame gives 0 and ends in the tick it
    // begins, once the entry has finished.
    struct Case { const char* hold; uint32_t running; uint8_t phase; };
    const Case kCases[] = {{"0.05", 5, PHASE_HOLD}, {"1", 119, PHASE_HOLD}, {"0.01", 0, PHASE_ENTRY}};
    Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hold);
        m_pDisplay->m_Script = {Message({std::string("bg=\"5\" ht=\"") + c.hold + "\""})};
        m_pDisplay->PlaylistChange();
        Tick(2);
        EXPECT_EQ(c.phase, m_pDisplay->GetPhase());
        EXPECT_EQ(c.running, m_pDisplay->HoldRunning());
    }
}

TEST_F(DisplayThreadTest, PlaylistChangeDuringAHoldLoadsTheNextMessageAtTheNextTick)
{
    m_pDisplay->m_Script = {Message({"bg=\"5\" ht=\"10\""}), Message({"bg=\"9\" ht=\"10\""})};
    Start();
    Tick(2);
    ASSERT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    m_pDisplay->PlaylistChange();
    Tick();
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(kSecondBackground, m_pDisplay->OutputAt(0, 0));
}

TEST_F(DisplayThreadTest, NothingToLoadStaysInTheLoadPhase)
{
    Start();
    Tick(3);
    EXPECT_EQ(PHASE_LOAD, m_pDisplay->GetPhase());
    EXPECT_EQ(0u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(3u, m_pDisplay->GetTickCount());
}

TEST_F(DisplayThreadTest, ModesActOnTheOutput)
{
    m_pDisplay->m_Script = {Message({"bg=\"5\" ht=\"10\""})};
    Start();
    Tick(2);
    ASSERT_EQ(kFirstBackground, m_pDisplay->OutputAt(0, 0));

    m_pDisplay->SetMode(FREEZE, 0);   // nothing changes
    m_pDisplay->BlankDisplay();
    m_pDisplay->GetOutputImage()->m_pPixels[0] = 7;
    Tick();
    EXPECT_EQ(7, m_pDisplay->OutputAt(0, 0));

    m_pDisplay->SetMode(STANDBY, 0);
    Tick();
    EXPECT_EQ(0, m_pDisplay->OutputAt(0, 0));
    EXPECT_STREQ("STANDBY", m_pDisplay->GetCurrentMessageName(nullptr));

    m_pDisplay->SetMode(SWAP_SERIAL_PORTS, 3);   // not a mode: mode and submode stay
    EXPECT_EQ(STANDBY, m_pDisplay->GetMode());
    EXPECT_EQ(0, m_pDisplay->GetSubmode());
    g_Comm.DebugSerialPort(true);

    m_pDisplay->SetMode(NORMAL, 0);
    Tick();
    EXPECT_EQ(kFirstBackground, m_pDisplay->OutputAt(0, 0));
}

TEST_F(DisplayThreadTest, ASelectedFrameLoadsInAnyModeAndStaysOnDisplay)
{
    const std::string sText = Message({"bg=\"5\"", "bg=\"9\""});
    m_pDisplay->m_Script = {sText};
    Start();
    m_pDisplay->SetMode(STANDBY, 0);
    // What SelectFrame leaves for the display thread: the selection and the load request.
    ASSERT_EQ(1, m_pDisplay->Select(sText, 2));
    m_pDisplay->RequestLoad(2);
    Tick();
    EXPECT_EQ(1, m_pDisplay->m_nLoads);
    EXPECT_EQ(2u, m_pDisplay->GetFrameNumber());
    EXPECT_EQ(PHASE_ENTRY, m_pDisplay->GetPhase());
    EXPECT_EQ(kSecondBackground, m_pDisplay->OutputAt(0, 0));

    m_pDisplay->SetMode(NORMAL, 0);   // a mode change ends the selection ...
    ASSERT_EQ(1, m_pDisplay->Select(sText, 2));
    m_pDisplay->RequestLoad(2);
    Tick(5);   // ... and while it stands, frame 2 is shown again and again
    EXPECT_EQ(kSecondBackground, m_pDisplay->OutputAt(0, 0));
    m_pDisplay->PlaylistChange();   // the playlist changes: the message plays from its start
    Tick();
    EXPECT_EQ(kFirstBackground, m_pDisplay->OutputAt(0, 0));
}

TEST_F(DisplayThreadTest, FrameClockFollowsTheFrameRate)
{
    struct Case { uint8_t rate; uint16_t limit; };
    const Case kCases[] = {{120, 271}, {60, 542}, {30, 1084}, {1, 32520}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.rate));
        CScriptedDisplay display;
        display.SetFrameRate(c.rate);
        display.SetFrameRate(0);   // refused: the rate stays
        (void)display.Configure(gbyDisplayDmaStaging, CScriptedDisplay::kRows, CScriptedDisplay::kColumns, 8, 100);
        EXPECT_EQ(c.limit, display.m_nDividerLimit);
        EXPECT_EQ(c.rate, display.GetFrameRate());
    }
}

TEST_F(DisplayThreadTest, AGeometryThatCannotBeShownIsAnError)
{
    struct Case { int rows, columns; uint8_t bits; };
    // No pixels, a negative size, more than the 96 KB staging region, no depth.
    const Case kCases[] = {{0, 16, 8}, {-8, 16, 8}, {64, 2048, 8}, {65, 512, 24}, {8, 16, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " x " << int(c.bits));
        CScriptedDisplay display;
        display.SetMode(NORMAL, 0);
        EXPECT_EQ(0, display.Configure(gbyDisplayDmaStaging, c.rows, c.columns, c.bits, 100));
        EXPECT_EQ(DISPLAY_ERROR, display.GetMode());
        EXPECT_EQ(nullptr, display.GetOutputImage()->m_pPixels);
        EXPECT_STREQ("DISPLAY_ERROR", display.GetCurrentMessageName(nullptr));
        display.DisplayIt();   // an error tick touches no image
    }
}

TEST_F(DisplayThreadTest, CurrentMessageNameTakesUpTo110Characters)
{
    CScriptedDisplay display;
    display.SetMode(NORMAL, 0);
    ASSERT_EQ(1, display.UseCurrentMessageName("A.J4M"));
    EXPECT_EQ(0, display.UseCurrentMessageName(std::string(111, 'N').c_str()));
    unsigned long nId = 99;
    EXPECT_STREQ("A.J4M", display.GetCurrentMessageName(&nId));
    EXPECT_EQ(0ul, nId);
    const std::string sLongest(110, 'L');
    EXPECT_EQ(1, display.UseCurrentMessageName(sLongest.c_str()));
    EXPECT_EQ(sLongest, display.GetCurrentMessageName(nullptr));
}


TEST_F(DisplayThreadTest, WithoutRoomInTheBytePoolThereIsNoDisplayThread)
{
    s_pDisplay = m_pDisplay.get();
    TxHostStart(TxHostOptions(), [](void*) {
        static uint8_t s_abySmallPool[4096];
        (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_abySmallPool, sizeof s_abySmallPool);
        s_nInitialized = s_pDisplay->Initialize(gbyDisplayDmaStaging, CScriptedDisplay::kRows,
                                                CScriptedDisplay::kColumns, 8, 100);
    });
    m_bRunning = true;
    TxHostWaitIdle();
    EXPECT_EQ(0, s_nInitialized);
    Tick(2);
    EXPECT_EQ(0u, m_pDisplay->GetTickCount());
}

TEST_F(DisplayThreadTest, AnRtdWriteSoonAfterAnRtdRenderWaitsATwelfthOfTheRate)
{
    m_pDisplay->m_Script = {Message({"bg=\"5\" ht=\"10\""})};
    Start();
    Tick(2);
    ASSERT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    InInterrupt([](CScriptedDisplay& d) { d.RequestRtdRefresh(); });   // wakes the thread: shown at once
    EXPECT_FALSE(m_pDisplay->RtdRefreshPending());
    InInterrupt([](CScriptedDisplay& d) { d.RequestRtdRefresh(); });
    EXPECT_TRUE(m_pDisplay->RtdRefreshPending());
    InInterrupt([](CScriptedDisplay& d) { d.m_nTextAge = 9; });   // 120 / 12 = 10 ticks
    Tick();
    EXPECT_TRUE(m_pDisplay->RtdRefreshPending());
    InInterrupt([](CScriptedDisplay& d) { d.m_nTextAge = 10; });
    Tick();
    EXPECT_FALSE(m_pDisplay->RtdRefreshPending());
}

TEST_F(DisplayThreadTest, TheShortBootSequenceEndsAtItsFourthStep)
{
    Start();
    m_pDisplay->SetFullSequence(0);
    m_pDisplay->SetMode(BOOT, 0);
    // A boot step every (3 x 120) / 2 + 1 ticks: two blank screens, the part number, the end.
    Tick(4 * 181 - 1);
    EXPECT_EQ(BOOT, m_pDisplay->GetMode());
    Tick();
    EXPECT_EQ(NORMAL, m_pDisplay->GetMode());
    EXPECT_EQ(PHASE_LOAD, m_pDisplay->GetPhase());
}

}  // namespace
