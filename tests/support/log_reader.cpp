// The tests' LOG.XML reader.
#include "tests/support/log_reader.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>

#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"

namespace {

// Trailing bytes of this value are flash not yet written, which ReadLogText takes as lying after
// the log's end.
constexpr uint8_t kErased = 0xFF;

// Code points U+0080..U+00FF (the writer's &#xNN; for a byte) back to that byte.
std::string BytesFromUtf8(const char* pText)
{
    std::string sOut;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pText); *p != 0;) {
        // Only the leads C2 and C3 encode U+0080 to U+00FF: C3 A9 gives (3 << 6) | 0x29 = E9. At
        // the end of the text p[1] is the terminating zero, which fails the test.
        if ((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80) {
            sOut += char(((p[0] & 0x03) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            sOut += char(*p++);
        }
    }
    return sOut;
}

void XMLCALL OnStart(void* pUser, const XML_Char* pName, const XML_Char** ppAttributes)
{
    // The root element and any others come through this handler too; only ENT elements are
    // entries.
    if (std::strcmp(pName, "ENT") != 0)
        return;
    CLogLine line;
    // Expat passes names and values alternately, ended by a null name. An attribute that is absent
    // leaves CLogLine's default.
    for (const XML_Char** pp = ppAttributes; pp[0] != nullptr; pp += 2) {
        if (std::strcmp(pp[0], "sec") == 0)
            line.m_nSec = uint32_t(std::strtoll(pp[1], nullptr, 10));
        else if (std::strcmp(pp[0], "code") == 0)
            line.m_nCode = int(std::strtol(pp[1], nullptr, 10));
        else if (std::strcmp(pp[0], "ds") == 0)
            line.m_sText = BytesFromUtf8(pp[1]);
    }
    static_cast<std::vector<CLogLine>*>(pUser)->push_back(line);
}

}  // namespace

std::string ReadLogText(void)
{
    TFILE* pHdr = MonTfsStat("LOG.XML");
    if (pHdr == nullptr)
        return "";
    const char* pData = reinterpret_cast<const char*>(TfsFileData(pHdr));
    size_t nUsed = TfsDataSize(pHdr);
    // Cutting from the end keeps an FF byte that lies inside the text.
    while (nUsed > 0 && uint8_t(pData[nUsed - 1]) == kErased)
        --nUsed;
    return std::string(pData, nUsed);
}

bool ReadLogEntries(std::vector<CLogLine>& out)
{
    out.clear();
    if (MonTfsStat("LOG.XML") == nullptr)
        return false;
    // The stored text leaves its root element open so that entries can be appended; expat needs
    // the closing tag.
    const std::string sDocument = ReadLogText() + "</LOG>";
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &out);
    XML_SetStartElementHandler(parser, &OnStart);
    const bool bParsed = XML_Parse(parser, sDocument.data(), int(sDocument.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // Entries ahead of the error have already been pushed by OnStart.
    if (!bParsed)
        out.clear();
    return bParsed;
}

int CountLogEntries(int nCode, const std::string& sText)
{
    // A log that is absent or does not parse leaves this empty and counts as 0.
    std::vector<CLogLine> lines;
    (void)ReadLogEntries(lines);
    int nCount = 0;
    for (const CLogLine& line : lines)
        nCount += line.m_nCode == nCode && line.m_sText == sText;
    return nCount;
}
