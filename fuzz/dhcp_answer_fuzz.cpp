// Fuzz target of the DHCP lease and the answer the firmware reads from it. The input is a lease as
// the simulated network's server is given it (j4sim --dhcp ADDR/MASK,GATEWAY,DNS[,T1]); an
// accepted one is the server's answer, whose options the firmware reads (nx_dhcp_user_option_retrieve
// reads the bound lease the same way) into buffers of every size from none to more than any option
// needs, each of exactly that size. What must hold:
//  - the text accepted gives an answer with an address; the same lease written out as text again
//    is accepted and gives the same lease;
//  - an option is written only when it fits, in whole addresses, and never past the buffer;
//  - the renewal waits at least a tick.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/net_host.h"
#include "platform/net/nx_dhcp.h"

namespace {

constexpr size_t kMaxText = 256;          // far beyond any lease; longer inputs are no lease
constexpr UINT kMaxRoom = 12;             // more than the largest option (two DNS servers)
constexpr UINT kAddressBytes = 4;
constexpr UINT kOptions[] = {0, 1, 3, NX_DHCP_OPTION_DNS_SVR, NX_DHCP_OPTION_LEASE_TIME, NX_DHCP_OPTION_RENEWAL, 255};

void Fail(const char* pWhat, const std::string& sText)
{
    std::fprintf(stderr, "dhcp_answer_fuzz: %s (lease \"%s\")\n", pWhat, sText.c_str());
    std::abort();
}

std::string Dotted(ULONG nAddress)
{
    if (nAddress == 0)
        return "";
    char sz[16];
    std::snprintf(sz, sizeof sz, "%u.%u.%u.%u", unsigned(nAddress >> 24), unsigned((nAddress >> 16) & 0xFF),
                  unsigned((nAddress >> 8) & 0xFF), unsigned(nAddress & 0xFF));
    return sz;
}

// The lease as the text that gives it. The mask is written dotted (a prefix length cannot say
// every mask), 0 as "0.0.0.0", which a mask may be.
std::string LeaseText(const NxDhcpLease& lease)
{
    const std::string sMask = lease.m_nMask == 0 ? "0.0.0.0" : Dotted(lease.m_nMask);
    return Dotted(lease.m_nAddress) + "/" + sMask + "," + Dotted(lease.m_nGateway) + "," + Dotted(lease.m_aDns[0]) +
           "," + std::to_string(lease.m_nRenewalSeconds);
}

bool SameLease(const NxDhcpLease& a, const NxDhcpLease& b)
{
    return a.m_nAddress == b.m_nAddress && a.m_nMask == b.m_nMask && a.m_nGateway == b.m_nGateway &&
           a.m_aDns[0] == b.m_aDns[0] && a.m_aDns[1] == b.m_aDns[1] && a.m_bHasRenewal == b.m_bHasRenewal &&
           a.m_nRenewalSeconds == b.m_nRenewalSeconds && a.m_nLeaseSeconds == b.m_nLeaseSeconds;
}

void CheckOptions(const NxDhcpLease& lease, const std::string& sText)
{
    for (UINT nOption : kOptions) {
        for (UINT nRoom = 0; nRoom <= kMaxRoom; ++nRoom) {
            std::vector<UCHAR> aBuffer(nRoom + 1);   // one byte more than the room: a guard
            const UCHAR kGuard = 0xA5;
            aBuffer[nRoom] = kGuard;
            UINT nSize = nRoom;
            const UINT nStatus = NxDhcpLeaseOption(lease, nOption, aBuffer.data(), &nSize);
            if (aBuffer[nRoom] != kGuard)
                Fail("an option was written past its buffer", sText);
            if (nStatus == NX_SUCCESS && (nSize == 0 || nSize > nRoom || nSize % kAddressBytes != 0))
                Fail("an option's length is not whole addresses within the buffer", sText);
            if (nStatus != NX_SUCCESS && nSize != nRoom)
                Fail("a refused option changed the length", sText);
        }
    }
    if (NxDhcpRenewalTicks(lease) == 0)
        Fail("the renewal comes at once", sText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > kMaxText)
        return 0;
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    NxDhcpSetNetworkLease(nullptr);
    if (!NetHostSetDhcpLease(sText.c_str()))
        return 0;
    NxDhcpLease lease;
    if (!NxDhcpNetworkAnswer(&lease))
        Fail("an accepted lease gives no answer", sText);
    if (lease.m_nAddress == 0)
        Fail("an accepted lease has no address", sText);
    CheckOptions(lease, sText);

    const std::string sAgain = LeaseText(lease);
    NxDhcpLease again;
    if (!NetHostSetDhcpLease(sAgain.c_str()) || !NxDhcpNetworkAnswer(&again) || !SameLease(lease, again))
        Fail(("the lease written out again (\"" + sAgain + "\") does not give the same lease").c_str(), sText);
    return 0;
}
