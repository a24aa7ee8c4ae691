// Re-executing the program for a restart (execv of /proc/self/exe with the original arguments and
// the clock's seconds and UART0's scratch register). Every stop of the board is a restart: the
// program ends only by a person's signal, never on a peer's command.
#include "platform/host/restart_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/sim_host.h"
#include "platform/host/terminal.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/monitor/rtc.h"

namespace {

std::vector<std::string> s_aArgs;

[[noreturn]] void ReExecute(const char* pWhy)
{
    std::fprintf(stderr, "j4sim: %s, restarting\n", pWhy);
    std::vector<std::string> aArgs;
    for (const std::string& sArg : s_aArgs)
        aArgs.push_back(sArg);
    aArgs.push_back("--rtc");
    aArgs.push_back(std::to_string(RtcGetSeconds()));
    aArgs.push_back("--uart0-scratch");
    aArgs.push_back(std::to_string(SimHostUart0Scratch()));
    std::vector<char*> aArgv;
    for (std::string& sArg : aArgs)
        aArgv.push_back(&sArg[0]);
    aArgv.push_back(nullptr);
    std::fflush(nullptr);
    TerminalRestore();
    execv("/proc/self/exe", aArgv.data());
    std::fprintf(stderr, "j4sim: cannot restart: execv failed\n");
    std::_Exit(3);
}

void OnStop(EMonStop eKind, int nValue)
{
    switch (eKind) {
    case EMonStop::Restart:
        ReExecute(("restart requested (reason " + std::to_string(nValue) + ")").c_str());
    case EMonStop::Watchdog:
        ReExecute("watchdog expired");
    case EMonStop::None:
        break;
    }
}

}  // namespace

void HostRestartRemember(int argc, char** argv)
{
    s_aArgs.clear();
    // A previous --rtc and --uart0-scratch are dropped: new ones are appended at each restart.
    for (int i = 0; i < argc; ++i) {
        const std::string sArg = argv[i];
        if ((sArg == "--rtc" || sArg == "--uart0-scratch") && i + 1 < argc) {
            ++i;
            continue;
        }
        s_aArgs.push_back(argv[i]);
    }
}

void HostRestartInstall(void) { MonSetStopHandler(&OnStop); }
