// The Z40 data link layer's shared flags. Provisional: see Z40DataLinkLayer.h.
#include "comm/Z40DataLinkLayer.h"

uint8_t packet_received = 0;
uint8_t CZ40DataLinkLayer::m_bDataReceived = 0;
