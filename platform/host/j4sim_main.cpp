// j4sim: the J4 controller's firmware on the simulated board, and its flash tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/filebuffers.h"
#include "core/isr.h"
#include "core/startup.h"
#include "platform/host/boot.h"
#include "platform/host/flash_tool.h"
#include "platform/host/net_host.h"
#include "platform/host/restart_host.h"
#include "platform/host/sim_host.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/rtos/tx_host.h"

namespace {

constexpr uint8_t kScratchDefragment = 0x01;

// The text is kept in step with ParseOptions by hand. The parser also takes --uart0-scratch and
// --rtc, which are left out here because they carry state over a restart and are not meant to be
// typed.
const char kHelp[] =
    "Usage:\n"
    "  j4sim [options]                 start the controller\n"
    "  j4sim flash FILE ACTION ...     work on a flash image without starting the controller\n"
    "\n"
    "Options of the controller:\n"
    "  --flash FILE        the flash image (default: flash.img in the working directory;\n"
    "                      created factory-new when missing)\n"
    "  --switch N          the address switch, 0..255 (default 1; 254 restores the factory\n"
    "                      state at start, 0 selects the test pattern)\n"
    "  --env NAME=VALUE    set a boot-monitor environment variable (repeatable; overrides\n"
    "                      the factory values and the start-up script monrc)\n"
    "  --time real|virtual real time (default) or virtual time (runs as fast as it can)\n"
    "  --clock \"YYYY-MM-DD HH:MM:SS\"\n"
    "                      the real-time clock starts at this local standard time instead\n"
    "                      of the host's (1970-01-01 00:00:00 .. 2106-02-07 06:28:15)\n"
    "  --uart1 END         the host end of serial port 1 (UART0), --uart2 of serial port 2\n"
    "  --uart2 END         (UART1): pty (default; its path is shown when standard error is a\n"
    "                      terminal), pty:LINK (LINK becomes a link to it), tcp:PORT (one\n"
    "                      client at a time), fd:N or fd:R,W (open descriptors), none\n"
    "  --net-host ADDR     the host address TCP and UDP are served on (default 127.0.0.1)\n"
    "  --port-offset N     added to every TCP and UDP port the controller listens on\n"
    "                      (default 0; 10000 serves the web port 80 as 10080)\n"
    "  --dhcp LEASE        the lease the network's DHCP server hands out when IPADD is\n"
    "                      0.0.0.0: ADDR/MASK,GATEWAY,DNS[,T1] (MASK dotted or a prefix\n"
    "                      length, GATEWAY and DNS may be empty, T1 the renewal time in\n"
    "                      seconds); without it no DHCP server answers\n"
    "  --png FILE          write the sign's image to FILE as a PNG whenever it changes\n"
    "                      (at most four times a second)\n"
    "  --can NODE[=VALUE]  put a node on the CAN bus (repeatable; a node not named is\n"
    "                      absent, as on a sign without it):\n"
    "                      light=RAW: the light sensor's raw value, 0..65535 (400 and\n"
    "                        above is full daylight)\n"
    "                      temperature=CELSIUS: the temperature node, -128..127\n"
    "                      humidity=PERCENT[.TENTHS]: the humidity node, 0..100, 0..9\n"
    "                      gps: the GPS node, its UTC from the real-time clock\n"
    "                      diagnostics=VOLTS: both faces' diagnostics nodes, every\n"
    "                        supply at VOLTS (0.0..25.5, e.g. 5.0)\n"
    "                      outputs, outputs=ID: an output node at 0x42601, or at ID\n"
    "                        (hex); it takes the output masks and shows nothing\n"
    "  --help              this text\n"
    "\n"
    "Flash actions:\n"
    "  ls                              list the files\n"
    "  cat NAME                        write a file's stored bytes to standard output\n"
    "  put NAME [HOSTFILE] [--flags LETTERS]\n"
    "                                  store a file from HOSTFILE or standard input\n"
    "                                  (flag letters: i e b B E p c u C A v)\n"
    "  rm NAME                         delete a file\n"
    "\n"
    "The console is standard input and output; type help at the uMON> prompt.\n";

// Hands back exit code 2 so that a caller can report and leave in one return statement. The
// message goes to standard error, which keeps standard output for the console and for the help
// text.
int Usage(const std::string& sWhy)
{
    std::fprintf(stderr, "j4sim: %s (see j4sim --help)\n", sWhy.c_str());
    return 2;
}

// Accepts a text only when strtol consumes all of it and the value lies within nMin..nMax, both
// included. nValue is written even on failure, so callers use it only after true.
bool ParseNumber(const char* pText, long nMin, long nMax, long& nValue)
{
    char* pEnd = nullptr;
    // Base 0 lets the prefix choose the base: 16 and 0x10 both give 16, while 010 is octal and
    // gives 8.
    nValue = std::strtol(pText, &pEnd, 0);
    // An empty text leaves pEnd at pText and is refused; trailing characters, as in 12x, leave
    // pEnd short of the terminator.
    return pEnd != pText && *pEnd == '\0' && nValue >= nMin && nValue <= nMax;
}

// "YYYY-MM-DD HH:MM:SS" as the real-time clock's seconds, by the clock's own calendar: the
// monitor's set-time call converts it (refusing a day the month does not have and a time past the
// clock's range), and the boot sets the clock from the seconds again.
bool ParseClockTime(const char* pText, uint32_t& nSeconds)
{
    // Zeroed because the scan fills just six of the fields before the whole structure goes to
    // MonSetTime.
    MonTm t = {};
    int nLength = 0;
    // %n stores the number of characters consumed and does not count towards the 6 conversions.
    // Requiring 19 forces the full zero-padded width: 2024-1-05 10:00:00 converts six numbers but
    // consumes 18 characters, so it is refused. The length test also comes before pText[nLength]
    // is read, which then catches trailing text.
    if (std::sscanf(pText, "%4d-%2d-%2d %2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &nLength) != 6 ||
        nLength != 19 || pText[nLength] != '\0')
        return false;
    // MonTm counts years from 1900 and months from 0, so 2024-03 becomes year 124, month 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // This really sets the monitor's clock, so parsing the option has a side effect; the seconds
    // are then read back from that clock. On a refusal nSeconds keeps its old value.
    if (MonSetTime(&t) != 0)
        return false;
    nSeconds = RtcGetSeconds();
    return true;
}

// Returns 0 and fills options, or the exit code after a message.
int ParseOptions(int argc, char** argv, BootOptions& options, SimHostOptions& host)
{
    // Options apply from left to right, so for a single-valued setting the last one given wins. A
    // branch that takes a value steps i onto it with ++i, and the loop's own ++i then moves past
    // it.
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        // Each branch that takes a value tests this before it reads argv[++i], which keeps the
        // read inside the argument list. An option left without its value falls through to the
        // final else.
        const bool bHasValue = i + 1 < argc;
        long nValue = 0;
        if (sArg == "--help" || sArg == "-h") {
            std::fputs(kHelp, stdout);
            // Negative means finished without an error: main turns it into exit code 0, whereas a
            // returned 0 means carry on and start the controller.
            return -1;
        } else if (sArg == "--flash" && bHasValue) {
            options.m_sFlashPath = argv[++i];
        } else if (sArg == "--switch" && bHasValue) {
            if (!ParseNumber(argv[++i], 0, 255, nValue))
                return Usage(std::string("--switch takes a number from 0 to 255, not ") + argv[i]);
            options.m_nSwitch = int(nValue);
        } else if (sArg == "--env" && bHasValue) {
            const std::string sPair = argv[++i];
            const size_t nEquals = sPair.find('=');
            // The first equals sign splits the pair, so A=B=C sets A to B=C. An empty name is
            // refused, but NAME= is accepted and gives an empty value.
            if (nEquals == 0 || nEquals == std::string::npos)
                return Usage("--env takes NAME=VALUE, not " + sPair);
            options.m_aEnv.emplace_back(sPair.substr(0, nEquals), sPair.substr(nEquals + 1));
        } else if (sArg == "--time" && bHasValue) {
            const std::string sMode = argv[++i];
            if (sMode != "real" && sMode != "virtual")
                return Usage("--time takes real or virtual, not " + sMode);
            options.m_bVirtualTime = sMode == "virtual";
        } else if (sArg == "--clock" && bHasValue) {
            // Shares its two fields with --rtc, so whichever of the two comes later decides the
            // start time. m_bHaveRtc is set only after a successful parse.
            if (!ParseClockTime(argv[++i], options.m_nRtcSeconds))
                return Usage(std::string("--clock takes \"YYYY-MM-DD HH:MM:SS\", not ") + argv[i]);
            options.m_bHaveRtc = true;
        } else if ((sArg == "--uart1" || sArg == "--uart2") && bHasValue) {
            (sArg == "--uart1" ? host.m_sUart1 : host.m_sUart2) = argv[++i];
        } else if (sArg == "--png" && bHasValue) {
            host.m_sPngPath = argv[++i];
        } else if (sArg == "--can" && bHasValue) {
            std::string sError;
            if (!ParseCanNode(argv[++i], host.m_aCanNodes, sError))
                return Usage(sError);
        } else if (sArg == "--net-host" && bHasValue) {
            host.m_sNetHost = argv[++i];
        } else if (sArg == "--dhcp" && bHasValue) {
            // Takes effect during parsing rather than through the host options. The lease has to
            // be in place before the kernel starts, and parsing comes before the boot and the
            // simulated board.
            if (!NetHostSetDhcpLease(argv[++i]))
                return Usage(std::string("--dhcp takes ADDR/MASK,GATEWAY,DNS[,T1], not ") + argv[i]);
        } else if (sArg == "--port-offset" && bHasValue) {
            // Only the offset itself is checked here. The sum is checked when a port is opened:
            // offset 65535 with port 80 gives 65615, past the last port, and that listen or bind
            // fails.
            if (!ParseNumber(argv[++i], 0, 65535, nValue))
                return Usage(std::string("--port-offset takes a number from 0 to 65535, not ") + argv[i]);
            host.m_nPortOffset = int(nValue);
        } else if (sArg == "--uart0-scratch" && bHasValue) {   // carried over a restart
            if (!ParseNumber(argv[++i], 0, 255, nValue))
                return Usage(std::string("--uart0-scratch takes a number from 0 to 255, not ") + argv[i]);
            host.m_nUart0Scratch = uint8_t(nValue);
        } else if (sArg == "--rtc" && bHasValue) {   // carried over a restart by the program itself
            // The limit is the largest 32-bit count of seconds, 4294967295, so the cast to
            // uint32_t below loses nothing.
            if (!ParseNumber(argv[++i], 0, 0xFFFFFFFFL, nValue))
                return Usage(std::string("--rtc takes seconds, not ") + argv[i]);
            options.m_bHaveRtc = true;
            options.m_nRtcSeconds = uint32_t(nValue);
        } else {
            // A last argument that starts with -- is reported as lacking its value, whether or not
            // its name is known; anything else is reported as unknown.
            return Usage(bHasValue || sArg.rfind("--", 0) != 0 ? "unknown argument " + sArg
                                                               : sArg + " needs a value");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The word flash selects the tool only as the first argument. This path returns before any
    // option is parsed or the controller is booted.
    if (argc >= 2 && std::strcmp(argv[1], "flash") == 0) {
        // The program name, flash, the image and an action make four entries; j4sim flash
        // flash.img has three and is refused.
        if (argc < 4)
            return Usage("flash needs an image file and an action");
        // Skips the program name and the word flash, so the tool's argument 0 is the image file
        // and its argument 1 the action.
        return RunFlashTool(argc - 2, argv + 2);
    }
    BootOptions options;
    SimHostOptions host;
    const int nParsed = ParseOptions(argc, argv, options, host);
    if (nParsed != 0)
        return nParsed < 0 ? 0 : nParsed;
    // Before its defragment restart the firmware sets bit 0x01 of UART0's scratch register: the
    // monitor then compacts the flash before it runs the firmware again.
    options.m_bCompactFlash = (host.m_nUart0Scratch & kScratchDefragment) != 0;
    // Cleared once it has been turned into m_bCompactFlash, so the simulated register starts
    // without the request. A carried value of 0x05 asks for compaction and leaves 0x04.
    host.m_nUart0Scratch &= uint8_t(~kScratchDefragment);
    // The boot runs before the simulated board is started, and a failure ends the program with 1,
    // distinct from the 2 of a usage error.
    if (BootMonitor(options) != 0)
        return 1;
    HostRestartRemember(argc, argv);
    HostRestartInstall();
    // The --time choice is parsed into the boot options, so it has to be copied for the simulated
    // board before SimHostStart reads it.
    host.m_bVirtualTime = options.m_bVirtualTime;
    host.m_pfnExternal = &external;
    host.m_pfnFit = &fit_handler;
    host.m_pDisplayStaging = gbyDisplayDmaStaging;
    host.m_nDisplayStagingSize = kDisplayDmaStagingSize;
    // Everything in host must be filled in by now. A nonzero result becomes the exit code and the
    // firmware is not entered.
    const int nHost = SimHostStart(host);
    if (nHost != 0)
        return nHost;
    return FirmwareMain();
}
