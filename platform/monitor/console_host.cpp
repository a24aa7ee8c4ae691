// The console's host half (see console_host.h): write(2) to standard output, read(2) from
// standard input on the pump thread, and the hand-off of input bytes onto the CPU.
#include "platform/monitor/console_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/monitor/console.h"
#include "platform/rtos/tx_host.h"

namespace {

constexpr int kReadChunk = 512;

// Pump thread only: the bytes read but not yet taken by the console's queue.
uint8_t s_aPending[kReadChunk];
int s_nPendingStart = 0;
int s_nPendingCount = 0;

struct CDelivery {
    const uint8_t* m_pData;
    int m_nLen;
    int m_nTaken;
};

void DeliverOnCpu(void* pContext)
{
    CDelivery* pDelivery = static_cast<CDelivery*>(pContext);
    pDelivery->m_nTaken = ConsoleQueueInput(pDelivery->m_pData, pDelivery->m_nLen);
}

void EndOnCpu(void*) { ConsoleInputEnded(); }

// Offers the kept bytes; returns true when none is left.
bool DeliverPending(void)
{
    CDelivery delivery = {s_aPending + s_nPendingStart, s_nPendingCount, 0};
    TxHostCallInInterrupt(&DeliverOnCpu, &delivery);
    s_nPendingStart += delivery.m_nTaken;
    s_nPendingCount -= delivery.m_nTaken;
    return s_nPendingCount == 0;
}

}  // namespace

void ConsoleHostWrite(const char* pData, int nLen)
{
    while (nLen > 0) {
        const ssize_t nWritten = write(STDOUT_FILENO, pData, size_t(nLen));
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return;   // standard output is gone: the console's bytes are lost, nothing else
        pData += nWritten;
        nLen -= int(nWritten);
    }
}

int ConsoleHostPumpInput(void)
{
    if (s_nPendingCount > 0 && !DeliverPending())
        return kConsoleInputQueueFull;
    ssize_t nRead = 0;
    do {
        nRead = read(STDIN_FILENO, s_aPending, sizeof s_aPending);
    } while (nRead < 0 && errno == EINTR);
    if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return kConsoleInputMore;
    if (nRead <= 0) {
        TxHostCallInInterrupt(&EndOnCpu, nullptr);
        return kConsoleInputEnded;
    }
    s_nPendingStart = 0;
    s_nPendingCount = int(nRead);
    return DeliverPending() ? kConsoleInputMore : kConsoleInputQueueFull;
}
