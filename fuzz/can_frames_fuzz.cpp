// Fuzz target of the CAN frames the controller receives from its nodes: each frame is offered to
// a fresh peripheral object's nodes (temperature, light, GPS, humidity, diagnostics) as the
// peripheral thread offers it, between the calls the other threads make of the same nodes: the
// connection check, thermal derating, the brightness the display reads, the diagnostics lock and
// report. Every frame may come from any identifier with any length and content.
//
// Input: byte 0 picks the sign's geometry and whether it has two faces; then records of
// 13 bytes: [0] what happens (a frame, or one of the other calls), [1..3] the identifier
// (20 bits, big-endian), [4] the length the bus reported, [5..12] the frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/Config.h"
#include "core/monlib.h"
#include "fuzz/fuzz_support.h"
#include "peripherals/Peripheral.h"
#include "platform/base/byte_order.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"

namespace {

constexpr size_t kRecordBytes = 13;
constexpr uint32_t kIdMask = 0xFFFFF;
constexpr uint32_t kFuzzTime = 1700000000;   // the clock's start for every input
constexpr int kMostReportedFailures = 64;     // a report walk's bound (each call must advance)

struct Geometry { uint32_t m_nRows, m_nColumns, m_nModuleRows, m_nModuleColumns; };
const Geometry kGeometries[] = {
    {16, 192, 16, 16}, {64, 256, 16, 32}, {32, 176, 16, 16}, {8, 8, 8, 8},
    {1, 1, 1, 1},      {512, 512, 8, 8},  {16, 16, 32, 32},  {48, 224, 16, 16},
};

fuzz::CFlashImage s_image("can_frames_fuzz");
uint8_t s_aCanWorkArea[256];

void Fail(const char* pWhat)
{
    std::fprintf(stderr, "can_frames_fuzz: %s\n", pWhat);
    std::abort();
}

void SetUp(void)
{
    if (!s_image.MountNew())
        Fail("cannot mount a flash image");
    monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    (void)mon_caninit(0, 125000, 64, s_aCanWorkArea);
}

void Configure(CPeripheral& peripheral, uint8_t nKey)
{
    const Geometry& g = kGeometries[nKey % (sizeof kGeometries / sizeof kGeometries[0])];
    CConfig sign;
    sign.m_nRows = g.m_nRows;
    sign.m_nColumns = g.m_nColumns;
    sign.m_nModuleRows = g.m_nModuleRows;
    sign.m_nModuleColumns = g.m_nModuleColumns;
    const Diagnostics tolerances{uint8_t(nKey), 65, 40};
    peripheral.m_Diagnostics.AddEntry(&tolerances, (nKey & 0x80) ? 2 : 1, sign);
    if (nKey & 0x40)
        peripheral.m_Diagnostics.AddEntry(&tolerances, 2, sign);
}

// What the report writer does: every failure of each type and face, each one past the last.
void WalkReport(CDiagnostics& diagnostics)
{
    for (uint8_t nType = 0; nType < 2; ++nType) {
        for (uint8_t nFace = 0; nFace < 2; ++nFace) {
            uint32_t nStart = 0;
            for (int i = 0; i < kMostReportedFailures; ++i) {
                int nWidth = 0;
                const uint32_t nIndex = diagnostics.GetNextError(nStart, nType, nFace, &nWidth);
                if (nIndex == CDiagnostics::kNoError)
                    break;
                if (nIndex < nStart || nWidth < 1)
                    Fail("a report step did not advance");
                (void)diagnostics.FormatError(nIndex, nType, nFace, uint32_t(nWidth));
                nStart = nIndex + uint32_t(nWidth);
            }
        }
    }
}

void CheckLight(CLight& light)
{
    const uint8_t nBrightness = light.GetSignBrightness();
    if (nBrightness > light.GetMaximumBrightness())
        Fail("the sign is driven above its maximum");
    (void)light.GetVirtualBrightness();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool s_bSetUp = (SetUp(), true);
    (void)s_bSetUp;
    if (nSize < 1)
        return 0;
    RtcSetSeconds(kFuzzTime);
    std::unique_ptr<CPeripheral> pPeripheral(new CPeripheral());
    CPeripheral& peripheral = *pPeripheral;
    Configure(peripheral, pData[0]);
    for (size_t nAt = 1; nAt + kRecordBytes <= nSize; nAt += kRecordBytes) {
        const uint8_t* pRecord = pData + nAt;
        uint8_t aFrame[CCANNode::kFrameBytes];
        for (size_t i = 0; i < sizeof aFrame; ++i)
            aFrame[i] = pRecord[5 + i];
        const uint32_t nId = (uint32_t(pRecord[1]) << 16 | GetBe16(&pRecord[2])) & kIdMask;
        switch (pRecord[0] % 8) {
        case 5: peripheral.UpdateCANConnectionStatus(); break;
        case 6:
            peripheral.m_Light.CheckThreshold(int8_t(aFrame[0]), int8_t(aFrame[1]));
            CheckLight(peripheral.m_Light);
            break;
        case 7:
            (void)peripheral.m_Diagnostics.CheckLock(aFrame[0] & 1);
            WalkReport(peripheral.m_Diagnostics);
            break;
        default: (void)peripheral.Process(nId, false, pRecord[4], aFrame); break;
        }
    }
    CheckLight(peripheral.m_Light);
    WalkReport(peripheral.m_Diagnostics);
    return 0;
}
