// tests/display/recording_parser.h: a message parser whose display callbacks write a log line
// each, and a message buffer helper that attaches a fixture the way the controller display does
// (the file at the start of a buffer of fixed capacity, a separate scratch region).
//
// Log tokens: "F" frame found, "W" window found, "m:..." / "d:..." an item rendered in the
// measuring / drawing pass (text runs as their characters, fields as "<kind>"), "b" / "B" line
// break in the measuring / drawing pass, "J" end of dimension rendering, "w" end of window,
// "f" end of frame, "H" horizontal justification, "C" clear previous, "O(port,on,off)" an output
// request. Tokens are separated by spaces.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "display/SimpleParser.h"

class CRecordingParser : public SimpleParser {
public:
    std::string m_sLog;
    // Called at every OnRenderText after the token is logged, with the parser's message.
    std::function<void(const CMessage&)> m_pfnOnText;
    std::function<void(const CMessage&)> m_pfnOnWindow;
    int m_nRows = 16;
    int m_nColumns = 64;

    CMessage& Message(void) { return m_Message; }
    uint8_t CurrentLine(void) const { return m_nCurrentLine; }
    bool InWindow(void) const { return m_bInWindow != 0; }
    // Takes the log so far.
    std::string TakeLog(void)
    {
        std::string s = m_sLog;
        m_sLog.clear();
        return s;
    }

protected:
    void OnHorizontalJustification(void) override { Add("H"); }
    void OnWindowFound(void) override
    {
        Add("W");
        if (m_pfnOnWindow)
            m_pfnOnWindow(m_Message);
    }
    void OnFrameFound(void) override { Add("F"); }
    void OnEndFrame(void) override { Add("f"); }
    void OnEndWindow(void) override { Add("w"); }
    void OnEndDimRendering(void) override { Add("J"); }
    void OnRenderText(bool bDrawingPass, bool) override
    {
        std::string s = bDrawingPass ? "d:" : "m:";
        if (m_Message.m_nFieldKind == field::kText)
            s += std::string(m_Message.m_Field.m_pText, m_Message.m_Field.m_nTextLength);
        else
            s += "<" + std::to_string(m_Message.m_nFieldKind) + ">";
        Add(s);
        if (m_pfnOnText)
            m_pfnOnText(m_Message);
    }
    void OnLineBreakFound(bool bDrawingPass) override { Add(bDrawingPass ? "B" : "b"); }
    void OnOutputFound(void) override
    {
        const COutputRequest& o = m_Message.m_Output;
        Add("O(" + std::to_string(o.m_nPort) + "," + std::to_string(o.m_nOnTime) + "," +
            std::to_string(o.m_nOffTime) + ")");
    }
    int GetDisplayRows(void) override { return m_nRows; }
    int GetDisplayColumns(void) override { return m_nColumns; }
    void ClearPrevious(void) override { Add("C"); }
    CImage* GetTextImage(void) override { return nullptr; }

private:
    void Add(const std::string& s)
    {
        if (!m_sLog.empty())
            m_sLog += ' ';
        m_sLog += s;
    }
};

// A message buffer and scratch region of their own for each attached fixture.
class CMessageBuffers {
public:
    explicit CMessageBuffers(size_t nCapacity = 65536, size_t nScratch = 65536)
        : m_Buffer(nCapacity), m_Scratch(nScratch) {}

    // Copies the file to the start of the buffer and attaches it; returns SetBuffer's result.
    int Attach(SimpleParser& parser, const std::string& sFile, bool bControlCodes = false)
    {
        m_Buffer.assign(m_Buffer.size(), '\0');
        m_Buffer.resize(std::max(m_Buffer.size(), sFile.size()));
        std::copy(sFile.begin(), sFile.end(), m_Buffer.begin());
        return parser.SetBuffer(m_Buffer.data(), sFile.size(), m_Buffer.size(), m_Scratch.data(), m_Scratch.size(),
                                bControlCodes);
    }
    char* Data(void) { return m_Buffer.data(); }

private:
    std::vector<char> m_Buffer;
    std::vector<char> m_Scratch;
};

// Parses every frame of the attached message (at most nMax) and returns the log.
inline std::string ParseAll(CRecordingParser& parser, int nMax = 20)
{
    for (int i = 0; i < nMax && parser.ParseNextFrame(); ++i) {
    }
    return parser.TakeLog();
}
