// tests/platform/monitor/console_line_editor_test.cpp: mirrors platform/monitor/console_line_editor.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/monitor/console_line_editor.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// Feeds each case to a fresh editor one character at a time and compares the completed lines and
// the echo. When Feed returns LineDone, the test copies Line() and then calls Clear() before the
// next character. The echo goes through the console's output hook, so the capture is set up before
// the editor is used.
struct EditCase {
    const char* name;
    std::string typed;
    std::vector<std::string> lines;   // the lines completed, in order
    std::string echo;
};

// Exactly the longest line, so the next printable character is refused with a bell.
const std::string kFull(kConsoleLineMax, 'x');

// Each erased character echoes as back, blank, back, so Ctrl-U after "abc" gives three such
// groups. Literals such as "\x7f" "c" are split because the c would otherwise be read as another
// hex digit.
const EditCase kCases[] = {
    {"plain line", "ls\r", {"ls"}, "ls\r\n"},
    {"backspace erases one", "ab\bc\r", {"ac"}, "ab\b \bc\r\n"},
    {"DEL erases one", "ab\x7f" "c\n", {"ac"}, "ab\b \bc\r\n"},
    {"backspace on an empty line does nothing", "\b\x7fx\r", {"x"}, "x\r\n"},
    {"Ctrl-U erases the line", "abc\x15" "d\r", {"d"}, "abc\b \b\b \b\b \bd\r\n"},
    {"CR LF is one line end", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
    {"LF LF is two", "\n\n", {"", ""}, "\r\n\r\n"},
    {"CR CR is two", "\r\r", {"", ""}, "\r\n\r\n"},
    {"control characters are ignored", "a\x01\tb\x1b\r", {"ab"}, "ab\r\n"},
    {"over-long: bell, nothing taken", kFull + "yz\r", {kFull}, kFull + "\a\a\r\n"},
    {"over-long, then room again", kFull + "y\bz\r", {kFull.substr(1) + "z"}, kFull + "\a\b \bz\r\n"},
};

}  // namespace

TEST(ConsoleLineEditor, EditsEachCase)
{
    for (const EditCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CConsoleCapture capture;
        CConsoleLineEditor editor;
        std::vector<std::string> aLines;
        for (char ch : c.typed) {
            if (editor.Feed(ch) == CConsoleLineEditor::EResult::LineDone) {
                aLines.push_back(editor.Line());
                editor.Clear();
            }
        }
        EXPECT_EQ(c.lines, aLines);
        EXPECT_EQ(c.echo, capture.Take());
    }
}
