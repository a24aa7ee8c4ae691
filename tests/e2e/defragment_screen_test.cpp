// A crowded flash, as a technician meets it: the controller starts, finds much dead space with
// little room left, shows the defragment screen and restarts; the boot monitor compacts the flash
// at that restart, and the controller then starts normally with every live file intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
// Two copies of this file leave less than 2 MB of the 14 MB flash free, one of them dead.
constexpr size_t kBigFileBytes = 6500000;
constexpr int kRestartMillis = 30000;
constexpr int kPollMillis = 200;
constexpr int kSettleMillis = 2000;
const std::string kNeverPrinted = "\x01";

void FlashPut(const std::string& sImage, const std::string& sName, const std::string& sData)
{
    std::string sOut;
    ASSERT_EQ(0, RunProgram(kSim, {"flash", sImage, "put", sName}, sOut, sData)) << sOut;
}

size_t Count(const std::string& sText, const std::string& sPattern)
{
    size_t n = 0;
    for (size_t at = sText.find(sPattern); at != std::string::npos; at = sText.find(sPattern, at + 1))
        ++n;
    return n;
}

TEST(DefragmentScreen, CrowdedFlashRestartsOnceAndIsCompacted)
{
    CTempDir dir;
    const std::string sImage = dir.File("crowded.img");
    const std::vector<std::string> aArgs = {"--flash", sImage, "--uart1", "none", "--uart2", "none"};
    {
        // The factory start writes its own files first.
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, aArgs));
        ASSERT_TRUE(sim.WaitForOutput(kBootLine)) << sim.Output();
        sim.Kill();
    }
    FlashPut(sImage, "BIG.BIN", std::string(kBigFileBytes, 'a'));
    FlashPut(sImage, "BIG.BIN", std::string(kBigFileBytes, 'b'));   // the first copy is dead space now
    const auto nCrowded = std::filesystem::file_size(sImage);

    CSimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, aArgs));
    // The start that shows the defragment screen, then the one after the compaction; then a
    // while more in which no further restart may come.
    for (int nWaited = 0; Count(sim.Output(), kBootLine) < 2 && nWaited < kRestartMillis; nWaited += kPollMillis)
        (void)sim.WaitForOutput(kNeverPrinted, kPollMillis);
    ASSERT_EQ(2u, Count(sim.Output(), kBootLine)) << sim.Output();
    (void)sim.WaitForOutput(kNeverPrinted, kSettleMillis);
    sim.Kill();
    EXPECT_EQ(2u, Count(sim.Output(), kBootLine)) << "the compacted flash needs no further restart";
    EXPECT_LE(std::filesystem::file_size(sImage) + kBigFileBytes, nCrowded);
    std::string sBig;
    EXPECT_EQ(0, RunProgram(kSim, {"flash", sImage, "cat", "BIG.BIN"}, sBig));
    EXPECT_EQ(std::string(kBigFileBytes, 'b'), sBig);
}

}  // namespace
