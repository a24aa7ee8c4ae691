// The interactive console's line editor: takes typed characters one at a time, echoes them on
// the console (MonConsoleWrite) and says when a line is complete.
//  - Printable characters (space to '~') are stored and echoed.
//  - Backspace (0x08) and DEL (0x7F) erase the last character ("\b \b"); on an empty line they
//    do nothing. Ctrl-U (0x15) erases the whole line.
//  - CR or LF ends the line (echo "\r\n"); an LF right after a CR belongs to the same line end,
//    so a terminal's or a file's CR LF runs one line, not two.
//  - The line holds kConsoleLineMax characters; a character beyond rings the bell ('\a') and is
//    not taken. Other control characters are ignored.
//
// Calling context: the console thread (it writes to the console).
#pragma once

constexpr int kConsoleLineMax = 127;

class CConsoleLineEditor {
public:
    enum class EResult { Editing, LineDone };

    CConsoleLineEditor() = default;
    CConsoleLineEditor(const CConsoleLineEditor&) = delete;
    CConsoleLineEditor& operator=(const CConsoleLineEditor&) = delete;

    EResult Feed(char c);
    // The line so far (after LineDone: the whole line), NUL-terminated, owned by the editor.
    const char* Line() const { return m_szLine; }
    // Starts a new, empty line.
    void Clear();

private:
    void EraseLast();

    char m_szLine[kConsoleLineMax + 1] = {};
    int m_nLength = 0;
    bool m_bAfterCr = false;
};
