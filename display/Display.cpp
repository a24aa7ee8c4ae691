// The display object's set-up, modes, names and image helpers; the frame tick itself is in
// display/DisplayCycle.cpp and the parser's callbacks in display/DisplayComposition.cpp.
#include "display/Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/monlib.h"
#include "platform/board/bus.h"
#include "platform/board/fpga_regs.h"

namespace {
constexpr int kResetGpioPort = 0;
constexpr int kResetGpioPin = 18;
constexpr UINT kDisplayPriority = 16;
constexpr UINT kDisplayAlternatePriority = 9;
constexpr ULONG kDisplayStackSize = 256 * 1024;
constexpr int kImageCount = 6;
constexpr int kHeartbeatPeriod = 3;   // Heartbeat calls per toggle

// The display thread's stack: a fixed region, so the byte pool keeps its room for others.
alignas(16) uint8_t s_abyDisplayStack[kDisplayStackSize];
// The display whose thread and hold timer run (RTOS inputs are 32 bits wide: no pointer fits).
CDisplay* s_pRunningDisplay = nullptr;

uint8_t BytesPerPixel(uint8_t nBitsPerPixel) { return uint8_t((nBitsPerPixel + 7u) / 8u); }

void SetGeometry(CImage& image, uint8_t* pPixels, int nRows, int nColumns, uint8_t nBitsPerPixel)
{
    image.m_nBitsPerPixel = nBitsPerPixel;
    image.m_nBytesPerPixel = BytesPerPixel(nBitsPerPixel);
    image.m_nWidth = uint16_t(nColumns);
    image.m_nHeight = uint16_t(nRows);
    image.m_pPixels = pPixels;
    image.m_bEmpty = 0;
}
}  // namespace

CDisplay::CDisplay(int nRows, int nColumns)
    : m_Render(this), m_nRows(uint32_t(nRows)), m_nColumns(uint32_t(nColumns))
{
}

CDisplay::~CDisplay()
{
    if (s_pRunningDisplay == this)
        s_pRunningDisplay = nullptr;
    ReleaseImages();
}

void CDisplay::ReleaseImages(void)
{
    for (uint8_t*& p : m_apPixels) {
        std::free(p);
        p = nullptr;
    }
    CImage* apImages[] = {&m_PreviousImage, &m_OutputImage, &m_ComposeImage, &m_SpareImage, &m_SectionImage,
                          &m_TextImage};
    for (CImage* pImage : apImages)
        pImage->Reset();
}

uint32_t CDisplay::ImageBytes(void) const
{
    return m_nRows * m_nColumns * m_OutputImage.m_nBytesPerPixel;
}

int CDisplay::AllocateImages(int nRows, int nColumns, uint8_t nBitsPerPixel)
{
    const size_t nBytes = size_t(nRows) * size_t(nColumns) * BytesPerPixel(nBitsPerPixel);
    for (uint8_t*& p : m_apPixels) {
        p = static_cast<uint8_t*>(std::calloc(nBytes, 1));
        if (p == nullptr) {
            ReleaseImages();
            return 0;
        }
    }
    CImage* apImages[kImageCount] = {&m_PreviousImage, &m_OutputImage, &m_ComposeImage, &m_SpareImage, &m_TextImage,
                                     &m_SectionImage};
    for (int i = 0; i < kImageCount; ++i)
        SetGeometry(*apImages[i], m_apPixels[i], nRows, nColumns, nBitsPerPixel);
    m_nRows = uint32_t(nRows);
    m_nColumns = uint32_t(nColumns);
    return 1;
}

int CDisplay::Configure(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel, uint16_t nGamma)
{
    ReleaseImages();
    m_bSectionsRefused = 0;
    // A sign that no memory-map layout fits into the staging region can never be output: no
    // images are made for it (so nothing draws outside a buffer), the driver is not asked to load
    // a logic for it, and the log says what was refused (not a logic file).
    const uint32_t nLargest = nRows > 0 && nColumns > 0 && nBitsPerPixel > 0
                                  ? CDisplayDriver::LargestLayoutBytes(nRows, nColumns, BytesPerPixel(nBitsPerPixel))
                                  : 0;
    int nResult = 0;
    if (nLargest == 0 || nLargest > kDmaStagingSize) {
        char szText[kLogTextLength + 1];
        std::snprintf(szText, sizeof szText, "DISPLAY SIZE %dx%dx%d DOES NOT FIT", nRows, nColumns, int(nBitsPerPixel));
        (void)g_Log.AddEntry(logcode::kResourceError, szText);
    } else {
        nResult = AllocateImages(nRows, nColumns, nBitsPerPixel);
        (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
        if (m_Driver.Configure(pDmaBuffer, nRows, nColumns, nBitsPerPixel, nGamma, 0, 0) == 0)
            nResult = 0;
    }
    if (nResult == 0)
        SetMode(DISPLAY_ERROR, 0);
    (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
    for (int i = 0; i < 2; ++i)
        (void)m_Driver.CopyToDualPort(m_OutputImage.m_pPixels, nRows, nColumns, 0);

    uint8_t nRate = m_nFrameRate == 0 ? 1 : m_nFrameRate > kFastestFrameRate ? kFastestFrameRate : m_nFrameRate;
    const int nRefresh = m_Driver.GetRefreshRate();
    if (nRefresh > 0 && nRefresh < nRate)
        nRate = uint8_t(nRefresh);
    m_nFrameRate = nRate;
    m_nDividerLimit = uint16_t(kFrameTickInterrupts * (kFastestFrameRate / nRate));
    m_nRenderIntervalRtd = uint8_t(nRate / 12);
    m_nRenderIntervalHold = uint8_t(nRate / 10);
    m_nRenderIntervalAfterRtd = uint8_t(nRate / 7);
    g_Peripheral.m_IOManager.SetPassesPerCheck(nRate / 10u);   // a check every tenth of a second
    // Without images (an error) every section is dropped: none can be cut.
    m_StypeManager.InitStypes(m_OutputImage.m_nHeight, m_OutputImage.m_nWidth, m_OutputImage.m_nBitsPerPixel);
    return nResult;
}

int CDisplay::Initialize(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel, uint16_t nGamma)
{
    // The switch's test pattern needs the images: a display in DISPLAY_ERROR stays in it.
    if (Configure(pDmaBuffer, nRows, nColumns, nBitsPerPixel, nGamma) != 0 && g_Peripheral.m_Address.GetAddress() == 0)
        SetMode(DIP_SWITCH_TEST_PATTERN, 0);
    ReportUndrawableDepth(nBitsPerPixel);
    s_pRunningDisplay = this;

    if (tx_event_flags_create(&m_EventFlags, "DISPLAY_EVENT_FLAGS") != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_event_flags_create DISPLAY ERROR");
        return 0;
    }
    // The block proves the pool still has room for a display-sized stack; it goes back on every
    // path. The hold timer comes before the thread, so the thread never runs without it.
    VOID* pBlock = nullptr;
    if (tx_byte_allocate(&g_BytePool, &pBlock, kDisplayStackSize, TX_NO_WAIT) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_byte_allocate DISPLAY ERROR");
        return 0;
    }
    int nResult = 1;
    if (tx_timer_create(&m_HoldTimer, "Display Timer", &CDisplay::HoldTimerExpired, 0, 1, 1, TX_NO_ACTIVATE) !=
        TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_timer_create DISPLAY ERROR");
        nResult = 0;
    } else if (tx_thread_create(&m_Thread, "Display Task", &CDisplay::DisplayThreadProc, 0, s_abyDisplayStack,
                                kDisplayStackSize, kDisplayPriority, kDisplayPriority, TX_NO_TIME_SLICE,
                                TX_AUTO_START) != TX_SUCCESS) {
        (void)g_Log.AddEntry(logcode::kResourceError, "tx_thread_create DISPLAY ERROR");
        (void)tx_timer_delete(&m_HoldTimer);
        nResult = 0;
    }
    (void)tx_byte_release(pBlock);
    return nResult;
}

void CDisplay::DisplayThreadProc(ULONG /*nInput*/)
{
    for (;;) {
        ULONG nFlags = 0;
        CDisplay* pDisplay = s_pRunningDisplay;
        if (pDisplay == nullptr ||
            tx_event_flags_get(&pDisplay->m_EventFlags, kDisplayTickEvent, TX_AND_CLEAR, &nFlags, TX_WAIT_FOREVER) !=
                TX_SUCCESS)
            return;
        pDisplay->DisplayIt();
    }
}

// The hold is over: wake the display thread for it. The divider count is left to the frame
// clock's interrupt, its only writer.
void CDisplay::HoldTimerExpired(ULONG /*nInput*/)
{
    CDisplay* pDisplay = s_pRunningDisplay;
    if (pDisplay == nullptr)
        return;
    pDisplay->m_nHoldRunning = 0;
    (void)tx_event_flags_set(&pDisplay->m_EventFlags, kDisplayTickEvent, TX_OR);
}

void CDisplay::SetMode(uint8_t nMode, uint8_t nSubmode)
{
    if (nMode == SWAP_SERIAL_PORTS) {
        g_Comm.DebugSerialPort(false);
    } else {
        if (m_nMode == PIXEL_TEST) {
            g_Peripheral.m_Diagnostics.ResetDiagnostics();
            m_bPixelTestRunning = 0;   // a pixel test asked for later starts from its first step
        }
        m_nMode = nMode;
        m_nSubmode = nSubmode;
    }
    (void)SetFrame(nullptr, 0, 0);
}

void CDisplay::PlaylistChange(void)
{
    m_bPlaylistChanged = 1;
    m_bFrameFreeze = 0;
    (void)SetFrame(nullptr, 0, 0);
}

void CDisplay::RequestRtdRefresh(void)
{
    m_nRtdRefresh = uint8_t(m_nRtdRefresh | 1u);
    (void)tx_event_flags_set(&m_EventFlags, kDisplayTickEvent, TX_OR);
}

const char* CDisplay::GetCurrentMessageName(unsigned long* pEntryId) const
{
    switch (m_nMode) {
    case TEST_PATTERN: return "TEST_PATTERN";
    case STANDBY: return "STANDBY";
    case DISPLAY_ERROR: return "DISPLAY_ERROR";
    default: break;
    }
    if (pEntryId != nullptr)
        *pEntryId = m_nCurrentEntryId;
    return m_szCurrentMessageName;
}

int CDisplay::UseCurrentMessageName(const char* pName)
{
    if (pName == nullptr)
        return 0;
    const size_t nLength = strnlen(pName, kMessageNameSize);
    if (nLength >= kMessageNameSize)
        return 0;
    std::memcpy(m_szCurrentMessageName, pName, nLength + 1);
    return 1;
}

void CDisplay::UseOriginalPriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kDisplayPriority, &nOld);
}

void CDisplay::UseAlternatePriority(void)
{
    UINT nOld = 0;
    (void)tx_thread_priority_change(&m_Thread, kDisplayAlternatePriority, &nOld);
}

void CDisplay::Heartbeat(void)
{
    static int s_nCalls = 0;
    if (++s_nCalls == kHeartbeatPeriod) {
        s_nCalls = 0;
        m_nHeartbeatState ^= 1;
    }
    mon_watchdog();   // the watchdog kick of the heartbeat
}

void CDisplay::Reset(uint8_t bBlank)
{
    m_nMode = RESET;
    if (bBlank) {
        reg16(fpga::kBase + fpga::kHeight, 0);
        reg16(fpga::kBase + fpga::kWidth, 0);
    }
    for (;;) {
        (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
        mon_appexit(0);
    }
}

// ---- Images ----

void CDisplay::FillImage(CImage* pImage, ColorValue nColor)
{
    if (pImage->m_pPixels != nullptr)
        (void)m_Render.PatBltIt(pImage, 0, 0, pImage->m_nWidth, pImage->m_nHeight, nColor);
}

void CDisplay::SetTextToRender(uint8_t* pnAge)
{
    if (pnAge != nullptr)
        *pnAge = 0;
    m_bTextRenderRequest = 1;
    FillImage(&m_TextImage, color::kTransparent);
}

void CDisplay::BlankDisplay(void)
{
    FillImage(&m_OutputImage, color::kOff);
    FillImage(&m_ComposeImage, color::kOff);
    FillImage(&m_PreviousImage, color::kOff);
    FillImage(&m_SpareImage, color::kOff);
    FillImage(&m_TextImage, color::kTransparent);
}

void CDisplay::ResetAllWindowStates(bool bAll)
{
    m_nWindowIndex = 0;
    for (CWindowState& state : m_aWindowStates)
        state.ResetWindowState(bAll);
    m_FrameState.ResetWindowState(bAll);
    m_bFrameLevelEffect = 1;
    if (bAll)
        FillImage(&m_TextImage, color::kTransparent);
}

void CDisplay::ClearPrevious(void)
{
    if (m_PreviousImage.m_pPixels != nullptr)
        std::memset(m_PreviousImage.m_pPixels, 0, ImageBytes());
}

void CDisplay::MultiModeCopyToDualPort(void)
{
    if (m_SectionImage.m_pPixels == nullptr)
        return;
    const uint32_t nCount = m_StypeManager.GetCount();
    for (uint32_t i = 0; i < nCount; ++i) {
        const CStype* pType = m_StypeManager.GetEntry(int(i));
        // Sections were validated against the sign when they were added, so each fits the
        // section buffer, which has the sign's size and depth.
        m_SectionImage.m_nBitsPerPixel = pType->m_nBitsPerPixel;
        m_SectionImage.m_nBytesPerPixel = BytesPerPixel(pType->m_nBitsPerPixel);
        m_SectionImage.m_nWidth = uint16_t(pType->m_nWidth);
        m_SectionImage.m_nHeight = uint16_t(pType->m_nHeight);
        (void)m_Render.BitBltIt(&m_SectionImage, 0, 0, unsigned(pType->m_nWidth), unsigned(pType->m_nHeight),
                                &m_OutputImage, pType->m_nX, pType->m_nY, 0, kTransparentKey);
        // The first section fills the staging region from its start, the second appends to it.
        if (m_Driver.CopyToDualPort(m_SectionImage.m_pPixels, pType->m_nHeight, pType->m_nWidth, int(i + 1)) == 0) {
            // Sections together larger than the staging region: the sign cannot change. Said once.
            if (!m_bSectionsRefused)
                (void)g_Log.AddEntry(logcode::kResourceError, "DISPLAY SECTIONS DO NOT FIT");
            m_bSectionsRefused = 1;
            return;
        }
    }
    // The second section's copy transferred both; a lone section is sent on its own.
    if (nCount == 1)
        m_Driver.TransferSections();
}
