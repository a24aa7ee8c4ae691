// The port manager: the port table, the comm thread and the binding of entries to stacks (see
// Comm.h). The modem and serial-radio handling is in CommModem.cpp.
#include "comm/Comm.h"

#include <cstring>

#include "comm/ConsolePort.h"
#include "core/ConfigFile.h"
#include "core/CurrentConfigFile.h"
#include "core/cacheop.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/base/text_field.h"

namespace {

constexpr ULONG kCommStackSize = 2048;
constexpr UINT kCommPriority = 11;
constexpr UINT kCommAlternatePriority = 12;
constexpr ULONG kRxWaitTicks = 1000;
constexpr int kSerialDataBits = 8;
constexpr int kSerialFlags = 0x1121;
constexpr int kSerialRingBytes = 65535;
constexpr uint32_t kDefaultBaud = 19200;
constexpr uint32_t kTickerBaud = 9600;
// A rate must match one of these exactly: 14400 is missing, so BindSerial marks an entry that asks
// for it with kInvalidBaud.
constexpr uint32_t kValidBauds[] = {1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
constexpr int kSwitchConsoleOnPort1 = 0;
constexpr int kSwitchNoZ40Login = 255;
constexpr int kModemAddress = 1;

bool IsValidBaud(uint32_t nBaud)
{
    for (uint32_t nValid : kValidBauds) {
        if (nBaud == nValid)
            return true;
    }
    return false;
}

// Turns the invalid mark into a usable rate without touching the entry; other rates pass through
// unchanged.
uint32_t BaudOr(uint32_t nBaud, uint32_t nDefault) { return nBaud == CCommEntry::kInvalidBaud ? nDefault : nBaud; }

}  // namespace

void CommThreadProc(ULONG) { g_Comm.CommThreadProc(); }

void puts2(const char* pText) { ConsoleWrite(pText); }

// Slots 0 and 1 belong to serial ports 1 and 2 for good. AddEntry overwrites them in place and
// appends from slot 2 on, and BindPort2 reads slot 0 to learn what port 1 does.
CComm::CComm()
{
    m_aEntries[0] = CCommEntry(CCommEntry::DIRECT, 1, kDefaultBaud, CCommEntry::Z40);
    m_aEntries[1] = CCommEntry(CCommEntry::DIRECT, 2, kDefaultBaud, CCommEntry::RTD);
    m_nEntries = 2;
}

// Reads the address and the login setting at the moment of the call, so a change to either must
// come before the link is configured. The caller picks the multiplier: 1 for serial, m_nMultiplier
// for TCP.
CZ40LinkSettings CComm::LinkSettings(uint8_t nMultiplier) const
{
    CZ40LinkSettings settings;
    settings.m_nAddress = g_Peripheral.m_Address.GetAddress();
    settings.m_nMultiplier = nMultiplier;
    settings.m_bAuthentication = g_Enet.GetAuthentication();
    return settings;
}

// Returns 1 once the event flags and the comm thread exist, 0 if either could not be made. Ports
// are not opened here; the thread does that when it runs InitPorts.
int CComm::Initialize(void)
{
    // The switch's 255 comes first, so the serial link below is already configured without login.
    if (g_Peripheral.m_Address.GetSwitch() == kSwitchNoZ40Login) {
        g_Enet.SetAuthentication(false);
        CCurrentConfigFile running;
        (void)running.WriteCurrentConfig(nullptr);
    }
    if (m_Stacks.m_pZ40Serial != nullptr)
        m_Stacks.m_pZ40Serial->ConfigureLink(LinkSettings(1));

    // The flags must exist before the drivers are given their address and before the thread
    // starts, because its loop waits on them.
    if (tx_event_flags_create(&m_RxEvent, "RX_EVENT_FLAGS") != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_event_flags_create COMM ERROR");
        return 0;
    }
    m_Port1Driver.SetRxEvent(&m_RxEvent);
    m_Port2Driver.SetRxEvent(&m_RxEvent);

    VOID* pStack = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pStack, kCommStackSize, TX_NO_WAIT) != TX_SUCCESS ||
        tx_thread_create(&m_Thread, "Comm Tasks", &::CommThreadProc, 0, pStack, kCommStackSize, kCommPriority,
                         kCommPriority, TX_NO_TIME_SLICE, TX_AUTO_START) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_thread_create COMM ERROR");
        return 0;
    }

    const int nAddress = g_Peripheral.m_Address.GetAddress();
    // The port is probed for a radio or modem only at address 0 or 1, and for a modem only when no
    // radio was found.
    if (nAddress == 0 || nAddress == kModemAddress) {
        CheckForSerialRadio();
        if (!m_bSerialRadio && CheckForModem())
            m_bModem = 1;
    }
    return 1;
}

// Returns 1 when the entry was stored, 0 for a null pointer or a full table. A serial entry for
// port 1, or a direct one for port 2, replaces the settings in its fixed slot, so repeating it
// uses no more room; other entries are appended, duplicates included.
int CComm::AddEntry(const CCommEntry* pEntry)
{
    if (pEntry == nullptr)
        return 0;
    const bool bSerial = pEntry->m_nType == CCommEntry::DIRECT || pEntry->m_nType == CCommEntry::MODEM;
    if (bSerial && pEntry->m_nNumber == 1) {
        CCommEntry& port1 = m_aEntries[0];
        port1.m_nType = pEntry->m_nType;
        port1.m_nBaud = pEntry->m_nBaud;
        port1.m_nReserved = pEntry->m_nReserved;
        port1.m_nProtocol = pEntry->m_nProtocol;
        return 1;
    }
    if (pEntry->m_nType == CCommEntry::DIRECT && pEntry->m_nNumber == 2) {
        CCommEntry& port2 = m_aEntries[1];
        port2.m_nType = CCommEntry::DIRECT;
        port2.m_nBaud = pEntry->m_nBaud;
        port2.m_nReserved = pEntry->m_nReserved;
        port2.m_nProtocol = pEntry->m_nProtocol;
        return 1;
    }
    if (m_nEntries >= kMaxEntries)
        return 0;
    m_aEntries[m_nEntries++] = *pEntry;
    return 1;
}

CCommEntry* CComm::GetEntry(int nIndex)
{
    return nIndex >= 0 && nIndex < m_nEntries ? &m_aEntries[nIndex] : nullptr;
}

void CComm::SetModemInitString(const char* pText)
{
    if (pText == nullptr)
        return;
    (void)CopyTextField(m_szModemInit, pText);
}

void CComm::InitPorts(void) { BindPorts(g_Enet.InitNX() != 0); }

void CComm::BindPorts(bool bNetwork)
{
    // Forced before the loop so that both serial bindings see it: port 1 becomes the console
    // whatever was configured, and port 2 then cannot claim it.
    if (g_Peripheral.m_Address.GetSwitch() == kSwitchConsoleOnPort1)
        m_aEntries[0].m_nProtocol = CCommEntry::DEBUG;
    for (int i = 0; i < m_nEntries; ++i) {
        CCommEntry& entry = m_aEntries[i];
        switch (entry.m_nType) {
        case CCommEntry::DIRECT:
        case CCommEntry::MODEM: BindSerial(entry); break;
        case CCommEntry::TCPIP:
            if (bNetwork)
                BindTcp(entry);
            break;
        case CCommEntry::UDPIP:
            if (bNetwork)
                BindUdp(entry);
            break;
        default: break;
        }
    }
}

void CComm::BindSerial(CCommEntry& entry)
{
    if (!IsValidBaud(entry.m_nBaud))
        entry.m_nBaud = CCommEntry::kInvalidBaud;
    if (entry.m_nNumber == 1)
        BindPort1(entry);
    else if (entry.m_nNumber == 2)
        BindPort2(entry);
    else
        entry.m_nType = CCommEntry::NO_PORT;
}

// nPort counts from zero here: entry number 1 is opened as 0, number 2 as 1.
void CComm::OpenSerial(CJ4SerialDriver& driver, int nPort, uint32_t nBaud)
{
    (void)driver.Initialize(nPort, int(nBaud), kSerialDataBits, kSerialFlags, kSerialRingBytes);
}

void CComm::Bind(CSerialPortStack* pStack, CJ4SerialDriver& driver)
{
    if (pStack == nullptr)
        return;
    // The driver is attached before reception starts, so that the stack has its source by the time
    // bytes arrive.
    pStack->ConfigureDriver(&driver);
    driver.StartReceiving();
}

void CComm::BindConsole(CJ4SerialDriver& driver)
{
    Bind(m_Stacks.m_pConsoleSerial, driver);
    // Recorded only when a console stack exists; until then WriteDebugString drops its text.
    if (m_Stacks.m_pConsoleSerial != nullptr)
        m_pConsoleDriver = &driver;
}

void CComm::BindPort1(CCommEntry& entry)
{
    // A bad rate stays marked in the entry and the port runs at the protocol's default; the
    // ticker and QP entries, which open no port here, keep that default instead.
    switch (entry.m_nProtocol) {
    case CCommEntry::TKR: entry.m_nBaud = BaudOr(entry.m_nBaud, kTickerBaud); return;
    case CCommEntry::QP: entry.m_nBaud = BaudOr(entry.m_nBaud, kDefaultBaud); return;
    case CCommEntry::DEBUG:
        OpenSerial(m_Port1Driver, 0, BaudOr(entry.m_nBaud, kDefaultBaud));
        if (g_Peripheral.m_Address.GetSwitch() == kSwitchConsoleOnPort1) {
            // A key within the wait says a modem, not a technician, is on the port.
            ConsoleToUart0();
            // Sent after the console has moved to UART 0, so the prompt leaves through port 1.
            // ConsoleBack then undoes the move whichever way the wait ends.
            ConsoleWrite("M");
            const int bKey = WaitForConsoleKey();
            ConsoleBack();
            if (bKey) {
                m_bModem = 1;
                return;
            }
        }
        // Also skipped when Initialize has already found a modem: the port is open, but no console
        // is bound to it.
        if (m_bModem == 0) {
            BindConsole(m_Port1Driver);
            ConsoleToUart0();
        }
        return;
    default:
        OpenSerial(m_Port1Driver, 0, BaudOr(entry.m_nBaud, kDefaultBaud));
        if (g_Peripheral.m_Address.GetAddress() == kModemAddress && m_bModem) {
            m_bModem = 0;
            m_Port1Driver.StartReceiving();   // the modem's echo arrives by interrupt
            (void)InitModem(true);
        }
        Bind(m_Stacks.m_pZ40Serial, m_Port1Driver);
        if (m_Stacks.m_pZ40Serial != nullptr)
            m_Stacks.m_pZ40Serial->SetMultiplier(1);
        return;
    }
}

void CComm::BindPort2(CCommEntry& entry)
{
    // Port 2 gets the console only if port 1 has not taken it, and then runs at 19200 whatever
    // rate its entry holds. In every other case the port goes to the ERTD stack, whatever protocol
    // the entry names.
    if (entry.m_nProtocol == CCommEntry::DEBUG && m_aEntries[0].m_nProtocol != CCommEntry::DEBUG) {
        OpenSerial(m_Port2Driver, 1, kDefaultBaud);
        BindConsole(m_Port2Driver);
        ConsoleToUart1();
        return;
    }
    OpenSerial(m_Port2Driver, 1, BaudOr(entry.m_nBaud, kDefaultBaud));
    Bind(m_Stacks.m_pErtdSerial, m_Port2Driver);
}

void CComm::BindNet(CNetPortStack* pStack, uint16_t nPort)
{
    if (pStack != nullptr)
        (void)pStack->ConfigureDriver(nPort);
}

void CComm::BindTcp(const CCommEntry& entry)
{
    switch (entry.m_nProtocol) {
    case CCommEntry::Z40:
        if (m_Stacks.m_pZ40Tcp != nullptr) {
            // Link settings and multiplier are in place before BindNet hands the stack its port
            // number.
            m_Stacks.m_pZ40Tcp->ConfigureLink(LinkSettings(m_nMultiplier));
            m_Stacks.m_pZ40Tcp->SetMultiplier(m_nMultiplier);
        }
        BindNet(m_Stacks.m_pZ40Tcp, entry.m_nNumber);
        break;
    case CCommEntry::DEBUG: BindNet(m_Stacks.m_pConsoleTcp, entry.m_nNumber); break;
    case CCommEntry::RTD: BindNet(m_Stacks.m_pErtdTcp, entry.m_nNumber); break;
    default: break;   // the ticker and QP protocols have no TCP stack
    }
}

void CComm::BindUdp(const CCommEntry& entry)
{
    if (entry.m_nProtocol == CCommEntry::RTD)
        BindNet(m_Stacks.m_pErtdUdp, entry.m_nNumber);
}

void CComm::CommThreadProc(void)
{
    // Runs on the comm thread, so the caller of Initialize does not wait for network set-up.
    InitPorts();
    for (;;) {
        // A lost carrier is retried, but not on every pass: a modem that stays silent must not
        // keep the other ports waiting behind its long reset.
        const ULONG nNow = tx_time_get();
        // The signed difference keeps the test right when the tick counter wraps: with 32-bit
        // ticks, now 0xFFFFFFF0 and retry 0x10 give -32, not yet due. The first attempt skips the
        // test, as no retry time has been set.
        if (m_bModem && !m_Port1Driver.GetDCD() && g_Peripheral.m_Address.GetSwitch() != kSwitchConsoleOnPort1 &&
            (!m_bModemRetried || LONG(nNow - m_nNextModemRetry) >= 0)) {
            (void)InitModem(true);
            m_bModemRetried = true;
            // The clock is read again because InitModem may take long; the pause counts from the
            // end of the attempt.
            m_nNextModemRetry = tx_time_get() + kModemRetryTicks;
        }
        ULONG nActual = 0;
        (void)tx_event_flags_get(&m_RxEvent, kRxEventFlag, TX_AND_CLEAR, &nActual, kRxWaitTicks);
        // Runs after a timeout too, so the stacks are polled at least every 1000 ticks of waiting.
        // Both drivers share one flag, which does not tell which port received, hence all are
        // polled.
        DrainSerialStacks();
    }
}

void CComm::DrainSerialStacks(void)
{
    CSerialPortStack* const aStacks[] = {m_Stacks.m_pZ40Serial, m_Stacks.m_pErtdSerial, m_Stacks.m_pConsoleSerial};
    for (CSerialPortStack* pStack : aStacks) {
        if (pStack == nullptr)
            continue;
        // One flag can stand for several arrivals, so each stack is polled until it reports
        // nothing left.
        while (pStack->Poll() != 0) {
        }
    }
}

void CComm::DebugSerialPort(bool bBack)
{
    // Returns when the consoles are already as asked: bBack true with no swap in force, or false
    // with one. Without this, a repeated call would exchange the bases back.
    if (bBack == (m_bConsoleSwapped == 0))
        return;
    // The dispatcher picks the driver by its UART: exchange both bases with interrupts held off.
    const uint32_t nMsr = ppcDisableInterrupts();
    const uint32_t nBase1 = m_Port1Driver.UartBase();
    m_Port1Driver.SetUartBase(m_Port2Driver.UartBase());
    m_Port2Driver.SetUartBase(nBase1);
    ppcRestoreInterrupts(nMsr);
    if (bBack) {
        ConsoleBack();
        m_bConsoleSwapped = 0;
    } else {
        ConsoleToUart0();
        m_bConsoleSwapped = 1;
    }
}

void CComm::UseOriginalPriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kCommPriority, &nOld);
}

// In ThreadX a larger number is a lower priority, so 12 lets ready threads at 11 run ahead of this
// one.
void CComm::UseAlternatePriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kCommAlternatePriority, &nOld);
}

void CComm::WriteDebugString(const char* pText)
{
    if (m_pConsoleDriver != nullptr && pText != nullptr)
        m_pConsoleDriver->WriteString(pText);
}

// Compares the current bases, so after DebugSerialPort has swapped them the same UART yields the
// other driver. Null means neither driver owns the base.
CJ4SerialDriver* CComm::DriverForUart(uint32_t nBase)
{
    if (m_Port1Driver.UartBase() == nBase)
        return &m_Port1Driver;
    if (m_Port2Driver.UartBase() == nBase)
        return &m_Port2Driver;
    return nullptr;
}
