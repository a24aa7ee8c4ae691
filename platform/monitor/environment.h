// The boot monitor's environment: named text variables (ETHERADD, IPADD, NETMASK, GIPADD,
// PLATFORM, ...), set by the factory defaults, the start-up script "monrc", the command line,
// the console's "set" command and the firmware (MonGetenv/MonSetenv in monitor.h).
//
// Sizes are fixed, as in a boot monitor: at most kEnvMaxVariables variables, names of at most
// kEnvMaxNameLength characters (no blanks, no '='), values of at most kEnvMaxValueLength.
// Names are case-sensitive. MonSetenv returns 0 when done and -1 when refused (null, empty or
// over-long name, a blank or '=' in the name, an over-long value, the table full); a refused
// call changes nothing. A null or empty value unsets; unsetting an unset name succeeds.
// MonGetenv returns null when the name is unset; the text it returns belongs to the monitor and
// stays valid (and unchanged) until that variable is next set or unset.
//
// Calling context: any thread, or the host program before the kernel starts; never blocks.
#pragma once

constexpr int kEnvMaxVariables = 64;
constexpr int kEnvMaxNameLength = 31;
constexpr int kEnvMaxValueLength = 255;

// Unsets every variable (boot, tests).
void MonEnvClear(void);

// Visits every variable in name order (strcmp order); the callback must not set or unset.
typedef void (*MonEnvVisitor)(const char* pName, const char* pValue, void* pContext);
void MonEnvForEach(MonEnvVisitor pfnVisit, void* pContext);

// Applies a start-up script's "set NAME VALUE" lines, in order. A line is "set", blanks, the
// name, and optionally one blank and the value: the whole rest of the line, blanks included (an
// empty value unsets, as does a line with no value). Lines end with LF or CR LF; blanks are
// spaces and tabs; leading blanks are allowed; other lines are ignored. A set line that
// MonSetenv refuses is skipped. Returns the number of set lines applied (0 for a null text or
// nLen <= 0).
int MonEnvApplyScript(const char* pText, int nLen);
