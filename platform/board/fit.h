// platform/board/fit.h: the processor's fixed-interval timer (FIT). It fires once every
// kFitPeriodTimebaseTicks ticks of the timebase and runs the installed FIT handler in interrupt
// context. The model runs on RTOS time: after every 10 ms RTOS tick a tick hook runs the handler
// as many times as the FIT would have fired during that tick, keeping the remainder, so the
// long-run rate is exact (325 or 326 runs a tick on the faster clock, 244 or 245 on the slower).
//
// Calling context: the tick hook runs in interrupt context; the set-up calls are made while the
// CPU is idle or from initialisation context.
#pragma once
#include <cstdint>

constexpr uint32_t kFitPeriodTimebaseTicks = 8192;        // 2^13 timebase ticks per FIT interrupt
constexpr uint32_t kTimebasePerRtosTickSlow = 2000000;    // 200 MHz timebase, 10 ms tick
constexpr uint32_t kTimebasePerRtosTickFast = 2666666;    // the faster processor clock

enum class EFitClock { Slow, Fast };

class CFit {
public:
    CFit() = default;
    CFit(const CFit&) = delete;
    CFit& operator=(const CFit&) = delete;

    // Adds the tick hook (once per program; later calls do nothing).
    void InstallTickHook(void);
    void SetHandler(void (*pfnHandler)(void)) { m_pfnHandler = pfnHandler; }
    // The remainder is kept across a change, as the timebase keeps counting.
    void SetClock(EFitClock eClock) { m_eClock = eClock; }
    EFitClock Clock() const { return m_eClock; }

    // One RTOS tick's worth of timebase: runs the handler once per FIT period that ended in it.
    void OnTick(void);
    uint64_t Expiries() const { return m_nExpiries; }   // periods ended since Reset, run or not

    // Power-on state: slower clock, no handler, nothing counted.
    void Reset(void);

private:
    static void TickHook(void* pContext);

    EFitClock m_eClock = EFitClock::Slow;
    uint32_t m_nRemainder = 0;   // timebase ticks since the last FIT period ended
    uint64_t m_nExpiries = 0;
    bool m_bHooked = false;
    void (*m_pfnHandler)(void) = nullptr;
};
