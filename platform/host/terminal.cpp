// Raw mode for the console's terminal (see terminal.h), with the signal handlers that give the
// terminal back whichever way the program ends or stops.
#include "platform/host/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

termios s_saved;
termios s_raw;
int s_nFd = -1;
volatile sig_atomic_t s_bRaw = 0;

// Signals that end the program: the terminal is restored, then the signal does what it would.
const int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void Install(int nSignal, void (*pfnHandler)(int), int nFlags)
{
    struct sigaction action = {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = nFlags;
    (void)sigaction(nSignal, &action, nullptr);
}

void OnFatal(int nSignal)
{
    TerminalRestore();
    (void)raise(nSignal);   // SA_RESETHAND: delivered with the default action once we return
}

// Ctrl-Z: cooked mode while suspended (the default stop happens once the handler returns).
void OnSuspend(int)
{
    if (s_bRaw)
        (void)tcsetattr(s_nFd, TCSAFLUSH, &s_saved);
    Install(SIGTSTP, SIG_DFL, 0);
    (void)raise(SIGTSTP);
}

void OnContinue(int)
{
    Install(SIGTSTP, &OnSuspend, 0);
    if (s_bRaw)
        (void)tcsetattr(s_nFd, TCSAFLUSH, &s_raw);
}

}  // namespace

int TerminalEnterRaw(int nFd)
{
    if (s_bRaw)
        return 1;
    if (!isatty(nFd) || tcgetattr(nFd, &s_saved) != 0)
        return 0;
    s_raw = s_saved;
    s_raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
    s_raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR | IXON));
    s_raw.c_cc[VMIN] = 1;
    s_raw.c_cc[VTIME] = 0;
    if (tcsetattr(nFd, TCSAFLUSH, &s_raw) != 0)
        return 0;
    s_nFd = nFd;
    s_bRaw = 1;
    for (int nSignal : kFatalSignals)
        Install(nSignal, &OnFatal, SA_RESETHAND);
    Install(SIGTSTP, &OnSuspend, 0);
    Install(SIGCONT, &OnContinue, 0);
    (void)std::atexit(&TerminalRestore);
    return 1;
}

void TerminalRestore(void)
{
    if (!s_bRaw)
        return;
    s_bRaw = 0;
    (void)tcsetattr(s_nFd, TCSAFLUSH, &s_saved);
}
