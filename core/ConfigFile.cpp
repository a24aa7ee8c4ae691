// CONFIG.XML: the factory file, and the reader that hands each setting to its live owner: the CFG
// attribute table and the child element tables in their order of trial, each value checked and
// converted before its owner's setter is called.
#include "core/ConfigFile.h"

#include <cstring>

#include "comm/Z40ApplicationLayer.h"
#include "comm/server.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/timer_events.h"
#include "peripherals/ISDST.h"
#include "platform/board/bus.h"

CConfigSettings g_ConfigSettings;

namespace {

// The factory configuration, byte for byte: nine lines, the last without a line end; two
// spaces stand before protocol in the network PORT lines and before clk.
constexpr char kFactoryConfig[] =
    "<CFG type=\"64x256RGB32K.NIM.J4\" ds=\"\" to=\"0\" tph=\"65\" tpl=\"55\" logmax=\"100000\" "
    "gamma=\"2.20\" mid=\"QN40112.RBF-011\">\r\n"
    "<ADDR sw=\"\" ertd=\"1\" ip=\"172.16.192.25\" msk=\"255.255.0.0\"/>\r\n"
    "<PORT type=\"DIRECT\" num=\"1\" protocol=\"Z40\" baud=\"19200\"/>\r\n"
    "<PORT type=\"DIRECT\" num=\"2\" protocol=\"RTD\" baud=\"19200\"/>\r\n"
    "<PORT type=\"TCPIP\" num=\"3001\"  protocol=\"Z40\"/>\r\n"
    "<PORT type=\"UDPIP\" num=\"3002\"  protocol=\"RTD\"/>\r\n"
    "<TIME dst=\"0\" zn=\"0\"  clk=\"0\"/>\r\n"
    "<ENET spd=\"AUTO\" dplx=\"AUTO\"/>\r\n"
    "</CFG>";
constexpr char kConfigFlags[] = "p";

// The x or X between two sizes is looked for among the first five characters.
constexpr size_t kSizeSeparatorSpan = 5;
constexpr int64_t kGammaUnit = 100;

// The board's hardware code (low four bits) names the display that AUTO configures.
constexpr uint32_t kHardwareCodeAddress = 0xF0000000u;
constexpr uint8_t kHardwareCodeMask = 0x0F;

constexpr int kMaxFrameRate = 120;
constexpr int64_t kPassesPerMinute = 120;          // schedule passes of half a second
constexpr int64_t kMaxRulePasses = 65534;          // 0xFFFF is "off"
constexpr int64_t kMaxNtpMinutes = 44000;
constexpr int64_t kTicksPerSecond = 100;
constexpr int64_t kMinTcpTimeoutSeconds = 20;
constexpr int64_t kMaxTcpTimeoutSeconds = 0xFFFFFFFFll / kTicksPerSecond;
constexpr int64_t kMaxPercent = 100;
constexpr size_t kModemInitLength = 48;            // and the carriage return

constexpr char kLogicMirrorA[] = "QM7040236.RBF";
constexpr char kLogicMirrorB[] = "QM7040238.RBF";

int64_t Clamp(int64_t nValue, int64_t nLow, int64_t nHigh)
{
    return nValue < nLow ? nLow : nValue > nHigh ? nHigh : nValue;
}

// A value in nLow..nHigh into nOut; anything else (or no number) is refused and nOut kept.
template <typename T>
bool ReadInRange(const char* pValue, int64_t nLow, int64_t nHigh, T& nOut)
{
    const int64_t nValue = ReadDecimal(pValue);
    if (nValue < nLow || nValue > nHigh)
        return false;
    nOut = T(nValue);
    return true;
}

// Rows ("first") and columns ("second") of "RxC": the leading number, then the number after the
// first x or X among the first five characters, or, without one, the number from the sixth
// character on (the separator then counts as at index 4). Returns the separator's index.
size_t ReadSizeText(const char* pText, uint32_t& nFirst, uint32_t& nSecond)
{
    const size_t nLength = std::strlen(pText);
    nFirst = uint32_t(ReadDecimal(pText));
    for (size_t i = 0; i < kSizeSeparatorSpan && i < nLength; ++i) {
        if (pText[i] == 'x' || pText[i] == 'X') {
            nSecond = uint32_t(ReadDecimal(pText + i + 1));
            return i;
        }
    }
    nSecond = nLength > kSizeSeparatorSpan ? uint32_t(ReadDecimal(pText + kSizeSeparatorSpan)) : 0;
    return kSizeSeparatorSpan - 1;
}

size_t DecimalDigits(uint32_t nValue)
{
    return 1 + (nValue > 9) + (nValue > 99) + (nValue > 999) + (nValue > 9999);
}

// Up to nCount integers separated by any single non-digit ("3/15/24", "2:30"); missing ones keep
// the values already in pValues.
void ReadNumberGroups(const char* pText, int* pValues, int nCount)
{
    const char* p = pText;
    for (int i = 0; i < nCount && *p != '\0'; ++i) {
        if (*p < '0' || *p > '9')
            return;
        pValues[i] = int(Clamp(ReadDecimal(p), 0, 0x7FFFFFFF));
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '\0')
            return;
        ++p;   // the separator
    }
}

// ---- CFG attributes ----

// What AUTO configures from the hardware code.
struct AutoDisplay { uint8_t m_nLastCode; uint8_t m_nKind; uint8_t m_nBitsPerPixel; const char* m_pLogic; };
const AutoDisplay kAutoDisplays[] = {
    {2, kColourKindRgb, 15, "QN40142.RBF"},
    {4, kColourKindMono, 6, "QN40131.RBF"},
    {6, kColourKindTri, 8, "QN40126.RBF"},
    {8, kColourKindTri, 8, "QN40131.RBF"},
    {15, kColourKindRgb, 15, "QN40142.RBF"},
};

void ApplyType(CConfig& cfg, const char* pValue)
{
    const TypeTextResult result = ReadTypeText(pValue, cfg);
    if (result.m_bAuto) {
        const uint8_t nCode = reg8(kHardwareCodeAddress) & kHardwareCodeMask;
        for (const AutoDisplay& display : kAutoDisplays) {
            if (nCode <= display.m_nLastCode) {
                cfg.m_nColourKind = display.m_nKind;
                cfg.m_nBitsPerPixel = display.m_nBitsPerPixel;
                g_Display.m_Driver.SetModuleID(display.m_pLogic);
                break;
            }
        }
    }
    if (result.m_nProVariant >= 0)
        g_Display.SetProVariant(uint8_t(result.m_nProVariant));
}

void ApplyModule(CConfig& cfg, const char* pValue)
{
    // A module size of 0 would divide the sign into no modules: the whole value is refused.
    uint32_t nRows = 0, nColumns = 0;
    (void)ReadSizeText(pValue, nRows, nColumns);
    if (nRows == 0 || nColumns == 0)
        return;
    cfg.m_nModuleRows = nRows;
    cfg.m_nModuleColumns = nColumns;
}

void ApplyDescription(CConfig& cfg, const char* pValue)
{
    CopyXmlText(cfg.m_szDescription, sizeof cfg.m_szDescription, pValue);
}

void ApplyTemperatureOffset(CConfig&, const char* pValue)
{
    g_Peripheral.m_Temperature.SetTemperatureOffset(int(Clamp(ReadDecimal(pValue), INT16_MIN, INT16_MAX)));
}

void ApplyFrameRate(CConfig&, const char* pValue)
{
    const uint8_t nRate = FrameRateFor(ReadDecimal(pValue));
    if (nRate != 0)
        g_Display.SetFrameRate(nRate);
}

void ApplyLogSize(CConfig&, const char* pValue)
{
    uint32_t nBytes = 0;
    if (ReadInRange(pValue, 1, UINT32_MAX, nBytes))
        g_Log.SetMaxLogSize(nBytes);
}

void ApplyLogLevel(CConfig&, const char* pValue)
{
    g_Log.SetLogLevel(uint8_t(CJ4XMLParser::ahextoi(pValue)));
}

void ApplyFileSystemMode(CConfig&, const char* pValue)
{
    if (ReadDecimal(pValue) == 1)
        CZ40ApplicationLayer::m_bUseFlashFileSystem = 1;
}

void ApplyModuleId(CConfig&, const char* pValue) { g_Display.m_Driver.SetModuleID(pValue); }

void ApplyGamma(CConfig& cfg, const char* pValue) { cfg.m_nGamma = ReadGamma(pValue); }

// A threshold is 16 bits: a larger number is taken as the nearest one that fits, not wrapped
// into a threshold nobody wrote.
int16_t ReadThreshold(const char* pValue) { return int16_t(Clamp(ReadDecimal(pValue), INT16_MIN, INT16_MAX)); }

void ApplyThermalHigh(CConfig&, const char* pValue) { g_Peripheral.m_Light.SetThermalHigh(ReadThreshold(pValue)); }

void ApplyThermalLow(CConfig&, const char* pValue) { g_Peripheral.m_Light.SetThermalLow(ReadThreshold(pValue)); }

void ApplyLowBrightness(CConfig&, const char* pValue)
{
    uint8_t nLevel = 0;
    if (ReadInRange(pValue, 0, UINT8_MAX, nLevel))
        g_Peripheral.m_Light.SetMinimumBrightness(nLevel);
}

void ApplyHighBrightness(CConfig&, const char* pValue)
{
    uint8_t nLevel = 0;
    if (ReadInRange(pValue, 0, UINT8_MAX, nLevel))
        g_Peripheral.m_Light.SetMaximumBrightness(nLevel);
}

void ApplyBootSequence(CConfig&, const char* pValue)
{
    if (MatchXmlName(pValue, "OFF"))
        g_Display.SetFullSequence(0);
}

void ApplyMultiplier(CConfig&, const char* pValue)
{
    uint8_t nMultiplier = 0;
    if (ReadInRange(pValue, 0, UINT8_MAX, nMultiplier))
        g_Comm.SetZ40Multiplier(nMultiplier);
}

void ApplySaveInterval(CConfig&, const char* pValue)
{
    uint32_t nSeconds = 0;
    if (ReadInRange(pValue, 0, UINT32_MAX, nSeconds))
        g_PlaylistManager.SetSaveInterval(nSeconds);
}

void ApplyThreadPriorities(CConfig&, const char* pValue)
{
    (void)queue_thread_priorities(ReadDecimal(pValue) == 1);
}

// One attribute of CFG. bOwnLength: compared over the attribute's own length, so any non-empty
// beginning of the name matches (m and mo act as mod); the others over the table name's length.
// bNonEmpty: an empty value is ignored.
struct ConfigAttribute {
    const char* m_pName;
    bool m_bOwnLength;
    bool m_bNonEmpty;
    void (*m_pfnApply)(CConfig& cfg, const char* pValue);
};

const ConfigAttribute kRootAttributes[] = {
    {"type", false, false, &ApplyType},
    {"mod", true, true, &ApplyModule},
    {"ds", true, false, &ApplyDescription},
    {"to", false, true, &ApplyTemperatureOffset},
    {"rfr", false, true, &ApplyFrameRate},
    {"logmax", false, true, &ApplyLogSize},
    {"loglevel", false, true, &ApplyLogLevel},
    {"mode", false, true, &ApplyFileSystemMode},
    {"mid", false, false, &ApplyModuleId},
    {"gamma", false, true, &ApplyGamma},
    {"tph", false, true, &ApplyThermalHigh},
    {"tpl", false, true, &ApplyThermalLow},
    {"ldl", false, true, &ApplyLowBrightness},
    {"hdl", false, true, &ApplyHighBrightness},
    {"bseq", false, false, &ApplyBootSequence},
    {"mult", false, true, &ApplyMultiplier},
    {"pwi", false, true, &ApplySaveInterval},
    {"tpo", false, false, &ApplyThreadPriorities},
};

bool MatchesAttribute(const char* pName, const ConfigAttribute& attribute)
{
    if (!attribute.m_bOwnLength)
        return MatchXmlName(pName, attribute.m_pName);
    const size_t nLength = std::strlen(pName);
    return nLength > 0 && std::strncmp(pName, attribute.m_pName, nLength) == 0;
}

// The module-diagnostics logic images get their surfaces without a DIAG element.
void CreateModuleDiagnostics(const CConfig& cfg)
{
    CModule_Diag& diag = g_Display.m_ModuleDiag;
    if (diag.Status() != CModule_Diag::kStatusCreated)
        (void)diag.Create(cfg.m_nRows, cfg.m_nColumns, cfg.m_nModuleRows, cfg.m_nModuleColumns);
}

void AddLogicSurfaces(const CConfig& cfg)
{
    const char* pLogic = g_Display.m_Driver.GetModuleId();
    if (std::strcmp(pLogic, kLogicMirrorA) != 0 && std::strcmp(pLogic, kLogicMirrorB) != 0)
        return;
    CreateModuleDiagnostics(cfg);
    CModule_Diag& diag = g_Display.m_ModuleDiag;
    if (!diag.Add(0, "primary", 0, "pixeltest"))
        mon_printf("\rfailed1 to add diagnostics surface face %d type %d\r\n", 0, 0);
    const uint8_t nType = g_Display.m_Driver.GetType();
    if ((nType == 1 || nType == 5) && !diag.Add(1, "mirror", 0, "pixeltest"))
        mon_printf("\rfailed1 to add diagnostics surface face %d type %d\r\n", 1, 0);
}

// ---- Child elements ----

using Attributes = const char**;

// Calls pfnApply(index of the first name matched, value) for each attribute of the element that
// matches one of the names (over the names' lengths), in the names' order of trial.
template <int N, typename F>
void ForEachAttribute(Attributes ppAttributes, const char* const (&apNames)[N], F fnApply)
{
    for (Attributes pp = ppAttributes; pp[0] != nullptr; pp += 2) {
        const int nIndex = FindXmlName(pp[0], apNames, N);
        if (nIndex >= 0)
            fnApply(nIndex, pp[1]);
    }
}

bool HasAttributes(Attributes ppAttributes) { return ppAttributes[0] != nullptr; }

void ReadStype(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"ct", "w", "h", "x", "y", "pp"};
    CStype section;
    ForEachAttribute(ppAttributes, kNames, [&section](int nIndex, const char* pValue) {
        const int32_t nValue = int32_t(Clamp(ReadDecimal(pValue), INT32_MIN, INT32_MAX));
        switch (nIndex) {
        case 0: {
            const ColourKeyword* pKeyword = FindColourKeyword(pValue, true);
            section.m_nColourKind = pKeyword != nullptr ? pKeyword->m_nColourKind : kColourKindRgb;
            section.m_nBitsPerPixel = pKeyword != nullptr ? pKeyword->m_nBitsPerPixel : kUnknownSectionBitsPerPixel;
            break;
        }
        case 1: section.m_nWidth = nValue; break;
        case 2: section.m_nHeight = nValue; break;
        case 3: section.m_nX = nValue; break;
        case 4: section.m_nY = nValue; break;
        default: section.m_nPp = nValue; break;
        }
    });
    (void)g_Display.m_StypeManager.AddEntry(&section);
}

uint8_t PortType(const char* pValue)
{
    static const char* const kTypes[] = {"TCPIP", "UDPIP", "DIRECT", "MODEM"};
    static const uint8_t kCodes[] = {CCommEntry::TCPIP, CCommEntry::UDPIP, CCommEntry::DIRECT, CCommEntry::MODEM};
    const int nIndex = FindXmlName(pValue, kTypes, 4);
    return nIndex < 0 ? 0 : kCodes[nIndex];
}

uint8_t PortProtocol(const char* pValue)
{
    // Compared over three characters, QP and DE over two.
    static const char* const kProtocols[] = {"Z40", "RTD", "TKR", "QP", "DE"};
    static const uint8_t kCodes[] = {CCommEntry::Z40, CCommEntry::RTD, CCommEntry::TKR, CCommEntry::QP, CCommEntry::DEBUG};
    const int nIndex = FindXmlName(pValue, kProtocols, 5);
    return nIndex < 0 ? 0 : kCodes[nIndex];
}

void ReadPort(CConfigFile::ReaderRecords& reader, Attributes ppAttributes)
{
    static const char* const kNames[] = {"type", "num", "protocol", "baud", "initstr"};
    CCommEntry& port = reader.m_Port;
    ForEachAttribute(ppAttributes, kNames, [&port](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: port.m_nType = PortType(pValue); break;
        case 1: port.m_nNumber = uint16_t(ReadDecimal(pValue)); break;
        case 2: port.m_nProtocol = PortProtocol(pValue); break;
        case 3: port.m_nBaud = uint32_t(ReadDecimal(pValue)); break;
        default:
            if (pValue[0] != '\0') {
                char szInit[CComm::kModemInitSize] = {};
                CopyXmlText(szInit, kModemInitLength + 1, pValue);
                szInit[std::strlen(szInit)] = '\r';
                g_Comm.SetModemInitString(szInit);
            }
            break;
        }
    });
    (void)g_Comm.AddEntry(&port);
}

// A weekday name, exactly: sunday 0 .. saturday 6; anything else -1.
int WeekdayNumber(const char* pValue)
{
    static const char* const kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(pValue, kDays[i]) == 0)
            return i;
    return -1;
}

void ReadTime(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"dst", "zn", "std", "clk", "sdt_dst", "sday_dst", "edt_dst", "eday_dst"};
    CClock& clock = g_Peripheral.m_Clock;
    MonTm start = {}, end = {};
    int nStartWeekday = -1, nEndWeekday = -1;
    bool bRule = false;
    ForEachAttribute(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: clock.EnableDaylightSavings(ReadDecimal(pValue) != 0); break;
        case 1: clock.SetTimeZoneOffset(int16_t(Clamp(ReadDecimal(pValue), INT16_MIN, INT16_MAX))); break;
        case 2: {
            char szName[CClock::kZoneNameSize];
            CopyXmlText(szName, sizeof szName, pValue);
            clock.SetZoneName(szName);
            break;
        }
        case 3: (void)clock.SetClockSource(uint8_t(Clamp(ReadDecimal(pValue), 0, UINT8_MAX))); break;
        case 4: (void)ParseTimeString(&start, pValue); bRule = true; break;
        case 5: nStartWeekday = WeekdayNumber(pValue); break;
        case 6: (void)ParseTimeString(&end, pValue); break;
        default: nEndWeekday = WeekdayNumber(pValue); break;
        }
    });
    // Without edt_dst the end is all zero, which the rule refuses: the rule in force is kept.
    if (bRule)
        (void)SetDSTDates(uint32_t(start.tm_mon), uint32_t(start.tm_mday), uint32_t(start.tm_hour),
                          uint32_t(nStartWeekday), uint32_t(end.tm_mon), uint32_t(end.tm_mday),
                          uint32_t(end.tm_hour), uint32_t(nEndWeekday));
}

void ReadNtp(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"pri", "sec", "freq", "client"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        CSNTP_Client& client = g_Peripheral.m_Clock.m_SntpClient;
        switch (nIndex) {
        case 0:
        case 1: {
            char szName[CSNTP_Client::kServerNameSize];
            CopyXmlText(szName, sizeof szName, pValue);
            client.SetServerName(nIndex, szName);
            break;
        }
        case 2: {
            const int64_t nMinutes = ReadDecimal(pValue);
            client.SetPollInterval(uint32_t(nMinutes <= 0 ? kPassesPerMinute
                                            : Clamp(nMinutes, 1, kMaxNtpMinutes) * kPassesPerMinute));
            break;
        }
        default: client.SetEnabled(!MatchXmlName(pValue, "OFF")); break;
        }
    });
}

// The monitor's network variables take dotted quads only: the start-up script "monrc" is written
// from them, and a value with a line end would add a command to it.
void SetNetworkVariable(const char* pName, const char* pValue)
{
    if (IsDottedQuad(pValue))
        (void)mon_setenv(pName, pValue);
}

void ReadAddr(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"sw", "ip", "msk", "gtw", "ping", "http", "ertd", "dhcp", "timeout"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        CAddress& address = g_Peripheral.m_Address;
        switch (nIndex) {
        case 0: {
            // An empty value is no software address; 254 and 255 are refused by the address.
            uint8_t nAddress = 0;
            if (ReadInRange(pValue, 0, UINT8_MAX, nAddress))
                (void)address.SetSoftwareAddress(nAddress);
            break;
        }
        case 1: SetNetworkVariable("IPADD", pValue); break;
        case 2: SetNetworkVariable("NETMASK", pValue); break;
        case 3: SetNetworkVariable("GIPADD", pValue); break;
        case 4: g_Enet.SetPingAnswering(!MatchXmlName(pValue, "OFF")); break;
        case 5: g_Enet.SetWebServer(!MatchXmlName(pValue, "OFF")); break;
        case 6: {
            uint8_t nAddress = 0;
            if (ReadInRange(pValue, 0, UINT8_MAX, nAddress))
                address.SetErtdAddress(nAddress);
            break;
        }
        case 7: {
            char szName[CJ4Enet::kHostNameSize];
            CopyXmlText(szName, sizeof szName, pValue);
            g_Enet.SetHostName(szName);
            break;
        }
        default: {
            const int64_t nSeconds = ReadDecimal(pValue);
            if (nSeconds > kMinTcpTimeoutSeconds)
                server_thread_set_tcp_timeout(ULONG(Clamp(nSeconds, 0, kMaxTcpTimeoutSeconds) * kTicksPerSecond));
            break;
        }
        }
    });
}

void ReadEnet(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"spd", "dplx"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        // dplx AUTO (or any other text) leaves the duplex: harmless, as the driver allows full
        // duplex with the automatic speed whatever the duplex, and treats AUTO as half otherwise.
        if (nIndex == 0) {
            if (std::strcmp(pValue, "10") == 0)
                g_Enet.SetLinkSpeed(CJ4Enet::kLinkSpeed10);
            else if (std::strcmp(pValue, "100") == 0)
                g_Enet.SetLinkSpeed(CJ4Enet::kLinkSpeed100);
            else if (MatchXmlName(pValue, "AUTO"))
                g_Enet.SetLinkSpeed(CJ4Enet::kLinkCodeAuto);
        } else if (MatchXmlName(pValue, "HALF")) {
            g_Enet.SetLinkDuplex(CJ4Enet::kDuplexHalf);
        } else if (MatchXmlName(pValue, "FULL")) {
            g_Enet.SetLinkDuplex(CJ4Enet::kDuplexFull);
        }
    });
}

void ReadSecurity(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"user", "pswrd", "auth"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        char szText[CJ4Enet::kCredentialSize];
        switch (nIndex) {
        case 0:
            CopyXmlText(szText, sizeof szText, pValue);
            g_Enet.SetWebUser(szText);
            break;
        case 1:
            CopyXmlText(szText, sizeof szText, pValue);
            g_Enet.SetWebPassword(szText);
            break;
        default:
            // Only ON and OFF count: a mistyped value must not switch the Z40 login off.
            if (std::strcmp(pValue, "ON") == 0)
                g_Enet.SetAuthentication(true);
            else if (std::strcmp(pValue, "OFF") == 0)
                g_Enet.SetAuthentication(false);
            break;
        }
    });
}

void ReadDynDns(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"host", "user", "pswrd", "router"};
    char szHost[CJ4Enet::kHostNameSize], szUser[CJ4Enet::kCredentialSize], szPassword[CJ4Enet::kCredentialSize];
    CopyXmlText(szHost, sizeof szHost, g_Enet.GetDynDnsHost());
    CopyXmlText(szUser, sizeof szUser, g_Enet.GetDynDnsUser());
    CopyXmlText(szPassword, sizeof szPassword, g_Enet.GetDynDnsPassword());
    ForEachAttribute(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: CopyXmlText(szHost, sizeof szHost, pValue); break;
        case 1: CopyXmlText(szUser, sizeof szUser, pValue); break;
        case 2: CopyXmlText(szPassword, sizeof szPassword, pValue); break;
        default: g_Enet.SetRouterMode(MatchXmlName(pValue, "OFF") ? 0 : 1); break;
        }
    });
    g_Enet.SetDynDnsAccount(szHost, szUser, szPassword);
}

void ReadDns(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"pri", "sec"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        if (pValue[0] != '\0')
            (void)g_Enet.SetDnsAddress(pValue, nIndex);
    });
}

// "0x" and up to five pairs of hexadecimal digits, filled from the left; a single digit left at
// the end gives a byte of that digit's value. Reading stops at the first other character.
void ReadOutputMask(const char* pValue, uint8_t* pMask)
{
    if (pValue[0] != '0' || pValue[1] != 'x')
        return;
    std::memset(pMask, 0, CIOPort::kMaskBytes);
    const char* p = pValue + 2;
    for (int i = 0; i < CIOPort::kMaskBytes && HexDigitValue(p[0]) >= 0; ++i) {
        if (HexDigitValue(p[1]) < 0) {
            pMask[i] = uint8_t(HexDigitValue(p[0]));
            return;
        }
        pMask[i] = uint8_t(HexDigitValue(p[0]) << 4 | HexDigitValue(p[1]));
        p += 2;
    }
}

void ReadOut(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"port", "id", "mask"};
    CIOPort port;
    ForEachAttribute(ppAttributes, kNames, [&port](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: port.m_nPort = uint8_t(ReadDecimal(pValue)); break;
        case 1: port.m_nCanId = CJ4XMLParser::ahextoi(pValue); break;
        default: ReadOutputMask(pValue, port.m_aMask); break;
        }
    });
    g_Peripheral.m_IOManager.AddEntry(&port);
}

void ReadLegibility(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"lperc", "lblank"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        CConfigSettings& settings = g_ConfigSettings;
        const int64_t nValue = ReadDecimal(pValue);
        // A limit of 0 (or no number) would hold for every face: the sign would stay blank.
        if (nValue < 1)
            return;
        if (nIndex == 0) {
            g_ScheduleManager.SetLegibilityPercentage(uint8_t(Clamp(nValue, 1, kMaxPercent)));
        } else {
            settings.m_nLegibilityPixels = uint16_t(Clamp(nValue, 1, UINT16_MAX));
            settings.m_bLegibilityPixelsEnabled = 1;
        }
    });
}

void ReadCommLoss(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"bmin", "rmin"};
    ForEachAttribute(ppAttributes, kNames, [](int nIndex, const char* pValue) {
        // 0 turns a rule off: a reset after one pass would restart the controller in a loop.
        const int64_t nMinutes = ReadDecimal(pValue);
        const uint16_t nPasses =
            nMinutes <= 0 ? kCommLossOff : uint16_t(Clamp(nMinutes * kPassesPerMinute, 1, kMaxRulePasses));
        CScheduleManager& schedules = g_ScheduleManager;
        if (nIndex == 0)
            schedules.SetCommLossLimits(nPasses, schedules.GetCommLossResetLimit());
        else
            schedules.SetCommLossLimits(schedules.GetCommLossBlankLimit(), nPasses);
    });
}

void ReadDiag(CConfigFile::ReaderRecords& reader, Attributes ppAttributes)
{
    static const char* const kNames[] = {"face", "type", "fdescr", "tdescr"};
    int nFace = 0, nType = 0;   // 1-based; 0 not given
    char szFace[CModule_Diag::kDescriptionSize] = "Face";
    char szType[CModule_Diag::kDescriptionSize] = "Type";
    ForEachAttribute(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: (void)ReadInRange(pValue, 1, UINT8_MAX + 1, nFace); break;
        case 1: (void)ReadInRange(pValue, 1, UINT8_MAX + 1, nType); break;
        case 2: CopyXmlText(szFace, sizeof szFace, pValue); break;
        default: CopyXmlText(szType, sizeof szType, pValue); break;
        }
    });
    mon_printf("calling diagnostics stats\r\n");
    CModule_Diag& diag = g_Display.m_ModuleDiag;
    if (diag.Status() != CModule_Diag::kStatusCreated) {
        mon_printf("create diag\r\n");
        CreateModuleDiagnostics(reader.m_Config);
    }
    if (nFace != 0 && nType != 0 && !diag.Add(uint8_t(nFace - 1), szFace, uint8_t(nType - 1), szType))
        mon_printf("\rfailed to add diagnostics surface face %d type %d\r\n", nFace - 1, nType - 1);
}

void ReadPmb(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"ptol", "vhigh", "vlow", "face"};
    Diagnostics entry;
    uint8_t nFace = 1;   // without a face: the first
    ForEachAttribute(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        switch (nIndex) {
        case 0: entry.m_nPixelTolerance = uint8_t(ReadDecimal(pValue)); break;
        case 1: entry.m_nVoltsHigh = CDiagnostics::CalcVTol(pValue); break;
        case 2: entry.m_nVoltsLow = CDiagnostics::CalcVTol(pValue); break;
        default: nFace = uint8_t(ReadDecimal(pValue)); break;
        }
    });
    g_Peripheral.m_Diagnostics.AddEntry(&entry, nFace);
}

void ReadAutoReset(CConfigFile::ReaderRecords&, Attributes ppAttributes)
{
    static const char* const kNames[] = {"startdate", "resettime", "frequencydays"};
    if (!HasAttributes(ppAttributes))
        return;
    // The display owns the automatic restart: what the element does not name keeps its value
    // (-1: not given; a period of -1 is no automatic restart).
    MonTm start = g_Display.GetAutoResetTime();
    int32_t nPeriodDays = g_Display.GetAutoResetPeriod();
    ForEachAttribute(ppAttributes, kNames, [&](int nIndex, const char* pValue) {
        if (nIndex == 0) {
            int aDate[3] = {1, 1, 1};   // month/day/two-digit year
            ReadNumberGroups(pValue, aDate, 3);
            // Only a real month, day and year are taken: month 0 would be stored as -1.
            if (aDate[0] >= 1 && aDate[0] <= 12)
                start.tm_mon = aDate[0] - 1;
            if (aDate[1] >= 1 && aDate[1] <= 31)
                start.tm_mday = aDate[1];
            if (aDate[2] < 100)
                start.tm_year = aDate[2] + 100;
        } else if (nIndex == 1) {
            int aTime[2] = {-1, -1};   // hour:minute
            ReadNumberGroups(pValue, aTime, 2);
            if (aTime[0] >= 0 && aTime[0] < 24)
                start.tm_hour = aTime[0];
            if (aTime[1] >= 0 && aTime[1] < 60)
                start.tm_min = aTime[1];
        } else {
            // A period the display cannot count would never come round: no automatic restart.
            uint32_t nDays = 0;
            if (ReadInRange(pValue, 1, UINT32_MAX, nDays))
                nPeriodDays = nDays > uint32_t(INT32_MAX) ? -1 : int32_t(nDays);
        }
    });
    g_Display.SetAutoReset(start, nPeriodDays);
}

void ReadIgnored(CConfigFile::ReaderRecords&, Attributes) {}

// The child elements of CFG in their order of trial.
struct ConfigElement {
    const char* m_pName;
    void (*m_pfnRead)(CConfigFile::ReaderRecords& reader, Attributes ppAttributes);
};

const ConfigElement kChildElements[] = {
    {"STYPE", &ReadStype}, {"PORT", &ReadPort}, {"TIME", &ReadTime}, {"NTP", &ReadNtp},
    {"TKR", &ReadIgnored}, {"QP", &ReadIgnored},   // accepted and without effect
    {"ADDR", &ReadAddr}, {"ENET", &ReadEnet}, {"SCRTY", &ReadSecurity}, {"DYNDNS", &ReadDynDns},
    {"DNS", &ReadDns}, {"OUT", &ReadOut}, {"LEGIBILITY", &ReadLegibility}, {"COMMLOSS", &ReadCommLoss},
    {"DIAG", &ReadDiag}, {"PMB", &ReadPmb}, {"AUTORESET", &ReadAutoReset},
};

}  // namespace

TypeTextResult ReadTypeText(const char* pText, CConfig& cfg)
{
    TypeTextResult result;
    const size_t nLength = std::strlen(pText);
    const size_t nSeparator = ReadSizeText(pText, cfg.m_nRows, cfg.m_nColumns);
    // The colour keyword is expected right after the digits of the columns.
    size_t nAt = nSeparator + 1 + DecimalDigits(cfg.m_nColumns);
    if (nAt > nLength)
        return result;
    const ColourKeyword* pKeyword = FindColourKeyword(pText + nAt, false);
    if (pKeyword == nullptr) {
        cfg.m_nColourKind = kColourKindRgb;
        cfg.m_nBitsPerPixel = kUnknownTypeBitsPerPixel;
    } else {
        result.m_bAuto = pKeyword->m_bAuto;
        if (!pKeyword->m_bAuto) {
            cfg.m_nColourKind = pKeyword->m_nColourKind;
            cfg.m_nBitsPerPixel = pKeyword->m_nBitsPerPixel;
        }
        nAt += std::strlen(pKeyword->m_pName) + 1;   // and one separator character
    }
    if (nAt > nLength)
        return result;
    if (MatchXmlName(pText + nAt, "NIM"))
        result.m_nProVariant = 0;
    else if (MatchXmlName(pText + nAt, "NP"))
        result.m_nProVariant = 1;
    return result;
}

bool IsDottedQuad(const char* pText)
{
    uint8_t aBytes[4];
    return CJ4Enet::Address_to_long(pText, aBytes) == 0;
}

uint8_t FrameRateFor(int64_t nWanted)
{
    // Checked before the rate is cut to 8 bits: 0 and 256 would divide the frame clock by zero.
    if (nWanted < 1 || nWanted > UINT8_MAX)
        return 0;
    int nRate = kMaxFrameRate;
    for (int k = 2; nWanted / nRate == 0; ++k)
        nRate = kMaxFrameRate / k;
    return uint8_t(nRate);
}

uint16_t ReadGamma(const char* pText)
{
    int64_t nHundredths = 0;
    const char* pPoint = std::strchr(pText, '.');
    if (pPoint != nullptr) {
        int64_t nScale = kGammaUnit;
        for (const char* p = pPoint + 1; *p >= '0' && *p <= '9' && nScale > 1; ++p) {
            nScale /= 10;
            nHundredths += (*p - '0') * nScale;
        }
    }
    return uint16_t(Clamp(ReadDecimal(pText), 0, UINT16_MAX / kGammaUnit) * kGammaUnit + nHundredths);
}

int CConfigFile::AddEntry(const CConfig& config)
{
    m_Config = config;
    return 1;
}

void CConfigFile::ReadRootElement(const char** ppAttributes)
{
    for (const char** pp = ppAttributes; pp[0] != nullptr; pp += 2) {
        for (const ConfigAttribute& attribute : kRootAttributes) {
            if (!MatchesAttribute(pp[0], attribute))
                continue;
            if (!(attribute.m_bNonEmpty && pp[1][0] == '\0'))
                attribute.m_pfnApply(m_Reader.m_Config, pp[1]);
            break;
        }
    }
    (void)AddEntry(m_Reader.m_Config);
    AddLogicSurfaces(m_Reader.m_Config);
}

void CConfigFile::ReadChildElement(const char* pName, const char** ppAttributes)
{
    if (GetParseState() != kStateConfig)
        return;
    for (const ConfigElement& element : kChildElements) {
        if (MatchXmlName(pName, element.m_pName)) {
            element.m_pfnRead(m_Reader, ppAttributes);
            return;
        }
    }
}

int CConfigFile::WriteDocument(const char* pName, uint32_t /*nSize*/)
{
    // The text is fixed: it is stored as it stands, without a copy into the parse buffer.
    if (mon_tfsadd(pName, nullptr, kConfigFlags, reinterpret_cast<const uint8_t*>(kFactoryConfig),
                   int(sizeof kFactoryConfig - 1)) != TFS_OKAY)
        return 0;
    return ParseFile(pName) == 1 && GetParseState() == kStateComplete ? 1 : 0;
}
