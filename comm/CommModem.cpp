// The port manager's detection of a serial radio or a modem on serial port 1, and the modem's
// initialisation (see Comm.h). Detection talks through the boot monitor's console moved to UART0;
// the modem is initialised through the port-1 driver. Every wait is a count of polls, each
// kicking the watchdog, as the board's detection counts them.
#include "comm/Comm.h"

#include "comm/ConsolePort.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/board/board_regs.h"

namespace {

constexpr uint32_t kDetectPolls = 200000;     // one detection budget
constexpr int kDiscardChars = 300;            // stale characters dropped before and after
constexpr int kRadioAnswerLines = 4;          // a radio answers "+C" with four carriage returns
constexpr char kRadioQuery[] = "+C\r";
constexpr char kRadioEchoOff[] = "ATE\r";
constexpr char kModemQuery[] = "AT\r";
constexpr uint8_t kRadioMultiplier = 1;

constexpr uint32_t kModemLineHighKicks = 1000;
constexpr uint32_t kModemLineLowKicks = 500000;
constexpr uint32_t kModemSettleKicks = 10000000;
constexpr uint32_t kModemEchoReads = 2000;
constexpr uint32_t kModemAnswerTurns = 400000;

void KickFor(uint32_t nKicks)
{
    for (uint32_t i = 0; i < nKicks; ++i)
        mon_watchdog();
}

void DiscardConsoleInput(void)
{
    for (int n = 0; n < kDiscardChars && mon_gotachar(); ++n)
        (void)mon_getchar();
}

void SetModemControlLine(bool bHigh)
{
    const uint32_t nLatch = mon_readnwriteCS3(1, 0);
    (void)mon_readnwriteCS3(0, bHigh ? (nLatch | boardregs::kCs3ModemControl)
                                     : (nLatch & ~uint32_t(boardregs::kCs3ModemControl)));
}

}  // namespace

int CComm::WaitForConsoleKey(void)
{
    for (uint32_t n = 0; n < kDetectPolls; ++n) {
        mon_watchdog();
        if (mon_gotachar()) {
            (void)mon_getchar();
            return 1;
        }
    }
    return 0;
}

void CComm::CheckForSerialRadio(void)
{
    ConsoleToUart0();
    DiscardConsoleInput();
    ConsoleWrite(kRadioQuery);
    int nLines = 0;
    for (uint32_t n = 0; n < kDetectPolls && nLines < kRadioAnswerLines; ++n) {
        mon_watchdog();
        if (mon_gotachar() && mon_getchar() == '\r')
            ++nLines;
    }
    DiscardConsoleInput();
    if (nLines >= kRadioAnswerLines) {
        ConsoleWrite(kRadioEchoOff);
        m_bSerialRadio = 1;
        SetZ40Multiplier(kRadioMultiplier);
        (void)g_Log.AddEntry(logcode::kCondition, "Comm: Serial Radio Detected");
    } else {
        m_bSerialRadio = 0;
    }
    ConsoleBack();
}

int CComm::CheckForModem(void)
{
    ConsoleToUart0();
    DiscardConsoleInput();
    uint32_t nPolls = 0;
    for (const char* p = kModemQuery; *p != '\0'; ++p) {
        (void)mon_putchar(*p);
        // One budget for all three characters: a character with no answer lets the next one go.
        while (nPolls < kDetectPolls && !mon_gotachar()) {
            mon_watchdog();
            ++nPolls;
        }
        if (nPolls < kDetectPolls && mon_getchar() != *p) {
            ConsoleWrite("\n");   // something answers, but it does not echo: no modem
            ConsoleBack();
            return 0;
        }
    }
    const int bPresent = nPolls < kDetectPolls ? 1 : 0;
    if (!bPresent)
        ConsoleWrite("\n");
    ConsoleBack();
    return bPresent;
}

int CComm::InitModem(bool bReset)
{
    if (bReset) {
        SetModemControlLine(true);
        KickFor(kModemLineHighKicks);
        SetModemControlLine(false);
        KickFor(kModemLineLowKicks);
        SetModemControlLine(true);
        KickFor(kModemSettleKicks);
    }
    for (const char* p = m_szModemInit; *p != '\0'; ++p) {
        (void)m_Port1Driver.WriteChar(uint8_t(*p));
        int c = -1;
        for (uint32_t n = 0; n < kModemEchoReads && c < 0; ++n)
            (void)m_Port1Driver.ReadChar(&c);
        if (c < 0)
            return 0;
        (void)mon_putchar(char(c));
    }
    ConsoleWrite("\n");
    bool bAnswered = false;
    for (uint32_t n = 0; n < kModemAnswerTurns && !bAnswered; ++n) {
        int c = -1;
        (void)m_Port1Driver.ReadChar(&c);
        bAnswered = c == '0' || c == 'O';
        mon_watchdog();
    }
    if (bAnswered) {
        if (!m_Port1Driver.GetDCD())
            return 0;
        m_bModem = 1;
        ConsoleWrite("Modem Initialized\n\r");
    } else {
        ConsoleWrite("Modem Init Failed\n\r");
    }
    m_aEntries[0].m_nType = CCommEntry::MODEM;
    return 1;
}
