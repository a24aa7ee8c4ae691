// tests/display/effect_all_ids_test.cpp: every effect id played on the display thread's frame
// tick: each entry effect over a whole frame reaches the new frame's picture within its step
// count and hands on to the hold; each hold effect holds until its hold time ends and then the
// display goes on to the next frame. Runs on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/Effect.h"
#include "display/RandomSource.h"
#include "tests/display/display_fixture.h"

namespace {

// Frame 2: a background and two windows of their own, so that a shifted or turned final
// picture shows.
std::string FrameTwo(const std::string& sAttributes)
{
    return "<FR bg=\"9\" " + sAttributes + "><WD x=\"3\" y=\"2\" w=\"7\" h=\"4\" bg=\"7\"/>" +
           "<WD x=\"11\" y=\"0\" w=\"2\" h=\"3\" bg=\"12\"/></FR>";
}
constexpr unsigned kLastEntryEffect = 70;
constexpr unsigned kRandomFactor = 4;   // a randomly chosen slow effect waits up to 3 extra frames a step

bool IsTravel(unsigned nId)
{
    return nId >= effect::kTravelLeftToRight && nId <= effect::kTravelBottomToTop;
}

class EffectAllIdsTest : public DisplayThreadTest {
protected:
    // A fresh display playing frame 1 (an even background) then the given frame 2, round and round.
    void Play(const std::string& sFrameTwo)
    {
        TearDown();
        m_bRunning = false;
        SetUp();
        g_DisplayRandom.Seed(CRandomSource::kDefaultSeed);
        m_pDisplay->m_Script = {"<MS><FR bg=\"5\"/>" + sFrameTwo + "</MS>\r\n"};
        Start();
    }
    // Ticks until the display shows frame 2 in nPhase; false when it does not come.
    bool TickUntilFrameTwo(uint8_t nPhase)
    {
        for (int i = 0; i < 4; ++i) {
            Tick();
            if (m_pDisplay->GetFrameNumber() == 2 && m_pDisplay->GetPhase() == nPhase)
                return true;
        }
        return false;
    }
    std::vector<std::string> Picture(void) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < CScriptedDisplay::kRows; ++y) {
            std::string row;
            for (int x = 0; x < CScriptedDisplay::kColumns; ++x)
                row += char('a' + m_pDisplay->OutputAt(x, y));
            rows.push_back(row);
        }
        return rows;
    }
};

// A rate equal to the frame rate moves one position per tick.
std::string Rate(const CDisplay& display, const char* pAttribute)
{
    return std::string(" ") + pAttribute + "=\"" + std::to_string(display.GetFrameRate()) + "\"";
}

TEST_F(EffectAllIdsTest, EveryEntryEffectReachesTheNewFrame)
{
    Play(FrameTwo("ht=\"1\""));
    ASSERT_TRUE(TickUntilFrameTwo(PHASE_HOLD));
    const std::vector<std::string> final = Picture();
    for (unsigned nId = 0; nId <= kLastEntryEffect; ++nId) {
        SCOPED_TRACE(std::string(EffectCodes[nId]) + " (" + std::to_string(nId) + ")");
        Play(FrameTwo("ht=\"1\"" + Rate(*m_pDisplay, "enr") + " en=\"" + EffectCodes[nId] + "\""));
        ASSERT_TRUE(TickUntilFrameTwo(PHASE_ENTRY) || m_pDisplay->GetPhase() == PHASE_HOLD);
        const unsigned nSteps =
            nId == kEffectRandom ? 62 * kRandomFactor
                                 : CEffect::GetEffectSteps(nId, CScriptedDisplay::kRows, CScriptedDisplay::kColumns);
        // The last state drawn in the entry is the one at its step count.
        std::vector<std::string> lastEntryState = Picture();
        unsigned nTicks = 0;
        while (m_pDisplay->GetPhase() == PHASE_ENTRY && nTicks <= nSteps + 2) {
            Tick();
            ++nTicks;
            if (m_pDisplay->GetPhase() == PHASE_ENTRY)
                lastEntryState = Picture();
        }
        EXPECT_EQ(PHASE_HOLD, m_pDisplay->GetPhase()) << "after " << nTicks << " ticks";
        EXPECT_EQ(2u, m_pDisplay->GetFrameNumber());
        if (IsTravel(nId)) {
            Tick();   // a travel code does nothing on entry: the hold shows the frame
        } else if (nId != kEffectBlank) {   // the blank ends dark; the hold shows the frame
            EXPECT_EQ(final, lastEntryState);
        }
        EXPECT_EQ(final, Picture());
    }
}

TEST_F(EffectAllIdsTest, EveryHoldEffectEndsWithItsHoldTime)
{
    for (unsigned nId = effect::kTravelLeftToRight; nId < unsigned(kEffectCount); ++nId) {
        SCOPED_TRACE(std::string(EffectCodes[nId]) + " (" + std::to_string(nId) + ")");
        Play(FrameTwo("ht=\"0.05\"" + Rate(*m_pDisplay, "hdr") + " hd=\"" + EffectCodes[nId] + "\""));
        ASSERT_TRUE(TickUntilFrameTwo(PHASE_HOLD));
        const unsigned nSteps = CEffect::GetEffectSteps(nId, CScriptedDisplay::kRows, CScriptedDisplay::kColumns);
        Tick(int(nSteps + 1));   // past its step count a hold effect goes on
        EXPECT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
        TxHostAdvance(5);        // the hold time ends: the message starts over
        EXPECT_EQ(1u, m_pDisplay->GetFrameNumber());
        EXPECT_NE(PHASE_HOLD, m_pDisplay->GetPhase());
    }
}

}  // namespace
