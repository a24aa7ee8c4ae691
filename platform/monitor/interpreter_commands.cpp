// The boot monitor's own console commands: the few a technician needs at the board (help, the
// flash files, the environment, reset, moving the console and setting a UART's rate). Each is a
// small function; the table at the end is what the interpreter looks up first.
#include <cstdlib>
#include <cstring>

#include "platform/monitor/console.h"
#include "platform/monitor/environment.h"
#include "platform/monitor/interpreter.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"

namespace {

// Each command checks its own argument count and returns CMD_PARAM_ERROR on a mismatch, leaving
// the usage line to the interpreter; other failures print their own message and return
// CMD_FAILURE. The file commands go through the MonTfs calls, with cat and rm sharing one loop
// over their names. The device table drives idev, both for finding an option and for naming the
// current console. The functions keep no state between calls: their buffers are on the stack, and
// the tables are only read.
constexpr int kTimeTextSize = 32;
constexpr int kCatChunk = 256;

// Flag letters as mon_tfsadd takes them, in the order a listing shows them.
struct CFlagLetter { uint32_t m_nBit; char m_cLetter; };
const CFlagLetter kFlagLetters[] = {
    {TFS_IPMOD, 'i'}, {TFS_EXEC, 'e'}, {TFS_BRUN, 'b'}, {TFS_QRYBRUN, 'B'}, {TFS_ELF, 'E'},
    {TFS_PROTECT, 'p'}, {TFS_CPRS, 'c'}, {TFS_UNREAD, 'u'}, {TFS_COFF, 'C'}, {TFS_AOUT, 'A'},
};
// One place per letter plus the terminator: ten letters give 11. It follows the table, so a new
// letter needs no change here, but the listing's "%-10s" column is sized by hand.
constexpr int kFlagTextSize = int(sizeof kFlagLetters / sizeof kFlagLetters[0]) + 1;

// Writes the letters of the set bits in table order, not bit order: TFS_EXEC | TFS_CPRS gives
// "ec". Bits without a table entry, such as TFS_VOLATILE, leave no trace in the text. Taking the
// array by reference makes the compiler reject a buffer of another size.
void FlagText(uint32_t nFlags, char (&szText)[kFlagTextSize])
{
    int n = 0;
    for (const CFlagLetter& flag : kFlagLetters) {
        if (nFlags & flag.m_nBit)
            szText[n++] = flag.m_cLetter;
    }
    szText[n] = '\0';
}

// ---- help ----

void PrintSummary(const monCommand* pCommand, void*)
{
    MonConsolePrintf("%-12s %s\n", pCommand->name, MonCommandHelpLine(pCommand, 0));
}

// Without a name it lists what MonForEachCommand visits, so firmware commands appear too and
// shadowed ones do not. An unknown name gives CMD_FAILURE, not CMD_NOT_FOUND, because help itself
// was found and ran.
int HelpCommand(int argc, char* argv[])
{
    if (argc > 2)
        return CMD_PARAM_ERROR;
    if (argc == 1) {
        MonForEachCommand(&PrintSummary, nullptr);
        return CMD_SUCCESS;
    }
    const monCommand* pCommand = MonFindCommand(argv[1]);
    if (pCommand == nullptr) {
        MonConsolePrintf("Command not found: %s\n", argv[1]);
        return CMD_FAILURE;
    }
    MonConsolePrintf("%s: %s\n", pCommand->name, MonCommandHelpLine(pCommand, 0));
    MonPrintUsage(pCommand);
    for (int nLine = 2; *MonCommandHelpLine(pCommand, nLine) != '\0'; ++nLine)
        MonConsolePrintf("%s\n", MonCommandHelpLine(pCommand, nLine));
    return CMD_SUCCESS;
}

// ---- flash files ----

int LsCommand(int argc, char*[])
{
    if (argc != 1)
        return CMD_PARAM_ERROR;
    MonConsolePrintf(" %-32s %8s  %-10s %s\n", "Name", "Size", "Flags", "Time");
    int nFiles = 0;
    uint32_t nBytes = 0;
    // A null header starts the walk, and each header then leads to the next, so pHdr must stay the
    // one last returned.
    for (TFILE* pHdr = MonTfsNext(nullptr); pHdr != nullptr; pHdr = MonTfsNext(pHdr)) {
        char szFlags[kFlagTextSize];
        char szTime[kTimeTextSize];
        FlagText(pHdr->flags, szFlags);
        TfsFormatTime(pHdr->modtime, szTime, kTimeTextSize);
        szTime[std::strcspn(szTime, "\r\n")] = '\0';   // a callback may end its text with a line end
        MonConsolePrintf(" %-32s %8u  %-10s %s\n", pHdr->name, TfsDataSize(pHdr), szFlags, szTime);
        ++nFiles;
        // The total adds stored sizes, so a compressed file counts with its compressed size, as in
        // its own row.
        nBytes += TfsDataSize(pHdr);
    }
    MonConsolePrintf("Total: %d files, %u bytes\n", nFiles, nBytes);
    return CMD_SUCCESS;
}

// Writes one file's stored bytes to the console. Returns 1, or 0 after a message.
int CatOne(const char* pName)
{
    const TFILE* pHdr = MonTfsStat(pName);
    if (pHdr == nullptr) {
        MonConsolePrintf("%s: no such file\n", pName);
        return 0;
    }
    // Checked on the header before opening, so this exit has no descriptor to close.
    if (pHdr->flags & TFS_UNREAD) {
        MonConsolePrintf("%s: not readable\n", pName);
        return 0;
    }
    const int nFd = MonTfsOpen(pName, TFS_RDONLY, nullptr);
    if (nFd < 0) {
        MonConsolePrintf("%s: cannot open (error %d)\n", pName, nFd);
        return 0;
    }
    char aChunk[kCatChunk];
    int nRead;
    // Written by length and not through the formatter, so zero bytes and '%' in a file go out
    // unchanged.
    while ((nRead = MonTfsRead(nFd, aChunk, kCatChunk)) > 0)
        MonConsoleWrite(aChunk, nRead);
    (void)MonTfsClose(nFd, nullptr);
    return 1;
}

// Returns 1, or 0 after a message, as ForEachName expects. The missing file gets its own wording;
// other errors show their number.
int RmOne(const char* pName)
{
    const int nResult = MonTfsUnlink(pName);
    if (nResult == TFS_OKAY)
        return 1;
    if (nResult == TFSERR_NOFILE)
        MonConsolePrintf("%s: no such file\n", pName);
    else
        MonConsolePrintf("%s: cannot delete (error %d)\n", pName, nResult);
    return 0;
}

// Runs pfnOne on every name argument; fails when any one failed.
int ForEachName(int argc, char* argv[], int (*pfnOne)(const char* pName))
{
    if (argc < 2)
        return CMD_PARAM_ERROR;
    // The results are combined with &=, which does not stop early: "rm a b c" with b missing still
    // deletes a and c, then returns CMD_FAILURE. This needs pfnOne to return exactly 1 or 0.
    int bAllDone = 1;
    for (int i = 1; i < argc; ++i)
        bAllDone &= pfnOne(argv[i]);
    return bAllDone ? CMD_SUCCESS : CMD_FAILURE;
}

int CatCommand(int argc, char* argv[]) { return ForEachName(argc, argv, &CatOne); }
int RmCommand(int argc, char* argv[]) { return ForEachName(argc, argv, &RmOne); }

// ---- environment ----

void PrintVariable(const char* pName, const char* pValue, void*)
{
    MonConsolePrintf("%-16s = %s\n", pName, pValue);
}

// The argument count picks the action: none lists, a name alone passes an empty value to MonSetenv
// (the unset case of the help text), and further words form the value. "set X a b" stores "a b"
// under X.
int SetCommand(int argc, char* argv[])
{
    if (argc == 1) {
        MonEnvForEach(&PrintVariable, nullptr);
        return CMD_SUCCESS;
    }
    // The splitter took the value's blanks apart: the words are joined with one space each
    // (quotes keep a value's own blanks).
    char szValue[kEnvMaxValueLength + 2] = "";
    size_t nLen = 0;
    // The buffer holds one character more than the longest value, plus the terminator. An overlong
    // value is therefore cut to a length still above the limit, not to one that would fit. The
    // bound on nLen leaves room for the joining space, and strnlen limits the word to what remains
    // after it.
    for (int i = 2; i < argc && nLen < sizeof szValue - 1; ++i) {
        if (i > 2)
            szValue[nLen++] = ' ';
        const size_t nWord = strnlen(argv[i], sizeof szValue - 1 - nLen);
        std::memcpy(szValue + nLen, argv[i], nWord);
        nLen += nWord;
    }
    szValue[nLen] = '\0';
    if (MonSetenv(argv[1], szValue) != 0) {
        MonConsolePrintf("set: cannot set %s (names up to %d characters without blanks or '=', "
                         "values up to %d, at most %d variables)\n",
                         argv[1], kEnvMaxNameLength, kEnvMaxValueLength, kEnvMaxVariables);
        return CMD_FAILURE;
    }
    return CMD_SUCCESS;
}

// ---- board ----

int ResetCommand(int argc, char*[])
{
    if (argc != 1)
        return CMD_PARAM_ERROR;
    MonRestart(0);
    return CMD_SUCCESS;
}

// Marks a device without a settable rate; IdevCommand tests for it so that it never reaches
// MonComSetBaud as a UART number.
constexpr int kNoUart = -1;
struct CDeviceChoice { const char* m_pOption; EConsoleDevice m_eDevice; const char* m_pName; int m_nUart; };
const CDeviceChoice kDeviceChoices[] = {
    {"-d0", EConsoleDevice::Uart0, "UART0", 0},
    {"-d1", EConsoleDevice::Uart1, "UART1", 1},
    {"-ds", EConsoleDevice::StdIo, "standard I/O", kNoUart},
};

// The device an option names, or null.
const CDeviceChoice* FindDevice(const char* pOption)
{
    for (const CDeviceChoice& choice : kDeviceChoices) {
        if (std::strcmp(pOption, choice.m_pOption) == 0)
            return &choice;
    }
    return nullptr;
}

// "idev -dN baud R": the rate only; the line format and the bytes in the FIFOs stay (the Z40
// link's baud-rate frame changes the rate between two frames).
int SetUartBaud(const CDeviceChoice& device, const char* pRate)
{
    char* pEnd = nullptr;
    const long nBaud = std::strtol(pRate, &pEnd, 10);
    // The tests run in order, so the UART is touched only when the whole text was a number: "abc"
    // and "" fail the first, "9600x" the second. Whether the rate can be run is for MonComSetBaud
    // to decide.
    if (pEnd == pRate || *pEnd != '\0' || MonComSetBaud(device.m_nUart, nBaud) != 0) {
        MonConsolePrintf("idev: %s cannot run at %s baud\n", device.m_pName, pRate);
        return CMD_FAILURE;
    }
    return CMD_SUCCESS;
}

// The option is looked up before the action word, so an unknown device gives the usage line
// whatever follows it. "idev -ds baud 9600" ends there as well, since standard I/O has no UART.
int IdevCommand(int argc, char* argv[])
{
    if (argc == 1) {
        for (const CDeviceChoice& choice : kDeviceChoices) {
            if (choice.m_eDevice == MonConsoleDevice())
                MonConsolePrintf("console: %s\n", choice.m_pName);
        }
        return CMD_SUCCESS;
    }
    const CDeviceChoice* pDevice = FindDevice(argv[1]);
    if (pDevice == nullptr)
        return CMD_PARAM_ERROR;
    if (argc == 3 && std::strcmp(argv[2], "console") == 0) {
        MonConsoleSelect(pDevice->m_eDevice);
        return CMD_SUCCESS;
    }
    if (argc == 4 && std::strcmp(argv[2], "baud") == 0 && pDevice->m_nUart != kNoUart)
        return SetUartBaud(*pDevice, argv[3]);
    return CMD_PARAM_ERROR;
}

// Each help array ends with a null pointer. An empty usage string stands for a command without
// arguments and must stay in place, because index 1 is read as the usage line.
const char* kHelpHelp[] = {"Show the commands, or one command's help", "[command]", nullptr};
const char* kLsHelp[] = {"List the flash files", "", nullptr};
const char* kCatHelp[] = {"Show flash files", "{name} [name ...]", nullptr};
const char* kRmHelp[] = {"Delete flash files", "{name} [name ...]", nullptr};
const char* kSetHelp[] = {"Show, set or unset environment variables", "[name [value]]",
                          " no name: list   name only: unset   name value: set", nullptr};
const char* kResetHelp[] = {"Restart the board", "", nullptr};
const char* kIdevHelp[] = {"Show or move the console, or set a UART's rate",
                           "[{-d0|-d1|-ds} console | {-d0|-d1} baud {rate}]",
                           " -d0 UART0   -d1 UART1   -ds standard I/O",
                           " console: move the console there   baud: set the UART's rate, line format kept",
                           nullptr};

}  // namespace

// Outside the unnamed namespace because the interpreter refers to it; the extern declaration in
// interpreter.h also gives this const array external linkage. The null name at the end stops the
// lookup, so new entries go before it. Table order is also the order in which help lists them.
const monCommand g_MonitorCommands[] = {
    {"help", &HelpCommand, kHelpHelp},
    {"ls", &LsCommand, kLsHelp},
    {"cat", &CatCommand, kCatHelp},
    {"rm", &RmCommand, kRmHelp},
    {"set", &SetCommand, kSetHelp},
    {"reset", &ResetCommand, kResetHelp},
    {"idev", &IdevCommand, kIdevHelp},
    {nullptr, nullptr, nullptr},
};
