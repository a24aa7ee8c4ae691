// tests/core/isr_test.cpp: mirrors core/isr.cpp: the dispatcher's order of sources and what it
// clears, pass by pass (against a recording interrupt controller); received bytes reaching the
// driver that owns the UART, before and after the ports are swapped; the release of the line
// driver; the frequency input switched off at its 1000th pulse; the fixed-interval timer divided
// down to the display's frame tick.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/board_regs.h"
#include "platform/monitor/watchdog.h"
#include "tests/comm/comm_test_support.h"

using namespace commtest;

namespace {

// An interrupt controller on the DCR bus that keeps every status clear written to it.
class CRecordingUic : public CBusDevice {
public:
    // Offsets are relative to the controller's first DCR, so the base is added back before
    // comparing. The masked status is the raw status and the enable bits together, and its reads
    // are counted because the test takes one read as one pass of the dispatcher. Any register
    // other than the masked status and the enable answers with the raw status.
    uint32_t Read32(uint32_t nOffset) override
    {
        if (nOffset + uic::kDcrBase == uic::kDcrMsr) {
            ++m_nMsrReads;
            return m_nStatus & m_nEnable;
        }
        return nOffset + uic::kDcrBase == uic::kDcrEr ? m_nEnable : m_nStatus;
    }
    // A status write clears the bits that are 1 in the value, and the whole value is kept,
    // including bits that were not pending. That is how a test sees that the dispatcher clears the
    // full Ethernet group for one Ethernet source. Writes to other registers except the enable are
    // dropped.
    void Write32(uint32_t nOffset, uint32_t nValue) override
    {
        if (nOffset + uic::kDcrBase == uic::kDcrSr) {
            m_aClears.push_back(nValue);
            m_nStatus &= ~nValue;
        } else if (nOffset + uic::kDcrBase == uic::kDcrEr) {
            m_nEnable = nValue;
        }
    }
    uint32_t m_nStatus = 0;
    uint32_t m_nEnable = 0xFFFFFFFF;
    int m_nMsrReads = 0;
    std::vector<uint32_t> m_aClears;
    // Prepares one case: the given sources pending, everything enabled, and no reads or clears
    // left over from the case before.
    void Load(uint32_t nStatus)
    {
        m_nStatus = nStatus;
        m_nEnable = 0xFFFFFFFF;
        m_nMsrReads = 0;
        m_aClears.clear();
    }
};

class IsrTest : public CCommTest {};

}  // namespace

// Calls the dispatcher directly with a prepared status and compares the list of clears and the
// number of passes. A pass that serves something is followed by another look at the status, so
// served cases take 2 passes; when nothing is served the first pass is also the last.
TEST_F(IsrTest, SourcesAreServedInOrderAndClearedUntilAPassServesNone)
{
    struct Case {
        const char* name;
        uint32_t status;
        std::vector<uint32_t> clears;
        int passes;
        bool kicked;   // the Ethernet receive kicked the watchdog and marked a packet
    };
    // Includes all Ethernet bits, the receive-done among them, which is why the first case also
    // expects the watchdog kick.
    const uint32_t kAll = uic::kSrcEthernetAll | uic::kSrcMainsFrequency | uic::kSrcModuleDiagFifo | uic::kSrcUart0 |
                          uic::kSrcUart1 | uic::kSrcCanRx | uic::kSrcFrequencyPulse;
    const Case kCases[] = {
        {"every source", kAll,
         {uic::kSrcEthernetAll, uic::kSrcMainsFrequency, uic::kSrcModuleDiagFifo, uic::kSrcUart0, uic::kSrcUart1,
          uic::kSrcCanRx, uic::kSrcFrequencyPulse},
         2, true},
        {"an Ethernet error alone is cleared, not served", uic::kSrcEthDmaSystemError, {uic::kSrcEthernetAll}, 1, false},
        {"a transmit-done is served", uic::kSrcEthDmaTxDone, {uic::kSrcEthernetAll}, 2, false},
        {"a receive-done kicks the watchdog first", uic::kSrcEthDmaRxDone, {uic::kSrcEthernetAll}, 2, true},
        {"a frequency pulse goes round at once", uic::kSrcFrequencyPulse, {uic::kSrcFrequencyPulse}, 2, false},
        {"UART1 before the CAN receive", uic::kSrcUart1 | uic::kSrcCanRx, {uic::kSrcUart1, uic::kSrcCanRx}, 2, false},
        {"nothing pending", 0, {}, 1, false},
    };
    Start(nullptr);
    CRecordingUic recorder;
    // The recorder takes over the DCR range of the board's own controller, so that one has to be
    // detached first. It is attached again at the end because it is shared with the other tests.
    BusDetach(&BoardUic());
    ASSERT_EQ(1, BusAttachDcr(uic::kDcrBase, uic::kDcrCount, &recorder));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        recorder.Load(c.status);
        bPacketReceived = 0;
        // Starting from 0 keeps the cases with a frequency pulse far from the limit at which the
        // input is switched off.
        gdwFrequencyCnt = 0;
        // The kick counter runs on across cases, so only the difference over this one call is
        // compared.
        const uint32_t nKicks = WatchdogGetCounters().m_nKicks2;
        OnCpu([] { external(); });
        EXPECT_EQ(c.clears, recorder.m_aClears);
        EXPECT_EQ(c.passes, recorder.m_nMsrReads);
        EXPECT_EQ(c.kicked ? 1u : 0u, WatchdogGetCounters().m_nKicks2 - nKicks);
        EXPECT_EQ(c.kicked ? 1 : 0, bPacketReceived);
    }
    BusDetach(&recorder);
    ASSERT_EQ(1, BusAttachDcr(uic::kDcrBase, uic::kDcrCount, &BoardUic()));
}

TEST_F(IsrTest, ReceivedBytesGoInOrderToTheDriverThatOwnsTheUart)
{
    Start([] {
        for (CJ4SerialDriver* p : {&g_Comm.m_Port1Driver, &g_Comm.m_Port2Driver}) {
            ASSERT_EQ(1, p->Initialize(p == &g_Comm.m_Port1Driver ? 0 : 1, 19200, 8, 0x1121, 64));
            p->StartReceiving();
        }
    });
    auto Take = [](CJ4SerialDriver& driver) {
        std::string s;
        OnCpu([&] {
            // ReadChar() runs before c is tested, so the starting 0 is never appended. A negative
            // c means the buffer is empty and ends the loop.
            for (int c = 0; (void)driver.ReadChar(&c), c >= 0;)
                s += char(c);
        });
        return s;
    };
    m_peer0.Say("abc");
    TxHostWaitIdle();
    EXPECT_EQ("abc", Take(g_Comm.m_Port1Driver));
    // Exchanges only the UART base addresses. m_peer0 still talks to UART0, which now belongs to
    // the Port 2 driver, so the next bytes have to arrive there.
    OnCpu([] {
        g_Comm.m_Port1Driver.SetUartBase(uart16550::kUart1Base);
        g_Comm.m_Port2Driver.SetUartBase(uart16550::kUart0Base);
    });
    m_peer0.Say("xyz");
    TxHostWaitIdle();
    EXPECT_EQ("xyz", Take(g_Comm.m_Port2Driver));
    // Port 1 was drained above, so any byte found here would have gone to the UART's former owner.
    EXPECT_EQ("", Take(g_Comm.m_Port1Driver));
}

TEST_F(IsrTest, AnEmptyUart0ReleasesTheLineDriver)
{
    Start(nullptr);
    OnCpu([] {
        (void)mon_readnwriteCS3(0, boardregs::kCs3LineDriverEnable | boardregs::kCs3ModemControl);
        // Nothing was sent or raised by this test, so the release must come from a dispatcher call
        // that finds no character waiting to go out.
        external();
    });
    EXPECT_EQ(boardregs::kCs3ModemControl, BoardCs3Latch());   // only the driver's bit went
}

TEST_F(IsrTest, TheThousandthFrequencyPulseSwitchesTheInputOff)
{
    Start(nullptr);
    OnCpu([] {
        // Starts two short of the limit so that three pulses cover both sides of it: 998 becomes
        // 999, then 1000, and the third pulse is no longer counted because the input is off.
        gdwFrequencyCnt = kFrequencyPulseLimit - 2;
        mon_setdcr(uic::kDcrEr, uic::kSrcFrequencyPulse);
    });
    for (uint32_t nExpected : {kFrequencyPulseLimit - 1, kFrequencyPulseLimit, kFrequencyPulseLimit}) {
        OnCpu([] { BoardUic().Raise(uic::kSrcFrequencyPulse); });
        TxHostWaitIdle();
        EXPECT_EQ(nExpected, gdwFrequencyCnt);
    }
    EXPECT_EQ(0u, BoardUic().Enabled() & uic::kSrcFrequencyPulse);
}

TEST_F(IsrTest, TheFixedIntervalTimerIsDividedDownToTheFrameTick)
{
    // The flag group has to exist before fit_handler() runs, since the frame tick is delivered
    // through it.
    Start([] { ASSERT_EQ(TX_SUCCESS, tx_event_flags_create(&g_Display.m_EventFlags, "DISPLAY_EVENT_FLAGS")); });
    struct Case { const char* name; uint16_t limit; int interrupts; ULONG flags; uint8_t textAge; uint16_t count; };
    // The count returns to 0 on the interrupt that reaches the limit: 541 interrupts leave 541 and
    // no flag, one more gives flag 0x1, a text age of 1 and a count of 0. With a limit of 0 the
    // count just runs on to 1000.
    const Case kCases[] = {
        {"one short of 542 (60 frames a second)", 542, 541, 0, 0, 541},
        {"the 542nd", 542, 542, 0x1, 1, 0},
        {"a limit of 0 gives no frame tick", 0, 1000, 0, 0, 1000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ULONG nFlags = 0;
        OnCpu([&] {
            (void)tx_event_flags_get(&g_Display.m_EventFlags, 0x1, TX_OR_CLEAR, &nFlags, TX_NO_WAIT);
            g_Display.m_nDividerLimit = c.limit;
            g_Display.m_nDividerCount = 0;
            g_Display.m_nTextAge = 0;
            for (int i = 0; i < c.interrupts; ++i)
                fit_handler();
            // Reset so that a flag fetched by the clearing call above cannot pass for a tick of
            // this case.
            nFlags = 0;
            (void)tx_event_flags_get(&g_Display.m_EventFlags, 0x1, TX_OR_CLEAR, &nFlags, TX_NO_WAIT);
        });
        EXPECT_EQ(c.flags, nFlags);
        EXPECT_EQ(c.textAge, g_Display.m_nTextAge);
        EXPECT_EQ(c.count, g_Display.m_nDividerCount);
    }
    // g_Display is global, so the divider is put back for whatever runs next.
    OnCpu([] {
        g_Display.m_nDividerLimit = CDisplay::kInitialDividerLimit;
        g_Display.m_nDividerCount = 0;
    });
}
