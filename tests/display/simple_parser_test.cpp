// display/SimpleParser.cpp: the callback sequence of frames and windows, the attribute rules of
// each element family, state carried from message to message, frame selection, the header walk
// and the preemption threshold around image unpacking. Images themselves: image_cache_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/rtos/tx_host.h"
#include "tests/display/recording_parser.h"

namespace {

// Wraps a body in the message element and ends the file with CR LF. An empty sType leaves the type
// attribute out altogether, so the parser sees a message that names no colour mode, which is a
// different case from one naming an unknown mode. Image elements have to be appended to the
// result, since they follow the closing message tag.
std::string Msg(const std::string& sBody, const std::string& sType = "")
{
    return "<MS" + (sType.empty() ? std::string() : " type=\"" + sType + "\"") + ">" + sBody + "</MS>\r\n";
}

// ---- Callback sequences ----
TEST(SimpleParserCallbacks, EachFixtureGivesItsSequence)
{
    struct Case { const char* name; std::string body; const char* log; };
    // The expected logs read as one token per callback: F and f open and close a frame, W and w a
    // window; m: and b are a run and a line end in the measuring pass, J comes between the passes,
    // d: and B are a run and a break in the drawing pass. The measuring pass also closes the last
    // line, the drawing pass does not: AB, break, C gives two b but one B. A number in angle
    // brackets is a field kind.
    const Case kCases[] = {
        {"two passes per window", "<FR><WD h=\"8\" w=\"32\">AB<BR>C</WD></FR>",
         "F W m:AB b m:C b J d:AB B d:C w f"},
        {"a trailing break renders a space", "<FR><WD h=\"8\" w=\"32\">A<BR></WD></FR>",
         "F W m:A b m:  b J d:A B d:  w f"},
        {"an invalid window is skipped",
         "<FR><WD h=\"0\" w=\"32\">X<BR>Y</WD><WD h=\"8\" w=\"-5\">V</WD><WD h=\"8\" w=\"8\">Z</WD></FR>",
         "F W m:Z b J d:Z w f"},
        {"a self-closed window", "<FR><WD h=\"8\" w=\"8\"/></FR>", "F W b J w f"},
        {"a self-closed frame", "<FR ht=\"1\"/><FR><WD h=\"8\" w=\"8\">A</WD></FR>",
         "F f F W m:A b J d:A w f"},
        {"comments", "<FR><!-- <WD h=\"8\" w=\"8\">hidden</WD> --><WD h=\"8\" w=\"8\">A<!-- x -->B</WD></FR>",
         "F W m:A m:B b J d:A d:B w f"},
        {"text and elements outside windows", "<FR>text<BR><WD h=\"8\" w=\"8\">A</WD>more</FR>",
         "F W m:A b J d:A w f"},
        {"a line end ends a run", "<FR><WD h=\"8\" w=\"8\">AB\r\nCD</WD></FR>",
         "F W m:AB m:CD b J d:AB d:CD w f"},
        {"a field is rendered at once", "<FR><WD h=\"8\" w=\"8\">T=<TEMP fmt=\"%F\"/>!</WD></FR>",
         "F W m:T= m:<4> m:! b J d:T= d:<4> d:! w f"},
        {"every field kind",
         "<FR><WD h=\"8\" w=\"8\"><RTD buf=\"1\"/><TIME/><TEMP/><CNTR/><TMR/><HMDTY/><HRN x=\"1\"/></WD></FR>",
         "F W m:<2> m:<3> m:<4> m:<7> m:<8> m:<9> b J d:<2> d:<3> d:<4> d:<7> d:<8> d:<9> w f"},
        {"a window that ignores text", "<FR><WD h=\"8\" w=\"8\" ignt=\"1\">AB<BR>C<TIME/></WD></FR>",
         "F W b b J B w f"},
        {"two windows", "<FR><WD h=\"8\" w=\"8\">A</WD><WD h=\"8\" w=\"8\">B</WD></FR>",
         "F W m:A b J d:A w W m:B b J d:B w f"},
        {"a frame without its end", "<FR><WD h=\"8\" w=\"8\">A</WD>", "F W m:A b J d:A w"},
        {"a window without its end", "<FR><WD h=\"8\" w=\"8\">A</FR><FR/>", "F W f F f"},
        {"an unterminated comment ends the message", "<FR><WD h=\"8\" w=\"8\">A<!-- B</WD></FR>", "F W m:A"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new parser for each row, because style, colour mode and text colour outlive a message
        // and would leak from one row into the next.
        CRecordingParser parser;
        CMessageBuffers buffers;
        ASSERT_EQ(1, buffers.Attach(parser, Msg(c.body)));
        EXPECT_EQ(c.log, ParseAll(parser));
        // ParseAll has used up the frames, so a further call must report the end with 0 instead of
        // starting over.
        EXPECT_EQ(0, parser.ParseNextFrame());   // the message has ended
    }
}

// Twenty-seven breaks ask for line index 27, but the index must stop at 24 so that it stays inside
// the window's line array. The callbacks are not cut down with it: each break is still reported in
// both passes, and the text after them lands on the last line.
TEST(SimpleParserCallbacks, BreaksPastTheLastLineStayOnIt)
{
    std::string sBody = "<FR><WD h=\"8\" w=\"8\">";
    std::string sMeasure, sDraw;
    for (int i = 0; i < 27; ++i) {
        sBody += "<BR>";
        sMeasure += "b ";
        sDraw += "B ";
    }
    sBody += "x</WD></FR>";
    CRecordingParser parser;
    CMessageBuffers buffers;
    uint8_t nLine = 0;
    // Runs in the measuring and again in the drawing pass, so the value left for the check is that
    // of the drawing pass.
    parser.m_pfnOnText = [&](const CMessage&) { nLine = parser.CurrentLine(); };
    ASSERT_EQ(1, buffers.Attach(parser, Msg(sBody)));
    // The b after m:x is the closing of the last line, which comes on top of the 27 from the
    // breaks; the drawing pass has no counterpart to it.
    EXPECT_EQ("F W " + sMeasure + "m:x b J " + sDraw + "d:x w f", ParseAll(parser));
    EXPECT_EQ(24, nLine);
}

// ParseNextFrame moves forward, while ParseCurrentFrame goes through the same frame again without
// moving. If the repeat did move, the second ParseNextFrame would miss the frame holding "two".
TEST(SimpleParserCallbacks, FramesComeOneAtATimeAndCanBeParsedAgain)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR ht=\"3\"><WD h=\"8\" w=\"8\">one</WD></FR>"
                                            "<FR><WD h=\"8\" w=\"8\">two</WD></FR>")));
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ("F W m:one b J d:one w f", parser.TakeLog());
    // Hold time is kept in hundredths: 3 in the markup becomes 300.
    EXPECT_EQ(300u, parser.Message().m_Frame.m_nHoldTime);
    ASSERT_EQ(1, parser.ParseCurrentFrame());   // an effect step: the same frame again
    EXPECT_EQ("F W m:one b J d:one w f", parser.TakeLog());
    ASSERT_EQ(1, parser.ParseNextFrame());
    EXPECT_EQ("F W m:two b J d:two w f", parser.TakeLog());
    EXPECT_EQ(0u, parser.Message().m_Frame.m_nHoldTime);   // each frame starts from the defaults
    EXPECT_EQ(0, parser.ParseNextFrame());
}

// The parser needs the closing message tag to know where the markup stops, so a file without one
// is turned down at attach time. An empty file and a null buffer with a non-zero length get the
// same 0.
TEST(SimpleParserCallbacks, FileWithoutMessageEndIsRefused)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    EXPECT_EQ(0, buffers.Attach(parser, "<MS><FR><WD h=\"8\" w=\"8\">A</WD></FR>"));
    EXPECT_EQ(0, buffers.Attach(parser, ""));
    EXPECT_EQ(0, parser.SetBuffer(nullptr, 10, 10, nullptr, 0, false));
}

TEST(SimpleParserCallbacks, OutputElementsAreReadWhenTheMessageIsAttached)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    // The on and off times are stored in tenths, so 1.5 becomes 15 and 2 becomes 20; attributes
    // left out give 0. The third output element sits inside a window to show that its position
    // does not matter.
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<OUT port=\"3\" on=\"1.5\" off=\"2\"/><OUT port=\"4\"/>"
                                            "<FR><WD h=\"8\" w=\"8\"><OUT port=\"9\"/>A</WD></FR>")));
    // Every output element of the markup is read then, and none while frames are parsed.
    EXPECT_EQ("O(3,15,20) O(4,0,0) O(9,0,0)", parser.TakeLog());
    // The log was emptied by the check before, so an output element handled a second time during
    // frame parsing would show up here as an extra O token.
    EXPECT_EQ("F W m:A b J d:A w f", ParseAll(parser));
}

// ---- Attribute rules ----
// Each row parses a message and checks the parser's message record at its first rendered item
// (or, without one, after the frame).
struct AttributeCase {
    const char* name;
    // The complete file text, already wrapped by Msg, so that a row can choose its message type.
    std::string file;
    // Receives the live record, not a snapshot: the values are those in force at the moment of the
    // call and later markup may change them.
    std::function<void(const CMessage&, const CRecordingParser&)> check;
};

// Runs each row on its own parser, so rows are independent of order. The check is hooked to the
// text callback, which also fires for fields, because many values hold just at that point in the
// markup. A failed ASSERT leaves this function at once, and the remaining rows are then not run.
void RunAttributeCases(const AttributeCase* pCases, size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i) {
        const AttributeCase& c = pCases[i];
        SCOPED_TRACE(c.name);
        CRecordingParser parser;
        CMessageBuffers buffers;
        bool bChecked = false;
        parser.m_pfnOnText = [&](const CMessage& message) {
            // The same item comes back in the drawing pass and later items may follow; the flag
            // keeps the check to the first item of the measuring pass.
            if (!bChecked)
                c.check(message, parser);
            bChecked = true;
        };
        ASSERT_EQ(1, buffers.Attach(parser, c.file));
        (void)ParseAll(parser, 1);
        // Rows with a self-closed frame render nothing, so the callback never fires; without this
        // fallback they would pass with no check made.
        if (!bChecked)
            c.check(parser.Message(), parser);
    }
}

TEST(SimpleParserAttributes, FrameElement)
{
    // Hold times cover rounding and both ends of the range. In double arithmetic 0.29 times 100
    // falls just below 29, so truncation would give 28. Negative and nan values become 0, and 1e30
    // stops at 4294967295, the largest 32-bit value. Attribute names are compared by their ending,
    // which is why xht is taken as ht and 4 becomes 400.
    const AttributeCase kCases[] = {
        {"hold time in hundredths", Msg("<FR ht=\"2.5\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(250u, m.m_Frame.m_nHoldTime); }},
        {"hold time rounded", Msg("<FR ht=\"0.29\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(29u, m.m_Frame.m_nHoldTime); }},
        {"negative and nan hold times", Msg("<FR ht=\"-3\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0u, m.m_Frame.m_nHoldTime); }},
        {"nan hold time", Msg("<FR ht=\"nan\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0u, m.m_Frame.m_nHoldTime); }},
        {"huge hold time", Msg("<FR ht=\"1e30\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(4294967295u, m.m_Frame.m_nHoldTime); }},
        {"effects and rates", Msg("<FR en=\"SLT\" ex=\"HST\" hd=\"TRL\" enr=\"30\" exr=\"15\" hdr=\"60\"/>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(11u, m.m_Frame.m_nEntryEffect);
             EXPECT_EQ(0u, m.m_Frame.m_nExitEffect);
             // 64 is the effect number that the travel rendering test exercises as right to left.
             EXPECT_EQ(64u, m.m_Frame.m_nHoldEffect);
             EXPECT_EQ(30u, m.m_Frame.m_nEntryRate);
             EXPECT_EQ(15u, m.m_Frame.m_nExitRate);
             EXPECT_EQ(60u, m.m_Frame.m_nHoldRate);
         }},
        {"gradient background", Msg("<FR bg=\"HGRAD\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0x0FFFFFEFu, m.m_Frame.m_nBackgroundColor); }},
        {"vertical gradient", Msg("<FR bg=\"VGRAD\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0x0FFFFFEEu, m.m_Frame.m_nBackgroundColor); }},
        {"a frame background number has no mode", Msg("<FR bg=\"5\" fg=\"6\"/>", "TRI256"),
         [](const CMessage& m, const CRecordingParser&) {
             // The same message type treats the two colours differently: the foreground number
             // gets the TRI256 mode in its top nibble, 6 becoming 0x20000006, while the frame
             // background keeps the bare number.
             EXPECT_EQ(5u, m.m_Frame.m_nBackgroundColor);
             EXPECT_EQ(0x20000006u, m.m_Frame.m_nForegroundColor);
         }},
        {"go-to values and unknown attributes", Msg("<FR xyz=\"9\" gto=\"-4\" gfr=\"7\"/>"),
         [](const CMessage& m, const CRecordingParser&) {
             // The go-to value is signed, so -4 must survive as it is. The unknown xyz before it
             // is passed over without disturbing the attributes that follow.
             EXPECT_EQ(-4, m.m_Frame.m_nGoTo);
             EXPECT_EQ(7, m.m_Frame.m_nGoFrom);
         }},
        {"a name ending in a known one is read as it", Msg("<FR xht=\"4\"/>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(400u, m.m_Frame.m_nHoldTime); }},
    };
    RunAttributeCases(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST(SimpleParserAttributes, WindowElement)
{
    // Window rows rely on three sources in order: defaults, then the frame's values, then the
    // window's own attributes. Colours additionally get their mode from the window's depth. Depth
    // 4 has no mode, so in that row the top nibble is cleared and 9 stays 9 although the message
    // type is TRI256.
    const AttributeCase kCases[] = {
        {"rectangle and defaults", Msg("<FR><WD h=\"12\" w=\"40\" x=\"-3\" y=\"5\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(12, m.m_Window.m_nHeight);
             EXPECT_EQ(40, m.m_Window.m_nWidth);
             EXPECT_EQ(-3, m.m_Window.m_nX);
             EXPECT_EQ(5, m.m_Window.m_nY);
             EXPECT_EQ(1, m.m_Window.m_nLineSpacing);
             EXPECT_EQ(kJustifyMiddle, m.m_Window.m_nVerticalJustification);
         }},
        {"a huge size is not narrowed", Msg("<FR><WD h=\"70000\" w=\"99999999999999999999\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // Sizes stop at the 16-bit maximum. Plain narrowing would turn 70000 into 4464, a
             // believable but wrong height; the width in this row does not even fit 64 bits and
             // must end at the same limit.
             EXPECT_EQ(65535, m.m_Window.m_nHeight);
             EXPECT_EQ(65535, m.m_Window.m_nWidth);
         }},
        {"frame values are inherited",
         Msg("<FR en=\"VUP\" hd=\"HB1\" enr=\"7\" fg=\"2\"><WD h=\"8\" w=\"8\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // None of these are written on the window; they are copied down from the frame's en,
             // hd, enr and fg.
             EXPECT_EQ(5u, m.m_Window.m_nEntryEffect);
             EXPECT_EQ(76u, m.m_Window.m_nHoldEffect);
             EXPECT_EQ(7u, m.m_Window.m_nEntryRate);
             EXPECT_EQ(0x40000002u, m.m_Window.m_nForegroundColor);   // RGB8, the depth-3 mode
         }},
        {"window values override", Msg("<FR en=\"VUP\"><WD h=\"8\" w=\"8\" en=\"WIN\" hdr=\"9\" ls=\"3\" trans=\"1\" "
                                       "ww=\"2\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // The frame's VUP would give 5, as in the row before; the window's own en replaces
             // it.
             EXPECT_EQ(19u, m.m_Window.m_nEntryEffect);
             EXPECT_EQ(9u, m.m_Window.m_nHoldRate);
             EXPECT_EQ(3, m.m_Window.m_nLineSpacing);
             EXPECT_EQ(1, m.m_Window.m_bTransparent);
             // The markup says 2, but the flag is stored as 1: a non-zero number counts as true.
             EXPECT_EQ(1, m.m_Window.m_bWordWrap);
         }},
        {"a window background number takes the message mode",
         Msg("<FR bg=\"5\"><WD h=\"8\" w=\"8\" bg=\"5\" fg=\"3\">A</WD></FR>", "TRI256"),
         [](const CMessage& m, const CRecordingParser&) {
             // The frame in this row has the same bg of 5. On a window the number does take the
             // message mode, unlike on a frame, where it is stored bare.
             EXPECT_EQ(0x20000005u, m.m_Window.m_nBackgroundColor);
             EXPECT_EQ(0x20000003u, m.m_Window.m_nForegroundColor);
             EXPECT_EQ(0x20000003u, m.m_TextFormat.m_nColor);   // "fg" is also the text colour
             EXPECT_EQ(8, m.m_Window.m_nColorDepth);
         }},
        {"the window depth forces every colour's mode",
         Msg("<FR><WD h=\"8\" w=\"8\" bc=\"1\" fg=\"1\"><S clr=\"1\"/>A</WD></FR>", "RGB8"),
         [](const CMessage& m, const CRecordingParser&) {
             // The message type alone would give mode 0x40000000. The window's bc of 1 wins and
             // puts 0x60000000 into all four colours checked here, including the background that
             // was never named and so is colour 0 with the mode added.
             EXPECT_EQ(1, m.m_Window.m_nColorDepth);
             EXPECT_EQ(0x60000001u, m.m_Window.m_nForegroundColor);
             EXPECT_EQ(0x60000001u, m.m_TextFormat.m_nColor);
             EXPECT_EQ(0x60000001u, m.m_TextFormat.m_nEffectColor);
             EXPECT_EQ(0x60000000u, m.m_Window.m_nBackgroundColor);
         }},
        {"a depth without a mode clears the nibble",
         Msg("<FR><WD h=\"8\" w=\"8\" bc=\"4\" fg=\"9\">A</WD></FR>", "TRI256"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(9u, m.m_TextFormat.m_nColor); }},
        {"the font comes from the frame at every window", Msg("<FR><WD h=\"8\" w=\"8\"><FO fc=\"BIG.FNT\" sz=\"15\"/>"
                                                              "</WD><WD h=\"8\" w=\"8\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // The first window holds no text, so the first rendered item, and with it this check,
             // belongs to the second window. The font and size set in the first must be gone by
             // then, although the text colour would have carried over.
             EXPECT_STREQ("", m.m_TextFormat.m_szFontName);
             EXPECT_EQ(7, m.m_TextFormat.m_nFontSize);
         }},
    };
    RunAttributeCases(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST(SimpleParserAttributes, MessageTypes)
{
    struct Case { const char* type; ColorValue mode; uint8_t depth; };
    // Names are matched without regard to case and after a skipped prefix such as "24x". The last
    // row has 21 characters before a valid name, one more than may be skipped, so it counts as
    // unknown and falls back to mode 0 and depth 3.
    const Case kCases[] = {
        {"RGB32K", 0x10000000u, 15}, {"tri256", 0x20000000u, 8}, {"MONO64", 0x30000000u, 6},
        {"rgb8", 0x40000000u, 3}, {"TRI3", 0x50000000u, 2}, {"mono1", 0x60000000u, 1},
        {"24xTRI256", 0x20000000u, 8}, {"1X MONO1", 0x60000000u, 1}, {"CMYK", 0, 3}, {"", 0, 3},
        {"123456789012345678901MONO1", 0, 3},   // the prefix skipped is at most 20 characters
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        // The parser must be new for each row: a message that names no known mode keeps the
        // previous one, so the rows expecting 0 would otherwise report the mode of the row above.
        CRecordingParser parser;
        CMessageBuffers buffers;
        ASSERT_EQ(1, buffers.Attach(parser, "<MS type=\"" + std::string(c.type) + "\"><FR><WD h=\"8\" w=\"8\">A</WD>"
                                            "</FR></MS>\r\n"));
        // Checked before any frame is parsed, because the type is read while the message is
        // attached. The depth below is a window value and exists only after parsing.
        EXPECT_EQ(c.mode, parser.Message().m_nColorMode);
        (void)ParseAll(parser);
        EXPECT_EQ(c.depth, parser.Message().m_Window.m_nColorDepth);
    }
}

TEST(SimpleParserAttributes, InlineElements)
{
    // Numbers that do not fit a byte are handled in two ways here. A flash time stops at 255,
    // whereas a tab width wraps: 300 becomes 44, and the following tab of 2 brings the cursor to
    // 46. In the row that switches styles off, bold is never closed, so its bit 0x01 is what
    // remains.
    const AttributeCase kCases[] = {
        {"font", Msg("<FR><WD h=\"8\" w=\"8\"><FO fc=\"15X08_2.FNT\" sz=\"15\" clr=\"2\"/>A</WD></FR>", "RGB8"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_STREQ("15X08_2.FNT", m.m_TextFormat.m_szFontName);
             EXPECT_EQ(15, m.m_TextFormat.m_nFontSize);
             EXPECT_EQ(0x40000002u, m.m_TextFormat.m_nColor);
         }},
        {"a long font name is cut to 110", Msg("<FR><WD h=\"8\" w=\"8\"><FO fc=\"" + std::string(150, 'F') +
                                               "\"/>A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(std::string(110, 'F'), m.m_TextFormat.m_szFontName);
         }},
        {"styles on", Msg("<FR><WD h=\"8\" w=\"8\"><B><I><U>A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0x13, m.m_TextFormat.m_nStyle); }},
        {"styles off", Msg("<FR><WD h=\"8\" w=\"8\"><B><I><U><S><O><FL></I></U></S></O></FL>A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(0x01, m.m_TextFormat.m_nStyle); }},
        {"names are matched by their first letters", Msg("<FR><WD h=\"8\" w=\"8\"><BOLD><SHADE x=\"2\" y=\"3\">A"
                                                         "</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // BOLD and SHADE are not exact element names; they count as B and S because their
             // first letters match.
             EXPECT_EQ(style::kBold | style::kShadow, m.m_TextFormat.m_nStyle);
             EXPECT_EQ(2, m.m_TextFormat.m_nShadowX);
             EXPECT_EQ(3, m.m_TextFormat.m_nShadowY);
         }},
        {"outline", Msg("<FR><WD h=\"8\" w=\"8\"><O w=\"2\" clr=\"4\">A</WD></FR>", "TRI3"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(style::kOutline, m.m_TextFormat.m_nStyle);
             EXPECT_EQ(2, m.m_TextFormat.m_nOutlineWidth);
             EXPECT_EQ(0x50000004u, m.m_TextFormat.m_nEffectColor);
         }},
        {"flash times in tenths, cut to 8 bits", Msg("<FR><WD h=\"8\" w=\"8\"><FL on=\"30\" off=\"0.5\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(style::kFlash, m.m_TextFormat.m_nStyle);
             // The on time of 30 is 300 tenths, which stops at 255 instead of wrapping to 44; the
             // off time of 0.5 fits and becomes 5.
             EXPECT_EQ(255, m.m_TextFormat.m_nFlashOn);
             EXPECT_EQ(5, m.m_TextFormat.m_nFlashOff);
         }},
        {"a tab without a width advances one column", Msg("<FR><WD h=\"8\" w=\"8\"><TB>A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // Cursor and line position move together, so the text after the tab starts in column
             // 1.
             EXPECT_EQ(1, m.m_Window.m_aLines[0].m_nCursor);
             EXPECT_EQ(1, m.m_Window.m_aLines[0].m_nX);
         }},
        {"a tab width is taken modulo 256", Msg("<FR><WD h=\"8\" w=\"8\"><TB w=\"300\"><TB w=\"2\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(46, m.m_Window.m_aLines[0].m_nCursor); }},
        {"a break gives an empty line the font size", Msg("<FR><WD h=\"8\" w=\"8\"><FO sz=\"9\"/><BR>A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser& p) {
             EXPECT_EQ(9, m.m_Window.m_aLines[0].m_nHeight);
             EXPECT_EQ(1, p.CurrentLine());
         }},
        {"vertical justification", Msg("<FR><WD h=\"8\" w=\"8\"><JS v=\"Bottom\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(kJustifyBottom, m.m_Window.m_nVerticalJustification);
         }},
        {"an unknown vertical letter changes nothing", Msg("<FR><WD h=\"8\" w=\"8\"><JS v=\"T\"><JS v=\"X\">A</WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // The default is middle, so finding top proves both halves: the first element was
             // applied and the unknown X did not reset it.
             EXPECT_EQ(kJustifyTop, m.m_Window.m_nVerticalJustification);
         }},
    };
    RunAttributeCases(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST(SimpleParserAttributes, HorizontalJustificationCarriesToFollowingLines)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"64\" w=\"64\">0<BR>1<BR><JS h=\"R\">2<BR>3<BR>"
                                            "<JS h=\"L\">4<BR><JS h=\"?\">5</WD></FR>")));
    (void)ParseAll(parser);
    const CLine* aLines = parser.Message().m_Window.m_aLines;
    // The first six entries belong to the text lines; C++ fills the entries not listed with 0, so
    // lines the text never reaches are compared too.
    const uint8_t kExpected[kWindowLines] = {0, 0, 2, 2, 0, 0, 0};   // the rest left as well
    for (int nLine = 0; nLine < kWindowLines; ++nLine) {
        SCOPED_TRACE(nLine);
        EXPECT_EQ(kExpected[nLine], aLines[nLine].m_nJustification);
    }
}

TEST(SimpleParserAttributes, TextColourCarriesFromWindowToWindow)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    std::vector<ColorValue> colours;
    // Records one colour per callback. The order is a, b measured, a, b drawn, then c measured and
    // c drawn, which gives 3, 5, 3, 5, 5, 5 with the mode in the top nibble. The second window
    // names no foreground, so c keeps the 5 that the first window ended with.
    parser.m_pfnOnText = [&](const CMessage& m) { colours.push_back(m.m_TextFormat.m_nColor); };
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"8\" w=\"8\" fg=\"3\">a<FO clr=\"5\"/>b</WD>"
                                            "<WD h=\"8\" w=\"8\">c</WD></FR>", "TRI256")));
    (void)ParseAll(parser);
    // Measuring and drawing pass of each run.
    // The drawing pass starts from the window's own colour again.
    const std::vector<ColorValue> kExpected = {0x20000003u, 0x20000005u, 0x20000003u, 0x20000005u,
                                               0x20000005u, 0x20000005u};
    EXPECT_EQ(kExpected, colours);
}

TEST(SimpleParserAttributes, FieldParameters)
{
    const AttributeCase kCases[] = {
        {"time", Msg("<FR><WD h=\"8\" w=\"8\"><TIME fmt=\"%H:%M\" zn=\"-300\" lang=\"2\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(field::kTime, m.m_nFieldKind);
             EXPECT_STREQ("%H:%M", m.m_Field.m_szFormat);
             // The zone offset is signed, so a negative value must come through unchanged.
             EXPECT_EQ(-300, m.m_Field.m_nZoneOffset);
             EXPECT_EQ(2, m.m_Field.m_nLanguage);
         }},
        {"the language stays, the format does not",
         Msg("<FR><WD h=\"8\" w=\"8\" ignt=\"1\"><TIME fmt=\"x\" lang=\"3\"/></WD><WD h=\"8\" w=\"8\"><TIME/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             // The first window ignores text, so its time field is read but not rendered and the
             // check runs on the second one. The language given there is still in force, while the
             // format is cleared for each field; a field without fmt must not pick up the one
             // before it.
             EXPECT_STREQ("", m.m_Field.m_szFormat);
             EXPECT_EQ(3, m.m_Field.m_nLanguage);
         }},
        {"a format is cut to 49", Msg("<FR><WD h=\"8\" w=\"8\"><TEMP fmt=\"" + std::string(80, 'f') + "\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_EQ(std::string(49, 'f'), m.m_Field.m_szFormat); }},
        {"counter", Msg("<FR><WD h=\"8\" w=\"8\"><CNTR num=\"2\" fmt=\"%04d cars\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(field::kCounter, m.m_nFieldKind);
             EXPECT_EQ(2, m.m_Field.m_nCounter);
             EXPECT_STREQ("%04d cars", m.m_Field.m_szFormat);
         }},
        {"an unsafe counter format is refused", Msg("<FR><WD h=\"8\" w=\"8\"><CNTR num=\"1\" fmt=\"%s%n\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) { EXPECT_STREQ("", m.m_Field.m_szFormat); }},
        {"timer", Msg("<FR><WD h=\"8\" w=\"8\"><TMR num=\"300\" fmt=\"%M:%S\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(field::kTimer, m.m_nFieldKind);
             // The timer number shares its place with the counter number, and 300 stops at 255
             // instead of wrapping to 44.
             EXPECT_EQ(255, m.m_Field.m_nCounter);
             EXPECT_STREQ("%M:%S", m.m_Field.m_szFormat);
         }},
        {"humidity", Msg("<FR><WD h=\"8\" w=\"8\"><HMDTY fmt=\"%H%%\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(field::kHumidity, m.m_nFieldKind);
             // The format is stored as written: the doubled percent sign is still double here and
             // has not been expanded by the parser.
             EXPECT_STREQ("%H%%", m.m_Field.m_szFormat);
         }},
        {"RTD", Msg("<FR><WD h=\"8\" w=\"8\"><RTD buf=\"2\" partition=\"1\" item=\"513\" len=\"40\" ctrl=\"XTD\" "
                    "js=\"Centre\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(field::kRtd, m.m_nFieldKind);
             EXPECT_EQ(2, m.m_Field.m_nRtdBuffer);
             EXPECT_EQ(1, m.m_Field.m_nRtdPartition);
             // 513 does not fit a byte; wrapped to 8 bits it would read 1, so this guards the
             // wider item number.
             EXPECT_EQ(513, m.m_Field.m_nRtdItem);
             EXPECT_EQ(40, m.m_Field.m_nRtdLength);
             EXPECT_EQ(kRtdControlXtd, m.m_Field.m_nRtdControl);
             EXPECT_EQ(kRtdJustifyCentre, m.m_Field.m_nRtdJustification);
         }},
        {"RTD defaults", Msg("<FR><WD h=\"8\" w=\"8\"><RTD ctrl=\"HRN\" js=\"x\"/></WD></FR>"),
         [](const CMessage& m, const CRecordingParser&) {
             EXPECT_EQ(0, m.m_Field.m_nRtdBuffer);
             EXPECT_EQ(0, m.m_Field.m_nRtdItem);
             EXPECT_EQ(kRtdControlHorn, m.m_Field.m_nRtdControl);
             // The letter x names no justification, so the field ends up with none; the buffer and
             // item left out of the markup are 0.
             EXPECT_EQ(kRtdJustifyNone, m.m_Field.m_nRtdJustification);
         }},
    };
    RunAttributeCases(kCases, sizeof kCases / sizeof kCases[0]);
}

// ---- State between messages ----
TEST(SimpleParserState, StyleCarriesIntoTheNextMessage)
{
    // One parser takes both messages on purpose, since what is tested is what a second attach
    // leaves in place.
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"8\" w=\"8\"><B>A</WD></FR>", "TRI256")));
    (void)ParseAll(parser);
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"8\" w=\"8\">B</WD></FR>")));
    uint8_t nStyle = 0;
    // Starts at a value that is no colour mode, so that a callback that never ran cannot be
    // mistaken for a result.
    ColorValue nMode = 1;
    // Hooked up after the first message has been parsed, so just the second message can fill in
    // the two values.
    parser.m_pfnOnText = [&](const CMessage& m) {
        nStyle = m.m_TextFormat.m_nStyle;
        nMode = m.m_nColorMode;
    };
    (void)ParseAll(parser);
    EXPECT_EQ(style::kBold, nStyle);
    EXPECT_EQ(0x20000000u, nMode);   // a message naming no mode keeps the last one
}

// The first message stops inside a window, leaving the parser with that window open. Attaching the
// next one has to close it; otherwise the text and the bold element ahead of the first frame would
// be handled as window content and appear in the log.
TEST(SimpleParserState, AMessageCutOffInAWindowLeavesNoWindowOpen)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"8\" w=\"8\">A")));
    EXPECT_EQ("F W", ParseAll(parser));
    EXPECT_TRUE(parser.InWindow());
    ASSERT_EQ(1, buffers.Attach(parser, Msg("stale<B>x<FR><WD h=\"8\" w=\"8\">B</WD></FR>")));
    EXPECT_FALSE(parser.InWindow());
    EXPECT_EQ("F W m:B b J d:B w f", ParseAll(parser));
}

// ---- Frame selection ----
const std::string kTwoFrames = Msg("<FR><WD h=\"8\" w=\"8\">one</WD></FR><FR><WD h=\"8\" w=\"8\">two</WD></FR>");

TEST(SimpleParserSelection, FindsFramesOfTheMarkupOnly)
{
    CRecordingParser parser;
    // The bytes after the closing message tag look like frame elements but lie outside the markup.
    // Counting them would make a second frame appear to exist, so selecting frame 2 of this file
    // must fail.
    const std::string sOne = Msg("<FR><WD h=\"8\" w=\"8\">one</WD></FR>") + "<FR<FR<FR";   // image bytes
    struct Case { const std::string* file; unsigned short n; int result; };
    const Case kCases[] = {{&sOne, 1, 1}, {&sOne, 2, 0}, {&sOne, 0, 0}, {&kTwoFrames, 2, 1}, {&kTwoFrames, 3, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.result, parser.SetFrame(c.file->data(), c.file->size(), c.n));
    }
    // With a null file, 0 means clear the selection and succeeds, while frame 0 of a real file is
    // refused above because numbering starts at 1.
    EXPECT_EQ(1, parser.SetFrame(nullptr, 0, 0));
}

// While a frame is selected, ParseNextFrame returns it each time instead of moving on, so the loop
// sees "two" three times and never "one". Clearing does not rewind: the position is behind frame
// 2, the last one, and the next call reports the end.
TEST(SimpleParserSelection, SelectedFrameRepeatsUntilCleared)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    ASSERT_EQ(1, buffers.Attach(parser, kTwoFrames));
    ASSERT_EQ(1, parser.SetFrame(kTwoFrames.data(), kTwoFrames.size(), 2));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, parser.ParseNextFrame());
        EXPECT_EQ("F W m:two b J d:two w f", parser.TakeLog());
    }
    ASSERT_EQ(1, parser.SetFrame(nullptr, 0, 0));
    EXPECT_EQ(0, parser.ParseNextFrame());   // the parse goes on after the selected frame
}

// The frame is selected in one file before a different one is attached. It starts 204 characters
// in, while the attached message is 42 characters long, so following the selection would read
// beyond the buffer. The parser must fall back to the ordinary sequence.
TEST(SimpleParserSelection, ASelectionBeyondAShorterMessageIsNotUsed)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    const std::string sLong = Msg(std::string(200, ' ') + "<FR/>") ;
    ASSERT_EQ(1, parser.SetFrame(sLong.data(), sLong.size(), 1));
    ASSERT_EQ(1, buffers.Attach(parser, Msg("<FR><WD h=\"8\" w=\"8\">A</WD></FR>")));
    EXPECT_EQ("F W m:A b J d:A w f", ParseAll(parser));
}

// ---- Hostile files ----
TEST(SimpleParserHostile, EveryTruncationOfAMessageEndsCleanly)
{
    // Packs outputs, frame and window images, a font, a field, a comment and image data into one
    // file, so that the cuts fall inside as many kinds of element as possible.
    const std::string sFile = Msg("<OUT port=\"1\" on=\"2\"/><FR ht=\"1\" im=\"p\" bg=\"RDM\"><WD h=\"8\" w=\"8\" "
                                  "im=\"p\"><FO fc=\"X\"/>A<B>b<BR><TIME fmt=\"%H\"/><!-- c -->d</WD></FR>",
                                  "TRI256") +
                              "<IM h=\"2\" w=\"8\" bc=\"1\" id=\"p\" len=\"2\">\xff\x81";
    // Runs from an empty buffer up to and including the full file. The lengths that cut off the
    // closing message tag are refused by SetBuffer and skipped; the rest go on into parsing. No
    // result is compared: the test passes when each call returns, and a stray read is best noticed
    // under a memory checker.
    for (size_t nLength = 0; nLength <= sFile.size(); ++nLength) {
        SCOPED_TRACE(nLength);
        CRecordingParser parser;
        // A buffer of exactly the file's size: nothing past it may be read.
        std::vector<char> buffer(sFile.begin(), sFile.begin() + long(nLength));
        std::vector<char> scratch(256);
        if (parser.SetBuffer(buffer.data(), buffer.size(), buffer.size(), scratch.data(), scratch.size(), false) == 0)
            continue;
        (void)ParseAll(parser);
        (void)parser.ParseCurrentFrame();
    }
}

TEST(SimpleParserHostile, UnclosedQuotesAndElementsStayInTheBuffer)
{
    // Most of these leave a quote or an element open right before the closing message tag, so a
    // scan for the missing quote has to stop at the end of the data. The last two are the smallest
    // files: an empty message and a closing tag alone.
    const char* const kFiles[] = {
        "<MS type=\"RGB8></MS>",
        "<MS><FR ht=\"5></MS>",
        "<MS><FR><WD h=\"8\" w=\"8\"><FO fc=\"abc</MS>",
        "<MS><FR><WD h=\"8\" w=\"8\"><TB w=</MS>",
        "<MS><FR><WD h=\"8\" w=\"8\"><TIME fmt=\"%H",
        "<MS></MS>",
        "</MS>",
    };
    for (const char* pFile : kFiles) {
        SCOPED_TRACE(pFile);
        CRecordingParser parser;
        // The terminating zero is left out on purpose, so a scan that relies on finding one runs
        // off the end of the buffer.
        std::vector<char> buffer(pFile, pFile + std::strlen(pFile));
        std::vector<char> scratch(64);
        if (parser.SetBuffer(buffer.data(), buffer.size(), buffer.size(), scratch.data(), scratch.size(), false))
            (void)ParseAll(parser);
    }
}

// ---- The preemption threshold around unpacking ----
struct ThresholdCase { UINT priority; UINT threshold; };
// The RTOS entry points have fixed signatures, so the case goes in and the results come out
// through these statics. The test touches them while the RTOS is stopped or idle.
ThresholdCase s_Case;
UINT s_nThresholdAfter = 0;
// -1 stands for a thread that never ran, apart from the 0 of a refused message.
int s_nAttached = -1;
TX_THREAD s_Thread;
ULONG s_aStack[16384];

// Runs as the thread under test. The image behind the message makes attaching go through
// unpacking; the frame alone would not. The outcome is stored and checked later by the test
// itself, outside the RTOS thread.
void AttachInThread(ULONG)
{
    CRecordingParser parser;
    CMessageBuffers buffers;
    s_nAttached = buffers.Attach(parser, Msg("<FR/>") + "<IM h=\"1\" w=\"8\" bc=\"1\" id=\"a\" len=\"1\">\x0f");
    s_nThresholdAfter = tx_thread_identify()->tx_thread_preempt_threshold;
}

// Called while the RTOS starts, which is when threads may be created. In ThreadX a lower number is
// a higher priority, and the threshold may not be numerically greater than the priority, a rule
// that new cases must keep.
void DefineThread(void*)
{
    (void)tx_thread_create(&s_Thread, "Display Task", AttachInThread, 0, s_aStack, sizeof s_aStack,
                           s_Case.priority, s_Case.threshold, TX_NO_TIME_SLICE, TX_AUTO_START);
}

TEST(SimpleParserThreshold, UnpackingPutsThePreviousThresholdBack)
{
    // The third case tells restoring apart from resetting: putting the thread's priority back as
    // its threshold would give 16 instead of 5. The second does the same for a fixed 16.
    const ThresholdCase kCases[] = {{16, 16}, {9, 9}, {16, 5}};   // normal, alternate set, already raised
    for (const ThresholdCase& c : kCases) {
        SCOPED_TRACE(c.priority);
        s_Case = c;
        // Without this reset, the 1 left by the previous case would hide a thread that did not
        // run.
        s_nAttached = -1;
        TxHostStart(TxHostOptions(), &DefineThread);
        TxHostWaitIdle();
        TxHostStop();
        EXPECT_EQ(1, s_nAttached);
        EXPECT_EQ(c.threshold, s_nThresholdAfter);
    }
}

}  // namespace
