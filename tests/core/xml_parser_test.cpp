// core/J4XMLParser.cpp and core/Expat.cpp: reading a file through the parse buffer and recovering
// missing, unparsable, over-long and wrong-root files per document type; the escaping of every
// writer and the value conversions of every reader; FileExists and ahextoi.
#include <gtest/gtest.h>

#include <expat.h>

#include <memory>
#include <string>

#include "core/ConfigFile.h"
#include "core/J4XMLParser.h"
#include "core/PlaylistManager.h"
#include "core/filebuffers.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

class XmlParserTest : public CStoreTest {};

// A schedule document as the framework sees it: no default file, nothing it may recreate.
class CScheduleDoc : public CJ4XMLParser {
public:
    CScheduleDoc() : CJ4XMLParser(true) {}
    // DefaultXmlFileName gives null for this type, so FromFile has no name to fall back on when it
    // receives none.
    XmlFileType GetFileType(void) const override { return kXmlSchedule; }
};

// A document whose writer stores an unparsable SYSTEM.XML and parses it back, as the factory
// configuration's writer parses back what it wrote.
class CBadWriterDoc : public CJ4XMLParser {
public:
    CBadWriterDoc() : CJ4XMLParser(true) {}
    // This type maps to SYSTEM.XML, which lets the test call FromFile(nullptr) and still reach the
    // file it stored.
    XmlFileType GetFileType(void) const override { return kXmlSystem; }
    int m_nWrites = 0;

protected:
    // Stores the broken text under the given name and parses it straight back, so it returns the
    // result of a parse that fails. Without a guard in the recovery, parsing and writing would
    // call each other without end.
    int WriteDocument(const char* pName, uint32_t) override
    {
        ++m_nWrites;
        static const char kBad[] = "<SYS";
        (void)mon_tfsadd(pName, nullptr, "", reinterpret_cast<const uint8_t*>(kBad), int(sizeof kBad - 1));
        return ParseFile(pName);
    }
};

const std::string kFactoryPrefix = "<CFG type=\"64x256RGB32K.NIM.J4\"";
const std::string kEmptyPlaylist = "<PL>\r\n</PL>";

std::unique_ptr<CJ4XMLParser> MakeDocument(XmlFileType eType)
{
    // Types other than kXmlConfig get a playlist, so a table row for another document needs its
    // own branch here.
    if (eType == kXmlConfig)
        return std::make_unique<CConfigFile>();
    return std::make_unique<CPlaylistManager>();
}

// What FromFile does with a missing, unreadable or foreign file, for the two documents that
// start-up reads and recreates.
TEST_F(XmlParserTest, MissingUnparsableAndWrongRootFiles)
{
    enum EAfter { kUnchanged, kAbsent, kDefaults };
    struct Case {
        const char* name; XmlFileType type; const char* file; bool present; std::string text;
        // A negative loggedCode means the log must stay empty. Otherwise the rows expect 6 for an
        // absent file and 3 for one that does not parse.
        int fromFile; int loggedCode; EAfter after;
    };
    // Well-formed text, 4 + 5 = 9 bytes longer than kBuffer2Size, so its size is the one reason
    // for it to fail.
    const std::string sOverLong = "<PL>" + std::string(kBuffer2Size, ' ') + "</PL>";
    // A missing configuration returns 1 but a missing playlist 0, although both files are then
    // created. The Latin-1 row fails because text without an encoding declaration is read as
    // UTF-8, where a lone 0xE9 is invalid. The ELF literal is split in two because E is a
    // hexadecimal digit and would otherwise join the escape before it.
    const Case kCases[] = {
        {"config missing", kXmlConfig, nullptr, false, "", 1, 6, kDefaults},
        {"config not well formed", kXmlConfig, nullptr, true, "<CFG type=\"1x1\"", 0, 3, kDefaults},
        {"config wrong root", kXmlConfig, nullptr, true, "<SYS/>", 0, -1, kUnchanged},
        {"config refers to an external DTD", kXmlConfig, nullptr, true,
         "<!DOCTYPE CFG SYSTEM \"cfg.dtd\"><CFG/>", 0, 3, kDefaults},
        {"config with a Latin-1 byte", kXmlConfig, nullptr, true, "<CFG ds=\"caf\xE9\"/>", 0, 3, kDefaults},
        {"config empty", kXmlConfig, nullptr, true, "", 0, 3, kDefaults},
        {"playlist missing", kXmlPlaylist, nullptr, false, "", 0, 6, kDefaults},
        {"playlist truncated", kXmlPlaylist, nullptr, true, "<PL>\r\n<ENT name=\"A", 0, 3, kDefaults},
        {"playlist wrong root", kXmlPlaylist, nullptr, true, "<CFG/>", 0, -1, kUnchanged},
        {"playlist larger than the parse buffer", kXmlPlaylist, nullptr, true, sOverLong, 0, 3, kDefaults},
        {"playlist complete", kXmlPlaylist, nullptr, true, kEmptyPlaylist, 1, -1, kUnchanged},
        // A file that is not the document's own is reported but never created or replaced.
        {"foreign name missing", kXmlPlaylist, "OTHER.XML", false, "", 0, 6, kAbsent},
        {"foreign name unparsable", kXmlPlaylist, "QN40110.EXE", true, "\x7F" "ELF binary", 0, 3, kUnchanged},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CJ4XMLParser> pDoc = MakeDocument(c.type);
        // FromFile below still receives c.file, null included, so the choice of the default name
        // is tested too. Removing the file and clearing the log first keeps one row's recovery out
        // of the next row.
        const char* pFile = c.file != nullptr ? c.file : DefaultXmlFileName(c.type);
        (void)MonTfsUnlink(pFile);
        (void)g_Log.ClearLog();
        if (c.present)
            PutFile(pFile, c.text);
        EXPECT_EQ(c.fromFile, pDoc->FromFile(c.file));
        std::vector<CLogLine> lines;
        // The read may fail when no entry is expected, as there may be no log at all; lines must
        // then be empty.
        ASSERT_TRUE(ReadLogEntries(lines) || c.loggedCode < 0);
        if (c.loggedCode < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(2u, lines.size());   // the log's creation line, then the entry
            EXPECT_EQ(c.loggedCode, lines[1].m_nCode);
            EXPECT_EQ(pFile, lines[1].m_sText);
        }
        switch (c.after) {
        case kUnchanged: EXPECT_EQ(c.text, FileText(pFile)); break;
        case kAbsent: EXPECT_FALSE(HasFile(pFile)); break;
        case kDefaults:
            // The configuration is compared over its prefix alone, while npos takes the whole
            // playlist, so there an extra byte fails.
            EXPECT_EQ(c.type == kXmlConfig ? kFactoryPrefix : kEmptyPlaylist,
                      FileText(pFile).substr(0, c.type == kXmlConfig ? kFactoryPrefix.size() : std::string::npos));
            break;
        }
    }
}

TEST_F(XmlParserTest, ScheduleDocumentNeedsANameAndReportsItsParseState)
{
    CScheduleDoc doc;
    EXPECT_EQ(0, doc.FromFile(nullptr));
    EXPECT_EQ(0, doc.FromFile(""));
    EXPECT_EQ("", ReadLogText());   // nothing was read, nothing logged

    // Well-formed XML with a foreign root is logged here with its parse state, whereas the
    // configuration and playlist rows above log nothing for it.
    PutFile("WEEK.J4S", "<OTHER/>");
    EXPECT_EQ(0, doc.FromFile("WEEK.J4S"));
    EXPECT_EQ(1, CountLogEntries(3, "Error Parsing State 4"));

    PutFile("BAD.J4S", "<SCH>");
    EXPECT_EQ(0, doc.FromFile("BAD.J4S"));
    EXPECT_EQ(1, CountLogEntries(3, "BAD.J4S"));
    EXPECT_EQ(1, CountLogEntries(0, "ParseFile Error"));
    EXPECT_EQ("<SCH>", FileText("BAD.J4S"));   // the base knows no schedule writer: kept

    // The same object has failed twice by now, so this also shows that a new FromFile does not
    // inherit the earlier parse state.
    PutFile("GOOD.J4S", "<SCH><ENT/></SCH>");
    EXPECT_EQ(1, doc.FromFile("GOOD.J4S"));
    EXPECT_EQ(kStateComplete, doc.GetParseState());
}

// The rewrite after a failed parse runs once: a writer whose own file does not parse back cannot
// make ParseFile recurse.
TEST_F(XmlParserTest, RecoveryDoesNotRecurse)
{
    PutFile("SYSTEM.XML", "<SYS");
    CBadWriterDoc doc;
    EXPECT_EQ(0, doc.FromFile(nullptr));
    EXPECT_EQ(1, doc.m_nWrites);
    // The stored file and the text the writer parsed back each log one failure, but the second
    // failure starts no further write.
    EXPECT_EQ(2, CountLogEntries(3, "SYSTEM.XML"));
}

TEST(XmlWriter, EscapedValuesParseBackByteForByte)
{
    // XML parsers turn a raw tab or line end inside an attribute into a space, so the writer has
    // to store these as character references for the value to survive.
    struct Case { const char* name; std::string value; std::string readBack; };
    const Case kCases[] = {
        {"plain", "MSG1.J4M", "MSG1.J4M"},
        {"markup characters", "A&B <x> \"q\" 'a'", "A&B <x> \"q\" 'a'"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"Latin-1 bytes", "caf\xE9 \xFF\xFE", "caf\xE9 \xFF\xFE"},
        {"UTF-8 bytes stay bytes", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"other control bytes become '?'", std::string("\x01x\x1F", 3), "?x?"},
        {"DEL is allowed", "a\x7F", "a\x7F"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char aBuffer[256];
        CXmlWriter text(aBuffer, sizeof aBuffer);
        text.Format("<E v=\"");
        text.Escaped(c.value.c_str(), c.value.size());
        text.Format("\"/>");
        ASSERT_FALSE(text.Overflowed());
        for (uint32_t i = 0; i < text.Length(); ++i)
            EXPECT_NE(0xFF, uint8_t(aBuffer[i]));   // no erased byte in written text
        std::string sValue;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &sValue);
        // A lambda without captures converts to the C callback type, so the result travels through
        // the user data. Expat passes attributes as alternating names and values, which puts the
        // value of v at index 1.
        XML_SetStartElementHandler(parser, [](void* pUser, const XML_Char*, const XML_Char** ppAtts) {
            char aField[64];
            CopyXmlText(aField, sizeof aField, ppAtts[1]);
            *static_cast<std::string*>(pUser) = aField;
        });
        EXPECT_EQ(XML_STATUS_OK, XML_Parse(parser, aBuffer, int(text.Length()), 1));
        XML_ParserFree(parser);
        EXPECT_EQ(c.readBack, sValue);
    }
}

TEST(XmlWriter, OverflowDropsTheRestAndIsReported)
{
    char aBuffer[8];
    CXmlWriter text(aBuffer, sizeof aBuffer);
    text.Format("<%s>", "PL");
    EXPECT_FALSE(text.Overflowed());
    text.Escaped("&&", 2);   // 10 bytes escaped: does not fit
    EXPECT_TRUE(text.Overflowed());
    // The buffer holds 4 of 8 bytes, so this byte would fit, yet it is dropped: once text has
    // overflowed, nothing may follow the gap.
    text.Format("x");
    EXPECT_EQ(4u, text.Length());
}

TEST(XmlValues, CopyIsCutAndTerminated)
{
    char aField[6];
    CopyXmlText(aField, sizeof aField, "abcdefgh");
    EXPECT_STREQ("abcde", aField);
    CopyXmlText(aField, sizeof aField, nullptr);
    EXPECT_STREQ("", aField);
    CopyXmlText(aField, sizeof aField, "ab\xC3\xA9");   // U+00E9 becomes one byte
    EXPECT_STREQ("ab\xE9", aField);
}

TEST(XmlValues, DecimalAndHexadecimal)
{
    struct DecCase { const char* text; int64_t value; };
    // Reading skips leading blanks, takes a sign and stops at the first other character. Text
    // without digits gives 0, and a value that is too large is held at INT64_MAX instead of
    // wrapping.
    const DecCase kDecimal[] = {
        {"42", 42}, {"  -12", -12}, {"+7x", 7}, {"abc", 0}, {"", 0}, {nullptr, 0},
        {"-294967296", -294967296}, {"99999999999999999999", INT64_MAX},
    };
    for (const DecCase& c : kDecimal) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(c.value, ReadDecimal(c.text));
    }
    struct HexCase { const char* text; uint32_t value; };
    // The prefix must be a lower-case 0x, while the digits may have either case. Unlike the
    // decimal reader, an overflow keeps the low 32 bits, so 0x100000001 gives 1.
    const HexCase kHex[] = {
        {"0x1F", 31}, {"0x1f", 31}, {"0X1F", 0}, {"1F", 0}, {"0x", 0}, {"0x1g", 1},
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0x100000001", 1}, {"", 0}, {nullptr, 0},
    };
    for (const HexCase& c : kHex) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(c.value, CJ4XMLParser::ahextoi(c.text));
    }
}

TEST(XmlValues, NamesMatchOverTheKnownLength)
{
    static const char* const kNames[] = {"name", "pr", "nrt"};
    EXPECT_TRUE(MatchXmlName("PORT2", "PORT"));
    EXPECT_FALSE(MatchXmlName("POR", "PORT"));
    EXPECT_FALSE(MatchXmlName("port", "PORT"));
    // The length of the known name decides: "prx" matches "pr", but "n" is shorter than "name" and
    // matches nothing.
    EXPECT_EQ(1, FindXmlName("prx", kNames, 3));
    EXPECT_EQ(-1, FindXmlName("n", kNames, 3));
    EXPECT_EQ(0, FindXmlName("names", kNames, 3));
}

TEST_F(XmlParserTest, FileExistsByPrefixAndVolatileFlag)
{
    PutFile("ABC.J4M", "x");
    PutFile("//SD/TEMP.J4M", "x");
    struct Case { const char* name; bool exists; bool isVolatile; };
    // The VOLATILE prefix counts in upper or in lower case but not mixed. A name on //SD/ is
    // volatile too, yet it is still looked up.
    const Case kCases[] = {
        {"ABC.J4M", true, false},
        {"AB", true, false},              // the beginning of a stored name
        {"ABC.J4MX", false, false},
        {"", false, false},               // an empty name names no file
        {nullptr, false, false},
        {"VOLATILE\\NEW.J4M", false, true},   // not looked up
        {"volatile\\x", false, true},
        {"Volatile\\x", false, false},
        {"//SD/TEMP", true, true},
        {"XYZ", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        // Both start as true, so a call that leaves them unset fails the rows that expect false.
        bool bExists = true, bVolatile = true;
        CJ4XMLParser::FileExists(c.name, bExists, bVolatile);
        EXPECT_EQ(c.exists, bExists);
        EXPECT_EQ(c.isVolatile, bVolatile);
    }
}

TEST(XmlFileNames, DefaultNamesByType)
{
    // The type is a plain byte so that the table can also pass 8, a value with no default name.
    struct Case { uint8_t type; const char* name; };
    const Case kCases[] = {
        {kXmlPlaylist, "PLAYLIST.XML"}, {kXmlSchedule, nullptr}, {kXmlLog, "LOG.XML"},
        {kXmlDirectory, "DIRECTORY.XML"}, {kXmlConfig, "CONFIG.XML"}, {kXmlStatus, "STATUS.XML"},
        {kXmlDiagnostics, "DIAGNOSTICS.XML"}, {8, nullptr}, {kXmlSystem, "SYSTEM.XML"},
        {kXmlCurrentConfig, "CONFIG.XML"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.type));
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, DefaultXmlFileName(c.type));
        } else {
            EXPECT_STREQ(c.name, DefaultXmlFileName(c.type));
        }
    }
}

}  // namespace
