// display/SimpleParser.cpp: attaching a message, walking its frames and windows, the element
// handlers, and the image lookups of frames and windows.
#include "display/SimpleParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "display/FlashFileCopy.h"
#include "display/MarkupScanner.h"
#include "display/RandomSource.h"
#include "platform/rtos/tx_api.h"

using markup::CValue;

namespace {

// The selection word carries the byte offset of the chosen frame's "<" in its low 31 bits and this
// flag for a choice not yet acted on. An offset of 0 means that no frame is selected.
constexpr uint32_t kSelectionNew = 0x80000000u;          // top bit of the selection word
constexpr uint32_t kSelectionOffsetMask = 0x7FFFFFFFu;
// Threads of priority 10 to 15 (comm, UDP, server, schedule) must not preempt the unpacking.
constexpr UINT kUnpackThreshold = 10;
// Further line breaks stay on this line, so the current line remains a valid index into the
// window's line array.
constexpr uint8_t kLastLine = kWindowLines - 1;
constexpr size_t kTypePrefixMax = 20;   // characters skipped before a message type keyword
constexpr size_t kCodeSize = 8;         // room for an effect code and a little more
constexpr int32_t kMaxU8 = 255, kMaxU16 = 65535;
constexpr ColorValue kControlCodeTextColor = 0x40000001u;   // RGB8 red
// The text of the space that a trailing line break renders, so that the empty line gets a height.
const char kTrailingSpace[] = " ";

// Clamping first keeps a value that is too large at the limit: 300 becomes 255, where a bare cast
// would wrap it to 44.
uint8_t ToU8(const CValue& value) { return uint8_t(markup::Clamp(value.ToInt(), 0, kMaxU8)); }
uint16_t ToU16(const CValue& value) { return uint16_t(markup::Clamp(value.ToInt(), 0, kMaxU16)); }

// Seconds (a decimal fraction) in units of 1/nPerSecond s, rounded, within 0 .. nMax; nan and
// negative values give 0.
uint32_t SecondsIn(const CValue& value, double nPerSecond, double nMax)
{
    // The added half turns the later truncation into rounding: 1.26 s at 10 per second gives 12.6
    // + 0.5 = 13.1, hence 13.
    const double n = value.ToDouble() * nPerSecond + 0.5;
    // Written as a negated comparison because each ordered comparison with nan is false, so nan
    // takes this branch too.
    if (!(n >= 1))
        return 0;
    // The limit is tested on the double, since converting a value beyond the range of uint32_t is
    // undefined in C++.
    return n >= nMax ? uint32_t(nMax) : uint32_t(n);
}

// The first letter of a value, or NUL.
char FirstLetter(const CValue& value) { return value.m_nLength > 0 ? value.m_pText[0] : '\0'; }

// Raises the calling thread's preemption threshold to min(10, its priority, its threshold) while
// images are unpacked, and puts the previous threshold back; nothing outside a thread.
class CUnpackThresholdRaise {
public:
    // The thread is remembered so that the destructor restores the threshold of the same thread. A
    // null thread leaves m_bRaised false and both ends do nothing.
    CUnpackThresholdRaise() : m_pThread(tx_thread_identify())
    {
        if (m_pThread == nullptr)
            return;
        // In ThreadX a lower number is more urgent, and a threshold may not be numerically above
        // the thread's own priority. A thread of priority 12 with threshold 12 goes to 10, one of
        // priority 5 stays at 5 or below, and a stricter threshold already in force is never
        // loosened.
        const UINT nThreshold = std::min({kUnpackThreshold, m_pThread->tx_thread_priority,
                                          m_pThread->tx_thread_preempt_threshold});
        // Only a successful change is marked, so the destructor never writes back an m_nPrevious
        // that the call did not fill in.
        m_bRaised = tx_thread_preemption_change(m_pThread, nThreshold, &m_nPrevious) == TX_SUCCESS;
    }
    ~CUnpackThresholdRaise()
    {
        // The service insists on a place for the old threshold; the value is not used.
        UINT nRaised = 0;
        if (m_bRaised)
            (void)tx_thread_preemption_change(m_pThread, m_nPrevious, &nRaised);
    }
    // A copy would restore the threshold a second time, possibly while the original object still
    // relies on it.
    CUnpackThresholdRaise(const CUnpackThresholdRaise&) = delete;
    CUnpackThresholdRaise& operator=(const CUnpackThresholdRaise&) = delete;

private:
    TX_THREAD* m_pThread;
    UINT m_nPrevious = 0;
    bool m_bRaised = false;
};

// The format must take exactly two unsigned values. Longer text is cut to kLogTextLength
// characters by snprintf.
void LogImageEvent(const char* pFormat, unsigned nFirst, unsigned nSecond)
{
    char szText[kLogTextLength + 1];
    std::snprintf(szText, sizeof szText, pFormat, nFirst, nSecond);
    (void)g_Log.AddEntry(logcode::kUnreadableFile, szText);
}

}  // namespace

// In-window elements, tried in this order after "/WD" and "BR": longer names before the names
// they begin with, so that any other name beginning with B is bold, with S shadow, and so on.
const SimpleParser::CInlineTag SimpleParser::kInlineTags[] = {
    {"FO", &SimpleParser::wpFontTagHandler},
    {"FL", &SimpleParser::wpFlashTagHandler},
    {"TIME", &SimpleParser::wpTimeTagHandler},
    {"TEMP", &SimpleParser::wpTempTagHandler},
    {"TMR", &SimpleParser::wpTimerTagHandler},
    {"TB", &SimpleParser::wpTabTagHandler},
    {"HMDTY", &SimpleParser::wpHumidityTagHandler},
    {"HRN", &SimpleParser::wpHornTagHandler},
    {"CNTR", &SimpleParser::wpCounterTagHandler},
    {"RTD", &SimpleParser::wpRTDTagHandler},
    {"JS", &SimpleParser::wpJustificationTagHandler},
    {"OUT", &SimpleParser::SkipElement},   // read by the header walk only
    {"/FL", &SimpleParser::wpEndFlashTagHandler},
    {"/B", &SimpleParser::wpEndBoldTagHandler},
    {"/I", &SimpleParser::wpEndItalicTagHandler},
    {"/U", &SimpleParser::wpEndUnderlineTagHandler},
    {"/S", &SimpleParser::wpEndShadowTagHandler},
    {"/O", &SimpleParser::wpEndOutlineTagHandler},
    {"B", &SimpleParser::wpBoldTagHandler},
    {"I", &SimpleParser::wpItalicTagHandler},
    {"U", &SimpleParser::wpUnderlineTagHandler},
    {"S", &SimpleParser::wpShadowTagHandler},
    {"O", &SimpleParser::wpOutlineTagHandler},
};

// Puts the pending item into its empty state, text kind with a null pointer, which the walk tests
// before it renders anything.
SimpleParser::SimpleParser()
{
    ClearPendingItem();
}

SimpleParser::~SimpleParser() = default;

// ---- Attaching ----
int SimpleParser::SetBuffer(char* pBuffer, unsigned long nLength, unsigned long nCapacity, char* pScratch,
                            unsigned long nScratchLength, bool bControlCodes)
{
    // The cached entries were looked up for the previous message, and the same identifier may name
    // another image in the new one.
    EmptyImageCache();
    // A message cut off inside a window must not leave that window open for the next one.
    m_bInWindow = 0;
    ClearPendingItem();
    m_bControlCodes = bControlCodes ? 1 : 0;
    m_pBuffer = pBuffer;
    // With all positions at the start, ParseCurrentFrame also works before any frame has been
    // found: it then walks from the beginning of the message.
    m_pStart = m_pPosition = m_pFrameStart = m_pWindowStart = m_pElementStart = pBuffer;
    m_pImageSection = pBuffer;
    // A null buffer gets an empty range whatever length was passed.
    m_pEnd = pBuffer + (pBuffer != nullptr ? nLength : 0);
    if (pBuffer == nullptr)
        return 0;
    // Control-code messages contain no markup, so the header walk, the search for "/MS" and the
    // unpacking are all left out.
    if (m_bControlCodes) {
        m_Message.m_TextFormat.m_nColor = kControlCodeTextColor;
        return 1;
    }
    // Two separate walks over the same text: the first takes the attributes of "MS", the second
    // reports each "OUT" and finds where the image section begins. A message without "/MS" is
    // rejected.
    ProcessMessageHeader();
    if (!FindBinaryOffset())
        return 0;
    // A file whose "/MS" is followed only by CR LF has no images.
    if (m_pEnd - m_pImageSection != 2)
        ProcessImages(pScratch, nScratchLength, std::max(nCapacity, nLength));
    // A failed unpacking does not make attaching fail: it is logged, and the frames can still be
    // walked.
    return 1;
}

// Reads the attributes of each "MS" element ahead of "/MS"; if there are several, the last type
// given holds. Other elements are passed over up to their closing bracket.
void SimpleParser::ProcessMessageHeader(void)
{
    // The header walk ends at "/MS": what follows is image data, where any byte may be "<".
    const char* p = m_pStart;
    while (const char* pName = markup::NextElement(&p, m_pEnd)) {
        if (markup::StartsWith(pName, m_pEnd, "/MS"))
            return;
        if (markup::StartsWith(pName, m_pEnd, "MS")) {
            // Handlers are entered with the position just behind the element's name, where the
            // attributes begin, and they move it on past the element.
            p = pName + 2;
            fpMessageTagHandler(&p);
        } else {
            SkipElement(&p);
        }
    }
}

// Starts from wherever m_pImageSection points, so the caller chooses the start of the walk:
// SetBuffer the message, ParseNextFrame the selected frame. On success the pointer moves to the
// byte behind "/MS>"; without "/MS" it stays and the result is 0. On the way each "OUT" is
// reported, so a walk from a selected frame reports those behind it again.
int SimpleParser::FindBinaryOffset(void)
{
    const char* p = m_pImageSection;
    while (const char* pName = markup::NextElement(&p, m_pEnd)) {
        if (markup::StartsWith(pName, m_pEnd, "/MS")) {
            SkipElement(&p);
            // The walk uses a const pointer, while the image section is overwritten by the
            // unpacking, so the position is rebuilt from the writable m_pBuffer. Both start at the
            // same address.
            m_pImageSection = m_pBuffer + (p - m_pStart);
            return 1;
        }
        if (markup::StartsWith(pName, m_pEnd, "OUT")) {
            p = pName + 3;
            wpOutputTagHandler(&p);
        } else {
            SkipElement(&p);
        }
    }
    return 0;
}

// Unpacks into the scratch area and copies the result over the packed data, because the packed
// bytes must stay intact while they are being read. The text in front of the image section is not
// touched.
void SimpleParser::ProcessImages(char* pScratch, unsigned long nScratchLength, unsigned long nCapacity)
{
    CUnpackThresholdRaise raise;
    // The unpacked section may fill the buffer from its own start to the end: with a capacity of
    // 100000 and a section at 2000 that is 98000 bytes. The caller passes a capacity no smaller
    // than the length, so the subtraction cannot wrap.
    const unsigned long nRoom = nCapacity - (unsigned long)(m_pImageSection - m_pStart);
    uint32_t nLength = 0;
    CUnpackReport report;
    // This value stands when there is no scratch area, which leads to the same logged outcome as a
    // failed unpacking.
    int nResult = kUnpackNoRoom;
    if (pScratch != nullptr)
        nResult = UnpackImageSection(m_pImageSection, m_pEnd, pScratch, uint32_t(std::min(nScratchLength, nRoom)),
                                     &nLength, &report);
    // The buffer and m_pEnd change only after the whole section has been unpacked; otherwise both
    // keep describing the packed data. m_pEnd must follow the new length, as image lookups are
    // bounded by it.
    if (nResult == kUnpackOk) {
        std::memcpy(m_pImageSection, pScratch, nLength);
        m_pEnd = m_pImageSection + nLength;
    } else {
        LogImageEvent("IMAGE SECTION KEPT PACKED-%u LEN %u", unsigned(nResult), unsigned(m_pEnd - m_pImageSection));
    }
    if (report.m_nTruncated != 0 || report.m_nShortImages != 0)
        LogImageEvent("IMAGE RECORD ERROR-%u %u", report.m_nTruncated, report.m_nShortImages);
}

// ---- Frames ----
int SimpleParser::ParseNextFrame(void)
{
    if (m_bControlCodes)
        return ParseControlCodeFrame(false);
    // Acquire pairs with the release store in SetFrame. Offset and flag sit in one atomic word, so
    // they are read as a consistent pair even if another thread is selecting a frame.
    uint32_t nSelection = m_nSelection.load(std::memory_order_acquire);
    const uint32_t nOffset = nSelection & kSelectionOffsetMask;
    // A selection made for another message may lie beyond this one's text: it is not used then.
    if (nOffset != 0 && nOffset < uint32_t(m_pImageSection - m_pStart)) {
        // The offset stays in force after its flag is cleared, so each call returns to the
        // selected frame and shows it again until SetFrame is called with a null buffer or another
        // frame.
        m_pPosition = m_pFrameStart = m_pStart + nOffset;
        // FindBinaryOffset starts from this pointer, so it is first set to the frame and then
        // advanced behind "/MS" again.
        m_pImageSection = m_pBuffer + nOffset;
        (void)FindBinaryOffset();
        // The flag limits the emptying of the cache to the first pass of a selection; repeats of
        // the same frame keep their cached images.
        if ((nSelection & kSelectionNew) != 0) {
            EmptyImageCache();
            // A newer selection published meanwhile keeps its own "new".
            (void)m_nSelection.compare_exchange_strong(nSelection, nSelection & ~kSelectionNew,
                                                       std::memory_order_acq_rel);
        }
    }
    // Attributes of the previous frame must not carry over to one that omits them.
    // ParseCurrentFrame leaves this step out, since it reads the same frame again.
    InitializeFrame();
    // Gives 1 when a frame has been walked to its end and 0 when the message has no further frame.
    return ParseFrame(m_pPosition);
}

int SimpleParser::ParseCurrentFrame(void)
{
    if (m_bControlCodes)
        return ParseControlCodeFrame(true);
    // m_pFrameStart is the "<" of the last frame found, so its "FR" attributes are read once more.
    // Afterwards the position is behind that frame, and ParseNextFrame goes on with the one after
    // it.
    return ParseFrame(m_pFrameStart);
}

// Control-code (".OMS") messages are parsed by the legacy branch, which this build does not
// have yet: such a message has no frames.
int SimpleParser::ParseControlCodeFrame(bool /*bCurrent*/)
{
    return 0;
}

// Selects the n-th frame, counted from 1; an n of 0 matches none. Only an offset is passed on, so
// the text given here must be laid out like the attached message. If the frame is not found the
// result is 0 and an earlier selection stays in force.
int SimpleParser::SetFrame(const char* pBuffer, unsigned long nLength, unsigned short n)
{
    if (pBuffer == nullptr) {
        // A zero word ends the repetition: ParseNextFrame then continues from its current
        // position.
        m_nSelection.store(0, std::memory_order_release);
        return 1;
    }
    const char* const pEnd = pBuffer + nLength;
    const char* p = pBuffer;
    unsigned nFrames = 0;
    // Frames are counted in the markup only: image data after "/MS" may hold "<FR" by chance.
    while (markup::FindChar(&p, pEnd, '<') && !markup::StartsWith(p, pEnd, "/MS")) {
        // The counter is raised only for elements that match "FR", because the right side of the
        // "or" is not evaluated for others.
        if (!markup::StartsWith(p, pEnd, "FR") || ++nFrames != n)
            continue;
        // FindChar leaves p behind the bracket, so one is taken off. In "<MS><FR>" p is 5 and the
        // stored offset 4, from where the walk meets the whole element.
        const uint32_t nOffset = uint32_t(p - 1 - pBuffer);
        // A larger offset would reach into the flag bit and be read back as a different position.
        if (nOffset > kSelectionOffsetMask)
            return 0;
        m_nSelection.store(nOffset | kSelectionNew, std::memory_order_release);
        return 1;
    }
    return 0;
}

// Walks from pFrom to the end of one frame and goes through the contents of each open window
// twice. The first pass measures; at "/WD" the position returns to the window's start and the same
// text is walked with m_bDrawingPass set, and the second "/WD" closes the window. Returns 1 at the
// end of a frame, 0 at "/MS" or the end of the text.
int SimpleParser::ParseFrame(const char* pFrom)
{
    m_bLineBreakPending = 0;
    m_pPosition = pFrom;
    m_nCurrentLine = 0;
    m_bDrawingPass = 0;
    for (;;) {
        const char* pName = GetElement(&m_pPosition);
        if (pName == nullptr)
            return 0;
        if (markup::StartsWith(pName, m_pEnd, "MS")) {
            m_pPosition = pName + 2;
            fpMessageTagHandler(&m_pPosition);
            continue;
        }
        if (markup::StartsWith(pName, m_pEnd, "/MS")) {
            SkipElement(&m_pPosition);
            return 0;
        }
        if (markup::StartsWith(pName, m_pEnd, "FR")) {
            m_pPosition = pName + 2;
            // A self-closed "FR" has no "/FR" to wait for, so the frame is complete here.
            if (fpFrameTagHandler(&m_pPosition)) {
                OnEndFrame();
                return 1;
            }
            continue;
        }
        if (markup::StartsWith(pName, m_pEnd, "/FR")) {
            SkipElement(&m_pPosition);
            OnEndFrame();
            return 1;
        }
        if (markup::StartsWith(pName, m_pEnd, "WD")) {
            // Set ahead of the handler, which clears it again when the window has no usable size;
            // its contents are then passed over as text outside any window.
            m_bInWindow = 1;
            m_pPosition = pName + 2;
            bool bValid = false;
            // A self-closed window has no contents to walk twice, so the notifications of both
            // passes are given in a row: line end, end of measuring, end of window.
            if (fpWindowTagHandler(&m_pPosition, &bValid) && bValid) {
                OnLineBreakFound(m_bDrawingPass != 0);
                m_pPosition = m_pWindowStart;
                OnEndDimRendering();
                m_nCurrentLine = 0;
                OnEndWindow();
                m_bInWindow = 0;
                m_bDrawingPass = 0;
            }
            continue;
        }
        if (markup::StartsWith(pName, m_pEnd, "!--")) {
            // Text before a comment is an item of its own: a run never spans the comment.
            if (m_bInWindow)
                FlushPendingItem();
            // A comment is left at "-->" and not at the first ">", so elements inside it have no
            // effect.
            m_pPosition = pName + 3;
            (void)markup::FindText(&m_pPosition, m_pEnd, "-->");
            continue;
        }
        // From here on only in-window elements are left; outside a window they are passed over, as
        // is the "/WD" of a window refused for its size.
        if (!m_bInWindow) {
            SkipElement(&m_pPosition);
            continue;
        }
        // Text collected in front of this element is rendered before the element takes effect: in
        // "a<B>b" the "a" goes out while bold is still off.
        FlushPendingItem();
        if (markup::StartsWith(pName, m_pEnd, "/WD")) {
            // The flag is set by "BR" and cleared by each rendered item, so here it means that
            // nothing followed the last break, as in "A<BR></WD>".
            if (m_bLineBreakPending) {
                m_Message.m_nFieldKind = field::kText;
                m_Message.m_Field.m_pText = kTrailingSpace;
                m_Message.m_Field.m_nTextLength = 1;
                RenderPendingItem();
            }
            SkipElement(&m_pPosition);
            // Second arrival at the same "/WD": the text has been drawn and the window is
            // finished.
            if (m_bDrawingPass) {
                OnEndWindow();
                m_bInWindow = 0;
                m_bDrawingPass = 0;
            } else {
                // No "BR" ends the last line, so its end is reported here, before the measuring
                // pass is declared over.
                OnLineBreakFound(false);
                m_bDrawingPass = 1;
                m_pPosition = m_pWindowStart;
                // The drawing pass lays out the text as measured: from the style of the window's start.
                m_Message.m_TextFormat = m_WindowStartFormat;
                OnEndDimRendering();
                m_nCurrentLine = 0;
            }
            m_bLineBreakPending = 0;
            continue;
        }
        // An unknown element loses only its own tag; text behind it is still shown.
        if (!HandleInWindowElement(pName))
            SkipElement(&m_pPosition);
        // Earlier text has been flushed already, so an item pending here comes from a field
        // handler such as the one for "TIME". It is rendered at once, before following text can
        // replace it.
        if (HasPendingItem() && !m_Message.m_Window.m_bIgnoreText)
            RenderPendingItem();
    }
}

// Handles a line break or passes the element to the first table entry whose name it begins with.
// "BR" has to be tested ahead of the table, where "B" would take it for bold. A result of false
// leaves the element for the caller to skip.
bool SimpleParser::HandleInWindowElement(const char* pName)
{
    if (markup::StartsWith(pName, m_pEnd, "BR")) {
        // The callback comes before the line number advances, so m_nCurrentLine still names the
        // line that has just ended.
        OnLineBreakFound(m_bDrawingPass != 0);
        CLine& line = m_Message.m_Window.m_aLines[m_nCurrentLine];
        // A line that got no height while it was walked takes the current font size, so that
        // consecutive breaks still leave space.
        if (line.m_nHeight == 0)
            line.m_nHeight = m_Message.m_TextFormat.m_nFontSize;
        // Breaks beyond the last line keep writing to it instead of running past the array.
        if (m_nCurrentLine < kLastLine)
            ++m_nCurrentLine;
        if (!m_Message.m_Window.m_bIgnoreText)
            m_bLineBreakPending = 1;
        SkipElement(&m_pPosition);
        return true;
    }
    for (const CInlineTag& tag : kInlineTags) {
        if (markup::StartsWith(pName, m_pEnd, tag.m_pName)) {
            // The position goes behind the matched table name, not behind the full name in the
            // text: "<BOLD>" matches "B", and its handler skips the remaining "OLD>".
            m_pPosition = pName + std::strlen(tag.m_pName);
            (this->*tag.m_pfnHandler)(&m_pPosition);
            return true;
        }
    }
    return false;
}

// Collects the text up to the next "<" as the pending run while a window is open, then returns the
// name of the element that follows, or null when there is none. The run is a pointer into the
// message with a length, not a copy, so the buffer must stay in place until the run is rendered.
const char* SimpleParser::GetElement(const char** ppPos)
{
    const char* p = *ppPos;
    CFieldData& item = m_Message.m_Field;
    for (; p < m_pEnd && *p != '<'; ++p) {
        if (!m_bInWindow)
            continue;
        // CR and LF are not shown and do not break a line of the window; only "BR" does. "AB", CR
        // LF, "CD" becomes two runs on the same line.
        if (*p == '\r' || *p == '\n') {
            // A run ends at a line end, so the display always gets contiguous characters.
            FlushPendingItem();
            continue;
        }
        // Opens a new run at this character unless one is already being extended; a leftover field
        // item is replaced by the text.
        if (m_Message.m_nFieldKind != field::kText || item.m_pText == nullptr) {
            m_Message.m_nFieldKind = field::kText;
            item.m_pText = p;
            item.m_nTextLength = 0;
        }
        ++item.m_nTextLength;
    }
    *ppPos = p;
    const char* pName = markup::NextElement(ppPos, m_pEnd);
    // p still points at the "<", while ppPos has moved on. The frame handler takes this address as
    // the place to which ParseCurrentFrame returns.
    if (pName != nullptr)
        m_pElementStart = p;
    return pName;
}

// Moves to just behind the next ">". FindBinaryOffset relies on this exact position, as the first
// image byte follows "/MS>" directly.
void SimpleParser::SkipElement(const char** ppPos)
{
    (void)markup::FindChar(ppPos, m_pEnd, '>');
}

// ---- Pending items ----
bool SimpleParser::HasPendingItem(void) const
{
    // A text item counts only once it has a pointer; a field of another kind is pending by its
    // kind alone.
    return m_Message.m_nFieldKind != field::kText || m_Message.m_Field.m_pText != nullptr;
}

// Only kind, pointer and length are reset. The other members of the item keep their values, so a
// field handler that needs a default has to set it.
void SimpleParser::ClearPendingItem(void)
{
    m_Message.m_nFieldKind = field::kText;
    m_Message.m_Field.m_pText = nullptr;
    m_Message.m_Field.m_nTextLength = 0;
}

// Text of a window with "ignt" is discarded, not merely left alone: GetElement would otherwise go
// on lengthening the old run across the next element.
void SimpleParser::FlushPendingItem(void)
{
    if (!HasPendingItem())
        return;
    if (m_Message.m_Window.m_bIgnoreText)
        ClearPendingItem();
    else
        RenderPendingItem();
}

// Hands the item to OnRenderText, which is told whether to draw or only to measure, and then
// empties it. The item is cleared after the callback because the callback reads it from m_Message.
void SimpleParser::RenderPendingItem(void)
{
    CWindow& window = m_Message.m_Window;
    CTextFormat& format = m_Message.m_TextFormat;
    // A depth of 0 leaves the colours in the mode they were read with.
    if (window.m_nColorDepth != 0) {
        // The window's depth decides the mode of every colour it draws with.
        const uint32_t nMode = color::ModeOfDepth(window.m_nColorDepth);
        window.m_nBackgroundColor = color::WithMode(window.m_nBackgroundColor, nMode);
        window.m_nForegroundColor = color::WithMode(window.m_nForegroundColor, nMode);
        format.m_nColor = color::WithMode(format.m_nColor, nMode);
        format.m_nBackgroundColor = color::WithMode(format.m_nBackgroundColor, nMode);
        format.m_nEffectColor = color::WithMode(format.m_nEffectColor, nMode);
    }
    const bool bTextRun = m_Message.m_nFieldKind == field::kText;
    // Saved after the mode change above, so the restored colour already fits the window's depth.
    const ColorValue nColor = format.m_nColor;
    OnRenderText(m_bDrawingPass != 0, false);
    // The text callback converts the colour in place; the next run starts from the markup's.
    if (bTextRun)
        format.m_nColor = nColor;
    ClearPendingItem();
    // Something now stands on the line, so "/WD" need not add a space to give it a height.
    m_bLineBreakPending = 0;
}

// ---- Records ----
void SimpleParser::InitializeFrame(void)
{
    m_Message.m_Frame.Reset();
}

// The frame's colours, effects, rates and default font are the starting values of each window. The
// reset has to come first, and the attributes of "WD" are read afterwards so that they override
// what is inherited.
void SimpleParser::InitializeWindow(void)
{
    CWindow& window = m_Message.m_Window;
    const CFrame& frame = m_Message.m_Frame;
    window.Reset();
    window.m_nBackgroundColor = frame.m_nBackgroundColor;
    window.m_nForegroundColor = frame.m_nForegroundColor;
    window.m_nEntryEffect = frame.m_nEntryEffect;
    window.m_nExitEffect = frame.m_nExitEffect;
    window.m_nHoldEffect = frame.m_nHoldEffect;
    window.m_nEntryRate = frame.m_nEntryRate;
    window.m_nExitRate = frame.m_nExitRate;
    window.m_nHoldRate = frame.m_nHoldRate;
    std::memcpy(m_Message.m_TextFormat.m_szFontName, frame.m_szDefaultFontName, kFontNameSize);
    m_Message.m_TextFormat.m_nFontSize = frame.m_nDefaultFontSize;
    window.m_bWordWrap = 0;
}

// Clears each slot, so the next lookup of an identifier has to search the image section again.
void SimpleParser::EmptyImageCache(void)
{
    for (CImage& entry : m_Message.m_Frame.m_aImageCache)
        entry.Reset();
}

// ---- Images ----
CImage* SimpleParser::FindImage(const char* pId)
{
    // The identifier is cut to the size used in the cache before it is compared, and a null one
    // counts as empty.
    char szId[kImageIdSize];
    std::snprintf(szId, sizeof szId, "%s", pId != nullptr ? pId : "");
    CImage* aCache = m_Message.m_Frame.m_aImageCache;
    if (m_bControlCodes) {
        // Control-code messages use slot 0 alone, for a picture from a flash file, and read the
        // file only when the name differs from the one held. A failed load leaves the slot as it
        // was, so the caller may get the earlier picture, but never a null pointer.
        if (std::strcmp(aCache[0].m_szId, szId) != 0)
            (void)LoadImage(szId);
        return &aCache[0];
    }
    return LookUpImage(m_Message.m_Frame.m_aImageCache, &m_nNextCacheSlot, m_pImageSection, m_pEnd, szId,
                       &m_MissingImage);
}

// Loads a display-sized picture from flash into slot 0. The result is 1 on each path and tells
// nothing about success; only the slot's identifier and contents do.
int SimpleParser::LoadImage(const char* pName)
{
    const int nColumns = GetDisplayColumns(), nRows = GetDisplayRows();
    // A picture that does not fit leaves the previous one in place.
    if (nColumns <= 0 || nRows <= 0 || uint64_t(nColumns) * uint64_t(nRows) > kPictureBufferSize)
        return 1;
    char szFile[TFSNAMESIZE + 1];
    // "LOGO" becomes "LOGO.OGR"; snprintf cuts a name that would not fit the buffer.
    std::snprintf(szFile, sizeof szFile, "%s.OGR", pName);
    uint8_t* pFile = nullptr;
    uint32_t nSize = 0;
    const int nCopy = CopyFlashFile(szFile, kPicturePlanes * PicturePlaneSize(uint32_t(nColumns), uint32_t(nRows)),
                                    &pFile, &nSize);
    // A missing file is passed over without a log entry, unlike one that cannot be copied or
    // decoded.
    if (nCopy == kFlashCopyMissing)
        return 1;
    // The decoder runs only on a complete copy and writes straight into m_abyPicture, the buffer
    // that slot 0 points to.
    const int bDecoded = nCopy == kFlashCopyOk &&
                         DecodePicture(pFile, nSize, uint32_t(nColumns), uint32_t(nRows), m_abyPicture, sizeof m_abyPicture);
    // Freed before the outcome is examined, so the failing and the successful path both release
    // the copy; free accepts a null pointer.
    std::free(pFile);
    if (!bDecoded) {
        LogImageEvent("PICTURE FILE ERROR-%u %u", unsigned(nCopy), nSize);
        return 1;
    }
    CImage& entry = m_Message.m_Frame.m_aImageCache[0];
    entry.m_nBitsPerPixel = 3;
    entry.m_nBytesPerPixel = 1;
    entry.m_nWidth = uint16_t(nColumns);
    entry.m_nHeight = uint16_t(nRows);
    // The pixels belong to the parser, not to the slot: they live as long as the parser and are
    // overwritten by the next picture.
    entry.m_pPixels = m_abyPicture;
    // One byte for each pixel, so a display of 160 by 32 gives 5120 bytes.
    entry.m_nDataLength = uint32_t(nColumns * nRows);
    entry.m_bEmpty = 0;
    // The stored name is what makes FindImage skip the file on the next request for the same
    // picture.
    std::snprintf(entry.m_szId, sizeof entry.m_szId, "%s", pName);
    return 1;
}

// ---- Element handlers ----
void SimpleParser::fpMessageTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"type"};
    struct CKeyword { const char* m_pUpper; const char* m_pLower; uint32_t m_nMode; };
    static const CKeyword kKeywords[] = {
        {"RGB32K", "rgb32k", color::kModeRgb32k}, {"TRI256", "tri256", color::kModeTri256},
        {"MONO64", "mono64", color::kModeMono64}, {"RGB8", "rgb8", color::kModeRgb8},
        {"TRI3", "tri3", color::kModeTri3}, {"MONO1", "mono1", color::kModeMono1},
    };
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 1, [this](size_t, const CValue& value) {
        // A copy of the pointer and length, so the prefix can be cut off without changing the
        // value passed in.
        CValue keyword = value;
        // A prefix of digits, punctuation and x or X (a depth such as "24x") is skipped.
        for (size_t n = 0; n < kTypePrefixMax && keyword.m_nLength > 0; ++n) {
            const unsigned char c = static_cast<unsigned char>(keyword.m_pText[0]);
            // Each character up to '9' in the character set counts as prefix: "24xRGB8" loses "2",
            // "4" and "x" and stops at "R".
            if (c > '9' && c != 'x' && c != 'X')
                break;
            ++keyword.m_pText;
            --keyword.m_nLength;
        }
        // An unknown type leaves the message without a colour mode, and ReadColor then ignores
        // "RDM".
        m_Message.m_nColorMode = 0;
        for (const CKeyword& k : kKeywords) {
            // Keywords match in all capitals or all small letters, not in mixed case, and anything
            // may follow them.
            if (keyword.StartsWith(k.m_pUpper) || keyword.StartsWith(k.m_pLower)) {
                m_Message.m_nColorMode = color::ModeNibble(k.m_nMode);
                m_Message.m_Window.m_nColorDepth = color::DepthOfMode(k.m_nMode);
                return;
            }
        }
    });
}

// Reads the frame's attributes and reports the frame. The scan passes the index of the matched
// name, so the order of kNames and the case numbers must change together. Returns whether the
// element closed itself.
int SimpleParser::fpFrameTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"ht", "en", "ex", "hd", "enr", "exr", "hdr", "fg", "bg", "im", "gto", "gfr"};
    CFrame& frame = m_Message.m_Frame;
    const int bSelfClosed = markup::ScanAttributes(ppPos, m_pEnd, kNames, 12, [&](size_t i, const CValue& value) {
        char szText[kImageIdSize];
        // Only "im", index 9, needs the room of an image identifier; the other texts used here are
        // short effect codes.
        value.CopyTo(szText, i == 9 ? kImageIdSize : kCodeSize);
        switch (i) {
        // Hold time is kept in hundredths of a second: "2.5" gives 250.
        case 0: frame.m_nHoldTime = SecondsIn(value, 100, 4294967295.0); break;
        case 1: frame.m_nEntryEffect = uint32_t(GetEntryEffectIdentifier(szText)); break;
        case 2: frame.m_nExitEffect = uint32_t(GetExitEffectIdentifier(szText)); break;
        case 3: frame.m_nHoldEffect = uint32_t(GetHoldEffectIdentifier(szText)); break;
        case 4: frame.m_nEntryRate = uint32_t(value.ToInt()); break;
        case 5: frame.m_nExitRate = uint32_t(value.ToInt()); break;
        case 6: frame.m_nHoldRate = uint32_t(value.ToInt()); break;
        // The present colour is passed along because "RDM" falls back to it when the message has
        // no colour mode.
        case 7: frame.m_nForegroundColor = ReadColor(value.m_pText, value.m_nLength, frame.m_nForegroundColor); break;
        case 8:
            // The frame background takes numbers as they stand, and the two gradients.
            if (value.StartsWith("HGRAD"))
                frame.m_nBackgroundColor = color::kHorizontalGradient;
            else if (value.StartsWith("VGRAD"))
                frame.m_nBackgroundColor = color::kVerticalGradient;
            else if (value.StartsWith("RDM"))
                frame.m_nBackgroundColor = ReadColor(value.m_pText, value.m_nLength, frame.m_nBackgroundColor);
            else
                frame.m_nBackgroundColor = ColorValue(value.ToInt());
            break;
        // The lookup happens during the scan, so m_pImageSection must already point behind "/MS".
        case 9: frame.m_pBackgroundImage = FindImage(szText); break;
        case 10: frame.m_nGoTo = value.ToInt(); break;
        default: frame.m_nGoFrom = value.ToInt(); break;
        }
    });
    // Taken from the "<" noted by GetElement, since ppPos is already behind the element.
    m_pFrameStart = m_pElementStart;
    // Reported once the scan is over, so the callback sees the frame with all its attributes.
    OnFrameFound();
    return bSelfClosed;
}

// Sets up a window from the frame's values, overrides them with its own attributes and notes where
// its contents start. pbValid tells whether the size is usable, the result whether the element
// closed itself; only a valid window is reported.
int SimpleParser::fpWindowTagHandler(const char** ppPos, bool* pbValid)
{
    static const char* const kNames[] = {"h", "w", "x", "y", "en", "ex", "hd", "enr", "exr", "hdr", "fg", "bg",
                                         "bc", "trans", "ls", "ignt", "im", "ww"};
    InitializeWindow();
    CWindow& window = m_Message.m_Window;
    // The message type supplies the depth, and a "bc" attribute may replace it during the scan.
    window.m_nColorDepth = color::DepthOfMode(color::ModeOf(m_Message.m_nColorMode));
    m_nCurrentLine = 0;
    // Height and width are kept in 32 bits until the check after the scan; without an attribute
    // the values of the reset window apply.
    int32_t nHeight = window.m_nHeight, nWidth = window.m_nWidth;
    const int bSelfClosed = markup::ScanAttributes(ppPos, m_pEnd, kNames, 18, [&](size_t i, const CValue& value) {
        char szText[kImageIdSize];
        value.CopyTo(szText, i == 16 ? kImageIdSize : kCodeSize);
        switch (i) {
        case 0: nHeight = value.ToInt(); break;
        case 1: nWidth = value.ToInt(); break;
        case 2: window.m_nX = int16_t(markup::Clamp(value.ToInt(), INT16_MIN, INT16_MAX)); break;
        case 3: window.m_nY = int16_t(markup::Clamp(value.ToInt(), INT16_MIN, INT16_MAX)); break;
        case 4: window.m_nEntryEffect = uint32_t(GetEntryEffectIdentifier(szText)); break;
        case 5: window.m_nExitEffect = uint32_t(GetExitEffectIdentifier(szText)); break;
        case 6: window.m_nHoldEffect = uint32_t(GetHoldEffectIdentifier(szText)); break;
        case 7: window.m_nEntryRate = uint32_t(value.ToInt()); break;
        case 8: window.m_nExitRate = uint32_t(value.ToInt()); break;
        case 9: window.m_nHoldRate = uint32_t(value.ToInt()); break;
        case 10:
            window.m_nForegroundColor = ReadColor(value.m_pText, value.m_nLength, window.m_nForegroundColor);
            // The window's foreground also becomes the colour of its text, until a font element
            // changes it.
            m_Message.m_TextFormat.m_nColor = window.m_nForegroundColor;
            break;
        case 11: window.m_nBackgroundColor = ReadColor(value.m_pText, value.m_nLength, window.m_nBackgroundColor); break;
        case 12: window.m_nColorDepth = ToU8(value); break;
        case 13: window.m_bTransparent = value.ToInt() != 0; break;
        case 14: window.m_nLineSpacing = ToU8(value); break;
        case 15: window.m_bIgnoreText = value.ToInt() != 0; break;
        case 16: window.m_pBackgroundImage = FindImage(szText); break;
        default: window.m_bWordWrap = value.ToInt() != 0; break;
        }
    });
    ClearPendingItem();
    // First byte of the contents, to which ParseFrame returns for the drawing pass.
    m_pWindowStart = *ppPos;
    // Saved after the scan, so that it includes the window's "fg" and the default font. Style
    // changes made while measuring are undone by restoring it.
    m_WindowStartFormat = m_Message.m_TextFormat;
    // The size is checked before it is narrowed: 70000 rows is large, not 4464.
    *pbValid = nHeight >= 1 && nWidth >= 1;
    window.m_nHeight = uint16_t(markup::Clamp(nHeight, 0, kMaxU16));
    window.m_nWidth = uint16_t(markup::Clamp(nWidth, 0, kMaxU16));
    if (*pbValid)
        OnWindowFound();
    else
        m_bInWindow = 0;   // its contents are skipped until the next window or frame
    return bSelfClosed;
}

// Turns an attribute into a colour of the message's mode. "RDM" picks a random one, or keeps
// nCurrent when there is no mode to pick from.
ColorValue SimpleParser::ReadColor(const char* pText, size_t nLength, ColorValue nCurrent) const
{
    const CValue value{pText, nLength};
    if (value.StartsWith("RDM")) {
        const uint32_t nMode = color::ModeOf(m_Message.m_nColorMode);
        return nMode != color::kModeNone ? color::RandomColor(nMode, g_DisplayRandom) : nCurrent;
    }
    // The mode bits are merged into the number, so each stored colour says how it is to be read.
    return ColorValue(value.ToInt()) | m_Message.m_nColorMode;
}

void SimpleParser::wpFontTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"fc", "sz", "clr"};
    // Attributes that are not given keep their present value, so "sz" alone changes the size and
    // leaves font and colour.
    CTextFormat& format = m_Message.m_TextFormat;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 3, [&](size_t i, const CValue& value) {
        if (i == 0)
            value.CopyTo(format.m_szFontName, sizeof format.m_szFontName);
        else if (i == 1)
            format.m_nFontSize = ToU8(value);
        else
            format.m_nColor = ReadColor(value.m_pText, value.m_nLength, format.m_nColor);
    });
}

void SimpleParser::wpTimeTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"fmt", "zn", "lang"};
    CFieldData& item = m_Message.m_Field;
    // The item is reused by each field, so the format of an earlier one has to be removed.
    item.m_szFormat[0] = '\0';
    bool bZoneGiven = false;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 3, [&](size_t i, const CValue& value) {
        if (i == 0) {
            value.CopyTo(item.m_szFormat, sizeof item.m_szFormat);
        } else if (i == 1) {
            item.m_nZoneOffset = int16_t(markup::Clamp(value.ToInt(), INT16_MIN, INT16_MAX));
            bZoneGiven = true;
        } else {
            item.m_nLanguage = ToU8(value);
        }
    });
    // Without "zn" the clock's current offset is used. A separate flag is needed because an
    // explicit zone of 0 is a valid choice.
    if (!bZoneGiven)
        item.m_nZoneOffset = int16_t(g_Peripheral.m_Clock.GetDSTimeZoneOffset());
    // Setting the kind is what makes the field pending; ParseFrame renders it right after the
    // handler returns.
    m_Message.m_nFieldKind = field::kTime;
}

// Shared by the fields whose only attribute is "fmt"; nKind tells the renderer which value to
// show.
void SimpleParser::ReadFormatField(const char** ppPos, uint32_t nKind)
{
    static const char* const kNames[] = {"fmt"};
    CFieldData& item = m_Message.m_Field;
    item.m_szFormat[0] = '\0';
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 1, [&](size_t, const CValue& value) {
        value.CopyTo(item.m_szFormat, sizeof item.m_szFormat);
    });
    m_Message.m_nFieldKind = nKind;
}

// Shared by timers and counters. Without "num" the field refers to number 0, not to that of the
// previous field.
void SimpleParser::ReadCounterField(const char** ppPos, uint32_t nKind)
{
    static const char* const kNames[] = {"num", "fmt"};
    CFieldData& item = m_Message.m_Field;
    item.m_nCounter = 0;
    item.m_szFormat[0] = '\0';
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 2, [&](size_t i, const CValue& value) {
        if (i == 0)
            item.m_nCounter = ToU8(value);
        else
            value.CopyTo(item.m_szFormat, sizeof item.m_szFormat);
    });
    m_Message.m_nFieldKind = nKind;
}

void SimpleParser::wpTempTagHandler(const char** ppPos) { ReadFormatField(ppPos, field::kTemperature); }
void SimpleParser::wpHumidityTagHandler(const char** ppPos) { ReadFormatField(ppPos, field::kHumidity); }
void SimpleParser::wpTimerTagHandler(const char** ppPos) { ReadCounterField(ppPos, field::kTimer); }

void SimpleParser::wpCounterTagHandler(const char** ppPos)
{
    // Reading comes first and the check second, both before ParseFrame renders the pending field.
    ReadCounterField(ppPos, field::kCounter);
    // The format is printed with the counter's value: a file uploaded over a link must not be
    // able to make printf read or write beyond that one integer.
    if (!IsSafeCounterFormat(m_Message.m_Field.m_szFormat)) {
        (void)g_Log.AddEntry(logcode::kUnreadableFile, "COUNTER FORMAT REFUSED");
        // Only the format is dropped; the counter field itself stays pending.
        m_Message.m_Field.m_szFormat[0] = '\0';
    }
}

void SimpleParser::wpRTDTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"buf", "partition", "item", "len", "ctrl", "js"};
    CFieldData& item = m_Message.m_Field;
    // Defaults for each attribute, so that nothing is taken over from an earlier "RTD" in the same
    // message.
    item.m_nRtdBuffer = item.m_nRtdPartition = item.m_nRtdLength = 0;
    item.m_nRtdItem = 0;
    item.m_nRtdControl = kRtdControlNone;
    item.m_nRtdJustification = kRtdJustifyNone;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 6, [&](size_t i, const CValue& value) {
        switch (i) {
        case 0: item.m_nRtdBuffer = ToU8(value); break;
        case 1: item.m_nRtdPartition = ToU8(value); break;
        case 2: item.m_nRtdItem = ToU16(value); break;
        case 3: item.m_nRtdLength = ToU8(value); break;
        case 4:
            item.m_nRtdControl = value.StartsWith("XTD") ? kRtdControlXtd
                               : value.StartsWith("HRN") ? kRtdControlHorn : kRtdControlNone;
            break;
        default: {
            const char c = FirstLetter(value);
            // Only capital letters count; any other value means no justification.
            item.m_nRtdJustification = c == 'L' ? kRtdJustifyLeft : c == 'R' ? kRtdJustifyRight
                                     : c == 'C' ? kRtdJustifyCentre : kRtdJustifyNone;
            break;
        }
        }
    });
    m_Message.m_nFieldKind = field::kRtd;
}

void SimpleParser::wpHornTagHandler(const char** ppPos) { SkipElement(ppPos); }

void SimpleParser::wpFlashTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"on", "off"};
    CTextFormat& format = m_Message.m_TextFormat;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 2, [&](size_t i, const CValue& value) {
        // Tenths of a second in 8 bits: longer times are cut to 25.5 s, not wrapped.
        (i == 0 ? format.m_nFlashOn : format.m_nFlashOff) = uint8_t(SecondsIn(value, 10, kMaxU8));
    });
    // The bit is set even without attributes, in which case the times set before continue to
    // apply.
    format.m_nStyle |= style::kFlash;
}

// Reached from FindBinaryOffset, not from the frame walk, where the table skips "OUT".
void SimpleParser::wpOutputTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"port", "on", "off"};
    COutputRequest& output = m_Message.m_Output;
    // Cleared first, as one message may hold several requests and each must start from defaults.
    output = COutputRequest{};
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 3, [&](size_t i, const CValue& value) {
        if (i == 0)
            output.m_nPort = ToU8(value);
        else
            (i == 1 ? output.m_nOnTime : output.m_nOffTime) = SecondsIn(value, 10, 4294967295.0);
    });
    OnOutputFound();
}

void SimpleParser::wpJustificationTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"h", "v"};
    CWindow& window = m_Message.m_Window;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 2, [&](size_t i, const CValue& value) {
        const char c = FirstLetter(value);
        if (i == 0) {
            CLine* aLines = window.m_aLines;
            uint8_t& nJustification = aLines[m_nCurrentLine].m_nJustification;
            if (c == 'L')
                nJustification = kJustifyLeft;
            else if (c == 'C')
                nJustification = kJustifyCentre;
            else if (c == 'R')
                nJustification = kJustifyRight;
            for (int nLine = m_nCurrentLine + 1; nLine < kWindowLines; ++nLine)
                aLines[nLine].m_nJustification = nJustification;
        } else if (c == 'T') {
            window.m_nVerticalJustification = kJustifyTop;
        } else if (c == 'M') {
            window.m_nVerticalJustification = kJustifyMiddle;
        } else if (c == 'B') {
            window.m_nVerticalJustification = kJustifyBottom;
        }
    });
}

// Moves the current line on by "w" columns, or by one if the attribute is missing. It acts in both
// passes, so the space is measured as well as drawn.
void SimpleParser::wpTabTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"w"};
    uint8_t nColumns = 1;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 1, [&](size_t, const CValue& value) {
        nColumns = uint8_t(value.ToInt());   // taken modulo 256
    });
    CLine& line = m_Message.m_Window.m_aLines[m_nCurrentLine];
    line.m_nCursor = uint16_t(line.m_nCursor + nColumns);
    line.m_nX = uint16_t(line.m_nX + nColumns);
}

// Common end of the plain style elements: passes over the element and changes a single bit,
// leaving the other styles on. Text in front of it has already been rendered in the old style.
void SimpleParser::SetStyle(const char** ppPos, uint8_t nBit, bool bOn)
{
    SkipElement(ppPos);
    uint8_t& nStyle = m_Message.m_TextFormat.m_nStyle;
    nStyle = uint8_t(bOn ? nStyle | nBit : nStyle & ~nBit);
}

void SimpleParser::wpBoldTagHandler(const char** ppPos) { SetStyle(ppPos, style::kBold, true); }
void SimpleParser::wpEndBoldTagHandler(const char** ppPos) { SetStyle(ppPos, style::kBold, false); }
void SimpleParser::wpItalicTagHandler(const char** ppPos) { SetStyle(ppPos, style::kItalic, true); }
void SimpleParser::wpEndItalicTagHandler(const char** ppPos) { SetStyle(ppPos, style::kItalic, false); }
void SimpleParser::wpUnderlineTagHandler(const char** ppPos) { SetStyle(ppPos, style::kUnderline, true); }
void SimpleParser::wpEndUnderlineTagHandler(const char** ppPos) { SetStyle(ppPos, style::kUnderline, false); }
void SimpleParser::wpEndShadowTagHandler(const char** ppPos) { SetStyle(ppPos, style::kShadow, false); }
void SimpleParser::wpEndOutlineTagHandler(const char** ppPos) { SetStyle(ppPos, style::kOutline, false); }
void SimpleParser::wpEndFlashTagHandler(const char** ppPos) { SetStyle(ppPos, style::kFlash, false); }

void SimpleParser::wpShadowTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"x", "y", "clr"};
    CTextFormat& format = m_Message.m_TextFormat;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 3, [&](size_t i, const CValue& value) {
        if (i == 0)
            format.m_nShadowX = ToU8(value);
        else if (i == 1)
            format.m_nShadowY = ToU8(value);
        else
            format.m_nEffectColor = ReadColor(value.m_pText, value.m_nLength, format.m_nEffectColor);
    });
    // The shadow is switched on even without attributes and then uses the offsets and colour
    // already stored.
    format.m_nStyle |= style::kShadow;
}

void SimpleParser::wpOutlineTagHandler(const char** ppPos)
{
    static const char* const kNames[] = {"w", "clr"};
    CTextFormat& format = m_Message.m_TextFormat;
    (void)markup::ScanAttributes(ppPos, m_pEnd, kNames, 2, [&](size_t i, const CValue& value) {
        if (i == 0)
            format.m_nOutlineWidth = ToU8(value);
        else
            format.m_nEffectColor = ReadColor(value.m_pText, value.m_nLength, format.m_nEffectColor);
    });
    // Only the bit for the outline is added; a shadow already switched on stays.
    format.m_nStyle |= style::kOutline;
}
