// The Ethernet MAC driver's interrupt entry points and the link poll. Provisional (see
// nx_ppc405_ether.h).
#include "comm/nx_ppc405_ether.h"

#include <cstring>

namespace {
// The built-in address: the factory value of the monitor's ETHERADD.
uint8_t s_aMac[kMacAddressBytes] = {0x02, 0x7B, 0x4F, 0x05, 0x00, 0x01};
}  // namespace

void nx_enet_SerrInt(void) {}
void nx_enet_TxInt(void) {}
void nx_enet_RxInt(void) {}
void nx_enet_txdeInt(void) {}
void nx_enet_rxdeInt(void) {}
void nx_enet_EmacErr(void) {}

int nx_poll_phy(void) { return kLinkDown; }

void nx_set_mac_address(const uint8_t* pMac)
{
    if (pMac != nullptr)
        std::memcpy(s_aMac, pMac, sizeof s_aMac);
}

const uint8_t* nx_get_mac_address(void) { return s_aMac; }

void nx_set_speed(uint32_t, uint32_t, bool) {}

int nx_set_packet_pool_address(void* pArea) { return pArea == nullptr ? 1 : 0; }

void nx_ppc405_driver(NX_IP_DRIVER* pRequest)
{
    if (pRequest != nullptr)
        pRequest->nx_ip_driver_status = NX_SUCCESS;
}
