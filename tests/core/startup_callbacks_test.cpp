// Start-up pieces that need no running controller: the flash time callbacks and the flash
// check that chooses the defragment screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup.h"
#include "platform/monitor/mon_types.h"

namespace {

// Checks the time callbacks and the defragment decision by calling them directly, without a
// controller. The format cases run one callback over stamps and buffer sizes, and the stamp test
// follows a global value that is used up by one read. The defragment cases pass in a fake control
// function that answers from a state set up for each case and logs the queries, so both the answer
// and the path to it are checked.
struct FormatCase { const char* name; uint32_t seconds; int size; const char* expected; };
// The text takes 17 characters and a terminator, so 18 bytes are just enough and 17 give an empty
// string.
const FormatCase kFormatCases[] = {
    {"epoch", 0u, 18, "01/01/1970 00:00\n"},
    {"leap day", 951825600u, 18, "02/29/2000 12:00\n"},          // 2000-02-29 12:00:00
    {"minutes, not seconds", 1700000059u, 32, "11/14/2023 22:14\n"},
    {"last second of 2105", 4291747199u, 18, "12/31/2105 23:59\n"},
    {"unset stamp", 0xFFFFFFFFu, 18, ""},
    {"buffer one short", 951825600u, 17, ""},
    {"tiny buffer", 951825600u, 1, ""},
};

TEST(TimeFormatCallback, FormatsOrLeavesEmpty)
{
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.name);
        // The 'x' filling makes an empty result meaningful: the callback must have written the
        // terminator itself.
        std::vector<char> buf(size_t(c.size), 'x');
        char* pResult = tfs_time_format_callback(c.seconds, buf.data(), c.size);
        EXPECT_EQ(buf.data(), pResult);
        EXPECT_EQ(std::string(c.expected), std::string(pResult));
    }
}

TEST(TimeStampCallback, ExternalStampIsConsumedOnce)
{
    g_ExternalTimeStamp = 123456u;
    EXPECT_EQ(123456u, tfs_timestamp_callback());
    EXPECT_EQ(0u, g_ExternalTimeStamp);
    // The next file gets the clock's time (no monitor is connected here: the clock reads 0).
    EXPECT_NE(123456u, tfs_timestamp_callback());
}

// A fake file-system control: answers the three queries and records which were made.
struct FlashState { long available; long dead; long files; std::string asked; };
// The control function has no context argument, so it finds its case through this pointer, which
// must be set before the call.
FlashState* s_pState = nullptr;

long FakeCtrl(int nRequest, long nArg1, long)
{
    switch (nRequest) {
    case TFS_AVAILSPACE: s_pState->asked += "A"; return s_pState->available;
    case TFS_DEADSPACE: s_pState->asked += "D"; return s_pState->dead;
    case TFS_NUMFILES:
        // The argument carries the address of the path prefix, which goes into the log after the
        // N.
        s_pState->asked += std::string("N") + reinterpret_cast<const char*>(nArg1);
        return s_pState->files;
    default: return -1;
    }
}

struct DefragCase { const char* name; long available, dead, files; int expected; const char* asked; };
// Dead space is asked for only when available space is below 2000000. With 1999999 available,
// 500001 dead decides at once ("AD"), while 500000 goes on to the file count, where more than 1000
// files are needed for a 1.
const DefragCase kDefragCases[] = {
    {"plenty of space", 5000000, 900000, 10, 0, "AN//SF/"},
    {"available exactly at the limit", 2000000, 900000, 10, 0, "AN//SF/"},
    {"available one below, dead above", 1999999, 500001, 10, 1, "AD"},
    {"dead exactly at the limit", 1999999, 500000, 10, 0, "ADN//SF/"},
    {"exactly 1000 files", 5000000, 0, 1000, 0, "AN//SF/"},
    {"1001 files", 5000000, 0, 1001, 1, "AN//SF/"},
    {"low space, little dead, many files", 100, 10, 1001, 1, "ADN//SF/"},
    {"negative available compares signed", -5, 500001, 0, 1, "AD"},
};

TEST(FlashNeedsDefragment, ThresholdsAndQueries)
{
    for (const DefragCase& c : kDefragCases) {
        SCOPED_TRACE(c.name);
        FlashState state{c.available, c.dead, c.files, ""};
        s_pState = &state;
        EXPECT_EQ(c.expected, FlashNeedsDefragment(&FakeCtrl));
        EXPECT_EQ(std::string(c.asked), state.asked);
    }
    // The last state was local to the loop, so the pointer must not outlive it.
    s_pState = nullptr;
}

}  // namespace
