/*
 * Runs parsePlist on small XML documents and compares the JSON tree and the log with what is
 * expected, then reads a plist from disk through readPlist. The documents are rows of a table: a
 * parameterised test takes one row at a time, captures the log during the parse and checks tree
 * and log together. In a usable document a bad value is left out and named in one log line, while
 * a document without a usable top value gives no tree at all. The tests after the table cover what
 * it cannot show: the kind of a JSON number and access to files.
 */
#include "engine/io/Plist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "log_capture.h"

namespace eng {
namespace {

using nlohmann::json;

using test::LogCapture;

// The body goes in unescaped and unchecked, so a row can pass broken markup or nothing at all.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

struct Case {
    const char* name;
    std::string xml;
    std::string expected;  // JSON text; empty: the document is refused
    const char* logged;    // nullptr: no log line; else the one line must contain it
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PlistCases : public testing::TestWithParam<Case> {};

TEST_P(PlistCases, ParsesToExpectedTreeWithAtMostOneLogLine) {
    const Case& c = GetParam();
    // The capture starts before the parse, so that whatever the parse logs lands in log.lines.
    LogCapture log;
    std::optional<json> got = parsePlist(c.xml, "fx/test.plist");
    if (!c.expected.empty()) {
        // ASSERT rather than EXPECT: the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(got.has_value());
        // Both sides are compared as trees, so spacing and key order in the expected text do not
        // matter.
        EXPECT_EQ(*got, json::parse(c.expected));
    } else {
        EXPECT_FALSE(got.has_value());
    }
    if (c.logged) {
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("fx/test.plist"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
    } else {
        // The streamed lines[0] is evaluated only when the expectation fails, which means there is
        // at least one line to show.
        EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    }
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A document that parses to an empty dict must say "{}", because an empty `expected` stands for
// refusal. In the last row 70 nested arrays come out as 65, the top one and 64 levels below it,
// and the cut gives one log line in all.
const Case kCases[] = {
    {"EveryScalarType",
     plist("<dict><key>s</key><string>a &amp; b</string><key>r</key><real>-2.5e1</real>"
           "<key>i</key><integer> +42\n</integer><key>t</key><true/><key>f</key><false/>"
           "<key>d</key><data>AAEC</data><key>e</key><string/></dict>"),
     R"({"s": "a & b", "r": -25.0, "i": 42, "t": true, "f": false, "d": "AAEC", "e": ""})",
     nullptr},
    {"NestedDictsAndArrays",
     plist("<dict><key>a</key><array><integer>1</integer><dict><key>b</key><array/></dict>"
           "</array><key>c</key><dict><key>d</key><dict/></dict></dict>"),
     R"({"a": [1, {"b": []}], "c": {"d": {}}})", nullptr},
    {"TopValueNeedNotBeADict", plist("<array><string>x</string></array>"), R"(["x"])", nullptr},
    {"BrokenXml", plist("<dict><key>a</key><string>x</dict>"), "", "broken XML"},
    {"NotXmlAtAll", "particles!", "", "broken XML"},
    {"WrongRoot", "<dict><key>a</key><integer>1</integer></dict>", "", "not <plist>"},
    {"EmptyPlist", plist(""), "", "no value"},
    {"IntegerThatIsNoInteger",
     plist("<dict><key>n</key><integer>12abc</integer><key>ok</key><true/></dict>"),
     R"({"ok": true})", "\"n\""},
    {"IntegerWithFraction", plist("<dict><key>n</key><integer>1.5</integer></dict>"), "{}",
     "\"n\""},
    {"IntegerOutOfRange", plist("<dict><key>n</key><integer>99999999999999999999</integer></dict>"),
     "{}", "\"n\""},
    {"RealThatIsNotFinite", plist("<dict><key>x</key><real>nan</real></dict>"), "{}", "\"x\""},
    {"RealWithComma", plist("<dict><key>x</key><real>0,5</real></dict>"), "{}", "\"x\""},
    {"BadValueNamesItsNestedPath",
     plist("<dict><key>outer</key><dict><key>inner</key><real>x</real></dict></dict>"),
     R"({"outer": {}})", "\"outer/inner\""},
    {"BadValueInArrayNamesItsIndex",
     plist("<dict><key>list</key><array><real>1</real><integer>?</integer></array></dict>"),
     R"({"list": [1.0]})", "\"list[1]\""},
    {"KeyWithoutValue", plist("<dict><key>a</key><key>b</key><integer>2</integer></dict>"),
     R"({"b": 2})", "\"a\""},
    {"ValueWithoutKey", plist("<dict><integer>2</integer><key>b</key><true/></dict>"),
     R"({"b": true})", "without a <key>"},
    {"UnknownElement", plist("<dict><key>a</key><float>1</float></dict>"), "{}", "<float>"},
    {"UnusableTopValue", plist("<integer>x</integer>"), "", "top value"},
    {"DeepNestingIsCutBelow64Levels", plist(repeated("<array>", 70) + repeated("</array>", 70)),
     repeated("[", 65) + repeated("]", 65), "deeper than 64"},
};

// The row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, PlistCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// JSON equality calls 3 and 3.0 equal, so the kinds are checked apart.
TEST(Plist, IntegersStayIntegersAndRealsStayReals) {
    // -9000000000 does not fit in 32 bits, so this also fails if integers are narrowed on the way.
    // The real is written as plain "3" to show that the element decides the kind, not the look of
    // the number.
    std::optional<json> got = parsePlist(
        plist("<dict><key>i</key><integer>-9000000000</integer><key>r</key><real>3</real></dict>"),
        "kinds.plist");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE((*got)["i"].is_number_integer());
    EXPECT_EQ((*got)["i"].get<int64_t>(), -9000000000);
    EXPECT_TRUE((*got)["r"].is_number_float());
}

TEST(Plist, ReadsAFileAndReportsAMissingOneOnce) {
    // The process id keeps test processes that run at the same time from sharing one file.
    std::string path = testing::TempDir() + "plist_test_" + std::to_string(getpid()) + ".plist";
    {
        // The stream closes at the end of this block, which flushes the text before readPlist
        // opens the file.
        std::ofstream out(path);
        out << plist("<dict><key>maxParticles</key><integer>7</integer></dict>");
    }
    LogCapture log;
    std::optional<json> got = readPlist(path);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)["maxParticles"], 7);
    EXPECT_TRUE(log.lines.empty());

    std::remove(path.c_str());
    // The same capture is still running and was empty until here, so the single line checked below
    // comes from the missing file.
    EXPECT_FALSE(readPlist(path + ".missing").has_value());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(".missing"), std::string::npos) << log.lines[0];
}

}  // namespace
}  // namespace eng
