// The boot monitor's console (see console.h): the current device, the output hook, the input
// queue standard input fills, and the character services built on them.
#include "platform/monitor/console.h"

#include "platform/board/uart16550_regs.h"
#include "platform/monitor/console_host.h"
#include "platform/monitor/console_uart.h"
#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace {

EConsoleDevice s_eDevice = EConsoleDevice::StdIo;
MonPutcharHook s_pfnHook = nullptr;
ConsoleCounters s_counters;

// Standard input's bytes, a ring touched only on the CPU.
uint8_t s_aInput[kConsoleInputQueueSize];
int s_nInputHead = 0;
int s_nInputCount = 0;
bool s_bInputEnded = false;

uint32_t UartBase(EConsoleDevice eDevice)
{
    return eDevice == EConsoleDevice::Uart0 ? uart16550::kUart0Base : uart16550::kUart1Base;
}

bool HasInput(void)
{
    if (s_eDevice == EConsoleDevice::StdIo)
        return s_nInputCount > 0;
    return ConsoleUartHasData(UartBase(s_eDevice)) != 0;
}

// The next character of the current device, or -1.
int TakeInput(void)
{
    if (s_eDevice != EConsoleDevice::StdIo)
        return ConsoleUartGet(UartBase(s_eDevice));
    if (s_nInputCount == 0)
        return -1;
    const uint8_t c = s_aInput[s_nInputHead];
    s_nInputHead = (s_nInputHead + 1) % kConsoleInputQueueSize;
    --s_nInputCount;
    return c;
}

// A wait is possible only in a thread; everywhere else the RTOS would refuse the sleep.
bool CanWait(void) { return tx_thread_identify() != nullptr && !TxHostInInterrupt(); }

}  // namespace

void MonConsoleSelect(EConsoleDevice eDevice) { s_eDevice = eDevice; }
EConsoleDevice MonConsoleDevice(void) { return s_eDevice; }

void MonConsoleWrite(const char* pData, int nLen)
{
    if (s_pfnHook != nullptr) {
        for (int i = 0; i < nLen; ++i)
            (void)s_pfnHook(uint8_t(pData[i]));   // the hook takes characters as 0..255
        return;
    }
    if (s_eDevice == EConsoleDevice::StdIo) {
        ConsoleHostWrite(pData, nLen);
        return;
    }
    for (int i = 0; i < nLen; ++i) {
        if (!ConsoleUartPut(UartBase(s_eDevice), pData[i]))
            ++s_counters.m_nUartTxDropped;
    }
}

int MonPutchar(char c)
{
    MonConsoleWrite(&c, 1);
    return uint8_t(c);
}

int MonGotachar(void) { return HasInput() ? 1 : 0; }

int MonGetchar(void)
{
    for (;;) {
        const int c = TakeInput();
        if (c >= 0)
            return c;
        if (s_eDevice == EConsoleDevice::StdIo && s_bInputEnded)
            return -1;   // nothing more will ever come
        if (!CanWait() || tx_thread_sleep(1) != TX_SUCCESS)
            return -1;
    }
}

long MonSetConsoleHook(MonPutcharHook pfnHook)
{
    s_pfnHook = pfnHook;
    return 0;
}

int ConsoleQueueInput(const uint8_t* pData, int nLen)
{
    int nTaken = 0;
    for (; nTaken < nLen && s_nInputCount < kConsoleInputQueueSize; ++nTaken) {
        s_aInput[(s_nInputHead + s_nInputCount) % kConsoleInputQueueSize] = pData[nTaken];
        ++s_nInputCount;
    }
    return nTaken;
}

void ConsoleInputEnded(void) { s_bInputEnded = true; }
bool ConsoleInputHasEnded(void) { return s_bInputEnded; }

ConsoleCounters MonConsoleCounters(void) { return s_counters; }

void MonConsoleReset(void)
{
    s_eDevice = EConsoleDevice::StdIo;
    s_pfnHook = nullptr;
    s_counters = ConsoleCounters();
    s_nInputHead = 0;
    s_nInputCount = 0;
    s_bInputEnded = false;
}
