// platform/rtos/host_thread.cpp: host threads with a stack of our size (see host_thread.h).
#include "platform/rtos/host_thread.h"

#include <limits.h>

namespace {
// Stacks are rounded up to this so the host can map them without adjusting.
constexpr size_t kStackGranule = 64 * 1024;
}  // namespace

int CHostThread::Start(void (*pfn)(void*), void* pArg, size_t nStackBytes)
{
    if (m_bStarted)
        return 0;
    m_pfn = pfn;
    m_pArg = pArg;
    size_t nBytes = (nStackBytes + kStackGranule - 1) / kStackGranule * kStackGranule;
    if (nBytes < size_t(PTHREAD_STACK_MIN))
        nBytes = size_t(PTHREAD_STACK_MIN);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    const bool bStarted = pthread_attr_setstacksize(&attr, nBytes) == 0 &&
                          pthread_create(&m_thread, &attr, &CHostThread::Main, this) == 0;
    pthread_attr_destroy(&attr);
    m_bStarted = bStarted;
    return bStarted ? 1 : 0;
}

void CHostThread::Join()
{
    if (!m_bStarted)
        return;
    pthread_join(m_thread, nullptr);
    m_bStarted = false;
}

void* CHostThread::Main(void* pSelf)
{
    CHostThread* pThread = static_cast<CHostThread*>(pSelf);
    pThread->m_pfn(pThread->m_pArg);
    return nullptr;
}
