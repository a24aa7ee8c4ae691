// The service screens drawn in the system font at the sign's top left corner: the boot sequence
// (one information screen per call, each also written once to the monitor console) and the
// "Mem Check..." screen of a defragment. The display thread calls them in modes BOOT and DEFRAG
// (display/DisplayCycle.cpp), which also outputs the image and makes the defragment's restart.
//
// Every text is formatted with snprintf into one screen buffer of kBootTextSize bytes: the host
// name, the MAC text (ETHERADD can be set at the console) and the monitor's version text come from
// outside and are cut there, never written past it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "comm/nx_ppc405_ether.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "display/Display.h"
#include "display/J4ZelphFontManager.h"

namespace {
constexpr size_t kBootTextSize = 111;
constexpr uint16_t kServiceLineHeight = 7;     // the system font's rows
constexpr uint8_t kBootScreenEnd = 0xFF;       // ComposeBootScreen: the sequence has ended
constexpr uint32_t kNetworkRepeats = 4;        // the network screens show this many more times
// The monitor's version text is shown from its ninth character on.
constexpr size_t kVersionTextSkip = 8;
const char kPartNumber[] = "QN40110";
constexpr int kRevision[3] = {3, 16, 2};

// The full sequence's steps (the short one uses 0..3 of its own).
enum EBootStep : uint8_t {
    kStepProduct = 0, kStepFamily, kStepSize, kStepColours, kStepMonitor, kStepPartNumber, kStepRevision,
    kStepHardwareAddress, kStepSoftwareAddress, kStepEthernet, kStepHostName, kStepMac, kStepPorts, kStepClock,
    kStepDescription,
};
constexpr uint8_t kShortStepRevision = 2;
}  // namespace

// The screen's text: starts as one space, so that a step which writes nothing shows a blank
// screen; Append adds formatted text, cut at the buffer's end.
class CBootText {
public:
    CBootText() { m_szText[0] = ' '; }
    __attribute__((format(printf, 2, 3))) void Set(const char* pFormat, ...)
    {
        m_nLength = 0;
        m_szText[0] = '\0';
        va_list args;
        va_start(args, pFormat);
        AppendV(pFormat, args);
        va_end(args);
    }
    __attribute__((format(printf, 2, 3))) void Append(const char* pFormat, ...)
    {
        va_list args;
        va_start(args, pFormat);
        AppendV(pFormat, args);
        va_end(args);
    }
    const char* Text(void) const { return m_szText; }

private:
    void AppendV(const char* pFormat, va_list args)
    {
        const int n = std::vsnprintf(m_szText + m_nLength, sizeof m_szText - m_nLength, pFormat, args);
        if (n > 0)
            m_nLength = std::strlen(m_szText);
    }

    char m_szText[kBootTextSize] = {};
    size_t m_nLength = 0;
};

namespace {

// The colour letters of the colour bits, in their order.
void AppendColourLetters(CBootText& text, uint8_t nColours)
{
    static constexpr struct { uint8_t m_nBit; char m_cLetter; } kLetters[] = {
        {0x01, 'R'}, {0x02, 'G'}, {0x04, 'B'}, {0x10, 'A'},
    };
    for (const auto& letter : kLetters)
        if (nColours & letter.m_nBit)
            text.Append("%c", letter.m_cLetter);
}

void ComposeColours(CBootText& text, const CConfig& config, bool bSections)
{
    const uint8_t nBits = config.m_nBitsPerPixel;
    switch (nBits) {
    case 24: text.Set("16M RGB"); break;
    case 15: text.Set("32K RGB"); break;
    case 6: text.Set("64 MONO "); break;
    case 1: text.Set("MONO "); break;
    case 2:
        text.Set("TRI ");
        AppendColourLetters(text, config.m_nColourKind);
        break;
    case 8:
        text.Set("256 TRI ");
        AppendColourLetters(text, config.m_nColourKind);
        break;
    default:
        // A colour count that a 64-bit number cannot hold is left out; only the letters remain.
        text.Set("%s", "");
        if (nBits < 64)
            text.Append("%llu ", 1ull << nBits);
        AppendColourLetters(text, config.m_nColourKind);
        break;
    }
    if (bSections)
        text.Append(" NQ");
}

// The monitor's version text from its ninth character on; nothing when it is shorter.
void ComposeMonitorVersion(CBootText& text)
{
    const char* pVersion = mon_version();
    const size_t nLength = pVersion != nullptr ? strnlen(pVersion, kBootTextSize) : 0;
    text.Set("OS %s", nLength > kVersionTextSkip ? pVersion + kVersionTextSkip : "");
}

void ComposePort(CBootText& text, const CCommEntry& entry, bool bModemReady)
{
    const int nNumber = entry.m_nNumber;
    switch (entry.m_nType) {
    case CCommEntry::DIRECT: text.Set("C%i:", nNumber); break;
    case CCommEntry::TCPIP: text.Set("TCP%i:", nNumber); break;
    case CCommEntry::UDPIP: text.Set("UDP%i:", nNumber); break;
    case CCommEntry::MODEM: text.Set(bModemReady ? "MODEM C%i" : "MODEM ERR C%i", nNumber); break;
    default: text.Set("??%i:", nNumber); break;
    }
    static const char* const kProtocols[] = {"??", "Z40", "RTD", "KORTICKER", "INFOPANE", "DEBUG"};
    const uint8_t nProtocol = entry.m_nProtocol;
    text.Append("%s", nProtocol < sizeof kProtocols / sizeof kProtocols[0] ? kProtocols[nProtocol] : "??");
}

void ComposeClock(CBootText& text, CClock& clock)
{
    const int nMains = clock.GetMainsMeasured();
    switch (clock.GetClockSource()) {
    case CClock::kSourceRtc: text.Set("CLK:RTC"); return;
    case CClock::kSource50Hz: text.Set("CLK:50HZ (%d)", nMains); return;
    case CClock::kSource60Hz: text.Set("CLK:60HZ (%d)", nMains); return;
    case CClock::kSourceGps: text.Set("CLK:GPS"); return;
    case CClock::kSourceAutomatic:
    case CClock::kSourceSntp:
        break;
    default:
        return;
    }
    switch (clock.GetActiveSource()) {
    case CClock::kSourceRtc: text.Set("CLK:AUTO (RTC)"); return;
    case CClock::kSource50Hz:
    case CClock::kSource60Hz: text.Set("CLK:AUTO (%d)", nMains); return;
    case CClock::kSourceGps: text.Set("CLK:AUTO (GPS)"); return;
    default: return;
    }
}
}  // namespace

int CDisplay::DisplayBootSequence(void)
{
    CBootText text;
    const uint8_t nNext = m_bFullSequence ? ComposeBootScreen(text) : ComposeShortBootScreen(text);
    if (nNext == kBootScreenEnd) {
        BlankDisplay();
        m_nBootStep = 0;
        return 1;
    }
    DrawServiceText(text.Text());
    (void)mon_printf("%s\r\n", text.Text());
    m_nBootStep = nNext;
    return 0;
}

int CDisplay::DisplayDefrag(void)
{
    DrawServiceText("Mem Check...");
    return 1;
}

uint8_t CDisplay::ComposeShortBootScreen(CBootText& text)
{
    if (m_nBootStep > kShortStepRevision)
        return kBootScreenEnd;
    if (m_nBootStep == kShortStepRevision)
        text.Set("%s Rev %i.%i.%i", kPartNumber, kRevision[0], kRevision[1], kRevision[2]);
    return uint8_t(m_nBootStep + 1);
}

uint8_t CDisplay::ComposeBootScreen(CBootText& text)
{
    const uint8_t nStep = m_nBootStep;
    const uint8_t nNext = uint8_t(nStep + 1);
    switch (nStep) {
    case kStepProduct: text.Set("J4"); break;
    case kStepFamily: text.Set(m_bProVariant ? "Nimbra Pro" : "Nimbra"); break;
    case kStepSize: text.Set("%ix%i", int(m_nRows), int(m_nColumns)); break;
    case kStepColours: ComposeColours(text, g_StatusFile.m_Config, m_StypeManager.GetCount() > 0); break;
    case kStepMonitor: ComposeMonitorVersion(text); break;
    case kStepPartNumber: text.Set("%s", kPartNumber); break;
    case kStepRevision: text.Set("Rev %i.%i.%i", kRevision[0], kRevision[1], kRevision[2]); break;
    case kStepHardwareAddress: {
        text.Set("HW:%i", mon_address());
        if (g_Peripheral.m_Address.GetSoftwareAddress() != CAddress::kNoSoftwareAddress)
            text.Append(" (OFF)");
        else if (g_Enet.GetAuthentication())
            text.Append(" (LOCKED)");
        break;
    }
    case kStepSoftwareAddress: {
        const uint8_t nSoftware = g_Peripheral.m_Address.GetSoftwareAddress();
        if (nSoftware == CAddress::kNoSoftwareAddress) {
            text.Set("SW:OFF");
            break;
        }
        text.Set("SW:%i", nSoftware);
        if (g_Enet.GetAuthentication())
            text.Append(" (LOCKED)");
        break;
    }
    case kStepEthernet: {
        if (nx_poll_phy() == kLinkDown)
            text.Set("ETH:NO LINK");
        else
            text.Set("ETH:%s", g_Enet.GetIPAddress());
        if (m_nBootRepeats > 0) {
            --m_nBootRepeats;
            return nStep;
        }
        // A fixed address has no DHCP host name to show.
        if (g_Enet.IsDhcpMode() == 0 && g_Enet.GetConfiguredAddress() != 0)
            return uint8_t(kStepHostName + 1);
        m_nBootRepeats = kNetworkRepeats;
        break;
    }
    case kStepHostName:
        text.Set("NAME:%s", g_Enet.GetHostName());
        if (m_nBootRepeats > 0) {
            --m_nBootRepeats;
            return nStep;
        }
        break;
    case kStepMac: {
        const char* pMac = mon_getenv("ETHERADD");
        text.Set("MAC:%s", pMac != nullptr ? pMac : "");
        break;
    }
    case kStepPorts: {
        const CCommEntry* pEntry = g_Comm.GetEntry(int(m_nBootPort));
        if (pEntry != nullptr) {
            ++m_nBootPort;
            ComposePort(text, *pEntry, g_Comm.m_bModem != 0);
            return nStep;
        }
        // Past the last entry the clock screen comes in this same call.
        m_nBootPort = 0;
        ComposeClock(text, g_Peripheral.m_Clock);
        return uint8_t(kStepClock + 1);
    }
    case kStepClock: ComposeClock(text, g_Peripheral.m_Clock); break;
    case kStepDescription: text.Set("%s", g_StatusFile.m_Config.m_szDescription); break;
    default: return kBootScreenEnd;
    }
    return nNext;
}

void CDisplay::DrawServiceText(const char* pText)
{
    BlankDisplay();
    RenderServiceText(0, 0, pText, kSystemFontName, kServiceLineHeight);
}
