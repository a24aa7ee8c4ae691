// platform/board/mains_generator.h: the mains-frequency input of the board, as a generator of
// edges on the interrupt controller's mains source (uic::kSrcMainsFrequency). It runs on RTOS
// time through a tick hook, so a virtual-time test can run hours of mains in moments; tests set
// its frequency in millihertz (50000 for 50 Hz, 50010 for a mains running 0.02 % fast), change it
// while it runs to model drift, and stop it to model a lost mains input.
//
// A phase accumulator spreads the edges evenly over the 10 ms ticks (60 Hz gives edges 1 or 2
// ticks apart), so an edge never comes twice in one tick; frequencies above one edge a tick
// (100 Hz) are refused.
//
// Calling context: Start, SetFrequency and Stop from a test or the host program while the CPU is
// idle (virtual time between advances), or before the kernel starts. Edges are raised in
// interrupt context by the tick hook.
#pragma once
#include <cstdint>

#include "platform/board/uic.h"

class CMainsGenerator {
public:
    static constexpr uint32_t kMaxMilliHertz = 100000;   // one edge a tick

    explicit CMainsGenerator(CUic& rUic) : m_rUic(rUic) {}   // rUic is borrowed, not owned
    CMainsGenerator(const CMainsGenerator&) = delete;
    CMainsGenerator& operator=(const CMainsGenerator&) = delete;
    ~CMainsGenerator();   // stops it

    // Starts the edges at nMilliHertz, the first one on the next tick. Returns 1, or 0 for a
    // frequency of 0 or above kMaxMilliHertz (then nothing changes).
    [[nodiscard]] int Start(uint32_t nMilliHertz);
    // Changes the frequency of a running or stopped generator, keeping its phase. Returns 1, or 0
    // as Start refuses.
    [[nodiscard]] int SetFrequency(uint32_t nMilliHertz);
    // No more edges until the next Start.
    void Stop(void);

    bool IsRunning(void) const { return m_bRunning; }
    uint32_t GetFrequency(void) const { return m_nMilliHertz; }
    uint64_t GetEdges(void) const { return m_nEdges; }   // edges raised since construction

private:
    static void OnTick(void* pContext);

    CUic& m_rUic;
    uint32_t m_nMilliHertz = 0;
    uint32_t m_nPhase = 0;   // millihertz-ticks towards the next edge
    uint64_t m_nEdges = 0;
    bool m_bRunning = false;
};
