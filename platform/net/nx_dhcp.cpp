// platform/net/nx_dhcp.cpp: the DHCP client over the simulated network's lease (see nx_dhcp.h).
// Everything runs on the CPU, so the single CPU is the lock of the lease and the blocks.
#include "platform/net/nx_dhcp.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/text_field.h"

// Runs each client as a thread asleep on its event flags, with the wait's timeout doubling as
// retry and renewal timer. The public calls change the control block and raise a flag; asking for,
// binding and renewing a lease happen on the thread, which gets the lease through
// NxDhcpNetworkAnswer. Callers and thread share m_bStarted and nx_dhcp_state, and these decide
// what a wake leads to. Setting the pool area comes before create, and the other client calls are
// refused until create has succeeded.
UCHAR byDHCPClear = 0;

namespace {

// The start and stop bits only end the thread's wait, so that it looks at m_bStarted again; the
// renew bit alone is tested by value.
constexpr ULONG kWakeStart = 0x1, kWakeStop = 0x2, kWakeRenew = 0x4;
constexpr ULONG kWakeAll = kWakeStart | kWakeStop | kWakeRenew;
constexpr UINT kClientPriority = 1;
constexpr ULONG kTicksPerSecond = 100;
constexpr ULONG kLongestWaitTicks = 0x7FFFFFFF;   // a renewal further off is waited for in steps
constexpr UINT kAddressBytes = 4;

bool s_bLeaseOffered = false;
NxDhcpLease s_lease;

// The clients by the index their thread is given (ULONG cannot carry a pointer on every host).
std::vector<NX_DHCP*>& Clients(void)
{
    // Slots are set to null but never removed, so an index handed to a thread stays valid when
    // other clients are deleted.
    static std::vector<NX_DHCP*> s_aClients;
    return s_aClients;
}

void SetState(NX_DHCP* pClient, UCHAR nState)
{
    // Stored before the callback runs, so a callback told of BOUND can already read the lease's
    // options.
    pClient->nx_dhcp_state = nState;
    if (pClient->m_pfnStateChange != nullptr)
        pClient->m_pfnStateChange(pClient, nState);
}

void ClearAddress(NX_DHCP* pClient)
{
    NX_IP* pIp = pClient->nx_dhcp_ip_ptr;
    pIp->nx_ip_address = 0;
    pIp->nx_ip_network_mask = 0;
    pIp->nx_ip_gateway_address = 0;
}

// The exchange with the network's server: 1 and the lease bound to the IP instance, or 0 when
// no server answers.
int Bind(NX_DHCP* pClient)
{
    NxDhcpLease lease;
    if (!NxDhcpNetworkAnswer(&lease))
        return 0;
    // Replaces the lease as a whole, so a renewal may bring a different address, mask or gateway.
    pClient->m_lease = lease;
    NX_IP* pIp = pClient->nx_dhcp_ip_ptr;
    pIp->nx_ip_address = lease.m_nAddress;
    pIp->nx_ip_network_mask = lease.m_nMask;
    pIp->nx_ip_gateway_address = lease.m_nGateway;
    ++pClient->nx_dhcp_bind_count;
    return 1;
}

// Asks for a lease until one is bound or the client is stopped.
void Acquire(NX_DHCP* pClient)
{
    SetState(pClient, NX_DHCP_STATE_SELECTING);
    // The callback just run may have stopped the client; binding now would give the IP instance an
    // address again after the stop cleared it.
    if (!pClient->m_bStarted)
        return;
    // With no answer the state stays SELECTING, and the thread's next timed wait leads back here
    // after kNxDhcpRetryTicks.
    if (!Bind(pClient))
        return;
    SetState(pClient, NX_DHCP_STATE_REQUESTING);
    SetState(pClient, NX_DHCP_STATE_BOUND);
}

void Renew(NX_DHCP* pClient)
{
    SetState(pClient, NX_DHCP_STATE_RENEWING);
    if (!pClient->m_bStarted)
        return;
    if (Bind(pClient)) {
        SetState(pClient, NX_DHCP_STATE_BOUND);
        return;
    }
    // The server is gone: the lease is given up and a new one asked for.
    ClearAddress(pClient);
    // Not being BOUND any more makes the thread wait the retry time and then call Acquire.
    SetState(pClient, NX_DHCP_STATE_INIT);
}

void ClientThread(ULONG nIndex)
{
    if (nIndex >= Clients().size())
        return;
    NX_DHCP* pClient = Clients()[nIndex];
    for (;;) {
        ULONG nWait = TX_WAIT_FOREVER;
        // An idle client waits without limit. A started one waits until its renewal when bound,
        // otherwise 400 ticks, which is 4 seconds at 100 ticks a second.
        if (pClient->m_bStarted)
            nWait = pClient->nx_dhcp_state == NX_DHCP_STATE_BOUND ? NxDhcpRenewalTicks(pClient->m_lease) : kNxDhcpRetryTicks;
        ULONG nFlags = 0;
        const UINT nGot = tx_event_flags_get(&pClient->m_events, kWakeAll, TX_OR_CLEAR, &nFlags, nWait);
        // TX_NO_EVENTS is the timeout and counts as a normal wake; another failure means the flags
        // can't be waited on, so the thread ends.
        if (nGot != TX_SUCCESS && nGot != TX_NO_EVENTS)
            return;
        if (!pClient->m_bStarted)
            continue;
        // Read after the wait, because start or stop may have changed the state while the thread
        // slept.
        const bool bBound = pClient->nx_dhcp_state == NX_DHCP_STATE_BOUND;
        if (!bBound)
            Acquire(pClient);
        else if ((nFlags & kWakeRenew) != 0 || nGot == TX_NO_EVENTS)
            Renew(pClient);
    }
}

bool IsCreated(const NX_DHCP* pClient) { return pClient != nullptr && pClient->m_bCreated; }

}  // namespace

UINT nx_dhcp_set_pool_area(NX_DHCP* dhcp_ptr, VOID* pArea)
{
    if (dhcp_ptr == nullptr)
        return NX_PTR_ERROR;
    // Rebuilt in place because the block can't be copied. The area is stored afterwards, since
    // construction sets it to null.
    dhcp_ptr->~NX_DHCP();
    new (dhcp_ptr) NX_DHCP();
    dhcp_ptr->nx_dhcp_pool_area = pArea;
    byDHCPClear = 1;
    return NX_SUCCESS;
}

UINT nx_dhcp_create(NX_DHCP* dhcp_ptr, NX_IP* ip_ptr, const CHAR* name_ptr)
{
    if (dhcp_ptr == nullptr || ip_ptr == nullptr)
        return NX_PTR_ERROR;
    VOID* pArea = dhcp_ptr->nx_dhcp_pool_area;
    // The firmware's area setter has cleared the block already and recorded the area in it.
    if (byDHCPClear == 0) {
        dhcp_ptr->~NX_DHCP();
        new (dhcp_ptr) NX_DHCP();
        pArea = nullptr;
    }
    dhcp_ptr->nx_dhcp_pool_area = pArea;
    dhcp_ptr->nx_dhcp_ip_ptr = ip_ptr;
    if (name_ptr != nullptr)
        (void)CopyTextField(dhcp_ptr->nx_dhcp_name, name_ptr);
    UINT nStatus = tx_event_flags_create(&dhcp_ptr->m_events, "NetX DHCP Client events");
    if (nStatus != TX_SUCCESS)
        return nStatus;
    const ULONG nIndex = ULONG(Clients().size());
    // Must come before the thread is created: it starts at once, may run ahead of the caller, and
    // finds its client by this index.
    Clients().push_back(dhcp_ptr);
    nStatus = tx_thread_create(&dhcp_ptr->m_thread, "NetX DHCP Client", &ClientThread, nIndex, dhcp_ptr->m_aStack,
                               sizeof dhcp_ptr->m_aStack, kClientPriority, kClientPriority, TX_NO_TIME_SLICE,
                               TX_AUTO_START);
    if (nStatus != TX_SUCCESS) {
        Clients().back() = nullptr;
        (void)tx_event_flags_delete(&dhcp_ptr->m_events);
        return nStatus;
    }
    // Set last, so a create that failed part way leaves the block refused by the other calls.
    dhcp_ptr->m_bCreated = true;
    return NX_SUCCESS;
}

UINT nx_dhcp_delete(NX_DHCP* dhcp_ptr)
{
    if (!IsCreated(dhcp_ptr))
        return NX_PTR_ERROR;
    (void)tx_thread_terminate(&dhcp_ptr->m_thread);
    (void)tx_thread_delete(&dhcp_ptr->m_thread);
    (void)tx_event_flags_delete(&dhcp_ptr->m_events);
    for (NX_DHCP*& pClient : Clients()) {
        if (pClient == dhcp_ptr)
            pClient = nullptr;
    }
    dhcp_ptr->m_bCreated = false;
    return NX_SUCCESS;
}

UINT nx_dhcp_state_change_notify(NX_DHCP* dhcp_ptr, VOID (*pfnChange)(NX_DHCP*, UCHAR))
{
    if (!IsCreated(dhcp_ptr))
        return NX_PTR_ERROR;
    dhcp_ptr->m_pfnStateChange = pfnChange;
    return NX_SUCCESS;
}

UINT nx_dhcp_start(NX_DHCP* dhcp_ptr)
{
    if (!IsCreated(dhcp_ptr))
        return NX_PTR_ERROR;
    if (dhcp_ptr->m_bStarted)
        return NX_DHCP_ALREADY_STARTED;
    dhcp_ptr->m_bStarted = true;
    // Written directly, without SetState: the callback belongs to the client's thread, so it isn't
    // told of this INIT.
    dhcp_ptr->nx_dhcp_state = NX_DHCP_STATE_INIT;
    (void)tx_event_flags_set(&dhcp_ptr->m_events, kWakeStart, TX_OR);
    return NX_SUCCESS;
}

UINT nx_dhcp_stop(NX_DHCP* dhcp_ptr)
{
    if (!IsCreated(dhcp_ptr))
        return NX_PTR_ERROR;
    if (!dhcp_ptr->m_bStarted)
        return NX_DHCP_NOT_STARTED;
    // Cleared first, so the thread finds the client stopped and goes back to an unlimited wait.
    // The callback isn't told of NOT_STARTED.
    dhcp_ptr->m_bStarted = false;
    ClearAddress(dhcp_ptr);
    dhcp_ptr->nx_dhcp_state = NX_DHCP_STATE_NOT_STARTED;
    (void)tx_event_flags_set(&dhcp_ptr->m_events, kWakeStop, TX_OR);
    return NX_SUCCESS;
}

UINT nx_dhcp_force_renew(NX_DHCP* dhcp_ptr)
{
    if (!IsCreated(dhcp_ptr))
        return NX_PTR_ERROR;
    // A client already in RENEWING is refused too. Success means only that the request was raised;
    // the renewal follows on the client's thread.
    if (!dhcp_ptr->m_bStarted || dhcp_ptr->nx_dhcp_state != NX_DHCP_STATE_BOUND)
        return NX_DHCP_NOT_BOUND;
    (void)tx_event_flags_set(&dhcp_ptr->m_events, kWakeRenew, TX_OR);
    return NX_SUCCESS;
}

UINT nx_dhcp_user_option_retrieve(NX_DHCP* dhcp_ptr, UINT nOption, UCHAR* pDest, UINT* pSize)
{
    if (!IsCreated(dhcp_ptr) || pDest == nullptr || pSize == nullptr)
        return NX_PTR_ERROR;
    // m_lease keeps its old values after a stop, so the state and not the data decides whether
    // options are given out.
    if (dhcp_ptr->nx_dhcp_state != NX_DHCP_STATE_BOUND)
        return NX_DHCP_NOT_BOUND;
    return NxDhcpLeaseOption(dhcp_ptr->m_lease, nOption, pDest, pSize);
}

bool NxDhcpNetworkAnswer(NxDhcpLease* pLease)
{
    if (!s_bLeaseOffered || pLease == nullptr)
        return false;
    *pLease = s_lease;
    return true;
}

UINT NxDhcpLeaseOption(const NxDhcpLease& lease, UINT nOption, UCHAR* pDest, UINT* pSize)
{
    if (pDest == nullptr || pSize == nullptr)
        return NX_PTR_ERROR;
    // Two slots are enough: the DNS option has at most two servers, the other options one value.
    ULONG aValues[2] = {};
    UINT nCount = 0;
    switch (nOption) {
    case NX_DHCP_OPTION_DNS_SVR:
        // Zero entries are skipped and the rest close up, so a first server of 0 and a second that
        // is set give one 4-byte address.
        for (ULONG nServer : lease.m_aDns) {
            if (nServer != 0)
                aValues[nCount++] = nServer;
        }
        break;
    case NX_DHCP_OPTION_RENEWAL:
        if (lease.m_bHasRenewal)
            aValues[nCount++] = lease.m_nRenewalSeconds;
        break;
    case NX_DHCP_OPTION_LEASE_TIME: aValues[nCount++] = lease.m_nLeaseSeconds; break;
    default: break;
    }
    const UINT nLength = nCount * kAddressBytes;
    // Checked before writing, so two servers (8 bytes) into a 4-byte buffer fail with pDest and
    // *pSize untouched.
    if (nCount == 0 || nLength > *pSize)
        return NX_DHCP_PARSE_ERROR;
    for (UINT i = 0; i < nCount; ++i)
        PutBe32(pDest + i * kAddressBytes, aValues[i]);
    *pSize = nLength;
    return NX_SUCCESS;
}

ULONG NxDhcpRenewalTicks(const NxDhcpLease& lease)
{
    // The defaults agree either way: T1 is 43200 seconds, and half of 86400 is the same. A lease
    // time of 1 halves to 0 and takes the branch below.
    const ULONG nSeconds = lease.m_bHasRenewal ? lease.m_nRenewalSeconds : lease.m_nLeaseSeconds / 2;
    if (nSeconds == 0)
        return kTicksPerSecond;   // a zero T1 must not spin the client
    // Compared by division so that the product can't overflow 32 bits: 21474836 seconds still
    // multiply to 2147483600 ticks, one second more gives the limit.
    return nSeconds > kLongestWaitTicks / kTicksPerSecond ? kLongestWaitTicks : nSeconds * kTicksPerSecond;
}

void NxDhcpSetNetworkLease(const NxDhcpLease* pLease)
{
    // Null only withdraws the offer; s_lease keeps its values but is not handed out. No client is
    // woken, so a change is seen at its next request.
    s_bLeaseOffered = pLease != nullptr;
    if (pLease != nullptr)
        s_lease = *pLease;
}
