// The monitor's entry: hands out a service's entry point by request number and serves the few
// requests that go through the entry itself (the console output hook).
#include "platform/monitor/monitor.h"

namespace {

// Hands out service entry points by looking a request number up in one constant table and writing
// the match through the caller's pointer. The table keeps each function as a single neutral
// pointer type, so a caller has to cast the pointer back to that service's declared signature
// before calling it. Installing the console hook is the one request carried out here, and it
// bypasses the table.
typedef void (*Service)(void);

template <typename F>
Service AsService(F pfn) { return reinterpret_cast<Service>(pfn); }

struct ServiceSlot { int m_nRequest; Service m_pfn; };

// The casts hide each signature from the compiler, so changing a service's parameters still builds
// here while callers cast to the old type. Order does not matter because the lookup compares
// request numbers.
const ServiceSlot kServices[] = {
    {kReqPutchar, AsService(&MonPutchar)},         {kReqGetchar, AsService(&MonGetchar)},
    {kReqGotachar, AsService(&MonGotachar)},       {kReqPrintf, AsService(&MonPrintfValues)},
    {kReqRestart, AsService(&MonRestart)},         {kReqGetenv, AsService(&MonGetenv)},
    {kReqSetenv, AsService(&MonSetenv)},           {kReqTfsAdd, AsService(&MonTfsAdd)},
    {kReqTfsUnlink, AsService(&MonTfsUnlink)},     {kReqTfsNext, AsService(&MonTfsNext)},
    {kReqTfsStat, AsService(&MonTfsStat)},         {kReqTfsRead, AsService(&MonTfsRead)},
    {kReqTfsOpen, AsService(&MonTfsOpen)},         {kReqTfsClose, AsService(&MonTfsClose)},
    {kReqTfsIpmod, AsService(&MonTfsIpmod)},       {kReqTfsCtrl, AsService(&MonTfsCtrl)},
    {kReqAddCommand, AsService(&MonAddCommand)},   {kReqDoCommand, AsService(&MonDoCommand)},
    {kReqPioSet, AsService(&MonPioSet)},           {kReqPioClr, AsService(&MonPioClr)},
    {kReqAppExit, AsService(&MonAppExit)},         {kReqVersion, AsService(&MonVersion)},
    {kReqGetTime, AsService(&MonGetTime)},         {kReqSetTime, AsService(&MonSetTime)},
    {kReqComInit, AsService(&MonComInit)},         {kReqAddress, AsService(&MonAddress)},
    {kReqWatchdog, AsService(&MonWatchdog)},       {kReqProgEpld, AsService(&MonProgEpld)},
    {kReqGetTemp, AsService(&MonGetTemp)},         {kReqSetDcr, AsService(&MonSetDcr)},
    {kReqGetDcr, AsService(&MonGetDcr)},           {kReqEnaWatchdog, AsService(&MonEnaWatchdog)},
    {kReqKorVersion, AsService(&MonKorVersion)},   {kReqEnads, AsService(&MonEnads)},
    {kReqReadnWriteCS3, AsService(&MonReadnWriteCS3)}, {kReqCanInit, AsService(&MonCanInit)},
    {kReqCanTx, AsService(&MonCanTx)},             {kReqCanRx, AsService(&MonCanRx)},
    {kReqTfsChange, AsService(&MonTfsChange)},     {kReqGetCS3ptr, AsService(&MonGetCS3ptr)},
    {kReqWatchdog2, AsService(&MonWatchdog2)},
};

}  // namespace

long MonitorEntry(long nRequest, long nArg1, long /*nArg2*/, long /*nArg3*/)
{
    // Tested before the null check below because a null nArg1 is valid here: it removes the hook.
    if (nRequest == MON_COM_CONSOLE_HOOK)
        return MonSetConsoleHook(reinterpret_cast<MonPutcharHook>(nArg1));
    if (nRequest < 1 || nRequest > kMonLastRequest || nArg1 == 0)
        return -1;
    Service* pSlot = reinterpret_cast<Service*>(nArg1);
    // A number in range but absent from the table falls out of the loop, and the slot is then
    // nulled so the caller does not keep a stale pointer. The earlier refusal leaves the slot
    // untouched.
    for (const ServiceSlot& slot : kServices) {
        if (slot.m_nRequest == nRequest) {
            *pSlot = slot.m_pfn;
            return 0;
        }
    }
    *pSlot = nullptr;
    return -1;
}

MonitorEntryFn MonitorEntryFromBootFlash(void) { return &MonitorEntry; }
