// SYSTEM.XML: its writer and the reader of its elements (the layout is in SystemFile.h).
#include "core/SystemFile.h"

#include <cstring>

#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"

namespace {

constexpr char kInPlaceFlags[] = "i";
constexpr char kLegacyExtension[] = ".OSC";
constexpr size_t kLegacyExtensionLength = sizeof kLegacyExtension - 1;

// The enumerators index kElements, so both lists must keep the same order. The attribute tables
// below work the same way: the reader compares positions with literal numbers, so moving a name
// changes which value is applied.
enum ESystemElement { kSch, kDim, kDsp, kAddr };
const char* const kElements[] = {"SCH", "DIM", "DSP", "ADDR"};
const char* const kSchAttributes[] = {"name", "tstamp"};
const char* const kModeAttributes[] = {"mod", "val"};          // DIM
const char* const kDisplayAttributes[] = {"mod", "tp"};        // DSP
const char* const kAddrAttributes[] = {"ip", "pri", "rtime", "dhcp"};

// The array reference lets the compiler deduce N, so a table can grow without a separate count to
// maintain.
template <int N>
int FindAttribute(const char* pName, const char* const (&ppNames)[N])
{
    return FindXmlName(pName, ppNames, N);
}

bool IsLegacyScheduleName(const char* pName)
{
    const size_t nLength = std::strlen(pName);
    // The length test comes first so that the pointer never lands before the start of a short
    // name. For "A.OSC" (5 characters) the comparison starts at offset 1 and matches; it is
    // case-sensitive, so "A.osc" does not.
    return nLength >= kLegacyExtensionLength &&
           std::strcmp(pName + nLength - kLegacyExtensionLength, kLegacyExtension) == 0;
}

}  // namespace

uint8_t CSystemFile::RestoredDisplayMode(uint8_t nSaved)
{
    return nSaved == STANDBY || nSaved == TEST_PATTERN || nSaved == FREEZE ? nSaved : uint8_t(BOOT);
}

// Elements take effect while the file is being parsed, so a return of 0 means no schedule was
// started, not that the settings already applied were undone.
int CSystemFile::FromFile(const char* pName)
{
    // Clearing first keeps an earlier read's values out of this one: a file without SCH must yield
    // an empty name, not the previous schedule.
    std::memset(m_szScheduleName, 0, sizeof m_szScheduleName);
    m_bDimAutomatic = 0;
    m_nDisplayMode = 0;
    // The schedule starts once the read is over and the parse buffer free again: starting it
    // reads the schedule file into the same buffer, under the schedule's lock (which comes first).
    if (CJ4XMLParser::FromFile(pName) == 0)
        return 0;
    if (IsLegacyScheduleName(m_szScheduleName))
        (void)g_ScheduleManager.RunOLDZ40Schedule(m_szScheduleName);
    else
        (void)g_ScheduleManager.RunSchedule(m_szScheduleName);
    // The schedule calls' results are dropped: 1 reports a complete file, not a running schedule.
    return 1;
}

void CSystemFile::ReadChildElement(const char* pName, const char** ppAttributes)
{
    if (GetParseState() != kStateSystem)
        return;
    const int nElement = FindXmlName(pName, kElements, int(sizeof kElements / sizeof kElements[0]));
    // Attributes come as name and value pointers in turn, ended by a null name. An unknown element
    // fails the index test and is skipped whole.
    for (const char** pp = ppAttributes; nElement >= 0 && pp[0] != nullptr; pp += 2) {
        const char* pValue = pp[1];
        switch (nElement) {
        case kSch:
            if (FindAttribute(pp[0], kSchAttributes) == 0)
                CopyXmlText(m_szScheduleName, sizeof m_szScheduleName, pValue);
            else if (FindAttribute(pp[0], kSchAttributes) == 1)
                g_ScheduleManager.SetScheduleTime(uint32_t(ReadDecimal(pValue)));
            break;
        case kDim:
            // Only remembered here; val makes the call, so mod must come first. With mod="1"
            // val="100" the light gets SetMode(true, 100).
            if (FindAttribute(pp[0], kModeAttributes) == 0)
                m_bDimAutomatic = ReadDecimal(pValue) != 0;
            else if (FindAttribute(pp[0], kModeAttributes) == 1)
                (void)g_Peripheral.m_Light.SetMode(m_bDimAutomatic != 0, uint8_t(ReadDecimal(pValue)));
            break;
        case kDsp:
            // Kept raw until tp arrives, then filtered: mod="2" tp="3" restores test pattern 3,
            // while a mod without tp leaves the display alone.
            if (FindAttribute(pp[0], kDisplayAttributes) == 0)
                m_nDisplayMode = uint8_t(ReadDecimal(pValue));
            else if (FindAttribute(pp[0], kDisplayAttributes) == 1)
                g_Display.SetMode(RestoredDisplayMode(m_nDisplayMode), uint8_t(ReadDecimal(pValue)));
            break;
        // Only ADDR gets here, since unknown elements never enter the loop.
        default:
            switch (FindAttribute(pp[0], kAddrAttributes)) {
            case 0: (void)g_Enet.SetRecordedAddress(pValue); break;
            case 1: (void)g_Enet.SetDnsAddress(pValue, 0); break;
            case 2: g_Enet.SetRenewTimeStamp(uint32_t(ReadDecimal(pValue))); break;
            case 3: {
                char aName[CJ4Enet::kHostNameSize];
                CopyXmlText(aName, sizeof aName, pValue);
                g_Enet.SetRememberedHostName(aName);
                break;
            }
            default: break;
            }
            break;
        }
    }
}

int CSystemFile::WriteDocument(const char* pName, uint32_t /*nSize*/)
{
    // Read once, so the test below and the value written agree even if another thread changes the
    // mode meanwhile.
    const uint8_t nMode = g_Display.GetMode();
    if (nMode == DIP_SWITCH_TEST_PATTERN)
        return 1;
    // Held until the function returns, because the text stays in gpbuffer2 until mon_tfsadd has
    // taken it.
    CParseBufferLock bufferLock;
    CXmlWriter text(reinterpret_cast<char*>(gpbuffer2), kBuffer2Size);
    text.Format("<%s>\r\n", "SYS");
    text.Format("<%s %s=\"", "SCH", "name");
    text.Escaped(g_ScheduleManager.GetRunningSchedule(), CScheduleEntry::kNameLength);
    // The board's long is 32 bits: a time stamp is written as that signed number.
    text.Format("\" %s=\"%ld\"/>\r\n", "tstamp", long(int32_t(g_ScheduleManager.GetScheduleTime())));
    const CLight& light = g_Peripheral.m_Light;
    // The order matters to the reader: mod has to precede val here, and tp in the next line.
    text.Format("<%s %s=\"%i\" %s=\"%i\"/>\r\n", "DIM", "mod", int(light.GetMode()), "val",
                int(light.GetSignBrightness()));
    // An error display is saved as BOOT, so the file never records the error mode itself.
    text.Format("<%s %s=\"%i\" %s=\"%i\"/>\r\n", "DSP", "mod", nMode == DISPLAY_ERROR ? int(BOOT) : int(nMode), "tp",
                int(g_Display.GetSubmode()));
    text.Format("<%s %s=\"", "ADDR", "dhcp");
    text.Escaped(g_Enet.GetHostName(), CJ4Enet::kHostNameSize - 1);
    text.Format("\" %s=\"%s\" %s=\"%s\" %s=\"%d\"/>\r\n", "ip", g_Enet.GetIPAddress(), "pri",
                g_Enet.GetDnsAddress(nullptr, 0), "rtime", int(int32_t(g_Enet.GetRenewTimeStamp())));
    text.Format("</%s>", "SYS");
    // Checked before storing, so a text that outgrew the buffer is not written over the existing
    // file.
    if (text.Overflowed())
        return 0;
    return mon_tfsadd(pName, nullptr, kInPlaceFlags, reinterpret_cast<const uint8_t*>(text.Text()),
                      int(text.Length())) == TFS_OKAY ? 1 : 0;
}
