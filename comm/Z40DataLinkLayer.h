// The Z40 data link layer. Provisional: only the two flags every accepted frame header sets exist,
// as the schedule thread reads them; the frame reception, checking and replies come with the Z40
// data link.
//
// Calling context: the flags are written by the protocol threads and read and cleared by the
// schedule thread without a lock (single bytes, one CPU).
#pragma once
#include <cstdint>

// Set on every accepted Z40 frame header; the schedule thread's communication-loss timers restart
// when it finds it set (and clear it).
extern uint8_t packet_received;

class CZ40DataLinkLayer {
public:
    // Set on every accepted frame header of any Z40 link; the schedule's no-data counter (the CTO
    // condition) restarts when the schedule thread finds it set (and clears it).
    static uint8_t m_bDataReceived;
};
