// core/CurrentConfigFile.cpp: the running configuration written from the live settings (exact
// lines, colour keywords, escaping, what a save drops), read back by the reader to the same
// settings, and the start-up script "monrc" with the refusal of injected values.
#include <gtest/gtest.h>

#include <string>

#include "core/CurrentConfigFile.h"
#include "tests/core/config_fixture.h"

namespace {

// These cases go the other way from the reader: they bring the live objects into a known state,
// save, and look at the text of CONFIG.XML and monrc. The state comes from reading a
// configuration, from setters or from the monitor's variables, and the writer collects it from the
// global objects by itself.
class CurrentConfigTest : public CConfigTest {
protected:
    // Writes the running configuration; returns the result.
    static int Save(void)
    {
        // A new writer is made for each save, so nothing can carry over from an earlier one and
        // the output depends only on the live settings. The null name selects CONFIG.XML.
        CCurrentConfigFile current;
        return current.ToFile(nullptr, 0);
    }
};

// The factory file, read at start-up and saved again: unchanged but for the duplex, which its
// dplx "AUTO" leaves at the network object's half duplex (the automatic speed it asks for allows
// full duplex all the same, and HALF reads back to the same setting).
const std::string kSavedFactory = std::string() +
    "<CFG type=\"64X256RGB32K.NIM.J4\" mid=\"QN40112.RBF-011\" ds=\"\" gamma=\"2.20\" logmax=\"100000\" "
    "tph=\"65\" tpl=\"55\" ldl=\"1\" hdl=\"100\" mode=\"0\" bseq=\"ON\" mult=\"128\" pwi=\"0\">\r\n" +
    "<ADDR sw=\"0\" ertd=\"1\" ip=\"172.16.192.25\" msk=\"255.255.0.0\" gtw=\"\" ping=\"ON\" http=\"ON\" dhcp=\"\"/>\r\n" +
    "<PORT type=\"DIRECT\" num=\"1\" protocol=\"Z40\" baud=\"19200\" initstr=\"\"/>\r\n" +
    "<PORT type=\"DIRECT\" num=\"2\" protocol=\"RTD\" baud=\"19200\"/>\r\n" +
    "<PORT type=\"TCPIP\" num=\"3001\" protocol=\"Z40\"/>\r\n" +
    "<PORT type=\"UDPIP\" num=\"3002\" protocol=\"RTD\"/>\r\n" +
    "<TIME dst=\"0\" zn=\"0\"  clk=\"0\"/>\r\n" +
    "<ENET spd=\"AUTO\" dplx=\"HALF\"/>\r\n" +
    "<SCRTY user=\"Admin\" pswrd=\"\" auth=\"OFF\"/>\r\n" +
    "</CFG>";

TEST_F(CurrentConfigTest, FactorySettingsAreSavedLineByLine)
{
    CConfigFile doc;
    // The read leaves the CFG record in the local document, but the writer is not given that
    // document. The next line therefore hands the record to g_ConfigFile, from where the type,
    // description and gamma can be saved.
    ASSERT_EQ(1, doc.FromFile(nullptr));
    (void)g_ConfigFile.AddEntry(doc.m_Config);
    ASSERT_EQ(1, Save());
    // The whole text is compared, with its line ends and even the double space in the TIME line,
    // so a change in the writer's format has to be made in the expected string too.
    EXPECT_EQ(kSavedFactory, FileText("CONFIG.XML"));
    EXPECT_NE(0u, MonTfsStat("CONFIG.XML")->flags & TFS_PROTECT);
    // No ETHERADD and no GIPADD: an empty ETHERADD line, no GIPADD line.
    EXPECT_EQ("set ETHERADD \nset IPADD 172.16.192.25\nset NETMASK 255.255.0.0\n", FileText("monrc"));
    // The script must carry the executable flag as well as the right text, because the monitor
    // tells a script it may run from a plain file by that flag.
    EXPECT_NE(0u, MonTfsStat("monrc")->flags & TFS_EXEC);
}

TEST_F(CurrentConfigTest, MissingConfigurationIsNotCreated)
{
    // A save only replaces a CONFIG.XML that already exists. Without one it reports 0 and writes
    // neither file, which is why later cases that skip the reader put a minimal "<CFG/>" in place
    // first.
    EXPECT_EQ(0, Save());
    EXPECT_FALSE(HasFile("CONFIG.XML"));
    EXPECT_FALSE(HasFile("monrc"));
}

// Everything the writer writes, away from its default.
const std::string kRichConfig = std::string() +
    "<CFG type=\"32x160TRI64.NIM.J4\" mid=\"QN40131.RBF-007\" ds=\"North &amp; South &lt;A&gt; &quot;x&quot;\" "
    "gamma=\"1.85\" logmax=\"40000\" tph=\"80\" tpl=\"45\" ldl=\"5\" hdl=\"80\" mode=\"1\" bseq=\"OFF\" "
    "mult=\"9\" pwi=\"600\">"
    "<ADDR sw=\"17\" ertd=\"33\" ip=\"10.1.2.3\" msk=\"255.255.255.0\" gtw=\"10.1.2.254\" ping=\"OFF\" http=\"OFF\" "
    "dhcp=\"sign&amp;co\"/>"
    "<DYNDNS host=\"a.example.org\" user=\"dd&quot;user\" pswrd=\"p&lt;w\" router=\"ON\"/>"
    "<DNS pri=\"10.1.2.1\" sec=\"10.1.2.2\"/>"
    "<PORT type=\"MODEM\" num=\"1\" protocol=\"RTD\" baud=\"9600\" initstr=\"AT&amp;F\"/>"
    "<PORT type=\"DIRECT\" num=\"2\" protocol=\"DEBUG\" baud=\"38400\"/>"
    "<PORT type=\"TCPIP\" num=\"4001\" protocol=\"Z40\"/>"
    "<PORT type=\"UDPIP\" num=\"4002\" protocol=\"RTD\"/>"
    "<TIME dst=\"1\" zn=\"-300\" clk=\"2\"/>"
    "<NTP pri=\"pool.example.org\" sec=\"10.1.2.9\" freq=\"30\" client=\"OFF\"/>"
    "<ENET spd=\"100\" dplx=\"FULL\"/>"
    "<SCRTY user=\"tech\" pswrd=\"pa&amp;ss\" auth=\"ON\"/>"
    "<OUT port=\"1\" id=\"0x42601\" mask=\"0x01\"/><COMMLOSS bmin=\"10\" rmin=\"20\"/>"
    "<AUTORESET startdate=\"1/1/24\" resettime=\"3:00\" frequencydays=\"1\"/>"
    "</CFG>";

TEST_F(CurrentConfigTest, ReaderWriterReaderRoundTripKeepsEverySetting)
{
    // The values are chosen away from the defaults, so that a setting the writer forgets comes
    // back as its start-up value and fails below.
    ASSERT_EQ(1, ReadConfig(kRichConfig));
    ASSERT_EQ(1, Save());
    const std::string sFirst = FileText("CONFIG.XML");
    // Elements a save drops are gone; the escaped texts stay escaped.
    for (const char* pGone : {"<OUT", "<COMMLOSS", "<AUTORESET", " to=", " rfr=", " tpo="})
        EXPECT_EQ(std::string::npos, sFirst.find(pGone)) << pGone;
    EXPECT_NE(std::string::npos, sFirst.find("ds=\"North &amp; South &lt;A&gt; &quot;x&quot;\""));
    EXPECT_NE(std::string::npos, sFirst.find("initstr=\"AT&amp;F\"/>"));
    // The two spaces before freq belong to the writer's exact output and are no typing slip in the
    // test.
    EXPECT_NE(std::string::npos, sFirst.find("<NTP pri=\"pool.example.org\" sec=\"10.1.2.9\"  freq=\"30\" client=\"OFF\"/>"));
    EXPECT_NE(std::string::npos, sFirst.find("<DYNDNS host=\"a.example.org\" user=\"dd&quot;user\" pswrd=\"p&lt;w\" router=\"ON\"/>"));
    EXPECT_NE(std::string::npos, sFirst.find("<DNS pri=\"10.1.2.1\" sec=\"10.1.2.2\"/>"));
    EXPECT_NE(std::string::npos, sFirst.find("<PORT type=\"DIRECT\" num=\"2\" protocol=\"DEBUG\" baud=\"38400\"/>"));

    // Back to the start-up values, then the saved file alone must bring every setting back.
    ResetLiveSettings();
    // Only the saved text is read here. Since the live settings were reset just before, the checks
    // below can pass only with what the writer put into the file.
    ASSERT_EQ(1, ReadConfig(sFirst));
    const CConfig& cfg = g_ConfigFile.m_Config;
    EXPECT_EQ(32u, cfg.m_nRows);
    EXPECT_EQ(160u, cfg.m_nColumns);
    // Kind and depth are checked together because the writer needs them to find the keyword again.
    // TRI64 is held as the tri kind with 4 bits, so the number in the keyword does not give the
    // depth.
    EXPECT_EQ(kColourKindTri, cfg.m_nColourKind);
    EXPECT_EQ(4, cfg.m_nBitsPerPixel);
    EXPECT_STREQ("North & South <A> \"x\"", cfg.m_szDescription);
    EXPECT_EQ(185, cfg.m_nGamma);
    EXPECT_STREQ("QN40131.RBF", g_Display.m_Driver.GetDisplayDriverVersion());
    EXPECT_EQ(7, g_Display.m_Driver.GetType());
    EXPECT_EQ(40000u, g_Log.GetMaxLogSize());
    EXPECT_EQ(80, g_Peripheral.m_Light.GetThermalHigh());
    EXPECT_EQ(45, g_Peripheral.m_Light.GetThermalLow());
    EXPECT_EQ(5, g_Peripheral.m_Light.GetMinimumBrightness());
    EXPECT_EQ(80, g_Peripheral.m_Light.GetMaximumBrightness());
    EXPECT_EQ(1, CZ40ApplicationLayer::m_bUseFlashFileSystem);
    EXPECT_EQ(0, g_Display.IsFullSequence());
    EXPECT_EQ(9, g_Comm.GetZ40Multiplier());
    EXPECT_EQ(600u, g_PlaylistManager.GetSaveInterval());
    EXPECT_EQ(17, g_Peripheral.m_Address.GetSoftwareAddress());
    EXPECT_EQ(33, g_Peripheral.m_Address.GetErtdAddress());
    EXPECT_EQ("10.1.2.3", Env("IPADD"));
    EXPECT_EQ("255.255.255.0", Env("NETMASK"));
    EXPECT_EQ("10.1.2.254", Env("GIPADD"));
    EXPECT_FALSE(g_Enet.GetPingAnswering());
    EXPECT_FALSE(g_Enet.GetWebServer());
    EXPECT_STREQ("sign&co", g_Enet.GetHostName());
    EXPECT_STREQ("a.example.org", g_Enet.GetDynDnsHost());
    EXPECT_STREQ("dd\"user", g_Enet.GetDynDnsUser());
    EXPECT_STREQ("p<w", g_Enet.GetDynDnsPassword());
    EXPECT_EQ(1, g_Enet.GetRouterMode());
    EXPECT_STREQ("10.1.2.2", g_Enet.GetDnsAddress(nullptr, 1));
    ASSERT_EQ(4, g_Comm.GetEntryCount());
    EXPECT_EQ(CCommEntry::MODEM, g_Comm.GetEntry(0)->m_nType);
    EXPECT_EQ(9600u, g_Comm.GetEntry(0)->m_nBaud);
    EXPECT_EQ(CCommEntry::RTD, g_Comm.GetEntry(0)->m_nProtocol);
    EXPECT_EQ(CCommEntry::DEBUG, g_Comm.GetEntry(1)->m_nProtocol);
    EXPECT_EQ(4002, g_Comm.GetEntry(3)->m_nNumber);
    // The carriage return is not part of the saved text. The writer leaves it out and the reader
    // adds it, so repeated saves do not pile up line ends.
    EXPECT_STREQ("AT&F\r", g_Comm.GetModemInitString());
    EXPECT_TRUE(g_Peripheral.m_Clock.IsDaylightSavingsEnabled());
    EXPECT_EQ(-300, g_Peripheral.m_Clock.GetTimeZoneOffset());
    EXPECT_EQ(CClock::kSource50Hz, g_Peripheral.m_Clock.GetClockSource());
    EXPECT_STREQ("10.1.2.9", g_Peripheral.m_Clock.m_SntpClient.GetServerName(1));
    // The saved freq is 30 again, and 30 times 120 passes gives 3600. If the writer stored the
    // passes themselves, the interval would grow with each save and reload.
    EXPECT_EQ(3600u, g_Peripheral.m_Clock.m_SntpClient.GetPollInterval());
    EXPECT_FALSE(g_Peripheral.m_Clock.m_SntpClient.IsEnabled());
    EXPECT_EQ(CJ4Enet::kLinkSpeed100, g_Enet.GetLinkSpeed());
    EXPECT_EQ(CJ4Enet::kDuplexFull, g_Enet.GetLinkDuplex());
    EXPECT_STREQ("tech", g_Enet.GetWebUser());
    EXPECT_STREQ("pa&ss", g_Enet.GetWebPassword());
    EXPECT_TRUE(g_Enet.GetAuthentication());

    // And the second save is the first, byte for byte.
    ASSERT_EQ(1, Save());
    // Equal files show that a save and a reload settle at once. A value that is reformatted,
    // escaped twice or limited differently on the way would make the second text differ even where
    // the checks above do not look.
    EXPECT_EQ(sFirst, FileText("CONFIG.XML"));
}

TEST_F(CurrentConfigTest, ColourKeywordAndFamilyByDepth)
{
    // The writer rebuilds the keyword from the stored values and does not keep the original text.
    // The size separator becomes a capital X, ".J4" is added where it was missing, and different
    // keywords with the same stored depth come out as one: RGB256 is saved as TRI256.
    struct Case { const char* type; const char* saved; };
    const Case kCases[] = {
        {"32x160RGB32K.NIM.J4", "32X160RGB32K.NIM.J4"},
        {"32x160TRI64.NIM.J4", "32X160TRI64.NIM.J4"},
        {"32x160MONO16.NIM.J4", "32X160MONO16.NIM.J4"},
        {"32x160RGB256.NIM.J4", "32X160TRI256.NIM.J4"},   // by depth alone
        {"32x160TRI16.NIM.J4", "32X160TRI3.NIM.J4"},
        {"8x8RGB16M.NP.J4", "8X8RGB16M.NP.J4"},
        {"8x8RGB8.NP.J4", "8X8RGB8.NIM.J4"},               // NP only with 24 bits
        {"8x8MONO1.NIM", "8X8MONO1.NIM.J4"},
        {"8x8MONO64.NIM", "8X8MONO64.NIM.J4"},
        {"8x8RGB64K.NIM", "8X8RGB64K.NIM.J4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(1, ReadConfig(std::string("<CFG type=\"") + c.type + "\"/>"));
        ASSERT_EQ(1, Save());
        // Position 0 means that the file starts with this element and that type is its first
        // attribute. The closing quote in the search text keeps MONO1 from matching MONO16.
        EXPECT_EQ(0u, FileText("CONFIG.XML").find(std::string("<CFG type=\"") + c.saved + "\" "));
    }
}

// The link codes as the network object holds them (the web pages' "Auto" stores 100 for both).
TEST_F(CurrentConfigTest, LinkCodesAreSavedAsTheirTexts)
{
    struct Case { uint32_t speed, duplex; const char* line; };
    const Case kCases[] = {
        {CJ4Enet::kLinkCodeAuto, CJ4Enet::kLinkCodeAuto, "<ENET spd=\"AUTO\" dplx=\"AUTO\"/>\r\n"},
        {CJ4Enet::kLinkSpeed100, CJ4Enet::kDuplexFull, "<ENET spd=\"100\" dplx=\"FULL\"/>\r\n"},
        {CJ4Enet::kLinkSpeed10, CJ4Enet::kDuplexHalf, "<ENET spd=\"10\" dplx=\"HALF\"/>\r\n"},
        {7, 0, "<ENET spd=\"\" dplx=\"\"/>\r\n"},   // a code of no text is written empty
    };
    // The settings are set directly on the objects in this case, so no read has created a
    // CONFIG.XML, and the save needs one to replace.
    PutFile("CONFIG.XML", "<CFG/>", "p");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // The codes go in through the setters because the reader cannot produce them all: its dplx
        // "AUTO" leaves the duplex as it was, so an automatic duplex never comes from a file.
        g_Enet.SetLinkSpeed(c.speed);
        g_Enet.SetLinkDuplex(c.duplex);
        ASSERT_EQ(1, Save());
        EXPECT_NE(std::string::npos, FileText("CONFIG.XML").find(c.line));
    }
}

TEST_F(CurrentConfigTest, PortTextsAndModemString)
{
    // The writer has no text of its own for these values. The protocols QP and TKR are saved as
    // Z40 and the unknown type XX as DIRECT, without a baud rate. The carriage return inside the
    // modem string is dropped, while the ampersand and the quote around it are kept and escaped.
    ASSERT_EQ(1, ReadChildren("<PORT type=\"DIRECT\" num=\"1\" protocol=\"QP\" baud=\"1200\" initstr=\"AT&amp;F&#13;&quot;\"/>"
                              "<PORT type=\"XX\" num=\"5000\" protocol=\"TKR\"/>"));
    ASSERT_EQ(1, Save());
    const std::string sText = FileText("CONFIG.XML");
    EXPECT_NE(std::string::npos,
              sText.find("<PORT type=\"DIRECT\" num=\"1\" protocol=\"Z40\" baud=\"1200\" initstr=\"AT&amp;F&quot;\"/>\r\n"));
    EXPECT_NE(std::string::npos, sText.find("<PORT type=\"DIRECT\" num=\"5000\" protocol=\"Z40\"/>\r\n"));
}

// Text fields at their longest, every character escaped six times over, still fit and parse back.
TEST_F(CurrentConfigTest, LongestEscapedTextsFitAndParseBack)
{
    // This is the decoded form the reader must give back. A quote is the worst case for the
    // writer, since one character grows to the six of &quot;, so 110 characters need 660 in the
    // file.
    const std::string sQuotes110(110, '"');
    std::string sQuoted110;
    for (int i = 0; i < 110; ++i)
        sQuoted110 += "&quot;";
    std::string sQuoted39;
    for (int i = 0; i < 39; ++i)
        sQuoted39 += "&quot;";
    // The host is built from two blocks of 39 quotes, or 78 characters and 468 when escaped. The
    // description, dynamic DNS and login fields are all long at the same time, which also tests
    // the combined length of the saved file.
    ASSERT_EQ(1, ReadConfig("<CFG ds=\"" + sQuoted110 + "\"><DYNDNS host=\"" + sQuoted39 + sQuoted39 + "\" user=\"" +
                            sQuoted39 + "\" pswrd=\"" + sQuoted39 + "\"/><SCRTY user=\"" + sQuoted39 + "\" pswrd=\"" +
                            sQuoted39 + "\"/></CFG>"));
    ASSERT_EQ(1, Save());
    const std::string sSaved = FileText("CONFIG.XML");
    EXPECT_NE(std::string::npos, sSaved.find("ds=\"" + sQuoted110 + "\""));
    ResetLiveSettings();
    ASSERT_EQ(1, ReadConfig(sSaved));
    EXPECT_EQ(sQuotes110, g_ConfigFile.m_Config.m_szDescription);
    EXPECT_EQ(std::string(39, '"'), g_Enet.GetWebPassword());
}

TEST_F(CurrentConfigTest, StartupScriptTakesOnlyWellFormedValues)
{
    // Unset and malformed values are treated differently. An unset ETHERADD or IPADD still gets
    // its "set" line with nothing after the name, as the last row shows for IPADD, while a
    // malformed one gets no line at all. GIPADD has no line in either case. The rejected value is
    // left out whole, so not even the valid address before the line end is kept.
    struct Case { const char* name; const char* mac; const char* ip; const char* gateway; const char* script; };
    const Case kCases[] = {
        {"all set", "02:7B:4F:05:00:01", "10.0.0.9", "10.0.0.1",
         "set ETHERADD 02:7B:4F:05:00:01\nset IPADD 10.0.0.9\nset NETMASK 255.255.0.0\nset GIPADD 10.0.0.1\n"},
        {"no gateway: three lines", "02:7b:4f:05:00:01", "10.0.0.9", nullptr,
         "set ETHERADD 02:7b:4f:05:00:01\nset IPADD 10.0.0.9\nset NETMASK 255.255.0.0\n"},
        {"an injected command is no address", "02:7B:4F:05:00:01", "10.0.0.9\nset ETHERADD 00:00:00:00:00:00",
         "10.0.0.1;reset", "set ETHERADD 02:7B:4F:05:00:01\nset NETMASK 255.255.0.0\n"},
        {"a malformed MAC address", "02:7B:4F:05:00:01\nreset", "10.0.0.9", nullptr,
         "set IPADD 10.0.0.9\nset NETMASK 255.255.0.0\n"},
        {"a short MAC address", "02:7B:4F:05:00", nullptr, nullptr, "set IPADD \nset NETMASK 255.255.0.0\n"},
    };
    PutFile("CONFIG.XML", "<CFG/>", "p");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MonEnvClear();
        // Set behind the reader's back (the console's set command): the writer checks again.
        ASSERT_EQ(0, mon_setenv("ETHERADD", c.mac));
        ASSERT_EQ(0, mon_setenv("IPADD", c.ip));
        ASSERT_EQ(0, mon_setenv("NETMASK", "255.255.0.0"));
        // A null gateway leaves the variable unset, which is what the three-line script of the
        // second row depends on.
        ASSERT_EQ(0, mon_setenv("GIPADD", c.gateway));
        ASSERT_EQ(1, Save());
        EXPECT_EQ(c.script, FileText("monrc"));
        // In CONFIG.XML the injected line end is a character reference, and the reader refuses it.
        EXPECT_EQ(std::string::npos, FileText("CONFIG.XML").find("\nset"));
    }
    // A script applied at the next boot sets exactly what it says.
    MonEnvClear();
    // This is the script of the last row, with an empty IPADD, a netmask and no gateway. With the
    // variables cleared first, the netmask can only come from the script, and GIPADD must stay
    // unset because no line names it.
    const std::string sScript = FileText("monrc");
    EXPECT_EQ(1, MonEnvApplyScript(sScript.data(), int(sScript.size())) >= 1 ? 1 : 0);
    EXPECT_EQ("255.255.0.0", Env("NETMASK"));
    EXPECT_EQ("(unset)", Env("GIPADD"));
}

}  // namespace
