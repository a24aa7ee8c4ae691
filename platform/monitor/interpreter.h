// The boot monitor's command interpreter: MonDoCommand and MonAddCommand (monitor.h).
//
// MonDoCommand(line, verbose) splits the line into arguments and runs the command named by the
// first one with argc/argv; verbose nonzero first echoes the line on the console. Results:
//  - the command's own result (CMD_SUCCESS, CMD_FAILURE, ...); after CMD_PARAM_ERROR the
//    interpreter prints "Usage: NAME USAGE" (the command's help line [1]);
//  - CMD_SUCCESS for an empty or blank line (nothing runs);
//  - CMD_LINE_ERROR, with a message, for a null line, a line over kCmdMaxLineLength characters,
//    an unbalanced double quote, or more than kCmdMaxArgs arguments;
//  - CMD_NOT_FOUND after "Command not found: NAME".
// Splitting: spaces and tabs separate arguments; double quotes group (blanks inside stay, the
// quotes go; a"b c"d is one argument, ab cd; "" is an empty argument).
//
// Lookup: the monitor's own commands first, then the firmware's tables in the order they were
// added; the first entry with the name runs, so a later entry of the same name is shadowed
// everywhere (lookup and "help" alike) and the technician's basic commands cannot be replaced.
// An entry without a function is skipped. MonAddCommand returns 0 (also when the table was
// already added), or -1 for a null table or when kCmdMaxTables tables are in.
//
// Calling context: any thread (the console thread, the firmware's console stacks). The
// interpreter keeps the line and its arguments on the caller's stack, so a command may run
// another command line, and two threads may be inside it when a command waits.
#pragma once
#include "platform/monitor/monitor.h"

constexpr int kCmdMaxArgs = 32;
constexpr int kCmdMaxLineLength = 255;
constexpr int kCmdMaxTables = 8;

// Splits pLine in place into apArgv (null-terminated after the last argument). Returns the
// argument count (0..kCmdMaxArgs), or CMD_LINE_ERROR with *ppError set to a message (no line end).
[[nodiscard]] int MonSplitCommandLine(char* pLine, char* apArgv[kCmdMaxArgs + 1], const char** ppError);

// The entry that the name runs, or null.
const monCommand* MonFindCommand(const char* pName);
// Visits every command that can run, in lookup order, each name once.
typedef void (*MonCommandVisitor)(const monCommand* pCommand, void* pContext);
void MonForEachCommand(MonCommandVisitor pfnVisit, void* pContext);
// Help line nLine of a command ([0] description, [1] usage, further lines), or "" when it has none.
const char* MonCommandHelpLine(const monCommand* pCommand, int nLine);

// Prints "Usage: NAME USAGE" (just "Usage: NAME" when the usage line is empty).
void MonPrintUsage(const monCommand* pCommand);

// Forgets the firmware's tables (boot, tests).
void MonInterpreterReset(void);

// The monitor's own commands (interpreter_commands.cpp); ends with a null name.
extern const monCommand g_MonitorCommands[];
