// tests/platform/net/test_lease.h: the lease the DHCP tests' simulated network hands out: an
// address, mask and router on 192.168.7.0/24 and two DNS servers, with the caller's times.
#pragma once
#include "platform/net/nx_dhcp.h"

namespace nettest {

inline NxDhcpLease TestLease(ULONG nRenewalSeconds, ULONG nLeaseSeconds)
{
    NxDhcpLease lease;
    lease.m_nAddress = IP_ADDRESS(192, 168, 7, 20);
    lease.m_nMask = IP_ADDRESS(255, 255, 255, 0);
    lease.m_nGateway = IP_ADDRESS(192, 168, 7, 1);
    lease.m_aDns[0] = IP_ADDRESS(192, 168, 7, 2);
    lease.m_aDns[1] = IP_ADDRESS(8, 8, 4, 4);
    lease.m_nRenewalSeconds = nRenewalSeconds;
    lease.m_nLeaseSeconds = nLeaseSeconds;
    return lease;
}

}  // namespace nettest
