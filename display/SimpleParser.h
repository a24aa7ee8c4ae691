// The message parser: reads a .J4M message in place from the message buffer and turns it, one
// frame at a time, into the records of display/message.h and a fixed sequence of calls to its
// own pure virtual operations, which the display (CDisplay) implements. Text is never copied:
// a text run is handed over as a pointer into the buffer and a length. The image section after
// "/MS" is unpacked once when the buffer is attached (display/ImageCache.h).
//
// Markup: one message element MS, then frames FR ... /FR holding windows WD ... /WD holding
// text and inline elements (fonts, styles, justification, tabs, breaks, live fields); output
// elements OUT stand before "/MS"; comments <!-- ... --> anywhere outside a tag; then "/MS" and
// the image section. The lexical rules are those of display/MarkupScanner.h.
//
// Callbacks of one frame, in order: OnFrameFound; for each valid window OnWindowFound, the
// measuring pass (OnRenderText(false, false) per text item, OnLineBreakFound(false) per BR),
// OnEndDimRendering, the drawing pass (the same with true), OnEndWindow; then OnEndFrame.
// Every callback may read the parser's message record (m_Message) and current line.
//
// Calling context: SetBuffer, ParseNextFrame and ParseCurrentFrame on the display thread
// (SetBuffer under "MessagesMutex"); SetFrame from any thread (protocol threads, SetMode): it
// publishes the selection as one atomic word that the display thread reads at its next frame.
// SetBuffer raises the calling thread's preemption threshold while it unpacks images.
#pragma once
#include <atomic>
#include <cstdint>

#include "display/ImageCache.h"
#include "display/message.h"

class SimpleParser {
public:
    SimpleParser();
    SimpleParser(const SimpleParser&) = delete;
    SimpleParser& operator=(const SimpleParser&) = delete;
    virtual ~SimpleParser();                                  // slot 1

    // Attaches a loaded message file: nLength bytes at pBuffer, in a buffer of nCapacity bytes;
    // pScratch (nScratchLength bytes) is the work area where the image section is unpacked, used
    // by this call only and by no other thread meanwhile. bControlCodes: the file is a ".OMS"
    // control-code message. Returns 1 accepted; 0 rejected (markup without "/MS": the caller logs
    // and drops the message). An image section that cannot be unpacked is kept as stored (logged)
    // and the message is still accepted.
    [[nodiscard]] int SetBuffer(char* pBuffer, unsigned long nLength, unsigned long nCapacity, char* pScratch,
                                unsigned long nScratchLength, bool bControlCodes);
    // Parses the next frame (with a frame selection: the selected frame again). Returns 1 a frame
    // was parsed, 0 no further frame in the message.
    [[nodiscard]] int ParseNextFrame(void);
    // Parses the frame parsed last again (each effect step and text refresh), without resetting
    // the frame record first. Returns as ParseNextFrame.
    [[nodiscard]] int ParseCurrentFrame(void);
    // Selects frame n (1 = the first) of the message in pBuffer (nLength bytes; frames are counted
    // up to "/MS"): returns 1 and publishes the selection, or 0 when there is no such frame (the
    // selection stays). A null buffer clears the selection and returns 1.
    int SetFrame(const char* pBuffer, unsigned long nLength, unsigned short n);

    // The image named pId (up to 20 characters are compared) for frame and window backgrounds and
    // picture frames: a cache entry, or an empty image of width and height 0 when there is none.
    // Never null.
    CImage* FindImage(const char* pId);

protected:
    // ---- The display's callbacks, in slot order (slots 2 to 14) ----
    virtual void OnHorizontalJustification(void) = 0;
    virtual void OnWindowFound(void) = 0;
    virtual void OnFrameFound(void) = 0;
    virtual void OnEndFrame(void) = 0;
    virtual void OnEndWindow(void) = 0;
    virtual void OnEndDimRendering(void) = 0;
    // bDrawingPass false only measures; bClockFlag is handed to the time-field formatting.
    virtual void OnRenderText(bool bDrawingPass, bool bClockFlag) = 0;
    virtual void OnLineBreakFound(bool bDrawingPass) = 0;
    virtual void OnOutputFound(void) = 0;                     // m_Message.m_Output holds the request
    virtual int GetDisplayRows(void) = 0;
    virtual int GetDisplayColumns(void) = 0;
    virtual void ClearPrevious(void) = 0;
    virtual CImage* GetTextImage(void) = 0;

    // The item being rendered (during OnRenderText) is m_Message's field kind and data; a text
    // run's characters start at m_Message.m_Field.m_pText and hold no CR or LF.
    uint8_t m_nCurrentLine = 0;          // the window line being laid out, 0..24
    CMessage m_Message;
    uint8_t m_bInWindow = 0;             // 1 between a valid window element and the end of that window
    uint8_t m_bTextRenderRequest = 0;    // owned by the display: render the frame's text again
    uint8_t m_bControlCodes = 0;         // the buffer holds a ".OMS" message

private:
    typedef void (SimpleParser::*TagHandler)(const char** ppPos);
    struct CInlineTag {
        const char* m_pName;
        TagHandler m_pfnHandler;
    };
    static const CInlineTag kInlineTags[];

    // Attaching.
    void ProcessMessageHeader(void);
    int FindBinaryOffset(void);
    void ProcessImages(char* pScratch, unsigned long nScratchLength, unsigned long nCapacity);
    // Parsing.
    int ParseFrame(const char* pFrom);
    int ParseControlCodeFrame(bool bCurrent);
    const char* GetElement(const char** ppPos);
    void SkipElement(const char** ppPos);
    bool HandleInWindowElement(const char* pName);
    void RenderPendingItem(void);
    void FlushPendingItem(void);
    void ClearPendingItem(void);
    bool HasPendingItem(void) const;
    void InitializeFrame(void);
    void InitializeWindow(void);
    void EmptyImageCache(void);
    int LoadImage(const char* pName);
    // Element handlers: each reads its attributes from *ppPos and leaves it after the ">".
    void fpMessageTagHandler(const char** ppPos);
    int fpFrameTagHandler(const char** ppPos);
    int fpWindowTagHandler(const char** ppPos, bool* pbValid);
    void wpFontTagHandler(const char** ppPos);
    void wpTimeTagHandler(const char** ppPos);
    void wpCounterTagHandler(const char** ppPos);
    void wpTimerTagHandler(const char** ppPos);
    void wpTempTagHandler(const char** ppPos);
    void wpHumidityTagHandler(const char** ppPos);
    void wpRTDTagHandler(const char** ppPos);
    void wpHornTagHandler(const char** ppPos);
    void wpFlashTagHandler(const char** ppPos);
    void wpEndFlashTagHandler(const char** ppPos);
    void wpOutputTagHandler(const char** ppPos);
    void wpJustificationTagHandler(const char** ppPos);
    void wpTabTagHandler(const char** ppPos);
    void wpBoldTagHandler(const char** ppPos);
    void wpEndBoldTagHandler(const char** ppPos);
    void wpItalicTagHandler(const char** ppPos);
    void wpEndItalicTagHandler(const char** ppPos);
    void wpUnderlineTagHandler(const char** ppPos);
    void wpEndUnderlineTagHandler(const char** ppPos);
    void wpShadowTagHandler(const char** ppPos);
    void wpEndShadowTagHandler(const char** ppPos);
    void wpOutlineTagHandler(const char** ppPos);
    void wpEndOutlineTagHandler(const char** ppPos);
    // Shared forms of the handlers.
    void SetStyle(const char** ppPos, uint8_t nBit, bool bOn);
    void ReadFormatField(const char** ppPos, uint32_t nKind);
    void ReadCounterField(const char** ppPos, uint32_t nKind);
    ColorValue ReadColor(const char* pText, size_t nLength, ColorValue nCurrent) const;

    char* m_pBuffer = nullptr;           // the attached buffer (writable: images are unpacked in place)
    const char* m_pEnd = nullptr;        // one past the message text (after unpacking: the unpacked section)
    const char* m_pStart = nullptr;      // first byte of the buffer
    const char* m_pFrameStart = nullptr; // the "<" of the frame element being parsed
    const char* m_pWindowStart = nullptr;// first byte after the window element (second-pass point)
    const char* m_pPosition = nullptr;   // the parse position
    char* m_pImageSection = nullptr;     // first byte after the ">" of "/MS"
    const char* m_pElementStart = nullptr;   // the "<" of the element GetElement returned
    // The frame selection: offset of the selected frame's "<" from the start (0 = none) and, in
    // the top bit, "new" (the image cache is emptied when it is first parsed). One word, so a
    // reader never sees a flag without its offset.
    std::atomic<uint32_t> m_nSelection{0};
    uint32_t m_nNextCacheSlot = 0;       // rotating index of the cache entry the next miss fills
    uint8_t m_bLineBreakPending = 0;     // a line break that no text has followed yet
    uint8_t m_bDrawingPass = 0;          // the pass of the window being parsed
    CTextFormat m_WindowStartFormat;     // the text format after the window element
    CImage m_MissingImage;               // what a lookup of an unknown id yields
    // Control-code messages: the whole-sign picture of a picture frame (image-cache entry 0).
    uint8_t m_abyPicture[kPictureBufferSize] = {};
};
