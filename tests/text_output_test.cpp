#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::visible;

// Builds the element name with an optional value, as the last child of parent.
XmlNode* element(XmlNode& parent, const char* name, const char* value = "") {
    auto* node = new XmlNode;
    node->name = name;
    node->value = value;
    return parent.adoptChild(node);
}

XmlNode* section(XmlNode& parent, NodeKind kind, const char* value) {
    XmlNode* node = element(parent, kind == NodeKind::Comment ? "#COMMENT" : "#CDATA", value);
    node->kind = kind;
    return node;
}

PrintOptions printOptions(bool newline, char quote = '"', bool encode = true,
                          const EntityTable* table = &defaultEntityTable) {
    PrintOptions options;
    options.newline = newline;
    options.quoteChar = quote;
    options.encodeEntities = encode;
    options.entities = table;
    return options;
}

TEST(TextOutput, ChildrenIndentedOneLevelDeeper) {
    XmlNode root;
    root.name = "root";
    element(root, "x", "t");
    element(root, "y");
    EXPECT_EQ(visible(root.toText(defaultPrintOptions)), "¶<root>¶→<x>t</x>¶→<y/>¶</root>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(root.toText(flat), "<root><x>t</x><y/></root>");
}

TEST(TextOutput, ValueFollowsTheChildren) {
    XmlNode p;
    p.name = "p";
    p.value = "v";
    element(p, "c");
    EXPECT_EQ(visible(p.toText(defaultPrintOptions)), "¶<p>¶→<c/>¶→v¶</p>");
}

TEST(TextOutput, AttributeTextEndsWithASpace) {
    XmlNode e;
    e.name = "e";
    e.appendNewAttribute("id", "1");
    PrintOptions apostrophe = printOptions(true, '\'');
    EXPECT_EQ(visible(e.toText(apostrophe)), "¶<e id='1' />");
    element(e, "c");
    EXPECT_EQ(visible(e.toText(apostrophe)), "¶<e id='1' >¶→<c/>¶</e>");
    EXPECT_EQ(e.attributes[0]->toText(apostrophe), "id='1' ");
}

struct EncodingCase {
    const char* name;
    PrintOptions options;
    const char* attribute; // the text of attribute a="x'<&>\"" ...
    const char* element;   // ... and of the element's value x'<&>"
};

const Entity twoRowRecords[2] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}};
const EntityTable twoRowTable(twoRowRecords, 2);

const EncodingCase encodingCases[] = {
    {"Default", printOptions(false, '\''), "a='x&apos;&lt;&amp;&gt;&quot;' ",
     "x&apos;&lt;&amp;&gt;&quot;"},
    {"EncodingOff", printOptions(false, '\'', false), "a='x'<&>\"' ", "x'<&>\""},
    {"NoTable", printOptions(false, '"', true, nullptr), "a=\"x'<&>\"\" ", "x'<&>\""},
    {"CustomTable", printOptions(false, '"', true, &twoRowTable), "a=\"x'&lt;&amp;>\"\" ",
     "x'&lt;&amp;>\""},
};

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, AppliesToAttributeAndElementValues) {
    const EncodingCase& c = GetParam();
    XmlNode e;
    e.name = "e";
    e.value = "x'<&>\"";
    e.appendNewAttribute("a", "x'<&>\"");
    PrintOptions options = c.options;
    EXPECT_EQ(e.toText(options), std::string("<e ") + c.attribute + ">" + c.element + "</e>");
}

INSTANTIATE_TEST_SUITE_P(Options, Encoding, ::testing::ValuesIn(encodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextOutput, SectionsAreNeverEncoded) {
    XmlNode e;
    e.name = "e";
    section(e, NodeKind::Comment, "a<&b");
    section(e, NodeKind::CData, "<&>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(e.toText(flat), "<e><!--a<&b--><![CDATA[<&>]]></e>");
}

TEST(TextOutput, ProcessingInstructions) {
    XmlDocument document;
    XmlNode* pi = element(document, "xml");
    pi->kind = NodeKind::ProcessingInstruction;
    pi->value = "never written";
    EXPECT_EQ(visible(pi->toText(defaultPrintOptions)), "¶<?xml?>");
    pi->appendNewAttribute("version", "1.0");
    EXPECT_EQ(visible(pi->toText(defaultPrintOptions)), "¶<?xml version=\"1.0\" ?>");
}

TEST(TextOutput, DocumentBeginsWithTwoLineBreaks) {
    XmlDocument document;
    document.name = "ignored";
    document.value = "ignored";
    XmlNode* top = element(document, "top");
    element(*top, "in");
    EXPECT_EQ(visible(document.toText(defaultPrintOptions)), "¶¶<top>¶→<in/>¶</top>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(document.toText(flat), "<top><in/></top>");
}

TEST(TextOutput, UnknownKindIsWrittenAsAnElement) {
    XmlNode odd;
    odd.name = "odd";
    odd.kind = static_cast<NodeKind>(42);
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(odd.toText(flat), "<odd/>");
}

TEST(TextOutput, TabBaseStartsDeeperAndIsRestored) {
    XmlNode a;
    a.name = "a";
    XmlNode* b = element(a, "b");
    element(*b, "c");
    PrintOptions options = printOptions(true);
    options.tabBase = 2;
    EXPECT_EQ(visible(a.toText(options)), "¶→→<a>¶→→→<b>¶→→→→<c/>¶→→→</b>¶→→</a>");
    EXPECT_EQ(options.tabBase, 2);
    options.tabBase = -3; // no TABs below depth 0
    EXPECT_EQ(visible(a.toText(options)), "¶<a>¶<b>¶<c/>¶</b>¶</a>");
    EXPECT_EQ(options.tabBase, -3);
    EXPECT_EQ(defaultPrintOptions.tabBase, 0);
    a.toText(defaultPrintOptions);
    EXPECT_EQ(defaultPrintOptions.tabBase, 0);
}

TEST(TextOutput, ReadBackGivesTheSameText) {
    const char* text = "<r a=\"1\" ><x>t &amp; u</x><y b=\"&lt;\" /><z><w/>v</z></r>";
    XmlNode node;
    ASSERT_NE(node.parseElement(text, defaultParseOptions), nullptr);
    EXPECT_EQ(testing::oneLine(node), text);
}

// A wide tree of elements with the same attribute and value, and the text
// it must give, built piece by piece.
struct WideOutput {
    const char* name;
    const char* value;   // of every child and its attribute
    const char* encoded; // value as written
    bool newline;
};

const WideOutput wideOutputs[] = {
    {"PlainOneLine", "value-without-anything-to-encode-0123456789",
     "value-without-anything-to-encode-0123456789", false},
    {"PlainIndented", "value-without-anything-to-encode-0123456789",
     "value-without-anything-to-encode-0123456789", true},
    // Encoding makes the output several times what the values are, far
    // past any room kept for it.
    {"EncodedOneLine", "&&&&&&&&<<<<<<<<",
     "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;", false},
    {"EncodedIndented", "&&&&&&&&<<<<<<<<",
     "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;", true},
};

std::string expectedWideText(const WideOutput& c, int children) {
    const std::string lineBreak = c.newline ? "\r\n" : "";
    const std::string child = lineBreak + (c.newline ? "\t" : "") + "<item a=\"" + c.encoded +
                              "\" >" + c.encoded + "</item>";
    return lineBreak + "<r>" + testing::repeat(child, children) + lineBreak + "</r>";
}

std::string wideText(const WideOutput& c, int children) {
    XmlNode root;
    root.name = "r";
    for (int i = 0; i < children; ++i)
        element(root, "item", c.value)->appendNewAttribute("a", c.value);
    PrintOptions options = printOptions(c.newline);
    return root.toText(options);
}

class WideOutputs : public ::testing::TestWithParam<WideOutput> {};

// Outputs of many megabytes are written differently from short ones; both
// must give the same text.
TEST_P(WideOutputs, LargeOutputIsTheShortOneRepeated) {
    const WideOutput& c = GetParam();
    ASSERT_EQ(wideText(c, 3), expectedWideText(c, 3));
    const int children = 150000; // over 10 MB of output in every case
    const std::string text = wideText(c, children);
    ASSERT_GT(text.size(), 10u << 20);
    ASSERT_EQ(text.size(), expectedWideText(c, children).size());
    EXPECT_TRUE(text == expectedWideText(c, children));
}

// Every character written as a reference of ten, the longest a table holds,
// in values of every length from 1 to 64 over several megabytes: values end
// at every position near the end of the room kept for the output.
TEST(TextOutput, LongestReferencesNearTheEndOfTheRoom) {
    const Entity tenCharacters[1] = {{'x', "&xxxxxxxx;", 10}};
    const EntityTable table(tenCharacters, 1);
    XmlNode root;
    root.name = "r";
    std::string expected = "<r>";
    for (int i = 0; i < 10000; ++i) {
        const int length = 1 + i % 64;
        const std::string value(static_cast<std::size_t>(length), 'x');
        element(root, "v", value.c_str())->appendNewAttribute("a", value.c_str());
        const std::string encoded = testing::repeat("&xxxxxxxx;", length);
        expected += "<v a=\"" + encoded + "\" >" + encoded + "</v>";
    }
    expected += "</r>";
    PrintOptions options = printOptions(false, '"', true, &table);
    const std::string text = root.toText(options);
    ASSERT_GT(text.size(), 6u << 20);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WideOutputs, ::testing::ValuesIn(wideOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A large output is given room from what its first part suggests; children
// that are not alike must not change the text, nor leave the result holding
// far more memory than it uses.
struct UnevenOutput {
    const char* name;
    int firstCount;
    std::size_t firstLength; // of the value of each of the first children
    int thenCount;
    std::size_t thenLength; // of the value of each of the children after them
};

const UnevenOutput unevenOutputs[] = {
    // The room given falls short, and the rest goes on past it.
    {"LaterChildrenLonger", 200000, 8, 50000, 400},
    // The room given is several times what the output comes to.
    {"LaterChildrenShorter", 49000, 400, 150000, 8},
    // What the first children suggest is far more than memory holds.
    {"FewHugeChildrenFirst", 4, std::size_t(2) << 20, 200000, 1},
};

class UnevenOutputs : public ::testing::TestWithParam<UnevenOutput> {};

TEST_P(UnevenOutputs, TextIsExactAndRoomIsGivenBack) {
    const UnevenOutput& c = GetParam();
    XmlNode root;
    root.name = "r";
    std::string expected = "<r>";
    auto addChildren = [&](int count, std::size_t length) {
        const std::string value(length, 'v');
        for (int i = 0; i < count; ++i) {
            element(root, "i", value.c_str());
            expected += "<i>" + value + "</i>";
        }
    };
    addChildren(c.firstCount, c.firstLength);
    addChildren(c.thenCount, c.thenLength);
    expected += "</r>";

    PrintOptions options = printOptions(false);
    const std::string text = root.toText(options);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    EXPECT_LE(text.capacity(), text.size() + text.size() / 4);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnevenOutputs, ::testing::ValuesIn(unevenOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovelin
