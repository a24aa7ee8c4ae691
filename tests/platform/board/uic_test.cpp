// tests/platform/board/uic_test.cpp: mirrors platform/board/uic.cpp: the registers as the
// firmware sees them on the DCR bus (raise, enable, write-1-to-clear, masked status, levels).
// Handler requests on a running kernel are in board_interrupts_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/uic_regs.h"

namespace {

// Every test starts from a reset board, so status, enables and levels set by one test cannot leak
// into the next. m_uic is the board's own controller, the same one the DCR reads and writes reach,
// which is why a source raised through it shows up in BusReadDcr.
class UicTest : public ::testing::Test {
protected:
    void SetUp() override { BoardReset(); }
    CUic& m_uic = BoardUic();
};

}  // namespace

TEST_F(UicTest, StatusLatchesEnableMasksAndWritingOneClears)
{
    // Each step acts, then the three registers are read back through the DCR bus.
    struct Step { const char* name; uint32_t raise; int dcr; uint32_t value; uint32_t sr, er, msr; };
    // The rows build on each other, with no reset in between, so a new row must allow for what the
    // earlier ones left. In each row msr equals sr & er: after "enable one of them" sr holds CanRx
    // and UART0, er holds CanRx, so msr is CanRx alone.
    const Step kSteps[] = {
        {"raise while disabled", uic::kSrcCanRx | uic::kSrcUart0, 0, 0,
         uic::kSrcCanRx | uic::kSrcUart0, 0, 0},
        {"enable one of them", 0, uic::kDcrEr, uic::kSrcCanRx,
         uic::kSrcCanRx | uic::kSrcUart0, uic::kSrcCanRx, uic::kSrcCanRx},
        {"writing MSR does nothing", 0, uic::kDcrMsr, 0xFFFFFFFF,
         uic::kSrcCanRx | uic::kSrcUart0, uic::kSrcCanRx, uic::kSrcCanRx},
        {"writing 0 to SR clears nothing", 0, uic::kDcrSr, 0,
         uic::kSrcCanRx | uic::kSrcUart0, uic::kSrcCanRx, uic::kSrcCanRx},
        {"clear the enabled one", 0, uic::kDcrSr, uic::kSrcCanRx,
         uic::kSrcUart0, uic::kSrcCanRx, 0},
        {"raise it again", uic::kSrcCanRx, 0, 0,
         uic::kSrcCanRx | uic::kSrcUart0, uic::kSrcCanRx, uic::kSrcCanRx},
        {"enable all, clear Ethernet and UART0", uic::kSrcEthernetAll, uic::kDcrEr, 0xFFFFFFFF,
         uic::kSrcCanRx | uic::kSrcUart0 | uic::kSrcEthernetAll, 0xFFFFFFFF,
         uic::kSrcCanRx | uic::kSrcUart0 | uic::kSrcEthernetAll},
        {"write 0x003F0000 | UART0", 0, uic::kDcrSr, uic::kSrcEthernetAll | uic::kSrcUart0,
         uic::kSrcCanRx, 0xFFFFFFFF, uic::kSrcCanRx},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.name);
        // Raise comes before the register write, so the row that raises the Ethernet sources and
        // also writes ER sees both effects in its readback.
        m_uic.Raise(s.raise);
        // A dcr of 0 marks a row that raises sources and writes no register.
        if (s.dcr != 0)
            BusWriteDcr(uint32_t(s.dcr), s.value);
        EXPECT_EQ(s.sr, BusReadDcr(uic::kDcrSr));
        EXPECT_EQ(s.er, BusReadDcr(uic::kDcrEr));
        EXPECT_EQ(s.msr, BusReadDcr(uic::kDcrMsr));
    }
}

TEST_F(UicTest, ALevelSourceStaysPendingWhileHeldHigh)
{
    m_uic.SetLevel(uic::kSrcUart1, true);
    // Write-1-to-clear has no lasting effect here, because the line is still high and the bit
    // reads back as set.
    BusWriteDcr(uic::kDcrSr, uic::kSrcUart1);
    EXPECT_EQ(uic::kSrcUart1, BusReadDcr(uic::kDcrSr)) << "cleared while the line is still high";
    // Dropping the line does not clear the latched bit. It only lets the next write to SR succeed,
    // so both steps are needed, in this order.
    m_uic.SetLevel(uic::kSrcUart1, false);
    EXPECT_EQ(uic::kSrcUart1, BusReadDcr(uic::kDcrSr)) << "latched until the handler clears it";
    BusWriteDcr(uic::kDcrSr, uic::kSrcUart1);
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrSr));
}

TEST_F(UicTest, ConfigurationRegistersReadBackAndVectorsReadZero)
{
    const uint32_t kDcrs[] = {uic::kDcrCr, uic::kDcrPr, uic::kDcrTr};
    for (uint32_t nDcr : kDcrs) {
        SCOPED_TRACE(nDcr);
        BusWriteDcr(nDcr, uic::kSrcMainsFrequency | uic::kSrcFrequencyPulse);
        EXPECT_EQ(uic::kSrcMainsFrequency | uic::kSrcFrequencyPulse, BusReadDcr(nDcr));
    }
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrVr));
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrVcr));
    EXPECT_EQ(0u, m_uic.Status()) << "configuration raises nothing";
}

TEST_F(UicTest, ResetReturnsToPowerOn)
{
    m_uic.Raise(uic::kSrcCanRx);
    m_uic.SetLevel(uic::kSrcUart0, true);
    BusWriteDcr(uic::kDcrEr, 0xFFFFFFFF);
    BusWriteDcr(uic::kDcrTr, 0xFF);
    BoardReset();
    // Walks the whole register window, so registers this test never wrote are checked as well.
    for (uint32_t nDcr = uic::kDcrBase; nDcr < uic::kDcrBase + uic::kDcrCount; ++nDcr) {
        SCOPED_TRACE(nDcr);
        EXPECT_EQ(0u, BusReadDcr(nDcr));
    }
    // A line still held high would keep its bit set through this write, as the level test above
    // shows. Reading 0 afterwards therefore proves that UART0's level is gone, not just its
    // latched bit.
    BusWriteDcr(uic::kDcrSr, 0xFFFFFFFF);
    EXPECT_EQ(0u, BusReadDcr(uic::kDcrSr)) << "the level was released by the reset";
}
