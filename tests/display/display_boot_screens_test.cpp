// The boot screens and the defragment screen on the whole sign in process: the controller display
// in mode BOOT or DEFRAG on virtual time, its frames rebuilt from the FPGA's frame memory as the
// LEDs show them, and the monitor console read through its output hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "display/J4ZelphFontManager.h"
#include "platform/board/uart16550.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"
#include "platform/monitor/environment.h"
#include "platform/monitor/monitor_stop.h"
#include "platform/monitor/versions.h"
#include "tests/display/sign_sim.h"

namespace {

// A slow frame rate keeps each screen's wait short: (3 x 10) / 2 + 1 ticks.
constexpr uint8_t kFrameRate = 10;
constexpr int kScreenTicks = (3 * kFrameRate) / 2 + 1;
constexpr int kMaxScreens = 60;
constexpr int kTextRows = 7;
constexpr uint32_t kHaltMillis = 10000;

std::string s_sConsole;

// One screen: the console line written with it and the LEDs of the frame that showed it.
struct SScreen {
    std::string m_sText;
    std::vector<uint32_t> m_aLeds;
};

class BootScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Sim.Ready());
        s_sConsole.clear();
        (void)MonSetConsoleHook([](int c) {
            s_sConsole += char(c);
            return c;
        });
        MonStopReset();
        m_nSavedRate = g_Display.GetFrameRate();
        g_Display.SetFrameRate(kFrameRate);
        // What start-up copies from the configuration: the factory sign.
        m_SavedStatus = g_StatusFile.m_Config;
        CConfig& status = g_StatusFile.m_Config;
        status.m_nRows = 64;
        status.m_nColumns = 256;
        status.m_nBitsPerPixel = 15;
        status.m_nColourKind = kColourKindRgb;
        status.m_szDescription[0] = '\0';
    }
    void TearDown() override
    {
        m_Sim.Stop();
        (void)MonSetConsoleHook(nullptr);
        MonStopReset();
        g_Display.SetFullSequence(1);
        g_Display.SetProVariant(0);
        g_StatusFile.m_Config = m_SavedStatus;
        g_Display.SetFrameRate(m_nSavedRate);
    }

    // Runs the boot mode until it hands over to NORMAL; each console line is a screen, the frame
    // that the next tick outputs its LEDs.
    std::vector<SScreen> RunBootSequence(void)
    {
        std::vector<SScreen> screens;
        g_Display.SetMode(BOOT, 0);
        for (int nTicks = 0; g_Display.GetMode() == BOOT && nTicks < kMaxScreens * kScreenTicks; ++nTicks) {
            s_sConsole.clear();
            CSignSim::FrameTicks(1);
            if (s_sConsole.empty())
                continue;
            CSignSim::FrameTicks(1);
            ++nTicks;
            SScreen screen;
            screen.m_sText = s_sConsole;
            screen.m_aLeds = LedColours(CSignSim::Shown());
            screens.push_back(screen);
        }
        EXPECT_EQ(NORMAL, g_Display.GetMode());
        return screens;
    }
    // Finishes a sequence that an earlier run in this process may have broken off.
    void FinishAnySequence(void) { (void)RunBootSequence(); }

    static std::vector<std::string> Lines(const std::vector<SScreen>& screens)
    {
        std::vector<std::string> lines;
        for (const SScreen& screen : screens)
            lines.push_back(screen.m_sText);
        return lines;
    }

    CSignSim m_Sim;
    CConfig m_SavedStatus;
    uint8_t m_nSavedRate = 0;
};

// The advance of the text in the system font: the columns the screen may light.
int SystemFontAdvance(const std::string& sText)
{
    CZelphFont* pFont = g_Display.GetZelphFont(kSystemFontName);
    int nAdvance = 0;
    for (char c : sText)
        nAdvance += pFont->GetFontWidth(uint8_t(c)) + pFont->GetCharacterSpacing();
    return nAdvance;
}

// The screen's text stands alone at the top left corner in the 7-row font: every lit LED lies
// inside the text's box, and a screen with a visible character lights some.
void ExpectTextAtTopLeft(const SScreen& screen, int nColumns)
{
    const std::string sText = screen.m_sText.substr(0, screen.m_sText.size() - 2);
    SCOPED_TRACE("screen \"" + sText + "\"");
    ASSERT_FALSE(screen.m_aLeds.empty());
    const int nAdvance = SystemFontAdvance(sText);
    int nLit = 0;
    for (size_t i = 0; i < screen.m_aLeds.size(); ++i) {
        if (screen.m_aLeds[i] == 0)
            continue;
        ++nLit;
        const int x = int(i % size_t(nColumns)), y = int(i / size_t(nColumns));
        EXPECT_LT(y, kTextRows) << "lit at " << x << "," << y;
        EXPECT_LT(x, nAdvance) << "lit at " << x << "," << y;
    }
    EXPECT_EQ(sText.find_first_not_of(' ') != std::string::npos, nLit > 0);
}

// The top left corner of the sign as art, nRows x nColumns.
std::string CornerArt(const std::vector<uint32_t>& leds, int nSignColumns, int nRows, int nColumns)
{
    std::string sArt;
    for (int y = 0; y < nRows; ++y) {
        for (int x = 0; x < nColumns; ++x)
            sArt += leds[size_t(y * nSignColumns + x)] != 0 ? '#' : '.';
        sArt += '\n';
    }
    return sArt;
}

TEST_F(BootScreensTest, FactorySignShowsEveryInformationScreenAndWritesEachOnce)
{
    const SSignGeometry sign;
    ASSERT_EQ(1, m_Sim.Start(sign));
    FinishAnySequence();
    const std::vector<SScreen> screens = RunBootSequence();
    const std::vector<std::string> lines = Lines(screens);
    ASSERT_FALSE(lines.empty());

    const char* pMac = mon_getenv("ETHERADD");
    const std::string sMac = std::string("MAC:") + (pMac != nullptr ? pMac : "") + "\r\n";
    const char* pVersion = mon_version();
    const std::string sOs = "OS " + std::string(pVersion).substr(8) + "\r\n";
    const std::string sHardware = "HW:" + std::to_string(mon_address()) + "\r\n";
    // The screens before the network and after it are fixed for the factory sign.
    const std::vector<std::string> kHead = {"J4\r\n", "Nimbra\r\n", "64x256\r\n", "32K RGB\r\n", sOs,
                                            "QN40110\r\n", "Rev 3.16.2\r\n", sHardware, "SW:OFF\r\n"};
    ASSERT_GE(lines.size(), kHead.size());
    EXPECT_EQ(kHead, std::vector<std::string>(lines.begin(), lines.begin() + long(kHead.size())));
    // No link on the simulated PHY: the Ethernet screen, then the host name or the MAC.
    size_t i = kHead.size();
    ASSERT_LT(i, lines.size());
    EXPECT_EQ("ETH:NO LINK\r\n", lines[i]);
    while (i < lines.size() && lines[i] == "ETH:NO LINK\r\n")
        ++i;
    while (i < lines.size() && lines[i].rfind("NAME:", 0) == 0)
        ++i;
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(sMac, lines[i]);
    // The last two screens: the clock source, the description (empty: nothing shown).
    ASSERT_GE(lines.size(), i + 3);
    EXPECT_EQ("CLK:RTC\r\n", lines[lines.size() - 2]);
    EXPECT_EQ("\r\n", lines.back());

    for (const SScreen& screen : screens)
        ExpectTextAtTopLeft(screen, sign.m_nColumns);
    EXPECT_EQ("...#...#.\n"
              "...#..##.\n"
              "...#.#.#.\n"
              "...#.####\n"
              "#..#...#.\n"
              ".##....#.\n"
              ".........\n",
              CornerArt(screens[0].m_aLeds, sign.m_nColumns, kTextRows, 9));
}

// A setting of the controller and the screens it must give, in a row, somewhere in the sequence.
struct SettingCase {
    const char* name;
    void (*pfnSet)(void);
    std::vector<std::string> expected;
};

void SetColours(uint8_t nBits, uint8_t nKind)
{
    g_StatusFile.m_Config.m_nBitsPerPixel = nBits;
    g_StatusFile.m_Config.m_nColourKind = nKind;
}
void SetPorts(const std::vector<CCommEntry>& entries, bool bModemReady)
{
    g_Comm.m_nEntries = 0;
    for (const CCommEntry& entry : entries)
        g_Comm.m_aEntries[g_Comm.m_nEntries++] = entry;
    g_Comm.m_bModem = bModemReady ? 1 : 0;
}
void SetAddresses(uint8_t nSoftware, bool bLocked)
{
    ASSERT_EQ(1, g_Peripheral.m_Address.SetSoftwareAddress(nSoftware));
    g_Enet.SetAuthentication(bLocked);
}
// The hardware address screen; its number is the switch's, read when the row runs.
constexpr char kSwitch[] = "<switch>";
std::string Hardware(const char* pSuffix) { return std::string("HW:") + kSwitch + pSuffix + "\r\n"; }
std::string WithSwitch(std::string sLine)
{
    const size_t nAt = sLine.find(kSwitch);
    if (nAt != std::string::npos)
        sLine.replace(nAt, sizeof kSwitch - 1, std::to_string(mon_address()));
    return sLine;
}

const SettingCase kSettingCases[] = {
    {"24 bits", [] { SetColours(24, kColourKindRgb); }, {"64x256\r\n", "16M RGB\r\n"}},
    {"15 bits", [] { SetColours(15, kColourKindRgb); }, {"64x256\r\n", "32K RGB\r\n"}},
    {"6 bits", [] { SetColours(6, kColourKindMono); }, {"64x256\r\n", "64 MONO \r\n"}},
    {"1 bit", [] { SetColours(1, kColourKindMono); }, {"64x256\r\n", "MONO \r\n"}},
    {"2 bits red and green", [] { SetColours(2, kColourKindTri); }, {"64x256\r\n", "TRI RG\r\n"}},
    {"8 bits red and green", [] { SetColours(8, kColourKindTri); }, {"64x256\r\n", "256 TRI RG\r\n"}},
    {"3 bits", [] { SetColours(3, kColourKindRgb); }, {"64x256\r\n", "8 RGB\r\n"}},
    {"16 bits", [] { SetColours(16, kColourKindRgb); }, {"64x256\r\n", "65536 RGB\r\n"}},
    {"4 bits of one colour", [] { SetColours(4, kColourKindMono); }, {"64x256\r\n", "16 R\r\n"}},
    {"description", [] { std::snprintf(g_StatusFile.m_Config.m_szDescription, kConfigDescriptionLength + 1,
                                       "%s", "Main Street north"); },
     {"CLK:RTC\r\n", "Main Street north\r\n"}},
    {"a version text of seven characters shows none of it",
     [] { MonSetVersionText("Jan 1 2"); }, {"OS \r\n", "QN40110\r\n"}},
    {"a version text of eight characters shows none of it",
     [] { MonSetVersionText("Jan 1 20"); }, {"OS \r\n", "QN40110\r\n"}},
    {"a version text of nine shows its last",
     [] { MonSetVersionText("Jan 1 209"); }, {"OS 9\r\n", "QN40110\r\n"}},
    {"a MAC text longer than the screen is cut at the screen's end",
     [] { ASSERT_EQ(0, MonSetenv("ETHERADD", std::string(kEnvMaxValueLength, 'm').c_str())); },
     {"MAC:" + std::string(106, 'm') + "\r\n"}},
    {"no software address, login on", [] { SetAddresses(0, true); }, {Hardware(" (LOCKED)"), "SW:OFF\r\n"}},
    {"software address, login off", [] { SetAddresses(7, false); }, {Hardware(" (OFF)"), "SW:7\r\n"}},
    {"software address, login on", [] { SetAddresses(253, true); }, {Hardware(" (OFF)"), "SW:253 (LOCKED)\r\n"}},
    {"a direct and a TCP port",
     [] { SetPorts({{CCommEntry::DIRECT, 1, 9600, CCommEntry::Z40}, {CCommEntry::TCPIP, 3001, 0, CCommEntry::Z40}},
                   false); },
     {"C1:Z40\r\n", "TCP3001:Z40\r\n", "CLK:RTC\r\n"}},
    {"every other port type and protocol, modem not ready",
     [] { SetPorts({{CCommEntry::MODEM, 1, 9600, CCommEntry::RTD}, {CCommEntry::UDPIP, 5000, 0, CCommEntry::TKR},
                    {CCommEntry::DIRECT, 2, 9600, CCommEntry::QP}, {9, 4, 0, CCommEntry::DEBUG},
                    {CCommEntry::TCPIP, 80, 0, 6}}, false); },
     {"MODEM ERR C1RTD\r\n", "UDP5000:KORTICKER\r\n", "C2:INFOPANE\r\n", "??4:DEBUG\r\n", "TCP80:??\r\n",
      "CLK:RTC\r\n"}},
    {"modem ready", [] { SetPorts({{CCommEntry::MODEM, 1, 9600, CCommEntry::Z40}}, true); },
     {"MODEM C1Z40\r\n", "CLK:RTC\r\n"}},
    {"no port: the clock screen follows the MAC",
     [] { SetPorts({}, false); (void)MonSetenv("ETHERADD", "02:7B:4F:05:00:09"); },
     {"MAC:02:7B:4F:05:00:09\r\n", "CLK:RTC\r\n"}},
};

TEST_F(BootScreensTest, EachSettingShowsItsScreens)
{
    const SSignGeometry sign;
    ASSERT_EQ(1, m_Sim.Start(sign));
    const uint8_t nAddress = g_Peripheral.m_Address.GetSoftwareAddress();
    const CCommEntry aEntries[CComm::kMaxEntries] = {g_Comm.m_aEntries[0], g_Comm.m_aEntries[1], g_Comm.m_aEntries[2],
                                                     g_Comm.m_aEntries[3], g_Comm.m_aEntries[4]};
    const uint8_t nEntries = g_Comm.m_nEntries;
    const char* pMac = mon_getenv("ETHERADD");
    const std::string sMac = pMac != nullptr ? pMac : "";
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.name);
        FinishAnySequence();
        c.pfnSet();
        const std::vector<SScreen> screens = RunBootSequence();
        const std::vector<std::string> lines = Lines(screens);
        std::vector<std::string> expected;
        std::transform(c.expected.begin(), c.expected.end(), std::back_inserter(expected), WithSwitch);
        const bool bFound = std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
        EXPECT_TRUE(bFound) << ::testing::PrintToString(expected) << " not in " << ::testing::PrintToString(lines);
        for (const SScreen& screen : screens)
            ExpectTextAtTopLeft(screen, sign.m_nColumns);

        // Back to the factory settings for the next row.
        g_StatusFile.m_Config.m_nBitsPerPixel = 15;
        g_StatusFile.m_Config.m_nColourKind = kColourKindRgb;
        g_StatusFile.m_Config.m_szDescription[0] = '\0';
        MonSetVersionText(nullptr);
        (void)MonSetenv("ETHERADD", sMac.c_str());
        SetAddresses(nAddress, false);
        std::copy(std::begin(aEntries), std::end(aEntries), g_Comm.m_aEntries);
        g_Comm.m_nEntries = nEntries;
        g_Comm.m_bModem = 0;
    }
}

TEST_F(BootScreensTest, ShortSequenceShowsTwoBlankScreensThenThePartNumber)
{
    const SSignGeometry sign;
    ASSERT_EQ(1, m_Sim.Start(sign));
    FinishAnySequence();
    g_Display.SetFullSequence(0);
    const std::vector<SScreen> screens = RunBootSequence();
    const std::vector<std::string> kExpected = {" \r\n", " \r\n", "QN40110 Rev 3.16.2\r\n"};
    EXPECT_EQ(kExpected, Lines(screens));
    for (const SScreen& screen : screens)
        ExpectTextAtTopLeft(screen, sign.m_nColumns);
    // The sequence ends on a blank sign.
    EXPECT_EQ(std::vector<uint32_t>(size_t(sign.m_nRows) * size_t(sign.m_nColumns), 0u),
              LedColours(CSignSim::Composed()));
}

// The boot screens draw with a style of their own: the first message after them looks as it does
// on a sign that never showed them (the text style carries over from message to message).
TEST(BootScreensThenMessage, TheFirstMessageKeepsItsOwnStyle)
{
    const std::string kMessage = "<MS><FR><WD h=\"64\" w=\"256\">HELLO</WD></FR></MS>\r\n";
    const uint8_t nSavedRate = g_Display.GetFrameRate();
    g_Display.SetFrameRate(kFrameRate);
    const std::vector<uint32_t> expected = CSignSim::MessageLeds(kMessage);
    ASSERT_FALSE(expected.empty());
    {
        CSignSim sim;
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(CSignSim::Put("SHOW.J4M", kMessage));
        ASSERT_TRUE(CSignSim::Append("SHOW.J4M"));
        ASSERT_EQ(1, sim.Start(SSignGeometry()));
        g_Display.SetFullSequence(0);
        g_Display.SetMode(BOOT, 0);
        for (int n = 0; g_Display.GetMode() == BOOT && n < kMaxScreens * kScreenTicks; ++n)
            CSignSim::FrameTicks(1);
        ASSERT_EQ(NORMAL, g_Display.GetMode());
        CSignSim::FrameTicks(CSignSim::kSettleTicks);
        EXPECT_EQ(expected, LedColours(CSignSim::Composed()));
    }
    g_Display.SetFullSequence(1);
    g_Display.SetFrameRate(nSavedRate);
}

TEST_F(BootScreensTest, ProVariantNamesItsFamily)
{
    ASSERT_EQ(1, m_Sim.Start(SSignGeometry()));
    FinishAnySequence();
    g_Display.SetProVariant(1);
    const std::vector<std::string> lines = Lines(RunBootSequence());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("Nimbra Pro\r\n", lines[1]);
}

TEST_F(BootScreensTest, DefragmentScreenShowsMemCheckThenRestartsForTheCompaction)
{
    const SSignGeometry sign;
    CUart16550 uart0(BoardUic(), uic::kSrcUart0);
    ASSERT_EQ(1, uart0.Attach(uart16550::kUart0Base));
    ASSERT_EQ(1, m_Sim.Start(sign));
    constexpr uint32_t kScratch = uart16550::kUart0Base + uart16550::kScr;
    g_Display.SetMode(DEFRAG, 0);
    // Two ticks draw and output the screen; the board keeps running.
    CSignSim::FrameTicks(2);
    EXPECT_EQ(EMonStop::None, MonLastStop().m_eKind);
    const std::vector<uint32_t> leds = LedColours(CSignSim::Shown());
    ExpectTextAtTopLeft(SScreen{"Mem Check...\r\n", leds}, sign.m_nColumns);
    EXPECT_EQ(0, reg8(kScratch) & uart16550::kScrDefragRestart);
    // The third restarts the controller with the scratch bit that asks the monitor to compact.
    TxHostCallInInterrupt([](void*) {
        const uint16_t nLimit = g_Display.m_nDividerLimit;
        for (uint16_t n = 0; n < nLimit; ++n)
            fit_handler();
    }, nullptr);
    EXPECT_EQ(int(EMonStop::Restart), TxHostWaitHalted(kHaltMillis));
    EXPECT_EQ(EMonStop::Restart, MonLastStop().m_eKind);
    EXPECT_EQ(uart16550::kScrDefragRestart, reg8(kScratch) & uart16550::kScrDefragRestart);
}

}  // namespace

namespace {

// A display of its own, never started: its boot state is that of a controller just switched on,
// whatever other tests did with the controller display. It draws into its own images.
class CFreshDisplay : public CDisplay {
public:
    static constexpr int kRows = 8, kColumns = 64;
    CFreshDisplay() : CDisplay(kRows, kColumns) { m_bImages = AllocateImages(kRows, kColumns, 8) == 1; }
    CZelphFont* GetZelphFont(const char* pName) override { return g_Display.GetZelphFont(pName); }
    bool m_bImages = false;
};

// The console lines of one whole sequence.
std::vector<std::string> SequenceLines(CDisplay& display)
{
    std::vector<std::string> lines;
    for (int n = 0; n < kMaxScreens; ++n) {
        s_sConsole.clear();
        if (display.DisplayBootSequence() != 0)
            break;
        lines.push_back(s_sConsole);
    }
    return lines;
}

// The network screens of one sequence: the Ethernet and host-name screens.
std::vector<std::string> NetworkScreens(CDisplay& display)
{
    std::vector<std::string> lines;
    for (const std::string& sLine : SequenceLines(display))
        if (sLine.rfind("ETH:", 0) == 0 || sLine.rfind("NAME:", 0) == 0)
            lines.push_back(sLine);
    return lines;
}

class CConsoleHook {
public:
    CConsoleHook()
    {
        (void)MonSetConsoleHook([](int c) {
            s_sConsole += char(c);
            return c;
        });
    }
    ~CConsoleHook() { (void)MonSetConsoleHook(nullptr); }
    CConsoleHook(const CConsoleHook&) = delete;
    CConsoleHook& operator=(const CConsoleHook&) = delete;
};

std::vector<std::string> Repeated(const std::string& sLine, int nTimes)
{
    return std::vector<std::string>(size_t(nTimes), sLine);
}

struct NetworkCase {
    const char* name;
    const char* ipAddress;     // IPADD: 0.0.0.0 asks DHCP for the address
    bool bHostName;            // the host-name screens follow
};
const NetworkCase kNetworkCases[] = {
    {"DHCP", "0.0.0.0", true},
    {"fixed address", "10.1.2.3", false},
};

}  // namespace

TEST(BootNetworkScreens, RepeatFiveTimesAfterStartThenOnceForTheLinkScreen)
{
    CSignSim sim;
    ASSERT_TRUE(sim.Ready());
    const CConsoleHook hook;
    const uint32_t nSaved = g_Enet.GetConfiguredAddress();
    for (const NetworkCase& c : kNetworkCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, g_Enet.SetAddresses(nullptr, c.ipAddress, nullptr, nullptr));
        CFreshDisplay display;
        ASSERT_TRUE(display.m_bImages);
        const std::string sLink = "ETH:NO LINK\r\n";
        const std::string sName = std::string("NAME:") + g_Enet.GetHostName() + "\r\n";
        std::vector<std::string> first = Repeated(sLink, 5), second = Repeated(sLink, 1);
        if (c.bHostName) {
            const std::vector<std::string> names = Repeated(sName, 5);
            first.insert(first.end(), names.begin(), names.end());
            second.insert(second.end(), names.begin(), names.end());
        }
        EXPECT_EQ(first, NetworkScreens(display));
        // The counter keeps its value between sequences.
        EXPECT_EQ(second, NetworkScreens(display));
    }
    const std::string sSaved = std::to_string(nSaved >> 24) + "." + std::to_string((nSaved >> 16) & 0xFF) + "." +
                               std::to_string((nSaved >> 8) & 0xFF) + "." + std::to_string(nSaved & 0xFF);
    (void)g_Enet.SetAddresses(nullptr, sSaved.c_str(), nullptr, nullptr);
}

namespace {
struct ClockCase {
    uint8_t configured;
    uint8_t active;
    std::string expected;   // the mains count, when shown, is "<mains>"
};
const ClockCase kClockCases[] = {
    {CClock::kSourceRtc, CClock::kSourceRtc, "CLK:RTC"},
    {CClock::kSource50Hz, CClock::kSource50Hz, "CLK:50HZ (<mains>)"},
    {CClock::kSource60Hz, CClock::kSource60Hz, "CLK:60HZ (<mains>)"},
    {CClock::kSourceGps, CClock::kSourceGps, "CLK:GPS"},
    {CClock::kSourceAutomatic, CClock::kSourceRtc, "CLK:AUTO (RTC)"},
    {CClock::kSourceAutomatic, CClock::kSource50Hz, "CLK:AUTO (<mains>)"},
    {CClock::kSourceSntp, CClock::kSource60Hz, "CLK:AUTO (<mains>)"},
    {CClock::kSourceSntp, CClock::kSourceGps, "CLK:AUTO (GPS)"},
    {CClock::kSourceAutomatic, CClock::kSourceSntp, " "},   // no source in use that it names
};
}  // namespace

TEST(BootClockScreen, NamesTheConfiguredSourceOrTheOneInUse)
{
    CSignSim sim;
    ASSERT_TRUE(sim.Ready());
    const CConsoleHook hook;
    CClock& clock = g_Peripheral.m_Clock;
    const uint8_t nConfigured = clock.GetClockSource(), nActive = clock.GetActiveSource();
    for (const ClockCase& c : kClockCases) {
        SCOPED_TRACE(c.expected + " from " + std::to_string(c.configured) + "/" + std::to_string(c.active));
        (void)clock.SetClockSource(c.configured);
        clock.SetActiveSource(c.active);
        CFreshDisplay display;
        ASSERT_TRUE(display.m_bImages);
        std::string sExpected = c.expected;
        const size_t nAt = sExpected.find("<mains>");
        if (nAt != std::string::npos)
            sExpected.replace(nAt, 7, std::to_string(clock.GetMainsMeasured()));
        const std::vector<std::string> lines = SequenceLines(display);
        // The clock screen comes just before the description, the last one.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(sExpected + "\r\n", lines[lines.size() - 2]);
    }
    (void)clock.SetClockSource(nConfigured);
    clock.SetActiveSource(nActive);
}

TEST(BootColourScreen, NamesTheSectionsOfTheSign)
{
    CSignSim sim;
    ASSERT_TRUE(sim.Ready());
    const CConsoleHook hook;
    const CConfig saved = g_StatusFile.m_Config;
    g_StatusFile.m_Config.m_nBitsPerPixel = 2;
    g_StatusFile.m_Config.m_nColourKind = kColourKindTri;
    const char* const kExpected[] = {"TRI RG\r\n", "TRI RG NQ\r\n", "TRI RG NQ\r\n"};
    for (uint32_t nSections = 0; nSections <= CStypeManager::kMaxStypes; ++nSections) {
        SCOPED_TRACE(std::to_string(nSections) + " sections");
        CFreshDisplay display;
        ASSERT_TRUE(display.m_bImages);
        for (uint32_t i = 0; i < nSections; ++i) {
            CStype section;
            section.m_nHeight = CFreshDisplay::kRows;
            section.m_nWidth = CFreshDisplay::kColumns / 2;
            section.m_nX = int32_t(i) * section.m_nWidth;
            section.m_nColourKind = kColourKindTri;
            section.m_nBitsPerPixel = 2;
            ASSERT_EQ(1, display.m_StypeManager.AddEntry(&section));
        }
        const std::vector<std::string> lines = SequenceLines(display);
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(kExpected[nSections], lines[3]);
    }
    g_StatusFile.m_Config = saved;
}
