// tests/platform/board/uart16550_test.cpp: mirrors platform/board/uart16550.cpp: the interrupt
// causes in their priority order and the reads that clear them, as a 16550 has them; the FIFOs,
// the line and a link that holds bytes back; the registers a restart keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/uart16550.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic.h"
#include "platform/board/uic_regs.h"

using namespace uart16550;

namespace {

// A far end that takes what it is allowed to and keeps it.
class CTestLink : public CByteLink {
public:
    // Takes at most m_nRoom bytes and returns how many, so the UART has to keep the rest. With
    // room for 2, the bytes after the second are refused until a test raises m_nRoom.
    uint32_t Send(const uint8_t* pData, uint32_t nLen) override
    {
        const uint32_t nTaken = nLen < m_nRoom ? nLen : m_nRoom;
        m_sSent.append(reinterpret_cast<const char*>(pData), nTaken);
        m_nRoom -= nTaken;
        return nTaken;
    }
    // The room is used up by sending and does not refill by itself; the default is large enough
    // never to hold back in these tests.
    uint32_t m_nRoom = 0xFFFFFFFF;
    std::string m_sSent;
};

class Uart16550Test : public ::testing::Test {
protected:
    Uart16550Test() { m_uart.SetLink(&m_link); }
    // A failed ASSERT leaves only this helper, not the test that called it. It expects every byte
    // to be accepted, so a burst that overflows must call m_uart.Receive directly.
    void Receive(const std::string& s)
    {
        ASSERT_EQ(s.size(), m_uart.Receive(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size())));
    }
    // Clears the latched status before reading it, since a latch alone could be left from a cause
    // that has already gone. Calling it therefore changes the controller's state.
    bool LineHigh()
    {
        // A level source re-latches at once after a clear while it is held high.
        m_uic.Write32(uic::kDcrSr - uic::kDcrBase, uic::kSrcUart0);
        return (m_uic.Status() & uic::kSrcUart0) != 0;
    }

    // Declared before m_uart, whose initialiser takes it: members are constructed in the order of
    // declaration.
    CUic m_uic;
    CUart16550 m_uart{m_uic, uic::kSrcUart0};
    CTestLink m_link;
};

// These bits appear in IIR only while the FIFOs are enabled, so cases that write 0 to FCR expect
// the bare cause.
constexpr uint8_t kFifo = kIirFifosEnabled;

}  // namespace

TEST_F(Uart16550Test, CausesComeInPriorityOrderAndTheirReadsClearThem)
{
    // After the set-up, each read is checked in order: a cause is reported until the access that
    // clears it on a 16550.
    struct Read { uint32_t m_nOffset; uint8_t m_nExpected; };
    struct Case {
        const char* name;
        uint8_t ier, fcr;
        std::string received;
        uint8_t lineErrors, modemLines;
        std::vector<Read> reads;
    };
    // In the first case 0x40 selects a trigger level of four bytes. "abcd" reaches it, and reading
    // IIR twice does not clear the cause. Taking 'a' leaves three bytes, below the level, so the
    // cause turns into the time-out until the FIFO is empty.
    const Case kCases[] = {
        {"data at the trigger level, then below it is a time-out", kIerRxData, kFcrEnable | 0x40, "abcd", 0, 0,
         {{kIirFcr, kFifo | kIirRxData}, {kIirFcr, kFifo | kIirRxData}, {kRbrThr, 'a'},
          {kIirFcr, kFifo | kIirCharTimeout}, {kRbrThr, 'b'}, {kRbrThr, 'c'}, {kRbrThr, 'd'},
          {kIirFcr, kFifo | kIirNoInterrupt}}},
        {"line status first, cleared by reading LSR", kIerRxData | kIerLineStatus, kFcrEnable, "x", kLsrFraming, 0,
         {{kIirFcr, kFifo | kIirLineStatus}, {kLsr, kLsrFraming | kLsrDataReady | kLsrThrEmpty | kLsrTxEmpty},
          {kIirFcr, kFifo | kIirRxData}, {kRbrThr, 'x'}, {kIirFcr, kFifo | kIirNoInterrupt}}},
        {"enabling THRE with THR empty interrupts; reading IIR clears it", kIerThrEmpty, kFcrEnable, "", 0, 0,
         {{kIirFcr, kFifo | kIirThrEmpty}, {kIirFcr, kFifo | kIirNoInterrupt}}},
        {"received data before THRE", kIerRxData | kIerThrEmpty, 0, "z", 0, 0,
         {{kIirFcr, kIirRxData}, {kRbrThr, 'z'}, {kIirFcr, kIirThrEmpty}, {kIirFcr, kIirNoInterrupt}}},
        {"modem status last, cleared by reading MSR", kIerModemStatus | kIerThrEmpty, 0, "", 0, kMsrDcd,
         {{kIirFcr, kIirThrEmpty}, {kIirFcr, kIirModemStatus}, {kMsr, kMsrDcd | kMsrDeltaDcd},
          {kIirFcr, kIirNoInterrupt}, {kMsr, kMsrDcd}}},
        {"a cause not enabled is only seen in LSR", 0, 0, "q", 0, 0,
         {{kIirFcr, kIirNoInterrupt}, {kLsr, kLsrDataReady | kLsrThrEmpty | kLsrTxEmpty}, {kRbrThr, 'q'},
          {kLsr, kLsrThrEmpty | kLsrTxEmpty}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_uart.Reset();
        // Dropping a line that the case before had raised sets its delta bit, so MSR is read next
        // to clear it. Otherwise a stale modem status cause would appear.
        m_uart.SetModemLines(0);
        (void)m_uart.Read8(kMsr);
        m_uart.Write8(kIirFcr, c.fcr);
        Receive(c.received);
        m_uart.InjectLineStatus(c.lineErrors);
        m_uart.SetModemLines(c.modemLines);
        // Enabled last, so every cause is already present when the first read asks for the highest
        // one.
        m_uart.Write8(kIer, c.ier);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i));
            EXPECT_EQ(c.reads[i].m_nExpected, m_uart.Read8(c.reads[i].m_nOffset));
        }
        EXPECT_FALSE(LineHigh());   // every cause was cleared: the interrupt line is low
    }
}

TEST_F(Uart16550Test, TheInterruptLineFollowsThePendingCause)
{
    // FCR is not written, so the FIFOs are off, yet the second byte is not lost: it follows once
    // the first is read.
    m_uart.Write8(kIer, kIerRxData);
    EXPECT_FALSE(LineHigh());
    Receive("ab");
    EXPECT_TRUE(LineHigh());
    (void)m_uart.Read8(kRbrThr);
    EXPECT_TRUE(LineHigh());   // one byte is still waiting
    (void)m_uart.Read8(kRbrThr);
    EXPECT_FALSE(LineHigh());
}

TEST_F(Uart16550Test, ALinkThatHoldsBackLeavesBytesInTheFifoUntilTheRetry)
{
    // The first two bytes go out as they are written and "llo" stays behind.
    m_link.m_nRoom = 2;
    for (char c : std::string("hello"))
        m_uart.Write8(kRbrThr, uint8_t(c));
    EXPECT_EQ("he", m_link.m_sSent);
    EXPECT_EQ(3u, m_uart.PendingTransmit());
    EXPECT_EQ(0, m_uart.Read8(kLsr) & (kLsrThrEmpty | kLsrTxEmpty));
    m_uart.Write8(kIer, kIerThrEmpty);
    EXPECT_EQ(kIirNoInterrupt, m_uart.Read8(kIirFcr));   // THR is not empty: no THRE yet

    m_link.m_nRoom = 100;
    // The UART is not told that the link has room again; the waiting bytes move when this call
    // offers them once more.
    m_uart.RetryTransmit();
    EXPECT_EQ("hello", m_link.m_sSent);
    EXPECT_EQ(kLsrThrEmpty | kLsrTxEmpty, m_uart.Read8(kLsr));
    EXPECT_EQ(kIirThrEmpty, m_uart.Read8(kIirFcr));      // the FIFO emptied
}

TEST_F(Uart16550Test, AFullTransmitFifoDropsTheByteAsTheChipDoes)
{
    m_link.m_nRoom = 0;
    // Seventeen writes, 'a' to 'q', go into sixteen places. The newest byte is the one dropped, so
    // 'q' is missing from what is sent.
    for (uint32_t i = 0; i < kFifoDepth + 1; ++i)
        m_uart.Write8(kRbrThr, uint8_t('a' + i));
    EXPECT_EQ(kFifoDepth, m_uart.PendingTransmit());
    m_link.m_nRoom = 100;
    m_uart.RetryTransmit();
    EXPECT_EQ("abcdefghijklmnop", m_link.m_sSent);
}

TEST_F(Uart16550Test, TheLineHoldsWhatTheFifoCannotAndFeedsItInOrder)
{
    // The burst is 100 bytes more than can be held. Receive returns the number accepted, and the
    // surplus at the end is lost while the earlier bytes keep their order.
    std::string sBurst;
    for (uint32_t i = 0; i < CUart16550::kLineBytes + 100; ++i)
        sBurst += char('A' + i % 26);
    EXPECT_EQ(CUart16550::kLineBytes,
              m_uart.Receive(reinterpret_cast<const uint8_t*>(sBurst.data()), uint32_t(sBurst.size())));
    std::string sRead;
    while (m_uart.Read8(kLsr) & kLsrDataReady)
        sRead += char(m_uart.Read8(kRbrThr));
    EXPECT_EQ(sBurst.substr(0, CUart16550::kLineBytes), sRead);
}

TEST_F(Uart16550Test, DivisorLatchAndScratchAndWhatResetKeeps)
{
    // While DLAB is set, the first two offsets reach the divisor's low and high bytes instead of
    // THR and IER. It must be cleared again before the IER write further down, or that would
    // change the divisor.
    m_uart.Write8(kLcr, kLcrDlab);
    m_uart.Write8(kRbrThr, 6);   // 19200 baud
    m_uart.Write8(kIer, 0);
    m_uart.Write8(kLcr, 0x03);
    EXPECT_EQ(6, m_uart.Divisor());
    EXPECT_EQ(0x03, m_uart.Lcr());
    m_uart.Write8(kScr, kScrFastClock);
    m_uart.Write8(kIer, kIerRxData);
    // The scratch register keeps its value through the reset, while IER and the divisor go back to
    // 0.
    m_uart.Reset();
    EXPECT_EQ(kScrFastClock, m_uart.Read8(kScr));
    EXPECT_EQ(0, m_uart.Ier());
    EXPECT_EQ(0, m_uart.Divisor());
}
