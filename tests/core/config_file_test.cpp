// core/ConfigFile.cpp and core/Config.cpp: the factory CONFIG.XML byte for byte, its parse-back,
// the geometry attributes of CFG (type text, mod, ds, gamma) and the colour keywords.
#include <gtest/gtest.h>

#include <string>

#include "core/ConfigFile.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// The factory file as the format gives it: nine lines, CR LF after all but the last, two spaces
// before protocol in the network PORT lines and before clk.
const std::string kFactoryConfig = std::string() +
    "<CFG type=\"64x256RGB32K.NIM.J4\" ds=\"\" to=\"0\" tph=\"65\" tpl=\"55\" logmax=\"100000\" gamma=\"2.20\" "
    "mid=\"QN40112.RBF-011\">\r\n" +
    "<ADDR sw=\"\" ertd=\"1\" ip=\"172.16.192.25\" msk=\"255.255.0.0\"/>\r\n" +
    "<PORT type=\"DIRECT\" num=\"1\" protocol=\"Z40\" baud=\"19200\"/>\r\n" +
    "<PORT type=\"DIRECT\" num=\"2\" protocol=\"RTD\" baud=\"19200\"/>\r\n" +
    "<PORT type=\"TCPIP\" num=\"3001\"  protocol=\"Z40\"/>\r\n" +
    "<PORT type=\"UDPIP\" num=\"3002\"  protocol=\"RTD\"/>\r\n" +
    "<TIME dst=\"0\" zn=\"0\"  clk=\"0\"/>\r\n" +
    "<ENET spd=\"AUTO\" dplx=\"AUTO\"/>\r\n" +
    "</CFG>";

class ConfigFileTest : public CStoreTest {};

TEST_F(ConfigFileTest, FactoryFileIsWrittenByteForByteAndProtected)
{
    CConfigFile doc;
    EXPECT_EQ(0, doc.ToFile(nullptr, 0));   // parsed back in state 0: nothing applied
    EXPECT_EQ(kFactoryConfig, FileText("CONFIG.XML"));
    EXPECT_NE(0u, MonTfsStat("CONFIG.XML")->flags & TFS_PROTECT);
    EXPECT_EQ(64u, doc.m_Config.m_nRows);   // the constructor's record, untouched
    EXPECT_EQ(8u, doc.m_Config.m_nBitsPerPixel);
}

TEST_F(ConfigFileTest, MissingFileIsWrittenAndItsDefaultsApplied)
{
    CConfigFile doc;
    EXPECT_EQ(1, doc.FromFile(nullptr));
    EXPECT_EQ(kFactoryConfig, FileText("CONFIG.XML"));
    EXPECT_EQ(1, CountLogEntries(6, "CONFIG.XML"));
    const CConfig& cfg = doc.m_Config;
    EXPECT_EQ(64u, cfg.m_nRows);
    EXPECT_EQ(256u, cfg.m_nColumns);
    EXPECT_EQ(kColourKindRgb, cfg.m_nColourKind);
    EXPECT_EQ(15u, cfg.m_nBitsPerPixel);
    EXPECT_STREQ("", cfg.m_szDescription);
    EXPECT_EQ(220u, cfg.m_nGamma);
    EXPECT_EQ(16u, cfg.m_nModuleRows);
    EXPECT_EQ(16u, cfg.m_nModuleColumns);
}

// A file that fails part way keeps what was met before the error; the factory file is then parsed
// in the state the failure left, so after the CFG start tag its CFG attributes are not applied.
TEST_F(ConfigFileTest, FailedParseKeepsWhatWasMetAndRewritesTheFactoryFile)
{
    struct Case { const char* name; const char* text; uint32_t rows; uint8_t bpp; };
    const Case kCases[] = {
        {"fails inside the CFG start tag", "<CFG type=\"32x64MONO1.NP.J4\"", 64, 15},
        {"fails after the CFG start tag", "<CFG type=\"32x64MONO1.NP.J4\"><ADDR", 32, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PutFile("CONFIG.XML", c.text, "p");
        CConfigFile doc;
        EXPECT_EQ(0, doc.FromFile(nullptr));
        EXPECT_EQ(kFactoryConfig, FileText("CONFIG.XML"));
        EXPECT_EQ(c.rows, doc.m_Config.m_nRows);
        EXPECT_EQ(c.bpp, doc.m_Config.m_nBitsPerPixel);
    }
    EXPECT_EQ(2, CountLogEntries(3, "CONFIG.XML"));
}

TEST_F(ConfigFileTest, GeometryAttributesOfCfg)
{
    struct Case {
        const char* name; const char* file;
        uint32_t rows, columns; uint8_t kind, bpp; const char* description; uint16_t gamma;
        uint32_t moduleRows, moduleColumns;
    };
    const Case kCases[] = {
        {"type, mod, ds and gamma", "<CFG type=\"32x160RGB32K.NIM.J4\" mod=\"8x32\" ds=\"Front\" gamma=\"2.05\"/>",
         32, 160, 7, 15, "Front", 205, 8, 32},
        {"m acts as mod, d as ds", "<CFG m=\"4X8\" d=\"short\"/>", 64, 256, 7, 8, "short", 220, 4, 8},
        {"mode is not mod", "<CFG mode=\"1x2\"/>", 64, 256, 7, 8, "", 220, 16, 16},
        {"an empty mod is ignored, an empty ds clears", "<CFG mod=\"\" ds=\"\"/>", 64, 256, 7, 8, "", 220, 16, 16},
        {"gamma with one decimal is a decimal fraction", "<CFG gamma=\"2.2\"/>", 64, 256, 7, 8, "", 220, 16, 16},
        {"the first matching name wins: typex is type", "<CFG typex=\"16X96RGB8.NIM.J4\"/>", 16, 96, 7, 3, "", 220, 16, 16},
        {"escaped description", "<CFG ds=\"A&amp;B &lt;1&gt; &quot;q&quot; caf&#xE9;\"/>", 64, 256, 7, 8,
         "A&B <1> \"q\" caf\xE9", 220, 16, 16},
        {"root CFG2 is CFG", "<CFG2 type=\"16X96RGB8.NIM.J4\"></CFG2>", 16, 96, 7, 3, "", 220, 16, 16},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PutFile("CONFIG.XML", c.file, "p");
        CConfigFile doc;
        EXPECT_EQ(1, doc.FromFile(nullptr));
        const CConfig& cfg = doc.m_Config;
        EXPECT_EQ(c.rows, cfg.m_nRows);
        EXPECT_EQ(c.columns, cfg.m_nColumns);
        EXPECT_EQ(c.kind, cfg.m_nColourKind);
        EXPECT_EQ(c.bpp, cfg.m_nBitsPerPixel);
        EXPECT_STREQ(c.description, cfg.m_szDescription);
        EXPECT_EQ(c.gamma, cfg.m_nGamma);
        EXPECT_EQ(c.moduleRows, cfg.m_nModuleRows);
        EXPECT_EQ(c.moduleColumns, cfg.m_nModuleColumns);
    }
}

TEST_F(ConfigFileTest, DescriptionIsCutTo110Characters)
{
    PutFile("CONFIG.XML", "<CFG ds=\"" + std::string(150, 'd') + "\"/>", "p");
    CConfigFile doc;
    EXPECT_EQ(1, doc.FromFile(nullptr));
    EXPECT_EQ(std::string(110, 'd'), doc.m_Config.m_szDescription);
}

// The reader's record is kept: a CFG without attributes leaves what the previous file gave.
TEST_F(ConfigFileTest, CfgWithoutAttributesKeepsThePreviousRecord)
{
    CConfigFile doc;
    PutFile("CONFIG.XML", "<CFG type=\"32x64MONO1.NIM.J4\" ds=\"one\"/>", "p");
    EXPECT_EQ(1, doc.FromFile(nullptr));
    doc.m_Config = CConfig();
    PutFile("CONFIG.XML", "<CFG/>", "p");
    EXPECT_EQ(1, doc.FromFile(nullptr));
    EXPECT_EQ(32u, doc.m_Config.m_nRows);
    EXPECT_EQ(1u, doc.m_Config.m_nBitsPerPixel);
    EXPECT_STREQ("one", doc.m_Config.m_szDescription);
}

// Unknown and repeated child elements, and any child's attributes, leave the geometry alone.
TEST_F(ConfigFileTest, ChildElementsDoNotTouchTheGeometry)
{
    PutFile("CONFIG.XML",
            "<CFG type=\"16X96RGB8.NIM.J4\"><PORT type=\"TCPIP\"/><PORT2/><UNKNOWN type=\"1x1\"/>"
            "<CFG type=\"1x1MONO1\"/></CFG>", "p");
    CConfigFile doc;
    EXPECT_EQ(1, doc.FromFile(nullptr));
    EXPECT_EQ(16u, doc.m_Config.m_nRows);
    EXPECT_EQ(96u, doc.m_Config.m_nColumns);
}

TEST(TypeText, RowsColumnsColourAndFamily)
{
    struct Case { const char* text; uint32_t rows, columns; uint8_t kind, bpp; int pro; bool bAuto; };
    const Case kCases[] = {
        {"64x256RGB32K.NIM.J4", 64, 256, 7, 15, 0, false},
        {"128x64MONO64.NP", 128, 64, 1, 6, 1, false},
        {"16X96RGB8.NIM.J4", 16, 96, 7, 3, 0, false},
        {"32x128MONO16.NIM.J4", 32, 128, 1, 4, 0, false},
        {"32x128MONO1.NIM.J4", 32, 128, 1, 1, 0, false},
        {"16x64TRI16.NIM", 16, 64, 3, 2, 0, false},
        {"8x8RGB16M.NP", 8, 8, 7, 24, 1, false},
        // An unknown keyword: RGB at 16 bits, and the family is looked for right after the columns.
        {"32x64NP", 32, 64, 7, 16, 1, false},
        {"32x64XYZ.NIM", 32, 64, 7, 16, -1, false},
        // AUTO leaves kind and depth to the board's hardware code.
        {"8x8AUTO.NIM", 8, 8, 7, 8, 0, true},
        // No x among the first five characters: columns from the sixth character on.
        {"1234567890RGB8.NP", 1234567890, 67890, 7, 3, 1, false},
        // Short and empty texts are read without running past their end.
        {"64x256RGB32K", 64, 256, 7, 15, -1, false},
        {"64256", 64256, 0, 7, 8, -1, false},
        {"", 0, 0, 7, 8, -1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        CConfig cfg;
        const TypeTextResult result = ReadTypeText(c.text, cfg);
        EXPECT_EQ(c.rows, cfg.m_nRows);
        EXPECT_EQ(c.columns, cfg.m_nColumns);
        EXPECT_EQ(c.kind, cfg.m_nColourKind);
        EXPECT_EQ(c.bpp, cfg.m_nBitsPerPixel);
        EXPECT_EQ(c.pro, result.m_nProVariant);
        EXPECT_EQ(c.bAuto, result.m_bAuto);
    }
}

TEST(ColourKeywords, SectionVocabularyLacksRgb16mAndAuto)
{
    struct Case { const char* text; bool section; const char* found; };
    const Case kCases[] = {
        {"MONO16", true, "MONO16"}, {"MONO1", true, "MONO1"}, {"RGB256x", false, "RGB256"},
        {"RGB16M", false, "RGB16M"}, {"RGB16M", true, nullptr}, {"AUTO", true, nullptr},
        {"AUTO", false, "AUTO"}, {"rgb8", false, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + (c.section ? " in a section" : " in the type"));
        const ColourKeyword* pKeyword = FindColourKeyword(c.text, c.section);
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, pKeyword);
        } else {
            ASSERT_NE(nullptr, pKeyword);
            EXPECT_STREQ(c.found, pKeyword->m_pName);
        }
    }
}

}  // namespace
