// platform/monitor/can_sensor_nodes.h: the simulated temperature, humidity and GPS nodes. Each
// answers the reading poll (command 0, one fragment) with data replies laid out as the real
// node's (d0..d4: the five data bytes of a reply), and the identification with the identifier's
// type byte as its type. Tests and `j4sim --can` set what they report.
//   temperature 0x42101: one reply, d0 degrees C (signed)
//   humidity    0x42901: one reply, d2 percent, d3 tenths
//   GPS         0x42801: to a poll whose data byte is 3, two replies: the time (d0 kind 1:
//                        hour, minute, second), then the date (d0 kind 2: month 1..12, day,
//                        year - 2000, weekday 1..7 with 1 Sunday); bit 0x40 of d0 marks a fix
// The GPS node keeps a UTC clock of its own on RTOS time: it starts from the real-time clock's
// reading at its first use (the board's RTC holds UTC while the zone offset is 0, the factory
// setting) or from SetUtc, and is never moved by the controller setting its RTC, as a receiver's
// time is not. Its calendar is the monitor's own (rtc.h), never the host's.
//
// Calling context: inside MonCanTx (the controller's transmitting thread), like every
// CPolledNodeModel; the setters from a test while the CPU is idle, or before the kernel starts.
#pragma once
#include <cstdint>

#include "platform/monitor/can_node_model.h"
#include "platform/rtos/tx_api.h"

constexpr uint32_t kCanTemperatureNodeId = 0x42101;
constexpr uint32_t kCanHumidityNodeId = 0x42901;
constexpr uint32_t kCanGpsNodeId = 0x42801;

class CTemperatureNodeModel : public CPolledNodeModel {
public:
    explicit CTemperatureNodeModel(int8_t nCelsius);
    void SetCelsius(int8_t nCelsius) { m_nCelsius = nCelsius; }

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    int8_t m_nCelsius;
};

class CHumidityNodeModel : public CPolledNodeModel {
public:
    // Any values are reported as given, so a test can send readings out of range.
    CHumidityNodeModel(uint8_t nPercent, uint8_t nTenths);
    void Set(uint8_t nPercent, uint8_t nTenths)
    {
        m_nPercent = nPercent;
        m_nTenths = nTenths;
    }

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    uint8_t m_nPercent;
    uint8_t m_nTenths;
};

class CGpsNodeModel : public CPolledNodeModel {
public:
    static constexpr uint8_t kPollRequest = 3;      // the data byte the controller polls with
    static constexpr uint8_t kValidFix = 0x40;
    static constexpr uint8_t kKindTime = 1, kKindDate = 2;

    CGpsNodeModel();

    // The node's clock reads nUtc now and counts on from there.
    void SetUtc(uint32_t nUtc);
    // Whether the node has a fix: without one its frames carry no valid bit.
    void SetValid(bool bValid) { m_bValid = bValid; }
    // The node's UTC now (the first call starts its clock from the RTC, unless SetUtc did).
    uint32_t Utc(void);

protected:
    void OnCommand(uint8_t nCommand, uint8_t nFragment, uint8_t nCount, const uint8_t* pData) override;

private:
    bool m_bValid = true;
    bool m_bStarted = false;
    uint32_t m_nBaseUtc = 0;     // the node's UTC at m_nBaseTick
    ULONG m_nBaseTick = 0;
};
