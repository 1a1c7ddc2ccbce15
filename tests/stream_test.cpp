// Loading with a child handler and writing with XmlStreamWriter: the
// children handed over are those a whole load keeps, and the text written a
// part at a time is the text writeTo gives for the whole tree.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "handed_over.h"
#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

using testing::RecordingWriter;

// Keeps the one-line text and kind of every child handed over.
class ChildRecorder : public ChildHandler {
public:
    // Texts rather than pointers, so the list can be compared with the children of a separate
    // whole load, in order.
    std::vector<std::string> texts;
    std::size_t textNodes = 0;

    void take(XmlNode& child) override {
        texts.push_back(oneLine(child));
        // The comparison adds 1 for a Text node and 0 for another kind.
        textNodes += child.kind == NodeKind::Text;
    }
};

// How a text is read: the library's own dialect or standard XML, as an
// element or as a document.
struct Dialect {
    // Shown in the trace of a failed check; the two flags below choose the options and the entry
    // point.
    const char* name;
    bool standard;
    bool document;
};

// Three of the four combinations; standard XML is read only as a document.
const Dialect dialects[] = {
    {"lenient element", false, false},
    {"lenient document", false, true},
    {"standard document", true, true},
};

// Returns a new object on each call, so the errors and the report of one load do not reach the
// next.
ParseOptions parseOptionsFor(const Dialect& dialect) {
    return dialect.standard ? standardXmlOptions() : ParseOptions();
}

// A load of a text, whole or with its top element's children handed over.
struct Load {
    // Only one of node and document is filled, depending on the dialect; tree and top tell which.
    XmlNode node;
    XmlDocument document;
    ParseOptions options;
    const char* end = nullptr;

    // A null handler means a whole load. The options are a member and are passed by reference, so
    // the error and the report of the load can be read from them afterwards.
    Load(const std::string& text, const Dialect& dialect, ChildHandler* children)
        : options(parseOptionsFor(dialect)) {
        if (dialect.document)
            end = children ? document.parseDocument(text.c_str(), &options, *children)
                           : document.parseDocument(text.c_str(), &options);
        else
            end = children ? node.parseElement(text.c_str(), options, *children)
                           : node.parseElement(text.c_str(), options);
        // tree is the root of what was read, and top the element whose children a handler
        // receives. For an element load they are the same node. For a document load top may be
        // null, when the text has no element.
        tree = dialect.document ? static_cast<XmlNode*>(&document) : &node;
        top = dialect.document ? document.topElement() : &node;
    }

    // Both pointers lead into this object's own members, so a Load must not be copied or moved:
    // the copy would point into the original.
    XmlNode* tree;
    XmlNode* top;
};

// Whether node holds a text child, as output with options sees it.
bool holdsText(const XmlNode& node, const PrintOptions& options) {
    // Takes the print options because what counts as text depends on them. Use the same options as
    // for the writer, or the two could disagree on the layout.
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const XmlNode* child) { return isTextChild(*child, options); });
}

// Writes node to out, opening it and streaming its children down to levels
// below it; deeper nodes go whole.
void stream(XmlStreamWriter& out, const XmlNode& node, int levels, const PrintOptions& options) {
    // Comments, text and other nodes cannot be opened, so they are written whole at whatever level
    // they stand.
    const bool opens = node.kind == NodeKind::Element || node.kind == NodeKind::Document;
    if (levels == 0 || !opens) {
        out.writeNode(node);
        return;
    }
    // The writer has to be told before the first child whether there will be text among the
    // children, because the start tag and the layout are settled before it sees them.
    out.openElement(node, holdsText(node, options));
    // With levels at 1, a document is opened and its top element goes whole; with 2, the top
    // element is opened as well and its children go whole.
    for (const XmlNode* child : node.children)
        stream(out, *child, levels - 1, options);
    out.closeElement();
}

// One set of output options. The string views refer to literals, so they stay valid for the whole
// run.
struct PrintVariant {
    const char* name;
    bool newline;
    std::string_view lineBreak;
    std::string_view indent;
    std::int32_t tabBase;
    bool html;
    bool standardXml;
};

// Covers line breaks of one and two characters, a starting depth above 0, and one-line output,
// where the line break and the indent are set but must not appear.
const PrintVariant printVariants[] = {
    {"indented", true, "\r\n", "\t", 0, false, false},
    {"spaces, LF, deeper", true, "\n", "  ", 2, false, false},
    {"one line", false, "\r\n", "\t", 0, false, false},
    {"HTML", true, "\n", "\t", 0, true, false},
    {"standard XML", true, "\n", "\t", 0, false, true},
    {"standard XML, one line", false, "\n", "\t", 0, false, true},
};

PrintOptions printOptionsFor(const PrintVariant& variant) {
    PrintOptions options;
    options.newline = variant.newline;
    options.lineBreak = variant.lineBreak;
    options.indent = variant.indent;
    options.tabBase = variant.tabBase;
    options.html = variant.html;
    options.standardXml = variant.standardXml;
    return options;
}

// How many of each kind a load passed over.
std::vector<std::size_t> counts(const LoadReport& report) {
    // The fixed order lets two reports be compared as vectors, and a failure shows which number
    // differs. Only the counts are compared, not the other contents of the report.
    return {report.droppedText.count,         report.skippedEndTags.count,
            report.unclosedElements.count,    report.trailingContent.count,
            report.alteredInstructions.count, report.undecodedReferences.count,
            report.unnamedElements.count,     report.leadingText.count};
}

// Checks, for text read in every dialect, that the handler receives the
// children a whole load keeps, with the same result and report, and that
// streaming the tree at any depth gives writeTo's text.
void expectStreamsAsWhole(const std::string& text) {
    for (const Dialect& dialect : dialects) {
        SCOPED_TRACE(std::string(dialect.name) + ": " + text);
        // Both loads read the same string, so their end pointers can be compared as offsets into
        // it.
        Load whole(text, dialect, nullptr);
        ChildRecorder recorder;
        Load handed(text, dialect, &recorder);
        // First whether both failed or both succeeded; only a load that succeeded has an offset to
        // compare.
        EXPECT_EQ(handed.end == nullptr, whole.end == nullptr);
        if (whole.end) {
            EXPECT_EQ(handed.end - text.c_str(), whole.end - text.c_str());
        }
        EXPECT_EQ(handed.options.errorCode, whole.options.errorCode);
        EXPECT_EQ(handed.options.errorMessage, whole.options.errorMessage);
        EXPECT_EQ(counts(handed.options.leftOut), counts(whole.options.leftOut));
        // Fatal on a difference, because the code below uses both pointers. When both are null,
        // the text has no top element and the dialect is done.
        ASSERT_EQ(handed.top == nullptr, whole.top == nullptr);
        if (!whole.top)
            continue;
        // What was handed over must not stay in the tree as well.
        EXPECT_TRUE(handed.top->children.empty());
        std::vector<std::string> kept;
        for (const XmlNode* child : whole.top->children)
            kept.push_back(oneLine(*child));
        // The number, the order and the content of the children must all agree.
        EXPECT_EQ(recorder.texts, kept);
        // A handler sees one child at a time, so it can only count the Text nodes; that must give
        // the same answer as looking through the finished list.
        EXPECT_EQ(recorder.textNodes != 0, holdsText(*whole.top, PrintOptions()));
        // Everything but the top element's children is the same.
        XmlNode childless;
        // copyFieldsFrom leaves the children out, which gives the top element as the handed-over
        // load should have it: name, attributes and value.
        childless.copyFieldsFrom(whole.top);
        EXPECT_EQ(oneLine(*handed.top), oneLine(childless));

        for (const PrintVariant& variant : printVariants) {
            SCOPED_TRACE(variant.name);
            PrintOptions options = printOptionsFor(variant);
            RecordingWriter expected;
            whole.tree->writeTo(expected, options);
            // At 0 the whole tree goes through one writeNode call. Each further level moves more
            // of the tags from there to openElement and closeElement, and the text must not
            // change.
            for (int levels = 0; levels <= 3; ++levels) {
                RecordingWriter got;
                XmlStreamWriter out(got, options);
                stream(out, *whole.tree, levels, options);
                EXPECT_EQ(got.text(), expected.text()) << "streamed " << levels << " deep";
            }
        }
    }
}

struct TextCase {
    const char* name;
    std::string text;
};

// Lets GoogleTest print a failing parameter by its name and not by its raw bytes. It has to be in
// the namespace of TextCase to be found.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

// The malformed texts matter as much as the others: for Unclosed, Mismatched, EndTagFirst or
// NoElement, the error and the counts of what was left out must agree between the two loads too.
const TextCase textCases[] = {
    {"EmptyTop", "<a/>"},
    {"TopWithValueOnly", "<a x='1'>v &amp; w</a>"},
    {"Children", "<a x='1'><b>t</b><c/></a>"},
    {"ValueBeforeChildren", "<a>v<b/><c>t</c></a>"},
    {"ValueAfterChildren", "<a><b/>v</a>"},
    {"MixedTop", "<p>Hello <b>world</b> again <i>and</i> more</p>"},
    {"MixedBelowTop", "<a><p>x <b>y</b> z</p><q/></a>"},
    {"BlankValue", "<a>\n  <b/>\n  <c/>\n</a>"},
    {"SectionsAround",
     "<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x'>]>\n<!--c--><a><b/></a><!--d--><?t x?>"},
    {"SpacePreserved", "<a><t xml:space='preserve'><b><c/></b><b/></t><d><e/></d></a>"},
    {"EntityMarkup", "<!DOCTYPE a [<!ENTITY e '1<c/>2'>]><a>v&e;<b/>x&e;y&e;</a>"},
    {"SectionsInside", "<a><!--c--><b/><![CDATA[<x>]]><?p q='1'?><c>t<!--d--></c></a>"},
    {"OnlySectionsInside", "<a><!--c--><![CDATA[x]]></a>"},
    {"CDataBesideText", "<a><b>t<![CDATA[x]]></b><![CDATA[y]]><c/></a>"},
    {"EncodedAttributes", "<a q='&quot;&lt;' r=\"it's\"><b s='&amp;'/></a>"},
    {"CharacterReferences", "<a>&#60;&#x263A;<b>&#38;</b></a>"},
    {"Escapes", "<a x='C:\\\\t'>a\\<b<b/>\\&amp;</a>"},
    {"LineEnds", "<?p q='1\r\n2'?>\r\n<a x='p\r\n\tq&#13;'>\r\n<b>t\r</b>\r\n<!--c\r\n-->"
                 "<![CDATA[d\r\n]]>u\r\n</a>\r\n"},
    {"Unclosed", "<a><b>text<c>"},
    {"Mismatched", "<a><b></a>"},
    {"TrailingText", "<a><b/></a> tail"},
    {"EndTagFirst", "</a><b/>"},
    {"NoElement", "just text"},
    {"Deep", testing::repeat("<d>", 200) + "x" + testing::repeat("</d>", 200)},
};

class StreamCaseTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StreamCaseTest, HandsOverAndWritesAsTheWholeTree) {
    expectStreamsAsWhole(GetParam().text);
}

// Each case becomes a test of its own, named by its name member. GoogleTest requires these names
// to be unique and to contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stream, StreamCaseTest, ::testing::ValuesIn(textCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random small texts of elements, attributes, text, references and
// sections, some of them malformed.
std::string randomText(std::mt19937& random) {
    // None of the pieces closes r, so the top element is never properly ended. End tags are drawn
    // as freely as start tags, which gives many mismatches.
    static const char* const pieces[] = {
        "<a>",         "<b x='1'>", "<c y=\"&lt;\" z='2'>",
        "</a>",        "</b>",      "</c>",
        "<e/>",        "text",      " ",
        "\n\t",        "&amp;",     "&#65;",
        "&x;",         "<!--n-->",  "<![CDATA[d]]>",
        "<?p q='v'?>", "\\",        "<!DOCTYPE a>",
        "'",           ">",
    };
    // Both bounds of the distribution are included, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::string text = "<r>";
    // The length is drawn once, at the start of the loop. A draw of 0 leaves the start tag of r
    // alone.
    for (int i = length(random); i > 0; --i)
        text += pieces[pick(random)];
    return text;
}

TEST(StreamTest, RandomTextsStreamAsTheWholeTree) {
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced; the trace in expectStreamsAsWhole shows the text.
    std::mt19937 random(23);
    for (int i = 0; i < 300; ++i)
        expectStreamsAsWhole(randomText(random));
}

TEST(StreamTest, HtmlLoadHandsTheChildrenOver) {
    const std::string page = "<!DOCTYPE html><html><head><title>T</title></head>"
                             "<body><p>a<br>b</p></body></html>";
    ParseOptions whole;
    whole.html = true;
    XmlDocument wholeDocument;
    wholeDocument.parseDocument(page.c_str(), &whole);
    // The expected texts come from a whole load of the same page, so the test does not fix what
    // the HTML reading makes of it.
    std::vector<std::string> kept;
    for (const XmlNode* child : wholeDocument.topElement()->children)
        kept.push_back(oneLine(*child));

    ParseOptions options;
    options.html = true;
    XmlDocument document;
    ChildRecorder recorder;
    document.parseDocument(page.c_str(), &options, recorder);
    EXPECT_EQ(recorder.texts, kept);
    // The top element itself stays in the document, without the children that were handed over.
    EXPECT_TRUE(document.topElement()->children.empty());
}

// Several pages leave out tags, such as the head, the body or the ends of table cells, and others
// place noscript before or after the body content or hold text whose line breaks matter.
const TextCase handedPages[] = {
    {"WordsBesideEachOther", "<html><span>a</span><b>b</b></html>"},
    {"WordsAtTheTopOfABody", "<html><body><i>a</i><i>b</i></body></html>"},
    {"Blocks", "<html><head><title>T</title></head><body><p>a<br>b</p><div>c</div></body></html>"},
    {"NoscriptOfTheHead", "<html><meta charset=utf-8><noscript><link rel=a></noscript><p>x</html>"},
    {"NoscriptHoldingMore", "<!DOCTYPE html><html><!--c--><noscript><p>x</p></noscript></html>"},
    {"NoscriptAfterTheBody", "<html><p>x</p><noscript><p>y</p></noscript><noscript>z</html>"},
    {"TextAsWritten", "<html><pre>\n\nx</pre><script>a<b</script><textarea>\nt</textarea></html>"},
    {"Table", "<html><table><tr><td>a<td>b</table> c</html>"},
};

TEST(StreamTest, HtmlChildrenHandedOverWriteAsTheWholePage) {
    for (const TextCase& page : handedPages) {
        SCOPED_TRACE(page.name);
        ParseOptions reading = standardXmlOptions();
        reading.html = true;
        // A load writes its results into the options it is given, so the whole load gets a copy
        // and reading stays as it was set.
        ParseOptions wholeReading = reading;
        XmlDocument whole;
        whole.parseDocument(page.text.c_str(), &wholeReading);
        // The page is loaded once and written both ways; only the output depends on the line
        // breaks.
        for (const bool newline : {true, false}) {
            PrintOptions options;
            options.html = true;
            options.newline = newline;
            options.lineBreak = "\n";
            RecordingWriter expected;
            whole.writeTo(expected, options);
            EXPECT_EQ(fuzz::writtenAsHandedOver(page.text.c_str(), reading, options),
                      expected.text());
        }
    }
}

// Throws on the child with that index.
class ThrowingHandler : public ChildHandler {
public:
    // The index counts from 0; an index beyond the last child means that the handler never throws.
    explicit ThrowingHandler(std::size_t at) : at_(at) {}
    void take(XmlNode&) override {
        // Compares the number of children taken before this one, then counts it, so at 0 the first
        // child throws.
        if (taken_++ == at_)
            throw std::runtime_error("stop");
    }

private:
    std::size_t at_;
    std::size_t taken_ = 0;
};

TEST(StreamTest, HandlerThatThrowsStopsTheLoad) {
    // The sanitizer build checks that nothing read is left behind.
    const std::string text = "<a><b><c/></b><!--x--><d>t</d><e/></a>";
    // The top element has four children: b, the comment, d and e. Each index from 0 to 3 therefore
    // stops the load at a different child, with more already handed over each time.
    for (std::size_t at = 0; at < 4; ++at) {
        XmlDocument document;
        ThrowingHandler handler(at);
        EXPECT_THROW(document.parseDocument(text.c_str(), nullptr, handler), std::runtime_error);
        XmlNode node;
        ParseOptions options;
        // A second handler is needed because the first has already counted past its index and
        // would not throw again.
        ThrowingHandler again(at);
        EXPECT_THROW(node.parseElement(text.c_str(), options, again), std::runtime_error);
    }
}

TEST(StreamTest, OpenedElementWithoutChildrenIsWrittenWithoutItsList) {
    XmlNode top;
    ParseOptions options;
    top.parseElement("<a x='1'>v<b/></a>", options);
    PrintOptions print;
    for (bool newline : {true, false}) {
        print.newline = newline;
        RecordingWriter got;
        XmlStreamWriter out(got, print);
        // top does have a child, b, but openElement must write only the tag, the attributes and
        // the value. Children appear in the output only when they are written one by one, so the
        // result equals that of the childless copy.
        out.openElement(top, false);
        out.closeElement();
        XmlNode childless;
        childless.copyFieldsFrom(&top);
        EXPECT_EQ(got.text(), childless.toText(print));
    }
}

TEST(StreamTest, WriterGetsPiecesOfAtMost16KbAndEverything) {
    // A start tag, a value and children each longer than the buffer.
    XmlNode top;
    top.name = "top";
    // The & at the end must come out encoded even though it follows 40,000 plain characters, which
    // already fill more than two pieces.
    top.value = std::string(40000, 'v') + "&";
    top.appendNewAttribute("long", std::string(20000, 'a').c_str());
    // Kept outside top, which has no children of its own; they reach the output only through
    // writeNode.
    std::vector<std::unique_ptr<XmlNode>> children;
    for (int i = 0; i < 50; ++i) {
        auto child = std::make_unique<XmlNode>();
        child->name = "c";
        // The sizes grow by 300, so the children end at changing places within the pieces.
        child->value = std::string(1000 + 300 * i, 't');
        children.push_back(std::move(child));
    }
    XmlNode whole;
    // The same tree put together in memory, to give the expected text by the ordinary way.
    whole.copyFieldsFrom(&top);
    for (const auto& child : children)
        whole.appendTreeCopy(child.get());

    PrintOptions print;
    RecordingWriter got;
    XmlStreamWriter out(got, print);
    out.openElement(top, false);
    for (const auto& child : children)
        out.writeNode(*child);
    // There is no flush() before the pieces are read, so closing the outermost element has to hand
    // over what is still held back.
    out.closeElement();
    for (const std::string& piece : got.pieces) {
        EXPECT_FALSE(piece.empty());
        // The limit is 16 * 1024 = 16384 characters, and it holds also for the long attribute and
        // value, which must be split.
        EXPECT_LE(piece.size(), std::size_t(16) << 10);
    }
    // Compared inside EXPECT_TRUE, so that a failure does not print two texts of several hundred
    // thousand characters.
    EXPECT_TRUE(got.text() == whole.toText(print));
}

TEST(StreamTest, NothingReachesTheWriterWhileAnElementIsOpenAndShort) {
    XmlNode top;
    top.name = "a";
    XmlNode child;
    child.name = "b";
    PrintOptions print;
    RecordingWriter got;
    XmlStreamWriter out(got, print);
    out.openElement(top, false);
    out.writeNode(child);
    // Both tags are far shorter than the buffer, so they are still waiting in it.
    EXPECT_TRUE(got.pieces.empty());
    // Hands over what has been written so far while the element stays open: its end tag is missing
    // from the text below. In visible text, ¶ stands for a line break and → for a TAB.
    out.flush();
    EXPECT_EQ(testing::visible(got.text()), "¶<a>¶→<b/>");
    // Adds the line break and the end tag, and passes them on without another flush(), as this was
    // the last open element.
    out.closeElement();
    EXPECT_EQ(testing::visible(got.text()), "¶<a>¶→<b/>¶</a>");
}

} // namespace
} // namespace tovelin
