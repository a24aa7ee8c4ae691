// tests/support/test_ports.h: the host ports a test process uses. The simulated network moves
// every firmware port by a port offset; each test process takes its own offset here, so test
// processes running side by side (ctest -j runs every test case as a process) never meet on a
// port, and every port stays below Linux's ephemeral range (32768 up), where an outgoing
// connection of any process on the machine could be holding it.
//
// An offset is a slot held through a lock on the slot's file for the whole life of the process
// and of the programs it starts: the kernel drops the lock however they end. A process finding
// every slot taken waits for one, so at most kSlots network test processes run at once.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace testports {

// Every firmware port a test uses is below kServiceSpan: DNS 53, the web port 80, the Z40 and
// ERTD ports from 3001, the server records' test ports from 4000.
constexpr int kServiceSpan = 5000;
// Host ports 2000 to 26999: above the well-known ports, below the upload benchmark's program
// (offset 27000) and far below the ephemeral range.
constexpr int kFirstOffset = 2000;
constexpr int kSlots = 5;
constexpr int kRetryMillis = 20;
static_assert(kFirstOffset + kSlots * kServiceSpan <= 27000, "the slots reach the benchmark's ports");

inline std::string SlotFile(int nSlot) { return "/tmp/j4-test-ports-" + std::to_string(nSlot) + ".lock"; }

// Takes the first free slot, starting at one the process id picks (so processes starting
// together try different ones first); waits while all are taken. Where no slot file can be
// opened at all, says so and takes the process id's slot unguarded.
inline int TakeSlot(void)
{
    const int nFirst = int(getpid() % kSlots);
    for (bool bSaid = false;; bSaid = true) {
        int nOpened = 0;
        for (int n = 0; n < kSlots; ++n) {
            const int nSlot = (nFirst + n) % kSlots;
            // Not close-on-exec: a program the test starts (j4sim) holds the slot too, so a
            // child that outlives a crashed test keeps its ports from the next taker.
            const int nFd = open(SlotFile(nSlot).c_str(), O_RDWR | O_CREAT, 0666);
            if (nFd < 0)
                continue;
            ++nOpened;
            if (flock(nFd, LOCK_EX | LOCK_NB) == 0)
                return nSlot;   // the descriptor stays open: the lock is the process's
            close(nFd);
        }
        if (nOpened == 0) {
            std::fprintf(stderr, "test ports: cannot open %s, slot %d taken unguarded\n", SlotFile(nFirst).c_str(),
                         nFirst);
            return nFirst;
        }
        if (!bSaid)
            std::fprintf(stderr, "test ports: all %d slots taken, waiting for one\n", kSlots);
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMillis));
    }
}

// This process's port offset (taken on the first call).
inline int PortOffset(void)
{
    static const int s_nOffset = kFirstOffset + TakeSlot() * kServiceSpan;
    return s_nOffset;
}

}  // namespace testports
