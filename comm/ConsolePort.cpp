// Moving the boot monitor's console (see ConsolePort.h).
#include "comm/ConsolePort.h"

#include <cstring>

#include "core/monlib.h"
#include "core/startup.h"

namespace {

constexpr char kToUart0[] = "idev -d0 console";
constexpr char kToUart1[] = "idev -d1 console";
constexpr char kToStdIo[] = "idev -ds console";   // the host monitor's standard I/O
constexpr char kShowConsole[] = "idev";
constexpr int kReportSize = 64;

// What "idev" reported, and the command that returns the console there.
char s_szReport[kReportSize] = {};
int s_nReportLength = 0;
const char* s_pBackCommand = nullptr;

int CaptureReport(int c)
{
    if (s_nReportLength < kReportSize - 1)
        s_szReport[s_nReportLength++] = char(c);
    return c;
}

// Learns, once, where the console is before the first move. The monitor lock is held across the
// three calls so that no other thread's output lands in the capture.
void RememberHome(void)
{
    if (s_pBackCommand != nullptr)
        return;
    monLock();
    s_nReportLength = 0;
    (void)mon_com(MON_COM_CONSOLE_HOOK, reinterpret_cast<long>(&CaptureReport), 0, 0);
    (void)mon_docommand(kShowConsole, 0);
    (void)mon_com(MON_COM_CONSOLE_HOOK, 0, 0, 0);
    monUnlock();
    s_szReport[s_nReportLength] = '\0';
    if (std::strstr(s_szReport, "UART0") != nullptr)
        s_pBackCommand = kToUart0;
    else if (std::strstr(s_szReport, "UART1") != nullptr)
        s_pBackCommand = kToUart1;
    else
        s_pBackCommand = kToStdIo;
}

}  // namespace

void ConsoleToUart0(void)
{
    RememberHome();
    (void)mon_docommand(kToUart0, 0);
}

void ConsoleToUart1(void)
{
    RememberHome();
    (void)mon_docommand(kToUart1, 0);
}

void ConsoleBack(void)
{
    RememberHome();
    (void)mon_docommand(s_pBackCommand, 0);
}

void ConsoleWrite(const char* pText)
{
    while (*pText != '\0')
        (void)mon_putchar(*pText++);
}
