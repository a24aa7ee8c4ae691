// The simulated board's host side for the running program (see sim_host.h).
#include "platform/host/sim_host.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/fpga.h"
#include "platform/board/uart16550.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"
#include "platform/host/frame_png_watch.h"
#include "platform/host/net_host.h"
#include "platform/host/serial_host.h"
#include "platform/monitor/console.h"
#include "platform/monitor/console_host.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"
#include "platform/rtos/tx_host.h"

namespace {

// The program's devices live as long as the program (a restart re-executes it), so they are
// never destroyed: a serial end's pump watches and a UART's tick hook stay valid to the end.
CUart16550* s_apUarts[2] = {};
CHostSerialEnd* s_apEnds[2] = {};
void (*s_pfnExternal)(void) = nullptr;
void (*s_pfnFit)(void) = nullptr;

// The board's low-level start: runs in initialisation context before the firmware's hook. The
// faster processor clock, which the firmware records in UART0's scratch register, needs the
// faster timer reload.
void LowLevelStart(void)
{
    BoardInstallHandlers(s_pfnExternal, s_pfnFit);
    const bool bFast = (reg8(uart16550::kUart0Base + uart16550::kScr) & uart16550::kScrFastClock) != 0;
    BoardFit().SetClock(bFast ? EFitClock::Fast : EFitClock::Slow);
    MonConsoleStart();
}

// Builds serial port nPort's UART with its host end; returns 0, or 2 after a message. Both stay
// owned here until the port works, so a port that cannot be made leaves nothing behind: the end
// (which refers to the UART) closes first, then the UART leaves the bus.
int StartUart(uint32_t nBase, uint32_t nIrqBit, const char* pOption, int nPort, const SimHostOptions& options,
              const std::string& sSpec)
{
    auto pUart = std::make_unique<CUart16550>(BoardUic(), nIrqBit);
    auto pEnd = std::make_unique<CHostSerialEnd>(*pUart);
    std::string sError;
    if (!pUart->Attach(nBase)) {
        std::fprintf(stderr, "j4sim: serial port %d: its UART overlaps a device already on the bus\n", nPort);
        return 2;
    }
    if (!pEnd->Open(sSpec, options.m_sNetHost.c_str(), sError)) {
        std::fprintf(stderr, "j4sim: %s %s\n", pOption, sError.c_str());
        return 2;
    }
    pUart->SetLink(pEnd.get());
    // Said where a person reads it; a script that needs the path names a link (pty:LINK).
    if (pEnd->IsPty() && isatty(STDERR_FILENO))
        std::fprintf(stderr, "j4sim: serial port %d is %s\n", nPort, pEnd->Description().c_str());
    s_apUarts[nPort - 1] = pUart.release();
    s_apEnds[nPort - 1] = pEnd.release();
    return 0;
}

// The display FPGA reads logic from flash and the staging region over the bus; returns 0, or
// 2 after a message.
int StartDisplay(const SimHostOptions& options)
{
    BoardWireFpga(&TfsCopyStoredFile);   // the monitor programs logic files as stored
    if (options.m_pDisplayStaging != nullptr &&
        !FpgaAddStaging(options.m_pDisplayStaging, options.m_nDisplayStagingSize)) {
        std::fprintf(stderr, "j4sim: the display staging region overlaps memory already on the bus\n");
        return 2;
    }
    if (!options.m_sPngPath.empty())
        FramePngWatchStart(options.m_sPngPath);
    return 0;
}

}  // namespace

int SimHostStart(const SimHostOptions& options)
{
    s_pfnExternal = options.m_pfnExternal;
    s_pfnFit = options.m_pfnFit;
    if (!NetHostStart(options.m_sNetHost.c_str(), options.m_nPortOffset)) {
        std::fprintf(stderr, "j4sim: --net-host takes a dotted quad, not %s\n", options.m_sNetHost.c_str());
        return 2;
    }
    int nResult = StartDisplay(options);
    if (nResult == 0)
        nResult = StartUart(uart16550::kUart0Base, uic::kSrcUart0, "--uart1", 1, options, options.m_sUart1);
    if (nResult == 0)
        nResult = StartUart(uart16550::kUart1Base, uic::kSrcUart1, "--uart2", 2, options, options.m_sUart2);
    if (nResult != 0)
        return nResult;
    s_apUarts[0]->SetScratch(options.m_nUart0Scratch);
    AttachCanNodes(options.m_aCanNodes);

    TxHostOptions rtos;
    rtos.m_eMode = options.m_bVirtualTime ? TxTimeMode::Virtual : TxTimeMode::Real;
    rtos.m_bAutoAdvance = true;
    rtos.m_pfnLowLevelStart = &LowLevelStart;
    TxHostConfigure(rtos);
    ConsoleHostStart();
    return 0;
}

uint8_t SimHostUart0Scratch(void) { return s_apUarts[0] != nullptr ? s_apUarts[0]->Scratch() : 0; }
