// The frame tick: output of the frame composed on the previous tick, a pending frame selection,
// the display modes, and in NORMAL the timed outputs' check and the phase machine (load, entry,
// hold, exit) of the message.
#include <cstring>

#include "core/globals.h"
#include "core/monlib.h"
#include "display/Display.h"
#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"

namespace {
constexpr int kResetGpioPort = 0;
constexpr int kResetGpioPin = 18;
constexpr uint32_t kUart0Scratch = uart16550::kUart0Base + uart16550::kScr;
constexpr uint32_t kResetWatchdogKicks = 100000;
constexpr uint8_t kDefragTicks = 2;    // ticks before the restart of a defragment
constexpr uint32_t kHoldFlash = 73;    // "HF1": shows the frame itself once the hold is over
constexpr uint32_t kHundredths = 100;
}  // namespace

void CDisplay::DisplayIt(void)
{
    ++m_nTickCount;
    m_bTextRenderRequest = 0;

    const uint8_t nBrightness = g_Peripheral.m_Light.GetSignBrightness();
    m_Driver.SetBrightness(nBrightness);
    // The frame of the previous tick goes out first, before any composing.
    if (m_StypeManager.GetCount() > 0)
        MultiModeCopyToDualPort();
    else
        (void)m_Driver.CopyToDualPort(m_OutputImage.m_pPixels, m_OutputImage.m_nHeight, m_OutputImage.m_nWidth, 0);

    if (m_bLoadRequest) {
        // A frame selection: the number SelectFrame stored is the selected frame's (1 = first),
        // and it is what a peer reads while the frame stands (the running-message-name reply,
        // the status "fr"); the load starts its own count, the freeze stops the advance after it.
        const uint32_t nSelectedFrame = m_nFrameNumber;
        if (LoadNextMessage() == 0)
            (void)mon_printf("couldn't load next message\r\n");
        m_nFrameNumber = nSelectedFrame;
        ResetAllWindowStates(true);
        SetTextToRender(nullptr);
        g_Peripheral.m_RTD.UpdateRTD();
        m_bFrameFreeze = 1;
        m_bLoadRequest = 0;
        m_nPhase = PHASE_ENTRY;
        m_bPlaylistChanged = 0;
        (void)GetNextFrame();
        return;
    }
    if (nBrightness == 0) {
        BlankDisplay();
        return;
    }
    RunMode(m_nMode);
}

void CDisplay::RunMode(uint8_t nMode)
{
    const uint8_t nRate = m_nFrameRate;
    switch (nMode) {
    case STANDBY:
    case DISPLAY_ERROR:
        BlankDisplay();
        return;
    case TEST_PATTERN:
    case DIP_SWITCH_TEST_PATTERN:
        if (m_nModeTicks++ > 15u * (nRate / 10u)) {
            m_nModeTicks = 0;
            DisplayTestPattern();
        }
        return;
    case DEFRAG:
        (void)g_Log.AddEntry(logcode::kDefrag, "DEFRAG");
        (void)DisplayDefrag();
        (void)m_Driver.CopyToDualPort(m_OutputImage.m_pPixels, m_OutputImage.m_nHeight, m_OutputImage.m_nWidth, 0);
        if (m_nDefragCountdown > 0) {
            --m_nDefragCountdown;
            return;
        }
        m_nDefragCountdown = kDefragTicks;
        reg8(kUart0Scratch, uint8_t(reg8(kUart0Scratch) | uart16550::kScrDefragRestart));
        mon_restart(0);
        return;
    case BOOT:
        if (m_nModeTicks++ >= (3u * nRate) / 2u) {
            m_nModeTicks = 0;
            if (DisplayBootSequence() != 0) {
                m_nMode = NORMAL;
                m_nPhase = PHASE_LOAD;
            }
        }
        return;
    case RESET:
        for (;;) {
            for (uint32_t i = 0; i < kResetWatchdogKicks; ++i)
                mon_watchdog();
            (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
            mon_appexit(0);
        }
    case FREEZE:
        return;
    case REBOOT:
        BlankDisplay();
        (void)mon_pioclr(kResetGpioPort, kResetGpioPin);
        reg8(kUart0Scratch, uart16550::kScrFastClock);
        mon_restart(0);
        m_nMode = NORMAL;
        m_nPhase = PHASE_LOAD;
        return;
    case PIXEL_TEST:
        RunPixelTest();
        return;
    default:
        RunPhases();
        return;
    }
}

void CDisplay::RunPhases(void)
{
    g_Peripheral.m_IOManager.CheckIOPorts();
    if (m_bPlaylistChanged) {
        m_bPlaylistChanged = 0;
        m_nPhase = PHASE_LOAD;
    }
    switch (m_nPhase) {
    case PHASE_ENTRY:
        if (!m_bEffectFinished) {
            m_bEffectFinished = 1;
            (void)ParseCurrentFrame();
            return;
        }
        EndEntry();
        return;
    case PHASE_HOLD:
        RunHold();
        return;
    case PHASE_EXIT:
        if (!m_bEffectFinished) {
            m_bEffectFinished = 1;
            (void)ParseCurrentFrame();
            return;
        }
        NextFrameAfterEffects();
        return;
    default:
        BeginMessage();
        return;
    }
}

void CDisplay::BeginMessage(void)
{
    BlankDisplay();
    DisplayHeartbeat();
    if (LoadNextMessage() == 0) {
        m_nPhase = PHASE_LOAD;
        return;
    }
    m_nPhase = PHASE_ENTRY;
    ResetAllWindowStates(true);
    ++m_nFrameNumber;
    SetTextToRender(&m_nTextAge);
    g_Peripheral.m_RTD.UpdateRTD();
    m_bEffectFinished = 1;
    if (ParseNextFrame() == 0)
        m_nPhase = PHASE_LOAD;   // a message without a frame: try the next one at the next tick
    m_bLoadRequest = 0;
}

void CDisplay::NextFrameAfterEffects(void)
{
    m_nPhase = PHASE_ENTRY;
    ResetAllWindowStates(true);
    SetTextToRender(&m_nTextAge);
    g_Peripheral.m_RTD.UpdateRTD();
    (void)GetNextFrame();
}

void CDisplay::EndEntry(void)
{
    ResetAllWindowStates(false);
    const uint32_t nHold = m_Message.m_Frame.m_nHoldTime;
    if (nHold > 0) {
        m_bRtdRendered = 0;
        m_nPhase = PHASE_HOLD;
        // Unsigned on purpose: a hold shorter than one frame gives a large value, so only the
        // timer ends it; a hold of exactly one frame gives 0.
        m_nHoldRunning = uint32_t(m_nFrameRate) * nHold / kHundredths - 1u;
        (void)tx_timer_deactivate(&m_HoldTimer);
        (void)tx_timer_change(&m_HoldTimer, nHold, 0);
        (void)tx_timer_activate(&m_HoldTimer);
        m_nTextAge = 0;
        RunHold();
        return;
    }
    if (!m_bNoExitEffect) {
        m_bEffectFinished = 0;
        m_nPhase = PHASE_EXIT;
        if (m_ComposeImage.m_pPixels != nullptr)
            std::memset(m_ComposeImage.m_pPixels, 0, ImageBytes());
        return;
    }
    NextFrameAfterEffects();
}

void CDisplay::RefreshHeldText(void)
{
    if (m_nRtdRefresh & 1u) {
        if (m_bRtdRendered && m_nTextAge < m_nRenderIntervalRtd)
            return;   // the request stays pending
        SetTextToRender(&m_nTextAge);
        m_nRtdRefresh = uint8_t(m_nRtdRefresh & ~1u);
        m_bRtdRendered = 1;
        return;
    }
    if (m_bRtdRendered && m_nTextAge >= m_nRenderIntervalAfterRtd) {
        SetTextToRender(&m_nTextAge);
        m_bRtdRendered = 0;
    }
    if (!m_bRtdRendered && m_nTextAge >= m_nRenderIntervalHold)
        SetTextToRender(&m_nTextAge);
}

void CDisplay::RunHold(void)
{
    RefreshHeldText();
    if (time_to_restart_traveling_text()) {
        ResetAllWindowStates(true);
        SetTextToRender(&m_nTextAge);
        m_bEffectFinished = 1;
        (void)ParseCurrentFrame();
        return;
    }
    if (!m_bEffectFinished || m_nHoldRunning != 0) {
        m_bEffectFinished = 1;
        (void)ParseCurrentFrame();
        return;
    }
    (void)tx_timer_deactivate(&m_HoldTimer);
    if (m_bNoExitEffect) {
        NextFrameAfterEffects();
        return;
    }
    if (m_Message.m_Frame.m_nHoldEffect == kHoldFlash) {
        m_Render.HoldTimeExpired(true);
        (void)ParseCurrentFrame();
    }
    SetTextToRender(&m_nTextAge);
    ResetAllWindowStates(false);
    m_nPhase = PHASE_EXIT;
    m_bExitAfterHold = 1;
    m_bEffectFinished = 0;
}

int CDisplay::GetNextFrame(void)
{
    m_bEffectFinished = 1;
    if (ParseNextFrame() != 0) {
        if (!m_bFrameFreeze)
            ++m_nFrameNumber;
        return 1;
    }
    if (LoadNextMessage() != 0) {
        ++m_nFrameNumber;
        if (ParseNextFrame() != 0)
            return 1;
    }
    m_nPhase = PHASE_LOAD;
    return 0;
}
