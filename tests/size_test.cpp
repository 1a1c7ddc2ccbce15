// Every operation of the library on a tree 1,000,000 levels deep, on a node
// with 1,000,000 children and on a list of 100,000 attributes. Each must
// finish without a crash and at a cost in proportion to its input; how fast
// is measured by the benchmarks, not here.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

// Counts the levels with the top one included, so levelsBelow gives deep - 1 for the loaded tree.
constexpr int deep = 1000000;
constexpr int wide = 1000000;
constexpr int manyAttributes = 100000;

using testing::repeat;

// Follows the first child down; returns the number of levels below node.
int levelsBelow(const XmlNode& node) {
    // A loop, because a recursive walk over 1,000,000 levels could use up the test's own stack.
    // Only first children are followed, so a sibling appended later does not change the result; a
    // node without children gives 0.
    int levels = 0;
    for (const XmlNode* n = &node; !n->children.empty(); n = n->children[0])
        ++levels;
    return levels;
}

// Goes down by first children like levelsBelow, and returns node itself when it has no children.
// The reference points into the tree and ends with it.
const XmlNode& deepest(const XmlNode& node) {
    const XmlNode* n = &node;
    while (!n->children.empty())
        n = n->children[0];
    return *n;
}

// ---------------------------------------------------------------------------
// 1,000,000 levels: <a><a>...<a k='v'>bottom</a>...</a></a>

class DeepTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built once for the suite, as the tests only read it. The top deep - 1 start tags are
        // plain, the innermost one carries the attribute, and there are deep end tags, so the
        // element is balanced.
        text_ = new std::string(repeat("<a>", deep - 1) + "<a k='v'>bottom" + repeat("</a>", deep));
    }
    static void TearDownTestSuite() {
        delete text_;
        text_ = nullptr;
    }
    void SetUp() override {
        ParseOptions options;
        // The returned pointer must be the end of the text, which shows that the last end tag was
        // consumed too. A fatal failure here keeps the test body from running on a half-loaded
        // tree.
        ASSERT_EQ(node_.parseElement(text_->c_str(), options), text_->c_str() + text_->size());
        ASSERT_FALSE(options.errorOccurred);
    }

    static std::string* text_;
    // Loaded anew for each test, so a test may edit it freely. Its destruction after each test
    // also takes down a tree of full depth.
    XmlNode node_;
};
std::string* DeepTree::text_ = nullptr;

TEST_F(DeepTree, LoadsEveryLevel) {
    EXPECT_EQ(levelsBelow(node_), deep - 1);
    EXPECT_EQ(deepest(node_).value, "bottom");
    EXPECT_EQ(deepest(node_).attributeNamed("k")->value, "v");
    // Goes two steps up from the bottom, to check the parent links as well as the child links.
    EXPECT_EQ(deepest(node_).parent->parent->name, "a");
}

TEST_F(DeepTree, LoadsAsADocument) {
    XmlDocument document;
    ASSERT_NE(document.parseDocument(text_->c_str()), nullptr);
    ASSERT_NE(document.topElement(), nullptr);
    EXPECT_EQ(levelsBelow(*document.topElement()), deep - 1);
    // The walk starts at the document itself, whose first child is the top element, and checks
    // that the link to the document was set down to the last level.
    EXPECT_EQ(deepest(document).document, &document);
}

TEST_F(DeepTree, LoadsWithoutEndTags) {
    const std::string open = repeat("<a>", deep);
    XmlNode node;
    ParseOptions options;
    // The text ends with all 1,000,000 elements still open. The load must nevertheless reach the
    // end of the text and keep each level.
    EXPECT_EQ(node.parseElement(open.c_str(), options), open.c_str() + open.size());
    EXPECT_EQ(levelsBelow(node), deep - 1);
}

TEST_F(DeepTree, PrintsOnOneLine) {
    PrintOptions flat;
    flat.newline = false;
    const std::string text = node_.toText(flat);
    // The sum is 3 * (deep - 1) for the plain start tags, 16 for the innermost start tag with its
    // value, and 4 * deep for the end tags: 7 * deep + 13.
    EXPECT_EQ(text.size(), 7u * deep + 13u); // <a k="v" >bottom: 16, less one <a>
    // Skips the deep - 1 plain start tags of 3 characters each. The 20 characters compared are the
    // 10 of the innermost start tag, 6 of the value and 4 of the first end tag.
    EXPECT_EQ(text.compare(3u * (deep - 1), 20, "<a k=\"v\" >bottom</a>"), 0);
}

// Indented, every level writes its TABs: about 5 * 10^11 characters, more
// than a test machine holds. The output is sized first and refused at once.
TEST_F(DeepTree, IndentedOutputBeyondMemoryIsRefusedAtOnce) {
    PrintOptions indented;
    indented.tabBase = 3;
    // Two outcomes pass: std::bad_alloc, or a complete text on a machine that can hold it. Any
    // other exception fails the test.
    try {
        const std::string text = node_.toText(indented);
        // The cast comes before the multiplication because 10^12 does not fit in a 32-bit int.
        EXPECT_GT(text.size(), static_cast<std::size_t>(deep) * deep);
    } catch (const std::bad_alloc&) {
    }
    // The caller's options must be unchanged even when the output was given up by an exception.
    EXPECT_EQ(indented.tabBase, 3);
}

TEST_F(DeepTree, CopiesAndSearches) {
    XmlNode copy;
    copy.copyTreeFrom(&node_);
    EXPECT_EQ(levelsBelow(copy), deep - 1);
    EXPECT_EQ(deepest(copy).value, "bottom");
    // Equal text would also come from shared nodes; different addresses show that the copy has
    // nodes of its own.
    EXPECT_NE(&deepest(copy), &deepest(node_));

    // Source and target are the same node. The copy must be of the tree as it was before the call,
    // or it would contain itself; the second child therefore has deep - 1 levels below it, like
    // the original.
    node_.appendTreeCopy(&node_);
    ASSERT_EQ(node_.childCount(), 2);
    EXPECT_EQ(levelsBelow(*node_.childAt(1)), deep - 1);

    // Renames a node two levels below the top, in the original chain only. The search must find
    // this one, not its unrenamed counterpart in the appended copy.
    node_.children[0]->children[0]->name = "marked";
    EXPECT_EQ(node_.descendantNamed("marked"), node_.children[0]->children[0]);
    // A name that does not occur makes the search visit both chains, about 2,000,000 nodes.
    EXPECT_EQ(node_.descendantNamed("missing"), nullptr);
    EXPECT_EQ(copy.descendantNamed("marked"), nullptr);
}

TEST_F(DeepTree, EditsAndDestroys) {
    // node_ is not const itself, so writing through the cast is well defined; deepest merely
    // returns a const reference.
    XmlNode& bottom = const_cast<XmlNode&>(deepest(node_));
    bottom.appendNewAttribute("added", "1");
    // The tree takes over the new node, and adoptChild returns it, so it can be named in the same
    // statement. The chain is now one level longer, hence deep below instead of deep - 1.
    bottom.adoptChild(new XmlNode)->name = "leaf";
    EXPECT_EQ(levelsBelow(node_), deep);

    XmlNode fields;
    // Takes the node's own fields and leaves its children behind, so the cost does not depend on
    // the depth.
    fields.copyFieldsFrom(&node_);
    EXPECT_EQ(fields.name, "a");
    EXPECT_TRUE(fields.children.empty());

    XmlNode* first = node_.children[0];
    // A grandchild is not a child of node_, so the call must return false and destroy nothing.
    // This has to come before the next call, which frees first and everything below it.
    EXPECT_FALSE(node_.destroyChild(first->children[0]));
    EXPECT_TRUE(node_.destroyChild(first));
    EXPECT_EQ(node_.childCount(), 0);

    // Loads the text again into the same node, so that clear() also has a tree of full depth to
    // take down.
    node_.parseElement(text_->c_str(), defaultParseOptions);
    node_.clear();
    EXPECT_TRUE(node_.children.empty());
}

TEST(DeepTreeBuilt, BuiltWithoutTheParserIsDestroyedWithItsTop) {
    // Held by pointer so that the destruction happens at reset(), inside the test, and not at the
    // end of the scope.
    auto top = std::make_unique<XmlDocument>();
    XmlNode* node = top.get();
    for (int i = 0; i < deep; ++i) {
        // Each new node becomes the parent of the next one, giving a chain of deep nodes below the
        // document. No parser has prepared these nodes for destruction.
        node = node->adoptChild(new XmlNode);
        node->name = "b";
    }
    // Each adoptChild must pass the document on to the new node, so the last one still points to
    // the top.
    EXPECT_EQ(node->document, top.get());
    EXPECT_EQ(top->descendantNamed("c"), nullptr);
    top.reset();
}

// ---------------------------------------------------------------------------
// 1,000,000 children: <w><c i="0" /><c/>...<c/><last/></w>, written as the
// one-line output writes it.

class WideTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One child with an attribute, wide - 2 plain ones and the last make exactly wide
        // children. The different first and last names let the queries below tell the ends of the
        // list apart.
        text_ = new std::string("<w><c i=\"0\" />" + repeat("<c/>", wide - 2) + "<last/></w>");
    }
    static void TearDownTestSuite() {
        delete text_;
        text_ = nullptr;
    }
    void SetUp() override {
        ParseOptions options;
        ASSERT_NE(node_.parseElement(text_->c_str(), options), nullptr);
    }

    static std::string* text_;
    XmlNode node_;
};
std::string* WideTree::text_ = nullptr;

TEST_F(WideTree, LoadsEveryChild) {
    EXPECT_EQ(node_.childCount(), wide);
    EXPECT_EQ(node_.childAt(wide - 1)->name, "last");
    // The valid indexes are 0 to wide - 1; one past the end gives null.
    EXPECT_EQ(node_.childAt(wide), nullptr);
    EXPECT_EQ(node_.childList().size(), static_cast<std::size_t>(wide));

    XmlDocument document;
    ASSERT_NE(document.parseDocument(text_->c_str()), nullptr);
    EXPECT_EQ(document.topElement()->childCount(), wide);
}

TEST_F(WideTree, QueriesScanOnce) {
    // All children but the last are named c: the first one with its attribute and the wide - 2
    // plain ones.
    EXPECT_EQ(node_.childrenNamed("c").size(), static_cast<std::size_t>(wide - 1));
    EXPECT_EQ(node_.childNamed("last"), node_.children.back());
    EXPECT_EQ(node_.childNamed("missing"), nullptr);
    EXPECT_EQ(node_.descendantNamed("last"), node_.children.back());
    EXPECT_EQ(node_.childPosition(node_.children.back()), static_cast<std::size_t>(wide - 1));
    // The node is not its own child, so there is no position. The result must be testable apart
    // from position 0, which is a valid answer.
    EXPECT_FALSE(node_.childPosition(&node_));
    EXPECT_STREQ(node_.childAttributeValue("c", "i"), "0");
    // The child is found but has no attributes, so the result is null, just as for an attribute
    // that is missing.
    EXPECT_EQ(node_.childAttribute("last", "i"), nullptr);
}

TEST_F(WideTree, PrintsBothWays) {
    PrintOptions flat;
    flat.newline = false;
    EXPECT_EQ(node_.toText(flat), *text_);
    PrintOptions indented;
    const std::string text = node_.toText(indented);
    // Each child adds a line break of two characters and one TAB, 3 * wide in all. The remaining 4
    // are the line breaks before the start tag and before the end tag of the top element.
    EXPECT_EQ(text.size(), text_->size() + 3u * wide + 4u);
}

TEST_F(WideTree, CopiesAndEdits) {
    XmlNode copy;
    copy.copyTreeFrom(&node_);
    EXPECT_EQ(oneLine(copy), *text_);
    XmlNode holder;
    holder.appendTreeCopy(&node_);
    // The copied tree arrives as one child of holder, with its own children below it, and not as
    // wide children of holder.
    EXPECT_EQ(holder.childAt(0)->childCount(), wide);

    // One removal from the middle and one from the end of the list. Afterwards no child is named
    // last, since there was only one.
    EXPECT_TRUE(node_.destroyChild(node_.children[wide / 2]));
    EXPECT_TRUE(node_.destroyChild(node_.children.back()));
    EXPECT_EQ(node_.childCount(), wide - 2);
    EXPECT_EQ(node_.childNamed("last"), nullptr);

    XmlNode built;
    for (int i = 0; i < wide; ++i)
        built.adoptChild(new XmlNode);
    EXPECT_EQ(built.childCount(), wide);
    // Takes down all the children in one call, after they were adopted one at a time without a
    // parser.
    built.clear();
    EXPECT_EQ(built.childCount(), 0);
}

// ---------------------------------------------------------------------------
// 100,000 attributes on one element, and as the pseudo-attributes of a
// processing instruction.

std::string attributeList() {
    // The first entry is n0='&lt;0' with a space after it. Names are unique, each value needs a
    // reference decoded, and the trailing space matches what the output writes after an attribute.
    std::string list;
    for (int i = 0; i < manyAttributes; ++i)
        list += "n" + std::to_string(i) + "='&lt;" + std::to_string(i) + "' ";
    return list;
}

TEST(ManyAttributes, LoadPrintCopyAndQuery) {
    const std::string list = attributeList();
    const std::string text = "<r><e " + list + ">v</e></r>";
    XmlNode node;
    ParseOptions options;
    ASSERT_EQ(node.parseElement(text.c_str(), options), text.c_str() + text.size());
    const XmlNode& e = *node.childAt(0);
    ASSERT_EQ(e.attributes.size(), static_cast<std::size_t>(manyAttributes));
    // The reference is decoded on loading, so the last value is <99999.
    EXPECT_EQ(e.attributes.back()->value, "<" + std::to_string(manyAttributes - 1));
    EXPECT_EQ(e.attributeNamed("missing"), nullptr);
    EXPECT_STREQ(node.childAttributeValue("e", ("n" + std::to_string(manyAttributes - 1)).c_str()),
                 ("<" + std::to_string(manyAttributes - 1)).c_str());

    PrintOptions apostrophes;
    apostrophes.newline = false;
    apostrophes.quoteChar = '\'';
    // With apostrophes as quotes and no line breaks, the output must equal the input exactly: the
    // < in each value is encoded again as &lt;.
    EXPECT_EQ(node.toText(apostrophes), text);
    EXPECT_EQ(e.attributes[0]->toText(apostrophes), "n0='&lt;0' ");

    XmlNode copy;
    copy.copyFieldsFrom(&e);
    EXPECT_EQ(copy.attributes.size(), static_cast<std::size_t>(manyAttributes));
    // copy already holds 100,000 attributes from the call before. They must be replaced, not added
    // to, or the two texts below would differ.
    copy.copyTreeFrom(&node);
    EXPECT_EQ(oneLine(copy), oneLine(node));
}

TEST(ManyAttributes, ReadDirectlyAndAsPseudoAttributes) {
    const std::string list = attributeList();
    XmlNode node;
    ParseOptions options;
    const std::string tag = list + "/>";
    // Reading stops at the "/>" without consuming it, so the result points just behind the list.
    EXPECT_EQ(node.parseAttributes(tag.c_str(), options), tag.c_str() + list.size());
    EXPECT_EQ(node.attributes.size(), static_cast<std::size_t>(manyAttributes));

    XmlNode until;
    // Here the end is given by a pointer rather than found from a closing mark; the list holds
    // none.
    EXPECT_NE(until.parseAttributesUntil(list.c_str(), list.c_str() + list.size(), options),
              nullptr);
    EXPECT_EQ(until.attributes.size(), static_cast<std::size_t>(manyAttributes));

    XmlDocument document;
    const std::string text = "<?pi " + list + "?><a/>";
    ASSERT_NE(document.parseDocument(text.c_str()), nullptr);
    // The processing instruction and the element are both children of the document, in that order.
    ASSERT_EQ(document.childCount(), 2);
    EXPECT_EQ(document.childAt(0)->attributes.size(), static_cast<std::size_t>(manyAttributes));
    EXPECT_FALSE(document.parseOptions.errorOccurred);
}

TEST(ManyAttributes, AppendedOneByOne) {
    XmlNode node;
    for (int i = 0; i < manyAttributes; ++i)
        node.appendNewAttribute("a", "b");
    // The attribute is made but not yet in the list, so the size below is unchanged. The
    // unique_ptr owns it until release() hands it to adoptAttribute.
    std::unique_ptr<XmlAttribute> made(node.makeAttribute("a", "c"));
    EXPECT_EQ(node.attributes.size(), static_cast<std::size_t>(manyAttributes));
    // Appending does not merge equal names: all 100,000 stay, and a search by name gives the
    // first.
    EXPECT_EQ(node.attributeNamed("a"), node.attributes[0]);
    node.adoptAttribute(made.release());
    EXPECT_EQ(node.attributes.back()->value, "c");
}

// ---------------------------------------------------------------------------
// Long texts: a value, a comment and a CDATA section of 8 MiB each, and the
// entity conversions over them.

TEST(LongTexts, SectionsValuesAndEntities) {
    // The pattern is 8 characters long, so 1024 * 1024 repeats give 8 MiB. Five of the eight need
    // encoding, which gives the 5 * 1024 * 1024 below.
    const std::string body = repeat("x<&>\"' y", 1024 * 1024);
    const std::string encoded = defaultEntityTable.encode(body.c_str());
    EXPECT_EQ(defaultEntityTable.decode(encoded.c_str()), body);
    EXPECT_EQ(defaultEntityTable.countEncodable(body.c_str()), 5 * 1024 * 1024);

    // The body can stand unencoded in the comment and the CDATA section, because it contains
    // neither "--" nor "]]>".
    const std::string text = "<a>" + encoded + "<!--" + body + "--><![CDATA[" + body + "]]></a>";
    XmlDocument document;
    ASSERT_NE(document.parseDocument(text.c_str()), nullptr);
    const XmlNode& a = *document.topElement();
    EXPECT_EQ(a.value, body);
    ASSERT_EQ(a.childCount(), 2);
    EXPECT_EQ(a.childAt(0)->value, body);
    EXPECT_EQ(a.childAt(1)->value, body);
    PrintOptions flat;
    flat.newline = false;
    const std::string printed = document.toText(flat);
    // The parts add up to the size of the input: tags, the delimiters of both sections, two bodies
    // as they are and one encoded value.
    EXPECT_EQ(printed.size(),
              3u + 4u + body.size() + 3u + 9u + body.size() + 3u + encoded.size() + 4u);
}

// ---------------------------------------------------------------------------
// Texts over 4 GiB: a value and an attribute value past 32 bits in each
// reading, written back whole, and an error found after them. They need
// about 9 GB of memory and a minute or more, so they run only when
// TOVELIN_HUGE_TESTS is set.

constexpr std::size_t past32Bits = (std::size_t(1) << 32) + 12345;

class HugeText : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the presence of the variable counts, so a value of 0 turns the tests on too.
        // Skipping here keeps the test body from running, so none of the large strings is built.
        if (!std::getenv("TOVELIN_HUGE_TESTS"))
            GTEST_SKIP() << "set TOVELIN_HUGE_TESTS to run";
    }
};

// Counts what is written instead of keeping it.
class CountingWriter : public XmlWriter {
public:
    // Adding up the sizes avoids holding a second text of more than 4 GiB.
    void write(const char*, std::size_t size) override { written += size; }
    std::size_t written = 0;
};

// The text of the top element: its value, or under the HTML reading its
// first Text child.
std::size_t textSize(const XmlNode& element) {
    // The test for children also guards the access to the first child: an element with neither
    // value nor children gives 0.
    if (!element.value.empty() || element.children.empty())
        return element.value.size();
    return element.children[0]->value.size();
}

TEST_F(HugeText, ValuesPast32BitsInEveryReading) {
    std::string text = "<a>";
    text.append(past32Bits, 'x');
    text += "</a>";
    struct Reading {
        const char* name;
        ParseOptions options;
        PrintOptions print;
    };
    // One entry for each way of reading, each with its matching way of writing. The flags are set
    // afterwards, before the loop uses them.
    Reading readings[3] = {
        {"lenient", {}, {}}, {"standard", standardXmlOptions(), {}}, {"html", {}, {}}};
    readings[1].print.standardXml = true;
    readings[2].options.html = true;
    readings[2].print.html = true;
    for (Reading& reading : readings) {
        SCOPED_TRACE(reading.name);
        XmlDocument document;
        EXPECT_EQ(document.parseDocument(text.c_str(), &reading.options),
                  text.c_str() + text.size());
        ASSERT_FALSE(reading.options.errorOccurred);
        const XmlNode* top = document.topElement();
        ASSERT_NE(top, nullptr);
        // A size cut to 32 bits anywhere on the way would show up here as 12345.
        EXPECT_EQ(textSize(*top), past32Bits);
        reading.print.newline = false;
        CountingWriter out;
        document.writeTo(out, reading.print);
        // The value consists of x alone, so nothing is encoded, and without line breaks the output
        // is exactly as long as the input.
        EXPECT_EQ(out.written, text.size());
    }
}

TEST_F(HugeText, AttributeValuePast32Bits) {
    std::string text = "<a b='";
    text.append(past32Bits, 'y');
    text += "'/>";
    ParseOptions options;
    XmlNode node;
    EXPECT_EQ(node.parseElement(text.c_str(), options), text.c_str() + text.size());
    // Must hold before the attribute is accessed by its index.
    ASSERT_EQ(node.attributes.size(), 1u);
    EXPECT_EQ(node.attributes[0]->value.size(), past32Bits);
}

TEST_F(HugeText, ErrorLocatedPast32Bits) {
    const std::string line = std::string(63, 'z') + '\n';
    std::string text = "<a>";
    // Reserves the final size at once, so that growing never needs two buffers of several GiB. The
    // loop passes past32Bits by less than one line, and the end tag needs 4 more characters.
    text.reserve(past32Bits + line.size() + 8);
    // Starts at 1 because lines are counted from 1. Each appended line ends in a line feed, so
    // after the loop this is the number of the line on which the end tag stands, at column 1.
    std::size_t lines = 1;
    while (text.size() < past32Bits) {
        text += line;
        ++lines;
    }
    const std::size_t endTag = text.size();
    text += "</b>";
    ParseOptions options;
    XmlNode node;
    node.parseElement(text.c_str(), options);
    ASSERT_TRUE(options.errorOccurred);
    EXPECT_EQ(options.errorCode, ParseError::EndTagMismatch);
    // The position is only required not to lie before the wrong end tag; where within it is left
    // to the parser.
    ASSERT_GE(options.errorPosition, text.c_str() + endTag);
    const TextLocation where = locate(text.c_str(), options.errorPosition);
    EXPECT_EQ(where.line, lines);
    // Columns count from 1: an error at the first character of the end tag is at column 1, one two
    // characters further at column 3.
    EXPECT_EQ(where.column, std::size_t(options.errorPosition - (text.c_str() + endTag)) + 1);
}

} // namespace
} // namespace tovelin
