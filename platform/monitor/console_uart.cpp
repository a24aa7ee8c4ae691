// The console's polled 16550 access (see console_uart.h).
#include "platform/monitor/console_uart.h"

#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"

namespace {

// Each call polls the line status register at nBase before it touches the data register, and keeps
// no state from one call to the next.
constexpr uint8_t kAbsentLsr = 0xFF;   // what the bus reads where no device answers

}  // namespace

int ConsoleUartPut(uint32_t nBase, char c)
{
    for (int i = 0; i < kConsoleUartTxPolls; ++i) {
        if (reg8(nBase + uart16550::kLsr) & uart16550::kLsrThrEmpty) {
            reg8(nBase + uart16550::kRbrThr, uint8_t(c));
            return 1;
        }
    }
    return 0;
}

int ConsoleUartHasData(uint32_t nBase)
{
    const uint8_t nLsr = reg8(nBase + uart16550::kLsr);
    return nLsr != kAbsentLsr && (nLsr & uart16550::kLsrDataReady) ? 1 : 0;
}

int ConsoleUartGet(uint32_t nBase)
{
    // Checked first so that "no byte" stays distinct: a received 0xFF returns as 255, not -1.
    if (!ConsoleUartHasData(nBase))
        return -1;
    return reg8(nBase + uart16550::kRbrThr);
}
