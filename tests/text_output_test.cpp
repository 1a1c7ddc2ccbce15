#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::visible;

using testing::RecordingWriter;

// The text of node as toText gives it; writeTo must give the same, and
// both must leave tabBase as they found it.
std::string textOf(const XmlNode& node, PrintOptions& options) {
    const std::int32_t tabBase = options.tabBase;
    const std::string text = node.toText(options);
    EXPECT_EQ(options.tabBase, tabBase);
    RecordingWriter writer;
    node.writeTo(writer, options);
    EXPECT_EQ(options.tabBase, tabBase);
    EXPECT_TRUE(writer.text() == text) << "writeTo differs from toText";
    return text;
}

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
    EXPECT_EQ(visible(textOf(root, defaultPrintOptions)), "¶<root>¶→<x>t</x>¶→<y/>¶</root>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(textOf(root, flat), "<root><x>t</x><y/></root>");
}

TEST(TextOutput, ValueFollowsTheChildren) {
    XmlNode p;
    p.name = "p";
    p.value = "v";
    element(p, "c");
    EXPECT_EQ(visible(textOf(p, defaultPrintOptions)), "¶<p>¶→<c/>¶→v¶</p>");
}

TEST(TextOutput, AttributeTextEndsWithASpace) {
    XmlNode e;
    e.name = "e";
    e.appendNewAttribute("id", "1");
    PrintOptions apostrophe = printOptions(true, '\'');
    EXPECT_EQ(visible(textOf(e, apostrophe)), "¶<e id='1' />");
    element(e, "c");
    EXPECT_EQ(visible(textOf(e, apostrophe)), "¶<e id='1' >¶→<c/>¶</e>");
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
    EXPECT_EQ(textOf(e, options), std::string("<e ") + c.attribute + ">" + c.element + "</e>");
}

INSTANTIATE_TEST_SUITE_P(Options, Encoding, ::testing::ValuesIn(encodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextOutput, SectionsAreNeverEncoded) {
    XmlNode e;
    e.name = "e";
    section(e, NodeKind::Comment, "a<&b");
    section(e, NodeKind::CData, "<&>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(textOf(e, flat), "<e><!--a<&b--><![CDATA[<&>]]></e>");
}

TEST(TextOutput, ProcessingInstructions) {
    XmlDocument document;
    XmlNode* pi = element(document, "xml");
    pi->kind = NodeKind::ProcessingInstruction;
    pi->value = "never written";
    EXPECT_EQ(visible(textOf(*pi, defaultPrintOptions)), "¶<?xml?>");
    pi->appendNewAttribute("version", "1.0");
    EXPECT_EQ(visible(textOf(*pi, defaultPrintOptions)), "¶<?xml version=\"1.0\" ?>");
}

TEST(TextOutput, DocumentBeginsWithTwoLineBreaks) {
    XmlDocument document;
    document.name = "ignored";
    document.value = "ignored";
    XmlNode* top = element(document, "top");
    element(*top, "in");
    EXPECT_EQ(visible(textOf(document, defaultPrintOptions)), "¶¶<top>¶→<in/>¶</top>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(textOf(document, flat), "<top><in/></top>");
}

TEST(TextOutput, UnknownKindIsWrittenAsAnElement) {
    XmlNode odd;
    odd.name = "odd";
    odd.kind = static_cast<NodeKind>(42);
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(textOf(odd, flat), "<odd/>");
}

TEST(TextOutput, TabBaseStartsDeeperAndIsRestored) {
    XmlNode a;
    a.name = "a";
    XmlNode* b = element(a, "b");
    element(*b, "c");
    PrintOptions options = printOptions(true);
    options.tabBase = 2;
    EXPECT_EQ(visible(textOf(a, options)), "¶→→<a>¶→→→<b>¶→→→→<c/>¶→→→</b>¶→→</a>");
    EXPECT_EQ(options.tabBase, 2);
    options.tabBase = -3; // no TABs below depth 0
    EXPECT_EQ(visible(textOf(a, options)), "¶<a>¶<b>¶<c/>¶</b>¶</a>");
    EXPECT_EQ(options.tabBase, -3);
    EXPECT_EQ(defaultPrintOptions.tabBase, 0);
    textOf(a, defaultPrintOptions);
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
    return textOf(root, options);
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
    const std::string text = textOf(root, options);
    ASSERT_GT(text.size(), 6u << 20);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WideOutputs, ::testing::ValuesIn(wideOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Large outputs of children that are not alike: the text grows past
// several sizes of its room on the way.
struct UnevenOutput {
    const char* name;
    int firstCount;
    std::size_t firstLength; // of the value of each of the first children
    int thenCount;
    std::size_t thenLength; // of the value of each of the children after them
};

const UnevenOutput unevenOutputs[] = {
    {"LaterChildrenLonger", 200000, 8, 50000, 400},
    {"LaterChildrenShorter", 49000, 400, 150000, 8},
    {"FewHugeChildrenFirst", 4, std::size_t(2) << 20, 200000, 1},
};

class UnevenOutputs : public ::testing::TestWithParam<UnevenOutput> {};

TEST_P(UnevenOutputs, TextIsExact) {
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
    const std::string text = textOf(root, options);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UnevenOutputs, ::testing::ValuesIn(unevenOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

XmlNode* ofKind(XmlNode& parent, NodeKind kind, const char* name, const char* value) {
    XmlNode* node = element(parent, name, value);
    node->kind = kind;
    return node;
}

XmlNode* text(XmlNode& parent, const char* value) {
    return ofKind(parent, NodeKind::Text, "#TEXT", value);
}

TEST(TextOutput, DocumentTypeIsWrittenAsItStands) {
    XmlDocument document;
    ofKind(document, NodeKind::DocumentType, "#DOCTYPE", " r [<!ENTITY a \"b&c\">]");
    element(document, "r");
    EXPECT_EQ(visible(textOf(document, defaultPrintOptions)),
              "¶¶<!DOCTYPE r [<!ENTITY a \"b&c\">]>¶<r/>");
    PrintOptions flat = printOptions(false);
    EXPECT_EQ(textOf(document, flat), "<!DOCTYPE r [<!ENTITY a \"b&c\">]><r/>");
}

// An element holding text nodes is written value first, then its children,
// with nothing added inside it, so that its text reads back as it was.
struct MixedCase {
    const char* name;
    bool newline;
    const char* expected;
};

const MixedCase mixedCases[] = {
    {"Indented", true,
     "¶<doc>¶→<p a=\"1\" >Hello <b>bold &amp; <i/>x</b> and <c><d/>cv</c> &lt;more</p>"
     "¶→<plain>¶→→<e/>¶→→pv¶→</plain>¶</doc>"},
    {"OneLine", false,
     "<doc><p a=\"1\" >Hello <b>bold &amp; <i/>x</b> and <c><d/>cv</c> &lt;more</p>"
     "<plain><e/>pv</plain></doc>"},
};

class Mixed : public ::testing::TestWithParam<MixedCase> {};

TEST_P(Mixed, ValueFirstAndNothingAddedInside) {
    XmlNode doc;
    doc.name = "doc";
    XmlNode* p = element(doc, "p", "Hello ");
    p->appendNewAttribute("a", "1");
    XmlNode* b = element(*p, "b", "bold & ");
    element(*b, "i");
    text(*b, "x");
    text(*p, " and ");
    XmlNode* c = element(*p, "c", "cv"); // not mixed: value after its child
    element(*c, "d");
    text(*p, " <more");
    XmlNode* plain = element(doc, "plain", "pv");
    element(*plain, "e");
    PrintOptions options = printOptions(GetParam().newline);
    EXPECT_EQ(visible(textOf(doc, options)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Mixed, ::testing::ValuesIn(mixedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text nodes that come only after long output: the element holding them is
// still written mixed, and what follows it keeps its layout.
TEST(TextOutput, MixedAfterLongOutput) {
    const std::string first(100000, 'x');
    const std::string second(100000, 'y');
    XmlNode doc;
    doc.name = "doc";
    element(doc, "big", first.c_str());
    XmlNode* p = element(doc, "p", "pv");
    element(*p, "big", second.c_str());
    text(*p, "t");
    element(doc, "after");
    const std::string inside = "<big>" + first + "</big>";
    const std::string mixed = "<p>pv<big>" + second + "</big>t</p>";
    PrintOptions indented = printOptions(true);
    EXPECT_TRUE(visible(textOf(doc, indented)) ==
                "¶<doc>¶→" + inside + "¶→" + mixed + "¶→<after/>¶</doc>");
    PrintOptions flat = printOptions(false);
    EXPECT_TRUE(textOf(doc, flat) == "<doc>" + inside + mixed + "<after/></doc>");
}

// Standard XML output: what a conforming reader reads back as the tree
// that the standard reading gave. Each input is read that way and written
// with the option on and off.
struct StandardXmlCase {
    const char* name;
    const char* input;
    bool newline;
    const char* on;  // written with standardXml
    const char* off; // written without it
    const char* lineBreak = "\n";
};

const StandardXmlCase standardXmlCases[] = {
    {"ValueBeforeChildren", "<p>Hello <b>world</b></p>", true, "\n<p>Hello <b>world</b></p>",
     "\n<p>\n\t<b>world</b>\n\tHello \n</p>"},
    {"ValueBeforeChildrenOnOneLine", "<p>Hello <b>world</b></p>", false,
     "<p>Hello <b>world</b></p>", "<p><b>world</b>Hello </p>"},
    {"CDataIsText", "<a><b/><![CDATA[<x>]]></a>", true, "\n<a><b/><![CDATA[<x>]]></a>",
     "\n<a>\n\t<b/>\n\t<![CDATA[<x>]]>\n</a>"},
    {"ElementsAndCommentsKeepTheLayout", "<a><b>t</b><!--c--></a>", true,
     "\n<a>\n\t<b>t</b>\n\t<!--c-->\n</a>", "\n<a>\n\t<b>t</b>\n\t<!--c-->\n</a>"},
    {"WhiteSpaceInAttributes", "<a x='p&#10;q&#9;r&#13;s' y='&#13;&#10;' z='t\r\nu\tv'/>", false,
     "<a x=\"p&#10;q&#9;r&#13;s\" y=\"&#13;&#10;\" z=\"t u v\" />",
     "<a x=\"p\nq\tr\rs\" y=\"\r\n\" z=\"t u v\" />"},
    {"CarriageReturnInText", "<a>s&#13;t&#9;u&#10;v\r\n<b/>w&#13;</a>", false,
     "<a>s&#13;t\tu\nv\n<b/>w&#13;</a>", "<a>s\rt\tu\nv\n<b/>w\r</a>"},
    // Nothing is added inside an element that asks for its white space to
    // be kept, nor inside what it holds.
    {"SpacePreserved", "<a><t xml:space='preserve'><b><c/></b><b/></t><d><e/></d></a>", true,
     "\n<a>\n\t<t xml:space=\"preserve\" ><b><c/></b><b/></t>\n\t<d>\n\t\t<e/>\n\t</d>\n</a>",
     "\n<a>\n\t<t xml:space=\"preserve\" >\n\t\t<b>\n\t\t\t<c/>\n\t\t</b>\n\t\t<b/>\n\t</t>\n\t<d>"
     "\n\t\t<e/>\n\t</d>\n</a>"},
    {"SpaceByDefault", "<a xml:space='default'><b/></a>", true,
     "\n<a xml:space=\"default\" >\n\t<b/>\n</a>", "\n<a xml:space=\"default\" >\n\t<b/>\n</a>"},
    {"LineFeedsAsTheLineBreak", "<a><b>x\ny</b><!--c\nd--><![CDATA[e\nf]]></a>", true,
     "\r\n<a><b>x\r\ny</b><!--c\r\nd--><![CDATA[e\r\nf]]></a>",
     "\r\n<a>\r\n\t<b>x\ny</b>\r\n\t<!--c\nd-->\r\n\t<![CDATA[e\nf]]>\r\n</a>", "\r\n"},
};

class StandardXml : public ::testing::TestWithParam<StandardXmlCase> {};

TEST_P(StandardXml, ReadsBackAsTheTreeItWrites) {
    const StandardXmlCase& c = GetParam();
    ParseOptions reading = standardXmlOptions();
    XmlNode node;
    ASSERT_NE(node.parseElement(c.input, reading), nullptr);
    PrintOptions options = printOptions(c.newline);
    options.lineBreak = c.lineBreak;
    options.standardXml = true;
    EXPECT_EQ(textOf(node, options), c.on);
    options.standardXml = false;
    EXPECT_EQ(textOf(node, options), c.off);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StandardXml, ::testing::ValuesIn(standardXmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader takes an XML declaration only at the very start of the text, so
// an indented document begins with its first node in standard XML, written
// whole or streamed; the library's own layout begins with two line breaks.
TEST(StandardXml, ADocumentBeginsWithItsFirstNode) {
    ParseOptions reading = standardXmlOptions();
    XmlDocument document;
    const char* input = "<?xml version='1.0'?>\n<!DOCTYPE a>\n<a><b/></a>";
    ASSERT_NE(document.parseDocument(input, &reading), nullptr);
    PrintOptions options = printOptions(true);
    options.lineBreak = "\n";
    options.standardXml = true;
    const std::string expected = "<?xml version=\"1.0\" ?>\n<!DOCTYPE a>\n<a>\n\t<b/>\n</a>";
    EXPECT_EQ(textOf(document, options), expected);

    RecordingWriter writer;
    XmlStreamWriter out(writer, options);
    out.openElement(document, false);
    for (const XmlNode* child : document.children)
        out.writeNode(*child);
    out.closeElement();
    EXPECT_EQ(writer.text(), expected);

    options.standardXml = false;
    EXPECT_EQ(textOf(document, options).substr(0, 7), "\n\n<?xml");
}

// Without encoding, white space goes out as it stands; a table's own row for
// a character wins over the character reference; HTML has its own rules,
// in which only a CR (read as LF) needs one, and a LF goes out as the line
// break.
TEST(StandardXml, OnlyEncodedValuesGetReferences) {
    XmlNode a;
    a.name = "a";
    a.value = "t\r";
    a.appendNewAttribute("x", "p\nq");
    PrintOptions options = printOptions(false, '"', false);
    options.standardXml = true;
    EXPECT_EQ(textOf(a, options), "<a x=\"p\nq\" >t\r</a>");

    const Entity rows[] = {{'\n', "&nl;", 0}, {'&', "&amp;", 0}};
    const EntityTable table(rows, 2);
    options = printOptions(false, '"', true, &table);
    options.standardXml = true;
    EXPECT_EQ(textOf(a, options), "<a x=\"p&nl;q\" >t&#13;</a>");

    options = printOptions(false);
    options.standardXml = true;
    options.html = true;
    EXPECT_EQ(textOf(a, options), "<a x=\"p\r\nq\" >t&#13;</a>");
}

// A reader takes the data of a processing instruction as it stands, so its
// white space is not written as references; its LF ends a line as the
// others do.
TEST(StandardXml, InstructionDataKeepsItsWhiteSpace) {
    XmlNode instruction;
    instruction.kind = NodeKind::ProcessingInstruction;
    instruction.name = "p";
    instruction.appendNewAttribute("a", "x\ty\nz");
    PrintOptions options = printOptions(false);
    options.standardXml = true;
    EXPECT_EQ(textOf(instruction, options), "<?p a=\"x\ty\r\nz\" ?>");
}

// A CDATA section made by a caller may hold "]]>", which would end it
// early; standard XML output splits it in two sections that read back as
// the same text.
TEST(StandardXml, CDataHoldingItsEndIsSplit) {
    XmlNode a;
    a.name = "a";
    auto* section = new XmlNode;
    section->kind = NodeKind::CData;
    section->name = "#CDATA";
    section->value = "x]]>y]]>";
    a.adoptChild(section);
    PrintOptions options = printOptions(false);
    EXPECT_EQ(textOf(a, options), "<a><![CDATA[x]]>y]]>]]></a>");
    options.standardXml = true;
    const std::string written = textOf(a, options);
    EXPECT_EQ(written, "<a><![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></a>");

    ParseOptions reading = standardXmlOptions();
    XmlNode again;
    ASSERT_NE(again.parseElement(written.c_str(), reading), nullptr);
    std::string text;
    for (const XmlNode* child : again.children) {
        EXPECT_EQ(child->kind, NodeKind::CData);
        text += child->value;
    }
    EXPECT_EQ(text, section->value);
}

// The text a reader joins from an element's value and its Text and CDATA
// children.
std::string joinedText(const XmlNode& node) {
    std::string text = node.value;
    for (const XmlNode* child : node.children) {
        if (child->kind == NodeKind::Text || child->kind == NodeKind::CData)
            text += child->value;
    }
    return text;
}

// The text with each CR LF and lone CR read as one LF, as a reader reads
// the line ends of instruction data.
std::string lineEndsRead(const std::string& text) {
    std::string read;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            read += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            read += '\n';
    }
    return read;
}

// The data of each processing instruction among the children, as a reader
// takes it: the value, or the pseudo-attributes as they are written, with
// their line ends read.
std::vector<std::string> instructionData(const XmlNode& node) {
    std::vector<std::string> data;
    for (const XmlNode* child : node.children) {
        if (child->kind != NodeKind::ProcessingInstruction)
            continue;
        std::string each = child->value;
        for (const XmlAttribute* attribute : child->attributes)
            each += attribute->name + "=\"" + attribute->value + "\" ";
        data.push_back(lineEndsRead(each));
    }
    return data;
}

// Trees that only a caller builds, written as standard XML: the text a
// reader reads back, and the data of instructions, are those of the tree.
struct BuiltTreeCase {
    const char* name;
    void (*build)(XmlNode& a);
    const char* expected;
    const char* lineBreak = "\n";
    const EntityTable* entities = &defaultEntityTable;
};

// The references that XML requires, and a quote: no row for '>'.
const Entity requiredRows[] = {{'&', "&amp;", 0}, {'<', "&lt;", 0}, {'"', "&quot;", 0}};
const EntityTable requiredTable(requiredRows, 3);

void cdata(XmlNode& a, const char* value) {
    section(a, NodeKind::CData, value);
}

XmlNode* instruction(XmlNode& a, std::vector<std::pair<const char*, const char*>> attributes) {
    XmlNode* node = ofKind(a, NodeKind::ProcessingInstruction, "p", "");
    for (const auto& [name, value] : attributes)
        node->appendNewAttribute(name, value);
    return node;
}

const BuiltTreeCase builtTreeCases[] = {
    {"CarriageReturnInCData", [](XmlNode& a) { cdata(a, "x\ry"); },
     "<a><![CDATA[x]]>&#13;<![CDATA[y]]></a>"},
    {"CarriageReturnAndLineFeedInCData", [](XmlNode& a) { cdata(a, "x\r\ny\r"); },
     "<a><![CDATA[x]]>&#13;<![CDATA[\r\ny]]>&#13;<![CDATA[]]></a>", "\r\n"},
    {"CDataEndBesideCarriageReturn",
     [](XmlNode& a) {
         text(a, "t\r");
         cdata(a, "]]>\r]");
     },
     "<a>t&#13;<![CDATA[]]]]><![CDATA[>]]>&#13;<![CDATA[]]]></a>"},
    {"PseudoAttributesAsTheyStand",
     [](XmlNode& a) {
         instruction(a, {{"x", "<&'>"}, {"y", "\"q\"\tz"}});
     },
     "<a><?p x=\"<&'>\" y=\"\"q\"\tz\" ?></a>"},
    {"PseudoAttributeLineEnds",
     [](XmlNode& a) {
         instruction(a, {{"x", "1\n2"}});
     },
     "<a><?p x=\"1\r\n2\" ?></a>", "\r\n"},
    // A CR beside the line break that a LF goes out as would read as a
    // line end of its own.
    {"PseudoAttributeCarriageReturns",
     [](XmlNode& a) {
         instruction(a, {{"x", "1\r\n2\r3"}});
     },
     "<a><?p x=\"1\r\n2\r\n3\" ?></a>", "\r\n"},
    {"PseudoAttributeCarriageReturnsAsLoneCR",
     [](XmlNode& a) {
         instruction(a, {{"x", "1\r\n2\r3"}});
     },
     "<a><?p x=\"1\r2\r3\" ?></a>", "\r"},
    // XML text may not hold "]]>", which a table without a row for '>'
    // would leave as it stands; an attribute value may.
    {"TextEndingLikeCDataWithoutATableRow",
     [](XmlNode& a) {
         a.value = "x]]>";
         a.appendNewAttribute("q", "]]>");
         text(a, "]]>y");
     },
     "<a q=\"]]>\" >x]]&gt;]]&gt;y</a>", "\n", &requiredTable},
};

class BuiltTrees : public ::testing::TestWithParam<BuiltTreeCase> {};

TEST_P(BuiltTrees, ReadBackAsBuilt) {
    const BuiltTreeCase& c = GetParam();
    XmlNode a;
    a.name = "a";
    c.build(a);
    PrintOptions options = printOptions(false, '"', true, c.entities);
    options.standardXml = true;
    options.lineBreak = c.lineBreak;
    const std::string written = textOf(a, options);
    EXPECT_EQ(written, c.expected);

    ParseOptions reading = standardXmlOptions();
    XmlNode again;
    ASSERT_NE(again.parseElement(written.c_str(), reading), nullptr);
    EXPECT_TRUE(reading.leftOut.empty());
    EXPECT_EQ(joinedText(again), joinedText(a));
    EXPECT_EQ(instructionData(again), instructionData(a));
    EXPECT_EQ(textOf(again, options), written);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BuiltTrees, ::testing::ValuesIn(builtTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What XML cannot hold is still written so that the markup around it ends
// where it should: a "?>" in a pseudo-attribute value stays encoded, and
// without encoding a CR in a CDATA section stays in it, as it stands.
TEST(StandardXml, UnrepresentableSectionTextKeepsTheMarkupAround) {
    XmlNode a;
    a.name = "a";
    instruction(a, {{"x", "?>"}});
    cdata(a, "c\r");
    element(a, "b");
    PrintOptions options = printOptions(false);
    options.standardXml = true;
    EXPECT_EQ(textOf(a, options), "<a><?p x=\"?&gt;\" ?><![CDATA[c]]>&#13;<![CDATA[]]><b/></a>");
    options.encodeEntities = false;
    EXPECT_EQ(textOf(a, options), "<a><?p x=\"?>\" ?><![CDATA[c\r]]><b/></a>");

    // No reference is read in a comment, a document type or an instruction's
    // data: each line end there goes out as one line break, as a reader
    // reads a CR.
    XmlDocument document;
    ofKind(document, NodeKind::DocumentType, "#DOCTYPE", " d [\r\n]");
    ofKind(document, NodeKind::Comment, "#COMMENT", "c\r\nd\re");
    ofKind(document, NodeKind::ProcessingInstruction, "p", "x\r\ny");
    options.encodeEntities = true;
    options.lineBreak = "\r\n";
    EXPECT_EQ(textOf(document, options), "<!DOCTYPE d [\r\n]><!--c\r\nd\r\ne--><?p x\r\ny?>");
}

TEST(TextOutput, TextNodeOnItsOwnIsEncodedAfterItsPrefix) {
    XmlNode holder;
    XmlNode* node = text(holder, "a<b");
    EXPECT_EQ(visible(textOf(*node, defaultPrintOptions)), "¶a&lt;b");
    PrintOptions plain = printOptions(false, '"', false);
    EXPECT_EQ(textOf(*node, plain), "a<b");
}

TEST(TextOutput, LineBreakAndIndentAreOptions) {
    XmlNode a;
    a.name = "a";
    XmlNode* b = element(a, "b", "v");
    element(*b, "c");
    PrintOptions options = printOptions(true);
    options.lineBreak = "\n";
    options.indent = "  ";
    options.tabBase = 1;
    EXPECT_EQ(textOf(a, options), "\n  <a>\n    <b>\n      <c/>\n      v\n    </b>\n  </a>");
}

// Makes top an element a holding a chain of elements a, below levels deep.
void chainOfA(XmlNode& top, int below) {
    top.name = "a";
    XmlNode* last = &top;
    for (int i = 0; i < below; ++i)
        last = element(*last, "a");
}

// Deeper than the run of indentation written as one piece.
TEST(TextOutput, VeryDeepIndentation) {
    XmlNode a;
    chainOfA(a, 600);
    PrintOptions options = printOptions(true);
    options.indent = "ab";
    const std::string text = textOf(a, options);
    const std::string bottom = "\r\n" + testing::repeat("ab", 600) + "<a/>";
    EXPECT_NE(text.find(bottom), std::string::npos);
    EXPECT_EQ(text.find("ab<a/>"), text.find(bottom) + bottom.size() - 6);
}

// Long indents, of which a line break's piece holds only a few or one: each
// line still gets one indent per level.
TEST(TextOutput, LongIndentsRepeatPerLevel) {
    XmlNode a;
    chainOfA(a, 6);
    for (std::size_t size : {std::size_t(3), std::size_t(6000), std::size_t(40000)}) {
        const std::string indent(size, ' ');
        PrintOptions options = printOptions(true);
        options.indent = indent;
        options.tabBase = 1;
        std::string expected;
        for (int depth = 1; depth <= 7; ++depth)
            expected += "\r\n" + testing::repeat(indent, depth) + (depth < 7 ? "<a>" : "<a/>");
        for (int depth = 6; depth >= 1; --depth)
            expected += "\r\n" + testing::repeat(indent, depth) + "</a>";
        EXPECT_TRUE(textOf(a, options) == expected) << size;
    }
}

TEST(Writer, PiecesAreBoundedAndNothingIsLost) {
    XmlNode root;
    root.name = "r";
    const std::string longValue(100000, 'v'); // a value larger than any piece
    element(root, "long", longValue.c_str());
    for (int i = 0; i < 20000; ++i)
        element(root, "item", "a&b")->appendNewAttribute("n", "1");
    for (bool newline : {true, false}) {
        PrintOptions options = printOptions(newline);
        RecordingWriter writer;
        root.writeTo(writer, options);
        ASSERT_GT(writer.pieces.size(), 10u);
        for (const std::string& piece : writer.pieces) {
            EXPECT_FALSE(piece.empty());
            EXPECT_LE(piece.size(), std::size_t(16) << 10);
        }
        EXPECT_TRUE(writer.text() == root.toText(options));
    }
}

// In HTML output a void element ends as the content around it says: "/>"
// anywhere below an svg or math element, '>' elsewhere. What decides is the
// chain of parents, wherever the written branch begins.
TEST(HtmlOutput, VoidElementsEndAsTheElementsAboveThemSay) {
    XmlNode page;
    page.name = "div";
    element(page, "br");
    XmlNode* svg = element(*element(page, "p"), "svg");
    XmlNode* group = svg;
    for (int i = 0; i < 3; ++i)
        group = element(*group, "g");
    element(*group, "br");
    element(page, "img");
    PrintOptions options = printOptions(false);
    options.html = true;
    EXPECT_EQ(textOf(page, options),
              "<div><br><p><svg><g><g><g><br/></g></g></g></svg></p><img></div>");
    EXPECT_EQ(textOf(*group, options), "<g><br/></g>");

    // A node written again after it moved is judged where it stands then.
    XmlNode plain;
    plain.name = "span";
    XmlNode branch;
    branch.name = "i";
    element(branch, "br");
    RecordingWriter writer;
    XmlStreamWriter out(writer, options);
    out.openElement(plain, false);
    branch.parent = &plain;
    out.writeNode(branch);
    branch.parent = svg;
    out.writeNode(branch);
    out.closeElement();
    EXPECT_EQ(writer.text(), "<span><i><br></i><i><br/></i></span>");
}

XmlNode* textNode(XmlNode& parent, const char* value) {
    XmlNode* node = element(parent, "#TEXT", value);
    node->kind = NodeKind::Text;
    return node;
}

// The tree below node as a line: elements as tags, the runs of text (value
// and Text children joined) in brackets, comments as comments.
std::string outline(const XmlNode& node) {
    std::string line;
    std::string text = node.value;
    const auto flush = [&] {
        if (!text.empty())
            line += "[" + text + "]";
        text.clear();
    };
    for (const XmlNode* child : node.children) {
        if (child->kind == NodeKind::Text) {
            text += child->value;
            continue;
        }
        flush();
        if (child->kind == NodeKind::Comment)
            line += "<!--" + child->value + "-->";
        else if (child->kind == NodeKind::Element)
            line += "<" + child->name + ">" + outline(*child) + "</" + child->name + ">";
    }
    flush();
    return line;
}

// Trees that only a caller builds, written as HTML in a div: the text
// written, and the tree that the HTML reading gives back. A text that HTML
// can hold reads back as it is; one that it cannot (a comment or a raw text
// holding its own end, a CR in raw text) is written so that it ends where it
// should and the markup after it keeps its structure.
struct BuiltHtmlCase {
    const char* name;
    void (*build)(XmlNode& div);
    const char* lineBreak;
    const char* written;
    const char* readBack;
};

const BuiltHtmlCase builtHtmlCases[] = {
    {"raw text in Text children stands as written",
     [](XmlNode& div) {
         XmlNode* script = element(div, "script", "if (a < b)");
         textNode(*script, " c = '&amp;';");
         textNode(*element(div, "style"), "p > b {}");
     },
     "\n", "<div><script>if (a < b) c = '&amp;';</script><style>p > b {}</style></div>",
     "<script>[if (a < b) c = '&amp;';]</script><style>[p > b {}]</style>"},
    {"a first Text child beginning with LF keeps it",
     [](XmlNode& div) {
         textNode(*element(div, "pre"), "\nx");
         XmlNode* area = element(div, "textarea");
         textNode(*area, "");
         textNode(*area, "\n\ny");
     },
     "\n", "<div><pre>\n\nx</pre><textarea>\n\n\ny</textarea></div>",
     "<pre>[\nx]</pre><textarea>[\n\ny]</textarea>"},
    {"and its extra line end is the line break, as the text's own are",
     [](XmlNode& div) {
         element(div, "pre", "\nx\ny");
         textNode(*element(div, "listing"), "\nz");
     },
     "\r\n", "<div><pre>\r\n\r\nx\r\ny</pre><listing>\r\n\r\nz</listing></div>",
     "<pre>[\nx\ny]</pre><listing>[\nz]</listing>"},
    {"a comment that would end early gets a space there",
     [](XmlNode& div) {
         section(div, NodeKind::Comment, "a-->b--!>c");
         section(div, NodeKind::Comment, ">d");
         section(div, NodeKind::Comment, "->e<!-");
         element(div, "b", "after");
     },
     "\n", "<div><!--a-- >b--! >c--><!-- >d--><!-- ->e<!- --><b>after</b></div>",
     "<!--a-- >b--! >c--><!-- >d--><!-- ->e<!- --><b>[after]</b>"},
    {"the end tag of raw text inside it gets a backslash",
     [](XmlNode& div) {
         element(div, "script", "s = '</script><b>';");
         element(div, "style", "/* </STYLE > */");
         element(div, "i", "after");
     },
     "\n",
     "<div><script>s = '<\\/script><b>';</script><style>/* <\\/STYLE > */</style>"
     "<i>after</i></div>",
     "<script>[s = '<\\/script><b>';]</script><style>[/* <\\/STYLE > */]</style><i>[after]</i>"},
    {"an end tag split across Text children is found",
     [](XmlNode& div) {
         XmlNode* script = element(div, "script", "a <");
         textNode(*script, "/scr");
         textNode(*script, "ipt> b <");
         textNode(*script, " c");
         element(div, "i", "after");
     },
     "\n", "<div><script>a <\\/script> b < c</script><i>after</i></div>",
     "<script>[a <\\/script> b < c]</script><i>[after]</i>"},
    {"CR LF and CR in raw text and comments are one line end each",
     [](XmlNode& div) {
         element(div, "script", "a\r\nb\rc");
         section(div, NodeKind::Comment, "d\r\ne");
     },
     "\r\n", "<div><script>a\r\nb\r\nc</script><!--d\r\ne--></div>",
     "<script>[a\nb\nc]</script><!--d\ne-->"},
    {"and with LF line breaks", [](XmlNode& div) { element(div, "style", "a\r\nb\rc"); }, "\n",
     "<div><style>a\nb\nc</style></div>", "<style>[a\nb\nc]</style>"},
};

TEST(HtmlOutput, BuiltTreesReadBackAsTheyAre) {
    for (const BuiltHtmlCase& c : builtHtmlCases) {
        XmlNode div;
        div.name = "div";
        c.build(div);
        PrintOptions options = printOptions(false);
        options.html = true;
        options.lineBreak = c.lineBreak;
        const std::string written = textOf(div, options);
        EXPECT_EQ(written, c.written) << c.name;

        XmlDocument again;
        ParseOptions reading;
        reading.html = true;
        again.parseDocument(written.c_str(), &reading);
        ASSERT_NE(again.topElement(), nullptr) << c.name;
        EXPECT_EQ(again.childCount(), 1) << c.name;
        EXPECT_EQ(outline(*again.topElement()), c.readBack) << c.name;
    }
}

// Fails on its second piece.
class FailingWriter : public XmlWriter {
public:
    int pieces = 0;
    void write(const char*, std::size_t) override {
        if (++pieces == 2)
            throw std::runtime_error("disk full");
    }
};

TEST(Writer, WriterFailurePassesThroughAndTabBaseIsKept) {
    XmlNode root;
    root.name = "r";
    XmlNode* inner = element(root, "inner");
    for (int i = 0; i < 10000; ++i)
        element(*inner, "item", "value");
    PrintOptions options = printOptions(true);
    options.tabBase = 2;
    FailingWriter writer;
    EXPECT_THROW(root.writeTo(writer, options), std::runtime_error);
    EXPECT_EQ(writer.pieces, 2);
    EXPECT_EQ(options.tabBase, 2);
}

TEST(Writer, EmptyOutputWritesNothing) {
    XmlDocument document;
    PrintOptions flat = printOptions(false);
    RecordingWriter writer;
    document.writeTo(writer, flat);
    EXPECT_TRUE(writer.pieces.empty());
}

} // namespace
} // namespace tovelin
