// platform/net/nx_ip.cpp: the layer's state, the IP instance and its thread, which runs the
// listen and disconnect callbacks queued for it (see nx_api.h).
#include "platform/net/nx_internal.h"

namespace {

// The longest sleep between two looks in nx_ip_status_check; a shorter remaining wait cuts it.
constexpr ULONG kStatusPollTicks = 10;

NxIpHost* IpOf(NX_IP* pIp) { return NxState().m_ips.Find(pIp); }

// nId is the instance's index in m_aIpById, because a thread entry takes a number and not a
// pointer. nx_ip_create fills the slot before it starts this thread.
void IpThreadEntry(ULONG nId)
{
    if (nId >= NxState().m_aIpById.size())
        return;
    NxIpHost* pHost = NxState().m_aIpById[nId];
    for (;;) {
        // One flag can stand for several queued items, since setting it twice leaves it set once.
        // That is why each wake drains the queue until it is empty; a flag left over from an item
        // already handled costs just one empty pass.
        ULONG nActual = 0;
        (void)tx_event_flags_get(&pHost->m_work, kNxWakeFlag, TX_OR_CLEAR, &nActual, TX_WAIT_FOREVER);
        while (!pHost->m_aWork.empty()) {
            // The item is copied and taken off before its callback runs, so a callback that waits
            // or leads to more posted work finds the queue in order.
            const CNxWork work = pHost->m_aWork.front();
            pHost->m_aWork.pop_front();
            if (work.m_pfnListen != nullptr)
                work.m_pfnListen(work.m_pSocket, work.m_nPort);
            else if (work.m_pfnDisconnect != nullptr)
                work.m_pfnDisconnect(work.m_pSocket);
        }
    }
}

}  // namespace

CNxState& NxState(void)
{
    // Created on the first call, so it can be used before other files' static objects are set up.
    static CNxState* s_pState = new CNxState;   // never destroyed: the host half may call in at exit
    return *s_pState;
}

void NetSetHostIo(const NetHostIo* pIo) { NxState().m_pIo = pIo; }

VOID nx_system_initialize(VOID)
{
    CNxState& state = NxState();
    const NetHostIo* pIo = state.m_pIo;
    // These maps and lists hold plain pointers, partly to listen entries that the IP hosts own, so
    // they are emptied before the registries. The host I/O table is carried over, which lets
    // NetSetHostIo come before the bring-up.
    state.m_aListeners.clear();
    state.m_aConnections.clear();
    state.m_aUdpSockets.clear();
    state.m_aIpById.clear();
    state.m_tcpSockets.Clear();
    state.m_udpSockets.Clear();
    state.m_ips.Clear();
    state.m_pools.Clear();
    state.m_pIo = pIo;
}

UINT nx_ip_create(NX_IP* ip_ptr, const CHAR* name, ULONG ip_address, ULONG network_mask,
                  NX_PACKET_POOL* default_pool, VOID (*ip_link_driver)(NX_IP_DRIVER*), VOID* memory_ptr,
                  ULONG memory_size, UINT priority)
{
    CNxState& state = NxState();
    if (ip_ptr == nullptr || memory_ptr == nullptr || state.m_pools.Find(default_pool) == nullptr)
        return NX_PTR_ERROR;
    // An instance that is already registered is refused, so its running thread and queue stay
    // untouched.
    if (IpOf(ip_ptr) != nullptr)
        return NX_PTR_ERROR;
    NxIpHost* pHost = state.m_ips.Add(ip_ptr);
    // The size before the push is the new index: 0 for the first instance, 1 for the second.
    pHost->m_nId = ULONG(state.m_aIpById.size());
    state.m_aIpById.push_back(pHost);
    ip_ptr->nx_ip_name = name;
    ip_ptr->nx_ip_address = ip_address;
    ip_ptr->nx_ip_network_mask = network_mask;
    ip_ptr->nx_ip_gateway_address = 0;
    ip_ptr->nx_ip_default_packet_pool = default_pool;
    ip_ptr->nx_ip_link_driver_entry = ip_link_driver;
    // The flag group has to exist before the thread, which starts at once and waits on it first
    // thing.
    UINT nStatus = tx_event_flags_create(&pHost->m_work, "NetX IP work");
    if (nStatus == TX_SUCCESS)
        nStatus = tx_thread_create(&ip_ptr->nx_ip_thread, name, &IpThreadEntry, pHost->m_nId, memory_ptr,
                                   memory_size, priority, priority, TX_NO_TIME_SLICE, TX_AUTO_START);
    if (nStatus != TX_SUCCESS) {
        // The slot is emptied and kept, so indexes already given out still match; code that walks
        // the list skips null slots.
        state.m_aIpById.back() = nullptr;
        state.m_ips.Remove(pHost);
        return nStatus == TX_SIZE_ERROR ? NX_SIZE_ERROR : NX_PTR_ERROR;
    }
    return NX_SUCCESS;
}

UINT nx_ip_address_get(NX_IP* ip_ptr, ULONG* ip_address, ULONG* network_mask)
{
    if (IpOf(ip_ptr) == nullptr || ip_address == nullptr || network_mask == nullptr)
        return NX_PTR_ERROR;
    *ip_address = ip_ptr->nx_ip_address;
    *network_mask = ip_ptr->nx_ip_network_mask;
    return NX_SUCCESS;
}

UINT nx_ip_gateway_address_set(NX_IP* ip_ptr, ULONG ip_address)
{
    if (IpOf(ip_ptr) == nullptr)
        return NX_PTR_ERROR;
    // The gateway must be reachable directly: inside the instance's own network.
    const ULONG nMask = ip_ptr->nx_ip_network_mask;
    // With a mask of 0xFFFFFF00 the upper 24 bits must equal the instance's and just the low 8 may
    // differ. Zero is refused, so this call cannot clear a gateway.
    if (ip_address == 0 || (ip_address & nMask) != (ip_ptr->nx_ip_address & nMask))
        return NX_IP_ADDRESS_ERROR;
    ip_ptr->nx_ip_gateway_address = ip_address;
    return NX_SUCCESS;
}

UINT nx_ip_status_check(NX_IP* ip_ptr, ULONG needed_status, ULONG* actual_status, ULONG wait_option)
{
    if (IpOf(ip_ptr) == nullptr || actual_status == nullptr)
        return NX_PTR_ERROR;
    const ULONG nStart = tx_time_get();
    for (;;) {
        // The instance may be gone after a wait (a new bring-up): look it up again each time.
        if (IpOf(ip_ptr) == nullptr)
            return NX_PTR_ERROR;
        *actual_status = NX_IP_INITIALIZE_DONE | NX_IP_LINK_ENABLED;
        // The address is the one condition that can be missing here; the other two bits are
        // reported as set from creation on.
        if (ip_ptr->nx_ip_address != 0)
            *actual_status |= NX_IP_ADDRESS_RESOLVED;
        if ((*actual_status & needed_status) == needed_status)
            return NX_SUCCESS;
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps. A wait of
        // 0 ends here after a single look, with *actual_status filled in.
        const ULONG nElapsed = tx_time_get() - nStart;
        if (wait_option != NX_WAIT_FOREVER && nElapsed >= wait_option)
            return NX_NOT_SUCCESSFUL;
        // The address changes only by DHCP on another thread: a look every few ticks follows it.
        ULONG nStep = kStatusPollTicks;
        // The last sleep is cut to what remains: a wait of 25 ticks sleeps 10, 10 and 5, then
        // looks once more before giving up.
        if (wait_option != NX_WAIT_FOREVER && wait_option - nElapsed < nStep)
            nStep = wait_option - nElapsed;
        if (tx_thread_sleep(nStep) != TX_SUCCESS)
            return NX_NOT_SUCCESSFUL;
    }
}

UINT nx_arp_enable(NX_IP* ip_ptr, VOID* arp_cache_memory, ULONG arp_cache_size)
{
    NxIpHost* pHost = IpOf(ip_ptr);
    if (pHost == nullptr || arp_cache_memory == nullptr)
        return NX_PTR_ERROR;
    if (arp_cache_size == 0)
        return NX_SIZE_ERROR;
    if (pHost->m_bArp)
        return NX_ALREADY_ENABLED;
    pHost->m_bArp = true;
    return NX_SUCCESS;
}

UINT nx_tcp_enable(NX_IP* ip_ptr)
{
    NxIpHost* pHost = IpOf(ip_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (pHost->m_bTcp)
        return NX_ALREADY_ENABLED;
    pHost->m_bTcp = true;
    return NX_SUCCESS;
}

UINT nx_udp_enable(NX_IP* ip_ptr)
{
    NxIpHost* pHost = IpOf(ip_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (pHost->m_bUdp)
        return NX_ALREADY_ENABLED;
    pHost->m_bUdp = true;
    return NX_SUCCESS;
}

void NxPostWork(NX_IP* pIp, const CNxWork& work)
{
    NxIpHost* pHost = IpOf(pIp);
    if (pHost == nullptr)
        return;
    // The item goes in before the wake, so the IP thread finds it when it runs. Work for an
    // unknown instance has been dropped above without a report.
    pHost->m_aWork.push_back(work);
    NxWake(&pHost->m_work);
}
