// The boot monitor's command interpreter (see interpreter.h): line splitting, the command
// tables and their lookup, and running one line.
#include "platform/monitor/interpreter.h"

#include <cstring>

#include "platform/monitor/console.h"

namespace {

// MonDoCommand copies the line into a local buffer, has MonSplitCommandLine cut that copy into
// arguments in place, looks up the first argument and calls the function found. Lookup tries
// g_MonitorCommands first, then the added tables, and the first match wins. Tables are held by
// pointer and not copied, so an added one must stay valid until MonInterpreterReset, and each must
// end with an entry whose name is null.
const monCommand* s_apTables[kCmdMaxTables];   // the firmware's, in the order added
int s_nTables = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls pfn for every table in lookup order until it returns a non-null entry.
template <typename F>
const monCommand* ScanTables(F pfn)
{
    if (const monCommand* pFound = pfn(g_MonitorCommands))
        return pFound;
    for (int i = 0; i < s_nTables; ++i) {
        if (const monCommand* pFound = pfn(s_apTables[i]))
            return pFound;
    }
    return nullptr;
}

}  // namespace

void MonPrintUsage(const monCommand* pCommand)
{
    const char* pUsage = MonCommandHelpLine(pCommand, 1);
    MonConsolePrintf(*pUsage ? "Usage: %s %s\n" : "Usage: %s\n", pCommand->name, pUsage);
}

// The arguments point into pLine, which is overwritten and must outlive apArgv. For example, set A
// "x y" yields 3 arguments, the last being x y without its quotes, and a bare "" yields an empty
// argument.
int MonSplitCommandLine(char* pLine, char* apArgv[kCmdMaxArgs + 1], const char** ppError)
{
    int nArgs = 0;
    char* pIn = pLine;
    for (;;) {
        while (IsBlank(*pIn))
            ++pIn;
        if (*pIn == '\0')
            break;
        // Tested when another argument begins, so 32 arguments followed by blanks still pass, and
        // apArgv[32] stays free for the closing null.
        if (nArgs == kCmdMaxArgs) {
            static_assert(kCmdMaxArgs == 32, "the message below names the limit");
            *ppError = "Too many arguments (at most 32)";
            return CMD_LINE_ERROR;
        }
        // Quotes are dropped as the argument is copied down over itself.
        char* pOut = pIn;
        apArgv[nArgs++] = pOut;
        bool bQuoted = false;
        for (; *pIn != '\0' && (bQuoted || !IsBlank(*pIn)); ++pIn) {
            if (*pIn == '"')
                bQuoted = !bQuoted;
            else
                *pOut++ = *pIn;
        }
        if (bQuoted) {
            *ppError = "Unbalanced quote";
            return CMD_LINE_ERROR;
        }
        // Must be read before the terminator is written: for an unquoted argument pOut equals pIn,
        // and that write would make it look like the last one.
        const bool bLast = *pIn == '\0';
        if (!bLast)
            ++pIn;   // past the separating blank, before the terminator may overwrite it
        *pOut = '\0';
        if (bLast)
            break;
    }
    apArgv[nArgs] = nullptr;
    return nArgs;
}

const monCommand* MonFindCommand(const char* pName)
{
    return ScanTables([pName](const monCommand* pTable) -> const monCommand* {
        for (const monCommand* p = pTable; p->name != nullptr; ++p) {
            // An entry without a function is passed over, so a later entry of the same name can
            // still match.
            if (p->func != nullptr && std::strcmp(p->name, pName) == 0)
                return p;
        }
        return nullptr;
    });
}

void MonForEachCommand(MonCommandVisitor pfnVisit, void* pContext)
{
    (void)ScanTables([pfnVisit, pContext](const monCommand* pTable) -> const monCommand* {
        for (const monCommand* p = pTable; p->name != nullptr; ++p) {
            // Visits an entry only when a lookup of its name lands on it, which leaves out
            // duplicates hidden by an earlier entry.
            if (MonFindCommand(p->name) == p)
                pfnVisit(p, pContext);
        }
        return nullptr;
    });
}

const char* MonCommandHelpLine(const monCommand* pCommand, int nLine)
{
    if (pCommand->helptxt == nullptr)
        return "";
    for (int i = 0; i < nLine; ++i) {
        if (pCommand->helptxt[i] == nullptr)
            return "";   // the help ends before that line
    }
    return pCommand->helptxt[nLine] ? pCommand->helptxt[nLine] : "";
}

int MonAddCommand(const monCommand* pTable)
{
    if (pTable == nullptr)
        return -1;
    // Comes before the check for room, so adding a known table again succeeds even when no place
    // is left.
    for (int i = 0; i < s_nTables; ++i) {
        if (s_apTables[i] == pTable)
            return 0;
    }
    if (s_nTables == kCmdMaxTables)
        return -1;
    s_apTables[s_nTables++] = pTable;
    return 0;
}

void MonInterpreterReset(void) { s_nTables = 0; }

int MonDoCommand(const char* pLine, int nVerbose)
{
    if (pLine == nullptr) {
        MonConsolePrintf("No command line\n");
        return CMD_LINE_ERROR;
    }
    char szLine[kCmdMaxLineLength + 1];
    // The scan stops at the buffer's size, so an over-long line gives kCmdMaxLineLength + 1,
    // enough to refuse it without reading on.
    const size_t nLen = strnlen(pLine, sizeof szLine);
    if (nLen > size_t(kCmdMaxLineLength)) {
        MonConsolePrintf("Command line too long (at most %d characters)\n", kCmdMaxLineLength);
        return CMD_LINE_ERROR;
    }
    std::memcpy(szLine, pLine, nLen + 1);
    if (nVerbose)
        MonConsolePrintf("%s\n", szLine);

    char* apArgv[kCmdMaxArgs + 1];
    const char* pError = "";
    const int nArgs = MonSplitCommandLine(szLine, apArgv, &pError);
    // Relies on CMD_LINE_ERROR being negative, which tells a failed split from an argument count.
    if (nArgs < 0) {
        MonConsolePrintf("%s\n", pError);
        return CMD_LINE_ERROR;
    }
    if (nArgs == 0)
        return CMD_SUCCESS;
    const monCommand* pCommand = MonFindCommand(apArgv[0]);
    if (pCommand == nullptr) {
        MonConsolePrintf("Command not found: %s\n", apArgv[0]);
        return CMD_NOT_FOUND;
    }
    // The argument texts lie in szLine on this stack, so a command must copy whatever it keeps
    // after returning.
    const int nResult = pCommand->func(nArgs, apArgv);
    if (nResult == CMD_PARAM_ERROR)
        MonPrintUsage(pCommand);
    return nResult;
}
