// The monitor's entry: every service the firmware's wrappers fetch is handed out, and requests
// outside the table are refused.
#include <gtest/gtest.h>

#include "platform/monitor/monitor.h"
#include "platform/monitor/versions.h"

namespace {

// Asks the monitor's entry point for services by request number and checks what it stores through
// the caller's pointer. A known request returns 0 and fills the slot; an unknown one returns -1
// and clears it. The version text is tested too, both the built-in one and one set by the caller.
typedef void (*Service)(void);

TEST(MonitorEntry, HandsOutEveryServiceTheFirmwareUses)
{
    const int aUsed[] = {kReqPutchar, kReqGetchar, kReqGotachar, kReqPrintf, kReqRestart, kReqGetenv,
                         kReqSetenv, kReqTfsAdd, kReqTfsUnlink, kReqTfsNext, kReqTfsStat, kReqTfsRead,
                         kReqTfsOpen, kReqTfsClose, kReqTfsIpmod, kReqTfsCtrl, kReqAddCommand,
                         kReqDoCommand, kReqPioSet, kReqPioClr, kReqAppExit, kReqVersion, kReqGetTime,
                         kReqSetTime, kReqComInit, kReqAddress, kReqWatchdog, kReqProgEpld, kReqGetTemp,
                         kReqSetDcr, kReqGetDcr, kReqEnaWatchdog, kReqKorVersion, kReqEnads,
                         kReqReadnWriteCS3, kReqCanInit, kReqCanTx, kReqCanRx, kReqTfsChange,
                         kReqGetCS3ptr, kReqWatchdog2};
    for (int nRequest : aUsed) {
        SCOPED_TRACE(nRequest);
        // Starts as null, so a request that returns 0 without storing a service still fails.
        Service pfn = nullptr;
        EXPECT_EQ(0, MonitorEntry(nRequest, reinterpret_cast<long>(&pfn), 0, 0));
        EXPECT_NE(nullptr, pfn);
    }
}

TEST(MonitorEntry, RefusesUnknownRequests)
{
    // Starts with a real function, so the null found below proves that the refusal cleared the
    // slot.
    Service pfn = reinterpret_cast<Service>(&MonWatchdog);
    EXPECT_EQ(-1, MonitorEntry(4, reinterpret_cast<long>(&pfn), 0, 0));   // no service there
    EXPECT_EQ(nullptr, pfn);
    EXPECT_EQ(-1, MonitorEntry(0, reinterpret_cast<long>(&pfn), 0, 0));
    EXPECT_EQ(-1, MonitorEntry(73, reinterpret_cast<long>(&pfn), 0, 0));
    // A slot address of 0 is refused even though the request itself is a valid one.
    EXPECT_EQ(-1, MonitorEntry(kReqPutchar, 0, 0, 0));                    // no slot
}

TEST(MonitorVersion, BeginsWithTheBuildDate)
{
    // Null selects the built-in text, whatever was set earlier.
    MonSetVersionText(nullptr);
    const std::string sVersion = MonVersion();
    // Eleven characters is the length of a date such as "Sep  7 2006": month, blank, two places
    // for the day, blank, year.
    ASSERT_GE(sVersion.size(), 11u);
    EXPECT_NE(std::string::npos, std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(sVersion.substr(0, 3)));
    EXPECT_EQ(' ', sVersion[3]);
    EXPECT_EQ(' ', sVersion[6]);
    MonSetVersionText("Sep  7 2006 old monitor");
    EXPECT_STREQ("Sep  7 2006 old monitor", MonVersion());
    // The text is kept beyond this test, so the built-in one is put back.
    MonSetVersionText(nullptr);
}

}  // namespace
