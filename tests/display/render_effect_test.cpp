// tests/display/render_effect_test.cpp: mirrors display/render_effect.cpp and the step tables of
// display/Effect.cpp: speeds, step counts, the start, advance, redraw and end of stepped effects,
// random and slow effects, hold flashes, the frame-level order and travelling windows.
#include <gtest/gtest.h>

#include <set>

#include "display/RandomSource.h"
#include "tests/display/effect_fixture.h"

namespace {

constexpr unsigned char kEntry = 1, kHold = 2, kExit = 3;

class RenderEffectTest : public ::testing::Test {
protected:
    // One tick of an effect over the tagged window.
    int Tick(CTaggedWindow& window, unsigned char nEffect, int nSpeed, unsigned char nPhase,
             CImage* pBackground = nullptr)
    {
        return m_Render.RenderEffect(CTaggedWindow::x0, CTaggedWindow::y0, uint16_t(window.m_nW),
                                     uint16_t(window.m_nH), nEffect, nSpeed, &m_State, nPhase, window.m_Previous,
                                     window.m_Output, window.m_Compose, window.m_Spare, pBackground);
    }
    // Ticks until the effect reports its end; returns the number of calls (0: it did not end).
    int RunToEnd(CTaggedWindow& window, unsigned char nEffect, int nSpeed, int nMaxCalls)
    {
        for (int nCall = 1; nCall <= nMaxCalls; ++nCall) {
            if (Tick(window, nEffect, nSpeed, kEntry) == 1)
                return nCall;
        }
        return 0;
    }

    CTestDisplay m_Display;
    CRender m_Render{&m_Display};
    CWindowState m_State;
};

TEST_F(RenderEffectTest, SpeedGivesIncrementAndReload)
{
    struct Case { uint8_t rate; int speed; unsigned char phase; unsigned increment; unsigned reload; };
    const Case kCases[] = {
        {30, 120, kEntry, 4, 0},
        {60, 45, kEntry, 3, 3},
        {60, 45, kHold, 1, 1},     // the hold moves by 1, the reload divided by the increment
        {120, 120, kEntry, 1, 0},
        {60, 30, kExit, 1, 1},
        {60, 0, kEntry, 1, 0},     // a speed of 0 still moves (it would never finish)
        {60, 15360, kEntry, 1, 0}, // speed / g a multiple of 256: likewise
        {60, -1, kEntry, 255, 59}, // no common divisor: the speed modulo 256
        {0, 120, kEntry, 120, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/s speed " + std::to_string(c.speed) + " phase " + std::to_string(c.phase));
        m_Display.SetFrameRate(c.rate);
        m_State = CWindowState();
        CTaggedWindow window(300, 1);
        // A roll (W steps) outside the hold, the hold still (4 steps, unlimited) in it.
        const unsigned char nEffect = c.phase == kHold ? 71 : 7;
        (void)Tick(window, nEffect, c.speed, c.phase);
        EXPECT_EQ(c.increment, m_State.m_nPosition);
        EXPECT_EQ(c.increment, m_State.m_nLastIncrement);
        EXPECT_EQ(c.reload, m_State.m_nCountdown);
    }
}

TEST_F(RenderEffectTest, GreatestCommonDivisor)
{
    struct Case { int a, b, expected; };
    const Case kCases[] = {{60, 45, 15}, {30, 120, 30}, {7, 7, 7}, {12, 18, 6}, {7, 1, 1}, {0, 5, 1}, {5, 0, 1}, {-3, 6, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(c.expected, CRender::GetLCD(c.a, c.b));
    }
}

TEST_F(RenderEffectTest, StepCountsByEffect)
{
    struct Case { unsigned effect; unsigned h, w, steps; };
    const Case kCases[] = {
        {3, 32, 64, 8},    {46, 32, 64, 8},   {9, 32, 64, 32},  {41, 32, 64, 32}, {67, 32, 64, 32},
        {7, 32, 64, 64},   {55, 32, 64, 64},  {69, 32, 64, 64}, {21, 31, 64, 16}, {19, 32, 63, 32},
        {31, 32, 64, 8},   {36, 32, 57, 8},   {37, 32, 64, 12}, {43, 32, 64, 32}, {43, 31, 64, 32},
        {44, 32, 64, 24},  {2, 32, 64, 16},   {48, 32, 64, 16}, {50, 32, 64, 48}, {53, 32, 64, 62},
        {71, 32, 64, 4},   {80, 32, 64, 4},   {56, 32, 64, 36}, {61, 32, 64, 18}, {70, 32, 64, 96},
        {0, 32, 64, 1},    {1, 32, 64, 1},    {62, 32, 64, 1},  {63, 32, 64, 1},  {66, 32, 64, 1},
        {81, 32, 64, 1},   {82, 32, 64, 1},   {200, 32, 64, 1}, {7, 0, 0, 0},     {22, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.effect) + " over " + std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(c.steps, CEffect::GetEffectSteps(c.effect, c.h, c.w));
    }
}

TEST_F(RenderEffectTest, SlowEffectsAreTheListedOnes)
{
    const std::set<int> kSlow = {2,  3,  4,  5,  6,  31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 43,
                                 44, 45, 46, 47, 48, 49, 72, 73, 74, 75, 76, 77, 78, 79, 80};
    for (int nId = 0; nId < 256; ++nId) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(kSlow.count(nId) ? 1 : 0, CEffect::IsSlowEffect(uint8_t(nId)));
    }
}

TEST_F(RenderEffectTest, RollPlaysStepByStepAndFinishesOneCallLater)
{
    m_Display.SetFrameRate(30);
    CTaggedWindow window(64, 2);
    for (unsigned nCall = 1; nCall <= 16; ++nCall) {
        SCOPED_TRACE(nCall);
        ASSERT_EQ(0, Tick(window, 7, 120, kEntry));
        EXPECT_EQ(4 * nCall, m_State.m_nPosition);
        // The old picture stays where it was; the new one has come in by the position.
        const std::string line = window.Line(true, 0);
        EXPECT_EQ(4 * nCall == 64 ? "c0" : "p0", line.substr(0, 2));
    }
    EXPECT_TRUE(window.ShowsCompose());
    EXPECT_EQ(1, Tick(window, 7, 120, kEntry));
    EXPECT_TRUE(window.ShowsCompose());
}

TEST_F(RenderEffectTest, EveryWindowEffectKeepsItsStateAsTheNextOldPicture)
{
    CTaggedWindow window(6, 1);
    m_Display.SetFrameRate(60);
    (void)Tick(window, 11, 120, kEntry);   // scroll left by 2
    EXPECT_EQ("p2 p3 p4 p5 c0 c1", window.Line(true, 0));
    (void)Tick(window, 11, 120, kEntry);
    EXPECT_EQ("p4 p5 c0 c1 c2 c3", window.Line(true, 0));
    for (int x = 1; x <= 6; ++x)
        EXPECT_EQ(window.m_Output.Get(x, 1), window.m_Previous.Get(x, 1)) << x;
}

TEST_F(RenderEffectTest, FrameLevelEffectKeepsThePreviousStateAndEndsWithoutDrawing)
{
    m_Display.SetFrameLevelEffect(true);
    m_Display.SetFrameRate(60);
    CTaggedWindow window(4, 1);
    // Roll left by 2: previous first takes what output showed, and the old part comes from there.
    (void)Tick(window, 7, 120, kEntry);
    EXPECT_EQ("o0 o1 c0 c1", window.Line(true, 0));
    EXPECT_EQ(Tag('o', 3, 1), window.m_Previous.Get(3, 1));
    (void)Tick(window, 7, 120, kEntry);
    EXPECT_EQ(Tag('c', 1, 1), window.m_Previous.Get(3, 1));   // the state before this advance
    EXPECT_TRUE(window.ShowsCompose());
    window.m_Output.Set(1, 1, 0);
    EXPECT_EQ(1, Tick(window, 7, 120, kEntry));
    EXPECT_EQ(0u, window.m_Output.Get(1, 1));   // the end draws nothing at frame level
}

TEST_F(RenderEffectTest, FramesBetweenAdvancesRedrawTheSameState)
{
    m_Display.SetFrameRate(60);
    CTaggedWindow window(6, 1);
    (void)Tick(window, 15, 30, kEntry);   // wipe left: increment 1, reload 1
    EXPECT_EQ(1u, m_State.m_nPosition);
    EXPECT_EQ(1u, m_State.m_nCountdown);
    EXPECT_EQ("p0 p1 p2 p3 p4 c5", window.Line(true, 0));
    TagImage(window.m_Compose, 'n');
    (void)Tick(window, 15, 30, kEntry);
    EXPECT_EQ(1u, m_State.m_nPosition);
    EXPECT_EQ(0u, m_State.m_nCountdown);
    EXPECT_EQ("p0 p1 p2 p3 p4 n5", window.Line(true, 0));   // drawn again from the pictures now
    (void)Tick(window, 15, 30, kEntry);
    EXPECT_EQ(2u, m_State.m_nPosition);
}

// The slot machine's old picture is the one before the effect, also on the frames between its
// advances, when previous already holds a drawn state.
TEST_F(RenderEffectTest, TheSlotMachineKeepsTheOldPictureBetweenAdvances)
{
    m_Display.SetFrameRate(60);
    CTaggedWindow window(64, 32);
    (void)Tick(window, effect::kSlotMachine, 30, kEntry);
    ASSERT_EQ(1u, m_State.m_nCountdown);
    const std::string sFirst = window.Line(false, 0);
    EXPECT_NE(std::string::npos, sFirst.find('p'));   // the old rows come from the old picture
    (void)Tick(window, effect::kSlotMachine, 30, kEntry);
    EXPECT_EQ(sFirst, window.Line(false, 0));
}

TEST_F(RenderEffectTest, InstantBlankAndTravelsOutsideTheHold)
{
    CTaggedWindow window(4, 2);
    EXPECT_EQ(1, Tick(window, 0, 120, kEntry));   // INS ends on its first call
    EXPECT_TRUE(window.ShowsCompose());

    m_State = CWindowState();
    EXPECT_EQ(0, Tick(window, 1, 120, kExit));    // BLA draws its one step ...
    EXPECT_EQ("- - - -", window.Line(true, 0));
    EXPECT_EQ(1, Tick(window, 1, 120, kExit));    // ... and ends at the next advance

    for (unsigned char nTravel = 63; nTravel <= 66; ++nTravel) {
        SCOPED_TRACE(int(nTravel));
        m_State = CWindowState();
        EXPECT_EQ(1, Tick(window, nTravel, 120, kEntry));
        EXPECT_EQ(1, Tick(window, nTravel, 120, kExit));
        EXPECT_EQ(0u, m_State.m_nTravelPosition);
    }
}

TEST_F(RenderEffectTest, HoldEffectsAdvanceAtTheirPaceAndAlwaysReportDone)
{
    m_Display.SetFrameRate(60);
    CTaggedWindow window(4, 1);
    const unsigned kPositions[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6};   // beyond its 4 steps
    for (unsigned nExpected : kPositions) {
        EXPECT_EQ(1, Tick(window, 71, 45, kHold));
        EXPECT_EQ(nExpected, m_State.m_nPosition);
    }
    EXPECT_TRUE(window.ShowsCompose());
}

TEST_F(RenderEffectTest, RandomChoices)
{
    struct Case { unsigned char effect; unsigned char phase; std::set<int> allowed; };
    std::set<int> entry;
    for (int n = 0; n <= 68; ++n)
        if (n != 62)
            entry.insert(n);
    const Case kCases[] = {
        {62, kEntry, entry},
        {62, kExit, entry},
        {62, kHold, {71, 72, 73, 74, 75, 76, 77, 78, 79}},
        {81, kHold, {71, 72, 73, 74, 75, 76, 77, 78, 79}},
        {81, kEntry, {81}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.effect) + " phase " + std::to_string(c.phase));
        g_DisplayRandom.Seed(7);
        std::set<int> seen;
        for (int i = 0; i < 3000; ++i) {
            m_State = CWindowState();
            CTaggedWindow window(2, 2);
            (void)Tick(window, c.effect, 120, c.phase);
            seen.insert(m_State.m_nRandomEffect);
        }
        EXPECT_EQ(c.allowed, seen);
    }
}

TEST_F(RenderEffectTest, RandomSlowEffectsRunWithTheSlowReload)
{
    struct Case { uint8_t rate; unsigned reload; unsigned slow; };
    // Speed 1 makes the reload rate - 1.
    const Case kCases[] = {{1, 0, 3}, {2, 1, 5}, {3, 2, 9}, {4, 3, 11}, {5, 4, 14}, {6, 5, 19},
                           {7, 6, 29}, {8, 7, 23}, {9, 8, 29}, {120, 119, 29}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/s");
        m_Display.SetFrameRate(c.rate);
        g_DisplayRandom.Seed(3);
        bool bSawSlow = false, bSawOther = false;
        for (int i = 0; i < 200; ++i) {
            m_State = CWindowState();
            CTaggedWindow window(2, 2);
            (void)Tick(window, 62, 1, kEntry);
            const bool bSlow = CEffect::IsSlowEffect(m_State.m_nRandomEffect) != 0;
            EXPECT_EQ(bSlow ? c.slow : c.reload, m_State.m_nRandomDelay);
            EXPECT_EQ(m_State.m_nRandomDelay, m_State.m_nCountdown);
            (bSlow ? bSawSlow : bSawOther) = true;
        }
        EXPECT_TRUE(bSawSlow && bSawOther);
    }
}

TEST_F(RenderEffectTest, HoldFlashShowsTheFrameOnceTheHoldTimeEnds)
{
    CTaggedWindow window(4, 1);
    for (int i = 0; i < 3; ++i)
        (void)Tick(window, 73, 120, kHold);
    EXPECT_EQ(3u, m_State.m_nPosition);
    TagImage(window.m_Compose, 'n');
    m_Render.HoldTimeExpired(true);
    EXPECT_EQ(0, Tick(window, 73, 120, kHold));
    EXPECT_EQ(0u, m_State.m_nPosition);
    EXPECT_EQ("n0 n1 n2 n3", window.Line(true, 0));
    EXPECT_EQ(window.m_Output.Get(2, 1), window.m_Previous.Get(2, 1));
    EXPECT_EQ(1, Tick(window, 73, 120, kHold));   // the flag is used up: the flash goes on
    EXPECT_EQ(1u, m_State.m_nPosition);
}

TEST_F(RenderEffectTest, RotationsAboutTheCentreKeepTheOldPictureInSpare)
{
    CTaggedWindow window(4, 2);
    (void)Tick(window, 56, 120, kEntry);
    EXPECT_EQ(Tag('p', 2, 1), window.m_Spare.Get(2, 1));
    EXPECT_EQ(Tag('s', 0, 0), window.m_Spare.Get(0, 0));   // only the window
    EXPECT_EQ(35u, m_State.m_nLimit);
}

TEST_F(RenderEffectTest, MissingImagesFinishAtOnce)
{
    CTaggedWindow window(4, 2);
    EXPECT_EQ(1, m_Render.RenderEffect(0, 0, 4, 2, 7, 120, &m_State, kEntry, nullptr, window.m_Output,
                                       window.m_Compose, window.m_Spare, nullptr));
    EXPECT_EQ(1, m_Render.RenderEffect(0, 0, 4, 2, 7, 120, &m_State, kEntry, window.m_Previous, window.m_Output,
                                       window.m_Compose, nullptr, nullptr));
    EXPECT_EQ(0u, m_State.m_nPosition);
}

TEST_F(RenderEffectTest, NegativeOriginStartsAtTheSignsEdge)
{
    CTaggedWindow window(4, 2);
    (void)m_Render.RenderEffect(-5, -5, 3, 2, 0, 120, &m_State, kEntry, window.m_Previous, window.m_Output,
                                window.m_Compose, window.m_Spare, nullptr);
    EXPECT_EQ(Tag('c', 0, 0), window.m_Output.Get(0, 0));
    EXPECT_EQ(Tag('c', 2, 1), window.m_Output.Get(2, 1));
    EXPECT_EQ(Tag('o', 3, 0), window.m_Output.Get(3, 0));
}

// Every effect id over tiny windows: it ends within its steps, never writes outside its window,
// and (for the sliding families, with provisional ones drawing the change) ends on the new picture.
// The hold effects HTW and HB1 .. RMB, run as entry effects, end on one of their held states.
TEST_F(RenderEffectTest, EveryEffectEndsOnNarrowAndShortWindows)
{
    struct Size { int w, h; };
    const Size kSizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {1, 5}, {5, 1}, {2, 2}, {1, 64}, {64, 1}};
    for (const Size& size : kSizes) {
        for (int nEffect = 0; nEffect < 90; ++nEffect) {
            if (nEffect >= 63 && nEffect <= 66)
                continue;   // travels only hold
            SCOPED_TRACE(std::to_string(nEffect) + " over " + std::to_string(size.w) + " x " + std::to_string(size.h));
            for (int nSpeed : {120, 480}) {
                m_State = CWindowState();
                g_DisplayRandom.Seed(11);
                CTaggedWindow window(size.w, size.h);
                const int nCalls = RunToEnd(window, uint8_t(nEffect), nSpeed, 200);
                EXPECT_NE(0, nCalls);
                EXPECT_TRUE(window.OutsideUntouched());
                const bool bHeldState = nEffect == 72 || (nEffect >= 76 && nEffect <= 80);
                // The radar draws each sector on the last one, so the larger increment skips
                // sectors and leaves the rest to the hold that follows.
                const bool bSkipsSectors = nEffect == 44 && nSpeed == 480;
                // Coalesce and the kaleidoscopes add only the patterns of the positions they land
                // on: above increment 1 (speed 120) they end part drawn and the hold shows the rest.
                const bool bSkipsPatterns = nSpeed != 120 && (nEffect == 2 || (nEffect >= 45 && nEffect <= 49));
                if (nEffect != 1 && !bHeldState && !bSkipsSectors && !bSkipsPatterns) {
                    EXPECT_TRUE(window.ShowsCompose());
                }
            }
        }
    }
}

// Travelling windows in the hold.
TEST_F(RenderEffectTest, TravelLimitFollowsTheBackgroundAndEndsThere)
{
    CTaggedWindow window(64, 1);
    CTestImage background(kTagDepth, 100, 3);
    TagImage(background, 't');
    m_State.m_nLimit = 50;
    int nCalls = 0;
    while (Tick(window, 64, 120, kHold, background) == 0 && nCalls < 1000)
        ++nCalls;
    EXPECT_EQ(164u, m_State.m_nLimit);
    EXPECT_EQ(164, nCalls);
    EXPECT_EQ(164u, m_State.m_nTravelPosition);
    EXPECT_EQ(164u, m_State.m_nAdvanceCount % 256);
}

TEST_F(RenderEffectTest, TravelKeepsALargerStoredLimitAndRedrawsBetweenAdvances)
{
    m_Display.SetFrameRate(60);
    CTaggedWindow window(5, 1);
    CTestImage background(kTagDepth, 3, 3);
    TagImage(background, 't');
    m_State.m_nLimit = 20;
    EXPECT_EQ(0, Tick(window, 63, 30, kHold, background));   // increment 1, reload 1
    EXPECT_EQ(20u, m_State.m_nLimit);
    EXPECT_EQ(1u, m_State.m_nTravelPosition);
    EXPECT_EQ(0, Tick(window, 63, 30, kHold, background));
    EXPECT_EQ(1u, m_State.m_nTravelPosition);
    EXPECT_EQ(1u, m_State.m_nAdvanceCount);
    EXPECT_EQ(0, Tick(window, 63, 30, kHold, background));
    EXPECT_EQ(2u, m_State.m_nTravelPosition);
    m_State.m_nTravelPosition = 20;
    EXPECT_EQ(1, Tick(window, 63, 30, kHold, background));
}

TEST_F(RenderEffectTest, TravelWithoutLengthIsDone)
{
    CTaggedWindow window(5, 1);
    EXPECT_EQ(1, Tick(window, 65, 120, kHold));
    EXPECT_EQ(Tag('o', 1, 1), window.m_Output.Get(1, 1));
}

}  // namespace
