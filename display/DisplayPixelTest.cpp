// The pixel test through the CAN sign diagnostics node (mode PIXEL_TEST): every few ticks the
// sign lights one pixel position of every LED module, at full brightness, and the node measures
// each module's current at that position; after the node's reference pass and a comparing pass
// its statuses name the modules whose pixels fail. The node's own pass position is the picture:
// its module row is the lit row within each module, its module column the lit column, and a
// module's size is the grid's step. The FPGA's module diagnostics are the other way to run the
// test; without a configured node the test ends at once.
//
// Runs on the display thread; the replies arrive on the peripheral thread, which sets the node's
// cycle-done flag; the waits here sleep one tick at a time.
#include "core/globals.h"
#include "core/monlib.h"
#include "display/Display.h"

namespace {

constexpr uint32_t kStepTicks = 3;         // ticks between two lit grids
constexpr uint32_t kMaxStalledTicks = 1200;
constexpr int kPollTries = 4;              // a face that misses four polls is not connected
constexpr ULONG kReplyWaitTicks = 16;
constexpr uint8_t kFullBrightness = 100;

}  // namespace

void CDisplay::RunPixelTest(void)
{
    if (g_Peripheral.m_Diagnostics.m_bConfigured) {
        PixelTest();
        return;
    }
    EndPixelTest();
}

void CDisplay::EndPixelTest(void)
{
    g_Peripheral.m_Diagnostics.ResetDiagnostics();
    m_bPixelTestRunning = 0;
    m_nPixelTestCountdown = 0;
    m_nPixelTestStalls = 0;
    m_nMode = NORMAL;
    m_nPhase = PHASE_LOAD;
}

bool CDisplay::PollPixelFace(uint32_t nCanId)
{
    CDiagnostics& node = g_Peripheral.m_Diagnostics;
    for (int nTry = 0; nTry < kPollTries; ++nTry) {
        node.m_bCycleDone = 0;
        (void)g_Peripheral.Poll(kPollDiagnostics, nCanId, CCANNode::kCommandReading, CDiagnostics::kTypePixels);
        for (ULONG nTick = 0; nTick < kReplyWaitTicks && !node.m_bCycleDone; ++nTick)
            (void)tx_thread_sleep(1);
        if (node.m_bCycleDone)
            return true;
    }
    return false;
}

void CDisplay::PixelTest(void)
{
    CDiagnostics& node = g_Peripheral.m_Diagnostics;
    CLight& light = g_Peripheral.m_Light;
    const bool bFirstStep = m_bPixelTestRunning == 0;
    if (bFirstStep) {
        node.SaveLight(light.GetMode() != 0, light.GetSignBrightness());
        m_bPixelTestRunning = 1;
    } else {
        (void)light.SetMode(false, kFullBrightness);
    }
    if (m_nPixelTestCountdown != 0) {
        --m_nPixelTestCountdown;
        return;
    }
    if (!node.CheckLock(CDiagnostics::kTypePixels) || !node.m_bCycleDone) {
        if (++m_nPixelTestStalls > kMaxStalledTicks)
            EndPixelTest();
        return;
    }
    m_nPixelTestStalls = 0;
    if (!bFirstStep) {
        if (!PollPixelFace(kCanIdDiagnostics)) {
            node.FailedConnection(CDiagnostics::kTypePixels, 0);
            EndPixelTest();
            return;
        }
        // The second face's readings follow the first's once its reference pass is in.
        if (node.m_nFaces == 2 && node.m_nFace != 0 && !PollPixelFace(kCanIdDiagnostics + 1)) {
            node.FailedConnection(CDiagnostics::kTypePixels, 1);
            EndPixelTest();
            return;
        }
    }
    if (node.m_bResultsWritten) {
        EndPixelTest();
        return;
    }
    BlankDisplay();
    LightPixelGrid(node.GetModuleRows(), node.GetModuleColumns(), node.GetPassRow(), node.GetPassColumn());
    (void)m_Driver.CopyToDualPort(m_OutputImage.m_pPixels, m_OutputImage.m_nHeight, m_OutputImage.m_nWidth, 0);
    m_nPixelTestCountdown = kStepTicks;
}

void CDisplay::LightPixelGrid(uint32_t nRowStep, uint32_t nColumnStep, uint32_t nRowOffset, uint32_t nColumn)
{
    // A step of 0 would never leave its row or column; what falls outside the image is dropped.
    if (nRowStep == 0 || nColumnStep == 0)
        return;
    const uint32_t nWidth = m_OutputImage.m_nWidth, nHeight = m_OutputImage.m_nHeight;
    for (uint32_t i = 0; i < nHeight / nRowStep; ++i)
        for (uint32_t x = nColumn % nColumnStep; x < nWidth; x += nColumnStep)
            (void)m_Render.SetPixel(&m_OutputImage, int(x), int(nRowOffset + nRowStep * i), color::kFullOn);
}
