// CGPS: the GPS node (CAN 0x42801), which sets the clock. Polled with the one data byte 3, the
// node answers with two frames, its UTC time (d0 kind 1: hour, minute, second) and its date (d0
// kind 2: month 1..12, day, year - 2000, weekday 1..7 with 1 Sunday); bit 0x40 of d0 marks a
// valid fix. The two halves are collected and, once both are held, set into the clock through
// CClock::SetGMTime.
//
// Frames count only while the configured clock source is automatic (0) or GPS (4); a valid one
// makes GPS the active source. A frame whose fields are out of range, or a date the calendar does
// not have, is ignored. A second half of the kind already held drops that half. The rules that
// keep a wrong time out of the clock:
// - Pairing: the halves must arrive within kPairWindowSeconds of each other (an older half is
//   dropped when the other arrives), and a time within kPairWindowSeconds of midnight is not
//   used, so a time and a date sampled either side of midnight never make a day's error.
// - After the first time accepted in this run, a time more than kMaxStepSeconds away from the
//   clock's present UTC is refused, both halves staying held. Measured against the clock (not
//   against the last GPS time), a GPS that was silent for hours still sets the clock afterwards.
//
// Calling context: Set and SetDefault on the peripheral thread (replies) and the connection check;
// the readers on any thread. No lock (one CPU).
#pragma once
#include <cstdint>

#include "peripherals/CANNode.h"
#include "platform/monitor/mon_types.h"
#include "platform/rtos/tx_api.h"

class CClock;

class CGPS : public CCANNode {
public:
    static constexpr uint8_t kPollRequest = 3;          // the data byte of a GPS poll
    static constexpr uint8_t kValidFix = 0x40;
    static constexpr uint8_t kKindMask = 0x2F;
    static constexpr uint8_t kKindTime = 1, kKindDate = 2;
    static constexpr uint32_t kMaxStepSeconds = 7200;
    static constexpr uint32_t kPairWindowSeconds = 2;

    // rClock is set by the node; it outlives the node.
    explicit CGPS(CClock& rClock) : m_rClock(rClock) {}

    // Drops a half-collected time or date (the last accepted time stays).
    void SetDefault(void) override;
    // A time or date frame of the node.
    void Set(uint8_t* pData) override;

    // UTC seconds of the last time set into the clock in this run; 0 before the first.
    uint32_t GetLastAcceptedTime(void) const { return m_nLastAccepted; }
    bool IsTimeHeld(void) const { return m_bTimeHeld != 0; }
    bool IsDateHeld(void) const { return m_bDateHeld != 0; }

private:
    // Whether a frame's fields lie in their ranges (a date: one the calendar has).
    static bool IsValidTime(const uint8_t* pData);
    static bool IsValidDate(const uint8_t* pData);
    void DropStaleHalves(ULONG nNow);
    void TakeTime(const uint8_t* pData, ULONG nNow);
    void TakeDate(const uint8_t* pData, ULONG nNow);
    void SetClockFromPair(void);

    CClock& m_rClock;
    MonTm m_Collected = {};          // UTC, collected from the two halves
    uint32_t m_nLastAccepted = 0;
    uint8_t m_bTimeHeld = 0;
    uint8_t m_bDateHeld = 0;
    ULONG m_nTimeTick = 0;           // RTOS tick at which each held half arrived
    ULONG m_nDateTick = 0;
};
