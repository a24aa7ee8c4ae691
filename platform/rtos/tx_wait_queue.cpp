// platform/rtos/tx_wait_queue.cpp: the queue of threads waiting on one object, served first come
// first served, or most urgent first (first come first served within a priority).
#include <algorithm>

#include "platform/rtos/tx_internal.h"

void CWaitQueue::Add(TxThreadHost* pThread)
{
    if (m_eOrder == EWaitOrder::Fifo) {
        m_aWaiters.push_back(pThread);
        return;
    }
    // Behind every waiter at least as urgent: most urgent first, FIFO within a priority.
    const auto it = std::find_if(m_aWaiters.begin(), m_aWaiters.end(), [pThread](const TxThreadHost* p) {
        return p->m_nPriority > pThread->m_nPriority;
    });
    m_aWaiters.insert(it, pThread);
}

void CWaitQueue::Remove(TxThreadHost* pThread)
{
    const auto it = std::find(m_aWaiters.begin(), m_aWaiters.end(), pThread);
    if (it != m_aWaiters.end())
        m_aWaiters.erase(it);
}

void CWaitQueue::Reposition(TxThreadHost* pThread)
{
    if (m_eOrder == EWaitOrder::Fifo)
        return;
    Remove(pThread);
    Add(pThread);
}
