// The communication-port manager g_Comm: the port table (at most five entries read from the
// configuration), the two UART drivers, the comm thread "Comm Tasks", modem and serial-radio
// handling on serial port 1, and the binding of every entry to its protocol stack.
//
// The comm thread binds the ports once (after bringing the network up), then waits on
// "RX_EVENT_FLAGS" (the UART receive interrupt) for at most 1000 ticks and drains the serial
// Z40, ERTD and console stacks in that order; it re-initialises a modem whose carrier was lost,
// at most once every kModemRetryTicks.
//
// The address switch: 0 puts the monitor console on serial port 1; 255 turns the Z40 login off
// and saves that, before any link is configured; the detection of a radio or a modem runs when
// the address is 0 or 1.
//
// Calling context: Initialize at start-up (before threads run); AddEntry from the configuration
// reader and the web pages; DebugSerialPort from any thread (the display's mode 8); the priority
// calls from the timer scheduler's events (timer context); DriverForUart from the external-
// interrupt dispatcher; the rest from the comm thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comm/J4SerialDriver.h"
#include "comm/PortStacks.h"
#include "platform/rtos/tx_api.h"

// One port entry.
class CCommEntry {
public:
    enum CommPortType : uint8_t { NO_PORT = 0, DIRECT = 1, TCPIP = 2, MODEM = 3, UDPIP = 4 };
    enum CommProtocol : uint8_t { NO_PROTOCOL = 0, Z40 = 1, RTD = 2, TKR = 3, QP = 4, DEBUG = 5 };
    static constexpr uint32_t kInvalidBaud = 1;   // marks a configured rate the UARTs cannot run

    CCommEntry() = default;
    CCommEntry(uint8_t nType, uint16_t nNumber, uint32_t nBaud, uint8_t nProtocol)
        : m_nType(nType), m_nNumber(nNumber), m_nBaud(nBaud), m_nProtocol(nProtocol)
    {
    }

    uint8_t m_nType = NO_PORT;       // CommPortType
    uint16_t m_nNumber = 0;          // serial port 1 or 2, or the TCP or UDP port
    uint32_t m_nBaud = 0;
    uint8_t m_nReserved = 0;         // copied with the entry, not used
    uint8_t m_nProtocol = NO_PROTOCOL;   // CommProtocol
};

class CComm {
public:
    static constexpr int kMaxEntries = 5;
    static constexpr size_t kModemInitSize = 50;
    static constexpr uint8_t kDefaultMultiplier = 128;
    static constexpr ULONG kModemRetryTicks = 6000;   // a lost carrier is retried once a minute

    CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;
    virtual ~CComm() = default;

    // The stacks to bind (a role left null binds nothing). Before Initialize.
    void AttachStacks(const CCommStacks& stacks) { m_Stacks = stacks; }

    // Start-up: the switch-255 override, the serial Z40 link's set-up, "RX_EVENT_FLAGS", the comm
    // thread, and the radio and modem detection. Returns 1, or 0 when an RTOS object could not be
    // created (logged with code 11; the serial ports then stay unserved).
    int Initialize(void);
    // Adds a configured entry: a serial port-1 entry (DIRECT or MODEM) replaces entry 0, a DIRECT
    // port-2 entry entry 1; any other entry is appended while fewer than five are stored. Returns
    // 1 when the entry was stored, 0 when the table was full (or pEntry null).
    int AddEntry(const CCommEntry* pEntry);
    // Entry nIndex, or null at or beyond the count.
    CCommEntry* GetEntry(int nIndex);
    int GetEntryCount(void) const { return m_nEntries; }

    // Brings the network up and binds every entry to its stack (the comm thread's first act).
    void InitPorts(void);
    // Binds every entry to its stack; the TCP and UDP entries only when bNetwork.
    void BindPorts(bool bNetwork);
    // Detection on serial port 1 through the monitor console, at start-up.
    void CheckForSerialRadio(void);
    [[nodiscard]] int CheckForModem(void);
    // Sends the initialisation string to the modem on serial port 1 (with bReset, after pulsing its
    // control line). Returns 1 when the string was echoed and the modem answered or failed to
    // answer, 0 when an echo was missing or the carrier was off after the answer.
    int InitModem(bool bReset);
    // bBack false: exchanges the two drivers' UARTs (the port-1 stack then runs on UART1) and moves
    // the console to UART0; true: undoes that. Either does nothing when already done.
    void DebugSerialPort(bool bBack);
    // The TCP Z40 link's long-frame multiplier; 0 becomes 1.
    void SetZ40Multiplier(uint8_t nMultiplier) { m_nMultiplier = nMultiplier ? nMultiplier : 1; }
    uint8_t GetZ40Multiplier(void) const { return m_nMultiplier; }
    // The modem initialisation string (cut to 49 characters).
    void SetModemInitString(const char* pText);
    const char* GetModemInitString(void) const { return m_szModemInit; }
    // The comm thread's priority in the normal (11) and the alternate (12) set.
    void UseOriginalPriority(void);
    void UseAlternatePriority(void);

    // The firmware's debug channel: a text on the serial port that carries the monitor console's
    // stack (nothing while none does).
    void WriteDebugString(const char* pText);
    // The driver now bound to UART base nBase, or null.
    CJ4SerialDriver* DriverForUart(uint32_t nBase);

    void CommThreadProc(void);

    uint8_t m_nEntries = 0;
    char m_szModemInit[kModemInitSize] = "AT&F&D0&C0&K0V0S0=1&W0\r";
    uint8_t m_bModem = 0;                // a modem is known to be on serial port 1
    CJ4SerialDriver m_Port1Driver;       // UART0 unless swapped
    CJ4SerialDriver m_Port2Driver;       // UART1 unless swapped
    TX_EVENT_FLAGS_GROUP m_RxEvent;      // "RX_EVENT_FLAGS"
    TX_THREAD m_Thread;                  // "Comm Tasks"
    CCommEntry m_aEntries[kMaxEntries];
    uint8_t m_bConsoleSwapped = 0;
    uint8_t m_nMultiplier = kDefaultMultiplier;
    uint8_t m_bSerialRadio = 0;

private:
    CZ40LinkSettings LinkSettings(uint8_t nMultiplier) const;
    void BindSerial(CCommEntry& entry);
    void BindPort1(CCommEntry& entry);
    void BindPort2(CCommEntry& entry);
    void BindTcp(const CCommEntry& entry);
    void BindUdp(const CCommEntry& entry);
    // Initialises a driver for a stack and binds the stack (null: the role has none).
    void OpenSerial(CJ4SerialDriver& driver, int nPort, uint32_t nBaud);
    void Bind(CSerialPortStack* pStack, CJ4SerialDriver& driver);
    // The console's serial stack on driver, which then carries the debug channel.
    void BindConsole(CJ4SerialDriver& driver);
    void BindNet(CNetPortStack* pStack, uint16_t nPort);
    // Waits for a key on the console for the polls of one detection budget; 1 when one came.
    int WaitForConsoleKey(void);
    void DrainSerialStacks(void);

    CCommStacks m_Stacks;
    CJ4SerialDriver* m_pConsoleDriver = nullptr;   // the driver the console's serial stack is bound to
    ULONG m_nNextModemRetry = 0;
    bool m_bModemRetried = false;
};

// The comm thread's entry (runs g_Comm).
void CommThreadProc(ULONG nInput);
// Writes a text on the boot monitor's console.
void puts2(const char* pText);
