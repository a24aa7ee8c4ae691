// The monitor's printf service: the formatter (mon_format.h) streamed onto the console through
// a small buffer, so output of any length goes out in a few writes instead of one per character.
#include "platform/monitor/console.h"
#include "platform/monitor/mon_format.h"

namespace {

constexpr int kMaxValues = 12;      // the firmware's mon_printf passes at most 12
constexpr int kChunkSize = 256;

class CConsoleChunkSink : public CFormatSink {
public:
    CConsoleChunkSink() = default;
    ~CConsoleChunkSink() { Flush(); }

    void Put(char c) override
    {
        if (m_nCount == kChunkSize)
            Flush();
        m_aChunk[m_nCount++] = c;
    }

private:
    void Flush()
    {
        MonConsoleWrite(m_aChunk, m_nCount);
        m_nCount = 0;
    }

    char m_aChunk[kChunkSize];
    int m_nCount = 0;
};

}  // namespace

int MonPrintfValues(const char* pFormat, int nValues, const intptr_t* pValues)
{
    if (nValues > kMaxValues)
        return -1;   // refused whole: nothing is written
    CConsoleChunkSink sink;
    return MonFormat(sink, pFormat, nValues, pValues);
}
