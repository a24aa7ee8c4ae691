// tests/platform/rtos/kernel_fixture.h: what the RTOS tests share: a kernel started with test
// bodies as RTOS threads, a log the CPU writes, and a way to run code on the CPU.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtos/tx_api.h"
#include "platform/rtos/tx_host.h"

namespace rtos_test {

// The time modes a scenario can run in.
enum class EMode { Manual, Auto, Real };   // virtual moved by the test, virtual auto advance, real

inline const char* ModeName(EMode eMode)
{
    return eMode == EMode::Manual ? "virtual" : eMode == EMode::Auto ? "virtual, auto advance" : "real";
}

inline TxHostOptions Options(EMode eMode)
{
    TxHostOptions options;
    options.m_eMode = eMode == EMode::Real ? TxTimeMode::Real : TxTimeMode::Virtual;
    options.m_bAutoAdvance = eMode == EMode::Auto;
    return options;
}

// Runs fn in interrupt context on the CPU and returns after it ran.
inline void OnCpu(const std::function<void()>& fn)
{
    TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                          const_cast<std::function<void()>*>(&fn));
}

// Space-separated tokens, written on the CPU and read by the test once the CPU is idle or stopped.
class CEventLog {
public:
    void Add(const std::string& sToken)
    {
        if (!m_sText.empty())
            m_sText += ' ';
        m_sText += sToken;
    }
    const std::string& Text() const { return m_sText; }
    void Clear() { m_sText.clear(); }

private:
    std::string m_sText;
};

// Counts finished thread bodies across host threads, so a test can wait for them in any mode.
class CFinishLine {
public:
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nDone = 0;
    }
    void Cross()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nDone;
        m_cv.notify_all();
    }
    int Done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nDone;
    }
    // Waits until nCount bodies finished: in EMode::Manual by advancing virtual time one tick at a
    // time (at most nMaxTicks), otherwise for at most nMillis of host time. Returns true when they did.
    bool WaitFor(int nCount, EMode eMode, ULONG nMaxTicks = 1000, int nMillis = 20000)
    {
        if (eMode == EMode::Manual) {
            for (ULONG n = 0; n < nMaxTicks && Done() < nCount; ++n)
                TxHostAdvance(1);
            return Done() >= nCount;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(nMillis), [&] { return m_nDone >= nCount; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nDone = 0;
};

// A kernel whose threads run the test's bodies (std::function), in virtual time unless told.
// Bodies run as RTOS threads in the order given, so equal priorities start in that order; the
// body's finish (even by unwinding) crosses the finish line.
class CKernelTest : public ::testing::Test {
public:
    static CKernelTest& Current() { return *s_pCurrent; }
    // Adds a token to the log; only on the CPU.
    static void Log(const std::string& sToken) { s_pCurrent->m_log.Add(sToken); }
    // The kernel tick as the firmware reads it, read on the CPU.
    static ULONG Now()
    {
        ULONG nNow = 0;
        OnCpu([&nNow] { nNow = tx_time_get(); });
        return nNow;
    }

protected:
    struct CBody {
        UINT m_nPriority;
        std::function<void()> m_fn;
        UINT m_nAutoStart = TX_AUTO_START;
        UINT m_nThreshold = TX_MAX_PRIORITIES;   // TX_MAX_PRIORITIES: the priority
    };
    static constexpr int kMaxThreads = 8;
    static constexpr ULONG kStackBytes = 1024;

    // Starts a kernel; pfnObjects (if any) runs first in the define function to create objects.
    void Start(std::vector<CBody> aBodies, EMode eMode = EMode::Manual, std::function<void()> fnObjects = nullptr)
    {
        m_aBodies = std::move(aBodies);
        m_fnObjects = std::move(fnObjects);
        m_finish.Reset();
        m_log.Clear();
        s_pCurrent = this;
        m_eMode = eMode;
        TxHostStart(Options(eMode), &CKernelTest::Define);
    }
    void TearDown() override { TxHostStop(); }

    bool WaitForAll() { return m_finish.WaitFor(int(m_aBodies.size()), m_eMode); }
    TX_THREAD& Thread(int n) { return m_aThreads[n]; }
    // The log, read directly: only while nothing can run (the CPU idle in virtual time without
    // auto advance, or the kernel stopped).
    const std::string& LogText() const { return m_log.Text(); }
    // The log, read on the CPU: in any mode.
    std::string LogOnCpu() const
    {
        std::string sText;
        OnCpu([this, &sText] { sText = m_log.Text(); });
        return sText;
    }

    CFinishLine m_finish;

private:
    struct CCrossOnExit {
        ~CCrossOnExit() { s_pCurrent->m_finish.Cross(); }
    };
    static void Entry(ULONG nIndex)
    {
        CCrossOnExit cross;
        s_pCurrent->m_aBodies[nIndex].m_fn();
    }
    static void Define(void*)
    {
        CKernelTest& self = *s_pCurrent;
        if (self.m_fnObjects)
            self.m_fnObjects();
        for (size_t n = 0; n < self.m_aBodies.size() && n < size_t(kMaxThreads); ++n) {
            const CBody& body = self.m_aBodies[n];
            const UINT nThreshold = body.m_nThreshold < TX_MAX_PRIORITIES ? body.m_nThreshold : body.m_nPriority;
            const UINT nStatus = tx_thread_create(&self.m_aThreads[n], "test", &Entry, ULONG(n), self.m_aStacks[n],
                                                  kStackBytes, body.m_nPriority, nThreshold, TX_NO_TIME_SLICE,
                                                  body.m_nAutoStart);
            EXPECT_EQ(TX_SUCCESS, nStatus);
        }
    }

    static inline CKernelTest* s_pCurrent = nullptr;
    std::vector<CBody> m_aBodies;
    std::function<void()> m_fnObjects;
    EMode m_eMode = EMode::Manual;
    CEventLog m_log;
    TX_THREAD m_aThreads[kMaxThreads];
    ULONG m_aStacks[kMaxThreads][kStackBytes / sizeof(ULONG)];
};

}  // namespace rtos_test
