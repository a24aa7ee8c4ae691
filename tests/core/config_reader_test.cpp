// core/ConfigFile.cpp: the reader hands each CONFIG.XML setting to its live owner: the CFG
// attributes (rfr, gamma, type family and AUTO, mod, light, log, playlist), the port table with
// its inheritance, time, NTP, addresses and the monitor's network variables, Ethernet, security,
// dynamic DNS, outputs, legibility, comm loss, diagnostics and auto reset, with the values that
// must be refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "peripherals/ISDST.h"
#include "platform/board/bus.h"
#include "tests/core/config_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// The cases built on this fixture feed a small piece of XML to the reader and then look at the
// live objects the settings went to, such as g_Display, g_Peripheral, g_Comm and g_Enet. Those
// objects outlive a single read, so inside a case the rows of a table often build on each other.
// Where a row must not see the one before, the loop first puts a known value back. Check this
// before you add, move or remove a row.
class ConfigReaderTest : public CConfigTest {};

// The reader looks for the smallest divisor whose whole-number quotient of 120 does not pass the
// requested rate. For 50, a divisor of 2 gives 60, too much, so 3 gives 40. For 11, a divisor of
// 10 gives 12, so 11 gives 10. For 7, 120 / 17 is cut to exactly 7. Requests above 120 end at a
// divisor of 1.
TEST_F(ConfigReaderTest, FrameRateIsTheLargestWholeDivisionOf120NotAboveTheValue)
{
    struct Case { const char* rfr; uint8_t rate; };
    const Case kCases[] = {
        {"60", 60}, {"50", 40}, {"100", 60}, {"200", 120}, {"25", 24}, {"120", 120}, {"255", 120},
        {"1", 1}, {"7", 7}, {"11", 10},
        // Refused, the rate stays: 0, 256 and no number would divide the frame clock by zero.
        {"0", 30}, {"256", 30}, {"abc", 30}, {"-5", 30}, {"", 30},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rfr);
        // No accepted row ends at 30, so a 30 afterwards can only mean that the value was refused.
        // Setting it anew also keeps the rate of the row before out of the result.
        g_Display.SetFrameRate(30);
        ASSERT_EQ(1, ReadConfig(std::string("<CFG rfr=\"") + c.rfr + "\"/>"));
        EXPECT_EQ(c.rate, g_Display.GetFrameRate());
    }
}

TEST_F(ConfigReaderTest, GammaIsReadAsADecimalNumber)
{
    // Gamma is held in hundredths, and digits after the second decimal are cut, not rounded: 1.999
    // becomes 199. The place of a digit counts, so 2.05 gives 205 while 2.2 gives 220. Text that
    // is no number gives 0. The value 99999 ends at 65500, which is 655 times 100, the largest
    // whole gamma whose hundredths fit in 16 bits.
    struct Case { const char* gamma; uint16_t hundredths; };
    const Case kCases[] = {
        {"2.20", 220}, {"2.2", 220}, {"2.05", 205}, {"1.999", 199}, {"3", 300}, {"2.", 200},
        {"0.5", 50}, {"2", 200}, {"x", 0}, {"99999", 65500},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gamma);
        ASSERT_EQ(1, ReadConfig(std::string("<CFG gamma=\"") + c.gamma + "\"/>"));
        EXPECT_EQ(c.hundredths, g_ConfigFile.m_Config.m_nGamma);
    }
}

TEST_F(ConfigReaderTest, ModuleSizeOfZeroIsRefused)
{
    // Row order matters here. The text "16" sets both rows and columns to 16, and the three rows
    // after it must leave that pair alone. A zero on one side refuses the whole text: "0x8" does
    // not even take its valid 8 as the column count.
    struct Case { const char* mod; uint32_t rows, columns; };
    const Case kCases[] = {
        {"8x32", 8, 32}, {"4X8", 4, 8}, {"16", 16, 16}, {"0x8", 16, 16}, {"8x0", 16, 16}, {"x", 16, 16},
        {"123456", 123456, 6},   // no x among the first five: columns from the sixth character
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mod);
        ASSERT_EQ(1, ReadConfig(std::string("<CFG mod=\"") + c.mod + "\"/>"));
        EXPECT_EQ(c.rows, g_ConfigFile.m_Config.m_nModuleRows);
        EXPECT_EQ(c.columns, g_ConfigFile.m_Config.m_nModuleColumns);
    }
}

TEST_F(ConfigReaderTest, TypeFamilySetsTheProVariantFlag)
{
    // The flag carries over from row to row. NIM clears it and "32x64NP" sets it again, so the
    // last three rows would read 0 if an unknown code or a missing family cleared the flag instead
    // of leaving it.
    struct Case { const char* type; uint8_t pro; };
    const Case kCases[] = {
        {"128x64MONO64.NP", 1}, {"16X96RGB8.NIM.J4", 0}, {"32x64NP", 1},
        {"64x256RGB32K.XX", 1},   // another code leaves the flag (from the row before)
        {"64", 1}, {"64x256RGB32K", 1},   // short texts name no family
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(1, ReadConfig(std::string("<CFG type=\"") + c.type + "\"/>"));
        EXPECT_EQ(c.pro, g_Display.IsProVariant());
    }
}

// The hardware code of the board, for AUTO.
class CHardwareCode : public CBusDevice {
public:
    // The address is ignored, since the device is attached for a single byte and has only one
    // value to give.
    uint8_t Read8(uint32_t) override { return m_nCode; }
    uint8_t m_nCode = 0;
};

TEST_F(ConfigReaderTest, AutoTypeTakesTheDisplayFromTheHardwareCode)
{
    CHardwareCode code;
    // The device must be on the bus before the first AUTO type is read, because the reader fetches
    // the code while it handles the type attribute. Later rows only change m_nCode, and the next
    // read picks the new value up.
    ASSERT_EQ(1, BusAttach(0xF0000000u, 1, &code));
    struct Case { uint8_t code; uint8_t kind, bpp; const char* logic; };
    // Several codes share a result, and one logic image serves two colour kinds: QN40131.RBF goes
    // with kind 1 at 6 bits for 0x03 and 0x04, but with kind 3 at 8 bits for 0x07 and 0x08. Kind,
    // depth and image are therefore compared separately. 0x00 and 0xF2 give the same display as
    // 0x09 and 0x0F.
    const Case kCases[] = {
        {0x00, 7, 15, "QN40142.RBF"}, {0xF2, 7, 15, "QN40142.RBF"}, {0x03, 1, 6, "QN40131.RBF"},
        {0x04, 1, 6, "QN40131.RBF"}, {0x05, 3, 8, "QN40126.RBF"}, {0x06, 3, 8, "QN40126.RBF"},
        {0x07, 3, 8, "QN40131.RBF"}, {0x08, 3, 8, "QN40131.RBF"}, {0x09, 7, 15, "QN40142.RBF"},
        {0x0F, 7, 15, "QN40142.RBF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.code));
        code.m_nCode = c.code;
        ASSERT_EQ(1, ReadConfig("<CFG type=\"32x64AUTO.NP\"/>"));
        EXPECT_EQ(c.kind, g_ConfigFile.m_Config.m_nColourKind);
        EXPECT_EQ(c.bpp, g_ConfigFile.m_Config.m_nBitsPerPixel);
        EXPECT_STREQ(c.logic, g_Display.m_Driver.GetDisplayDriverVersion());
        // The family code after AUTO still counts: the colour data comes from the hardware, the NP
        // flag from the text.
        EXPECT_EQ(1, g_Display.IsProVariant());
    }
    // The device lives on this function's stack, so it has to leave the bus before the function
    // returns. Otherwise a later read of that address would reach an object that is gone.
    BusDetach(&code);
}

TEST_F(ConfigReaderTest, RootAttributesReachTheirOwners)
{
    // One element carries many attributes on purpose, so that a value landing with the wrong owner
    // shows up. The numbers differ in form as well: a negative temperature offset, a hexadecimal
    // log level and plain decimals.
    ASSERT_EQ(1, ReadConfig("<CFG to=\"-3\" logmax=\"50000\" loglevel=\"0x1F\" mode=\"1\" mid=\"QM7040236.RBF-005\" "
                            "tph=\"70\" tpl=\"60\" ldl=\"10\" hdl=\"90\" bseq=\"OFF\" mult=\"4\" pwi=\"30\" tpo=\"1\"/>"));
    EXPECT_EQ(-3, g_Peripheral.m_Temperature.GetTemperatureOffset());
    EXPECT_EQ(50000u, g_Log.GetMaxLogSize());
    EXPECT_EQ(0x1F, g_Log.GetLogLevel());
    EXPECT_EQ(1, CZ40ApplicationLayer::m_bUseFlashFileSystem);
    // The mid attribute is split at the dash: the part before it names the logic image, and the
    // digits after it give the driver type, so "-005" becomes 5.
    EXPECT_STREQ("QM7040236.RBF", g_Display.m_Driver.GetDisplayDriverVersion());
    EXPECT_EQ(5, g_Display.m_Driver.GetType());
    EXPECT_EQ(70, g_Peripheral.m_Light.GetThermalHigh());
    EXPECT_EQ(60, g_Peripheral.m_Light.GetThermalLow());
    EXPECT_EQ(10, g_Peripheral.m_Light.GetMinimumBrightness());
    EXPECT_EQ(90, g_Peripheral.m_Light.GetMaximumBrightness());
    EXPECT_EQ(0, g_Display.IsFullSequence());
    EXPECT_EQ(4, g_Comm.GetZ40Multiplier());
    EXPECT_EQ(30u, g_PlaylistManager.GetSaveInterval());
    // The mirror logic image brings both pixel-test surfaces (driver type 5 has a mirror face).
    const CModule_Diag& diag = g_Display.m_ModuleDiag;
    EXPECT_EQ(CModule_Diag::kStatusCreated, diag.Status());
    ASSERT_EQ(2, diag.GetSurfaceCount());
    EXPECT_STREQ("mirror", diag.GetSurface(1)->m_szFace);

    // Values the owners cannot take keep the settings; mode other than 1 and bseq other than
    // OFF change nothing.
    ASSERT_EQ(1, ReadConfig("<CFG logmax=\"-1\" mode=\"0\" bseq=\"ON\" mult=\"300\" pwi=\"-2\" ldl=\"0\" hdl=\"255\"/>"));
    EXPECT_EQ(50000u, g_Log.GetMaxLogSize());
    EXPECT_EQ(1, CZ40ApplicationLayer::m_bUseFlashFileSystem);
    EXPECT_EQ(0, g_Display.IsFullSequence());
    EXPECT_EQ(4, g_Comm.GetZ40Multiplier());
    EXPECT_EQ(30u, g_PlaylistManager.GetSaveInterval());
    EXPECT_EQ(1, g_Peripheral.m_Light.GetMinimumBrightness());
    EXPECT_EQ(CLight::kMaxLevel, g_Peripheral.m_Light.GetMaximumBrightness());
}

// The light's thresholds and limits come out the same in whichever order the file writes them,
// kept in order; a number wider than 16 bits is taken as the nearest that fits, not wrapped.
TEST_F(ConfigReaderTest, LightThresholdsAndLimitsAreKeptInOrderInEitherOrder)
{
    // A reversed thermal pair is not taken at all: 60 over 70 comes out as 65 and 55, the values
    // seen when neither is given. Values out of range are limited, so 255 over 20 becomes 85 and
    // 40. Wrapped to 16 bits, 65600 would be 64 and -65480 would be 56, both plausible
    // temperatures, and the expected 85 and 65 rule that out. For brightness, a minimum above the
    // maximum drops to it: 90 with 50 gives 50 and 50.
    struct Case { const char* cfg; int16_t high, low; uint8_t minimum, maximum; };
    const Case kCases[] = {
        {"<CFG tph=\"60\" tpl=\"70\"/>", 65, 55, 30, 30},
        {"<CFG tpl=\"70\" tph=\"60\"/>", 65, 55, 30, 30},
        {"<CFG tph=\"255\" tpl=\"20\"/>", 85, 40, 30, 30},
        {"<CFG tph=\"65600\" tpl=\"50\"/>", 85, 50, 30, 30},
        {"<CFG tph=\"-65480\" tpl=\"50\"/>", 65, 55, 30, 30},
        {"<CFG ldl=\"60\" hdl=\"80\"/>", 65, 55, 60, 80},
        {"<CFG hdl=\"80\" ldl=\"60\"/>", 65, 55, 60, 80},
        {"<CFG ldl=\"90\" hdl=\"50\"/>", 65, 55, 50, 50},
        {"<CFG ldl=\"0\" hdl=\"255\"/>", 65, 55, 1, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cfg);
        // Without the reset a reversed pair could show the thresholds of an earlier row instead of
        // 65 and 55.
        ResetLiveSettings();
        // The old maximum of 30 lies below the new minimum of 60. If ldl were limited as soon as
        // it is read, 60 would be cut to 30 before hdl raised the maximum to 80, and the two
        // orders would differ. The 70 here is itself lowered to 30 by the same rule.
        ASSERT_EQ(1, ReadConfig("<CFG ldl=\"70\" hdl=\"30\"/>"));   // an earlier file: limits 30..30
        ASSERT_EQ(1, ReadConfig(c.cfg));
        EXPECT_EQ(c.high, g_Peripheral.m_Light.GetThermalHigh());
        EXPECT_EQ(c.low, g_Peripheral.m_Light.GetThermalLow());
        EXPECT_EQ(c.minimum, g_Peripheral.m_Light.GetMinimumBrightness());
        EXPECT_EQ(c.maximum, g_Peripheral.m_Light.GetMaximumBrightness());
    }
}

// The legacy Z40 file commands look at the Z40 layer's class-wide mode, so CONFIG.XML must reach
// it there: only the value 1 switches it on, and nothing in the file switches it off again.
TEST_F(ConfigReaderTest, FileSystemModeReachesTheZ40Layer)
{
    // "01" counts as 1, so the attribute is compared as a number and not as text. The last row
    // starts with the mode on and expects 0 to leave it on. An empty or absent attribute changes
    // nothing either.
    struct Case { const char* cfg; uint8_t before, after; };
    const Case kCases[] = {
        {"<CFG mode=\"1\"/>", 0, 1},
        {"<CFG mode=\"01\"/>", 0, 1},
        {"<CFG mode=\"2\"/>", 0, 0},
        {"<CFG mode=\"\"/>", 0, 0},
        {"<CFG/>", 0, 0},
        {"<CFG mode=\"0\"/>", 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cfg);
        // The mode is a static member shared by the whole program, so it keeps the value of the
        // row before unless it is set here.
        CZ40ApplicationLayer::m_bUseFlashFileSystem = c.before;
        ASSERT_EQ(1, ReadConfig(c.cfg));
        EXPECT_EQ(c.after, CZ40ApplicationLayer::m_bUseFlashFileSystem);
    }
}

// What a CONFIG.XML without ADDR ping and http or without ENET leaves: the network object's own
// settings, 10 Mbit/s half duplex with ping answering and the web server on.
TEST(ConfigNetworkDefaults, TheNetworkObjectStartsWithItsFactorySettings)
{
    // A new object is needed because g_Enet may already hold settings from configurations read by
    // other cases. This is also why the case uses a plain TEST and no fixture.
    const auto pEnet = std::make_unique<CJ4Enet>();
    EXPECT_EQ(CJ4Enet::kLinkSpeed10, pEnet->GetLinkSpeed());
    EXPECT_EQ(CJ4Enet::kDuplexHalf, pEnet->GetLinkDuplex());
    EXPECT_TRUE(pEnet->GetPingAnswering());
    EXPECT_TRUE(pEnet->GetWebServer());
}

TEST_F(ConfigReaderTest, PortEntriesInheritAndFollowTheTableRule)
{
    // Attributes a PORT leaves out come from the PORT before it, not from the table entry it
    // replaces. An element whose number is already in the table replaces that entry, and a new
    // number is appended until there are five. The modem names no protocol or baud, so it takes
    // DEBUG and 19200 from the UDP port. A refused sixth port does not make the read fail.
    ASSERT_EQ(1, ReadChildren("<PORT type=\"DIRECT\" num=\"1\" protocol=\"Z40\" baud=\"19200\"/>"
                              "<PORT type=\"DIRECT\" num=\"2\" protocol=\"RTD\"/>"          // baud inherited
                              "<PORT type=\"TCPIP\" num=\"3001\" protocol=\"QP\"/>"
                              "<PORT type=\"UDPIP\" num=\"3002\" protocol=\"DEBUGGER\"/>"
                              "<PORT type=\"MODEM\" num=\"1\" initstr=\"ATZ\"/>"             // replaces entry 0
                              "<PORT/>"                                                      // the kept entry again
                              "<PORT type=\"SERIAL\" num=\"7\" protocol=\"XYZ\"/>"          // the fifth
                              "<PORT type=\"TCPIP\" num=\"3003\"/>"));                        // full: refused
    struct Row { uint8_t type; uint16_t num; uint32_t baud; uint8_t protocol; };
    // Entry 0 began as a DIRECT port with Z40. The expected DEBUG proves that the modem inherited
    // from the element before it in the file and not from the entry whose place it took.
    const Row kExpected[] = {
        {CCommEntry::MODEM, 1, 19200, CCommEntry::DEBUG},
        {CCommEntry::DIRECT, 2, 19200, CCommEntry::RTD},
        {CCommEntry::TCPIP, 3001, 19200, CCommEntry::QP},
        {CCommEntry::UDPIP, 3002, 19200, CCommEntry::DEBUG},
    };
    ASSERT_EQ(5, g_Comm.GetEntryCount());
    // The bare PORT re-added the kept MODEM port 1, which replaced entry 0 again.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CCommEntry* p = g_Comm.GetEntry(i);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(kExpected[i].type, p->m_nType);
        EXPECT_EQ(kExpected[i].num, p->m_nNumber);
        EXPECT_EQ(kExpected[i].baud, p->m_nBaud);
        EXPECT_EQ(kExpected[i].protocol, p->m_nProtocol);
    }
    EXPECT_EQ(7, g_Comm.GetEntry(4)->m_nNumber);
    // Unknown texts for type and protocol store 0, and the entry is still added. They do not fall
    // back to the inherited MODEM and DEBUG as a missing attribute would.
    EXPECT_EQ(0, g_Comm.GetEntry(4)->m_nType);   // "SERIAL" is no type
    EXPECT_EQ(0, g_Comm.GetEntry(4)->m_nProtocol);
    EXPECT_EQ(nullptr, g_Comm.GetEntry(5));
    // The modem string belongs to the port table as a whole, not to an entry, so it is still there
    // after later ports without initstr were read.
    EXPECT_STREQ("ATZ\r", g_Comm.GetModemInitString());

    // A modem string longer than 48 characters is cut; the carriage return is always added.
    ASSERT_EQ(1, ReadChildren("<PORT num=\"1\" initstr=\"" + std::string(60, 'A') + "\"/>"));
    EXPECT_EQ(std::string(48, 'A') + "\r", g_Comm.GetModemInitString());
}

TEST_F(ConfigReaderTest, FactoryFileConfiguresTheFourPortsAndTheDefaults)
{
    // The CFG record of this read is kept in the local document, which is why the bit depth at the
    // end is checked through doc.m_Config. The ports, addresses, clock and network settings still
    // go to the global owners.
    CConfigFile doc;
    ASSERT_EQ(1, doc.FromFile(nullptr));   // missing: written and applied
    ASSERT_EQ(4, g_Comm.GetEntryCount());
    const uint16_t kNumbers[] = {1, 2, 3001, 3002};
    const uint8_t kTypes[] = {CCommEntry::DIRECT, CCommEntry::DIRECT, CCommEntry::TCPIP, CCommEntry::UDPIP};
    const uint8_t kProtocols[] = {CCommEntry::Z40, CCommEntry::RTD, CCommEntry::Z40, CCommEntry::RTD};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kNumbers[i], g_Comm.GetEntry(i)->m_nNumber);
        EXPECT_EQ(kTypes[i], g_Comm.GetEntry(i)->m_nType);
        EXPECT_EQ(kProtocols[i], g_Comm.GetEntry(i)->m_nProtocol);
        EXPECT_EQ(19200u, g_Comm.GetEntry(i)->m_nBaud);   // the network ports inherit it
    }
    EXPECT_EQ("172.16.192.25", Env("IPADD"));
    EXPECT_EQ("255.255.0.0", Env("NETMASK"));
    EXPECT_EQ(1, g_Peripheral.m_Address.GetErtdAddress());
    EXPECT_EQ(0, g_Peripheral.m_Address.GetSoftwareAddress());
    EXPECT_FALSE(g_Peripheral.m_Clock.IsDaylightSavingsEnabled());
    EXPECT_EQ(0, g_Peripheral.m_Clock.GetTimeZoneOffset());
    EXPECT_EQ(CClock::kSourceAutomatic, g_Peripheral.m_Clock.GetClockSource());
    EXPECT_EQ(CJ4Enet::kLinkCodeAuto, g_Enet.GetLinkSpeed());
    EXPECT_EQ(CJ4Enet::kDuplexHalf, g_Enet.GetLinkDuplex());   // dplx AUTO leaves the factory setting
    EXPECT_EQ(65, g_Peripheral.m_Light.GetThermalHigh());
    EXPECT_EQ(100000u, g_Log.GetMaxLogSize());
    EXPECT_STREQ("QN40112.RBF", g_Display.m_Driver.GetDisplayDriverVersion());
    // The type comes from the digits after the dash in the image name. "-011" is read as decimal
    // 11, and the leading zero does not make it octal 9.
    EXPECT_EQ(11, g_Display.m_Driver.GetType());
    EXPECT_EQ(0, g_Display.IsProVariant());
    EXPECT_EQ(15, doc.m_Config.m_nBitsPerPixel);
}

TEST_F(ConfigReaderTest, TimeElementSetsTheClock)
{
    ASSERT_EQ(1, ReadChildren("<TIME dst=\"1\" zn=\"-300\" std=\"Eastern\" clk=\"5\"/>"));
    const CClock& clock = g_Peripheral.m_Clock;
    EXPECT_TRUE(clock.IsDaylightSavingsEnabled());
    EXPECT_EQ(-300, clock.GetTimeZoneOffset());
    EXPECT_STREQ("Eastern", clock.GetZoneName());
    EXPECT_EQ(CClock::kSourceSntp, clock.GetClockSource());
    // Every attribute here is too large or too long. The offset stops at 32767, where wrapping to
    // 16 bits would give -31073. The clock source 300 is first limited to 255, and since that
    // names no source, the RTC is chosen instead of keeping SNTP from the read before. The zone
    // name is cut so that its terminator still fits.
    ASSERT_EQ(1, ReadChildren("<TIME dst=\"0\" zn=\"99999\" clk=\"300\" std=\"" + std::string(200, 'z') + "\"/>"));
    EXPECT_FALSE(clock.IsDaylightSavingsEnabled());
    EXPECT_EQ(32767, clock.GetTimeZoneOffset());
    EXPECT_EQ(CClock::kSourceRtc, clock.GetClockSource());   // 255 is no source
    EXPECT_EQ(std::string(CClock::kZoneNameSize - 1, 'z'), clock.GetZoneName());
}

TEST_F(ConfigReaderTest, NtpElementSetsTheSntpClient)
{
    // The interval is counted in passes, 120 to one unit of freq, so 10 gives 1200. Zero, negative
    // numbers and text are raised to one unit, because an interval of 0 would leave no pause
    // between polls. The upper limit is 44000 units, or 5280000 passes, and 44001 ends there too.
    struct Case { const char* freq; uint32_t passes; };
    const Case kCases[] = {
        {"0", 120}, {"1", 120}, {"10", 1200}, {"44000", 5280000}, {"44001", 5280000}, {"-4", 120}, {"abc", 120},
    };
    const CSNTP_Client& client = g_Peripheral.m_Clock.m_SntpClient;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.freq);
        ASSERT_EQ(1, ReadChildren(std::string("<NTP freq=\"") + c.freq + "\"/>"));
        EXPECT_EQ(c.passes, client.GetPollInterval());
    }
    ASSERT_EQ(1, ReadChildren("<NTP pri=\"time.example.org\" sec=\"" + std::string(50, 's') + "\" client=\"OFF\"/>"));
    EXPECT_STREQ("time.example.org", client.GetServerName(0));
    // A server name holds 39 characters, and the rest of a longer one is dropped without refusing
    // the element.
    EXPECT_EQ(std::string(39, 's'), client.GetServerName(1));
    EXPECT_FALSE(client.IsEnabled());
    // Only the upper-case OFF stops the client. Another text such as "off" switches it on, so here
    // it undoes the OFF of the element read just before.
    ASSERT_EQ(1, ReadChildren("<NTP client=\"off\"/>"));
    EXPECT_TRUE(client.IsEnabled());
}

TEST_F(ConfigReaderTest, NetworkVariablesMustBeDottedQuads)
{
    // The check has to see the text after the XML parser has turned &#10; and &#13; into real
    // characters. The start-up script writes these variables as lines of "set NAME value", so a
    // line end inside a value would begin a command of its own. A value with a bad part is dropped
    // whole and not shortened to its valid beginning.
    struct Case { const char* name; const char* ip; const char* expected; };
    const Case kCases[] = {
        {"an address", "10.0.0.9", "10.0.0.9"},
        {"a line end adds no script command", "10.0.0.9&#10;set ETHERADD 00:00:00:00:00:00", "(unset)"},
        {"a carriage return", "10.0.0.9&#13;", "(unset)"},
        {"an octet above 255", "10.0.0.256", "(unset)"},
        {"three octets", "10.0.0", "(unset)"},
        {"text", "localhost", "(unset)"},
        {"empty", "", "(unset)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MonEnvClear();
        // The same text goes into ip, msk and gtw, so a check missing for one of the three
        // variables would show up.
        ASSERT_EQ(1, ReadChildren(std::string("<ADDR ip=\"") + c.ip + "\" msk=\"" + c.ip + "\" gtw=\"" + c.ip + "\"/>"));
        EXPECT_EQ(c.expected, Env("IPADD"));
        EXPECT_EQ(c.expected, Env("NETMASK"));
        EXPECT_EQ(c.expected, Env("GIPADD"));
        // ETHERADD is the name used by the row with the line end, so it must stay unset whatever
        // the other three do.
        EXPECT_EQ("(unset)", Env("ETHERADD"));
    }
}

TEST_F(ConfigReaderTest, AddressElementSetsAddressesAndServices)
{
    // Software addresses run from 0 to 253. Stored in a byte, 257 would become 1 and -1 would
    // become 255, so the range has to be checked on the full number. Zero is a valid address and
    // not a refusal.
    struct Case { const char* sw; uint8_t address; };
    const Case kCases[] = {
        {"12", 12}, {"253", 253}, {"254", 12}, {"255", 12}, {"257", 12}, {"-1", 12}, {"0", 0},
    };
    (void)g_Peripheral.m_Address.SetSoftwareAddress(12);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sw);
        // Rows that expect 12 are refusals, and they need 12 in place beforehand. Without this,
        // the row "254" would still show the 253 accepted just before it.
        if (c.address == 12)
            (void)g_Peripheral.m_Address.SetSoftwareAddress(12);
        ASSERT_EQ(1, ReadChildren(std::string("<ADDR sw=\"") + c.sw + "\"/>"));
        EXPECT_EQ(c.address, g_Peripheral.m_Address.GetSoftwareAddress());
    }
    ASSERT_EQ(1, ReadChildren("<ADDR ertd=\"7\" ping=\"OFF\" http=\"OFF\" dhcp=\"kort000001\" timeout=\"20\"/>"));
    EXPECT_EQ(7, g_Peripheral.m_Address.GetErtdAddress());
    EXPECT_FALSE(g_Enet.GetPingAnswering());
    EXPECT_FALSE(g_Enet.GetWebServer());
    EXPECT_STREQ("kort000001", g_Enet.GetHostName());
    EXPECT_EQ(kDefaultTcpTimeout, tcp_timeout);   // 20 s is too short
    // Only OFF switches ping and the web server off; another text, even an empty one, switches
    // them on. The time limit is taken from 21 seconds upwards and stored in hundredths of a
    // second, so 21 becomes 2100.
    ASSERT_EQ(1, ReadChildren("<ADDR ping=\"yes\" http=\"\" timeout=\"21\"/>"));
    EXPECT_TRUE(g_Enet.GetPingAnswering());
    EXPECT_TRUE(g_Enet.GetWebServer());
    EXPECT_EQ(2100u, tcp_timeout);
}

TEST_F(ConfigReaderTest, EthernetSpeedAndDuplex)
{
    // The rows run in sequence because an unknown text must keep the setting before it. "1000"
    // leaves the speed at automatic, and the lower-case "half" leaves full duplex in force, so
    // case matters. In the fifth row the trailing space stops "100 " from counting as 100.
    struct Case { const char* spd; const char* dplx; uint32_t speed, duplex; };
    const Case kCases[] = {   // each row starts from the one before
        {"10", "HALF", CJ4Enet::kLinkSpeed10, CJ4Enet::kDuplexHalf},
        {"100", "FULL", CJ4Enet::kLinkSpeed100, CJ4Enet::kDuplexFull},
        {"AUTO", "AUTO", CJ4Enet::kLinkCodeAuto, CJ4Enet::kDuplexFull},     // AUTO duplex leaves it
        {"1000", "half", CJ4Enet::kLinkCodeAuto, CJ4Enet::kDuplexFull},     // neither is known: unchanged
        {"100 ", "FULLX", CJ4Enet::kLinkCodeAuto, CJ4Enet::kDuplexFull},    // speeds compare exactly, duplex by beginning
        {"AUTOMATIC", "HALF", CJ4Enet::kLinkCodeAuto, CJ4Enet::kDuplexHalf},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.spd) + "/" + c.dplx);
        ASSERT_EQ(1, ReadChildren(std::string("<ENET spd=\"") + c.spd + "\" dplx=\"" + c.dplx + "\"/>"));
        EXPECT_EQ(c.speed, g_Enet.GetLinkSpeed());
        EXPECT_EQ(c.duplex, g_Enet.GetLinkDuplex());
    }
}

TEST_F(ConfigReaderTest, SecurityLoginSwitchesOnlyOnOnOrOff)
{
    // The login state carries on from row to row, which is how the unknown texts are tested. After
    // ON, "on" and "yes" leave the login on; after OFF, "OF" and the empty text leave it off. A
    // fresh state for each row would hide the difference between ignoring a text and switching.
    struct Case { const char* auth; uint8_t on; };
    const Case kCases[] = {
        {"ON", 1}, {"ONN", 1}, {"on", 1}, {"OFF", 0}, {"OF", 0}, {"", 0}, {"ON", 1}, {"yes", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.auth);
        ASSERT_EQ(1, ReadChildren(std::string("<SCRTY auth=\"") + c.auth + "\"/>"));
        EXPECT_EQ(c.on != 0, g_Enet.GetAuthentication());
    }
    ASSERT_EQ(1, ReadChildren("<SCRTY user=\"tech\" pswrd=\"s3cr&amp;t\"/>"));
    EXPECT_STREQ("tech", g_Enet.GetWebUser());
    // The password is stored with its entity decoded. The log search after it uses the decoded
    // form as well, since that is the text the program works with.
    EXPECT_STREQ("s3cr&t", g_Enet.GetWebPassword());
    EXPECT_EQ(0, CountLogEntries(-1, "s3cr&t"));   // never logged
}

TEST_F(ConfigReaderTest, DynamicDnsAndDnsServers)
{
    // The account is put together from two DYNDNS elements, so the second one, with only a
    // password, must not clear the host and user. An empty secondary DNS address is not counted,
    // which leaves a count of 1.
    ASSERT_EQ(1, ReadChildren("<DYNDNS host=\"sign.example.org\" user=\"u\" router=\"ON\"/><DYNDNS pswrd=\"p\"/>"
                              "<DNS pri=\"10.0.0.1\" sec=\"\"/>"));
    EXPECT_STREQ("sign.example.org", g_Enet.GetDynDnsHost());
    EXPECT_STREQ("u", g_Enet.GetDynDnsUser());
    EXPECT_STREQ("p", g_Enet.GetDynDnsPassword());
    EXPECT_TRUE(g_Enet.HasDynDnsAccount());
    EXPECT_EQ(1, g_Enet.GetRouterMode());
    uint8_t nCount = 0;
    EXPECT_STREQ("10.0.0.1", g_Enet.GetDnsAddress(&nCount, 0));
    EXPECT_EQ(1, nCount);
    ASSERT_EQ(1, ReadChildren("<DYNDNS router=\"OFF\"/><DNS sec=\"10.0.0.2\" pri=\"bad\"/>"));
    EXPECT_EQ(0, g_Enet.GetRouterMode());
    EXPECT_STREQ("10.0.0.1", g_Enet.GetDnsAddress(&nCount, 0));
    EXPECT_STREQ("10.0.0.2", g_Enet.GetDnsAddress(&nCount, 1));
    EXPECT_EQ(2, nCount);
}

TEST_F(ConfigReaderTest, OutputMasksAreReadWithinTheValue)
{
    // Digits are taken in pairs from the left, and a single last digit makes a byte of its own:
    // 0x123 gives 0x12 and 0x03, not 0x01 and 0x23. Reading stops at the first character that is
    // no hexadecimal digit, at the end of the text, or when five bytes are full.
    struct Case { const char* mask; uint8_t bytes[5]; };
    const Case kCases[] = {
        {"0x0102030405", {1, 2, 3, 4, 5}},
        {"0x123", {0x12, 0x03, 0, 0, 0}},
        {"0xFFFFFFFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"0xab", {0xAB, 0, 0, 0, 0}},
        {"0x", {0, 0, 0, 0, 0}},
        {"0x1G", {1, 0, 0, 0, 0}},
        {"12", {0, 0, 0, 0, 0}},   // without 0x the mask stays as constructed
    };
    // Each row uses a new port number, so that its mask starts from a newly built entry. With one
    // shared port, the row without 0x would show the mask left by "0x1G".
    uint8_t nPort = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mask);
        ASSERT_EQ(1, ReadChildren("<OUT port=\"" + std::to_string(nPort) + "\" id=\"0x42601\" mask=\"" + c.mask + "\"/>"));
        const CIOManager& outputs = g_Peripheral.m_IOManager;
        const CIOPort* pPort = nullptr;
        // The entry is looked up by its port number, so the check does not depend on where the
        // table puts it.
        for (uint32_t i = 0; i < outputs.GetCount(); ++i)
            if (outputs.GetEntry(i)->m_nPort == nPort)
                pPort = outputs.GetEntry(i);
        ASSERT_NE(nullptr, pPort);
        EXPECT_EQ(0x42601u, pPort->m_nCanId);
        for (int b = 0; b < CIOPort::kMaskBytes; ++b)
            EXPECT_EQ(c.bytes[b], pPort->m_aMask[b]) << "byte " << b;
        ++nPort;
    }
}

TEST_F(ConfigReaderTest, LegibilityLimitsThatWouldBlankForGoodAreRefused)
{
    // The percentage rule cannot be switched off again from the file: a refused value shows as
    // the percentage of the row before staying in force.
    struct Case { const char* lperc; uint8_t percent; };
    // The low values are placed to tell a limit from a refusal. "256" follows a percentage of 1
    // and gives 100, so it was limited and neither refused nor wrapped to 0. "abc" stays at 1 and
    // "-5" stays at 100, which shows both were ignored.
    const Case kCases[] = {
        {"50", 50}, {"150", 100}, {"0", 100}, {"1", 1}, {"abc", 1}, {"256", 100}, {"-5", 100}, {"100", 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lperc);
        ASSERT_EQ(1, ReadChildren(std::string("<LEGIBILITY lperc=\"") + c.lperc + "\"/>"));
        EXPECT_EQ(c.percent, g_ScheduleManager.GetLegibilityPercentage());
        EXPECT_TRUE(g_ScheduleManager.IsLegibilityEnabled());
    }
    ASSERT_EQ(1, ReadChildren("<LEGIBILITY lblank=\"70000\"/>"));
    EXPECT_EQ(65535, g_ConfigSettings.m_nLegibilityPixels);
    EXPECT_EQ(1, g_ConfigSettings.m_bLegibilityPixelsEnabled);
    // The pixel rule was switched on by the element before. It must be off again here, or the flag
    // would still read 1 and say nothing about lblank="0".
    g_ConfigSettings = CConfigSettings();
    ASSERT_EQ(1, ReadChildren("<LEGIBILITY lblank=\"0\"/>"));
    EXPECT_EQ(0, g_ConfigSettings.m_bLegibilityPixelsEnabled);
}

TEST_F(ConfigReaderTest, CommLossLimitsAreClampedAndZeroIsOff)
{
    // Minutes are stored as passes, 120 to a minute. 546 minutes give 65520 and still fit, while
    // 547 would give 65640 and are cut to 65534. Zero, a negative number and text switch the limit
    // off and do not give a limit of no time, which would act at once.
    struct Case { const char* minutes; uint16_t passes; };
    const Case kCases[] = {
        {"10", 1200}, {"1", 120}, {"546", 65520}, {"547", 65534}, {"100000", 65534},
        {"0", kCommLossOff}, {"-3", kCommLossOff}, {"abc", kCommLossOff},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.minutes);
        ASSERT_EQ(1, ReadChildren(std::string("<COMMLOSS bmin=\"") + c.minutes + "\" rmin=\"" + c.minutes + "\"/>"));
        EXPECT_EQ(c.passes, g_ScheduleManager.GetCommLossBlankLimit());
        EXPECT_EQ(c.passes, g_ScheduleManager.GetCommLossResetLimit());
    }
    // Each limit alone leaves the other.
    ASSERT_EQ(1, ReadChildren("<COMMLOSS rmin=\"2\"/><COMMLOSS bmin=\"1\"/>"));
    EXPECT_EQ(120, g_ScheduleManager.GetCommLossBlankLimit());
    EXPECT_EQ(240, g_ScheduleManager.GetCommLossResetLimit());
}

TEST_F(ConfigReaderTest, SupplyTolerancesAndAutoReset)
{
    // The voltages are kept in tenths, so 6.5 becomes 65 and 4.0 becomes 40. The second PMB names
    // only the face count and must leave the three tolerances of the first one standing.
    ASSERT_EQ(1, ReadChildren("<PMB ptol=\"40\" vhigh=\"6.5\" vlow=\"4.0\"/><PMB face=\"2\"/>"));
    const CDiagnostics& diag = g_Peripheral.m_Diagnostics;
    EXPECT_EQ(40, diag.GetTolerance().m_nPixelTolerance);
    EXPECT_EQ(65, diag.GetTolerance().m_nVoltsHigh);
    EXPECT_EQ(40, diag.GetTolerance().m_nVoltsLow);
    EXPECT_EQ(2, diag.m_nFaces);

    // Each row starts from the display as constructed (-1: not given; period -1: no restart).
    struct Case { const char* element; int month, day, year, hour, minute; int32_t days; };
    // Dates are stored the way struct tm holds them, with months from 0 and years from 1900:
    // 3/15/24 becomes 2, 15 and 124. A date of "12" alone is filled up with day 1 and year 01,
    // giving 11, 1 and 101, but a missing minute stays -1. The period 3000000000 does not fit in
    // 32 signed bits and is refused.
    const Case kCases[] = {
        {"<AUTORESET startdate=\"3/15/24\" resettime=\"2:30\" frequencydays=\"7\"/>", 2, 15, 124, 2, 30, 7},
        {"<AUTORESET startdate=\"0/32/100\" resettime=\"24:60\" frequencydays=\"0\"/>", -1, -1, -1, -1, -1, -1},
        {"<AUTORESET startdate=\"12\" resettime=\"23\"/>", 11, 1, 101, 23, -1, -1},
        {"<AUTORESET frequencydays=\"3000000000\"/>", -1, -1, -1, -1, -1, -1},
        {"<AUTORESET/>", -1, -1, -1, -1, -1, -1},
        // A second element changes only what it names.
        {"<AUTORESET startdate=\"3/15/24\" frequencydays=\"7\"/><AUTORESET resettime=\"4:05\"/>", 2, 15, 124, 4, 5, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.element);
        // Elements change only the parts they name, so without this the values of an earlier row
        // would show through where -1 is expected.
        g_Display.SetAutoReset(kNoAutoReset, -1);
        ASSERT_EQ(1, ReadChildren(c.element));
        const MonTm& start = g_Display.GetAutoResetTime();
        EXPECT_EQ(c.month, start.tm_mon);
        EXPECT_EQ(c.day, start.tm_mday);
        EXPECT_EQ(c.year, start.tm_year);
        EXPECT_EQ(c.hour, start.tm_hour);
        EXPECT_EQ(c.minute, start.tm_min);
        EXPECT_EQ(c.days, g_Display.GetAutoResetPeriod());
    }
}

TEST_F(ConfigReaderTest, SectionsAndDiagnosticSurfaces)
{
    ASSERT_EQ(1, ReadConfig("<CFG mod=\"8x8\"><STYPE ct=\"MONO16\" w=\"96\" h=\"16\" x=\"0\" y=\"16\" pp=\"2\"/>"
                            "<STYPE ct=\"RGB16M\"/><STYPE ct=\"RGB8\"/>"
                            "<DIAG face=\"1\" type=\"2\" fdescr=\"front\" tdescr=\"pixels\"/><DIAG face=\"0\" type=\"1\"/></CFG>"));
    const CStypeManager& sections = g_Display.m_StypeManager;
    ASSERT_EQ(2u, sections.GetCount());   // a third is refused
    EXPECT_EQ(96, sections.GetEntry(0)->m_nWidth);
    EXPECT_EQ(16, sections.GetEntry(0)->m_nHeight);
    EXPECT_EQ(16, sections.GetEntry(0)->m_nY);
    EXPECT_EQ(2, sections.GetEntry(0)->m_nPp);
    // The number in the colour keyword counts levels, not bits: 16 levels of MONO16 take 4 bits.
    EXPECT_EQ(4, sections.GetEntry(0)->m_nBitsPerPixel);
    EXPECT_EQ(15, sections.GetEntry(1)->m_nBitsPerPixel);   // RGB16M is no section keyword
    const CModule_Diag& diag = g_Display.m_ModuleDiag;
    EXPECT_EQ(CModule_Diag::kStatusCreated, diag.Status());
    bool bFound = false;
    // The surface is searched by its description because its place in the list is not fixed here.
    // The file counts faces and types from 1 and the object from 0, so face 1 and type 2 are found
    // as 0 and 1.
    for (int i = 0; i < diag.GetSurfaceCount(); ++i)
        if (std::string(diag.GetSurface(i)->m_szFace) == "front")
            bFound = diag.GetSurface(i)->m_nFace == 0 && diag.GetSurface(i)->m_nType == 1;
    EXPECT_TRUE(bFound);
}

}  // namespace

namespace {

// The daylight-saving rule is module state: put back the default (second Sunday of March to the
// first Sunday of November, 02:00) after each case.
class ConfigDstRuleTest : public CConfigTest {
protected:
    void TearDown() override
    {
        // The days 8 and 1 are the earliest dates the wanted Sunday can have: the second Sunday of
        // a month falls on the 8th to the 14th, the first on the 1st to the 7th. In 2024 this
        // gives 10 March. The rule is restored before the base class cleans up.
        ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 2, 0));
        CConfigTest::TearDown();
    }
};

TEST_F(ConfigDstRuleTest, RuleIsSetOnlyWhenComplete)
{
    // 15 March 2024 (a Friday) at noon is in DST under the default rule, not under the April rule.
    struct Case { const char* name; const char* time; int dstOn15March; };
    const Case kCases[] = {
        {"an April rule", "sdt_dst=\"4/1/2024 2:00:00\" sday_dst=\"sunday\" edt_dst=\"10/1/2024 2:00:00\" eday_dst=\"sunday\"", 0},
        {"a capitalised weekday leaves it -1: refused", "sdt_dst=\"4/1/2024 2:00:00\" sday_dst=\"Sunday\" "
         "edt_dst=\"10/1/2024 2:00:00\" eday_dst=\"sunday\"", 1},
        {"no end time: refused", "sdt_dst=\"4/1/2024 2:00:00\" sday_dst=\"sunday\" eday_dst=\"sunday\"", 1},
        {"no start time: nothing set", "edt_dst=\"10/1/2024 2:00:00\" eday_dst=\"sunday\"", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The default goes back before each row, since the April rule accepted in the first row
        // would otherwise stay in force and the refused rows would read 0 instead of 1.
        ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 2, 0));
        ASSERT_EQ(1, ReadChildren(std::string("<TIME ") + c.time + "/>"));
        // The last two arguments are the weekday, 5 for Friday, and the hour. Under the April rule
        // the change comes on Sunday 7 April, so 15 March is still standard time.
        EXPECT_EQ(c.dstOn15March, isDST(2024, 3, 15, 5, 12));
    }
}

}  // namespace
