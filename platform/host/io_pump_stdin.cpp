// Standard input on the host I/O pump: the program's wiring of the monitor console's input
// (ConsoleHostStart, declared in platform/monitor/console_host.h). The pump thread calls the
// console's host half whenever standard input is readable; a full console queue makes the pump
// retry a tick later instead of reading further.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/host/io_pump.h"
#include "platform/host/terminal.h"
#include "platform/monitor/console_host.h"

namespace {

int OnStdinReadable(int, void*)
{
    switch (ConsoleHostPumpInput()) {
    case kConsoleInputEnded: return kHostPumpStop;
    case kConsoleInputQueueFull: return kHostPumpRetry;
    default: return kHostPumpKeep;
    }
}

}  // namespace

void ConsoleHostStart(void)
{
    // A closed standard output must lose console output, not end the controller.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)TerminalEnterRaw(STDIN_FILENO);   // 0 for a pipe or a file: they need nothing
    if (!HostPumpWatch(STDIN_FILENO, &OnStdinReadable, nullptr) || !HostPumpStart())
        std::fprintf(stderr, "j4sim: cannot watch standard input: the console takes no input\n");
}
