// The Ethernet MAC driver's interrupt entry points and the link poll. Provisional (see
// nx_ppc405_ether.h).
#include "comm/nx_ppc405_ether.h"

void nx_enet_SerrInt(void) {}
void nx_enet_TxInt(void) {}
void nx_enet_RxInt(void) {}
void nx_enet_txdeInt(void) {}
void nx_enet_rxdeInt(void) {}
void nx_enet_EmacErr(void) {}

int nx_poll_phy(void) { return kLinkDown; }
