// tests/comm/comm_ports_test.cpp: mirrors comm/Comm.cpp's port table: AddEntry's replace and
// append rules, and the binding of every entry type to its stack under the address switch's
// values (serial rates and their fall-backs, the console's ports and where the monitor console
// ends up, TCP and UDP only with the network).
#include <gtest/gtest.h>

#include <vector>

#include "tests/comm/comm_test_support.h"

using namespace commtest;

namespace {

// Checks how configured ports become bindings, using recording stacks that note the drivers, port
// numbers, links and multipliers handed to them. The fixture clears those recorders and attaches
// them to g_Comm; tests then set the switch and entries, run BindPorts on a thread through Start,
// and read the recorders once ThreadDone holds. The entry table's own rules are tested without the
// fixture, on a local CComm. Configuration has to be in place before Start, because binding acts
// on what it finds then.
typedef CCommEntry E;

class CommPortsTest : public CCommTest {
protected:
    // The table test calls this again for its rows on the same fixture object, so without the
    // clearing a binding from an earlier row would pass for one of the current row.
    void SetUp() override
    {
        CCommTest::SetUp();
        for (CRecordingSerialStack* p : {&m_z40Serial, &m_ertdSerial, &m_consoleSerial})
            p->Clear();
        for (CRecordingNetStack* p : {&m_z40Tcp, &m_ertdTcp, &m_ertdUdp, &m_consoleTcp})
            p->Clear();
        CCommStacks stacks;
        stacks.m_pZ40Serial = &m_z40Serial;
        stacks.m_pZ40Tcp = &m_z40Tcp;
        stacks.m_pErtdSerial = &m_ertdSerial;
        stacks.m_pErtdTcp = &m_ertdTcp;
        stacks.m_pErtdUdp = &m_ertdUdp;
        stacks.m_pConsoleSerial = &m_consoleSerial;
        stacks.m_pConsoleTcp = &m_consoleTcp;
        g_Comm.AttachStacks(stacks);
    }

    CRecordingSerialStack m_z40Serial, m_ertdSerial, m_consoleSerial;
    CRecordingNetStack m_z40Tcp, m_ertdTcp, m_ertdUdp, m_consoleTcp;
};

CSerialDriver* const kNone = nullptr;
CSerialDriver* Port1() { return &g_Comm.m_Port1Driver; }
CSerialDriver* Port2() { return &g_Comm.m_Port2Driver; }
// Gives the driver bound last, or null when the stack was given none, which is what a kNone
// expectation compares with.
CSerialDriver* Bound(const CRecordingSerialStack& stack) { return stack.m_aDrivers.empty() ? nullptr : stack.m_aDrivers.back(); }

}  // namespace

// The rows build on one another, so their order matters. The table starts with two entries: two
// replacements leave the count at 2, three appends bring it to 5, the next append is refused with
// 0, and the final replacement succeeds because it needs no new slot.
TEST(CommEntries, SerialPortsReplaceTheirEntryOthersAppendWhileRoomRemains)
{
    struct Add { CCommEntry entry; int result; int count; };
    const Add kAdds[] = {
        {E(E::MODEM, 1, 9600, E::Z40), 1, 2},          // replaces entry 0, number kept
        {E(E::DIRECT, 2, 4800, E::DEBUG), 1, 2},       // replaces entry 1
        {E(E::MODEM, 2, 4800, E::RTD), 1, 3},          // a modem on port 2 is appended
        {E(E::TCPIP, 3001, 0, E::Z40), 1, 4},
        {E(E::UDPIP, 3002, 0, E::RTD), 1, 5},          // the fifth is stored and says so
        {E(E::TCPIP, 23, 0, E::DEBUG), 0, 5},          // a sixth is not
        {E(E::DIRECT, 1, 19200, E::QP), 1, 5},         // port 1 still replaces when full
    };
    CComm comm;
    for (const Add& add : kAdds) {
        SCOPED_TRACE(int(add.entry.m_nNumber));
        EXPECT_EQ(add.result, comm.AddEntry(&add.entry));
        EXPECT_EQ(add.count, comm.GetEntryCount());
    }
    // Slot 0 was written twice, by the first row and by the last, and must show the last. Slot 1
    // still holds DEBUG from the second row, since the later modem on port 2 went to slot 2.
    EXPECT_EQ(E::DIRECT, comm.GetEntry(0)->m_nType);
    EXPECT_EQ(1, comm.GetEntry(0)->m_nNumber);
    EXPECT_EQ(E::QP, comm.GetEntry(0)->m_nProtocol);
    EXPECT_EQ(E::DEBUG, comm.GetEntry(1)->m_nProtocol);
    EXPECT_EQ(E::MODEM, comm.GetEntry(2)->m_nType);
    // Five entries occupy indexes 0 to 4, so 5 is the first index past the end.
    EXPECT_EQ(nullptr, comm.GetEntry(5));
    EXPECT_EQ(0, comm.AddEntry(nullptr));
}

TEST_F(CommPortsTest, EveryEntryBindsItsStackUnderTheSwitch)
{
    struct Case {
        const char* name;
        uint8_t nSwitch;
        std::vector<CCommEntry> added;
        bool network;
        // Non-empty text makes the scripted peer send a key during the console's wait. Port 1 then
        // goes to neither the console nor Z40, so both columns are kNone in that row.
        std::string keyAfterM;   // what a modem answers to the "M" of switch 0
        CSerialDriver* z40;
        CSerialDriver* ertd;
        CSerialDriver* console;
        // Compared as whole lists: an empty one demands that the stack was given no port at all.
        std::vector<int> z40Tcp, ertdTcp, udp, consoleTcp;
        EConsoleDevice consoleAfter;
        // Kept apart from the divisor because the stored rate and the running rate can differ: the
        // 14400 row stores 1 yet expects divisor 6, the same as the rows at 19200.
        uint32_t baud0;           // entry 0's rate afterwards
        // A 16550 divides its clock by 16 times the rate, so 6 at 19200 means 16 * 6 * 19200 =
        // 1843200 Hz.
        uint16_t uart0Divisor;    // 0: UART0 not set up
        uint8_t type2;            // the third entry's type afterwards (when there is one)
    };
    const Case kCases[] = {
        {"the factory ports", 1, {}, false, "", Port1(), Port2(), kNone, {}, {}, {}, {}, EConsoleDevice::StdIo, 19200, 6, 0},
        {"14400 is no rate: stored as 1, run at 19200", 1, {E(E::DIRECT, 1, 14400, E::Z40)}, false, "", Port1(), Port2(),
         kNone, {}, {}, {}, {}, EConsoleDevice::StdIo, 1, 6, 0},
        {"switch 0: the console takes port 1", 0, {}, false, "", kNone, Port2(), Port1(), {}, {}, {}, {},
         EConsoleDevice::Uart0, 19200, 6, 0},
        {"switch 0 and a key in the wait: port 1 left free", 0, {}, false, "k", kNone, Port2(), kNone, {}, {}, {}, {},
         EConsoleDevice::StdIo, 19200, 6, 0},
        {"DEBUG on port 2: console at 19200 whatever the entry says", 1, {E(E::DIRECT, 2, 2400, E::DEBUG)}, false, "",
         Port1(), kNone, Port2(), {}, {}, {}, {}, EConsoleDevice::Uart1, 19200, 6, 0},
        {"DEBUG on port 2 while port 1 has the console: ERTD there", 0, {E(E::DIRECT, 2, 9600, E::DEBUG)}, false, "",
         kNone, Port2(), Port1(), {}, {}, {}, {}, EConsoleDevice::Uart0, 19200, 6, 0},
        {"a ticker on port 1: 9600 for a bad rate, no stack", 1, {E(E::DIRECT, 1, 14400, E::TKR)}, false, "", kNone,
         Port2(), kNone, {}, {}, {}, {}, EConsoleDevice::StdIo, 9600, 0, 0},
        {"network entries with the network", 1,
         {E(E::TCPIP, 3001, 0, E::Z40), E(E::UDPIP, 3002, 0, E::RTD), E(E::TCPIP, 23, 0, E::DEBUG)}, true, "", Port1(),
         Port2(), kNone, {3001}, {}, {3002}, {23}, EConsoleDevice::StdIo, 19200, 6, E::TCPIP},
        {"network entries without it bind nothing", 1, {E(E::TCPIP, 3001, 0, E::Z40), E(E::UDPIP, 3002, 0, E::RTD)},
         false, "", Port1(), Port2(), kNone, {}, {}, {}, {}, EConsoleDevice::StdIo, 19200, 6, E::TCPIP},
        {"TCP with the ticker protocol binds nothing; ERTD over TCP binds", 1,
         {E(E::TCPIP, 4000, 0, E::TKR), E(E::TCPIP, 4001, 0, E::RTD)}, true, "", Port1(), Port2(), kNone, {}, {4001},
         {}, {}, EConsoleDevice::StdIo, 19200, 6, E::TCPIP},
        {"a serial port 3 disables its entry", 1, {E(E::MODEM, 3, 19200, E::Z40)}, false, "", Port1(), Port2(), kNone,
         {}, {}, {}, {}, EConsoleDevice::StdIo, 19200, 6, E::NO_PORT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp before the body and runs TearDown after it, so
        // tearing down first keeps the calls paired while the row gets a new start.
        TearDown();
        SetUp();
        BoardSetAddressSwitch(c.nSwitch);
        for (const CCommEntry& entry : c.added)
            ASSERT_EQ(1, g_Comm.AddEntry(&entry));
        // Scripted before Start, so that the answer is ready when binding sends its "M".
        if (!c.keyAfterM.empty())
            m_peer0.Answer("M", c.keyAfterM);
        Start(nullptr, [&c] { g_Comm.BindPorts(c.network); });
        // Stops the test if binding has not finished; the recorders would otherwise be compared
        // half filled.
        ASSERT_TRUE(ThreadDone());
        EXPECT_EQ(c.z40, Bound(m_z40Serial));
        EXPECT_EQ(c.ertd, Bound(m_ertdSerial));
        EXPECT_EQ(c.console, Bound(m_consoleSerial)) << "heard: " << m_peer0.m_sHeard;
        EXPECT_EQ(c.z40Tcp, m_z40Tcp.m_aPorts);
        EXPECT_EQ(c.ertdTcp, m_ertdTcp.m_aPorts);
        EXPECT_EQ(c.udp, m_ertdUdp.m_aPorts);
        EXPECT_EQ(c.consoleTcp, m_consoleTcp.m_aPorts);
        EXPECT_EQ(c.consoleAfter, MonConsoleDevice());
        EXPECT_EQ(c.baud0, g_Comm.GetEntry(0)->m_nBaud);
        EXPECT_EQ(c.uart0Divisor, m_uart0.Divisor());
        // Rows that leave the two initial entries alone have no index 2 and put 0 in type2, which
        // is then not looked at.
        if (g_Comm.GetEntryCount() > 2) {
            EXPECT_EQ(c.type2, g_Comm.GetEntry(2)->m_nType);
        }
        // Rows without a Z40 serial binding are skipped. For the others the list must be exactly
        // one 1, so a second setting of the multiplier would fail too.
        if (c.z40 != nullptr) {
            EXPECT_EQ(std::vector<int>{1}, m_z40Serial.m_aMultipliers);   // the serial link's own multiplier
        }
    }
}

// The configured 64 must reach the TCP link alone, while the serial link keeps 1 and takes its
// address, 7, from the switch. Multiplier and switch are set before Start so that both Initialize
// and BindPorts see them.
TEST_F(CommPortsTest, TheTcpZ40LinkGetsTheConfiguredMultiplierAndTheSerialOneIsSetUpAtStart)
{
    const CCommEntry tcp(E::TCPIP, 3001, 0, E::Z40);
    ASSERT_EQ(1, g_Comm.AddEntry(&tcp));
    g_Comm.SetZ40Multiplier(0);
    EXPECT_EQ(1, g_Comm.GetZ40Multiplier());   // 0 becomes 1
    g_Comm.SetZ40Multiplier(64);
    BoardSetAddressSwitch(7);
    Start([] { ASSERT_EQ(1, g_Comm.Initialize()); }, [] { g_Comm.BindPorts(true); });
    ASSERT_TRUE(ThreadDone());
    ASSERT_EQ(1u, m_z40Serial.m_aLinks.size());
    EXPECT_EQ(7, m_z40Serial.m_aLinks[0].m_nAddress);
    EXPECT_EQ(1, m_z40Serial.m_aLinks[0].m_nMultiplier);
    ASSERT_EQ(1u, m_z40Tcp.m_aLinks.size());
    EXPECT_EQ(64, m_z40Tcp.m_aLinks[0].m_nMultiplier);
    EXPECT_EQ(std::vector<int>{64}, m_z40Tcp.m_aMultipliers);
}

// The driver objects stay the same and exchange UART bases, so stacks bound to a driver follow it
// to the other UART. The argument false swaps and true restores.
TEST_F(CommPortsTest, SwappingThePortsMovesTheBytesAndTheConsoleAndBack)
{
    Start(nullptr, [] { g_Comm.BindPorts(false); });
    ASSERT_TRUE(ThreadDone());
    const uint32_t nUart0 = uart16550::kUart0Base, nUart1 = uart16550::kUart1Base;
    OnCpu([] { g_Comm.DebugSerialPort(false); });
    EXPECT_EQ(nUart1, g_Comm.m_Port1Driver.UartBase());
    EXPECT_EQ(nUart0, g_Comm.m_Port2Driver.UartBase());
    EXPECT_EQ(EConsoleDevice::Uart0, MonConsoleDevice());
    // Looked up by the current base: UART0 now belongs to port 2's driver.
    EXPECT_EQ(&g_Comm.m_Port2Driver, g_Comm.DriverForUart(nUart0));
    // Repeating false must leave port 1 on UART1; a plain toggle would send it back to UART0.
    OnCpu([] { g_Comm.DebugSerialPort(false); });   // a second swap changes nothing
    EXPECT_EQ(nUart1, g_Comm.m_Port1Driver.UartBase());
    OnCpu([] { g_Comm.DebugSerialPort(true); });
    EXPECT_EQ(nUart0, g_Comm.m_Port1Driver.UartBase());
    EXPECT_EQ(EConsoleDevice::StdIo, MonConsoleDevice());
}
