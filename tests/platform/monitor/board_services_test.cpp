// tests/platform/monitor/board_services_test.cpp: mirrors platform/monitor/board_services.cpp:
// each board service reaches the board through the bus as on the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/board_regs.h"
#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/monitor.h"

namespace {

class BoardServicesTest : public ::testing::Test {
protected:
    void SetUp() override { BoardReset(); }
    // Takes away the programmer that the EPLD test installs, so no later test finds one.
    void TearDown() override { BoardSetEpldProgrammer(nullptr); }
};

// Stands in for a UART: keeps the writes it gets as (offset, value).
class CUartWrites : public CBusDevice {
public:
    std::vector<std::pair<uint32_t, uint8_t>> m_aWrites;
    void Write8(uint32_t nOffset, uint8_t nValue) override { m_aWrites.push_back({nOffset, nValue}); }
};

// The 3 for other names is neither 0 nor -1, so it shows that MonProgEpld hands the programmer's
// own result through.
int ProgramOk(const char* pLogicFile) { return std::string(pLogicFile) == "J4.RBF" ? 0 : 3; }

}  // namespace

TEST_F(BoardServicesTest, AddressSwitchAndTemperatureAreTheBoardsInputs)
{
    // Both ends of the byte range. 254 and 255 would come back negative if the switch were read as
    // a signed byte.
    const uint8_t kSwitches[] = {0, 1, 254, 255};
    for (uint8_t nSwitch : kSwitches) {
        SCOPED_TRACE(int(nSwitch));
        BoardSetAddressSwitch(nSwitch);
        EXPECT_EQ(nSwitch, MonAddress());
    }
    BoardSetTemperature(41);
    EXPECT_EQ(41, MonGetTemp());
    BoardSetTemperature(-5);
    EXPECT_EQ(-5, MonGetTemp());
}

TEST_F(BoardServicesTest, PioSetAndClearDriveThePin)
{
    struct Step { const char* name; bool set; int port; int bit; int result; int level18; };
    // The rows run on one board without a reset. level18 is the state of pin 18 on port 0 after
    // each row, so the refused rows must repeat the 0 left by "clear pin 18".
    const Step kSteps[] = {
        {"set pin 18", true, 0, 18, 0, 1},
        {"set pin 3 keeps 18", true, 0, 3, 0, 1},
        {"clear pin 18", false, 0, 18, 0, 0},
        {"port 1 refused", true, 1, 18, -1, 0},
        {"bit 32 refused", true, 0, 32, -1, 0},
        {"negative bit refused", false, 0, -1, -1, 0},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.result, s.set ? MonPioSet(s.port, s.bit) : MonPioClr(s.port, s.bit));
        EXPECT_EQ(s.level18, BoardGpioRead(0, 18));
    }
    // Pin 3 was set in the second row and must have survived the clearing of pin 18.
    EXPECT_EQ(1, BoardGpioRead(0, 3));
    // A cleared pin is still driven: an outside high does not show.
    ASSERT_EQ(1, BoardGpioSetExternal(0, 18, true));
    EXPECT_EQ(0, BoardGpioRead(0, 18));
}

TEST_F(BoardServicesTest, DcrCallsReachTheInterruptController)
{
    MonSetDcr(uic::kDcrEr, uic::kSrcCanRx | uic::kSrcUart0);
    EXPECT_EQ(uic::kSrcCanRx | uic::kSrcUart0, BoardUic().Enabled());
    // Enabled are CanRx and UART0, raised are CanRx and UART1. Only CanRx is in both, so it alone
    // shows in MSR, and clearing it leaves UART1 in SR.
    BoardUic().Raise(uic::kSrcCanRx | uic::kSrcUart1);
    EXPECT_EQ(uic::kSrcCanRx, MonGetDcr(uic::kDcrMsr));
    MonSetDcr(uic::kDcrSr, uic::kSrcCanRx);
    EXPECT_EQ(uic::kSrcUart1, MonGetDcr(uic::kDcrSr));

    const uint32_t nUnmapped = BusUnmappedAccesses();
    // A DCR number with nothing behind it reads as all ones and adds one to the bus's count of
    // unmapped accesses.
    EXPECT_EQ(0xFFFFFFFFu, MonGetDcr(0x3FF));
    EXPECT_EQ(nUnmapped + 1, BusUnmappedAccesses());
}

TEST_F(BoardServicesTest, Cs3WritesSetTheLatchAndTheMonitorsCopy)
{
    volatile uint16_t* pCopy = MonGetCS3ptr();
    ASSERT_NE(nullptr, pCopy);
    EXPECT_EQ(pCopy, MonGetCS3ptr());

    // A first argument of 0 writes and returns the new value; 0x12180 loses its top bit and
    // becomes 0x2180. With 1 the call only reads and ignores the second argument, as the later
    // calls with 0 and 0xFFFF show.
    EXPECT_EQ(0x2180u, MonReadnWriteCS3(0, 0x12180));   // only 16 bits exist
    EXPECT_EQ(0x2180u, BoardCs3Latch());
    EXPECT_EQ(0x2180u, *pCopy);
    EXPECT_EQ(0x2180u, MonReadnWriteCS3(1, 0));

    // The serial driver's way: change a bit in the copy, write the copy to the latch itself.
    *pCopy = uint16_t(*pCopy & ~boardregs::kCs3LineDriverEnable);
    // Clearing the enable bit takes the copy from 0x2180 to 0x2080. The latch is written directly
    // here, so copy and latch agree only because the copy was changed first.
    reg16(boardregs::kBase + boardregs::kCs3Latch, *pCopy);
    EXPECT_EQ(0x2080u, MonReadnWriteCS3(1, 0xFFFF));
    EXPECT_EQ(0x2080u, BoardCs3Latch());
}

TEST_F(BoardServicesTest, ComInitProgramsTheChosenUart)
{
    CUartWrites uart0, uart1;
    ASSERT_EQ(1, BusAttach(uart16550::kUart0Base, uart16550::kWindowSize, &uart0));
    ASSERT_EQ(1, BusAttach(uart16550::kUart1Base, uart16550::kWindowSize, &uart1));
    using W = std::vector<std::pair<uint32_t, uint8_t>>;
    const uint8_t kFifos = uart16550::kFcrEnable | uart16550::kFcrClearRx | uart16550::kFcrClearTx;
    // The expected writes, in order. With DLAB set in LCR, the data and IER offsets take the low
    // and high divisor bytes. LCR is then written again without DLAB, and the FIFOs are enabled
    // and cleared last.
    auto Sequence = [&](uint8_t nDll, uint8_t nDlm, uint8_t nLcr) {
        return W{{uart16550::kLcr, uint8_t(nLcr | uart16550::kLcrDlab)}, {uart16550::kRbrThr, nDll}, {uart16550::kIer, nDlm},
                 {uart16550::kLcr, nLcr}, {uart16550::kIirFcr, kFifos}};
    };

    struct Case { const char* name; int port; long baud; int bits; int result; W w0; W w1; };
    // The divisor is 115200 / baud: 9600 gives 12, and 300 gives 384 = 0x180, split into 0x80 and
    // 0x01. The low LCR bits are the data bits minus 5. For 56000 the divisor 2 gives 57600, under
    // 3% off, while for 100000 the nearest is 1, about 15% off. Baud 1 would need 115200, more
    // than 16 bits hold.
    const Case kCases[] = {
        {"UART0 9600 8N1", 0, 9600, 8, 0, Sequence(12, 0, 0x03), {}},
        {"UART1 115200 7 bits", 1, 115200, 7, 0, {}, Sequence(1, 0, 0x02)},
        {"UART1 300 5 bits: divisor above a byte", 1, 300, 5, 0, {}, Sequence(0x80, 0x01, 0x00)},
        {"56000 is within 3% of 57600", 0, 56000, 8, 0, Sequence(2, 0, 0x03), {}},
        {"port 2", 2, 9600, 8, -1, {}, {}},
        {"port -1", -1, 9600, 8, -1, {}, {}},
        {"baud 0", 0, 0, 8, -1, {}, {}},
        {"baud above 115200", 0, 230400, 8, -1, {}, {}},
        {"baud the divisor cannot make", 0, 100000, 8, -1, {}, {}},
        {"baud below the divisor's range", 0, 1, 8, -1, {}, {}},
        {"4 data bits", 0, 9600, 4, -1, {}, {}},
        {"9 data bits", 0, 9600, 9, -1, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both recorders live through all the rows. Emptying them lets a refused row prove that it
        // wrote nothing to either UART.
        uart0.m_aWrites.clear();
        uart1.m_aWrites.clear();
        EXPECT_EQ(c.result, MonComInit(c.port, c.baud, c.bits, 0x1121));
        EXPECT_EQ(c.w0, uart0.m_aWrites);
        EXPECT_EQ(c.w1, uart1.m_aWrites);
    }
}

TEST_F(BoardServicesTest, ComInitWithoutAUartModelIsHarmless)
{
    const uint32_t nUnmapped = BusUnmappedAccesses();
    EXPECT_EQ(0, MonComInit(0, 9600, 8, 0x1121));
    // The five writes of the set-up sequence each hit an address with no device and are counted as
    // unmapped, yet the call still reports success.
    EXPECT_EQ(nUnmapped + 5, BusUnmappedAccesses());
}

TEST_F(BoardServicesTest, ProgEpldUsesTheBoardsProgrammer)
{
    // With no programmer installed the answer is -1.
    EXPECT_EQ(-1, MonProgEpld("J4.RBF"));
    BoardSetEpldProgrammer(&ProgramOk);
    EXPECT_EQ(0, MonProgEpld("J4.RBF"));
    EXPECT_EQ(3, MonProgEpld("OTHER.RBF"));
    // A null name must be turned down before the programmer is called, since ProgramOk builds a
    // string from its argument.
    EXPECT_EQ(-1, MonProgEpld(nullptr));
}
