// A counter of the controller: counts up or down from a start value to a target by a step per
// increment, or serves as an elapsed-time timer, and can print itself as 13 characters into the
// RTD area. The three counters of g_Peripheral are numbered 1..3 by schedule entries, protocol
// commands and message fields. Only the schedule thread changes them (the configuration reader
// and the Z40 counter set-up also set the activation time); the display reads the value.
#pragma once
#include <cstdint>

class CClock;
class CRTD;

class CCounter {
public:
    // Display and refresh flags.
    static constexpr uint8_t kSigned = 0x01;      // '-' and the magnitude for a negative value; signed catch-up
    static constexpr uint8_t kRefresh = 0x04;     // every Increment rewrites the text in the RTD area
    static constexpr uint8_t kZeroFill = 0x08;    // right-aligned numbers padded with '0'
    static constexpr uint8_t kNumber = 0x10;      // a number; clear: an elapsed time
    static constexpr uint8_t kLeftAlign = 0x20;   // a left-aligned number (with kNumber)
    static constexpr uint16_t kTextLength = 13;

    // rRtd receives the text, rClock gives the time of the catch-up; both outlive the counter.
    CCounter(CRTD& rRtd, CClock& rClock) : m_rRtd(rRtd), m_rClock(rClock) {}
    CCounter(const CCounter&) = delete;
    CCounter& operator=(const CCounter&) = delete;
    virtual ~CCounter() = default;

    // Stores the set-up; value := start, not done. Returns 1. (Schedule action CSET.)
    int Set(int32_t nStep, int32_t nStart, int32_t nTarget, uint8_t nFlags, uint16_t nRtdOffset);
    // With bReset value := start and not done; then counting runs. (CSRT.) Stop: CSTP.
    void Start(bool bReset);
    void Stop(void) { m_bRunning = false; }
    // One increment of |step| single steps towards the target (the target test comes before each
    // step). Returns 1 when the value equalled the start value on entry, else 0. (CINC.)
    int Increment(void);
    // The catch-up after a restart: the first call records the local standard time as the
    // activation time and returns 1; later calls put the value where it would be had it been
    // incremented once a second since then (at most the target, then done), and return 0.
    int Init(void);
    void SetActivationTime(uint32_t nSeconds) { m_nActivationTime = nSeconds; }
    // Writes the 13-character text at the RTD offset, immediately. Returns 1, or 0 when the text
    // would not lie wholly inside the RTD area (then nothing is written).
    [[nodiscard]] int ToRTDBuffer(void);

    bool IsRunning(void) const { return m_bRunning; }
    bool IsDone(void) const { return m_bDone; }
    int32_t GetValue(void) const { return m_nValue; }
    uint32_t GetActivationTime(void) const { return m_nActivationTime; }

private:
    // The text ToRTDBuffer writes, into aText (kTextLength characters and a NUL). The first
    // character is the sign. An elapsed time reads "+ddd hh:mm.ss"; past 999 days it stays at
    // "+999 23:59.59" (a negative time without kSigned stops at "+-99 00:00.00").
    void FormatText(char (&aText)[kTextLength + 1]) const;
    void RefreshIfAsked(void);

    CRTD& m_rRtd;
    CClock& m_rClock;
    bool m_bRunning = false;
    bool m_bDone = false;
    int32_t m_nValue = 0;
    int32_t m_nStart = 0;
    int32_t m_nTarget = 0;
    int32_t m_nStep = 0;
    uint32_t m_nActivationTime = 0;   // local standard seconds; 0 = not yet recorded
    uint8_t m_nFlags = 0;
    uint16_t m_nRtdOffset = 0;
};
