// platform/net/nx_dns.cpp: the DNS client over the stack's UDP sockets (see nx_dns.h): the
// server list, and the look-up's rounds of tries, each from a fresh local port so that a late
// answer to an earlier try never meets a later one.
#include "platform/net/nx_dns.h"

#include <cstring>
#include <vector>

#include "platform/net/nx_dns_message.h"
#include "platform/net/nx_internal.h"

UCHAR byDnsClear = 0;

namespace {

constexpr ULONG kBroadcast = 0xFFFFFFFF;
constexpr UINT kLocalPortBase = 3053;     // the client's local ports: kLocalPortBase + 0..kLocalPorts-1
constexpr UINT kLocalPorts = 16;
constexpr ULONG kQueueMaximum = 8;   // room for stray datagrams that reach the port ahead of the answer
constexpr ULONG kForeverTryTicks = 200;   // a try's wait when the caller waits forever
constexpr UINT kTimeToLive = 0x80;

UINT s_nServerPort = kNxDnsServerPort;

bool IsUsableServer(ULONG nAddress) { return nAddress != 0 && nAddress != kBroadcast; }

// A block created before the last nx_system_initialize (a new kernel) counts as not created:
// its socket is no longer the layer's.
bool IsCreated(NX_DNS* pDns)
{
    return pDns != nullptr && pDns->m_bCreated && NxState().m_udpSockets.Find(&pDns->m_socket) != nullptr;
}

// Binds the client's socket to its next local port. NX_SUCCESS or NX_PORT_UNAVAILABLE.
UINT BindNextPort(NX_DNS* pDns)
{
    for (UINT i = 0; i < kLocalPorts; ++i) {
        const UINT nPort = kLocalPortBase + pDns->m_nNextLocalPort;
        pDns->m_nNextLocalPort = (pDns->m_nNextLocalPort + 1) % kLocalPorts;
        if (nx_udp_socket_bind(&pDns->m_socket, nPort, NX_NO_WAIT) == NX_SUCCESS)
            return NX_SUCCESS;
    }
    return NX_PORT_UNAVAILABLE;
}

UINT SendQuery(NX_DNS* pDns, ULONG nServer, const uint8_t* pQuery, size_t nLen)
{
    NX_PACKET_POOL* pPool = pDns->nx_dns_ip_ptr->nx_ip_default_packet_pool;
    NX_PACKET* pPacket = nullptr;
    if (nx_packet_allocate(pPool, &pPacket, NX_UDP_PACKET, NX_NO_WAIT) != NX_SUCCESS)
        return NX_NO_PACKET;
    UINT nStatus = nx_packet_data_append(pPacket, pQuery, ULONG(nLen), pPool, NX_NO_WAIT);
    if (nStatus == NX_SUCCESS)
        nStatus = nx_udp_socket_send(&pDns->m_socket, pPacket, nServer, s_nServerPort);
    if (nStatus != NX_SUCCESS) {
        (void)nx_packet_release(pPacket);
        return NX_NO_PACKET;
    }
    return NX_SUCCESS;
}

// What one try came to.
enum class ETry { Address, NoAddress, NoAnswer, Aborted, NoPacket, NoPort };

// Asks nServer once and waits up to nWait ticks for its answer to this query.
ETry TryServer(NX_DNS* pDns, ULONG nServer, const char* pName, ULONG nWait, ULONG* pAddress)
{
    if (BindNextPort(pDns) != NX_SUCCESS)
        return ETry::NoPort;
    pDns->nx_dns_transmit_id = (pDns->nx_dns_transmit_id + 1) & 0xFFFF;
    const uint16_t nId = uint16_t(pDns->nx_dns_transmit_id);
    uint8_t aQuery[kDnsMaxMessageSize];
    const size_t nQueryLen = DnsBuildQuery(nId, pName, aQuery, sizeof aQuery);
    ETry eResult = ETry::NoAnswer;
    if (SendQuery(pDns, nServer, aQuery, nQueryLen) != NX_SUCCESS)
        eResult = ETry::NoPacket;
    const ULONG nStart = tx_time_get();
    while (eResult == ETry::NoAnswer) {
        const ULONG nElapsed = tx_time_get() - nStart;
        if (nElapsed >= nWait)
            break;
        NX_PACKET* pPacket = nullptr;
        const UINT nStatus = nx_udp_socket_receive(&pDns->m_socket, &pPacket, nWait - nElapsed);
        if (nStatus == NX_WAIT_ABORTED)
            eResult = ETry::Aborted;
        if (nStatus != NX_SUCCESS)
            break;
        ULONG nFrom = 0;
        UINT nFromPort = 0;
        (void)nx_udp_source_extract(pPacket, &nFrom, &nFromPort);
        const std::vector<uint8_t> aAnswer = NxChainBytes(pPacket);
        (void)nx_packet_release(pPacket);
        if (nFrom != nServer || nFromPort != s_nServerPort)
            continue;   // not from the server asked
        uint32_t nAddress = 0;
        switch (DnsParseAnswer(aAnswer.data(), aAnswer.size(), nId, &nAddress)) {
        case EDnsAnswer::Address:
            *pAddress = nAddress;
            eResult = ETry::Address;
            break;
        case EDnsAnswer::NoAddress:
            eResult = ETry::NoAddress;
            break;
        case EDnsAnswer::NotOurs:
        case EDnsAnswer::Malformed:
            break;   // dropped: the try waits on for the real answer
        }
    }
    (void)nx_udp_socket_unbind(&pDns->m_socket);
    return eResult;
}

UINT LookUp(NX_DNS* pDns, const char* pName, ULONG* pAddress, ULONG nWait)
{
    std::vector<ULONG> aServers;
    for (ULONG nServer : pDns->nx_dns_server_ip_array) {
        if (nServer != 0)
            aServers.push_back(nServer);
    }
    if (aServers.empty())
        return NX_DNS_NO_SERVER;
    const ULONG nTries = ULONG(aServers.size()) * kNxDnsTriesPerServer;
    ULONG nTryWait = nWait == NX_WAIT_FOREVER ? kForeverTryTicks : nWait / nTries;
    if (nTryWait == 0)
        nTryWait = 1;
    for (UINT nRound = 0; nRound < kNxDnsTriesPerServer; ++nRound) {
        for (ULONG nServer : aServers) {
            switch (TryServer(pDns, nServer, pName, nTryWait, pAddress)) {
            case ETry::Address:
                return NX_SUCCESS;
            case ETry::NoAddress:
                return NX_DNS_NAME_NOT_FOUND;   // a server's word on the name: no need to ask again
            case ETry::Aborted:
                return NX_WAIT_ABORTED;
            case ETry::NoPacket:
                return NX_NO_PACKET;
            case ETry::NoPort:
                return NX_PORT_UNAVAILABLE;
            case ETry::NoAnswer:
                break;
            }
        }
    }
    return NX_DNS_QUERY_FAILED;
}

}  // namespace

UINT nx_dns_set_pool_area(NX_DNS* dns_ptr, VOID* pArea)
{
    if (dns_ptr == nullptr || IsCreated(dns_ptr))
        return NX_PTR_ERROR;
    dns_ptr->m_bCreated = false;
    dns_ptr->nx_dns_name = nullptr;
    dns_ptr->nx_dns_ip_ptr = nullptr;
    memset(dns_ptr->nx_dns_server_ip_array, 0, sizeof dns_ptr->nx_dns_server_ip_array);
    dns_ptr->nx_dns_transmit_id = 0;
    dns_ptr->m_nNextLocalPort = 0;
    dns_ptr->nx_dns_pool_area = pArea;
    byDnsClear = 1;
    return NX_SUCCESS;
}

UINT nx_dns_create(NX_DNS* dns_ptr, NX_IP* ip_ptr, const CHAR* name)
{
    if (dns_ptr == nullptr || ip_ptr == nullptr || IsCreated(dns_ptr))
        return NX_PTR_ERROR;
    if (byDnsClear == 0) {
        // Without the firmware's pool area the block is cleared here, as the stack ships it.
        memset(dns_ptr->nx_dns_server_ip_array, 0, sizeof dns_ptr->nx_dns_server_ip_array);
        dns_ptr->nx_dns_pool_area = nullptr;
        dns_ptr->m_nNextLocalPort = 0;
    }
    const UINT nSocket = nx_udp_socket_create(ip_ptr, &dns_ptr->m_socket, name, NX_IP_NORMAL, NX_DONT_FRAGMENT,
                                              kTimeToLive, kQueueMaximum);
    if (nSocket != NX_SUCCESS)
        return nSocket;
    const UINT nMutex = tx_mutex_create(&dns_ptr->m_mutex, const_cast<CHAR*>(name), TX_INHERIT);
    if (nMutex != TX_SUCCESS) {
        (void)nx_udp_socket_delete(&dns_ptr->m_socket);
        return nMutex;
    }
    // A seed that differs between clients and bring-ups; the id only has to match the answer.
    dns_ptr->nx_dns_transmit_id = (tx_time_get() * 0x9E37u + 0x1D) & 0xFFFF;
    dns_ptr->nx_dns_name = name;
    dns_ptr->nx_dns_ip_ptr = ip_ptr;
    dns_ptr->m_bCreated = true;
    return NX_SUCCESS;
}

UINT nx_dns_delete(NX_DNS* dns_ptr)
{
    if (!IsCreated(dns_ptr))
        return NX_PTR_ERROR;
    (void)nx_udp_socket_unbind(&dns_ptr->m_socket);
    (void)nx_udp_socket_delete(&dns_ptr->m_socket);
    (void)tx_mutex_delete(&dns_ptr->m_mutex);
    dns_ptr->m_bCreated = false;
    return NX_SUCCESS;
}

UINT nx_dns_server_add(NX_DNS* dns_ptr, ULONG server_address)
{
    if (!IsCreated(dns_ptr))
        return NX_PTR_ERROR;
    if (!IsUsableServer(server_address))
        return NX_IP_ADDRESS_ERROR;
    ULONG* pFree = nullptr;
    for (ULONG& nServer : dns_ptr->nx_dns_server_ip_array) {
        if (nServer == server_address)
            return NX_DNS_DUPLICATE_ENTRY;
        if (nServer == 0 && pFree == nullptr)
            pFree = &nServer;
    }
    if (pFree == nullptr)
        return NX_DNS_SERVER_LIST_FULL;
    *pFree = server_address;
    return NX_SUCCESS;
}

UINT nx_dns_server_remove(NX_DNS* dns_ptr, ULONG server_address)
{
    if (!IsCreated(dns_ptr))
        return NX_PTR_ERROR;
    if (!IsUsableServer(server_address))
        return NX_IP_ADDRESS_ERROR;
    ULONG* pList = dns_ptr->nx_dns_server_ip_array;
    for (UINT i = 0; i < kNxDnsMaxServers; ++i) {
        if (pList[i] != server_address)
            continue;
        // Keep the order of the others: the first added is asked first.
        memmove(pList + i, pList + i + 1, (kNxDnsMaxServers - i - 1) * sizeof pList[0]);
        pList[kNxDnsMaxServers - 1] = 0;
        return NX_SUCCESS;
    }
    return NX_DNS_SERVER_NOT_FOUND;
}

UINT nx_dns_host_by_name_get(NX_DNS* dns_ptr, const UCHAR* host_name, ULONG* host_address, ULONG wait_option)
{
    if (!IsCreated(dns_ptr) || host_name == nullptr || host_address == nullptr)
        return NX_PTR_ERROR;
    const char* pName = reinterpret_cast<const char*>(host_name);
    uint8_t aProbe[kDnsMaxMessageSize];
    if (DnsBuildQuery(0, pName, aProbe, sizeof aProbe) == 0)
        return NX_DNS_BAD_NAME;
    const UINT nLock = tx_mutex_get(&dns_ptr->m_mutex, TX_WAIT_FOREVER);
    if (nLock == TX_WAIT_ABORTED)
        return NX_WAIT_ABORTED;
    if (nLock != TX_SUCCESS)
        return NX_CALLER_ERROR;
    const UINT nStatus = LookUp(dns_ptr, pName, host_address, wait_option);
    (void)tx_mutex_put(&dns_ptr->m_mutex);
    return nStatus;
}

void NxDnsSetServerPort(UINT nPort) { s_nServerPort = nPort == 0 ? kNxDnsServerPort : nPort; }
