// tests/support/boot_screens.h: waiting out the boot screens of a started j4sim. The sign shows
// its information screens (about 1.5 s each, some repeated) before it plays any message, and
// writes each screen's text on the console; the clock-source screen is the last but one, the
// configured description the last. For end-to-end tests that want a message on the sign.
#pragma once
#include <string>

#include "tests/support/sim_process.h"

// Long enough for the full sequence at the slowest frame rate the factory sign runs.
constexpr int kBootScreensMillis = 60000;
// The last screen stands this long before the sequence ends (a step takes about 1.5 s), and the
// sign image follows within a quarter of a second.
constexpr int kLastScreenMillis = 2000;

// True once the description screen after the clock-source screen has been written and has
// stood its time: the sign then plays messages.
inline bool WaitForBootScreensToEnd(CSimProcess& sim, int nMillis = kBootScreensMillis)
{
    static const std::string kClockScreen = "CLK:";
    static const std::string kLineEnd = "\r\n";
    static const std::string kNeverPrinted = "\x01";
    constexpr int kPollMillis = 100;
    if (!sim.WaitForOutput(kClockScreen, nMillis))
        return false;
    for (int nWaited = 0; nWaited < nMillis; nWaited += kPollMillis) {
        const std::string& sOut = sim.Output();
        const size_t nClockEnd = sOut.find(kLineEnd, sOut.find(kClockScreen));
        if (nClockEnd != std::string::npos && sOut.find(kLineEnd, nClockEnd + kLineEnd.size()) != std::string::npos) {
            (void)sim.WaitForOutput(kNeverPrinted, kLastScreenMillis);
            return true;
        }
        (void)sim.WaitForOutput(kNeverPrinted, kPollMillis);
    }
    return false;
}
