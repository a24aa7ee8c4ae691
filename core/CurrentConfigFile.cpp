// The running-configuration writer: CONFIG.XML from the live settings, line by line in the fixed
// formats, and the start-up script "monrc" with the network variables.
#include "core/CurrentConfigFile.h"

#include <cstring>

#include "comm/Z40ApplicationLayer.h"
#include "core/ConfigFile.h"
#include "core/filebuffers.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/base/text_field.h"

namespace {

// Turns the settings held by the live global objects into a CFG document, then builds a short boot
// script that sets the network variables. WriteCurrentConfig drives it: the Write helpers append
// their elements in a fixed order to one CXmlWriter, taking most values from the objects and the
// IP addresses from the monitor's environment. The helpers don't check for room; overflow is
// tested once, before anything is stored. Document and script are built one after the other in the
// same shared buffer, so the document must be stored before the script is begun.
constexpr char kConfigFlags[] = "p";
constexpr char kScriptName[] = "monrc";
constexpr char kScriptFlags[] = "e";   // an executable script of the boot monitor
constexpr size_t kEnvValueSize = 256;  // the monitor's longest value and the NUL
constexpr int kGammaUnit = 100;
constexpr int kMacBytes = 6;
constexpr uint32_t kPassesPerMinute = 120;   // the SNTP poll interval counts half-second passes

// Colour keyword by bits per pixel; 4 bits are MONO16 on a mono sign, else TRI64.
struct DepthKeyword { uint8_t m_nBitsPerPixel; const char* m_pName; };
// Has no row for 4 bits, because that keyword also depends on the colour kind; ColourKeywordFor
// settles it before searching here.
const DepthKeyword kDepthKeywords[] = {
    {1, "MONO1"}, {2, "TRI3"}, {3, "RGB8"}, {6, "MONO64"}, {8, "TRI256"}, {16, "RGB64K"}, {24, "RGB16M"},
};
constexpr uint8_t kFourBits = 4;
constexpr uint8_t kProVariantBits = 24;

const char* OnOff(bool bOn) { return bOn ? "ON" : "OFF"; }

const char* PortTypeText(uint8_t nType)
{
    switch (nType) {
    case CCommEntry::TCPIP: return "TCPIP";
    case CCommEntry::UDPIP: return "UDPIP";
    case CCommEntry::MODEM: return "MODEM";
    default: return "DIRECT";
    }
}

const char* ProtocolText(uint8_t nProtocol)
{
    switch (nProtocol) {
    case CCommEntry::RTD: return "RTD";
    case CCommEntry::DEBUG: return "DEBUG";
    default: return "Z40";
    }
}

// An unlisted code gives an empty text, so the spd attribute is still written, but without a
// value.
const char* SpeedText(uint32_t nCode)
{
    switch (nCode) {
    case CJ4Enet::kLinkCodeAuto: return "AUTO";
    case CJ4Enet::kLinkSpeed100: return "100";
    case CJ4Enet::kLinkSpeed10: return "10";
    default: return "";
    }
}

const char* DuplexText(uint32_t nCode)
{
    switch (nCode) {
    case CJ4Enet::kDuplexHalf: return "HALF";
    case CJ4Enet::kDuplexFull: return "FULL";
    case CJ4Enet::kLinkCodeAuto: return "AUTO";
    default: return "";
    }
}

// A monitor variable copied out (the monitor's text changes when the variable is next set);
// empty when unset.
void ReadEnvironment(const char* pName, char (&aValue)[kEnvValueSize])
{
    const char* pValue = mon_getenv(pName);
    (void)CopyTextField(aValue, pValue);
}

// One attribute: a space, the name, and the escaped value in quotes.
void TextAttribute(CXmlWriter& text, const char* pName, const char* pValue)
{
    text.Format(" %s=\"", pName);
    text.Escaped(pValue, std::strlen(pValue));
    // Raw takes its length as a number, so a changed literal needs its count changed too, here and
    // in the other Raw calls.
    text.Raw("\"", 1);
}

// Writes the start tag only; the element stays open for the children until WriteCurrentConfig adds
// the closing tag. Geometry, description and gamma come from g_ConfigFile, the rest from the
// objects that use them.
void WriteRoot(CXmlWriter& text)
{
    const CConfig& cfg = g_ConfigFile.m_Config;
    const CDisplayDriver& driver = g_Display.m_Driver;
    const CLight& light = g_Peripheral.m_Light;
    // 64 rows by 256 columns at 24 bits gives "64X256RGB16M.NP.J4"; any other depth gives the
    // family NIM.
    text.Format("<CFG type=\"%uX%u%s.%s.J4\"", unsigned(cfg.m_nRows), unsigned(cfg.m_nColumns),
                ColourKeywordFor(cfg.m_nColourKind, cfg.m_nBitsPerPixel),
                cfg.m_nBitsPerPixel == kProVariantBits ? "NP" : "NIM");
    text.Raw(" mid=\"", 6);
    // The length is the fixed module id size, not a measured one. The driver type follows with a
    // leading 0 and at least two digits, so type 7 ends the attribute with "-007".
    text.Escaped(driver.GetModuleId(), CDisplayDriver::kModuleIdSize);
    text.Format("-0%02u\"", unsigned(driver.GetType()));
    TextAttribute(text, "ds", cfg.m_szDescription);
    // Gamma is kept in hundredths: 205 splits into 2 and 5, and the two-digit padding makes it
    // "2.05", which ReadGamma turns back into 205. Without the padding it would read "2.5", that
    // is 250.
    text.Format(" gamma=\"%d.%02d\" logmax=\"%u\" tph=\"%d\" tpl=\"%d\" ldl=\"%u\" hdl=\"%u\" mode=\"%u\"",
                cfg.m_nGamma / kGammaUnit, cfg.m_nGamma % kGammaUnit, unsigned(g_Log.GetMaxLogSize()),
                int(light.GetThermalHigh()), int(light.GetThermalLow()), unsigned(light.GetMinimumBrightness()),
                unsigned(light.GetMaximumBrightness()), unsigned(CZ40ApplicationLayer::m_bUseFlashFileSystem));
    text.Format(" bseq=\"%s\" mult=\"%u\" pwi=\"%u\">\r\n", OnOff(g_Display.IsFullSequence() != 0),
                unsigned(g_Comm.GetZ40Multiplier()), unsigned(g_PlaylistManager.GetSaveInterval()));
}

void WriteAddress(CXmlWriter& text)
{
    const CAddress& address = g_Peripheral.m_Address;
    char aValue[kEnvValueSize];
    text.Format("<ADDR sw=\"%u\" ertd=\"%u\"", unsigned(address.GetSoftwareAddress()),
                unsigned(address.GetErtdAddress()));
    static const char* const kVariables[][2] = {{"ip", "IPADD"}, {"msk", "NETMASK"}, {"gtw", "GIPADD"}};
    // One buffer serves all three variables, since each value is written out before the next is
    // read.
    for (const auto& variable : kVariables) {
        ReadEnvironment(variable[1], aValue);
        TextAttribute(text, variable[0], aValue);
    }
    TextAttribute(text, "ping", OnOff(g_Enet.GetPingAnswering()));
    TextAttribute(text, "http", OnOff(g_Enet.GetWebServer()));
    TextAttribute(text, "dhcp", g_Enet.GetHostName());
    text.Raw("/>\r\n", 4);
}

void WriteDynDns(CXmlWriter& text)
{
    if (!g_Enet.HasDynDnsAccount())
        return;
    text.Raw("<DYNDNS", 7);
    TextAttribute(text, "host", g_Enet.GetDynDnsHost());
    TextAttribute(text, "user", g_Enet.GetDynDnsUser());
    TextAttribute(text, "pswrd", g_Enet.GetDynDnsPassword());
    // Only router mode 1 is written as ON; every other mode becomes OFF.
    TextAttribute(text, "router", OnOff(g_Enet.GetRouterMode() == 1));
    text.Raw("/>\r\n", 4);
}

void WriteDns(CXmlWriter& text)
{
    uint8_t nCount = 0;
    // This call also fetches the number of addresses: 0 leaves the element out, 1 writes pri
    // alone, and more than 1 adds sec. The second call needs no count and passes null.
    const char* pPrimary = g_Enet.GetDnsAddress(&nCount, 0);
    if (nCount == 0)
        return;
    text.Raw("<DNS", 4);
    TextAttribute(text, "pri", pPrimary);
    if (nCount > 1)
        TextAttribute(text, "sec", g_Enet.GetDnsAddress(nullptr, 1));
    text.Raw("/>\r\n", 4);
}

void WritePorts(CXmlWriter& text)
{
    // The modem string is written without its carriage returns.
    char szModem[CComm::kModemInitSize];
    size_t nOut = 0;
    // The bound keeps one byte free for the closing NUL, so a longer string is cut rather than
    // overrunning the buffer.
    for (const char* p = g_Comm.GetModemInitString(); *p != '\0' && nOut + 1 < sizeof szModem; ++p)
        if (*p != '\r')
            szModem[nOut++] = *p;
    szModem[nOut] = '\0';
    // Runs until GetEntry returns null. What is written depends on the port number, not its type:
    // baud for ports 1 and 2, the modem string for port 1 only.
    for (int i = 0; const CCommEntry* pPort = g_Comm.GetEntry(i); ++i) {
        text.Format("<PORT type=\"%s\" num=\"%u\" protocol=\"%s\"", PortTypeText(pPort->m_nType),
                    unsigned(pPort->m_nNumber), ProtocolText(pPort->m_nProtocol));
        if (pPort->m_nNumber == 1 || pPort->m_nNumber == 2)
            text.Format(" baud=\"%u\"", unsigned(pPort->m_nBaud));
        if (pPort->m_nNumber == 1)
            TextAttribute(text, "initstr", szModem);
        text.Raw("/>\r\n", 4);
    }
}

void WriteTime(CXmlWriter& text)
{
    const CClock& clock = g_Peripheral.m_Clock;
    text.Format("<TIME dst=\"%d\" zn=\"%d\"  clk=\"%u\"/>\r\n", clock.IsDaylightSavingsEnabled() ? 1 : 0,
                int(clock.GetTimeZoneOffset()), unsigned(clock.GetClockSource()));
}

void WriteNtp(CXmlWriter& text)
{
    const CSNTP_Client& client = g_Peripheral.m_Clock.m_SntpClient;
    // The first server name decides for the whole element: when it is empty, neither the second
    // server nor freq and client are written.
    if (client.GetServerName(0)[0] == '\0')
        return;
    text.Raw("<NTP", 4);
    TextAttribute(text, "pri", client.GetServerName(0));
    if (client.GetServerName(1)[0] != '\0') {
        TextAttribute(text, "sec", client.GetServerName(1));
        text.Raw(" ", 1);   // the two-server form has two spaces before freq
    }
    // Converts half-second passes to whole minutes: 7200 passes give 60, and 300 give 2 because
    // the division drops the remainder.
    text.Format(" freq=\"%u\"", unsigned(client.GetPollInterval() / kPassesPerMinute));
    TextAttribute(text, "client", OnOff(client.IsEnabled()));
    text.Raw("/>\r\n", 4);
}

void WriteEnet(CXmlWriter& text)
{
    text.Format("<ENET spd=\"%s\" dplx=\"%s\"/>\r\n", SpeedText(g_Enet.GetLinkSpeed()),
                DuplexText(g_Enet.GetLinkDuplex()));
}

void WriteSecurity(CXmlWriter& text)
{
    text.Raw("<SCRTY", 6);
    TextAttribute(text, "user", g_Enet.GetWebUser());
    TextAttribute(text, "pswrd", g_Enet.GetWebPassword());
    TextAttribute(text, "auth", OnOff(g_Enet.GetAuthentication()));
    text.Raw("/>\r\n", 4);
}

// "set NAME VALUE\n" for a value of the right form; an unset variable is written empty (the
// line unsets it at the next boot); a value of another form gives no line.
void ScriptLine(CXmlWriter& script, const char* pName, bool (*pfnValid)(const char*), bool bSkipUnset)
{
    // Null means unset, which is different from set but empty: bSkipUnset drops the line only for
    // null, while an empty value still gives "set NAME " with nothing after it.
    const char* pValue = mon_getenv(pName);
    if (pValue == nullptr && bSkipUnset)
        return;
    char aValue[kEnvValueSize];
    ReadEnvironment(pName, aValue);
    // The check runs on the same copy that is written, so the script line holds exactly the text
    // that passed.
    if (aValue[0] != '\0' && !pfnValid(aValue))
        return;
    script.Format("set %s %s\n", pName, aValue);
}

}  // namespace

const char* ColourKeywordFor(uint8_t nColourKind, uint8_t nBitsPerPixel)
{
    if (nBitsPerPixel == kFourBits)
        return nColourKind == kColourKindMono ? "MONO16" : "TRI64";
    for (const DepthKeyword& keyword : kDepthKeywords)
        if (keyword.m_nBitsPerPixel == nBitsPerPixel)
            return keyword.m_pName;
    // Any depth without a row, 15 bits for example, falls back to this keyword.
    return "RGB32K";
}

// Accepts exactly six pairs of hex digits separated by colons, 17 characters in all; null is
// refused.
bool IsMacAddress(const char* pText)
{
    if (pText == nullptr)
        return false;
    // Each pass covers two digits and the character after them. That must be a colon for the first
    // five pairs and the NUL for the sixth, so trailing text is refused. A short text fails at its
    // NUL, before anything beyond it is read.
    for (int i = 0; i < kMacBytes; ++i, pText += 3) {
        if (HexDigitValue(pText[0]) < 0 || HexDigitValue(pText[1]) < 0)
            return false;
        if (pText[2] != (i + 1 < kMacBytes ? ':' : '\0'))
            return false;
    }
    return true;
}

// Returns 1 only when both document and script were stored. A 0 can also mean that the document
// was replaced but the script was not, as the two are stored separately.
int CCurrentConfigFile::WriteCurrentConfig(const char* pName)
{
    if (pName == nullptr || pName[0] == '\0')
        pName = DefaultXmlFileName(kXmlCurrentConfig);
    // Held to the end of the function, because both texts are built in gpbuffer2.
    CParseBufferLock bufferLock;
    // Replaces an existing file only: if the name isn't found, nothing is written, not even the
    // script.
    if (mon_tfsstat(pName) == nullptr)
        return 0;
    {
        CXmlWriter text(reinterpret_cast<char*>(gpbuffer2), kBuffer2Size);
        WriteRoot(text);
        WriteAddress(text);
        WriteDynDns(text);
        WriteDns(text);
        WritePorts(text);
        WriteTime(text);
        WriteNtp(text);
        WriteEnet(text);
        WriteSecurity(text);
        text.Raw("</CFG>", 6);
        if (text.Overflowed() || mon_tfsadd(pName, nullptr, kConfigFlags, reinterpret_cast<const uint8_t*>(text.Text()),
                                            int(text.Length())) != TFS_OKAY)
            return 0;
    }
    // Starts again at the front of gpbuffer2, overwriting the document text, which has been stored
    // by now.
    CXmlWriter script(reinterpret_cast<char*>(gpbuffer2), kBuffer2Size);
    ScriptLine(script, "ETHERADD", &IsMacAddress, false);
    ScriptLine(script, "IPADD", &IsDottedQuad, false);
    ScriptLine(script, "NETMASK", &IsDottedQuad, false);
    // Only the gateway is skipped when unset; the other three then get an empty line.
    ScriptLine(script, "GIPADD", &IsDottedQuad, true);
    if (script.Overflowed())
        return 0;
    return mon_tfsadd(kScriptName, nullptr, kScriptFlags, reinterpret_cast<const uint8_t*>(script.Text()),
                      int(script.Length())) == TFS_OKAY ? 1 : 0;
}
