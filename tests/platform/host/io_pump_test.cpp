// tests/platform/host/io_pump_test.cpp: mirrors platform/host/io_pump.cpp, on host pipes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/io_pump.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(10);   // only a broken pump waits this long

// A pipe whose read end the pump watches; the callback's findings, under a lock.
class CPumpedPipe {
public:
    CPumpedPipe()
    {
        // An ASSERT cannot be used in a constructor, because it returns from the function, so a
        // failed pipe is only recorded here.
        EXPECT_EQ(0, pipe(m_aFds));
    }
    ~CPumpedPipe()
    {
        // The watch must end before anything else goes. The pump holds a pointer to this object,
        // and a callback running later would use a closed descriptor and a destroyed mutex.
        HostPumpUnwatch(ReadFd());
        CloseWriter();
        if (m_aFds[0] >= 0)
            close(m_aFds[0]);
    }
    CPumpedPipe(const CPumpedPipe&) = delete;
    CPumpedPipe& operator=(const CPumpedPipe&) = delete;

    int ReadFd() const { return m_aFds[0]; }
    void Write(const std::string& s) { ASSERT_EQ(ssize_t(s.size()), write(m_aFds[1], s.data(), s.size())); }
    void CloseWriter()
    {
        if (m_aFds[1] >= 0)
            close(m_aFds[1]);
        m_aFds[1] = -1;
    }
    // For a test that has closed the read end itself. The -1 keeps the destructor from closing the
    // same number again, when it may already belong to another descriptor.
    void ForgetReader() { m_aFds[0] = -1; }

    // Waits until pred holds (checked under the lock); false after kPatience.
    bool WaitFor(const std::function<bool()>& pred)
    {
        // wait_for gives up the lock while it sleeps, which lets OnReadable in to change the
        // fields that pred looks at.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, pred);
    }

    // The callback: reads what is there; end of file stops the watch. m_nRetries calls first
    // refuse to read.
    static int OnReadable(int nFd, void* pContext)
    {
        CPumpedPipe& self = *static_cast<CPumpedPipe*>(pContext);
        // The lock is held until the callback returns, so a test sees the counts and the data of a
        // whole call. That is also why notifying before the fields change is fine: a woken waiter
        // cannot check its predicate until this lock is released.
        std::lock_guard<std::mutex> lock(self.m_mutex);
        ++self.m_nCalls;
        self.m_changed.notify_all();
        // Returning without reading leaves the bytes in the pipe, so the pump has to call again
        // for them to arrive.
        if (self.m_nRetries > 0) {
            --self.m_nRetries;
            return kHostPumpRetry;
        }
        char aBuffer[64];
        const ssize_t nRead = read(nFd, aBuffer, sizeof aBuffer);
        // A read of 0 means the write end is closed. A read error is counted as an end too, so the
        // watch stops in both cases.
        if (nRead <= 0) {
            ++self.m_nEnds;
            return kHostPumpStop;
        }
        // Appends because two writes may arrive in one read or in two, and a read takes at most 64
        // bytes.
        self.m_sData.append(aBuffer, size_t(nRead));
        return kHostPumpKeep;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_sData;
    int m_nEnds = 0;
    int m_nCalls = 0;
    int m_nRetries = 0;

private:
    int m_aFds[2] = {-1, -1};
};

class IoPumpTest : public ::testing::Test {
protected:
    // No TearDown stops the pump, so when the tests share a process this also has to return 1 with
    // the pump already running.
    void SetUp() override { ASSERT_EQ(1, HostPumpStart()); }
};

}  // namespace

TEST_F(IoPumpTest, DeliversBytesThenEndOfFile)
{
    CPumpedPipe p;
    ASSERT_EQ(1, HostPumpWatch(p.ReadFd(), &CPumpedPipe::OnReadable, &p));
    p.Write("hello ");
    p.Write("world");
    EXPECT_TRUE(p.WaitFor([&] { return p.m_sData == "hello world"; })) << p.m_sData;
    p.CloseWriter();
    EXPECT_TRUE(p.WaitFor([&] { return p.m_nEnds > 0; }));
    // kHostPumpStop ends the watch (once the callback has returned): the descriptor can be
    // watched again, and the callback saw the end only once.
    const HostPumpCallback pfnIgnore = [](int, void*) { return kHostPumpStop; };
    const auto tEnd = std::chrono::steady_clock::now() + kPatience;
    // m_nEnds rises inside the callback, before its kHostPumpStop has reached the pump, so a new
    // watch may be refused for a moment. The loop retries until it is accepted or the time is up.
    while (!HostPumpWatch(p.ReadFd(), pfnIgnore, nullptr) && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::yield();
    // Ends the second watch in case pfnIgnore has not run yet. It is harmless if that watch has
    // already stopped.
    HostPumpUnwatch(p.ReadFd());
    std::lock_guard<std::mutex> lock(p.m_mutex);
    EXPECT_EQ(1, p.m_nEnds);
}

TEST_F(IoPumpTest, RefusesBadWatches)
{
    CPumpedPipe p;
    ASSERT_EQ(1, HostPumpWatch(p.ReadFd(), &CPumpedPipe::OnReadable, &p));
    struct Case { const char* name; int fd; HostPumpCallback callback; };
    // The "already watched" row depends on the watch set up just above. Without it, that
    // descriptor would be a valid one to watch.
    const Case kCases[] = {
        {"negative descriptor", -1, &CPumpedPipe::OnReadable},
        {"null callback", 0, nullptr},
        {"already watched", p.ReadFd(), &CPumpedPipe::OnReadable},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, HostPumpWatch(c.fd, c.callback, &p));
    }
    HostPumpUnwatch(12345);   // never watched: ignored
}

TEST_F(IoPumpTest, RetryCallsAgainWithoutLosingBytes)
{
    CPumpedPipe p;
    // Set before the watch starts, while no other thread knows the object, so the lock is not
    // needed.
    p.m_nRetries = 3;
    ASSERT_EQ(1, HostPumpWatch(p.ReadFd(), &CPumpedPipe::OnReadable, &p));
    p.Write("x");
    EXPECT_TRUE(p.WaitFor([&] { return p.m_sData == "x"; }));
    std::lock_guard<std::mutex> lock(p.m_mutex);
    // Three refused calls and one that reads the byte make 4. The writer stays open, so no
    // end-of-file call adds to the count.
    EXPECT_EQ(4, p.m_nCalls);
}

TEST_F(IoPumpTest, UnwatchWaitsForARunningCallback)
{
    // Declared before the pipe, so it is destroyed after it. The pipe's destructor ends the watch
    // while the callback's context still exists.
    struct CSlow {
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_bEntered = false;
        bool m_bFinished = false;
    } slow;
    CPumpedPipe p;
    ASSERT_EQ(1, HostPumpWatch(p.ReadFd(), [](int, void* pContext) {
        CSlow& s = *static_cast<CSlow*>(pContext);
        {
            std::lock_guard<std::mutex> lock(s.m_mutex);
            s.m_bEntered = true;
        }
        s.m_changed.notify_all();
        // Sleeps without the lock, between m_bEntered and m_bFinished. This leaves the test time
        // to see the first flag and call HostPumpUnwatch while the callback is still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(s.m_mutex);
        s.m_bFinished = true;
        return kHostPumpStop;
    }, &slow));
    p.Write("x");
    {
        std::unique_lock<std::mutex> lock(slow.m_mutex);
        ASSERT_TRUE(slow.m_changed.wait_for(lock, kPatience, [&] { return slow.m_bEntered; }));
    }
    // If this returned without waiting, m_bFinished would most likely still be false at the check
    // below, with much of the 50 ms left to run.
    HostPumpUnwatch(p.ReadFd());
    std::lock_guard<std::mutex> lock(slow.m_mutex);
    EXPECT_TRUE(slow.m_bFinished);
}

TEST_F(IoPumpTest, DropsADescriptorClosedWhileWatched)
{
    CPumpedPipe p;
    // The counter belongs to the pump and not to this test, so only its change from here on is
    // compared.
    const uint32_t nBefore = HostPumpGetCounters().m_nInvalidDescriptors;
    ASSERT_EQ(1, HostPumpWatch(p.ReadFd(), &CPumpedPipe::OnReadable, &p));
    HostPumpStop();   // so the close happens between two polls, and no new descriptor takes its number
    close(p.ReadFd());
    p.ForgetReader();
    ASSERT_EQ(1, HostPumpStart());
    const auto tEnd = std::chrono::steady_clock::now() + kPatience;
    // The pump finds the dead descriptor on its own thread some time after the restart, so the
    // counter is polled until it moves.
    while (HostPumpGetCounters().m_nInvalidDescriptors == nBefore && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Exactly one more: a descriptor that stayed in the watched set would be counted again on
    // later polls.
    EXPECT_EQ(nBefore + 1, HostPumpGetCounters().m_nInvalidDescriptors);
    std::lock_guard<std::mutex> lock(p.m_mutex);
    EXPECT_EQ(0, p.m_nCalls);
}
