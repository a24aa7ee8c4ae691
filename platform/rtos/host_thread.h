// platform/rtos/host_thread.h: a joinable host thread whose stack size we choose (std::thread
// cannot set one). The kernel's CPU thread and every RTOS thread run on one of these, so firmware
// code always has a full host stack whatever stack the firmware gave its thread.
//
// Internal to platform/rtos: the firmware never sees a host thread.
#pragma once
#include <pthread.h>

#include <cstddef>

class CHostThread {
public:
    CHostThread() = default;
    CHostThread(const CHostThread&) = delete;
    CHostThread& operator=(const CHostThread&) = delete;

    // Starts pfn(pArg) on a new host thread with at least nStackBytes of stack.
    // Returns 1, or 0 when the host refused to create the thread (then nothing runs).
    [[nodiscard]] int Start(void (*pfn)(void*), void* pArg, size_t nStackBytes);
    // Waits until the thread has ended; does nothing when it never started or was joined already.
    void Join();
    bool Joinable() const { return m_bStarted; }

private:
    static void* Main(void* pSelf);

    pthread_t m_thread{};
    bool m_bStarted = false;
    void (*m_pfn)(void*) = nullptr;
    void* m_pArg = nullptr;
};
