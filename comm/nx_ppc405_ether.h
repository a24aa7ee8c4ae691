// The Ethernet MAC driver's interrupt entry points, as the external-interrupt dispatcher calls
// them, and the PHY link poll. Provisional: the entry points exist and do nothing, and the link
// reads as down; the driver (descriptor rings, MAC and DMA events, the PHY) comes with the
// Ethernet work.
//
// Calling context: the interrupt entry points from the external-interrupt dispatcher only; the
// link poll from the schedule thread (its link job) and the display thread (a boot screen).
#pragma once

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
