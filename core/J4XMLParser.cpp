// The XML document framework: reading a file through the parse buffer, the element reader's
// state machine, the recovery of missing and unreadable files, the text builder and the value
// conversions.
#include "core/J4XMLParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/LogManager.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"

// Nested takes happen on ordinary paths: FromFile holds this mutex across ParseFile, which takes
// it again. The buffer stays this thread's until FromFile's own lock goes out of scope, so the
// parse state and the text belong together for the whole read.
TX_MUTEX g_ParseBufferMutex;

// DefaultXmlFileName picks from this table by fixed index, so a reordered or inserted name must be
// matched there. Index 5 (RTD.BIN) is the one it skips.
const char* const XmlFileNames[kXmlFileNameCount] = {
    "LOG.XML", "PLAYLIST.XML", "DIRECTORY.XML", "CONFIG.XML",
    "STATUS.XML", "RTD.BIN", "DIAGNOSTICS.XML", "SYSTEM.XML",
};

namespace {

constexpr char kVolatilePrefixUpper[] = "VOLATILE\\";
constexpr char kVolatilePrefixLower[] = "volatile\\";
// The terminator is left out, giving 9, so the comparison covers the prefix alone. The one length
// serves both spellings, which must stay equally long.
constexpr size_t kVolatilePrefixLength = sizeof kVolatilePrefixUpper - 1;

// The root element of each readable type: the state before it, its name, the state inside it.
struct RootRule { uint8_t m_nBefore; const char* m_pName; uint8_t m_nInside; };
const RootRule kRootRules[] = {
    {kStatePlaylistRoot, "PL", kStatePlaylist},
    {kStateConfigRoot, "CFG", kStateConfig},
    {kStateScheduleRoot, "SCH", kStateSchedule},
    {kStateSystemRoot, "SYS", kStateSystem},
};

// The end tags that complete a file, by the state they close.
struct EndRule { uint8_t m_nState; const char* m_pName; };
const EndRule kEndRules[] = {
    {kStatePlaylist, "PL"}, {kStateConfig, "CFG"},
    {kStateScheduleRoot, "SCH"}, {kStateSchedule, "SCH"}, {kStateScheduleEntry, "SCH"},
    {kStateSystemRoot, "SYS"}, {kStateSystem, "SYS"},
};

bool IsInsideState(uint8_t nState)
{
    return nState == kStatePlaylist || nState == kStateConfig || nState == kStateSchedule ||
           nState == kStateScheduleEntry || nState == kStateSystem;
}


constexpr char kParseStateText[] = "Error Parsing State %u";
// The size includes the terminator and the two characters of "%u". A uint8_t state prints as at
// most three digits, so the longest text needs 20 + 3 + 1 = 24 of the 26 bytes.
constexpr size_t kParseStateTextSize = sizeof kParseStateText + 3;

}  // namespace

// Both configuration types give CONFIG.XML, so OwnsFileName accepts that file for the reader and
// for the writer of the live settings.
const char* DefaultXmlFileName(uint8_t nFileType)
{
    switch (nFileType) {
    case kXmlLog: return XmlFileNames[0];
    case kXmlPlaylist: return XmlFileNames[1];
    case kXmlDirectory: return XmlFileNames[2];
    case kXmlConfig:
    case kXmlCurrentConfig: return XmlFileNames[3];
    case kXmlStatus: return XmlFileNames[4];
    case kXmlDiagnostics: return XmlFileNames[6];
    case kXmlSystem: return XmlFileNames[7];
    default: return nullptr;
    }
}

bool IsVolatileName(const char* pName)
{
    // Only the two spellings match, as the comparison is case-sensitive: "Volatile\" is taken as
    // an ordinary name.
    return pName != nullptr && (std::strncmp(pName, kVolatilePrefixUpper, kVolatilePrefixLength) == 0 ||
                                std::strncmp(pName, kVolatilePrefixLower, kVolatilePrefixLength) == 0);
}

// ---- Locks ----

CMutexLock::CMutexLock(TX_MUTEX& mutex)
    : m_Mutex(mutex), m_bHeld(tx_mutex_get(&mutex, TX_WAIT_FOREVER) == TX_SUCCESS)
{
}

CMutexLock::~CMutexLock()
{
    // A mutex that was not obtained must not be put back, since this scope does not own it.
    if (m_bHeld)
        (void)tx_mutex_put(&m_Mutex);
}

// ---- Writing ----

void CXmlWriter::Format(const char* pFormat, ...)
{
    if (m_bOverflowed)
        return;
    // The room includes the byte vsnprintf needs for its terminator: with 10 bytes left, 9
    // characters fit and 10 mark the text overflowed. m_nLength then stays put, so the cut piece
    // is not counted.
    const uint32_t nRoom = m_nSize - m_nLength;
    va_list args;
    va_start(args, pFormat);
    const int nWritten = std::vsnprintf(m_pBuffer + m_nLength, nRoom, pFormat, args);
    va_end(args);
    if (nWritten < 0 || uint32_t(nWritten) >= nRoom)
        m_bOverflowed = true;
    else
        m_nLength += uint32_t(nWritten);
}

void CXmlWriter::Raw(const char* pData, uint32_t nLength)
{
    if (m_bOverflowed)
        return;
    // Compared by subtraction because m_nLength never exceeds m_nSize, whereas adding nLength to
    // it could wrap. A piece that does not fit is dropped whole. No terminator is written, so the
    // text must be taken with Length().
    if (nLength > m_nSize - m_nLength) {
        m_bOverflowed = true;
        return;
    }
    std::memcpy(m_pBuffer + m_nLength, pData, nLength);
    m_nLength += nLength;
}

void CXmlWriter::Escaped(const char* pText, size_t nMaxLength)
{
    static const char kHex[] = "0123456789ABCDEF";
    // nMaxLength counts bytes read, not bytes produced, so a fixed field without a terminator can
    // be passed with its size. One input byte may grow to six in the output.
    for (size_t i = 0; pText != nullptr && i < nMaxLength && pText[i] != '\0'; ++i) {
        const uint8_t c = uint8_t(pText[i]);
        switch (c) {
        case '&': Raw("&amp;", 5); break;
        case '<': Raw("&lt;", 4); break;
        case '>': Raw("&gt;", 4); break;
        case '"': Raw("&quot;", 6); break;
        // Written as references because an XML parser turns a literal tab or line break inside an
        // attribute value into a space.
        case '\t': Raw("&#9;", 4); break;
        case '\n': Raw("&#10;", 5); break;
        case '\r': Raw("&#13;", 5); break;
        default:
            if (c >= 0x80) {
                // Byte 0xE9 becomes "&#xE9;": the high and low half each pick a digit. The array
                // has no terminator, so its size is exactly the six characters to append.
                const char aRef[] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0x0F], ';'};
                Raw(aRef, sizeof aRef);
            } else if (c < 0x20) {
                Raw("?", 1);
            } else {
                Raw(&pText[i], 1);
            }
        }
    }
}

// ---- Reading ----

bool MatchXmlName(const char* pName, const char* pLiteral)
{
    // The argument order matters: "PORT2" matches the literal "PORT", but "PORT" does not match a
    // literal "PORT2".
    return std::strncmp(pName, pLiteral, std::strlen(pLiteral)) == 0;
}

int FindXmlName(const char* pName, const char* const* ppLiterals, int nCount)
{
    // The first match wins, so a literal that begins with another one must stand before it in the
    // list, or the shorter one takes its names.
    for (int i = 0; i < nCount; ++i)
        if (MatchXmlName(pName, ppLiterals[i]))
            return i;
    return -1;
}

int64_t ReadDecimal(const char* pText)
{
    return pText == nullptr ? 0 : std::strtoll(pText, nullptr, 10);
}

void CopyXmlText(char* pField, size_t nFieldSize, const char* pValue)
{
    if (nFieldSize == 0)
        return;
    std::memset(pField, 0, nFieldSize);
    if (pValue == nullptr)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pValue);
    size_t nOut = 0;
    // The last byte is never written, so the zero from the memset always terminates the field.
    while (*p != 0 && nOut + 1 < nFieldSize) {
        // Expat hands values over in UTF-8: U+0080..U+00FF arrive as C2/C3 and one more byte.
        if ((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80) {
            // The lead byte's low two bits become the top two bits of the result: C3 A9 gives 0xC0
            // | 0x29 = 0xE9. A lead byte at the end of the text fails the test above, because the
            // terminator is no continuation byte.
            pField[nOut++] = char(((p[0] & 0x03) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            pField[nOut++] = char(*p++);
        }
    }
}

// ---- Documents ----

int CJ4XMLParser::FromFile(const char* pName)
{
    CParseBufferLock bufferLock;   // also keeps the parse state this reader's own
    const XmlFileType eType = GetFileType();
    uint8_t nState = kStateNone;
    switch (eType) {
    case kXmlPlaylist: nState = kStatePlaylistRoot; break;
    case kXmlSchedule: nState = kStateScheduleRoot; break;
    case kXmlConfig: nState = kStateConfigRoot; break;
    case kXmlSystem: nState = kStateSystemRoot; break;
    default: return 0;
    }
    // Set before parsing, as startElement looks up the expected root by this state. Setting it
    // anew also clears kStateComplete from an earlier read by the same object.
    m_nParseState = nState;
    if (pName == nullptr || pName[0] == '\0') {
        if (eType == kXmlSchedule)
            return 0;
        pName = DefaultXmlFileName(eType);
    }
    if (ParseFile(pName) == 0) {
        if (eType == kXmlSchedule)
            (void)g_Log.AddEntry(logcode::kParseError, "ParseFile Error");
        return 0;
    }
    // ParseFile also returns 1 for a missing file, so success is judged by the state. A missing
    // file counts as read only if its writer parsed the new text back and reached the closing root
    // tag.
    if (m_nParseState == kStateComplete)
        return 1;
    if (eType == kXmlSchedule) {
        // Logged as an unreadable file with the state in the text: the state itself, as a log
        // code, would read as another event (state 4 as "schedule started").
        char aText[kParseStateTextSize];
        std::snprintf(aText, sizeof aText, kParseStateText, unsigned(m_nParseState));
        (void)g_Log.AddEntry(logcode::kUnreadableFile, aText);
    }
    return 0;
}

int CJ4XMLParser::ToFile(const char* pName, uint32_t nSize)
{
    // A schedule has no default name, so its writer receives the null or empty name unchanged.
    if ((pName == nullptr || pName[0] == '\0') && GetFileType() != kXmlSchedule)
        pName = DefaultXmlFileName(GetFileType());
    return WriteDocument(pName, nSize);
}

int CJ4XMLParser::ParseFile(const char* pName)
{
    CParseBufferLock bufferLock;
    if (pName == nullptr)
        return 0;
    // nLength stays -1 when the file is larger than the buffer, and ParseBuffer treats that like a
    // malformed file. Logging and recovery wait until the monitor lock is released, which keeps
    // the lock order with the log.
    bool bMissing = false;
    int nLength = -1;
    {
        // The size check and the copy under one monitor lock: no other writer can replace the
        // file with a larger one in between and overrun the buffer.
        CMutexLock monitorLock(MicromonitorMutex);
        TFILE* pHdr = mon_tfsstat(pName);
        if (pHdr == nullptr)
            bMissing = true;
        else if (TfsUncompressedSize(pHdr) <= kBuffer2Size)
            nLength = mon_tfsopen(pName, TFS_COPY, reinterpret_cast<char*>(gpbuffer2));
    }
    if (bMissing) {
        (void)g_Log.AddEntry(logcode::kMissingFile, pName);
        (void)RecoverFile(pName, false);
        return 1;
    }
    return ParseBuffer(pName, nLength);
}

int CJ4XMLParser::ParseBuffer(const char* pName, int nLength)
{
    if (!HasParser()) {
        // Without a parser (no memory for it) nothing is known about the file: keep it.
        (void)g_Log.AddEntry(logcode::kUnreadableFile, pName);
        return 0;
    }
    // The order counts: a parser that has taken a final buffer must be reset before the next
    // document. Expat reports elements as it meets them, so those ahead of a syntax error have
    // already reached the reader when this fails.
    if (nLength >= 0 && XML_Reset() && Parse(reinterpret_cast<const char*>(gpbuffer2), nLength))
        return 1;
    (void)g_Log.AddEntry(logcode::kUnreadableFile, pName);
    (void)RecoverFile(pName, true);
    return 0;
}

int CJ4XMLParser::RecoverFile(const char* pName, bool bUnreadable)
{
    // Stops recursion: a writer that parses its own output back through ParseFile would otherwise
    // start another recovery on failure. A file under any name the document does not own is left
    // as it is.
    if (m_bRecovering || !OwnsFileName(pName))
        return 0;
    m_bRecovering = true;
    // Written over the unreadable file, which is deleted only when nothing replaced it.
    const int nWritten = WriteDocument(pName, 0);
    if (bUnreadable && nWritten == 0)
        (void)mon_tfsunlink(pName);
    m_bRecovering = false;
    return nWritten;
}

bool CJ4XMLParser::OwnsFileName(const char* pName) const
{
    const char* pDefault = DefaultXmlFileName(GetFileType());
    return pDefault != nullptr && std::strcmp(pName, pDefault) == 0;
}

void CJ4XMLParser::startElement(const char* pName, const char** ppAttributes)
{
    for (const RootRule& rule : kRootRules) {
        if (m_nParseState == rule.m_nBefore) {
            if (MatchXmlName(pName, rule.m_pName)) {
                // The root's attributes are read while the state is still the one before the root.
                // The inside state is assigned afterwards, so a state set by ReadRootElement would
                // be overwritten.
                ReadRootElement(ppAttributes);
                m_nParseState = rule.m_nInside;
            }
            // Another element leaves the state unchanged, so the reader keeps waiting and the
            // expected root may also be found nested deeper.
            return;
        }
    }
    if (IsInsideState(m_nParseState))
        ReadChildElement(pName, ppAttributes);
}

void CJ4XMLParser::endElement(const char* pName)
{
    // Closing tags of child elements normally match no rule and change nothing. Once the state is
    // kStateComplete, startElement ignores further elements too.
    for (const EndRule& rule : kEndRules) {
        if (m_nParseState == rule.m_nState && MatchXmlName(pName, rule.m_pName)) {
            m_nParseState = kStateComplete;
            return;
        }
    }
}

void CJ4XMLParser::FileExists(const char* pName, bool& bExists, bool& bVolatile)
{
    bExists = false;
    bVolatile = false;
    if (pName == nullptr)
        return;
    if (IsVolatileName(pName)) {
        bVolatile = true;
        return;
    }
    const size_t nLength = std::strlen(pName);
    // An empty name would compare equal to the first file over zero characters.
    if (nLength == 0)
        return;
    for (TFILE* pHdr = mon_tfsnext(nullptr); pHdr != nullptr; pHdr = mon_tfsnext(pHdr)) {
        if (std::strncmp(pHdr->name, pName, nLength) == 0) {
            bExists = true;
            bVolatile = (pHdr->flags & TFS_VOLATILE) != 0;
            return;
        }
    }
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint32_t CJ4XMLParser::ahextoi(const char* pText)
{
    if (pText == nullptr || pText[0] != '0' || pText[1] != 'x')
        return 0;
    uint32_t nValue = 0;
    // The terminator is no digit and ends the loop. "0x1F" gives 1 * 16 + 15 = 31; beyond eight
    // digits the low 32 bits remain, so "0x123456789" gives 0x23456789.
    for (const char* p = pText + 2; HexDigitValue(*p) >= 0; ++p)
        nValue = nValue * 16u + uint32_t(HexDigitValue(*p));
    return nValue;
}
