// PLAYLIST.XML, the playlist's file: "<PL>" and a line end, one ENT line per entry in play order
// with the rotating message last, "</PL>" without a line end. Each ENT line:
//   <ENT name="..." pr="%i" nrt="%i" own="%i" ctr="%i" opt="%i" id="%i" rot="%i" exp="%i"/>\r\n
// with id and exp written as signed 32-bit numbers. The name is escaped, so any flash name makes
// a file that parses again; entries owned by the schedule are not restored (the running schedule
// adds them again).
#include "core/PlaylistManager.h"

#include "core/filebuffers.h"
#include "core/monlib.h"

namespace {

constexpr char kNoFlags[] = "";

// The ENT attributes in their order of trial.
enum EEntAttribute { kName, kPriority, kPlayLimit, kOwner, kPlayCount, kOptions, kId, kRotation, kExpiry };
const char* const kEntAttributes[] = {"name", "pr", "nrt", "own", "ctr", "opt", "id", "rot", "exp"};
constexpr int kEntAttributeCount = int(sizeof kEntAttributes / sizeof kEntAttributes[0]);

void WriteEntryLine(CXmlWriter& text, const CPlaylistEntry& entry)
{
    text.Format("<%s %s=\"", "ENT", "name");
    text.Escaped(entry.m_szName, kPlaylistNameLength);
    text.Format("\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\" %s=\"%i\"/>\r\n",
                "pr", int(entry.m_nPriority), "nrt", int(entry.m_nPlayLimit), "own", int(entry.m_nOwner),
                "ctr", int(entry.m_nPlayCount), "opt", int(entry.m_nOptions), "id", int32_t(entry.m_nId),
                "rot", int(entry.m_nRotation), "exp", int32_t(entry.m_nExpiry));
}

}  // namespace

int CPlaylistManager::WriteDocument(const char* pName, uint32_t /*nSize*/)
{
    CParseBufferLock bufferLock;
    CXmlWriter text(reinterpret_cast<char*>(gpbuffer2), kBuffer2Size);
    text.Format("<%s>\r\n", "PL");
    for (int i = 0; GetEntry(i) != nullptr; ++i)
        WriteEntryLine(text, *GetEntry(i));
    if (GetEntry(kRotatingMessageIndex) != nullptr)
        WriteEntryLine(text, *GetEntry(kRotatingMessageIndex));
    text.Format("</%s>", "PL");
    if (text.Overflowed())
        return 0;
    return mon_tfsadd(pName, nullptr, kNoFlags, reinterpret_cast<const uint8_t*>(text.Text()),
                      int(text.Length())) == TFS_OKAY ? 1 : 0;
}

void CPlaylistManager::ReadChildElement(const char* pName, const char** ppAttributes)
{
    if (GetParseState() != kStatePlaylist || !MatchXmlName(pName, "ENT"))
        return;
    CPlaylistEntry& entry = m_ReaderEntry;
    entry.m_nRotation = 0;
    for (const char** pp = ppAttributes; pp[0] != nullptr; pp += 2) {
        const char* pValue = pp[1];
        switch (FindXmlName(pp[0], kEntAttributes, kEntAttributeCount)) {
        case kName: CopyXmlText(entry.m_szName, sizeof entry.m_szName, pValue); break;
        case kPriority: entry.m_nPriority = uint8_t(ReadDecimal(pValue)); break;
        case kPlayLimit: entry.m_nPlayLimit = uint8_t(ReadDecimal(pValue)); break;
        case kOwner: entry.m_nOwner = uint8_t(ReadDecimal(pValue)); break;
        case kPlayCount: entry.m_nPlayCount = uint16_t(ReadDecimal(pValue)); break;
        case kOptions: entry.m_nOptions = uint8_t(ReadDecimal(pValue)); break;
        case kId: entry.m_nId = uint32_t(ReadDecimal(pValue)); break;
        case kRotation: entry.m_nRotation = uint8_t(ReadDecimal(pValue)); break;
        case kExpiry: entry.m_nExpiry = uint32_t(ReadDecimal(pValue)); break;
        default: break;   // unknown attributes are ignored
        }
    }
    if (entry.m_nOwner != kOwnerSchedule)
        (void)AddEntry(entry);
}
