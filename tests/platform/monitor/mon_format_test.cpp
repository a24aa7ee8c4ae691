// tests/platform/monitor/mon_format_test.cpp: mirrors platform/monitor/mon_format.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/monitor/mon_format.h"

namespace {

// Checks MonFormat, a printf-like formatter that takes its values as an array of machine words and
// writes each character to a sink. The string sink collects the output, and tests compare both the
// text and the returned count. Bad arguments are refused before any output, whereas running out of
// values part way returns -1 but keeps what was already written.
class CStringSink : public CFormatSink {
public:
    void Put(char c) override { m_sText += c; }
    std::string m_sText;
};

// Strings travel as words like any other value; only the pointer is passed, so the text must live
// until the call is over.
intptr_t Text(const char* p) { return reinterpret_cast<intptr_t>(p); }

struct FormatCase {
    const char* name;
    const char* format;
    // A star in the format takes a word of its own, ahead of the value it applies to.
    std::vector<intptr_t> values;
    std::string expected;
    int result;   // -1: a value was missing; else the count written
};

// Defined above kCases because the table uses it while it is being built, and objects in one file
// are initialized in order of definition.
const std::string k255Blanks(255, ' ');

// Without "ll" only the low 32 bits of a word count, as on the board: 0xFFFFFFFF prints as -1 and
// 0x100000001 with "%lu" as 1. "h" keeps 16 bits, so 0x12345 becomes 0x2345, which is 9029. A
// width or precision of 300 is cut to 256, hence 255 blanks or zeros before the "1". Formats that
// are not understood, "%n" among them, are copied as they stand and take no value.
const FormatCase kCases[] = {
    {"plain text", "hello", {}, "hello", 5},
    {"percent", "100%%", {}, "100%", 4},
    {"decimal", "%d", {42}, "42", 2},
    {"negative", "%d", {-42}, "-42", 3},
    {"%i", "%i", {7}, "7", 1},
    {"board int: low 32 bits signed", "%d", {intptr_t(0xFFFFFFFFu)}, "-1", 2},
    {"most negative int", "%d", {intptr_t(INT32_MIN)}, "-2147483648", 11},
    {"unsigned of -1", "%u", {-1}, "4294967295", 10},
    {"hex", "%x %X", {255, 255}, "ff FF", 5},
    {"alternate hex", "%#x %#X", {255, 255}, "0xff 0XFF", 9},
    {"alternate hex of 0 has no prefix", "%#x", {0}, "0", 1},
    {"octal", "%o", {8}, "10", 2},
    {"alternate octal", "%#o", {8}, "010", 3},
    {"alternate octal of 0", "%#o", {0}, "0", 1},
    {"width", "%5d", {42}, "   42", 5},
    {"left", "%-5d|", {42}, "42   |", 6},
    {"zero pad", "%05d", {42}, "00042", 5},
    {"zero pad after the sign", "%05d", {-42}, "-0042", 5},
    {"zero pad after 0x", "%#06x", {10}, "0x000a", 6},
    {"left beats zero", "%-05d|", {42}, "42   |", 6},
    {"plus", "%+d %+d", {5, -5}, "+5 -5", 5},
    {"space", "% d", {5}, " 5", 2},
    {"plus beats space", "%+ d", {5}, "+5", 2},
    {"precision", "%.3d", {7}, "007", 3},
    {"precision 0 of 0 prints no digit", "[%.0d]", {0}, "[]", 2},
    {"precision disables zero pad", "%05.3d", {7}, "  007", 5},
    {"star width", "%*d", {5, 42}, "   42", 5},
    {"negative star width is left", "%*d|", {-5, 42}, "42   |", 6},
    {"star precision", "%.*d", {3, 7}, "007", 3},
    {"negative star precision is none", "%.*d", {-1, 7}, "7", 1},
    {"h: 16 bits", "%hd %hd", {0x12345, 0xFFFF}, "9029 -1", 7},
    {"hh: 8 bits", "%hhu", {0x1FF}, "255", 3},
    {"l: 32 bits as on the board", "%ld %lu", {-1, intptr_t(0x100000001LL)}, "-1 1", 4},
    {"ll: the whole word", "%lld %llx", {intptr_t(0x100000000LL), -1}, "4294967296 ffffffffffffffff", 27},
    {"ll most negative", "%lld", {intptr_t(INT64_MIN)}, "-9223372036854775808", 20},
    {"char", "%c%c", {'O', 'K'}, "OK", 2},
    {"char width", "%3c|%-3c|", {'A', 'B'}, "  A|B  |", 8},
    {"char takes the low byte", "%c", {0x141}, "A", 1},
    {"string", "%s", {Text("abc")}, "abc", 3},
    {"string width", "%5s|%-5s|", {Text("abc"), Text("abc")}, "  abc|abc  |", 12},
    {"string precision", "%.2s", {Text("abc")}, "ab", 2},
    {"null string", "%s", {0}, "(null)", 6},
    {"null string precision", "%.3s", {0}, "(nu", 3},
    {"pointer", "%p", {0x1234}, "0x1234", 6},
    {"null pointer", "%p", {0}, "0x0", 3},
    {"unknown conversion as it stands", "a%qb", {}, "a%qb", 4},
    {"%n stores nothing", "%n!", {}, "%n!", 3},
    {"lone percent at the end", "50%", {}, "50%", 3},
    {"format ends inside a field", "x%-5", {}, "x%-5", 4},
    {"width cut to the maximum", "%300d", {1}, k255Blanks + "1", 256},
    {"precision cut to the maximum", "%.300d", {1}, std::string(255, '0') + "1", 256},
    {"twelve values", "%d%d%d%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "123456789101112", 15},
    {"extra values are ignored", "%d", {1, 2}, "1", 1},
    {"missing value: output up to it", "a%db%dc", {1}, "a1b", -1},
    {"missing value for a star", "x%*d", {5}, "x", -1},
    {"missing string", "x%s", {}, "x", -1},
    {"missing precision star", "%.*s", {}, "", -1},
};

}  // namespace

TEST(MonFormat, FormatsEachCase)
{
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, because the text only grows.
        CStringSink sink;
        // For a case without values, data() may be a null pointer. That is allowed with a count of
        // 0, while a null array with a count of 1 is refused.
        EXPECT_EQ(c.result, MonFormat(sink, c.format, int(c.values.size()), c.values.data()));
        EXPECT_EQ(c.expected, sink.m_sText);
    }
}

TEST(MonFormat, RefusesBadArgumentsWithoutWriting)
{
    const intptr_t aValue[] = {1};
    struct BadCase { const char* name; const char* format; int count; const intptr_t* values; };
    const BadCase kBad[] = {
        {"null format", nullptr, 0, nullptr},
        {"negative count", "%d", -1, aValue},
        {"null values with a count", "%d", 1, nullptr},
    };
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        CStringSink sink;
        EXPECT_EQ(-1, MonFormat(sink, c.format, c.count, c.values));
        // Nothing may reach the sink here, unlike a missing value, where the output before the gap
        // remains.
        EXPECT_EQ("", sink.m_sText);
    }
}

TEST(MonFormat, StringPrecisionNeverReadsPastIt)
{
    // Exactly three characters and no terminator: the formatter has to stop at the precision.
    // Searching for the end of the string first would read beyond the array.
    const char aNoTerminator[3] = {'a', 'b', 'c'};
    const intptr_t aValues[] = {Text(aNoTerminator)};
    CStringSink sink;
    EXPECT_EQ(3, MonFormat(sink, "%.3s", 1, aValues));
    EXPECT_EQ("abc", sink.m_sText);
}
