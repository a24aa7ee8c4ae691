// tests/peripherals/sensor_nodes_test.cpp: mirrors peripherals/Temperature.cpp, Humidity.cpp,
// GPS.cpp and SensorField.cpp: each node polled over the simulated CAN bus and answered by its
// model (platform/monitor/can_sensor_nodes), the spike rules of the temperature and humidity
// readings with the temperature's log entries by board revision, the offset and Fahrenheit, the
// message fields with their shared cache and size rule, nodes that stop answering, and the GPS
// node setting the clock: pairing of time and date, the fields it refuses, midnight, the clock
// sources it obeys and the two-hour window against the clock. A kernel runs in virtual time, so
// the GPS pairing window and hours of silence pass in ticks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/LogManager.h"
#include "core/monlib.h"
#include "peripherals/Clock.h"
#include "peripherals/DAYNUM.h"
#include "peripherals/GPS.h"
#include "peripherals/Humidity.h"
#include "peripherals/Peripheral.h"
#include "peripherals/Temperature.h"
#include "platform/monitor/can_bus.h"
#include "platform/monitor/can_sensor_nodes.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"
#include "tests/support/mon_tm.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ULONG kTicksPerSecond = TX_TIMER_TICKS_PER_SECOND;
constexpr uint8_t kGpsRequest = CGPS::kPollRequest;

uint32_t Seconds(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    const MonTm t = j4test::Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    uint32_t n = 0;
    EXPECT_EQ(1, tm_to_seconds(&t, &n));
    return n;
}

const uint32_t kRtcStart = Seconds(2020, 1, 1, 0, 0, 0);
const uint32_t kNoon = Seconds(2023, 11, 14, 12, 0, 0);   // a Tuesday

// The five data bytes of the GPS node's frames; a fix unless told otherwise.
Bytes Time(int nHour, int nMin, int nSec, uint8_t nStatus = CGPS::kValidFix | CGPS::kKindTime)
{
    return {nStatus, uint8_t(nHour), uint8_t(nMin), uint8_t(nSec), 0};
}
Bytes Date(int nYear, int nMonth, int nDay, int nWeekday, uint8_t nStatus = CGPS::kValidFix | CGPS::kKindDate)
{
    return {nStatus, uint8_t(nMonth), uint8_t(nDay), uint8_t(nYear - 2000), uint8_t(nWeekday)};
}
// The pair the node sends for nUtc.
std::vector<Bytes> Pair(uint32_t nUtc)
{
    MonTm t = {};
    seconds_to_tm(nUtc, &t);
    return {Time(t.tm_hour, t.tm_min, t.tm_sec), Date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday + 1)};
}

void Define(void*) {}

class SensorNodesTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        TxHostStart(TxHostOptions(), &Define);
        RtcSetSeconds(kRtcStart);
        ASSERT_EQ(0, MonSetenv("PLATFORM", "PPC405 J4 board R2"));
        CanBusReset();
        ASSERT_EQ(0, mon_caninit(0, 125000, 64, m_aWorkArea));
        ASSERT_EQ(1, m_Clock.SetClockSource(CClock::kSourceAutomatic));
        for (CPolledNodeModel* pModel : {static_cast<CPolledNodeModel*>(&m_TemperatureModel),
                                         static_cast<CPolledNodeModel*>(&m_HumidityModel),
                                         static_cast<CPolledNodeModel*>(&m_GpsModel)})
            ASSERT_EQ(1, CanBusAttach(pModel));
        m_Temperature.Init(kCanIdTemperature);
        m_Humidity.Init(kCanIdHumidity);
        m_GPS.Init(kCanIdGps);
    }
    void TearDown() override
    {
        (void)MonSetenv("PLATFORM", nullptr);
        TxHostStop();
        monConnect(nullptr, nullptr, nullptr);
        CStoreTest::TearDown();
    }

    // What the peripheral thread does: every frame received goes to the first node that takes
    // it. Returns the frames received.
    int Deliver(const std::vector<CCANNode*>& aNodes)
    {
        int nFrames = 0;
        uint32_t nId = 0;
        int nExtended = 0, nLength = 0;
        uint8_t aFrame[CCANNode::kFrameBytes] = {};
        while (mon_canrx(&nId, &nExtended, &nLength, aFrame) == 1) {
            ++nFrames;
            for (CCANNode* pNode : aNodes)
                if (pNode->Process(nId, nExtended > 0, uint8_t(nLength), aFrame) == 1)
                    break;
        }
        return nFrames;
    }
    int Deliver(void) { return Deliver({&m_Temperature, &m_Humidity, &m_GPS}); }

    // One poll that goes out (a fresh reading skips the first), answered and delivered.
    void ReadTemperature(void)
    {
        if (m_Temperature.Poll(kCanIdTemperature, CCANNode::kCommandReading, nullptr, 0) == 0) {
            ASSERT_EQ(1, m_Temperature.Poll(kCanIdTemperature, CCANNode::kCommandReading, nullptr, 0));
        }
        ASSERT_EQ(1, Deliver());
    }
    void ReadHumidity(void)
    {
        if (m_Humidity.Poll(kCanIdHumidity, CCANNode::kCommandReading, nullptr, 0) == 0) {
            ASSERT_EQ(1, m_Humidity.Poll(kCanIdHumidity, CCANNode::kCommandReading, nullptr, 0));
        }
        ASSERT_EQ(1, Deliver());
    }
    // A GPS poll as the controller sends it; returns the frames that came back.
    int PollGps(void)
    {
        (void)m_GPS.Poll(kCanIdGps, CCANNode::kCommandReading, &kGpsRequest, 1);
        return Deliver();
    }
    // A data reply to the reading poll, as the GPS node at 0x42801 sends it, handed to gps.
    static void FromGps(CGPS& gps, const Bytes& aData)
    {
        uint8_t aFrame[CCANNode::kFrameBytes] = {CCANNode::kTypeData | CCANNode::kCommandReading, 1, 1};
        std::memcpy(&aFrame[3], aData.data(), aData.size());
        ASSERT_EQ(1, gps.Process(kCanIdGps + CCANNode::kReplyBit, false, CCANNode::kFrameBytes, aFrame));
    }

    uint8_t m_aWorkArea[256] = {};
    CTemperatureNodeModel m_TemperatureModel{20};
    CHumidityNodeModel m_HumidityModel{40, 5};
    CGpsNodeModel m_GpsModel;
    CClock m_Clock;
    CTemperature m_Temperature;
    CHumidity m_Humidity;
    CGPS m_GPS{m_Clock};
};

// ---- Each node against its model ----

TEST_F(SensorNodesTest, EachNodeIdentifiesItselfAndReportsItsReading)
{
    struct Case { const char* name; CCANNode& node; uint32_t nId; uint16_t nType; };
    const Case kCases[] = {
        {"temperature", m_Temperature, kCanIdTemperature, 0x21},
        {"humidity", m_Humidity, kCanIdHumidity, 0x29},
        {"GPS", m_GPS, kCanIdGps, 0x28},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, c.node.Poll(c.nId, CCANNode::kCommandIdentify, nullptr, 0));
        ASSERT_EQ(1, Deliver());
        EXPECT_EQ(c.nType, c.node.GetNodeType());
        EXPECT_EQ(0x0100, c.node.GetNodeVersion());
    }
    ReadTemperature();
    EXPECT_EQ(20, m_Temperature.GetCelsiusTemp());
    ReadHumidity();
    char aText[16];
    EXPECT_EQ(4, m_Humidity.GetHumidityField("%H", aText, sizeof aText));
    EXPECT_STREQ("40.5", aText);
    m_GpsModel.SetUtc(kNoon);
    EXPECT_EQ(2, PollGps());
    EXPECT_EQ(kNoon, m_Clock.GetGMTime(false));
    EXPECT_EQ(CClock::kSourceGps, m_Clock.GetActiveSource());
}

TEST_F(SensorNodesTest, AReadingTakenSkipsTheNextPollOnce)
{
    struct Case { const char* name; CCANNode& node; uint32_t nId; };
    const Case kCases[] = {{"temperature", m_Temperature, kCanIdTemperature}, {"humidity", m_Humidity, kCanIdHumidity}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, c.node.Poll(c.nId, CCANNode::kCommandReading, nullptr, 0));
        ASSERT_EQ(1, Deliver());
        EXPECT_EQ(0, c.node.Poll(c.nId, CCANNode::kCommandReading, nullptr, 0));
        EXPECT_EQ(0, Deliver());
        EXPECT_EQ(1, c.node.Poll(c.nId, CCANNode::kCommandReading, nullptr, 0));
        EXPECT_EQ(1, Deliver());
    }
}

// An absorbed temperature still skips the next poll; an absorbed humidity does not, so the
// humidity node is asked again at once.
TEST_F(SensorNodesTest, AnAbsorbedReadingSkipsOnlyTheTemperaturePoll)
{
    ReadTemperature();
    ReadHumidity();
    m_TemperatureModel.SetCelsius(40);
    m_HumidityModel.Set(90, 0);
    ReadTemperature();
    ReadHumidity();
    ASSERT_EQ(20, m_Temperature.GetCelsiusTemp());
    ASSERT_EQ(40, m_Humidity.GetValue());
    EXPECT_EQ(0, m_Temperature.Poll(kCanIdTemperature, CCANNode::kCommandReading, nullptr, 0));
    EXPECT_EQ(1, m_Humidity.Poll(kCanIdHumidity, CCANNode::kCommandReading, nullptr, 0));
}

TEST_F(SensorNodesTest, TheGpsNodeAnswersOnlyAPollForItsTime)
{
    (void)m_GPS.Poll(kCanIdGps, CCANNode::kCommandReading, nullptr, 0);   // no request byte
    EXPECT_EQ(0, Deliver());
    const uint8_t nOtherRequest = 4;
    (void)m_GPS.Poll(kCanIdGps, CCANNode::kCommandReading, &nOtherRequest, 1);
    EXPECT_EQ(0, Deliver());
    EXPECT_EQ(2, PollGps());
}

// A node without a fix sends its frames without the valid bit: the clock is not touched.
TEST_F(SensorNodesTest, AGpsWithoutAFixLeavesTheClockAlone)
{
    m_GpsModel.SetUtc(kNoon);
    m_GpsModel.SetValid(false);
    EXPECT_EQ(2, PollGps());
    EXPECT_EQ(kRtcStart, m_Clock.GetGMTime(false));
    EXPECT_EQ(CClock::kSourceRtc, m_Clock.GetActiveSource());
    EXPECT_EQ(0u, m_GPS.GetLastAcceptedTime());
}

// The node keeps its own time: the controller setting its RTC (local time, five hours west)
// does not move the node, so poll after poll the clock stays on the node's UTC.
TEST_F(SensorNodesTest, TheClockFollowsTheGpsInAnyZone)
{
    m_Clock.SetTimeZoneOffset(-300);
    m_GpsModel.SetUtc(kNoon);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(2, PollGps());
        EXPECT_EQ(m_GpsModel.Utc(), m_Clock.GetGMTime(false));
        EXPECT_EQ(m_GpsModel.Utc() - 5 * 3600, RtcGetSeconds());
        TxHostAdvance(10 * kTicksPerSecond);
    }
}

// ---- Temperature ----

TEST_F(SensorNodesTest, TemperatureStepsOfMoreThanFourAreAbsorbedTwice)
{
    struct Case { const char* name; std::vector<int8_t> readings; std::vector<int> shown; std::vector<int> logged; };
    const Case kCases[] = {
        {"20 then 24: taken at once", {20, 24}, {20, 24}, {}},
        {"20 then 16: taken at once", {20, 16}, {20, 16}, {}},
        {"20 then 25: absorbed", {20, 25}, {20, 20}, {5}},
        {"20 then 15: absorbed", {20, 15}, {20, 20}, {-5}},
        {"20 then 26, 26, 26: the third is taken", {20, 26, 26, 26}, {20, 20, 20, 26}, {6, 6}},
        {"a spike alone is absorbed", {20, 30, 21}, {20, 20, 21}, {10}},
        {"a reading taken starts the count again", {20, 30, 21, 31, 31, 31}, {20, 20, 21, 21, 21, 31}, {10, 10, 10}},
        {"the first reading is taken whatever it is", {100}, {100}, {}},
        {"below zero", {-10, -15, -14}, {-10, -10, -14}, {-5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, g_Log.ClearLog());
        m_Temperature.SetDefault();
        std::vector<int> aShown;
        for (int8_t nReading : c.readings) {
            m_TemperatureModel.SetCelsius(nReading);
            ReadTemperature();
            aShown.push_back(m_Temperature.GetCelsiusTemp());
        }
        EXPECT_EQ(c.shown, aShown);
        std::vector<int> aLogged;
        std::vector<CLogLine> aLines;
        (void)ReadLogEntries(aLines);
        for (const CLogLine& line : aLines)
            if (line.m_nCode == logcode::kTemperature)
                aLogged.push_back(std::stoi(line.m_sText.substr(std::strlen("TMP: "))));
        EXPECT_EQ(c.logged, aLogged);
    }
}

TEST_F(SensorNodesTest, AbsorbedStepsAreLoggedFromRevisionTwoOn)
{
    const struct { const char* pPlatform; int nLogged; } kCases[] = {
        {nullptr, 0}, {"PPC405 J4 board R0", 0}, {"PPC405 J4 board R1", 0},
        {"PPC405 J4 board R2", 1}, {"PPC405 J4 board R3", 1}, {"PPC405 J4 board R10", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pPlatform != nullptr ? c.pPlatform : "no PLATFORM");
        ASSERT_EQ(0, MonSetenv("PLATFORM", c.pPlatform));
        ASSERT_EQ(1, g_Log.ClearLog());
        m_Temperature.SetDefault();
        m_TemperatureModel.SetCelsius(20);
        ReadTemperature();
        m_TemperatureModel.SetCelsius(26);
        ReadTemperature();
        EXPECT_EQ(20, m_Temperature.GetCelsiusTemp());
        EXPECT_EQ(c.nLogged, CountLogEntries(logcode::kTemperature, "TMP: 6"));
    }
}

TEST_F(SensorNodesTest, OffsetAndFahrenheit)
{
    struct Case { const char* name; int nReading; int nOffset; int nCelsius; int nFahrenheit; };
    const Case kCases[] = {
        {"offset -3", 20, -3, 17, 62},
        {"no offset", 20, 0, 20, 68},
        {"freezing", 0, 0, 0, 32},
        {"a positive fraction is cut", 21, 0, 21, 69},          // 37.8 + 32
        {"-1: truncated toward zero", -1, 0, -1, 31},           // -1.8 + 32
        {"-2: truncated toward zero", -2, 0, -2, 29},           // -3.6 + 32
        {"the scales meet", -40, 0, -40, -40},
        {"no reading", CTemperature::kNoReading, 0, -127, -196},
        {"no reading with an offset", CTemperature::kNoReading, 5, -122, -187},
        {"an offset at the top of int", 20, INT_MAX, INT_MAX, INT_MAX},
        {"an offset at the bottom of int", -20, INT_MIN, INT_MIN, INT_MIN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTemperature node;
        uint8_t aReply[5] = {uint8_t(int8_t(c.nReading))};
        if (c.nReading != CTemperature::kNoReading)
            node.Set(aReply);
        node.SetTemperatureOffset(c.nOffset);
        EXPECT_EQ(c.nCelsius, node.GetCelsiusTemp());
        EXPECT_EQ(c.nFahrenheit, node.GetFahrenheitTemp());
    }
}

// A node that stops answering is found out by the connection check and drops to no reading; the
// offset still applies. Once it answers again its reading is taken at once.
TEST_F(SensorNodesTest, SilentNodesDropToNoReading)
{
    m_Temperature.SetTemperatureOffset(2);
    EXPECT_EQ(1, m_Temperature.UpdateConnectionStatus());   // a fresh node counts as connected
    EXPECT_EQ(1, m_Humidity.UpdateCANConnectionStatus());
    for (int i = 0; i < 3; ++i) {
        ReadTemperature();
        ReadHumidity();
    }
    EXPECT_EQ(1, m_Temperature.UpdateConnectionStatus());
    EXPECT_EQ(1, m_Humidity.UpdateCANConnectionStatus());
    EXPECT_EQ(22, m_Temperature.GetCelsiusTemp());
    EXPECT_EQ(40, m_Humidity.GetValue());

    m_TemperatureModel.SetAnswering(false);
    m_HumidityModel.SetAnswering(false);
    for (int i = 0; i < 3; ++i) {
        (void)m_Temperature.Poll(kCanIdTemperature, 0, nullptr, 0);
        (void)m_Humidity.Poll(kCanIdHumidity, 0, nullptr, 0);
        EXPECT_EQ(0, Deliver());
    }
    EXPECT_EQ(0, m_Temperature.UpdateConnectionStatus());
    EXPECT_EQ(0, m_Humidity.UpdateCANConnectionStatus());
    EXPECT_EQ(CTemperature::kNoReading + 2, m_Temperature.GetCelsiusTemp());
    char aText[16];
    EXPECT_EQ(5, m_Humidity.GetHumidityField("%H", aText, sizeof aText));
    EXPECT_STREQ("255.0", aText);

    m_TemperatureModel.SetAnswering(true);
    m_TemperatureModel.SetCelsius(35);   // far from the last reading: taken, there is none
    ReadTemperature();
    EXPECT_EQ(37, m_Temperature.GetCelsiusTemp());
}

// Frames from other identifiers are nobody's reading.
TEST_F(SensorNodesTest, RepliesFromOtherNodesAreNotReadings)
{
    ReadTemperature();
    ReadHumidity();
    constexpr uint32_t kReply = CCANNode::kReplyBit;
    const uint32_t kOthers[] = {kCanIdTemperature, kCanIdTemperature + 1 + kReply, kCanIdHumidity,
                                kCanIdHumidity + 1 + kReply, kCanIdGps, kCanIdGps + 1 + kReply, kCanIdLight + kReply};
    for (uint32_t nId : kOthers) {
        SCOPED_TRACE(nId);
        const uint8_t aFrame[8] = {CCANNode::kTypeData, 1, 1, 90, 0, 90, 9, 0};
        ASSERT_EQ(1, CanBusSendToController(nId, false, sizeof aFrame, aFrame));
        EXPECT_EQ(1, Deliver());
    }
    EXPECT_EQ(20, m_Temperature.GetCelsiusTemp());
    EXPECT_EQ(40, m_Humidity.GetValue());
    EXPECT_EQ(5, m_Humidity.GetTenths());
    EXPECT_FALSE(m_GPS.IsTimeHeld() || m_GPS.IsDateHeld());
}

// ---- Message fields ----

TEST_F(SensorNodesTest, TemperatureFieldFormats)
{
    ReadTemperature();   // 20 degrees
    const struct { const char* pFormat; const char* pText; } kCases[] = {
        {"%C", "20"}, {"%F", "68"}, {"T=%C C", "T=20 C"}, {"%C/%F", "20/68"},
        {"%%", "%"}, {"100%%", "100%"}, {"%%C", "%C"},
        {"%X", ""}, {"a%Xb", "ab"}, {"%c", ""}, {"%H", ""},
        {"%", "%"}, {"ab%", "ab%"}, {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pFormat);
        char aText[32];
        const int nLength = m_Temperature.GetTemperatureField(c.pFormat, aText, sizeof aText, nullptr);
        EXPECT_EQ(int(std::strlen(c.pText)), nLength);
        EXPECT_STREQ(c.pText, aText);
    }
}

TEST_F(SensorNodesTest, HumidityFieldFormats)
{
    ReadHumidity();   // 40.5 percent
    const struct { const char* pFormat; const char* pText; } kCases[] = {
        {"%H", "40.5"}, {"%H%%", "40.5%"}, {"RH %H", "RH 40.5"}, {"%%H", "%H"},
        {"%C", ""}, {"a%Fb", "ab"}, {"%", "%"}, {"x%", "x%"}, {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pFormat);
        char aText[32];
        EXPECT_EQ(int(std::strlen(c.pText)), m_Humidity.GetHumidityField(c.pFormat, aText, sizeof aText));
        EXPECT_STREQ(c.pText, aText);
    }
}

// The output takes nSize bytes with its NUL and never more; a reading is written whole or not
// at all, and one that does not fit ends the text.
TEST_F(SensorNodesTest, FieldsKeepToTheirSize)
{
    ReadTemperature();
    ReadHumidity();
    struct Case { const char* name; bool bHumidity; const char* pFormat; int nSize; const char* pText; };
    const Case kCases[] = {
        {"size 0 writes nothing", false, "T=%C", 0, nullptr},
        {"size 1: only the NUL", false, "T=%C", 1, ""},
        {"text cut", false, "T=%C", 3, "T="},
        {"a number one short of room is left out", false, "T=%C", 4, "T="},
        {"a number exactly fits", false, "T=%C", 5, "T=20"},
        {"what follows a number left out goes too", false, "%C%%", 2, ""},
        {"text after a number is cut", false, "%C%%", 3, "20"},
        {"all of it", false, "%C%%", 4, "20%"},
        {"humidity one short", true, "%H", 4, ""},
        {"humidity exactly fits", true, "%H", 5, "40.5"},
        {"plain text to the last byte", true, "abcdef", 4, "abc"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char aText[16];
        std::memset(aText, '#', sizeof aText);
        const int nLength = c.bHumidity ? m_Humidity.GetHumidityField(c.pFormat, aText, c.nSize)
                                        : m_Temperature.GetTemperatureField(c.pFormat, aText, c.nSize, nullptr);
        if (c.pText == nullptr) {
            EXPECT_EQ(0, nLength);
            EXPECT_EQ('#', aText[0]);
            continue;
        }
        EXPECT_EQ(int(std::strlen(c.pText)), nLength);
        EXPECT_STREQ(c.pText, aText);
        for (size_t i = size_t(c.nSize); i < sizeof aText; ++i)
            EXPECT_EQ('#', aText[i]) << "byte " << i;
    }
    char aText[8];
    EXPECT_EQ(0, m_Temperature.GetTemperatureField(nullptr, aText, sizeof aText, nullptr));
    EXPECT_STREQ("", aText);
    EXPECT_EQ(0, m_Humidity.GetHumidityField("%H", nullptr, 8));
}

// The temperature fields of one pass of a travelling window share a cache: the value taken by
// the first holds for the rest of the pass, whatever reading arrives in between.
TEST_F(SensorNodesTest, TemperatureFieldsOfOnePassShareOneValue)
{
    ReadTemperature();   // 20 degrees
    char aText[16];
    int nCache = CTemperature::kCacheUntaken;
    EXPECT_EQ(2, m_Temperature.GetTemperatureField("%C", aText, sizeof aText, &nCache));
    EXPECT_STREQ("20", aText);
    EXPECT_EQ(20, nCache);
    m_TemperatureModel.SetCelsius(24);
    ReadTemperature();
    EXPECT_EQ(2, m_Temperature.GetTemperatureField("%F", aText, sizeof aText, &nCache));
    EXPECT_STREQ("68", aText);
    EXPECT_EQ(2, m_Temperature.GetTemperatureField("%F", aText, sizeof aText, nullptr));
    EXPECT_STREQ("75", aText);   // a field without the cache reads the node: 24 degrees

    nCache = CTemperature::kCacheUntaken;   // a new pass; Fahrenheit first takes the value too
    EXPECT_EQ(2, m_Temperature.GetTemperatureField("%F", aText, sizeof aText, &nCache));
    EXPECT_STREQ("75", aText);
    EXPECT_EQ(24, nCache);
    nCache = -3;   // a value taken earlier in the pass is used as it is
    EXPECT_EQ(5, m_Temperature.GetTemperatureField("%C %F", aText, sizeof aText, &nCache));
    EXPECT_STREQ("-3 27", aText);   // -5.4 + 32, truncated toward zero
}

// ---- Humidity ----

TEST_F(SensorNodesTest, HumidityChangesOfMoreThanEightAreTakenAtTheThird)
{
    struct Reading { uint8_t nPercent, nTenths; };
    struct Case { const char* name; std::vector<Reading> readings; std::vector<std::string> shown; };
    const Case kCases[] = {
        {"40.5 then 48.2: a change of 8 is taken", {{40, 5}, {48, 2}}, {"40.5", "48.2"}},
        {"40.5 then 49.0: a change of 9 is absorbed", {{40, 5}, {49, 0}}, {"40.5", "40.5"}},
        {"40.5 then 32.9: 8 down is taken", {{40, 5}, {32, 9}}, {"40.5", "32.9"}},
        {"40.5 then 31.9: 9 down is absorbed", {{40, 5}, {31, 9}}, {"40.5", "40.5"}},
        {"a real change is taken at the third reading", {{40, 5}, {49, 0}, {49, 0}, {49, 0}},
         {"40.5", "40.5", "40.5", "49.0"}},
        {"a spike alone is absorbed", {{40, 5}, {70, 0}, {41, 0}}, {"40.5", "40.5", "41.0"}},
        {"a reading taken starts the count again", {{40, 5}, {70, 0}, {41, 0}, {70, 0}, {70, 0}},
         {"40.5", "40.5", "41.0", "41.0", "41.0"}},
        {"the first reading is taken whatever it is", {{95, 0}}, {"95.0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_Humidity.SetDefault();
        std::vector<std::string> aShown;
        for (const Reading& r : c.readings) {
            m_HumidityModel.Set(r.nPercent, r.nTenths);
            ReadHumidity();
            char aText[16];
            (void)m_Humidity.GetHumidityField("%H", aText, sizeof aText);
            aShown.push_back(aText);
        }
        EXPECT_EQ(c.shown, aShown);
    }
}

// Readings no sensor can give are not readings: they change nothing and count for nothing.
TEST_F(SensorNodesTest, HumidityOutOfRangeIsIgnored)
{
    struct Case { uint8_t nPercent, nTenths; bool bTaken; };
    const Case kCases[] = {
        {0, 0, true}, {100, 0, true}, {99, 9, true},
        {100, 1, false}, {101, 0, false}, {254, 0, false}, {255, 0, false}, {50, 10, false}, {50, 255, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nPercent) + "." + std::to_string(c.nTenths));
        m_Humidity.SetDefault();
        m_HumidityModel.Set(c.nPercent, c.nTenths);
        ReadHumidity();
        EXPECT_EQ(c.bTaken ? c.nPercent : CHumidity::kNoReading, m_Humidity.GetValue());
        EXPECT_EQ(c.bTaken ? c.nTenths : 0, m_Humidity.GetTenths());
    }
    // Between good readings, two bad ones do not use up the spike allowance.
    m_Humidity.SetDefault();
    m_HumidityModel.Set(40, 0);
    ReadHumidity();
    m_HumidityModel.Set(200, 0);
    ReadHumidity();
    ReadHumidity();
    m_HumidityModel.Set(60, 0);
    ReadHumidity();
    EXPECT_EQ(40, m_Humidity.GetValue());
}

// ---- GPS ----

struct GpsStep {
    ULONG nAfterTicks;   // virtual time before the frame arrives
    Bytes aData;
};
struct GpsCase {
    const char* name;
    uint8_t nSource;
    std::vector<GpsStep> steps;
    uint32_t nSetTo;     // the UTC the clock is set to; 0: not set
    bool bTimeHeld, bDateHeld;
    uint8_t nActive;     // the active source afterwards
};

constexpr uint8_t kAuto = CClock::kSourceAutomatic, kGps = CClock::kSourceGps, kRtc = CClock::kSourceRtc;
constexpr uint8_t kFix = CGPS::kValidFix;

const GpsCase kGpsCases[] = {
    {"date then time", kAuto, {{0, Date(2023, 11, 14, 3)}, {0, Time(12, 0, 0)}}, kNoon, false, false, kGps},
    {"time then date", kAuto, {{0, Time(12, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, kNoon, false, false, kGps},
    {"GPS as the configured source", kGps, {{0, Time(12, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, kNoon, false, false,
     kGps},
    {"RTC as the configured source: ignored", kRtc, {{0, Time(12, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, 0, false, false,
     kRtc},
    {"50 Hz configured: ignored", CClock::kSource50Hz, {{0, Time(12, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, 0, false,
     false, kRtc},
    {"SNTP configured: ignored", CClock::kSourceSntp, {{0, Time(12, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, 0, false,
     false, kRtc},
    {"two times in a row leave nothing held", kAuto, {{0, Time(12, 0, 0)}, {0, Time(12, 0, 1)}}, 0, false, false, kGps},
    {"two dates in a row leave nothing held", kAuto, {{0, Date(2023, 11, 14, 3)}, {0, Date(2023, 11, 14, 3)}}, 0,
     false, false, kGps},
    {"a date after two times waits alone", kAuto,
     {{0, Time(12, 0, 0)}, {0, Time(12, 0, 1)}, {0, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},
    {"frames without a fix are ignored", kAuto,
     {{0, Time(12, 0, 0, CGPS::kKindTime)}, {0, Date(2023, 11, 14, 3, CGPS::kKindDate)}}, 0, false, false, kRtc},
    {"another kind between the halves adds nothing", kAuto,
     {{0, Time(12, 0, 0)}, {0, {kFix | 4, 1, 2, 3, 4}}, {0, Date(2023, 11, 14, 3)}}, kNoon, false, false, kGps},
    {"bits outside the kind are not the kind", kAuto,
     {{0, Time(12, 0, 0, kFix | 0x10 | CGPS::kKindTime)}, {0, Date(2023, 11, 14, 3, 0x80 | kFix | CGPS::kKindDate)}},
     kNoon, false, false, kGps},
    {"bit 0x20 makes another kind", kAuto,
     {{0, Time(12, 0, 0, kFix | 0x20 | CGPS::kKindTime)}, {0, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},

    // Fields out of range: the frame is ignored.
    {"hour 24", kAuto, {{0, Time(24, 0, 0)}, {0, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},
    {"minute 60", kAuto, {{0, Time(12, 60, 0)}, {0, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},
    {"second 60", kAuto, {{0, Time(12, 0, 60)}, {0, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},
    {"the last minute and second of an hour", kAuto, {{0, Time(12, 59, 59)}, {0, Date(2023, 11, 14, 3)}},
     Seconds(2023, 11, 14, 12, 59, 59), false, false, kGps},
    {"month 0", kAuto, {{0, Date(2023, 0, 14, 3)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"month 13", kAuto, {{0, Date(2023, 13, 14, 3)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"month 12", kAuto, {{0, Date(2023, 12, 31, 1)}, {0, Time(12, 0, 0)}}, Seconds(2023, 12, 31, 12, 0, 0), false,
     false, kGps},
    {"day 0", kAuto, {{0, Date(2023, 11, 0, 3)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"31 April", kAuto, {{0, Date(2023, 4, 31, 3)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"29 February of a common year", kAuto, {{0, Date(2023, 2, 29, 3)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"29 February of a leap year", kAuto, {{0, Date(2024, 2, 29, 5)}, {0, Time(12, 0, 0)}},
     Seconds(2024, 2, 29, 12, 0, 0), false, false, kGps},
    {"weekday 0", kAuto, {{0, Date(2023, 11, 14, 0)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"weekday 8", kAuto, {{0, Date(2023, 11, 14, 8)}, {0, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"weekday 7", kAuto, {{0, Date(2023, 11, 14, 7)}, {0, Time(12, 0, 0)}}, kNoon, false, false, kGps},
    {"a year past the clock's count: the pair is dropped", kAuto, {{0, Date(2107, 1, 1, 7)}, {0, Time(12, 0, 0)}}, 0,
     false, false, kGps},

    // The halves must arrive within two seconds of each other.
    {"date exactly two seconds after the time", kAuto,
     {{0, Time(12, 0, 0)}, {2 * kTicksPerSecond, Date(2023, 11, 14, 3)}}, kNoon, false, false, kGps},
    {"date a tick later: the time is stale", kAuto,
     {{0, Time(12, 0, 0)}, {2 * kTicksPerSecond + 1, Date(2023, 11, 14, 3)}}, 0, false, true, kGps},
    {"time a tick late after the date", kAuto,
     {{0, Date(2023, 11, 14, 3)}, {2 * kTicksPerSecond + 1, Time(12, 0, 0)}}, 0, true, false, kGps},
    {"a stale time does not make a second time a pair", kAuto,
     {{0, Time(12, 0, 0)}, {2 * kTicksPerSecond + 1, Time(12, 0, 3)}, {0, Date(2023, 11, 14, 3)}},
     Seconds(2023, 11, 14, 12, 0, 3), false, false, kGps},

    // Within two seconds of midnight the date may be the other day's: the pair is not used.
    {"23:59:57", kAuto, {{0, Time(23, 59, 57)}, {0, Date(2023, 11, 14, 3)}}, Seconds(2023, 11, 14, 23, 59, 57), false,
     false, kGps},
    {"23:59:58", kAuto, {{0, Time(23, 59, 58)}, {0, Date(2023, 11, 14, 3)}}, 0, false, false, kGps},
    {"23:59:59 with the next day's date", kAuto, {{0, Time(23, 59, 59)}, {0, Date(2023, 11, 15, 4)}}, 0, false, false,
     kGps},
    {"the date before midnight, 00:00:00 after", kAuto, {{0, Date(2023, 11, 14, 3)}, {0, Time(0, 0, 0)}}, 0, false,
     false, kGps},
    {"00:00:01", kAuto, {{0, Time(0, 0, 1)}, {0, Date(2023, 11, 15, 4)}}, 0, false, false, kGps},
    {"00:00:02", kAuto, {{0, Time(0, 0, 2)}, {0, Date(2023, 11, 15, 4)}}, Seconds(2023, 11, 15, 0, 0, 2), false, false,
     kGps},
};

TEST_F(SensorNodesTest, GpsTimeAndDateSetTheClock)
{
    for (const GpsCase& c : kGpsCases) {
        SCOPED_TRACE(c.name);
        RtcSetSeconds(kRtcStart);
        ASSERT_EQ(1, m_Clock.SetClockSource(c.nSource));
        m_Clock.SetActiveSource(kRtc);
        CGPS gps(m_Clock);
        gps.Init(kCanIdGps);
        for (const GpsStep& step : c.steps) {
            TxHostAdvance(step.nAfterTicks);
            FromGps(gps, step.aData);
        }
        if (c.nSetTo != 0) {
            EXPECT_EQ(c.nSetTo, m_Clock.GetGMTime(false));
        } else {
            EXPECT_GE(kRtcStart + 5, m_Clock.GetGMTime(false));   // the RTC ran on, nothing set it
        }
        EXPECT_EQ(c.nSetTo, gps.GetLastAcceptedTime());
        EXPECT_EQ(c.bTimeHeld, gps.IsTimeHeld());
        EXPECT_EQ(c.bDateHeld, gps.IsDateHeld());
        EXPECT_EQ(c.nActive, m_Clock.GetActiveSource());
    }
}

// After the first time in a run, a GPS time more than two hours from the clock is refused, and
// both halves stay held (the next frames of each kind drop them).
TEST_F(SensorNodesTest, LaterGpsTimesMustLieWithinTwoHoursOfTheClock)
{
    const struct { const char* name; int32_t nStep; bool bTaken; } kCases[] = {
        {"exactly two hours ahead", 7200, true},   {"a second more", 7201, false},
        {"exactly two hours behind", -7200, true}, {"a second more behind", -7201, false},
        {"three hours ahead", 3 * 3600, false},    {"a minute", 60, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RtcSetSeconds(kRtcStart);
        CGPS gps(m_Clock);
        gps.Init(kCanIdGps);
        for (const Bytes& half : Pair(kNoon))   // the first time of the run: any distance
            FromGps(gps, half);
        ASSERT_EQ(kNoon, m_Clock.GetGMTime(false));
        for (const Bytes& half : Pair(uint32_t(int64_t(kNoon) + c.nStep)))
            FromGps(gps, half);
        EXPECT_EQ(c.bTaken ? uint32_t(int64_t(kNoon) + c.nStep) : kNoon, m_Clock.GetGMTime(false));
        EXPECT_EQ(!c.bTaken, gps.IsTimeHeld());
        EXPECT_EQ(!c.bTaken, gps.IsDateHeld());
    }
}

// The window is measured against the clock, not against the last GPS time: a GPS that was silent
// for three hours sets the clock again as soon as it answers.
TEST_F(SensorNodesTest, AGpsSilentForHoursStillSetsTheClock)
{
    m_GpsModel.SetUtc(kNoon);
    ASSERT_EQ(2, PollGps());
    ASSERT_EQ(kNoon, m_GPS.GetLastAcceptedTime());
    m_GpsModel.SetAnswering(false);
    for (int i = 0; i < 3 * 360; ++i) {   // a poll every 10 s for three hours, unanswered
        TxHostAdvance(10 * kTicksPerSecond);
        ASSERT_EQ(0, PollGps());
    }
    m_GpsModel.SetAnswering(true);
    m_GpsModel.SetUtc(m_Clock.GetGMTime(false) + 90);   // the RTC drifted 90 s meanwhile
    ASSERT_EQ(2, PollGps());
    EXPECT_EQ(m_GpsModel.Utc(), m_Clock.GetGMTime(false));
    EXPECT_EQ(kNoon + 3 * 3600 + 90, m_GPS.GetLastAcceptedTime());
}

// The connection check puts the node into its no-reading state: a half collected before the node
// went silent does not pair with a frame that comes long after.
TEST_F(SensorNodesTest, NoReadingDropsAHalfCollectedPair)
{
    FromGps(m_GPS, Time(12, 0, 0));
    ASSERT_TRUE(m_GPS.IsTimeHeld());
    m_GPS.SetDefault();
    EXPECT_FALSE(m_GPS.IsTimeHeld());
    FromGps(m_GPS, Date(2023, 11, 14, 3));
    EXPECT_EQ(0u, m_GPS.GetLastAcceptedTime());
    EXPECT_TRUE(m_GPS.IsDateHeld());
}

}  // namespace
