// The host I/O pump (see io_pump.h): a pthread in a poll() loop over the watched descriptors and
// a wake-up pipe. Watches are kept in a table under a mutex; each has an id, so a descriptor
// number reused after an unwatch never reaches the old callback.
#include "platform/host/io_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One watched descriptor. While m_nRetryAtMillis is nonzero the watch waits for that time instead
// of for readiness.
struct CWatch {
    int m_nFd;
    HostPumpCallback m_pfnCallback;
    void* m_pContext;
    uint64_t m_nId;
    int64_t m_nRetryAtMillis;   // 0: wait for readiness
    bool m_bRetryNow;           // the receiver made room while the callback ran
};

// What one poll round found for one watch.
struct CReady {
    // An id instead of a pointer or index, since callbacks may change the table between the poll
    // and Serve.
    uint64_t m_nId;
    bool m_bInvalid;
};

int64_t NowMillis(void)
{
    using namespace std::chrono;
    // The added 1 keeps 0 free to mean "no retry" in m_nRetryAtMillis.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;   // never 0
}

// m_mutex guards the table, the flags and the counters. The pump thread holds it to build its poll
// set and to record results, but not during poll() or a callback, so other threads can change the
// table meanwhile and use Wake to have it read again.
class CPump {
public:
    CPump() = default;
    CPump(const CPump&) = delete;
    CPump& operator=(const CPump&) = delete;

    int Watch(int nFd, HostPumpCallback pfnCallback, void* pContext);
    void Unwatch(int nFd);
    void RetryNow(int nFd);
    int Start(void);
    void Stop(void);
    HostPumpCounters Counters(void);

private:
    static void* ThreadMain(void* pSelf);
    void Run(void);
    // With m_mutex held: fills the poll set and returns the poll timeout in ms (-1: none).
    int PreparePoll(std::vector<pollfd>& aFds, std::vector<uint64_t>& aIds);
    void Serve(const CReady& ready, int64_t nNow);
    void Wake(void);
    // Call with m_mutex held. m_bRunning is tested first because m_thread names no thread before
    // Start.
    bool OnPumpThread(void) const { return m_bRunning && pthread_equal(pthread_self(), m_thread); }
    std::vector<CWatch>::iterator FindId(uint64_t nId);
    std::vector<CWatch>::iterator FindFd(int nFd);

    std::mutex m_mutex;
    std::condition_variable m_callbackDone;
    std::vector<CWatch> m_aWatches;
    uint64_t m_nNextId = 1;
    // Ids start at 1, so 0 means that no callback runs.
    uint64_t m_nRunningId = 0;    // the watch whose callback runs now
    int m_aWakePipe[2] = {-1, -1};
    pthread_t m_thread = {};
    bool m_bRunning = false;
    bool m_bStopping = false;
    HostPumpCounters m_counters;
};

std::vector<CWatch>::iterator CPump::FindId(uint64_t nId)
{
    return std::find_if(m_aWatches.begin(), m_aWatches.end(),
                        [nId](const CWatch& watch) { return watch.m_nId == nId; });
}

std::vector<CWatch>::iterator CPump::FindFd(int nFd)
{
    return std::find_if(m_aWatches.begin(), m_aWatches.end(),
                        [nFd](const CWatch& watch) { return watch.m_nFd == nFd; });
}

// Makes poll() return so that Run reads the table again. Before the first Start there is no pipe
// and nothing to wake: the first PreparePoll sees every watch anyway.
void CPump::Wake(void)
{
    const char c = 0;
    if (m_aWakePipe[1] < 0)
        return;
    const ssize_t nWritten = write(m_aWakePipe[1], &c, 1);
    (void)nWritten;   // a full pipe already means "wake up"
}

int CPump::Watch(int nFd, HostPumpCallback pfnCallback, void* pContext)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nFd < 0 || pfnCallback == nullptr || int(m_aWatches.size()) >= kHostPumpMaxWatches)
        return 0;
    for (const CWatch& watch : m_aWatches) {
        if (watch.m_nFd == nFd)
            return 0;
    }
    m_aWatches.push_back(CWatch{nFd, pfnCallback, pContext, m_nNextId++, 0, false});
    // A poll already under way uses the older set and would not notice the new descriptor.
    Wake();
    return 1;
}

void CPump::Unwatch(int nFd)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = FindFd(nFd);
    if (it == m_aWatches.end())
        return;
    const uint64_t nId = it->m_nId;
    // Erased before the wait, so Serve cannot find the watch and start its callback afresh.
    m_aWatches.erase(it);
    Wake();
    // Waiting here would block the very thread that has to finish the callback.
    if (OnPumpThread())
        return;   // a callback unwatching: it is the one running, or none is
    // The wait releases m_mutex, which Serve needs to clear m_nRunningId. Comparing ids means that
    // only this watch's callback holds the caller up, not another's.
    m_callbackDone.wait(lock, [this, nId] { return m_nRunningId != nId; });
}

void CPump::RetryNow(int nFd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = FindFd(nFd);
    if (it == m_aWatches.end())
        return;
    // The callback's answer is not known yet, and Serve will overwrite the retry time when it
    // returns; the flag carries the request until then.
    if (it->m_nId == m_nRunningId) {
        it->m_bRetryNow = true;
        return;
    }
    // With a time of 0 the watch is in the poll set already and needs no push.
    if (it->m_nRetryAtMillis != 0) {
        it->m_nRetryAtMillis = NowMillis();
        Wake();
    }
}

int CPump::Start(void)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning)
        return 1;
    // The pipe is made once and kept over Stop and Start. Being non-blocking, it cannot stall
    // Wake, which writes with m_mutex held, and it lets Run's drain loop end when it is empty.
    if (m_aWakePipe[0] < 0 && pipe2(m_aWakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_aWakePipe[0] = m_aWakePipe[1] = -1;
        return 0;
    }
    m_bStopping = false;
    // Created with m_mutex held: the new thread stops at its first lock in Run until m_thread and
    // m_bRunning are set.
    if (pthread_create(&m_thread, nullptr, &CPump::ThreadMain, this) != 0)
        return 0;
    m_bRunning = true;
    return 1;
}

void CPump::Stop(void)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bRunning || OnPumpThread())
            return;
        // Run looks at this flag only between polls, so the wake-up is needed to end a poll
        // without timeout. The lock is released before the join because Run takes it to read the
        // flag.
        m_bStopping = true;
        Wake();
    }
    (void)pthread_join(m_thread, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = false;
    m_bStopping = false;
}

HostPumpCounters CPump::Counters(void)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}

void* CPump::ThreadMain(void* pSelf)
{
    static_cast<CPump*>(pSelf)->Run();
    return nullptr;
}

int CPump::PreparePoll(std::vector<pollfd>& aFds, std::vector<uint64_t>& aIds)
{
    // Entry 0 is the wake-up pipe with the unused id 0; from there on aFds and aIds run in
    // parallel.
    aFds.assign(1, pollfd{m_aWakePipe[0], POLLIN, 0});
    aIds.assign(1, 0);
    int64_t nEarliest = 0;
    for (const CWatch& watch : m_aWatches) {
        // Left out of the poll set: its unread bytes would make poll() return at once, again and
        // again, until the receiver has room.
        if (watch.m_nRetryAtMillis != 0) {
            nEarliest = nEarliest == 0 ? watch.m_nRetryAtMillis : std::min(nEarliest, watch.m_nRetryAtMillis);
            continue;
        }
        aFds.push_back(pollfd{watch.m_nFd, POLLIN, 0});
        aIds.push_back(watch.m_nId);
    }
    // With the earliest retry at 1010 and the time at 1003 the timeout is 7 ms; an overdue retry
    // gives 0.
    return nEarliest == 0 ? -1 : int(std::max<int64_t>(0, nEarliest - NowMillis()));
}

void CPump::Serve(const CReady& ready, int64_t nNow)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = FindId(ready.m_nId);
    if (it == m_aWatches.end())
        return;   // unwatched since the poll
    if (ready.m_bInvalid) {
        ++m_counters.m_nInvalidDescriptors;
        m_aWatches.erase(it);
        return;
    }
    // Cleared just before the call, so only a HostPumpRetryNow made while it runs counts.
    it->m_bRetryNow = false;
    // A copy, because the table may grow or shrink while the lock is released, which would
    // invalidate the iterator.
    const CWatch watch = *it;
    m_nRunningId = watch.m_nId;
    ++m_counters.m_nCallbacks;
    lock.unlock();
    const int nResult = watch.m_pfnCallback(watch.m_nFd, watch.m_pContext);
    lock.lock();
    m_nRunningId = 0;
    // Looked up again by id: the watch may be gone, and its descriptor number may already belong
    // to a new one.
    it = FindId(watch.m_nId);
    if (it != m_aWatches.end()) {
        if (nResult == kHostPumpStop)
            m_aWatches.erase(it);
        else if (nResult == kHostPumpRetry)
            it->m_nRetryAtMillis = it->m_bRetryNow ? NowMillis() : nNow + kHostPumpRetryMillis;
        else
            it->m_nRetryAtMillis = 0;
    }
    // Sent even when the watch is gone, since that is when an Unwatch may be waiting.
    m_callbackDone.notify_all();
}

void CPump::Run(void)
{
    std::vector<pollfd> aFds;
    std::vector<uint64_t> aIds;
    std::vector<CReady> aReady;
    for (;;) {
        int nTimeout;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStopping)
                return;
            nTimeout = PreparePoll(aFds, aIds);
        }
        const int nPolled = poll(aFds.data(), nfds_t(aFds.size()), nTimeout);
        if (nPolled < 0 && errno != EINTR)
            return;   // the poll set itself is broken: nothing sensible is left to do
        char aDrain[64];
        // Drained before the table is read again, so a change made later leaves a new byte and the
        // next poll returns at once.
        while (read(m_aWakePipe[0], aDrain, sizeof aDrain) > 0) {
        }
        const int64_t nNow = NowMillis();
        aReady.clear();
        // Starts at 1 to pass over the wake-up pipe. After an interrupted poll nPolled is negative
        // and revents is not looked at.
        for (size_t i = 1; nPolled > 0 && i < aFds.size(); ++i) {
            if (aFds[i].revents != 0)
                aReady.push_back(CReady{aIds[i], (aFds[i].revents & POLLNVAL) != 0});
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Due retries are served without being readable. A watch does not enter aReady twice:
            // one with a retry time was not polled, and only Serve, on this thread, gives a watch
            // its first one.
            for (const CWatch& watch : m_aWatches) {
                if (watch.m_nRetryAtMillis != 0 && watch.m_nRetryAtMillis <= nNow)
                    aReady.push_back(CReady{watch.m_nId, false});
            }
        }
        for (const CReady& ready : aReady)
            Serve(ready, nNow);
    }
}

CPump& Pump(void)
{
    // Built on first use; the language runs this initialization once even when several threads
    // arrive together.
    static CPump* s_pPump = new CPump;   // never destroyed: a callback may run during exit
    return *s_pPump;
}

}  // namespace

int HostPumpWatch(int nFd, HostPumpCallback pfnCallback, void* pContext)
{
    return Pump().Watch(nFd, pfnCallback, pContext);
}

void HostPumpUnwatch(int nFd) { Pump().Unwatch(nFd); }
void HostPumpRetryNow(int nFd) { Pump().RetryNow(nFd); }
int HostPumpStart(void) { return Pump().Start(); }
void HostPumpStop(void) { Pump().Stop(); }
HostPumpCounters HostPumpGetCounters(void) { return Pump().Counters(); }
