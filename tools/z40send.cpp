// z40send: a command-line Z40 client for people. It sends message files to a running sign (the
// j4sim program, or any Z40 peer) over TCP or a serial line, puts them into the playlist or takes
// them out, and shows the sign's status and the message on display. It is a host tool built on
// the test suite's Z40 client (tests/support/z40_client.h), not part of the firmware.
//
// Several commands may follow one another on one line; a word that names a command starts the
// next one. Every file to send is read before the sign is spoken to, so a missing file changes
// nothing on the sign. The first refused or failed command stops the run; a sign that resets or
// closes the connection ends it with a line saying so (exit 3), never with a signal.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "tests/support/z40_client.h"

using z40client::Bytes;
using z40client::CClient;
using z40client::CFdChannel;

namespace {

// Exit codes, as --help lists them.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;    // the sign answered with a refusal
constexpr int kExitUsage = 2;      // bad command line or an unreadable file
constexpr int kExitNoSign = 3;     // no connection, or no answer

constexpr int kDefaultTimeoutMillis = 5000;
constexpr int kConnectMillis = 5000;   // a remote sign that does not answer the connection
// A sign that has just started may miss the first link queries (its port is bound a moment
// after the boot line), so the link is tried often and briefly: 5 s in all.
constexpr int kLinkTries = 10;
constexpr int kLinkTryMillis = 500;
constexpr uint16_t kLoginSeconds = 300;
constexpr uint8_t kLoginDigest = 1;
constexpr uint8_t kRemoveOnly = 0, kRemoveAndDelete = 1;
constexpr uint8_t kUnauthenticated = 25;   // reply byte 1 of a command refused for want of a login
constexpr size_t kRunningNameOffset = 3;
constexpr int kMaxAddress = 255;
constexpr long kMaxTimeoutMillis = 3600000;

const char kUsage[] =
    "usage: z40send (--tcp HOST:PORT | --serial DEVICE) [--address N] [--password TEXT]\n"
    "               [--timeout MS] COMMAND [ARGUMENTS] [COMMAND [ARGUMENTS]]...\n";

const char kHelp[] =
    "Speaks Z40 to a sign: sends files, puts them into the playlist, shows what plays.\n"
    "\n"
    "  --tcp HOST:PORT    the sign's Z40 TCP port (j4sim: 127.0.0.1:3001 plus its port offset)\n"
    "  --serial DEVICE    a serial line or pseudo-terminal (j4sim prints its ports' paths)\n"
    "  --address N        the sign's Z40 address, 1 to 255 (default 1)\n"
    "  --password TEXT    log in first (signs that require it)\n"
    "  --timeout MS       how long to wait for each reply (default 5000)\n"
    "\n"
    "Commands (several may follow one another):\n"
    "  put FILE [NAME] [--compress]   send the host file FILE, stored as NAME (default: the\n"
    "                                 file's own name); --compress sends it zlib-compressed\n"
    "  play NAME                      add the stored message NAME to the playlist\n"
    "  stop NAME [--delete]           take every entry of NAME out of the playlist; --delete\n"
    "                                 also deletes the file\n"
    "  status                         the sign's status record\n"
    "  playing                        the name of the message on display\n"
    "\n"
    "Exit codes: 0 done, 1 the sign refused a command, 2 bad use or an unreadable file,\n"
    "3 no sign answering, or the sign dropped the connection.\n"
    "\n"
    "Example: z40send --tcp 127.0.0.1:3001 put HELLO.J4M play HELLO.J4M\n";

// What the J4 result codes mean to the person who sent the command.
const char* ResultText(int nCode)
{
    switch (nCode) {
    case 1: return "not found, or not done";
    case 2: return "too large, no room, or the store failed";
    case 3: return "block out of range";
    case 4: return "no transfer in progress";
    case 5: return "the display is defragmenting";
    case 6: return "option not allowed";
    case 7: return "too many volatile files";
    case 8: return "not a firmware image for this sign";
    case 9: return "bootloader too old";
    case 12: return "login refused";
    case 14: return "login with a zero time-out";
    case 16: return "the playlist is full";
    default: return "refused";
    }
}

int Fail(int nExit, const std::string& sText)
{
    std::fprintf(stderr, "z40send: %s\n", sText.c_str());
    return nExit;
}

int UsageError(const std::string& sText)
{
    std::fprintf(stderr, "z40send: %s\n%s(z40send --help says more)\n", sText.c_str(), kUsage);
    return kExitUsage;
}

// ---- the command line ----

// What the commands work with: the client, the channel under it (it tells a dropped connection
// from a sign that is silent) and whether the run logged in.
struct SSession {
    CClient& m_client;
    const CFdChannel& m_channel;
    bool m_bLoggedIn;
};

struct SCommand;
using RunFn = int (*)(SSession& session, const SCommand& command);
int Put(SSession& session, const SCommand& command);
int Play(SSession& session, const SCommand& command);
int Stop(SSession& session, const SCommand& command);
int Status(SSession& session, const SCommand& command);
int Playing(SSession& session, const SCommand& command);

struct SVerb {
    const char* m_pName;
    size_t m_nMinArgs, m_nMaxArgs;
    const char* m_pOption;   // the one option the command takes, or null
    RunFn m_pfnRun;
};
const SVerb kVerbs[] = {
    {"put", 1, 2, "--compress", &Put}, {"play", 1, 1, nullptr, &Play}, {"stop", 1, 1, "--delete", &Stop},
    {"status", 0, 0, nullptr, &Status}, {"playing", 0, 0, nullptr, &Playing},
};

struct SCommand {
    const SVerb* m_pVerb = nullptr;
    std::vector<std::string> m_aArgs;   // the words after the verb, its option excluded
    bool m_bOption = false;             // the verb's option was given
    Bytes m_content;                    // put: the file, read before the sign is spoken to
};

const SVerb* FindVerb(const std::string& sWord)
{
    for (const SVerb& verb : kVerbs) {
        if (sWord == verb.m_pName)
            return &verb;
    }
    return nullptr;
}

struct SOptions {
    std::string m_sTcp, m_sSerial, m_sPassword;
    std::string m_sHost, m_sPort;   // of m_sTcp
    bool m_bPassword = false;
    int m_nAddress = 1;
    int m_nTimeoutMillis = kDefaultTimeoutMillis;
    std::vector<SCommand> m_aCommands;
};

// A whole decimal number in [nMin, nMax]; false otherwise.
bool ParseNumber(const std::string& s, long nMin, long nMax, long* pValue)
{
    constexpr size_t kMaxDigits = 9;
    if (s.empty() || s.size() > kMaxDigits || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *pValue = std::strtol(s.c_str(), nullptr, 10);
    return *pValue >= nMin && *pValue <= nMax;
}

// HOST:PORT into its parts; false when it is not of that form.
bool SplitTarget(const std::string& sTarget, std::string& sHost, std::string& sPort)
{
    constexpr long kMaxPort = 65535;
    const size_t nColon = sTarget.rfind(':');
    long nPort = 0;
    if (nColon == std::string::npos || nColon == 0 ||
        !ParseNumber(sTarget.substr(nColon + 1), 1, kMaxPort, &nPort))
        return false;
    sHost = sTarget.substr(0, nColon);
    if (sHost.size() > 2 && sHost.front() == '[' && sHost.back() == ']')   // [::1]:3001
        sHost = sHost.substr(1, sHost.size() - 2);
    sPort = sTarget.substr(nColon + 1);
    return true;
}

// Takes the value of one option of the whole run. Returns kExitDone, or kExitUsage after a message.
int SetOption(const std::string& sOption, const std::string& sValue, SOptions& options)
{
    long nValue = 0;
    if (sOption == "--tcp") {
        options.m_sTcp = sValue;
        if (!SplitTarget(sValue, options.m_sHost, options.m_sPort))
            return UsageError("--tcp takes HOST:PORT, for example 127.0.0.1:3001");
    } else if (sOption == "--serial") {
        options.m_sSerial = sValue;
    } else if (sOption == "--password") {
        options.m_sPassword = sValue;
        options.m_bPassword = true;
    } else if (sOption == "--address") {
        if (!ParseNumber(sValue, 1, kMaxAddress, &nValue))
            return UsageError("--address takes a number from 1 to 255");
        options.m_nAddress = int(nValue);
    } else {
        if (!ParseNumber(sValue, 1, kMaxTimeoutMillis, &nValue))
            return UsageError("--timeout takes milliseconds, 1 to 3600000");
        options.m_nTimeoutMillis = int(nValue);
    }
    return kExitDone;
}

bool IsRunOption(const std::string& sWord)
{
    for (const char* pOption : {"--tcp", "--serial", "--address", "--password", "--timeout"}) {
        if (sWord == pOption)
            return true;
    }
    return false;
}

// Returns kExitDone, or the exit code after a message (--help gives kExitDone with bHelp set).
// The options of the run may stand anywhere; every other word belongs to the last command.
int ParseCommandLine(int argc, char* argv[], SOptions& options, bool& bHelp)
{
    const std::vector<std::string> aWords(argv + 1, argv + argc);
    for (size_t i = 0; i < aWords.size(); ++i) {
        const std::string& sWord = aWords[i];
        SCommand* pCommand = options.m_aCommands.empty() ? nullptr : &options.m_aCommands.back();
        if (sWord == "--help" || sWord == "-h") {
            bHelp = true;
            return kExitDone;
        }
        if (IsRunOption(sWord)) {
            if (i + 1 >= aWords.size())
                return UsageError(sWord + " needs a value");
            const int nExit = SetOption(sWord, aWords[++i], options);
            if (nExit != kExitDone)
                return nExit;
        } else if (const SVerb* pVerb = FindVerb(sWord)) {
            options.m_aCommands.emplace_back();
            options.m_aCommands.back().m_pVerb = pVerb;
        } else if (sWord.rfind("-", 0) == 0) {
            if (pCommand == nullptr || pCommand->m_pVerb->m_pOption == nullptr ||
                sWord != pCommand->m_pVerb->m_pOption)
                return UsageError((pCommand ? std::string(pCommand->m_pVerb->m_pName) + ": " : std::string()) +
                                  "unknown option " + sWord);
            pCommand->m_bOption = true;
        } else if (pCommand == nullptr) {
            return UsageError("unknown command " + sWord);
        } else {
            pCommand->m_aArgs.push_back(sWord);
        }
    }
    for (const SCommand& command : options.m_aCommands) {
        if (command.m_aArgs.size() < command.m_pVerb->m_nMinArgs || command.m_aArgs.size() > command.m_pVerb->m_nMaxArgs)
            return UsageError(std::string(command.m_pVerb->m_pName) + ": wrong number of arguments");
    }
    if (options.m_sTcp.empty() == options.m_sSerial.empty())
        return UsageError("give one of --tcp HOST:PORT and --serial DEVICE");
    if (options.m_aCommands.empty())
        return UsageError("no command");
    return kExitDone;
}

// The name a file is stored under: the one given, else the host file's own name.
std::string StoredName(const SCommand& command)
{
    if (command.m_aArgs.size() > 1)
        return command.m_aArgs[1];
    const std::string& sPath = command.m_aArgs[0];
    const size_t nSlash = sPath.find_last_of('/');
    return nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1);
}

// Reads every file to send and checks every name. Returns kExitDone, or kExitUsage after a message.
int PrepareCommands(std::vector<SCommand>& aCommands)
{
    for (SCommand& command : aCommands) {
        if (command.m_pVerb->m_pfnRun != &Put) {
            if (!command.m_aArgs.empty() && command.m_aArgs[0].size() > z40client::kNameBytes)
                return UsageError(command.m_aArgs[0] + ": a sign's file name has at most 110 characters");
            continue;
        }
        const std::string sName = StoredName(command);
        if (sName.empty() || sName.size() > z40client::kNameBytes)
            return UsageError("put " + command.m_aArgs[0] + ": the stored name must have 1 to 110 characters");
        std::ifstream file(command.m_aArgs[0], std::ios::binary);
        if (!file)
            return Fail(kExitUsage, "cannot read " + command.m_aArgs[0] + ": " + std::strerror(errno));
        command.m_content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad())
            return Fail(kExitUsage, "cannot read " + command.m_aArgs[0]);
    }
    return kExitDone;
}

// ---- the connection ----

// Connects to the sign's TCP port, waiting at most kConnectMillis. Returns the socket, or -1 with
// sError set.
int ConnectTo(const SOptions& options, std::string& sError)
{
    const std::string& sTarget = options.m_sTcp;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    const int nLookup = getaddrinfo(options.m_sHost.c_str(), options.m_sPort.c_str(), &hints, &pList);
    if (nLookup != 0) {
        sError = "cannot find host " + options.m_sHost + ": " + gai_strerror(nLookup);
        return -1;
    }
    int nFd = -1;
    sError = "no sign listening at " + sTarget;
    for (addrinfo* p = pList; p != nullptr && nFd < 0; p = p->ai_next) {
        nFd = socket(p->ai_family, p->ai_socktype | SOCK_NONBLOCK, p->ai_protocol);
        if (nFd < 0)
            continue;
        int nError = 0;
        if (connect(nFd, p->ai_addr, p->ai_addrlen) != 0) {
            nError = errno;
            if (nError == EINPROGRESS) {
                pollfd pfd{nFd, POLLOUT, 0};
                socklen_t nLen = sizeof nError;
                nError = poll(&pfd, 1, kConnectMillis) == 1 &&
                                 getsockopt(nFd, SOL_SOCKET, SO_ERROR, &nError, &nLen) == 0
                             ? nError
                             : ETIMEDOUT;
            }
        }
        if (nError != 0) {
            sError = "no sign listening at " + sTarget + ": " + std::strerror(nError);
            close(nFd);
            nFd = -1;
        }
    }
    freeaddrinfo(pList);
    return nFd;
}

// Opens the channel the options name. Returns the descriptor, or -1 with sError set.
int OpenChannel(const SOptions& options, std::string& sError)
{
    if (!options.m_sTcp.empty())
        return ConnectTo(options, sError);
    const int nFd = z40client::OpenSerial(options.m_sSerial, 0);
    if (nFd < 0)
        sError = "cannot open " + options.m_sSerial + ": " + std::strerror(errno);
    return nFd;
}

// ---- the commands ----

// What a message says was being done: the verb and its first argument.
std::string What(const SCommand& command)
{
    return command.m_pVerb->m_pName + (command.m_aArgs.empty() ? "" : " " + command.m_aArgs[0]);
}

// What became of a connection the sign dropped, from the channel's failure.
std::string DropText(int nFailure)
{
    if (nFailure == ECONNRESET)
        return "the sign reset the connection";
    if (nFailure == EPIPE || nFailure == z40client::kPeerClosed)
        return "the sign closed the connection";
    return std::string("the connection to the sign failed: ") + std::strerror(nFailure);
}

// One line for a request that got no reply. bSilentWithoutLogin marks a request that a sign
// requiring a login drops without a word until the login (the status request, of the legacy
// set); only then, and only when the run did not log in, the line names the login.
int NoAnswer(const SSession& session, const std::string& sWhat, bool bSilentWithoutLogin = false)
{
    if (session.m_channel.Failure() != 0)
        return Fail(kExitNoSign, sWhat + ": " + DropText(session.m_channel.Failure()));
    if (bSilentWithoutLogin && !session.m_bLoggedIn)
        return Fail(kExitNoSign, sWhat + ": no answer from the sign; it may require a login (--password)");
    return Fail(kExitNoSign, sWhat + ": no answer from the sign");
}

// One line for a J4 result: kExitDone for 0, else the message and its exit code. pReply, when
// given, is the reply that came (it tells a missing login from an unsupported command).
int Outcome(const SSession& session, const std::string& sWhat, int nCode, const Bytes* pReply)
{
    if (nCode == 0)
        return kExitDone;
    if (nCode == z40client::kNoReply)
        return NoAnswer(session, sWhat);
    if (nCode == z40client::kBadReply) {
        if (pReply == nullptr)
            return Fail(kExitRefused, sWhat + ": refused (not logged in, or not supported; try --password)");
        if (pReply->size() >= 2 && (*pReply)[0] == z40client::kJ4 && (*pReply)[1] == kUnauthenticated)
            return Fail(kExitRefused, sWhat + ": the sign wants a login (--password)");
        return Fail(kExitRefused, sWhat + ": the sign does not support this command");
    }
    return Fail(kExitRefused, sWhat + ": " + ResultText(nCode) + " (code " + std::to_string(nCode) + ")");
}

int Put(SSession& session, const SCommand& command)
{
    const std::string sName = StoredName(command);
    const int nCode = session.m_client.SendFile(sName, command.m_content, 0, command.m_bOption);
    if (nCode != 0)
        return Outcome(session, What(command), nCode, nullptr);
    std::printf("%s: stored (%zu bytes)\n", sName.c_str(), command.m_content.size());
    return kExitDone;
}

int Play(SSession& session, const SCommand& command)
{
    uint32_t nId = 0;
    const int nCode = session.m_client.AddToPlaylist(command.m_aArgs[0], CClient::PlaylistFields(), &nId);
    if (nCode != 0)
        return Outcome(session, What(command), nCode, nullptr);
    std::printf("%s: in the playlist (entry %u)\n", command.m_aArgs[0].c_str(), unsigned(nId));
    return kExitDone;
}

int Stop(SSession& session, const SCommand& command)
{
    const bool bDelete = command.m_bOption;
    // Entry id 0: every entry of the name.
    const int nCode =
        session.m_client.RemoveFromPlaylist(command.m_aArgs[0], 0, bDelete ? kRemoveAndDelete : kRemoveOnly);
    if (nCode != 0)
        return Outcome(session, What(command), nCode, nullptr);
    std::printf("%s: out of the playlist%s\n", command.m_aArgs[0].c_str(), bDelete ? ", deleted" : "");
    return kExitDone;
}

// A zero-terminated text field of the status record.
std::string TextField(const Bytes& record, size_t nOffset, size_t nSize)
{
    const char* p = reinterpret_cast<const char*>(&record[nOffset]);
    return std::string(p, strnlen(p, nSize));
}

int Status(SSession& session, const SCommand& command)
{
    // The status record's fields (all little-endian where wider than a byte).
    constexpr size_t kDescription = 1, kDescriptionSize = 20, kClock = 27, kTemperature = 39, kDimMode = 41,
                     kDimLevel = 42, kShowing = 43, kMessage = 44, kNameSize = 17, kScheduleRuns = 61,
                     kSchedule = 62, kRows = 103, kColumns = 105;
    constexpr int kYearBase = 1900;
    Bytes record;
    if (!session.m_client.Status(record))
        return NoAnswer(session, What(command), true);
    std::printf("sign:        %s\n", TextField(record, kDescription, kDescriptionSize).c_str());
    std::printf("size:        %u rows x %u columns\n", unsigned(GetLe16(&record[kRows])),
                unsigned(GetLe16(&record[kColumns])));
    const uint8_t* pClock = &record[kClock];   // second, minute, hour, day, month 0-11, year - 1900
    std::printf("clock:       %04d-%02d-%02d %02d:%02d:%02d\n", kYearBase + pClock[5], pClock[4] + 1, pClock[3],
                pClock[2], pClock[1], pClock[0]);
    std::printf("temperature: %d F\n", int(int16_t(GetLe16(&record[kTemperature]))));
    std::printf("brightness:  mode %u, level %u\n", unsigned(record[kDimMode]), unsigned(record[kDimLevel]));
    // The record carries the message's name without its extension.
    std::printf("message:     %s\n",
                record[kShowing] ? TextField(record, kMessage, kNameSize).c_str() : "(none)");
    std::printf("schedule:    %s\n",
                record[kScheduleRuns] ? TextField(record, kSchedule, kNameSize).c_str() : "(none)");
    return kExitDone;
}

int Playing(SSession& session, const SCommand& command)
{
    Bytes reply;
    const int nCode = session.m_client.J4(z40client::kJ4RunningMessageName, 0, {}, &reply);
    if (nCode != 0)
        return Outcome(session, What(command), nCode, &reply);
    const std::string sName = reply.size() > kRunningNameOffset
                                  ? TextField(reply, kRunningNameOffset,
                                              std::min(z40client::kNameBytes, reply.size() - kRunningNameOffset))
                                  : std::string();
    std::printf("%s\n", sName.empty() ? "(no message)" : sName.c_str());
    return kExitDone;
}

int Run(SSession& session, const SOptions& options)
{
    CClient& client = session.m_client;
    client.SetTimeout(std::min(kLinkTryMillis, options.m_nTimeoutMillis));
    bool bLinked = false;
    // A dropped connection answers no later try either.
    for (int i = 0; i < kLinkTries && !bLinked && session.m_channel.Failure() == 0; ++i)
        bLinked = client.LinkQuery();
    if (!bLinked && session.m_channel.Failure() != 0)
        return Fail(kExitNoSign, DropText(session.m_channel.Failure()));
    if (!bLinked)
        return Fail(kExitNoSign, "no answer from a sign at address " + std::to_string(options.m_nAddress));
    client.SetTimeout(options.m_nTimeoutMillis);
    // Long frames where the sign takes them: larger blocks, fewer round trips.
    (void)client.LongQuery();
    if (options.m_bPassword) {
        const int nCode = client.Login(kLoginDigest, kLoginSeconds, options.m_sPassword);
        if (nCode != 0)
            return Outcome(session, "login", nCode, nullptr);
        session.m_bLoggedIn = true;
    }
    for (const SCommand& command : options.m_aCommands) {
        const int nExit = command.m_pVerb->m_pfnRun(session, command);
        if (nExit != kExitDone)
            return nExit;
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char* argv[])
{
    SOptions options;
    bool bHelp = false;
    int nExit = ParseCommandLine(argc, argv, options, bHelp);
    if (bHelp) {
        std::printf("%s\n%s", kUsage, kHelp);
        return kExitDone;
    }
    if (nExit == kExitDone)
        nExit = PrepareCommands(options.m_aCommands);
    if (nExit != kExitDone)
        return nExit;
    std::string sError;
    const int nFd = OpenChannel(options, sError);
    if (nFd < 0)
        return Fail(kExitNoSign, sError);
    CFdChannel channel(nFd);
    CClient client(channel, uint8_t(options.m_nAddress));
    SSession session{client, channel, false};
    nExit = Run(session, options);
    std::fflush(stdout);
    return nExit;
}
