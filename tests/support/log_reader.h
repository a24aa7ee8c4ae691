// The tests' one reader of LOG.XML: reads the log from the mounted flash image as the web server
// serves it (the written text with "</LOG>" appended) and parses it with expat, so a test sees
// exactly what a browser would, and a log that no longer parses fails the test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CLogLine {
    uint32_t m_nSec = 0;
    int m_nCode = -1;
    std::string m_sText;   // escaped characters decoded, bytes the writer escaped restored
};

// LOG.XML's written text: its data up to the last byte that is not erased; "" without a log.
std::string ReadLogText(void);
// The log's entries in order, the creation and wrap lines included. False when there is no
// log or it does not parse (out is then empty).
bool ReadLogEntries(std::vector<CLogLine>& out);
// How many entries have this code and text.
int CountLogEntries(int nCode, const std::string& sText);
