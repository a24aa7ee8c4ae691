// tests/platform/monitor/environment_test.cpp: mirrors platform/monitor/environment.cpp and
// environment_script.cpp (the start-up script "monrc").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/monitor/environment.h"
#include "platform/monitor/monitor.h"

namespace {

// Exercises the variable table through its set, get, list and script calls. The table outlives a
// single test, so the fixture clears it before and after each one, and the table-driven tests
// clear it again for each row to keep rows independent. All() copies the whole environment in the
// order MonEnvForEach visits it, so one comparison checks names, values and order together.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { MonEnvClear(); }
    void TearDown() override { MonEnvClear(); }

    static std::vector<std::pair<std::string, std::string>> All()
    {
        std::vector<std::pair<std::string, std::string>> aAll;
        // The lambda captures nothing; the vector reaches it through pContext. Each pair is copied
        // into strings, so the snapshot does not change with the table.
        MonEnvForEach([](const char* pName, const char* pValue, void* pContext) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(pContext)->emplace_back(pName, pValue);
        }, &aAll);
        return aAll;
    }
};

// A variable's value as a test shows it: unset is not the same as empty.
std::string Shown(const char* pValue) { return pValue ? "\"" + std::string(pValue) + "\"" : "(unset)"; }

// These four sit on either side of the limits: the longest accepted and one character more. They
// must be defined before the tables below, which use them while they are being initialised, and
// kSetCases keeps pointers into them.
const std::string kLongestName(kEnvMaxNameLength, 'N');
const std::string kLongestValue(kEnvMaxValueLength, 'v');
const std::string kTooLongName(kEnvMaxNameLength + 1, 'N');
const std::string kTooLongValue(kEnvMaxValueLength + 1, 'v');

struct SetCase {
    const char* name;
    const char* var;
    const char* value;
    int result;
    const char* after;   // MonGetenv(var) afterwards; null = unset
};

// Each row starts with IPADD set to "old". That is why the row with the too long value expects
// "old" afterwards, and why the two unsetting rows show a real removal.
const SetCase kSetCases[] = {
    {"set", "IPADD", "10.0.0.9", 0, "10.0.0.9"},
    {"value with blanks", "PLATFORM", "PPC405 J4 board R2", 0, "PPC405 J4 board R2"},
    {"longest name and value", kLongestName.c_str(), kLongestValue.c_str(), 0, kLongestValue.c_str()},
    {"null value unsets", "IPADD", nullptr, 0, nullptr},
    {"empty value unsets", "IPADD", "", 0, nullptr},
    {"name too long", kTooLongName.c_str(), "x", -1, nullptr},
    {"value too long", "IPADD", kTooLongValue.c_str(), -1, "old"},
    {"empty name", "", "x", -1, nullptr},
    {"null name", nullptr, "x", -1, nullptr},
    {"blank in name", "A B", "x", -1, nullptr},
    {"'=' in name", "A=B", "x", -1, nullptr},
};

}  // namespace

TEST_F(EnvironmentTest, SetsUnsetsAndRefuses)
{
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.name);
        MonEnvClear();
        ASSERT_EQ(0, MonSetenv("IPADD", "old"));
        EXPECT_EQ(c.result, MonSetenv(c.var, c.value));
        // Shown turns both sides into text, so an unset variable and an empty one compare as
        // different. A null name is not looked up and counts as unset.
        EXPECT_EQ(Shown(c.after), Shown(c.var ? MonGetenv(c.var) : nullptr));
        if (c.result != 0) {
            EXPECT_STREQ("old", MonGetenv("IPADD"));   // a refusal changes nothing
        }
    }
}

TEST_F(EnvironmentTest, UnsetGivesNullAndNamesAreCaseSensitive)
{
    EXPECT_EQ(nullptr, MonGetenv("IPADD"));
    EXPECT_EQ(nullptr, MonGetenv(nullptr));
    ASSERT_EQ(0, MonSetenv("IPADD", "1.2.3.4"));
    EXPECT_EQ(nullptr, MonGetenv("ipadd"));
    // Unsetting a name that was never set counts as success.
    EXPECT_EQ(0, MonSetenv("NEVERSET", nullptr));
}

TEST_F(EnvironmentTest, ValuePointerStaysWhileOthersChange)
{
    ASSERT_EQ(0, MonSetenv("A", "1"));
    ASSERT_EQ(0, MonSetenv("B", "2"));
    const char* pB = MonGetenv("B");
    ASSERT_EQ(0, MonSetenv("A", nullptr));
    ASSERT_EQ(0, MonSetenv("C", "3"));   // may take A's slot, never B's
    EXPECT_STREQ("2", pB);
    // The value passed in may be the very storage being written, so setting has to cope with
    // source and destination overlapping.
    ASSERT_EQ(0, MonSetenv("B", MonGetenv("B")));   // its own text as the new value
    EXPECT_STREQ("2", MonGetenv("B"));
}

TEST_F(EnvironmentTest, FullTableRefusesOnlyNewNames)
{
    for (int i = 0; i < kEnvMaxVariables; ++i)
        ASSERT_EQ(0, MonSetenv(("V" + std::to_string(i)).c_str(), "x")) << i;
    EXPECT_EQ(-1, MonSetenv("ONEMORE", "x"));
    // A new value for an existing name needs no further entry, so it works even when the table is
    // full. Unsetting V1 then frees the entry that ONEMORE takes.
    EXPECT_EQ(0, MonSetenv("V0", "changed"));
    EXPECT_EQ(0, MonSetenv("V1", nullptr));
    EXPECT_EQ(0, MonSetenv("ONEMORE", "x"));
}

TEST_F(EnvironmentTest, ListsInNameOrder)
{
    // Set in an order where neither the order of insertion nor its reverse gives the expected
    // list.
    ASSERT_EQ(0, MonSetenv("NETMASK", "255.0.0.0"));
    ASSERT_EQ(0, MonSetenv("ETHERADD", "02:7B:4F:05:00:01"));
    ASSERT_EQ(0, MonSetenv("IPADD", "127.0.0.1"));
    const std::vector<std::pair<std::string, std::string>> aExpected = {
        {"ETHERADD", "02:7B:4F:05:00:01"}, {"IPADD", "127.0.0.1"}, {"NETMASK", "255.0.0.0"}};
    EXPECT_EQ(aExpected, All());
}

namespace {

struct ScriptCase {
    const char* name;
    std::string script;
    // Counts the lines that took effect, not the variables left: setting A twice gives 2 with one
    // variable, and two unsetting lines give 2 with none.
    int applied;
    std::vector<std::pair<std::string, std::string>> env;   // the whole environment afterwards
};

// A script that contains the text "OLD" must list the surviving OLD and OLD2 in env itself, in
// name order, because the test adds them only for the other scripts. In the row of ignored lines
// only "set C 3" counts: "setA" has no blank, a bare "set" has no name, and "unset" and "SET" are
// not the command.
const ScriptCase kScriptCases[] = {
    {"as the firmware writes it",
     "set ETHERADD 02:7B:4F:05:00:01\nset IPADD 10.0.0.9\nset NETMASK 255.255.255.0\nset GIPADD 10.0.0.1\n", 4,
     {{"ETHERADD", "02:7B:4F:05:00:01"}, {"GIPADD", "10.0.0.1"}, {"IPADD", "10.0.0.9"}, {"NETMASK", "255.255.255.0"}}},
    {"CR LF line ends", "set A 1\r\nset B 2\r\n", 2, {{"A", "1"}, {"B", "2"}}},
    {"last line without a line end", "set A 1\nset B 2", 2, {{"A", "1"}, {"B", "2"}}},
    {"value is the rest of the line", "set PLATFORM PPC405 J4 board R2\n", 1, {{"PLATFORM", "PPC405 J4 board R2"}}},
    {"only the first blank after the name goes", "set A  two blanks \n", 1, {{"A", " two blanks "}}},
    {"empty value unsets", "set OLD\nset OLD2 \n", 2, {}},
    {"tabs and leading blanks", "  set\tA\t1\n", 1, {{"A", "1"}}},
    {"other lines are ignored", "# comment\nsetA 1\nset\nunset OLD\nSET B 2\nset C 3\n", 1,
     {{"C", "3"}, {"OLD", "x"}, {"OLD2", "y"}}},
    {"later lines win", "set A 1\nset A 2\n", 2, {{"A", "2"}}},
    {"refused lines are skipped", "set " + kTooLongName + " 1\nset A=B 1\nset C 3\n", 1,
     {{"C", "3"}}},
    {"empty script", "", 0, {}},
};

}  // namespace

TEST_F(EnvironmentTest, AppliesStartupScripts)
{
    for (const ScriptCase& c : kScriptCases) {
        SCOPED_TRACE(c.name);
        MonEnvClear();
        // Planted before each script to show whether variables it does not mention survive.
        ASSERT_EQ(0, MonSetenv("OLD", "x"));
        ASSERT_EQ(0, MonSetenv("OLD2", "y"));
        EXPECT_EQ(c.applied, MonEnvApplyScript(c.script.data(), int(c.script.size())));
        auto aExpected = c.env;
        if (c.script.find("OLD") == std::string::npos) {   // untouched variables stay
            aExpected.insert(aExpected.end(), {{"OLD", "x"}, {"OLD2", "y"}});
            // All() lists in name order, so the appended pairs have to be sorted into place.
            std::sort(aExpected.begin(), aExpected.end());
        }
        EXPECT_EQ(aExpected, All());
    }
}

TEST_F(EnvironmentTest, ScriptLengthIsHonoured)
{
    const char aText[] = "set A 1\nset B 2\n";
    // Eight bytes are exactly "set A 1" and its line end.
    EXPECT_EQ(1, MonEnvApplyScript(aText, 8));   // the second line lies beyond the length
    EXPECT_STREQ("1", MonGetenv("A"));
    EXPECT_EQ(nullptr, MonGetenv("B"));
    // Null text or a negative length applies nothing and returns 0, not an error code.
    EXPECT_EQ(0, MonEnvApplyScript(nullptr, 10));
    EXPECT_EQ(0, MonEnvApplyScript(aText, -1));
}
