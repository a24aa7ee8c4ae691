// tests/platform/board/board_test.cpp: mirrors platform/board/board.cpp and its small devices:
// the board register block and chip-select-3 latch, GPIO, the host-set inputs, the FPGA
// programming hook and BoardReset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/board/board.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/gpio_regs.h"

namespace {

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { BoardReset(); }
    // BoardReset keeps the programmer, so it has to be taken out here or it would reach the next
    // test.
    void TearDown() override { BoardSetEpldProgrammer(nullptr); }
};

std::string g_sProgrammed;
// Returns 7 for one name, so the test can tell a result passed through from the board's own -1. A
// null name must be stopped before this call, since a std::string cannot be assigned from one.
int ProgramRecording(const char* pLogicFile)
{
    g_sProgrammed = pLogicFile;
    return g_sProgrammed == "BAD.RBF" ? 7 : 0;
}

}  // namespace

TEST_F(BoardTest, RegisterBlockHoldsWordsWithBigEndianByteLanes)
{
    const uint32_t nUnmapped = BusUnmappedAccesses();
    for (uint32_t nOffset = 0; nOffset < boardregs::kSize; nOffset += 4) {
        SCOPED_TRACE(nOffset);
        // Each word gets a different multiple of the pattern, so two offsets sharing one register
        // would show.
        reg32(boardregs::kBase + nOffset, 0x01020304u * (nOffset + 1));
        EXPECT_EQ(0x01020304u * (nOffset + 1), reg32(boardregs::kBase + nOffset));
    }
    reg32(boardregs::kBase + 4, 0xA1B2C3D4);
    // The lowest address holds the most significant byte: A1 at offset 4, D4 at offset 7. Clearing
    // offset 5 therefore turns A1B2C3D4 into A100C3D4.
    EXPECT_EQ(0xA1, reg8(boardregs::kBase + 4));
    EXPECT_EQ(0xD4, reg8(boardregs::kBase + 7));
    EXPECT_EQ(0xC3D4, reg16(boardregs::kBase + 6));
    reg8(boardregs::kBase + 5, 0x00);
    EXPECT_EQ(0xA100C3D4u, reg32(boardregs::kBase + 4));
    // The upper half is C3D4 from the word at 4. The lower half comes from the word at 8, which
    // still holds 0x01020304 * 9 = 0x09121B24 from the loop, so the result is 0xC3D40912.
    EXPECT_EQ(0xC3D40000u | (0x01020304u * 9 >> 16), reg32(boardregs::kBase + 6))
        << "an unaligned word spans two registers";
    // Compared before the read past the end, which is an unmapped access itself.
    EXPECT_EQ(nUnmapped, BusUnmappedAccesses());
    EXPECT_EQ(0xFFFFFFFFu, reg32(boardregs::kBase + boardregs::kSize)) << "the block ends there";
}

TEST_F(BoardTest, Cs3LatchIsTheFirstHalfwordOfTheBlock)
{
    reg16(boardregs::kBase + boardregs::kCs3Latch, boardregs::kCs3LineDriverEnable | boardregs::kCs3ModemControl);
    EXPECT_EQ(boardregs::kCs3LineDriverEnable | boardregs::kCs3ModemControl, BoardCs3Latch());
    // The two latch bits make 0x0180, which lands in the upper half of the word because the block
    // is big-endian.
    EXPECT_EQ(0x01800000u, reg32(boardregs::kBase));
    reg32(boardregs::kBase, 0x0100FFFF);   // the low half is another register
    EXPECT_EQ(boardregs::kCs3LineDriverEnable, BoardCs3Latch());
}

TEST_F(BoardTest, GpioPinsShowTheirDriveOrTheOutsideLevel)
{
    // driven goes to the TCR register, output to the OR register, and outside is the level set
    // from the host.
    struct Case { const char* name; int pin; bool driven; bool output; bool outside; int level; };
    // In the pin 18 rows the output bit is the opposite of the outside level, so the result shows
    // which of the two the pin follows.
    const Case kCases[] = {
        {"undriven, outside low", 18, false, true, false, 0},
        {"undriven, outside high", 18, false, false, true, 1},
        {"driven high over a low outside", 18, true, true, false, 1},
        {"driven low over a high outside", 18, true, false, true, 0},
        {"pin 0 is the top bit", 0, true, true, false, 1},
        {"pin 31 is the bottom bit", 31, true, true, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BoardReset();
        const uint32_t nMask = gpio::PinMask(c.pin);
        reg32(gpio::kBase + gpio::kTcr, c.driven ? nMask : 0);
        reg32(gpio::kBase + gpio::kOr, c.output ? nMask : 0);
        ASSERT_EQ(1, BoardGpioSetExternal(0, c.pin, c.outside));
        EXPECT_EQ(c.level, BoardGpioRead(0, c.pin));
        // Comparing the whole input register also proves that no other pin reads high.
        EXPECT_EQ(c.level ? nMask : 0u, reg32(gpio::kBase + gpio::kIr));
    }
    EXPECT_EQ(0x80000000u, gpio::PinMask(0));
    // Pins count from the top bit: 0x80000000 shifted right by 18 is 0x00002000.
    EXPECT_EQ(0x00002000u, gpio::PinMask(18));
}

TEST_F(BoardTest, GpioRefusesOtherPortsAndPins)
{
    // One step outside the range on either side: port 0 is the only one accepted, with pins 0 to
    // 31.
    const struct { int port, pin; } kBad[] = {{1, 0}, {-1, 0}, {0, -1}, {0, 32}};
    for (const auto& b : kBad) {
        SCOPED_TRACE(b.port * 100 + b.pin);
        // A refused read gives -1, since 0 is a valid level; a refused set gives 0, where success
        // gives 1.
        EXPECT_EQ(-1, BoardGpioRead(b.port, b.pin));
        EXPECT_EQ(0, BoardGpioSetExternal(b.port, b.pin, true));
    }
    reg32(gpio::kBase + gpio::kIr, 0xFFFFFFFF);
    EXPECT_EQ(0u, reg32(gpio::kBase + gpio::kIr)) << "the input register is read only";
}

TEST_F(BoardTest, HostInputsAreWhatTheyWereSetTo)
{
    BoardSetAddressSwitch(254);
    // A negative value shows that the sign is kept.
    BoardSetTemperature(-12);
    EXPECT_EQ(254, BoardAddressSwitch());
    EXPECT_EQ(-12, BoardTemperature());
}

TEST_F(BoardTest, EpldProgrammingGoesToTheInstalledProgrammer)
{
    // Holds only while no programmer is left over from another test, which is why TearDown removes
    // it.
    EXPECT_EQ(-1, BoardProgramEpld("J4LOGIC.RBF")) << "no programmer installed";
    BoardSetEpldProgrammer(&ProgramRecording);
    EXPECT_EQ(0, BoardProgramEpld("J4LOGIC.RBF"));
    EXPECT_EQ("J4LOGIC.RBF", g_sProgrammed);
    EXPECT_EQ(7, BoardProgramEpld("BAD.RBF"));
    // Refused with -1 although a programmer is installed, so the null never reaches it.
    EXPECT_EQ(-1, BoardProgramEpld(nullptr));
    BoardReset();
    EXPECT_EQ(0, BoardProgramEpld("J4LOGIC.RBF")) << "the programmer is wiring and survives a reset";
}

TEST_F(BoardTest, ResetRestoresPowerOnValues)
{
    // Everything is moved away from its power-on value first, so the checks after the reset cannot
    // pass on untouched state.
    BoardSetAddressSwitch(0);
    BoardSetTemperature(80);
    reg32(boardregs::kBase, 0xFFFFFFFF);
    reg32(gpio::kBase + gpio::kTcr, 0xFFFFFFFF);
    reg32(gpio::kBase + gpio::kOr, 0xFFFFFFFF);
    ASSERT_EQ(1, BoardGpioSetExternal(0, 3, true));
    BoardFit().SetClock(EFitClock::Fast);

    BoardReset();
    EXPECT_EQ(kPowerOnAddressSwitch, BoardAddressSwitch());
    EXPECT_EQ(kPowerOnTemperatureCelsius, BoardTemperature());
    EXPECT_EQ(0u, BoardCs3Latch());
    EXPECT_EQ(0u, reg32(boardregs::kBase));
    EXPECT_EQ(0u, reg32(gpio::kBase + gpio::kTcr));
    // Pin 3 was set high from outside, so a zero here shows that the reset drops the outside
    // levels too.
    EXPECT_EQ(0u, reg32(gpio::kBase + gpio::kIr));
    EXPECT_EQ(EFitClock::Slow, BoardFit().Clock());
}
