// tests/support/test_threads.h: a fixed set of auto-started RTOS threads with static stacks, for
// tests that play a few threads of the firmware against each other.
#pragma once
#include "platform/rtos/tx_api.h"

template <int kThreads, ULONG kStackWords = 1024>
class CTestThreads {
public:
    // Creates and starts thread nIndex; its input is 0.
    void Create(int nIndex, const char* pName, VOID (*pfnEntry)(ULONG), UINT nPriority)
    {
        SThread& t = m_aThreads[nIndex];
        (void)tx_thread_create(&t.m_Thread, pName, pfnEntry, 0, t.m_aStack, sizeof t.m_aStack, nPriority,
                               nPriority, TX_NO_TIME_SLICE, TX_AUTO_START);
    }

private:
    struct SThread {
        TX_THREAD m_Thread;
        ULONG m_aStack[kStackWords];
    };
    SThread m_aThreads[kThreads];
};
