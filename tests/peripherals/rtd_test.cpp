// tests/peripherals/rtd_test.cpp: mirrors peripherals/RTD.cpp: writes at the edges of the
// 20,000 bytes (refused whole, never clipped), immediate and deferred writes, and reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "peripherals/RTD.h"

namespace {

// Each test starts with a new CRTD whose 20,000 bytes are all spaces, writes through Write or
// WriteAll, and looks at the result through Read. Immediate writes are checked straight away.
// Deferred ones must stay out of sight until UpdateRTD brings them into the live bytes. The spaces
// serve as the background that shows whether a write was refused or strayed.
class RtdTest : public ::testing::Test {
protected:
    std::unique_ptr<CRTD> m_pRtd = std::make_unique<CRTD>();

    // The range must lie inside the area: the EXPECTs record a failure but do not stop the copy
    // below them.
    std::string Live(uint16_t nOffset, uint16_t nLength)
    {
        uint16_t nAvailable = 0;
        const char* p = m_pRtd->Read(nOffset, nAvailable);
        EXPECT_NE(nullptr, p);
        EXPECT_LE(nLength, nAvailable);
        return std::string(p, nLength);
    }
    bool AllSpaces(void)
    {
        const char* p = m_pRtd->GetFilePointer();
        for (uint16_t i = 0; i < CRTD::kSize; ++i)
            if (p[i] != ' ')
                return false;
        return true;
    }
};

}  // namespace

TEST_F(RtdTest, WritesAtTheEdges)
{
    struct Edge { const char* name; uint16_t offset, length; int expected; };
    // A write passes when its offset is below 20000 and offset plus length is at most 20000, so
    // length 0 is refused at 20000 but accepted at 0. In 16 bits 100 + 65500 would wrap to 64 and
    // look valid.
    const Edge kEdges[] = {
        {"the last ten bytes", 19990, 10, 1},
        {"one byte past the end", 19990, 11, 0},
        {"nothing at the end", 20000, 0, 0},
        {"the last byte", 19999, 1, 1},
        {"the whole area", 0, 20000, 1},
        {"the whole area and one", 0, 20001, 0},
        {"an offset far out", 65535, 1, 0},
        {"a length that would wrap 16 bits", 100, 65500, 0},
        {"nothing at the start", 0, 0, 1},
    };
    // As long as the largest uint16_t, so no length in the table reads past the source.
    const std::string sText(65535, 'A');
    for (const Edge& e : kEdges) {
        SCOPED_TRACE(e.name);
        for (bool bNow : {true, false}) {
            m_pRtd = std::make_unique<CRTD>();
            EXPECT_EQ(e.expected, m_pRtd->Write(e.offset, sText.data(), e.length, bNow));
            // Publishes the deferred write; after an immediate one it must not bring the old bytes
            // back.
            m_pRtd->UpdateRTD();
            if (e.expected == 0 || e.length == 0) {
                EXPECT_TRUE(AllSpaces());   // a refused write changes nothing
                continue;
            }
            EXPECT_EQ(std::string(e.length, 'A'), Live(e.offset, e.length));
            if (e.offset > 0) {
                EXPECT_EQ(" ", Live(uint16_t(e.offset - 1), 1));
            }
        }
    }
}

TEST_F(RtdTest, FillWritesFollowTheSameBounds)
{
    EXPECT_EQ(1, m_pRtd->WriteAll(19990, '*', 10, true));
    EXPECT_EQ(std::string(10, '*'), Live(19990, 10));
    // A different character, so a clipped write would show up over the stars.
    EXPECT_EQ(0, m_pRtd->WriteAll(19990, '#', 11, true));
    EXPECT_EQ(0, m_pRtd->WriteAll(20000, '#', 0, true));
    EXPECT_EQ(std::string(10, '*'), Live(19990, 10));
    EXPECT_EQ(1, m_pRtd->WriteAll(5, '-', 3, false));
    EXPECT_EQ("   ", Live(5, 3));
    m_pRtd->UpdateRTD();
    EXPECT_EQ("---", Live(5, 3));
}

TEST_F(RtdTest, DeferredWritesAppearTogetherAtTheNextUpdate)
{
    ASSERT_EQ(1, m_pRtd->Write(0, "first", 5, false));
    ASSERT_EQ(1, m_pRtd->Write(100, "second", 6, false));
    EXPECT_TRUE(m_pRtd->IsPending());
    EXPECT_EQ("     ", Live(0, 5));
    EXPECT_EQ("      ", Live(100, 6));
    m_pRtd->UpdateRTD();
    EXPECT_FALSE(m_pRtd->IsPending());
    EXPECT_EQ("first", Live(0, 5));
    EXPECT_EQ("second", Live(100, 6));
}

// An immediate write is seen at once and survives the update of earlier deferred writes,
// because it went into both copies.
TEST_F(RtdTest, AnImmediateWriteSurvivesTheUpdate)
{
    ASSERT_EQ(1, m_pRtd->Write(10, "later", 5, false));
    ASSERT_EQ(1, m_pRtd->Write(10, "NOW", 3, true));
    EXPECT_EQ("NOW  ", Live(10, 5));
    EXPECT_TRUE(m_pRtd->IsPending());   // the immediate write leaves the flag as it was
    m_pRtd->UpdateRTD();
    // The update brings in the pending copy, where NOW replaced the first three letters of
    // "later".
    EXPECT_EQ("NOWer", Live(10, 5));
}

TEST_F(RtdTest, ReadingGivesTheBytesLeft)
{
    uint16_t nAvailable = 0;
    EXPECT_EQ(m_pRtd->GetFilePointer(), m_pRtd->Read(0, nAvailable));
    EXPECT_EQ(CRTD::kSize, nAvailable);
    EXPECT_EQ(m_pRtd->GetFilePointer() + 19999, m_pRtd->Read(19999, nAvailable));
    EXPECT_EQ(1, nAvailable);
    // A nonzero start value proves that the failed Read itself sets the count to 0.
    nAvailable = 7;
    EXPECT_EQ(nullptr, m_pRtd->Read(20000, nAvailable));
    EXPECT_EQ(0, nAvailable);
    EXPECT_TRUE(AllSpaces());
    // A null source is refused only when there are bytes to copy.
    EXPECT_EQ(0, m_pRtd->Write(0, nullptr, 1, true));
    EXPECT_EQ(1, m_pRtd->Write(0, nullptr, 0, true));
}
