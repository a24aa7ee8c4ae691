// CONFIG.XML: the factory file, the CFG attribute and child element vocabularies in their order
// of trial, and the geometry attributes that fill the reader's CConfig.
#include "core/ConfigFile.h"

#include <cstring>

#include "core/monlib.h"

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
// Gamma "d.dd": the hundredths start at the third character.
constexpr size_t kGammaHundredthsAt = 2;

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

void ApplyType(CConfig& cfg, const char* pValue) { (void)ReadTypeText(pValue, cfg); }

void ApplyModule(CConfig& cfg, const char* pValue)
{
    (void)ReadSizeText(pValue, cfg.m_nModuleRows, cfg.m_nModuleColumns);
}

void ApplyDescription(CConfig& cfg, const char* pValue)
{
    CopyXmlText(cfg.m_szDescription, sizeof cfg.m_szDescription, pValue);
}

void ApplyGamma(CConfig& cfg, const char* pValue)
{
    const int64_t nHundredths = std::strlen(pValue) > kGammaHundredthsAt ? ReadDecimal(pValue + kGammaHundredthsAt) : 0;
    cfg.m_nGamma = uint16_t(100 * ReadDecimal(pValue) + nHundredths);
}

// One attribute of CFG. bOwnLength: compared over the attribute's own length, so any non-empty
// beginning of the name matches (m and mo act as mod); the others over the table name's length.
// bNonEmpty: an empty value is ignored. A null handler: a live setting not applied yet.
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
    {"to", false, true, nullptr},         // temperature offset
    {"rfr", false, true, nullptr},        // frame rate
    {"logmax", false, true, nullptr},     // LOG.XML size
    {"loglevel", false, true, nullptr},   // log level mask, hexadecimal
    {"mode", false, true, nullptr},       // legacy Z40 file commands use the flash
    {"mid", false, false, nullptr},       // FPGA logic image and driver type
    {"gamma", false, true, &ApplyGamma},
    {"tph", false, true, nullptr},        // thermal thresholds
    {"tpl", false, true, nullptr},
    {"ldl", false, true, nullptr},        // brightness limits
    {"hdl", false, true, nullptr},
    {"bseq", false, false, nullptr},      // short boot sequence
    {"mult", false, true, nullptr},       // Z40 long-frame multiplier
    {"pwi", false, true, nullptr},        // playlist save interval
    {"tpo", false, false, nullptr},       // alternate thread priorities
};

bool MatchesAttribute(const char* pName, const ConfigAttribute& attribute)
{
    if (!attribute.m_bOwnLength)
        return MatchXmlName(pName, attribute.m_pName);
    const size_t nLength = std::strlen(pName);
    return nLength > 0 && std::strncmp(pName, attribute.m_pName, nLength) == 0;
}

// The child elements of CFG in their order of trial; the reader's kept record goes to each
// handler (DIAG sizes the diagnostics from it). A null handler: accepted, not applied yet.
struct ConfigElement {
    const char* m_pName;
    void (*m_pfnApply)(const CConfig& cfg, const char** ppAttributes);
};

const ConfigElement kChildElements[] = {
    {"STYPE", nullptr}, {"PORT", nullptr}, {"TIME", nullptr}, {"NTP", nullptr},
    {"TKR", nullptr}, {"QP", nullptr},   // accepted and without effect
    {"ADDR", nullptr}, {"ENET", nullptr}, {"SCRTY", nullptr}, {"DYNDNS", nullptr},
    {"DNS", nullptr}, {"OUT", nullptr}, {"LEGIBILITY", nullptr}, {"COMMLOSS", nullptr},
    {"DIAG", nullptr}, {"PMB", nullptr}, {"AUTORESET", nullptr},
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
            if (attribute.m_pfnApply != nullptr && !(attribute.m_bNonEmpty && pp[1][0] == '\0'))
                attribute.m_pfnApply(m_ReaderConfig, pp[1]);
            break;
        }
    }
    (void)AddEntry(m_ReaderConfig);
}

void CConfigFile::ReadChildElement(const char* pName, const char** ppAttributes)
{
    if (GetParseState() != kStateConfig)
        return;
    for (const ConfigElement& element : kChildElements) {
        if (MatchXmlName(pName, element.m_pName)) {
            if (element.m_pfnApply != nullptr)
                element.m_pfnApply(m_ReaderConfig, ppAttributes);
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
