// platform/net/nx_icmp.cpp: ICMP echo on the simulated network (see nx_icmp.h).
#include "platform/net/nx_icmp.h"

#include <set>

#include "platform/net/nx_internal.h"

namespace {

std::set<ULONG>& NetworkHosts(void)
{
    static std::set<ULONG> s_aHosts;
    return s_aHosts;
}

// Whether an instance of the layer with ICMP on holds nAddress.
bool InstanceAnswers(ULONG nAddress)
{
    for (NxIpHost* pHost : NxState().m_aIpById) {
        if (pHost != nullptr && pHost->m_bIcmp && nAddress != 0 && pHost->m_pBlock->nx_ip_address == nAddress)
            return true;
    }
    return false;
}

// Whether an echo request to nAddress is answered: by an instance, or by a network host.
bool Answers(ULONG nAddress) { return InstanceAnswers(nAddress) || NetworkHosts().count(nAddress) != 0; }

}  // namespace

UINT nx_icmp_enable(NX_IP* ip_ptr)
{
    NxIpHost* pHost = NxState().m_ips.Find(ip_ptr);
    if (pHost == nullptr)
        return NX_PTR_ERROR;
    if (pHost->m_bIcmp)
        return NX_ALREADY_ENABLED;
    pHost->m_bIcmp = true;
    return NX_SUCCESS;
}

UINT nx_icmp_ping(NX_IP* ip_ptr, ULONG ip_address, const CHAR* data_ptr, ULONG data_size, NX_PACKET** response_ptr,
                  ULONG wait_option)
{
    NxIpHost* pHost = NxState().m_ips.Find(ip_ptr);
    if (pHost == nullptr || response_ptr == nullptr || (data_ptr == nullptr && data_size != 0))
        return NX_PTR_ERROR;
    if (!pHost->m_bIcmp)
        return NX_NOT_ENABLED;
    *response_ptr = nullptr;
    if (!Answers(ip_address)) {
        // Nobody answers: the caller waits out its time, as for a lost request.
        if (wait_option != NX_NO_WAIT)
            (void)tx_thread_sleep(wait_option);
        return NX_NO_RESPONSE;
    }
    NX_PACKET* pReply = NxPacketsFor(ip_ptr->nx_ip_default_packet_pool, NX_IP_PACKET,
                                     reinterpret_cast<const uint8_t*>(data_ptr), data_size);
    if (pReply == nullptr)
        return NX_NO_PACKET;
    *response_ptr = pReply;
    return NX_SUCCESS;
}

int NxIcmpEchoFromNetwork(ULONG nAddress) { return InstanceAnswers(nAddress) ? 1 : 0; }

void NxIcmpSetNetworkHost(ULONG nAddress, bool bAnswers)
{
    if (bAnswers)
        (void)NetworkHosts().insert(nAddress);
    else
        (void)NetworkHosts().erase(nAddress);
}
