// The interactive console's line editor (see console_line_editor.h).
#include "platform/monitor/console_line_editor.h"

#include "platform/monitor/console.h"

namespace {

// Feed stores and echoes one character per call, keeping m_szLine terminated at m_nLength after
// each change. LineDone leaves the text in place, so the caller reads Line() and then calls
// Clear() before feeding the next line.
constexpr char kBackspace = 0x08, kDelete = 0x7F, kEraseLine = 0x15, kBell = '\a';
constexpr char kErase[] = "\b \b";
constexpr char kLineEnd[] = "\r\n";

}  // namespace

void CConsoleLineEditor::Clear()
{
    // m_bAfterCr is left as it is: the caller clears between a CR and its LF, and a reset here
    // would turn that LF into a second, empty line.
    m_nLength = 0;
    m_szLine[0] = '\0';
}

void CConsoleLineEditor::EraseLast()
{
    m_szLine[--m_nLength] = '\0';
    MonConsoleWrite(kErase, int(sizeof kErase - 1));
}

CConsoleLineEditor::EResult CConsoleLineEditor::Feed(char c)
{
    const bool bAfterCr = m_bAfterCr;
    m_bAfterCr = c == '\r';
    if (c == '\r' || c == '\n') {
        if (c == '\n' && bAfterCr)
            return EResult::Editing;
        MonConsoleWrite(kLineEnd, int(sizeof kLineEnd - 1));
        return EResult::LineDone;
    }
    if (c == kBackspace || c == kDelete) {
        if (m_nLength > 0)
            EraseLast();
    } else if (c == kEraseLine) {
        while (m_nLength > 0)
            EraseLast();
    } else if (c >= ' ' && c < kDelete) {
        if (m_nLength == kConsoleLineMax) {
            MonConsoleWrite(&kBell, 1);
        } else {
            m_szLine[m_nLength++] = c;
            m_szLine[m_nLength] = '\0';
            MonConsoleWrite(&c, 1);
        }
    }
    return EResult::Editing;
}
