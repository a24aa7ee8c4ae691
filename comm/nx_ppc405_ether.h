// The Ethernet MAC driver's interrupt entry points, as the external-interrupt dispatcher calls
// them, the PHY link poll, and the set-up calls of the network bring-up. Provisional: the entry
// points exist and do nothing, the link reads as down, and the set-up calls record what they are
// given. Not there yet: the driver itself (descriptor rings, MAC and DMA events, the PHY).
//
// Calling context: the interrupt entry points from the external-interrupt dispatcher only; the
// link poll from the schedule thread (its link job) and the display thread (a boot screen); the
// set-up calls from the network bring-up, before the IP instance is created.
#pragma once
#include <cstdint>

#include "platform/net/nx_api.h"

void nx_enet_SerrInt(void);   // DMA system error
void nx_enet_TxInt(void);     // DMA transmit done
void nx_enet_RxInt(void);     // DMA receive done
void nx_enet_txdeInt(void);   // transmit descriptor error
void nx_enet_rxdeInt(void);   // receive descriptor error
void nx_enet_EmacErr(void);   // MAC error

constexpr int kLinkDown = 0;
constexpr int kLinkUp = 1;
// Reads the PHY's link state: kLinkUp or kLinkDown.
int nx_poll_phy(void);

constexpr int kMacAddressBytes = 6;
// The MAC address the driver sends with (six bytes); until set, the driver's built-in address.
void nx_set_mac_address(const uint8_t* pMac);
const uint8_t* nx_get_mac_address(void);
// The link the PHY may negotiate: speed code 100 (any), 101 (100 Mbit/s) or 102 (10 Mbit/s
// only), duplex code 20 (full allowed) or 10 (half only), and whether the board's revision is
// below 2.
void nx_set_speed(uint32_t nSpeed, uint32_t nDuplex, bool bOldBoard);
// Where the driver's packet pool and descriptors start (the network region's first part).
// Returns 0, or nonzero when the driver refuses the area.
int nx_set_packet_pool_address(void* pArea);
// The IP instance's link driver entry.
void nx_ppc405_driver(NX_IP_DRIVER* pRequest);
