// The twelve scenarios, run through a sink that collects what they show.
#include "scenarios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenario_texts.h"

namespace tovelin {
namespace {

using expected::fromNotation;
using expected::htmlAddress;

// Records a scenario's texts in the order shown. Each is copied into a string, so the pointer
// passed to show need not stay valid after the call.
class CollectingSink : public MessageSink {
public:
    void show(const char* text) override {
        // On null the assertion fails the test and returns from show, so no string is built from a
        // null pointer. The scenario itself carries on.
        ASSERT_NE(text, nullptr);
        texts.emplace_back(text);
    }

    std::vector<std::string> texts;
};

// Takes a test number from 1 to 12, one more than the table index. The sink is new on each call,
// so texts of different runs do not mix.
std::vector<std::string> textsOf(int number) {
    CollectingSink sink;
    testScenarios[number - 1].run(sink);
    return sink.texts;
}

// Forgets whatever earlier loads in this process recorded.
void clearDefaultErrorReport() {
    // These options are one object shared by the whole process, and a recorded error stays in it.
    // A test that looks at the report must therefore clear it first, whatever ran before.
    defaultParseOptions.errorOccurred = false;
    defaultParseOptions.errorPosition = nullptr;
    defaultParseOptions.errorCode = ParseError::NoError;
    defaultParseOptions.errorMessage.clear();
}

TEST(NotationTest, StandsForTabsAndLineBreaks) {
    // "¶" stands for the two characters "\r\n" and "→" for one TAB. The second check shows that
    // backslashes and quotes pass through unchanged.
    EXPECT_EQ(fromNotation("¶→a→¶b"), "\r\n\ta\t\r\nb");
    EXPECT_EQ(fromNotation(R"(c:\x "q")"), "c:\\x \"q\"");
}

TEST(SamplesTest, HaveTheirLengths) {
    struct Case {
        const char* name;
        const char* text;
        std::size_t length;
    };
    // A lost or doubled character in a sample changes its length. The HTML sample contains the
    // address from htmlAddress(), so its length is 143 plus that of the address.
    const Case cases[] = {
        {"sampleAddressBook", sampleAddressBook, 294},
        {"sampleNoCloseTag", sampleNoCloseTag, 75},
        {"sampleEscapedAttribute", sampleEscapedAttribute, 44},
        {"sampleSpacedValues", sampleSpacedValues, 62},
        {"sampleBareAmpersand", sampleBareAmpersand, 36},
        {"sampleBackslashPath", sampleBackslashPath, 42},
        {"sampleSections", sampleSections, 132},
        {"sampleNested", sampleNested, 30},
        {"sampleHtml without its address", sampleHtml, 143 + std::strlen(htmlAddress().c_str())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::strlen(c.text), c.length) << c.name;
    }
}

// The characters the length check cannot see: escapes, quotes and TABs.
TEST(SamplesTest, HoldTheirSpecialCharacters) {
    // Read as characters, the attribute is <\'asdf\">, with a backslash before each quote.
    EXPECT_STREQ(sampleEscapedAttribute, "<XML><TAG attr='<\\'asdf\\\">'>asdf</TAG></XML>");
    // Four backslashes here are two in the sample: the path takes 8 characters of the 42. After
    // parsing one is left, as in the c:\myaa that Test 8 shows.
    EXPECT_STREQ(sampleBackslashPath, "<XML><TAG attr='c:\\\\myaa'>asdf</TAG></XML>");
    EXPECT_STREQ(sampleNested, "<A>  <B>\t <C/>\t <D/>  </B></A>");
    EXPECT_STREQ(sampleSections, "<?xml version='1.0'?><!-- comment --><![CDATA[some data]]><a>\t"
                                 "<![CDATA[some data]]>\tvalue\t<![CDATA[some data2]]></a>"
                                 "<!-- comment2-->");
    EXPECT_STREQ(sampleHtml,
                 ("<html>  <body width='100'>     Some times I got say...\t <font name='system' "
                  "size='1'/>\t <a href='" +
                  htmlAddress() + "' target=_blank>\t <HR>\t Thanks  </body></html>")
                     .c_str());
}

// Output would change any of these characters, and the parser would take a
// backslash as an escape.
TEST(SamplesTest, HtmlAddressIsWrittenBackUnchanged) {
    const std::string address = htmlAddress();
    EXPECT_FALSE(address.empty());
    EXPECT_EQ(address.find_first_of("'\"<>&\\"), std::string::npos) << address;
}

TEST(SamplesTest, CustomEntityRecords) {
    EXPECT_EQ(customEntityRecords[0].ch, '<');
    EXPECT_STREQ(customEntityRecords[0].reference, "&lt;");
    EXPECT_EQ(customEntityRecords[1].ch, '&');
    EXPECT_STREQ(customEntityRecords[1].reference, "&amp;");
}

TEST(ScenarioTableTest, ListsTheButtonsInOrder) {
    struct Row {
        const char* label;
        void (*run)(MessageSink&);
    };
    // Number and command id follow the position, not the label: the second row labelled "Test. 6"
    // is test 7 with id 1006. Comparing the function pointers catches a label paired with the
    // wrong scenario.
    const Row rows[12] = {
        {"Test. 1: Simple Plane XML Parse", runTest1},
        {"Test. 2: Get Child Elements, Attributes", runTest2},
        {"Test. 3: DOM Modify", runTest3},
        {"Test. 4: Error Handling", runTest4},
        {"Test. 5: Entity and Escape Char Test", runTest5},
        {"Test. 6: Configurate Parse and Display", runTest6},
        {"Test. 6: Using Custom Entity Table", runTest7},
        {"Test. 8 escape", runTest8},
        {"Test. 9 : Branch Copy", runTest9},
        {"Test 10 : parsing with PI/CDATA/Comment", runTest10},
        {"Test 11 : parsing html (un-welformed xml)", runTest11},
        {"Test 12 'Find' search all childs nodes", runTest12},
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("test " + std::to_string(i + 1));
        EXPECT_EQ(testScenarios[i].number, i + 1);
        EXPECT_EQ(testScenarios[i].commandId, 1000 + i);
        EXPECT_STREQ(testScenarios[i].label, rows[i].label);
        EXPECT_EQ(testScenarios[i].run, rows[i].run);
    }
}

class ScenarioTextsTest : public ::testing::TestWithParam<int> {};

TEST_P(ScenarioTextsTest, ShowsExactlyItsTexts) {
    const int number = GetParam();
    EXPECT_EQ(textsOf(number), expected::texts(number));
    // The print options are shared between runs, so an indentation left behind by one scenario
    // would move the output of the next.
    EXPECT_EQ(defaultPrintOptions.tabBase, 0);
}

// Range leaves out its end, so this makes twelve tests, named Test1 to Test12.
INSTANTIATE_TEST_SUITE_P(AllTwelve, ScenarioTextsTest, ::testing::Range(1, 13),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Test" + std::to_string(info.param);
                         });

TEST(ScenarioRunsTest, SameTextsInAnyOrderAndOnEveryRun) {
    // The third order runs 4, 6, 7 and 11 twice, with other tests in between, to show that no run
    // leaves state that changes a later one.
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {11, 4, 11, 7, 2, 9, 4, 12, 6, 1, 3, 8, 10, 5, 7, 6},
    };
    for (const std::vector<int>& order : orders) {
        for (int number : order) {
            SCOPED_TRACE("test " + std::to_string(number));
            EXPECT_EQ(textsOf(number), expected::texts(number));
            EXPECT_EQ(defaultPrintOptions.tabBase, 0);
        }
    }
}

TEST(ScenarioRunsTest, OnlyTheHtmlElementLoadFailsWithTheDefaults) {
    clearDefaultErrorReport();
    for (int number = 1; number <= 12; ++number) {
        // Test 11 is left out here because its load is the one expected to record an error.
        if (number != 11) {
            textsOf(number);
        }
    }
    EXPECT_FALSE(defaultParseOptions.errorOccurred) << defaultParseOptions.errorMessage;

    textsOf(11);
    EXPECT_TRUE(defaultParseOptions.errorOccurred);
    EXPECT_EQ(defaultParseOptions.errorCode, ParseError::EndTagMismatch);
    EXPECT_EQ(defaultParseOptions.errorMessage, expected::htmlMismatchMessage);
    const char* position = defaultParseOptions.errorPosition;
    ASSERT_NE(position, nullptr);
    // The position points into the sample itself rather than into a copy, which is what makes this
    // pointer comparison meaningful. The terminator counts as inside, the first character does
    // not.
    EXPECT_TRUE(position > sampleHtml && position <= sampleHtml + std::strlen(sampleHtml));

    // The first error stays, and the texts do not depend on it.
    for (int number = 12; number >= 1; --number) {
        EXPECT_EQ(textsOf(number), expected::texts(number)) << "test " << number;
    }
    // The loop has run test 11 a second time, and the report must still read as it did after the
    // first.
    EXPECT_EQ(defaultParseOptions.errorCode, ParseError::EndTagMismatch);
    EXPECT_EQ(defaultParseOptions.errorMessage, expected::htmlMismatchMessage);
    EXPECT_EQ(defaultParseOptions.errorPosition, position);
}

TEST(ScenarioRunsTest, HtmlElementLoadKeepsAnEarlierError) {
    clearDefaultErrorReport();
    XmlNode node;
    // Plants an error from a text other than the HTML sample: the mismatched end tag gives a null
    // result and fills the report.
    EXPECT_EQ(node.parseElement("<a></b>", defaultParseOptions), nullptr);
    // A copy, since test 11 works with the same options object and the comparison needs the
    // message as it was before.
    const std::string earlier = defaultParseOptions.errorMessage;
    ASSERT_TRUE(defaultParseOptions.errorOccurred);

    EXPECT_EQ(textsOf(11), expected::texts(11));
    EXPECT_EQ(defaultParseOptions.errorMessage, earlier);
    // Takes the planted error out of the shared options again.
    clearDefaultErrorReport();
}

} // namespace
} // namespace tovelin
