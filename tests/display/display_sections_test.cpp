// The display sections: which sections are kept (a third one, sizes past 256, sections that do
// not fit the configured sign), and the sizes and control bit programmed into the FPGA.
#include <gtest/gtest.h>

#include "display/StypeManager.h"
#include "platform/board/board.h"
#include "platform/board/fpga.h"
#include "platform/board/fpga_regs.h"
#include "tests/display/display_fixture.h"

namespace {

// Adds sections to a CStypeManager, lets InitStypes check them against the sign's rows, columns
// and depth, and reads the outcome from the entries and the FPGA's registers. AddEntry may come
// before or after InitStypes, and both orders must keep the same sections. The registers belong to
// the board, not to the fixture, so SetUp resets it before each test.
class SectionsTest : public ::testing::Test {
protected:
    void SetUp() override { BoardReset(); }
    CFpga& m_Fpga = BoardFpga();
    CStypeManager m_Sections;
};

// InitStypes is not called here, so both limits hold before a sign size is known.
TEST_F(SectionsTest, AThirdSectionIsRefusedAndSidesAreCutTo256)
{
    const CStype big = Section(300, 300, 0, 0, 8);
    ASSERT_EQ(1, m_Sections.AddEntry(&big));
    const CStype small = Section(16, 16, 0, 0, 8);
    ASSERT_EQ(1, m_Sections.AddEntry(&small));
    EXPECT_EQ(0, m_Sections.AddEntry(&small));
    ASSERT_EQ(2u, m_Sections.GetCount());
    EXPECT_EQ(256, m_Sections.GetEntry(0)->m_nHeight);
    EXPECT_EQ(256, m_Sections.GetEntry(0)->m_nWidth);
    EXPECT_EQ(nullptr, m_Sections.GetEntry(2));
}

TEST_F(SectionsTest, SectionsThatDoNotFitTheSignAreDropped)
{
    // The sign: 64 rows, 256 columns, 8 bits (one byte a pixel).
    struct Case { const char* name; CStype type; bool kept; };
    // Section takes height, width, x, y and bits. The inside case ends exactly on both edges, 160
    // + 96 = 256 and 48 + 16 = 64; one further gives 257 or 65 and is dropped.
    const Case kCases[] = {
        {"the whole sign", Section(64, 256, 0, 0, 8), true},
        {"inside", Section(16, 96, 160, 48, 4), true},
        {"past the right edge", Section(16, 96, 161, 0, 8), false},
        {"past the bottom", Section(16, 16, 0, 49, 8), false},
        {"a negative origin", Section(16, 16, -1, 0, 8), false},
        {"no rows", Section(0, 16, 0, 0, 8), false},
        {"no depth", Section(16, 16, 0, 0, 0), false},
        {"deeper than the sign", Section(16, 16, 0, 0, 15), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CStypeManager before;   // added while the configuration is read, checked at Configure
        ASSERT_EQ(1, before.AddEntry(&c.type));
        before.InitStypes(64, 256, 8);
        EXPECT_EQ(c.kept ? 1u : 0u, before.GetCount());
        CStypeManager after;    // added once the sign is known: refused at once
        after.InitStypes(64, 256, 8);
        EXPECT_EQ(c.kept ? 1 : 0, after.AddEntry(&c.type));
    }
}

TEST_F(SectionsTest, SizesAndTheNarrowDepthBitGoToTheFpga)
{
    struct Case {
        const char* name;
        std::vector<CStype> types;
        uint16_t height, width;
        bool narrow;
    };
    // A register holds size minus one, the first section in the low byte and the second in the
    // high: heights 16 and 32 give 0x0F and 0x1F, so 0x1F0F. A side of 256 becomes 255, the most a
    // byte holds. One 3-bit section is enough to set the narrow bit.
    const Case kCases[] = {
        {"one section", {Section(64, 128, 0, 0, 8)}, 63, 127, false},
        {"two sections", {Section(16, 96, 0, 0, 3), Section(32, 160, 96, 0, 8)}, 0x1F0F, 0x9F5F, true},
        {"cut to 256", {Section(300, 300, 0, 0, 8)}, 255, 255, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CStypeManager sections;
        for (const CStype& type : c.types)
            ASSERT_EQ(1, sections.AddEntry(&type));
        // Clears bit 0x1000, which the case before may have set, and sets lower bits to show that
        // InitStypes preserves them.
        m_Fpga.Write16(fpga::kControl, 0x0B00);
        sections.InitStypes(256, 512, 8);
        EXPECT_EQ(c.height, m_Fpga.Register(fpga::kHeight));
        EXPECT_EQ(c.width, m_Fpga.Register(fpga::kWidth));
        EXPECT_EQ(c.narrow, (m_Fpga.Register(fpga::kControl) & 0x1000) != 0);
        EXPECT_EQ(0x0B00, m_Fpga.Register(fpga::kControl) & 0x0FFF);
    }
}

TEST_F(SectionsTest, WithoutSectionsTheRegistersKeepTheSignSize)
{
    // Plain sizes, not minus one: a write in the form used for sections would leave 63 and 255.
    m_Fpga.Write16(fpga::kHeight, 64);
    m_Fpga.Write16(fpga::kWidth, 256);
    m_Sections.InitStypes(64, 256, 8);
    EXPECT_EQ(64, m_Fpga.Register(fpga::kHeight));
    EXPECT_EQ(256, m_Fpga.Register(fpga::kWidth));
}

}  // namespace
