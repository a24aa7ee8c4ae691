// The parser's callbacks that turn a parsed frame into pixels: frame and window backgrounds in
// the compose image, the lines of each window (line breaks, word wrap, vertical and horizontal
// justification), the text image laid over it, and one step of the phase's entry, hold or exit
// effect of the frame or of each window into the output image; and the message's output
// request, handed to the timed outputs.
#include <cstring>

#include "core/globals.h"
#include "display/Display.h"

namespace {
// The effect of the phase (1 entry, 2 hold, 3 exit) and its speed.
struct CPhaseEffect {
    uint32_t m_nId;
    uint32_t m_nRate;
};

template <typename TRecord>
CPhaseEffect EffectOfPhase(const TRecord& record, uint8_t nPhase)
{
    switch (nPhase) {
    case PHASE_ENTRY: return {record.m_nEntryEffect, record.m_nEntryRate};
    case PHASE_HOLD: return {record.m_nHoldEffect, record.m_nHoldRate};
    default: return {record.m_nExitEffect, record.m_nExitRate};
    }
}

bool IsEffectPhase(uint8_t nPhase) { return nPhase >= PHASE_ENTRY && nPhase <= PHASE_EXIT; }

constexpr uint32_t kEffectTravelDown = 65;   // "TTB"
constexpr uint32_t kEffectTravelUp = 66;     // "TBT"

bool IsTravelEffect(uint32_t nId)
{
    return nId == kEffectTravelLeft || nId == kEffectTravelDown || nId == kEffectTravelUp;
}

constexpr int kOutlineExtra = 2, kBoldExtra = 2, kShadowExtra = 1;
constexpr int kSpace = 32;
}  // namespace

void CDisplay::StepFrameEffect(const CFrame& frame)
{
    const CPhaseEffect effect = EffectOfPhase(frame, m_nPhase);
    if (m_Render.RenderEffect(0, 0, m_ComposeImage.m_nWidth, m_ComposeImage.m_nHeight, uint8_t(effect.m_nId),
                              int(effect.m_nRate), &m_FrameState, m_nPhase, &m_PreviousImage, &m_OutputImage,
                              &m_ComposeImage, &m_SpareImage, frame.m_pBackgroundImage) == 0)
        m_bEffectFinished = 0;
}

void CDisplay::OnFrameFound(void)
{
    CFrame& frame = m_Message.m_Frame;
    if (m_nPhase != PHASE_EXIT)
        (void)m_Render.RenderBackground(0, 0, m_ComposeImage.m_nWidth, m_ComposeImage.m_nHeight,
                                        frame.m_nBackgroundColor, &m_ComposeImage, frame.m_pBackgroundImage);
    if (m_nPhase == PHASE_EXIT && m_bExitAfterHold) {
        m_bExitAfterHold = 0;
        if (frame.m_nExitEffect != kEffectInstant) {
            (void)m_Render.BitBltIt(&m_PreviousImage, 0, 0, m_ComposeImage.m_nWidth, m_ComposeImage.m_nHeight,
                                    &m_ComposeImage, 0, 0, 0, kTransparentKey);
            FillImage(&m_ComposeImage, color::kOff);
        } else {
            FillImage(&m_PreviousImage, color::kOff);
        }
    }
    m_bNoExitEffect = 1;
    m_nWindowIndex = 0;
    const bool bOwnEffect = (m_nPhase == PHASE_ENTRY && frame.m_nEntryEffect != kEffectInstant) ||
                            (m_nPhase == PHASE_EXIT && frame.m_nExitEffect != kEffectInstant) ||
                            (m_nPhase == PHASE_HOLD && frame.m_nHoldEffect != kEffectHoldStill);
    if (bOwnEffect) {
        m_bFrameLevelEffect = 1;   // it runs in OnEndFrame
        return;
    }
    m_bFrameLevelEffect = 0;
    if (IsEffectPhase(m_nPhase))
        StepFrameEffect(frame);
}

void CDisplay::OnWindowFound(void)
{
    CWindow& window = m_Message.m_Window;
    if (!window.m_bTransparent) {
        if (m_nPhase != PHASE_EXIT)
            (void)m_Render.RenderBackground(window.m_nX, window.m_nY, window.m_nWidth, window.m_nHeight,
                                            window.m_nBackgroundColor, &m_ComposeImage, window.m_pBackgroundImage);
        else if (window.m_nExitEffect != kEffectInstant)
            (void)m_Render.PatBltIt(&m_ComposeImage, window.m_nX, window.m_nY, window.m_nWidth, window.m_nHeight,
                                    color::kOff);
    }
    // A 129th and later window of a frame reuse the last state.
    if (m_nWindowIndex < kWindowStates - 1)
        ++m_nWindowIndex;
    CWindowState& state = m_aWindowStates[m_nWindowIndex];
    state.m_nTextOffset = 0;
    std::memset(m_anLineStart, 0, sizeof m_anLineStart);   // the measuring pass begins
    if (m_bTextRenderRequest)
        ++state.m_nTextRenderCount;
}

void CDisplay::OnEndWindow(void)
{
    if (m_bFrameLevelEffect)
        return;
    CWindow& window = m_Message.m_Window;
    if (m_nPhase != PHASE_EXIT)
        (void)m_Render.BitBltIt(&m_ComposeImage, window.m_nX, window.m_nY, window.m_nWidth, window.m_nHeight,
                                &m_TextImage, window.m_nX, window.m_nY, color::kTransparent, kTransparentKey);
    if (window.m_nExitEffect != kEffectInstant)
        m_bNoExitEffect = 0;
    if (!IsEffectPhase(m_nPhase))
        return;
    const CPhaseEffect effect = EffectOfPhase(window, m_nPhase);
    if (m_Render.RenderEffect(window.m_nX, window.m_nY, window.m_nWidth, window.m_nHeight, uint8_t(effect.m_nId),
                              int(effect.m_nRate), &m_aWindowStates[m_nWindowIndex], m_nPhase, &m_PreviousImage,
                              &m_OutputImage, &m_ComposeImage, &m_SpareImage, window.m_pBackgroundImage) == 0)
        m_bEffectFinished = 0;
}

void CDisplay::OnEndFrame(void)
{
    CFrame& frame = m_Message.m_Frame;
    if (frame.m_nExitEffect != kEffectInstant)
        m_bNoExitEffect = 0;
    if (!m_bFrameLevelEffect)
        return;
    if (m_nPhase != PHASE_EXIT)
        (void)m_Render.BitBltIt(&m_ComposeImage, 0, 0, m_TextImage.m_nWidth, m_TextImage.m_nHeight, &m_TextImage, 0,
                                0, color::kTransparent, kTransparentKey);
    if (IsEffectPhase(m_nPhase))
        StepFrameEffect(frame);
}

void CDisplay::OnLineBreakFound(bool bDrawingPass)
{
    CWindowState& state = m_aWindowStates[m_nWindowIndex];
    if (bDrawingPass) {
        state.m_nCharacterIndex = 0;
        state.m_nTextOffset = 0;
        return;
    }
    CWindow& window = m_Message.m_Window;
    CLine& line = window.m_aLines[m_nCurrentLine];
    if (line.m_nJustification != kJustifyRight || window.m_bIgnoreText)
        return;
    // A right-justified line ends flush with the window: no gap after its last character.
    const CZelphFont* pFont = GetZelphFont(m_Message.m_TextFormat.m_szFontName);
    if (pFont == nullptr)
        return;
    const uint16_t nGap = pFont->GetHorizontalSeparator();
    if (line.m_nCursor > nGap)
        line.m_nCursor = uint16_t(line.m_nCursor - nGap);
}

void CDisplay::JustifyLines(CWindow& window)
{
    for (int i = 0; i < kWindowLines && window.m_aLines[i].m_nHeight != 0; ++i) {
        CLine& line = window.m_aLines[i];
        SetHorizontalJustification(&window, &line);
        line.m_nCursor = line.m_nX;
        m_anLineStart[i] = line.m_nX;
    }
}

void CDisplay::OnHorizontalJustification(void)
{
    if (m_bTextRenderRequest)
        JustifyLines(m_Message.m_Window);
}

void CDisplay::OnEndDimRendering(void)
{
    CWindow& window = m_Message.m_Window;
    SetVerticalJustification(&window, window.m_aLines);
    JustifyLines(window);
}

uint16_t CDisplay::LineStart(const CWindow* pWindow, const CLine* pLine) const
{
    if (pWindow != &m_Message.m_Window || pLine < pWindow->m_aLines || pLine >= pWindow->m_aLines + kWindowLines)
        return 0;
    return m_anLineStart[pLine - pWindow->m_aLines];
}

void CDisplay::SetVerticalJustification(CWindow* pWindow, CLine* pLines)
{
    // Bounded at the window's 25 lines: word wrap can fill every one of them.
    int nLines = 0;
    uint32_t nHeight = 0;
    while (nLines < kWindowLines && pLines[nLines].m_nHeight != 0) {
        nHeight += uint32_t(pLines[nLines].m_nHeight) + pWindow->m_nLineSpacing;
        ++nLines;
    }
    if (nLines == 0)
        return;
    uint32_t nFirst = uint32_t(int32_t(pWindow->m_nY)) + pLines[0].m_nHeight;
    if (nHeight <= pWindow->m_nHeight) {
        const uint32_t nFree = pWindow->m_nHeight - nHeight;
        if (pWindow->m_nVerticalJustification == kJustifyMiddle)
            nFirst += nFree / 2;
        else if (pWindow->m_nVerticalJustification == kJustifyBottom)
            nFirst += nFree;
    } else {
        pWindow->m_nVerticalJustification = kJustifyTop;
    }
    pLines[0].m_nY = uint16_t(nFirst);
    for (int i = 1; i < nLines; ++i)
        pLines[i].m_nY = uint16_t(pLines[i - 1].m_nY + pLines[i].m_nHeight + pWindow->m_nLineSpacing);
}

void CDisplay::SetHorizontalJustification(CWindow* pWindow, CLine* pLine)
{
    const uint16_t nLeft = uint16_t(pWindow->m_nX);
    if (pLine->m_nCursor > pWindow->m_nWidth) {
        pLine->m_nJustification = kJustifyLeft;
        pLine->m_nX = nLeft;
        return;
    }
    const uint16_t nFree = uint16_t(pWindow->m_nWidth - pLine->m_nCursor);
    if (pLine->m_nJustification == kJustifyCentre)
        pLine->m_nX = uint16_t(nLeft + nFree / 2);
    else if (pLine->m_nJustification == kJustifyRight)
        pLine->m_nX = uint16_t(nLeft + nFree);
    else
        pLine->m_nX = nLeft;
}

unsigned CDisplay::WordWrap(const char* pText, unsigned nLength, CLine* pLine, CWindow* pWindow,
                            CTextFormat* pFormat, CZelphFont* pFont)
{
    if (pFont == nullptr)
        return nLength;
    const uint8_t nStyle = pFormat->m_nStyle;
    const int nExtra = ((nStyle & style::kOutline) ? kOutlineExtra : 0) + ((nStyle & style::kBold) ? kBoldExtra : 0) +
                       ((nStyle & style::kShadow) ? kShadowExtra : 0);
    // Measured from the line's start column, which the pass keeps apart from the line's x: a tab
    // moves both pen and x, and its columns count. The measuring pass starts a line at 0; in the
    // drawing pass the line starts at its justified column, so the break falls where it was
    // measured.
    const uint16_t nStart = LineStart(pWindow, pLine);
    int nWidth = pLine->m_nCursor >= nStart ? int(pLine->m_nCursor) - int(nStart) : 0;
    unsigned nOverflow = nLength;
    for (unsigned i = 0; i < nLength; ++i) {
        int nCode = 0;
        if (CRender::ConvertUTF8toUCS(pText + i, nLength - i, &nCode) < 0)
            continue;
        // Fonts hold codes 0..255: a higher code point measures as its low byte's glyph, as the
        // renderer draws it.
        nWidth += pFont->GetHorizontalSeparator() + pFont->GetFontWidth(uint8_t(nCode & 0xFF)) + nExtra;
        if (nWidth > pWindow->m_nWidth) {
            nOverflow = i;
            break;
        }
    }
    if (nOverflow == nLength || nOverflow < 1)
        return nOverflow;
    for (unsigned j = nOverflow; j >= 1; --j) {
        int nCode = 0;
        if (CRender::ConvertUTF8toUCS(pText + j, nLength - j, &nCode) >= 0 && nCode == kSpace)
            return j + 1;   // the space stays on this line
    }
    return nOverflow;   // one word longer than the window: cut where it overflows
}

bool CDisplay::time_to_restart_traveling_text(void) const
{
    if (m_nHoldRunning == 0)
        return false;
    bool bAny = false;
    for (const CWindowState& state : m_aWindowStates) {
        if (state.m_nTravelEffect != kEffectTravelLeft || state.m_nLimit == 0 || state.m_nTravelPosition == 0)
            continue;
        if (state.m_nTravelPosition < state.m_nLimit)
            return false;
        bAny = true;
    }
    return bAny;
}

// ---- Text items ----

void CDisplay::OnRenderText(bool bDrawingPass, bool bClockFlag)
{
    CWindow& window = m_Message.m_Window;
    CTextFormat& format = m_Message.m_TextFormat;
    CWindowState& state = m_aWindowStates[m_nWindowIndex];
    char aText[kFieldTextSize] = {};
    const char* pText = aText;
    const CTextFormat saved = format;   // an RTD field's control bytes change it for this item only
    bool bFormatChanged = false;

    if (IsTravelEffect(window.m_nHoldEffect)) {
        window.m_nEntryEffect = window.m_nHoldEffect;
        if (m_nPhase != PHASE_HOLD)
            return;
        const unsigned nLength = ExpandTravelField(aText, &pText, state, saved, &bFormatChanged);
        if (bFormatChanged)
            format = saved;   // control bytes do not change the look of a travelling window
        CZelphFont* pFont = GetZelphFont(format.m_szFontName);
        if (pFont != nullptr && nLength != 0)
            (void)m_Render.RenderTravelText(pText, nLength, &window.m_aLines[m_nCurrentLine], &window, &format,
                                            bDrawingPass ? &m_TextImage : nullptr, m_nRows, m_nColumns, &state,
                                            pFont);
        format.m_nStyle = uint8_t(format.m_nStyle & ~style::kRtdText);
        return;
    }
    if (!m_bTextRenderRequest)
        return;
    const unsigned nLength = ExpandField(aText, &pText, bClockFlag, saved, &bFormatChanged);
    RenderFieldText(pText, nLength, bDrawingPass);
    format.m_nStyle = uint8_t(format.m_nStyle & ~style::kRtdText);
    if (bFormatChanged)
        format = saved;
}

void CDisplay::RenderFieldText(const char* pText, unsigned nLength, bool bDrawingPass)
{
    CWindow& window = m_Message.m_Window;
    CTextFormat& format = m_Message.m_TextFormat;
    CWindowState& state = m_aWindowStates[m_nWindowIndex];
    CZelphFont* pFont = GetZelphFont(format.m_szFontName);
    if (pFont == nullptr)
        return;
    CImage* pImage = bDrawingPass ? &m_TextImage : nullptr;
    auto render = [&](unsigned nBytes) {
        if (nBytes == 0)
            return;
        CLine* pLine = &window.m_aLines[m_nCurrentLine];
        (void)m_Render.RenderTextString(pText, nBytes, pLine, &window, &format, pImage, m_nRows, m_nColumns,
                                        &state.m_nTextRenderCount, pFont);
    };
    if (!window.m_bWordWrap) {
        render(nLength);
        return;
    }
    unsigned nUsedHeight = 0;
    unsigned n = WordWrap(pText, nLength, &window.m_aLines[m_nCurrentLine], &window, &format, pFont);
    // Every round either places text or uses a line; the bound holds on a last line that takes
    // nothing more.
    for (unsigned nRounds = nLength + kWindowLines; nLength > 0 && nUsedHeight < window.m_nHeight && nRounds > 0;
         --nRounds) {
        render(n);
        pText += n;
        nLength -= n;
        nUsedHeight += window.m_aLines[m_nCurrentLine].m_nHeight;
        if (nLength == 0)
            break;
        if (m_nCurrentLine < kWindowLines - 1) {
            state.m_nCharacterIndex = 0;
            state.m_nTextOffset = 0;
            ++m_nCurrentLine;
        }
        n = WordWrap(pText, nLength, &window.m_aLines[m_nCurrentLine], &window, &format, pFont);
    }
}

void CDisplay::OnOutputFound(void)
{
    const COutputRequest& output = m_Message.m_Output;
    CIOPort request;
    request.m_nPort = output.m_nPort;
    request.m_nOnTime = output.m_nOnTime;
    request.m_nOffTime = output.m_nOffTime;
    g_Peripheral.m_IOManager.InitPort(&request);
}
