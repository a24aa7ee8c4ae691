// The display object: the display engine's centre. It owns the working images, the window effect
// states, the FPGA driver, the renderer, the module diagnostics and the display sections, and runs
// "Display Task", which the frame clock wakes once per frame tick to output the frame composed on
// the previous tick and compose the next: the display modes, and in NORMAL the phase machine that
// loads a message, plays each frame's entry effect, holds it and plays its exit effect.
//
// The message parser is its base class: the parser calls back into the display for every frame,
// window, line and text item (the composition callbacks, display/DisplayComposition.cpp).
//
// Calling context: DisplayIt and the callbacks on "Display Task" only. SetMode, PlaylistChange,
// SelectFrame's requests, the RTD refresh request and the heartbeat come from other threads: each
// is a single byte or word written whole, read once per decision by the display thread. The frame
// clock (core/isr.cpp) writes the divider count and the text age from interrupt context.
#pragma once
#include <cstdint>

#include "display/DisplayDriver.h"
#include "display/Render.h"
#include "display/SimpleParser.h"
#include "display/StypeManager.h"
#include "display/WindowState.h"
#include "display/ZFont.h"
#include "display/message.h"
#include "display/module_diag.h"
#include "platform/rtos/tx_api.h"

enum EDisplayMode : uint8_t {
    NORMAL = 0, STANDBY = 1, TEST_PATTERN = 2, DEFRAG = 3, BOOT = 4, RESET = 5,
    DIP_SWITCH_TEST_PATTERN = 6, FREEZE = 7, SWAP_SERIAL_PORTS = 8, DISPLAY_ERROR = 9,
    REBOOT = 10, PIXEL_TEST = 11,
};

class CBootText;   // a boot screen's text (display/DisplayBootScreens.cpp)

// The message phase; values above PHASE_EXIT act as PHASE_LOAD.
enum EDisplayPhase : uint8_t { PHASE_LOAD = 0, PHASE_ENTRY = 1, PHASE_HOLD = 2, PHASE_EXIT = 3 };

constexpr size_t kMessageNameSize = 111;          // file names: at most 110 characters
constexpr int kWindowStates = 129;                // windows 0..128
constexpr ULONG kDisplayTickEvent = 0x1;           // "DISPLAY_EVENT_FLAGS": run one frame tick
constexpr uint16_t kFrameTickInterrupts = 271;    // fixed-interval interrupts in 1/120 s
constexpr uint8_t kFastestFrameRate = 120;

class CDisplay : public SimpleParser {
public:
    CDisplay(int nRows, int nColumns);
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;
    ~CDisplay() override;

    // Start-up, once: Configure (then, with the address switch at 0, mode
    // DIP_SWITCH_TEST_PATTERN unless Configure put the display in DISPLAY_ERROR), then the
    // thread's RTOS objects ("Display Timer", "DISPLAY_EVENT_FLAGS", "Display Task"). 1 ok, 0
    // failure (logged with code 11; the display then has no thread and the sign stays dark).
    [[nodiscard]] int Initialize(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel, uint16_t nGamma);
    // Allocates the images for the geometry, configures the driver and derives the frame clock
    // from the frame rate (0 counts as 1) and the FPGA's refresh rate. 1 ok; 0 the display went to
    // DISPLAY_ERROR: the driver refused, the heap cannot give the images, or no memory-map layout
    // of the sign fits the staging region (logged with code 11; the driver is then left alone).
    int Configure(uint8_t* pDmaBuffer, int nRows, int nColumns, uint8_t nBitsPerPixel, uint16_t nGamma);

    // Mode 8 (SWAP_SERIAL_PORTS) is no mode: it moves the monitor console by swapping the serial
    // ports and leaves mode and submode unchanged. Any value is stored (12..255 act as NORMAL);
    // the Z40 layer refuses the unknown ones. Clears the parser's frame selection.
    void SetMode(uint8_t nMode, uint8_t nSubmode);
    uint8_t GetMode(void) const { return m_nMode; }
    uint8_t GetSubmode(void) const { return m_nSubmode; }
    // The message phase (EDisplayPhase): 0 no message on display.
    uint8_t GetPhase(void) const { return m_nPhase; }
    uint32_t GetFrameNumber(void) const { return m_nFrameNumber; }
    uint32_t GetTickCount(void) const { return m_nTickCount; }
    // The schedule thread zeroes the display's tick count on every pass.
    void ClearTickCount(void) { m_nTickCount = 0; }

    // "TEST_PATTERN", "STANDBY" or "DISPLAY_ERROR" in those modes (the id is not stored); else the
    // current message's name, with its playlist entry id through pEntryId when given.
    const char* GetCurrentMessageName(unsigned long* pEntryId) const;
    // The current message's playlist entry id and name, whatever the mode.
    uint32_t GetCurrentEntryId(void) const { return m_nCurrentEntryId; }
    const char* GetCurrentName(void) const { return m_szCurrentMessageName; }
    // Copies pName into the current message name: 1, or 0 when it has 111 characters or more
    // (the current name is then unchanged).
    int UseCurrentMessageName(const char* pName);
    // The playlist manager: the playlist changed, drop the message and load the next at the next
    // tick; ends a frame selection.
    void PlaylistChange(void);
    // The RTD writers: render the text again soon (and wake the display thread).
    void RequestRtdRefresh(void);

    // Leaves to the boot monitor, which restarts the controller: mode RESET; with bBlank the
    // FPGA's size registers are zeroed first. Never returns.
    [[noreturn]] void Reset(uint8_t bBlank);
    // Called by the schedule thread every half second: toggles the heartbeat pixel every third
    // call and kicks the watchdog on every call.
    void Heartbeat(void);
    // The display thread's priority in the normal (16) and the alternate (9) set.
    void UseOriginalPriority(void);
    void UseAlternatePriority(void);

    // One frame tick (the display thread's work; tests call it directly).
    void DisplayIt(void);
    // Parses the next frame, or at the message's end loads the next message and parses its first
    // frame. Nonzero when a frame was parsed; phase 0 when nothing could be loaded.
    int GetNextFrame(void);
    // Zeroes *pnAge when given, asks the next parse to render the text again and clears the text
    // image to transparent.
    void SetTextToRender(uint8_t* pnAge);
    // Fills the output, compose, previous and spare images with off and the text image with
    // transparent.
    void BlankDisplay(void);
    // Window index 0, every window state and the frame state reset (fully with bAll, which also
    // clears the text image), frame-level effect on.
    void ResetAllWindowStates(bool bAll);
    // Cuts each display section out of the output image and hands it to the driver, which
    // transfers after the last one. Sections that do not fit the staging region together are
    // logged once (code 11) and not output.
    void MultiModeCopyToDualPort(void);

    // Whether every travelling window of the held frame has travelled its whole length.
    bool time_to_restart_traveling_text(void) const;
    // The layout operations of the composition (display/DisplayComposition.cpp).
    void SetVerticalJustification(CWindow* pWindow, CLine* pLines);
    void SetHorizontalJustification(CWindow* pWindow, CLine* pLine);
    // Moves the spaces of an RTD slice so that its text stands left (1), right (2) or centred (3)
    // within the slice's own length; 0 leaves it.
    static void SetRTDJustification(char* pText, unsigned nLength, uint8_t nJustification);
    // Bytes of pText (nLength) that fit on the line in the window's width.
    unsigned WordWrap(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow, CTextFormat* pFormat,
                      CZelphFont* pFont);

    // The display's message source and fonts (the controller display supplies them). Without a
    // source nothing loads; without fonts no text is drawn.
    virtual int LoadNextMessage(void) { return 0; }
    virtual CZelphFont* GetZelphFont(const char* /*pName*/) { return nullptr; }
    // The service screens (display/DisplayBootScreens.cpp). The boot sequence shows its next
    // screen and writes its text to the console: 0, or 1 (and a blank sign) when the sequence has
    // ended; a sequence broken off by another mode goes on where it stopped. The defragment
    // screen "Mem Check...": 1.
    virtual int DisplayBootSequence(void);
    virtual int DisplayDefrag(void);

    // ---- Service screens (display/DisplayTestPatterns.cpp, display/DisplayPixelTest.cpp) ----
    // One step of the test pattern numbered by the submode (in DIP_SWITCH_TEST_PATTERN the
    // address switch, stored as the submode first): 0 cycles through 1..12, 13 steps the boot
    // screens, 17 and above show a blank sign.
    void DisplayTestPattern(void);
    // Draws pText into the output image in the 7-row built-in font, full on, its top left at
    // (x, y); nothing without the font.
    void SimpleRenderTextString(int x, int y, const char* pText);
    // Draws pText in the font pFontName (lines nLineHeight rows high), full on, its top left at
    // (x, y), with a window and text format of its own; nothing without the font.
    void RenderServiceText(int x, int y, const char* pText, const char* pFontName, uint16_t nLineHeight);
    // The heartbeat pixel in the bottom right corner while the heartbeat state is 1 (phase 0,
    // after BlankDisplay); a second pixel left of it while Z40 password authentication is on.
    void DisplayHeartbeat(void);
    // One tick of mode PIXEL_TEST: with the sign diagnostics node configured one step of its
    // pixel test, otherwise the test ends (mode NORMAL, phase 0).
    void RunPixelTest(void);
    // One step of the pixel test through the sign diagnostics node.
    void PixelTest(void);
    // Start-up: a depth the renderer has no colour tables for (messages cannot show on it) is
    // logged once with code 11, naming the depth, rather than leaving a silently dark sign.
    void ReportUndrawableDepth(uint8_t nBitsPerPixel);

    CDisplayDriver m_Driver;
    CRender m_Render;

    // The frame clock, counted by the fixed-interval-timer handler: interrupts since the last
    // frame tick, interrupts per frame tick (271 x (120 / frame rate)), and frame ticks since the
    // text image was last rendered (wraps at 256).
    static constexpr uint16_t kInitialDividerLimit = 32520;
    uint16_t m_nDividerCount = 0;
    uint16_t m_nDividerLimit = kInitialDividerLimit;
    uint8_t m_nTextAge = 0;
    TX_EVENT_FLAGS_GROUP m_EventFlags;   // "DISPLAY_EVENT_FLAGS": kDisplayTickEvent = run one frame tick
    TX_THREAD m_Thread;                  // "Display Task"
    TX_TIMER m_HoldTimer;                // "Display Timer": one-shot, the hold time of a frame

    // Read by the renderer (display/Render.h) at every effect step and text item.
    uint8_t GetFrameRate(void) const { return m_nFrameRate; }
    // The configuration's settings (rfr, the type text's family, bseq). A frame rate of 0 is
    // refused: the frame clock divides by it.
    void SetFrameRate(uint8_t nRate) { if (nRate != 0) m_nFrameRate = nRate; }
    void SetProVariant(uint8_t bPro) { m_bProVariant = bPro; }
    uint8_t IsProVariant(void) const { return m_bProVariant; }
    void SetFullSequence(uint8_t bFull) { m_bFullSequence = bFull; }
    uint8_t IsFullSequence(void) const { return m_bFullSequence; }

    CStypeManager m_StypeManager;   // the display sections (STYPE)
    CModule_Diag m_ModuleDiag;      // the module diagnostics' surfaces (DIAG)
    uint8_t IsFrameLevelEffect(void) const { return m_bFrameLevelEffect; }
    uint8_t IsControlCodeMessage(void) const { return m_bControlCodeMessage; }

    // The working images (pixels owned by the display once configured).
    CImage* GetOutputImage(void) { return &m_OutputImage; }

protected:
    // ---- The parser's callbacks (display/DisplayComposition.cpp) ----
    void OnHorizontalJustification(void) override;
    void OnWindowFound(void) override;
    void OnFrameFound(void) override;
    void OnEndFrame(void) override;
    void OnEndWindow(void) override;
    void OnEndDimRendering(void) override;
    void OnRenderText(bool bDrawingPass, bool bClockFlag) override;
    void OnLineBreakFound(bool bDrawingPass) override;
    void OnOutputFound(void) override;
    int GetDisplayRows(void) override { return int(m_nRows); }
    int GetDisplayColumns(void) override { return int(m_nColumns); }
    void ClearPrevious(void) override;
    CImage* GetTextImage(void) override { return &m_TextImage; }

    // ---- The live fields (display/DisplayFields.cpp) ----
    static constexpr size_t kFieldTextSize = 255;   // one field's working text
    // The pending item's text: *ppText := pOut (kFieldTextSize bytes) holding the expanded field,
    // or the text run itself; returns its length. An RTD field may change the text format
    // (*pbFormatChanged := true); saved is the format before it.
    unsigned ExpandField(char* pOut, const char** ppText, bool bClockFlag, const CTextFormat& saved,
                         bool* pbFormatChanged);
    // The same in a travelling window: temperature and time hold still for one pass; only text
    // runs, RTD, time and temperature show.
    unsigned ExpandTravelField(char* pOut, const char** ppText, const CWindowState& state, const CTextFormat& saved,
                               bool* pbFormatChanged);
    // The RTD field's slice of the live buffer into pOut (at most 255 bytes, none past the
    // buffer's end), justified; an XTD field's control bytes set flash, font and colour.
    unsigned RenderRTD(char* pOut, const CTextFormat& saved, bool* pbFormatChanged);
    void ApplyRTDControls(const uint8_t (&abyControl)[4], const CTextFormat& saved);
    // Lays the item's text out on the window's lines (word wrap included) and draws it.
    void RenderFieldText(const char* pText, unsigned nLength, bool bDrawingPass);

    // Justifies each line of the window horizontally and starts its pen and start column there.
    void JustifyLines(CWindow& window);
    // The column where the pass began pLine: 0 while measuring, the justified column while
    // drawing (0 for a line of another window).
    uint16_t LineStart(const CWindow* pWindow, const CLine* pLine) const;

    // The boot screens' parts: the screen of the current step into text and the step to go on
    // with (0xFF: the sequence has ended); the text drawn alone in the system font at the top
    // left corner of a blank output image.
    uint8_t ComposeBootScreen(CBootText& text);
    uint8_t ComposeShortBootScreen(CBootText& text);
    void DrawServiceText(const char* pText);

    // The test patterns' parts: the colour step's cycle advance for pattern n, pattern n drawn
    // in colour k, and the module grid of pattern 12.
    void AdvancePatternCycle(uint8_t n);
    void DrawTestPattern(uint8_t n, ColorValue k);
    void DrawModuleGrid(void);
    // The pixel test's parts: the end of the test (the node's cycle ended, the light restored,
    // mode NORMAL, phase 0); one reading poll of a face with its retries, true when it answered;
    // the lit grid, one pixel per cell of nRowStep x nColumnStep (a step of 0 lights nothing).
    void EndPixelTest(void);
    bool PollPixelFace(uint32_t nCanId);
    void LightPixelGrid(uint32_t nRowStep, uint32_t nColumnStep, uint32_t nRowOffset, uint32_t nColumn);

    // The frame tick's parts (display/DisplayCycle.cpp).
    void RunMode(uint8_t nMode);
    void RunPhases(void);
    void BeginMessage(void);
    void EndEntry(void);
    void RunHold(void);
    void NextFrameAfterEffects(void);
    void RefreshHeldText(void);
    // One step of the frame's effect of the phase over the whole sign (the frame state).
    void StepFrameEffect(const CFrame& frame);
    uint32_t ImageBytes(void) const;
    // Fills pImage over its own size.
    void FillImage(CImage* pImage, ColorValue nColor);
    // The six images for the geometry: 1, or 0 (none kept) when the heap cannot give them.
    int AllocateImages(int nRows, int nColumns, uint8_t nBitsPerPixel);
    void ReleaseImages(void);
    // The running display's hold-timer expiry.
    static void HoldTimerExpired(ULONG nInput);
    static void DisplayThreadProc(ULONG nInput);

    CImage m_TextImage;
    uint8_t m_nHeartbeatState = 0;   // 1 while the heartbeat pixel is to be shown
    uint8_t m_nFrameRate = kFastestFrameRate;   // frames per second
    uint32_t m_nTickCount = 0;       // display ticks handled
    uint8_t m_bFullSequence = 1;     // 0: only the short boot sequence
    volatile uint32_t m_nHoldRunning = 0;   // nonzero while a hold time runs; the timer zeroes it
    volatile uint8_t m_nRtdRefresh = 0;     // bit 0: an RTD write wants the text rendered again
    volatile uint8_t m_bLoadRequest = 0;    // SelectFrame: load the next entry at the next tick
    volatile uint8_t m_bFrameFreeze = 0;    // the selected frame is shown; the number stays
    uint8_t m_bFrameLevelEffect = 0;     // 1 while the frame's own effect runs over the whole sign
    char m_szCurrentMessageName[kMessageNameSize] = {};
    uint32_t m_nCurrentEntryId = 0;
    uint8_t m_bEffectFinished = 1;       // a callback clears it while its effect step was not the last
    uint8_t m_bNoExitEffect = 1;         // cleared when the frame or one of its windows has an exit effect
    CImage m_PreviousImage;
    CImage m_ComposeImage;
    CImage m_OutputImage;
    CImage m_SpareImage;
    CImage m_SectionImage;
    uint32_t m_nRows;
    uint32_t m_nColumns;
    CWindowState m_aWindowStates[kWindowStates];
    CWindowState m_FrameState;
    uint8_t m_nWindowIndex = 0;
    uint16_t m_anLineStart[kWindowLines] = {};   // each line's start column in the current pass
    volatile uint8_t m_bPlaylistChanged = 0;
    uint8_t m_nPhase = PHASE_LOAD;
    volatile uint8_t m_nMode = BOOT;
    volatile uint8_t m_nSubmode = 0;
    uint32_t m_nFrameNumber = 0;         // 1-based frame on display, 0 before the first
    uint8_t m_nRenderIntervalRtd = 0;    // r / 12: an RTD render after an RTD render waits this long
    uint8_t m_nRenderIntervalHold = 0;   // r / 10: the periodic text render of a hold
    uint8_t m_nRenderIntervalAfterRtd = 0;   // r / 7: the periodic render after an RTD render
    uint8_t m_bExitAfterHold = 0;
    uint8_t m_bRtdRendered = 0;          // the last render of the hold was asked for by an RTD write
    uint8_t m_bProVariant = 0;           // family NP (1) or NIM (0)
    uint8_t m_bControlCodeMessage = 0;   // 1 while the message shown is a ".OMS" control-code message
    uint8_t m_nModeTicks = 0;            // ticks counted by the test-pattern and boot modes
    uint8_t m_nDefragCountdown = 2;
    uint16_t m_nPatternColour = 0;       // the test patterns' step in the depth's colour list
    uint8_t m_nCyclePattern = 1;         // the pattern pattern 0 shows, 1..12
    uint8_t m_nPatternStep = 0;          // the moving line's position in patterns 9 and 10, 0..7
    uint8_t m_bPixelTestRunning = 0;     // a pixel test has taken its first step
    uint32_t m_nPixelTestCountdown = 0;  // ticks until the next lit grid
    uint32_t m_nPixelTestStalls = 0;     // ticks in a row the node had no reading ready
    uint8_t m_nBootStep = 0;             // the boot screen shown next
    uint32_t m_nBootRepeats = 4;         // further showings of a network screen; kept between sequences
    uint32_t m_nBootPort = 0;            // the port entry shown next
    uint8_t m_bSectionsRefused = 0;      // the sections' overflow of the staging region was logged
    uint8_t* m_apPixels[6] = {};         // the six pixel buffers of Configure
    int m_nTravelTemperature = -200;     // a travelling pass's temperature (-200: read it again)
    uint32_t m_nTravelTime = 0;          // a travelling pass's time, seconds (0: read it again)
};
