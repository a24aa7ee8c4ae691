// The live text fields as a message shows them: time and date at given clock times (across a
// daylight-saving change, midnight and the year's end, in each language), temperature and
// humidity without a reading, counters and timers with the formats a message file may give and
// those it may not, RTD slices with each justification, at the buffer's end and with XTD control
// bytes; and, on the running display thread, a clock and an RTD field that follow while a frame
// is held.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/monlib.h"
#include "peripherals/DAYNUM.h"
#include "peripherals/ISDST.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "tests/display/display_fixture.h"
#include "tests/display/render_fixture.h"
#include "tests/support/mon_tm.h"

namespace {

// Most tests here expand one field at a time without a running display: they set the global
// g_Peripheral (clock, counters, RTD buffer), place a field as the pending item of a CFieldDisplay
// and compare the text that comes back. SetClock has to run before a time field is expanded,
// because the field takes the clock's last local time. RTD fields with control bytes also change
// the display's text format, which the tests read through Format(). FieldTest puts the global
// peripherals back after each test. The last test instead runs the display thread and compares the
// pixels of a held frame.
uint32_t Seconds(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    const MonTm t = j4test::Tm(nYear, nMonth, nDay, nHour, nMin, nSec);
    uint32_t n = 0;
    EXPECT_EQ(1, tm_to_seconds(&t, &n));
    return n;
}

// Sets the real-time clock (local standard time) and reads it as the schedule thread does, so
// the clock's last local time is that time.
void SetClock(uint32_t nStandardSeconds)
{
    RtcSetSeconds(nStandardSeconds);
    MonTm now = {};
    // An ASSERT in a helper leaves the helper and not the test, so after a failure here the
    // calling case still runs and may report a wrong text as well.
    ASSERT_EQ(1, g_Peripheral.m_Clock.GetLocalTime(&now, true));
}

// A display whose pending item the test sets and expands.
class CFieldDisplay : public CDisplay {
public:
    // The row count matters to the XTD font bytes, which choose a font by the sign's height; the
    // other tests can take the default.
    explicit CFieldDisplay(int nRows = 64) : CDisplay(nRows, 256) {}

    // Returns the text from pText and the length, not from aText and a terminator, because
    // ExpandField gets the pointer's address and may point it elsewhere. Changes that the field
    // makes to m_Message.m_TextFormat stay in place after the call, which lets the RTD tests
    // inspect font, colour and style.
    std::string Expand(uint32_t nKind, const CFieldData& data, bool bClockFlag = false)
    {
        m_Message.m_nFieldKind = nKind;
        m_Message.m_Field = data;
        char aText[kFieldTextSize] = {};
        const char* pText = aText;
        bool bFormatChanged = false;
        // A copy, so that the format handed to ExpandField keeps its values from before the call
        // even if the message's own format changes during it.
        const CTextFormat saved = m_Message.m_TextFormat;
        const unsigned nLength = ExpandField(aText, &pText, bClockFlag, saved, &bFormatChanged);
        EXPECT_LE(nLength, kFieldTextSize);
        return std::string(pText, nLength);
    }
    // The same in a travelling window whose pass has come to nPosition.
    std::string ExpandTravelling(uint32_t nKind, const CFieldData& data, uint32_t nPosition)
    {
        m_Message.m_nFieldKind = nKind;
        m_Message.m_Field = data;
        // The window state is new on each call and carries just the position. A text held during a
        // pass must therefore come from the display object, so a test of several steps has to keep
        // using the same one.
        CWindowState state;
        state.m_nTravelPosition = nPosition;
        char aText[kFieldTextSize] = {};
        const char* pText = aText;
        bool bFormatChanged = false;
        const unsigned nLength = ExpandTravelField(aText, &pText, state, m_Message.m_TextFormat, &bFormatChanged);
        return std::string(pText, nLength);
    }
    CTextFormat& Format(void) { return m_Message.m_TextFormat; }
    // The depth decides which colour list an XTD colour byte is looked up in.
    void SetTextDepth(uint8_t nBitsPerPixel) { m_TextImage.m_nBitsPerPixel = nBitsPerPixel; }
};

CFieldData FormatField(const std::string& sFormat, uint8_t nCounter = 0, uint8_t nLanguage = 0)
{
    CFieldData data;
    // std::string::copy adds no terminator and stops one byte before the array's end, so the text
    // is ended by the bytes that CFieldData starts with, and these must be zero. A longer format
    // is cut.
    sFormat.copy(data.m_szFormat, sizeof data.m_szFormat - 1);
    data.m_nCounter = nCounter;
    data.m_nLanguage = nLanguage;
    return data;
}

// nItem is the offset of the text itself. With kRtdControlXtd the four bytes just before that
// offset are read as control bytes.
CFieldData RtdField(uint16_t nItem, uint8_t nLength, uint8_t nJustification, uint8_t nControl = kRtdControlNone)
{
    CFieldData data;
    data.m_nRtdItem = nItem;
    data.m_nRtdLength = nLength;
    data.m_nRtdJustification = nJustification;
    data.m_nRtdControl = nControl;
    return data;
}

void WriteRtd(uint16_t nOffset, const std::string& sText)
{
    // The length is the string's size, so zero bytes inside it are written too; the XTD tests
    // depend on that.
    ASSERT_EQ(1, g_Peripheral.m_RTD.Write(nOffset, sText.data(), uint16_t(sText.size()), true));
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        // Months count from 1 here, unlike in MonTm. In 2026 the two changes fall on 8 March and 1
        // November, the dates used by the time cases.
        ASSERT_EQ(1, SetDSTDates(3, 8, 2, 0, 11, 1, 2, 0));   // second Sunday of March .. first of November
        // The clock tests set and expect local time, so this offset must not shift a shown hour:
        // 01:59 standard time in the clock is shown as 01:59.
        g_Peripheral.m_Clock.SetTimeZoneOffset(-300);
        g_Peripheral.m_Clock.EnableDaylightSavings(true);
    }
    void TearDown() override
    {
        // g_Peripheral is shared by the tests of the program, so zone, summer time, counters and
        // RTD text are put back here. A leftover counter or slice could otherwise change a later
        // test's text.
        g_Peripheral.m_Clock.SetTimeZoneOffset(m_nZone);
        g_Peripheral.m_Clock.EnableDaylightSavings(m_bDst);
        for (CCounter& counter : g_Peripheral.m_Counters)
            (void)counter.Set(0, 0, 0, 0, 0);
        (void)g_Peripheral.m_RTD.WriteAll(0, ' ', CRTD::kSize, true);
        monConnect(nullptr, nullptr, nullptr);
    }
    // Counters are numbered from 1, as in a message file, while the array starts at 0. The
    // INT32_MAX argument leaves room for large values.
    void SetCounter(int nNumber, int32_t nValue) { (void)g_Peripheral.m_Counters[nNumber - 1].Set(1, nValue, INT32_MAX, 0, 0); }

    // Googletest builds a new fixture object for each test before it calls SetUp, so these members
    // hold the settings from before SetUp changes them.
    const int16_t m_nZone = g_Peripheral.m_Clock.GetTimeZoneOffset();
    const bool m_bDst = g_Peripheral.m_Clock.IsDaylightSavingsEnabled();
};

}  // namespace

TEST_F(FieldTest, TimeFieldsShowTheWallTimeOfTheClock)
{
    struct Case { const char* name; uint32_t standard; const char* format; uint8_t language; bool clockFlag; const char* text; };
    // The clock is set in standard time and summer time adds the hour: on 1 November 00:59 is
    // shown as 01:59 AM, and one minute later 01:00 is shown as 01:00 AM with nothing added. The
    // language cases pin that the English names stay whatever the number. In "%H%q%M" the hour is
    // kept, but the unknown conversion also drops the minutes that follow it.
    const Case kCases[] = {
        {"the last standard minute before summer time", Seconds(2026, 3, 8, 1, 59, 0), "%H:%M", 0, false, "01:59"},
        {"summer time begins: 02:00 is 03:00", Seconds(2026, 3, 8, 2, 0, 0), "%H:%M", 0, false, "03:00"},
        {"the last summer minute", Seconds(2026, 11, 1, 0, 59, 0), "%H:%M %p", 0, false, "01:59 AM"},
        {"summer time ends: 01:00 again", Seconds(2026, 11, 1, 1, 0, 0), "%H:%M %p", 0, false, "01:00 AM"},
        {"a second before midnight", Seconds(2026, 1, 14, 23, 59, 59), "%a %d %b %H:%M:%S", 0, false,
         "Wed 14 Jan 23:59:59"},
        {"midnight", Seconds(2026, 1, 15, 0, 0, 0), "%a %d %b %H:%M:%S", 0, false, "Thu 15 Jan 00:00:00"},
        {"midnight on a 12-hour clock", Seconds(2026, 1, 15, 0, 0, 0), "%I:%M %p", 0, false, "12:00 AM"},
        {"the year's last second", Seconds(2026, 12, 31, 23, 59, 59), "%A %d %B %Y %H:%M:%S", 0, false,
         "Thursday 31 December 2026 23:59:59"},
        {"the new year", Seconds(2027, 1, 1, 0, 0, 0), "%A %d %B %Y %H:%M:%S", 0, false,
         "Friday 01 January 2027 00:00:00"},
        {"the year's last day", Seconds(2026, 12, 31, 12, 0, 0), "day %j, %y", 0, false, "day 365, 26"},
        {"language 1 keeps the names", Seconds(2027, 1, 1, 0, 0, 0), "%a %b", 1, false, "Fri Jan"},
        {"language 2 keeps the names", Seconds(2027, 1, 1, 0, 0, 0), "%A %B", 2, false, "Friday January"},
        {"language 255 keeps the names", Seconds(2027, 1, 1, 0, 0, 0), "%@a %$B", 255, false, "FRI january"},
        {"the clock flag drops the day's zero", Seconds(2027, 1, 5, 0, 0, 0), "%d/%m", 0, true, "5/01"},
        {"without it the day keeps it", Seconds(2027, 1, 5, 0, 0, 0), "%d/%m", 0, false, "05/01"},
        {"an unknown conversion ends the text", Seconds(2027, 1, 5, 0, 0, 0), "%H%q%M", 0, false, "00"},
    };
    // One display serves all the cases, so a text or flag left over from one expansion would show
    // in the next.
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetClock(c.standard);
        EXPECT_EQ(c.text, display.Expand(field::kTime, FormatField(c.format, 0, c.language), c.clockFlag));
    }
}

TEST_F(FieldTest, SensorFieldsWithoutAReadingShowTheirNoReadingForm)
{
    struct Case { uint32_t kind; const char* format; const char* text; };
    // No sensor reading exists here, so the values are the ones that stand for none. The
    // Fahrenheit figure is still computed: -127 * 9 / 5 + 32 = -196.6, shown as -196 with the
    // fraction dropped.
    const Case kCases[] = {
        {field::kHumidity, "RH %H%%", "RH 255.0%"},
        {field::kTemperature, "%C/%F", "-127/-196"},
    };
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.text, display.Expand(c.kind, FormatField(c.format)));
    }
}

TEST_F(FieldTest, CounterFormatsAcceptedAndRefused)
{
    // Three different values, so the text tells which counter was read; counter 3 is negative for
    // the sign case.
    SetCounter(1, 7);
    SetCounter(2, 42);
    SetCounter(3, -7);
    struct Case { const char* name; std::string format; uint8_t counter; std::string text; };
    // The format comes from a message file and one number is supplied, so a format that would take
    // other arguments gives an empty text: "%d%d" and "%*d" would read a value that was never
    // passed, and "%n" would write through one. "%49d" is the widest field accepted, 47 spaces and
    // "42". The last case makes 45 + 6 = 51 characters, of which 50 are kept, so the final 2 is
    // lost.
    const std::vector<Case> kCases = {
        {"zero-padded to five digits", "%05d", 2, "00042"},
        {"counter 0 is counter 1", "%d", 0, "7"},
        {"a counter above 3 is counter 1", "%d", 9, "7"},
        {"hexadecimal", "%x", 2, "2a"},
        {"a sign and a percent", "%+d%%", 3, "-7%"},
        {"text around the number", "Count: %3i cars", 1, "Count:   7 cars"},
        {"no conversion letter shows nothing", "SALE", 2, ""},
        {"a doubled percent is no conversion", "%%d", 2, "%d"},
        {"a text conversion is refused", "%s", 2, ""},
        {"a text conversion before the number is refused", "%s%d", 2, ""},
        {"a store conversion is refused", "%n%d", 2, ""},
        {"two conversions are refused", "%d%d", 2, ""},
        {"a width from the arguments is refused", "%*d", 2, ""},
        {"a length modifier is refused", "%ld", 2, ""},
        {"a width wider than the text is refused", "%50d", 2, ""},
        {"a precision wider than the text is refused", "%.50d", 2, ""},
        {"a width of 900 is refused", "%0900d", 2, ""},
        {"the widest width", "%49d", 2, std::string(47, ' ') + "42"},
        {"a long text is cut at 50 bytes", std::string(45, 'x') + "%06d", 2, std::string(45, 'x') + "00004"},
    };
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, display.Expand(field::kCounter, FormatField(c.format, c.counter)));
    }
}

TEST_F(FieldTest, TimerFormatsShowTheCountAsATime)
{
    struct Case { const char* name; int32_t value; std::string format; std::string text; };
    // 3725 s is 1 h, 2 min and 5 s. Hours do not wrap at 24 unless the format shows days: 90000 s
    // is 25:00:00, but 90061 s with %j is one full day and 01:01, and as %j counts from 1 it reads
    // 002. The magnitude of INT32_MIN does not fit in 32 signed bits, yet must come out as 596523
    // h, 14 min and 8 s. The longest text is 49 characters with its minus: "-05" and 46 more fit,
    // 47 more show nothing.
    const std::vector<Case> kCases = {
        {"minutes and seconds", 75, "%M:%S", "01:15"},
        {"a negative count gets its minus", -75, "%M:%S", "-01:15"},
        {"an hour, two minutes, five seconds", 3725, "%H:%M:%S", "01:02:05"},
        {"the composite time", 45296, "%X", "12:34:56"},
        {"24 hours or more keep their hours", 90000, "%H:%M:%S", "25:00:00"},
        {"the most negative count", INT32_MIN, "%H:%M:%S", "-596523:14:08"},
        {"counting days shows the calendar", 90061, "%j %H:%M", "002 01:01"},
        {"a doubled percent", 5, "%S%%", "05%"},
        {"a text that does not fit shows nothing", -5, "%S" + std::string(47, 'x'), ""},
        {"a text that fits with its minus", -5, "%S" + std::string(46, 'x'), "-05" + std::string(46, 'x')},
    };
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetCounter(2, c.value);
        EXPECT_EQ(c.text, display.Expand(field::kTimer, FormatField(c.format, 2)));
    }
}

TEST_F(FieldTest, RtdSlicesAreJustifiedWithinTheirLength)
{
    struct Case { const char* name; std::string slice; uint8_t justification; std::string text; };
    // Outer spaces are trimmed and the text is placed again in the same length. "  AB      " has 8
    // spare places, so 4 go in front; "AB " has one spare, and half of it rounds down to none,
    // leaving the space at the end. Inner spaces belong to the text.
    const Case kCases[] = {
        {"centre", "  AB      ", kRtdJustifyCentre, "    AB    "},
        {"centre, an odd gap", "AB ", kRtdJustifyCentre, "AB "},
        {"centre, rounding the gap down", " A B", kRtdJustifyCentre, "A B "},
        {"left", "   ABC", kRtdJustifyLeft, "ABC   "},
        {"left, already", "ABC   ", kRtdJustifyLeft, "ABC   "},
        {"right", "AB    ", kRtdJustifyRight, "    AB"},
        {"right, inner spaces kept", " A B  ", kRtdJustifyRight, "   A B"},
        {"right, already", "   AB", kRtdJustifyRight, "   AB"},
        {"none", "  AB  ", kRtdJustifyNone, "  AB  "},
        {"all spaces, centre", "    ", kRtdJustifyCentre, "    "},
        {"all spaces, left", "    ", kRtdJustifyLeft, "    "},
        {"all spaces, right", "    ", kRtdJustifyRight, "    "},
    };
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteRtd(100, c.slice);
        // The field's length is exactly the slice's, so bytes that earlier cases left after it in
        // the buffer cannot enter the text.
        EXPECT_EQ(c.text, display.Expand(field::kRtd, RtdField(100, uint8_t(c.slice.size()), c.justification)));
        EXPECT_NE(0, display.Format().m_nStyle & style::kRtdText) << "RTD text is shown byte by byte";
    }
}

TEST_F(FieldTest, RtdSlicesEndAtTheBuffersEnd)
{
    WriteRtd(0, "HEAD");
    WriteRtd(CRTD::kSize - 5, "TAIL!");
    struct Case { const char* name; uint16_t item; uint8_t length; uint8_t control; std::string text; };
    // Length is cut to what is left: from kSize - 5 a length of 255 gives 5 bytes. Offset 65535
    // plus 255 would wrap to 254 in 16 bits, so the end must not be checked with such a sum.
    // Offset 2 has fewer than four bytes before it, so its XTD control is ignored and the text
    // "AD" is still shown.
    const Case kCases[] = {
        {"the last five bytes", CRTD::kSize - 5, 5, kRtdControlNone, "TAIL!"},
        {"a slice past the end is cut there", CRTD::kSize - 5, 255, kRtdControlNone, "TAIL!"},
        {"the last byte", CRTD::kSize - 1, 10, kRtdControlNone, "!"},
        {"at the end: nothing", CRTD::kSize, 10, kRtdControlNone, ""},
        {"far past the end: nothing", 65535, 255, kRtdControlXtd, ""},
        {"the first bytes", 0, 4, kRtdControlNone, "HEAD"},
        {"XTD at the start has no control bytes", 2, 2, kRtdControlXtd, "AD"},
        {"a zero length", 0, 0, kRtdControlNone, ""},
    };
    CFieldDisplay display;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Taken for each case to show that slices without usable control bytes leave font and
        // colour alone.
        const CTextFormat before = display.Format();
        EXPECT_EQ(c.text, display.Expand(field::kRtd, RtdField(c.item, c.length, kRtdJustifyNone, c.control)));
        EXPECT_STREQ(before.m_szFontName, display.Format().m_szFontName);
        EXPECT_EQ(before.m_nColor, display.Format().m_nColor);
    }
}

TEST_F(FieldTest, XtdControlBytesSetFontByTheSignsHeight)
{
    struct Case { int rows; uint8_t byte; const char* font; };
    // The same byte gives different fonts by height: 0x84 is a 16-row font on 16 rows, a 15-row
    // one on 24 and an 8-row one on 8. The top bit marks the byte as set, so 0x04 changes nothing.
    const Case kCases[] = {
        {16, 0x84, "16X08_2.FNT"}, {24, 0x84, "15X08_2.FNT"}, {8, 0x84, "08X04_1.FNT"}, {7, 0x84, "07X04_1.FNT"},
        {9, 0x81, "07X06_2.FNT"}, {8, 0x82, "FW08X5_1.FNT"}, {64, 0x86, "FUJ23X15.FNT"}, {17, 0x88, "FW15X9_2.FNT"},
        {16, 0x89, "07X04_1.FNT"}, {8, 0xFF, "08X04_1.FNT"},
        {16, 0x04, "MY.FNT"},   // top bit clear: the font stays
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, byte " + std::to_string(c.byte));
        // A new display for each case, because the height is fixed at construction and an earlier
        // font must not remain.
        CFieldDisplay display(c.rows);
        std::snprintf(display.Format().m_szFontName, kFontNameSize, "MY.FNT");
        // The font is the second of the four control bytes, at offset 11, and the text follows at
        // 14. The zero bytes need the constructor with a length; a plain "\x00" would end at once
        // and give an empty string.
        WriteRtd(10, std::string("\x00", 1) + char(c.byte) + std::string("\x00\x00", 2) + "X");
        EXPECT_EQ("X", display.Expand(field::kRtd, RtdField(14, 1, kRtdJustifyNone, kRtdControlXtd)));
        EXPECT_STREQ(c.font, display.Format().m_szFontName);
    }
}

TEST_F(FieldTest, XtdControlBytesSetFlashAndColourByTheDepth)
{
    // A colour that none of the lists yields in these cases, so finding it afterwards proves that
    // the byte was ignored.
    constexpr ColorValue kMarkup = 0x12345;
    struct Case { const char* name; uint8_t depth; uint8_t flash; uint8_t colour; bool flashes; ColorValue color; };
    // Flash and colour each need their own top bit; 0x81 turns flashing on, while 0x80 is set but
    // asks for none. The low bits of the colour byte are read by depth: bit 0 counts at 3 bits,
    // where 0x83 gives 6, but alone means nothing at 8 bits. A depth without a list leaves the
    // colour as it was.
    const Case kCases[] = {
        {"3 bits: red and green", 3, 0x81, 0x83, true, 6},
        {"1 bit: blue", 1, 0x80, 0x84, false, 1},
        {"8 bits: green and red", 8, 0x00, 0x86, false, 0xFF},
        {"8 bits: bit 0 alone is nothing: the markup's colour", 8, 0x00, 0x81, false, kMarkup},
        {"15 bits: every bit", 15, 0x00, 0x87, false, 0xFFFF},
        {"6 bits have no list", 6, 0x00, 0x87, false, kMarkup},
        {"top bit clear: nothing changes", 15, 0x01, 0x07, false, kMarkup},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CFieldDisplay display;
        display.SetTextDepth(c.depth);
        display.Format().m_nColor = kMarkup;
        // Control bytes at 200 to 203 are flash, font, colour and a fourth one, then the text at
        // 204. The font byte is zero, so the font plays no part here.
        WriteRtd(200, std::string(1, char(c.flash)) + std::string("\x00", 1) + char(c.colour) + "\x7f" + "Y");
        EXPECT_EQ("Y", display.Expand(field::kRtd, RtdField(204, 1, kRtdJustifyNone, kRtdControlXtd)));
        EXPECT_EQ(c.flashes, (display.Format().m_nStyle & style::kFlash) != 0);
        EXPECT_EQ(c.color, display.Format().m_nColor);
    }
}

TEST_F(FieldTest, ATravellingTimeHoldsStillForItsPass)
{
    struct Step { const char* name; uint32_t standard; uint32_t position; uint32_t kind; const char* text; };
    // Position 0 starts a pass and takes the time afresh; at any later position the text of that
    // pass stays. So 09:42 on the clock still shows 09:41 at position 30 and appears when the
    // position is 0 again.
    const Step kSteps[] = {
        {"the pass starts", Seconds(2026, 1, 15, 9, 41, 0), 0, field::kTime, "09:41"},
        {"the clock moves on, the pass goes on", Seconds(2026, 1, 15, 9, 42, 0), 30, field::kTime, "09:41"},
        {"the next pass", Seconds(2026, 1, 15, 9, 42, 0), 0, field::kTime, "09:42"},
        {"a counter does not travel", Seconds(2026, 1, 15, 9, 42, 0), 5, field::kCounter, ""},
        {"a timer does not travel", Seconds(2026, 1, 15, 9, 42, 0), 5, field::kTimer, ""},
        {"humidity does not travel", Seconds(2026, 1, 15, 9, 42, 0), 5, field::kHumidity, ""},
    };
    CFieldDisplay display;
    // Gives the counter a value to show, and its step below gets the valid format "%d", so the
    // empty text there comes from the kind of field and not from a missing value or a refused
    // format.
    SetCounter(1, 5);
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.name);
        SetClock(s.standard);
        EXPECT_EQ(s.text, display.ExpandTravelling(s.kind, FormatField(s.kind == field::kCounter ? "%d" : "%H:%M", 1),
                                                   s.position));
    }
}

// ---- While a frame is held ----

namespace {

const std::vector<std::string> kBlank(CScriptedDisplay::kRows, std::string(CScriptedDisplay::kColumns, '.'));

// Art of 3x3 glyphs one column apart at the window's top left on the 8x16 sign.
std::vector<std::string> GlyphArt(const std::vector<std::vector<std::string>>& glyphs)
{
    std::vector<std::string> art = kBlank;
    for (size_t y = 0; y < 3; ++y) {
        std::string row;
        for (const std::vector<std::string>& glyph : glyphs)
            row += (row.empty() ? "" : ".") + glyph[y];
        // Replaces as many characters as it inserts, so the row keeps its width. For A and M the
        // top row becomes ".#." + "." + "#.#", seven columns. Four glyphs take 4 * 3 + 3 = 15 of
        // the 16 columns, so more would not fit.
        art[y].replace(0, row.size(), row);
    }
    return art;
}

// The same patterns build the test font and the expected picture, so the two cannot drift apart. A
// and P differ in their top and bottom rows, which makes the change from AM to PM visible.
const std::vector<std::string> kA = {".#.", "###", "#.#"};
const std::vector<std::string> kP = {"##.", "###", "#.."};
const std::vector<std::string> kM = {"#.#", "###", "#.#"};

}  // namespace

TEST_F(DisplayThreadTest, HeldFieldsFollowTheClockAndTheRtdBuffer)
{
    CTestFont font(3, 1, {{'A', kA}, {'P', kP}, {'M', kM}, {' ', {"...", "...", "..."}}});
    ASSERT_TRUE(font.IsLoaded());
    monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    // This fixture does not restore the clock settings as FieldTest does, so they are saved here
    // and put back at the end.
    const int16_t nZone = g_Peripheral.m_Clock.GetTimeZoneOffset();
    const bool bDst = g_Peripheral.m_Clock.IsDaylightSavingsEnabled();
    g_Peripheral.m_Clock.SetTimeZoneOffset(0);
    // Summer time must be off: on 1 May it would add an hour to 11:59:59, and the field would show
    // PM from the start.
    g_Peripheral.m_Clock.EnableDaylightSavings(false);
    // The font is given to the display before Start(), so it is in place when the first frame is
    // drawn.
    m_pDisplay->m_pFont = font;
    Start();

    // A clock field: AM turns PM at noon while the frame is held.
    SetClock(Seconds(2026, 5, 1, 11, 59, 59));
    // The long hold time keeps the frame in its hold phase through the ticks that follow, so a
    // changed picture cannot come from the frame being started again.
    m_pDisplay->m_Script = {"<MS><FR ht=\"1000\"><WD x=\"0\" y=\"0\" w=\"16\" h=\"3\"><TIME fmt=\"%p\"/></WD></FR></MS>\r\n"};
    m_pDisplay->PlaylistChange();
    // Two ticks, because a frame composed in one tick is put out in the next.
    Tick(2);
    ASSERT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    EXPECT_EQ(GlyphArt({kA, kM}), m_pDisplay->OutputArt());
    SetClock(Seconds(2026, 5, 1, 12, 0, 1));
    // The frame clock ages the text; at a tenth of the frame rate the hold renders it again.
    InInterrupt([](CScriptedDisplay& d) { d.m_nTextAge = kFastestFrameRate / 10; });
    Tick();
    // Still holding: the new text was drawn into the held frame.
    EXPECT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    EXPECT_EQ(GlyphArt({kP, kM}), m_pDisplay->OutputArt());

    // An RTD field: a write with its refresh request shows at the next tick.
    WriteRtd(50, "A");
    m_pDisplay->m_Script = {"<MS><FR ht=\"1000\"><WD x=\"0\" y=\"0\" w=\"16\" h=\"3\"><RTD item=\"50\" len=\"1\"/></WD></FR></MS>\r\n"};
    m_pDisplay->PlaylistChange();
    Tick(2);
    ASSERT_EQ(PHASE_HOLD, m_pDisplay->GetPhase());
    EXPECT_EQ(GlyphArt({kA}), m_pDisplay->OutputArt());
    WriteRtd(50, "P");
    // The request is made from the interrupt side, and unlike the clock field this one needs no
    // aged text: a single tick is enough to show the P.
    InInterrupt([](CScriptedDisplay& d) { d.RequestRtdRefresh(); });
    Tick();
    EXPECT_EQ(GlyphArt({kP}), m_pDisplay->OutputArt());

    g_Peripheral.m_Clock.SetTimeZoneOffset(nZone);
    g_Peripheral.m_Clock.EnableDaylightSavings(bDst);
    (void)g_Peripheral.m_RTD.WriteAll(0, ' ', CRTD::kSize, true);
    // Disconnected last, after the clock and the RTD buffer have been put back.
    monConnect(nullptr, nullptr, nullptr);
}
