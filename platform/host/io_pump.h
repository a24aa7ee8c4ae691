// The host I/O pump: one host thread, outside the simulated CPU, that waits (poll) on the host
// descriptors the simulation reads (standard input, pseudo-terminals, sockets) and runs each
// descriptor's callback when it is readable or at end of file, hang-up or error. A callback
// turns what it reads into an interrupt or a wake-up (TxHostRaiseInterrupt,
// TxHostCallInInterrupt), so no firmware thread ever waits in a host call.
//
// Callbacks run on the pump thread, one at a time, with no pump lock held: they may call
// HostPumpWatch and HostPumpUnwatch. A callback returns what the pump does next with its
// descriptor:
//  - kHostPumpKeep: watch it for readiness again;
//  - kHostPumpRetry: the receiver is full; call again after kHostPumpRetryMillis, readable or
//    not (the bytes wait in the descriptor, not in a growing buffer);
//  - kHostPumpStop: forget it (end of file, error).
// A descriptor that the host closed while watched (poll says invalid) is forgotten without a
// call and counted.
//
// Calling context: host threads (the host program, tests, the pump's own callbacks); never the
// CPU's owner, since a call may wait for a running callback (HostPumpRetryNow excepted). Plain
// types only.
#pragma once
#include <cstdint>

constexpr int kHostPumpStop = 0;
constexpr int kHostPumpKeep = 1;
constexpr int kHostPumpRetry = 2;
constexpr int kHostPumpRetryMillis = 10;   // a tick: the console drains its queue at that pace
constexpr int kHostPumpMaxWatches = 64;

typedef int (*HostPumpCallback)(int nFd, void* pContext);

// Watches nFd (borrowed: the caller opens and closes it). Works before HostPumpStart too: the
// watch is served once the pump runs. Returns 1, or 0 for a negative descriptor, a null
// callback, a descriptor already watched, or kHostPumpMaxWatches watches in place.
[[nodiscard]] int HostPumpWatch(int nFd, HostPumpCallback pfnCallback, void* pContext);

// Forgets nFd. From any thread but the pump's, returns only once its callback is not running,
// so the caller may then close the descriptor and free the context. A descriptor not watched is
// ignored.
void HostPumpUnwatch(int nFd);

// The receiver behind nFd has room again: a callback waiting to be retried runs now instead of
// after kHostPumpRetryMillis, and one running now is retried at once if it answers
// kHostPumpRetry. Ignored for a descriptor not watched. Never waits, so the CPU's owner (a
// firmware thread that just drained a receive queue) may call it.
void HostPumpRetryNow(int nFd);

// Starts the pump thread. Returns 1 when it runs (also when it already ran), 0 when the host
// refused a thread or a pipe.
[[nodiscard]] int HostPumpStart(void);

// Stops the pump thread and waits for it; the watches stay for the next start. Not from a
// callback (ignored there).
void HostPumpStop(void);

struct HostPumpCounters {
    uint32_t m_nCallbacks = 0;
    uint32_t m_nInvalidDescriptors = 0;   // watched descriptors found closed, dropped
};
HostPumpCounters HostPumpGetCounters(void);
