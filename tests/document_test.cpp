// Processing instructions, comments and CDATA sections, and document loads.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

// The lone tab before the first inner CDATA section is white space only and is not kept. The text
// after that section, tabs included, becomes the value of a. The one-line text writes an element's
// children ahead of its value, so both sections come out before "\tvalue\t", although the second
// one follows the text here.
const char* const sectionsSample =
    "<?xml version='1.0'?><!-- comment --><![CDATA[some data]]><a>\t<![CDATA[some data]]>\tvalue"
    "\t<![CDATA[some data2]]></a><!-- comment2-->";

// One load yields five children in source order: the instruction, the comment, the CDATA section,
// the element a and the closing comment. The returned position must be the terminator, which shows
// that sections after the top element are read as well. The childCount check uses ASSERT because
// the lines after it index the children and dereference them.
TEST(Document, SectionsAroundTheTopElementLandInTheDocument) {
    XmlDocument document;
    const char* end = document.parseDocument(sectionsSample);
    EXPECT_EQ(end, sectionsSample + std::strlen(sectionsSample));
    ASSERT_EQ(document.childCount(), 5);
    const XmlNode& pi = *document.childAt(0);
    EXPECT_EQ(pi.kind, NodeKind::ProcessingInstruction);
    EXPECT_EQ(pi.name, "xml");
    ASSERT_EQ(pi.attributes.size(), 1u);
    EXPECT_EQ(pi.attributes[0]->name, "version");
    EXPECT_EQ(pi.attributes[0]->value, "1.0");
    EXPECT_EQ(document.childAt(1)->kind, NodeKind::Comment);
    EXPECT_EQ(document.childAt(1)->name, "#COMMENT");
    EXPECT_EQ(document.childAt(1)->value, " comment ");
    EXPECT_EQ(document.childAt(2)->kind, NodeKind::CData);
    EXPECT_EQ(document.childAt(2)->name, "#CDATA");
    EXPECT_EQ(document.childAt(2)->value, "some data");
    EXPECT_EQ(oneLine(*document.childAt(3)),
              "<a><![CDATA[some data]]><![CDATA[some data2]]>\tvalue\t</a>");
    EXPECT_EQ(document.childAt(4)->value, " comment2");
    // A node directly under the document has the document both as its parent and as its document.
    // One level further down the two differ: the CDATA node inside a has a as its parent but still
    // points to the same document.
    for (const XmlNode* child : document.children) {
        EXPECT_EQ(child->parent, &document);
        EXPECT_EQ(child->document, &document);
    }
    EXPECT_EQ(document.childAt(3)->childAt(0)->parent, document.childAt(3));
    EXPECT_EQ(document.childAt(3)->childAt(0)->document, &document);
}

// A node without a document has nowhere to put what surrounds its element, so the instruction,
// comment and CDATA section before a are passed over, while the sections inside a become its
// children. The returned position is just after </a>, which leaves the last comment unread for the
// caller.
TEST(Document, StandAloneNodeDropsSectionsItCannotPlace) {
    XmlNode node;
    const char* end = node.parseElement(sectionsSample, defaultParseOptions);
    EXPECT_EQ(oneLine(node), "<a><![CDATA[some data]]><![CDATA[some data2]]>\tvalue\t</a>");
    EXPECT_STREQ(end, "<!-- comment2-->");
}

// Element loads of a stand-alone node, with the sections inside.
struct SectionCase {
    // Used unchanged as the suffix of the generated test name, so it must be unique in the table
    // and hold only letters, digits and underscores.
    const char* name;
    const char* text;
    const char* tree;
};

// An element holds a single value in these loads. In "<a>x<!--c-->y</a>" the value is already x
// when the comment is read, so y is lost and the output is <!--c--> followed by x. In
// "<a><!--c-->y</a>" no value is set yet, so y becomes the value. In "<!-->" the closing marker
// shares its dashes with the opening one, which gives an empty comment. An end tag in place of the
// element leaves the node unnamed, printed as "</>".
const SectionCase sectionCases[] = {
    {"CommentBeforeText", "<a>x<!--c-->y</a>", "<a><!--c-->x</a>"},
    {"CommentTakesPlaceOfAChild", "<a><!--c-->y</a>", "<a><!--c-->y</a>"},
    {"CaseFoldedOpeningMarker", "<a><![cdata[x]]></a>", "<a><![CDATA[x]]></a>"},
    {"SectionTextUnchanged", "<a><!-- &amp; \\x --><![CDATA[ <b> ]]></a>",
     "<a><!-- &amp; \\x --><![CDATA[ <b> ]]></a>"},
    {"MissingCommentEndTakesTheRest", "<a><!--x <b/>", "<a><!--x <b/>--></a>"},
    {"MissingCDataEndTakesTheRest", "<a><![CDATA[x", "<a><![CDATA[x]]></a>"},
    {"EmptyAndOverlappingMarkers", "<a><!--><!----><![CDATA[]]></a>",
     "<a><!----><!----><![CDATA[]]></a>"},
    {"EscapedClosingMarkerStillCloses", "<a><!--x-\\->y</a>", "<a><!--x-->y</a>"},
    {"EscapeBeforeMarkerBelongsToText", "<a><!--x\\-->y</a>", "<a><!--x\\-->y</a>"},
    {"ProcessingInstructionThenEndTag", "<r><?p?></r>", "<r/>"},
    {"ProcessingInstructionThenText", "<a><?p?>x</a>", "<a>x</a>"},
    {"ProcessingInstructionThenChild", "<a><?p?><b/></a>", "<a><b/></a>"},
    {"TextAfterLeadingSectionsIsSkipped", "<!--c-->text<a/>", "<a/>"},
    {"EndTagAfterLeadingSections", "<!--c--></a>", "</>"},
};

class Sections : public ::testing::TestWithParam<SectionCase> {};

// The returned position is not looked at here, only the tree and the error flag. Sections whose
// closing marker is missing are in the table too, so running to the end of the text inside a
// section must not count as an error.
TEST_P(Sections, AreReadInPlace) {
    const SectionCase& c = GetParam();
    ParseOptions options;
    XmlNode node;
    node.parseElement(c.text, options);
    EXPECT_EQ(oneLine(node), c.tree);
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
}

INSTANTIATE_TEST_SUITE_P(Texts, Sections, ::testing::ValuesIn(sectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// parseSections called directly, on the top element of a document, on an
// element inside it, on a node that stands alone and on the document itself.
enum class Holder { Top, Inner, StandAlone, Document };

struct DirectSectionsCase {
    const char* name;
    // Serves as an index into the holders array of the test, so the order of the enumerators and
    // the order of that array have to be changed together.
    Holder holder;
    const char* text;
    int result; // offset of the returned position
    // The value parseSections must leave in its stop argument. It is true in the rows where a
    // section was placed from inside an element, and false in the rows where reading went on to
    // the first thing that is not a section.
    bool stop;
    const char* document; // one-line text of the document afterwards
};

// The sections with the spaces between them take 11 + 1 + 8 + 1 + 13 + 1 + 8 = 43 characters, so
// <b/> begins at offset 43, the result expected when all of them are read. The instruction alone
// ends at offset 11, where a call on an inner element stops. Editing this text means recounting
// both offsets.
const char* const leadingSections = "<?p a='1'?> <!--c--> <![CDATA[x]]> <!--d--><b/>";

// The inner holder is i, whose parent is r. An instruction read there goes to the document, after
// r, which is already in place. A comment goes into r, after i: for " <!--c--><!--d-->" the space
// and the first comment take 1 + 8 = 9 characters, and the second comment is left unread. In the
// two rows where no section is found the position does not move and the document stays as it was.
const DirectSectionsCase directSectionsCases[] = {
    {"AroundTheTopElementAllAreRead", Holder::Top, leadingSections, 43, false,
     "<r><i/></r><?p a=\"1\" ?><!--c--><![CDATA[x]]><!--d-->"},
    {"OnTheDocumentAllAreRead", Holder::Document, leadingSections, 43, false,
     "<r><i/></r><?p a=\"1\" ?><!--c--><![CDATA[x]]><!--d-->"},
    {"InsideAnElementTheFirstStops", Holder::Inner, leadingSections, 11, true,
     "<r><i/></r><?p a=\"1\" ?>"},
    {"InsideAnElementACommentGoesToTheParent", Holder::Inner, " <!--c--><!--d-->", 9, true,
     "<r><i/><!--c--></r>"},
    {"StandingAloneAllAreDropped", Holder::StandAlone, leadingSections, 43, false, "<r><i/></r>"},
    {"TextIsNotASection", Holder::Top, "x<!--c-->", 0, false, "<r><i/></r>"},
    {"EmptyText", Holder::Inner, "", 0, false, "<r><i/></r>"},
};

class DirectSections : public ::testing::TestWithParam<DirectSectionsCase> {};

// A small document is loaded first so that there is a top element and an inner one to call
// parseSections on. The stand-alone node must print as "</>" in each case, since sections read
// through it are dropped and not attached to it.
TEST_P(DirectSections, ReadWhatTheHolderPlaces) {
    const DirectSectionsCase& c = GetParam();
    XmlDocument document;
    ASSERT_NE(document.parseDocument("<r><i/></r>"), nullptr);
    XmlNode standAlone;
    XmlNode* top = document.topElement();
    XmlNode* holders[] = {top, top->childAt(0), &standAlone, &document};
    ParseOptions options;
    // Starts as the opposite of the expected value, so a case passes only if parseSections really
    // writes to stop.
    bool stop = !c.stop;
    EXPECT_EQ(parseSections(*holders[static_cast<int>(c.holder)], stop, c.text, options),
              c.text + c.result);
    EXPECT_EQ(stop, c.stop);
    EXPECT_EQ(oneLine(document), c.document);
    EXPECT_EQ(oneLine(standAlone), "</>");
    EXPECT_FALSE(options.errorOccurred);
}

INSTANTIATE_TEST_SUITE_P(Texts, DirectSections, ::testing::ValuesIn(directSectionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null text: the loads read it as an empty one, parseSections gives null.
TEST(NullText, ReadsAsAnEmptyText) {
    ParseOptions html;
    html.html = true;
    // Taking each set by value gives a modifiable copy, which the loads need for recording errors.
    // The same copy serves the four loads of a round, so the check at the end of the round covers
    // them all.
    for (ParseOptions options : {ParseOptions(), standardXmlOptions(), html}) {
        XmlNode node;
        // Content from before the load. The later check for "</>" shows that even a null text
        // clears the old name and attributes of the node.
        node.name = "old";
        node.appendNewAttribute("a", "1");
        EXPECT_EQ(node.parseElement(nullptr, options), node.parseElement("", options));
        EXPECT_EQ(oneLine(node), "</>");

        XmlDocument empty;
        const char* emptyEnd = empty.parseDocument("", &options);
        XmlDocument document;
        const char* end = document.parseDocument(nullptr, &options);
        // The two loads read different texts, so their positions cannot be compared directly. It
        // is enough that both are null or neither is, and that a position which is not null points
        // to a terminator.
        EXPECT_EQ(end == nullptr, emptyEnd == nullptr);
        if (end) {
            EXPECT_EQ(*end, '\0');
        }
        EXPECT_EQ(oneLine(document), oneLine(empty));
        EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
    }
    ParseOptions options;
    XmlNode node;
    // Set to true beforehand, so that the check below proves a null text still resets it to false.
    bool stop = true;
    EXPECT_EQ(parseSections(node, stop, nullptr, options), nullptr);
    EXPECT_FALSE(stop);
}

// Document loads: the document's whole text afterwards.
struct DocumentCase {
    const char* name;
    const char* text;
    const char* document; // one-line text of the document
    int result;           // offset of the returned position; -1 for the end, -2 for null
};

const DocumentCase documentCases[] = {
    {"InstructionInsideGoesAheadOfTheTop", "<r><?p a='1'?>x<c/></r>", "<?p a=\"1\" ?><r><c/>x</r>",
     -1},
    {"EmptyInstructionAndComment", "<?><!-->",
     "<?"
     "?><!---->",
     -2},
    {"OnlySectionsGiveNull", "<?p?><!--c--><![CDATA[d]]>", "<?p?><!--c--><![CDATA[d]]>", -2},
    {"TrailingTextIsNotRead", "<a/><!--c--> tail <!--d-->", "<a/><!--c-->", 13},
    {"EndTagFirstAddsNoElement", "</x><!--c-->", "", 0},
    {"UnclosedInstructionReachesTheEnd", "<a/><?p x", "<a/><?p?>", -1},
    {"EscapedInstructionEnd", "<?p a='1'?\\><a/>", "<?p a=\"1\" ?><a/>", -1},
};

class DocumentLoad : public ::testing::TestWithParam<DocumentCase> {};

// The tree is compared in every case, even when the result is null, because a load that finds only
// sections returns null and still keeps them as children.
TEST_P(DocumentLoad, BuildsTheDocument) {
    const DocumentCase& c = GetParam();
    XmlDocument document;
    const char* result = document.parseDocument(c.text);
    EXPECT_EQ(oneLine(document), c.document);
    if (c.result == -2)
        EXPECT_EQ(result, nullptr);
    else
        EXPECT_EQ(result, c.text + (c.result == -1 ? std::strlen(c.text) : c.result));
}

INSTANTIATE_TEST_SUITE_P(Texts, DocumentLoad, ::testing::ValuesIn(documentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike parseElement, which empties its node first, parseDocument leaves earlier children in
// place. A document can therefore hold more than one element at its top level.
TEST(Document, SecondLoadAppends) {
    XmlDocument document;
    document.parseDocument("<!--1--><a/>");
    document.parseDocument("<b/><!--2-->");
    EXPECT_EQ(oneLine(document), "<!--1--><a/><b/><!--2-->");
}

// Without options from the caller, the error is recorded in the parseOptions member of the
// document. With options passed in, it is recorded there and the member stays untouched. The
// element that failed is not added, so the document has no children afterwards.
TEST(Document, ErrorGoesToTheDocumentsOwnOptions) {
    XmlDocument document;
    const char* text = "<a></b>";
    EXPECT_EQ(document.parseDocument(text, nullptr), nullptr);
    EXPECT_TRUE(document.parseOptions.errorOccurred);
    EXPECT_EQ(document.parseOptions.errorCode, ParseError::EndTagMismatch);
    EXPECT_EQ(document.childCount(), 0);

    ParseOptions options;
    XmlDocument other;
    EXPECT_EQ(other.parseDocument(text, &options), nullptr);
    EXPECT_TRUE(options.errorOccurred);
    EXPECT_FALSE(other.parseOptions.errorOccurred);
}

// The attribute a has no value, which is the error. The message puts the target in angle brackets
// as it would an element name, and the space at its end is part of the expected text.
TEST(Document, InstructionAttributeErrorNamesTheTarget) {
    XmlDocument document;
    document.parseDocument("<?target a?><a/>");
    EXPECT_EQ(document.parseOptions.errorCode, ParseError::AttributeError);
    EXPECT_EQ(document.parseOptions.errorMessage, "<target> attribute has error ");
}

// No text is taken after an end tag that forceParse skips: it is dropped
// while the element goes on, and fails the load, recording nothing, when the
// text ends in it.
TEST(Document, TextAfterASkippedEndTagIsDroppedOrFailsAtTheEnd) {
    struct Case {
        const char* text;
        const char* document; // one-line text of the document
        bool loads;
        std::size_t dropped; // leftOut.droppedText.count
    };
    // White space is not counted as dropped text, so "\n" gives 0 where "y" gives 1, yet both
    // loads fail. The last row ends without </a> as well but loads, because a child and not text
    // follows the skipped end tag.
    const Case cases[] = {
        {"<a></c>\n", "", false, 0},
        {"<a></c>y", "", false, 1},
        {"<a></c>y</a>", "<a/>", true, 1},
        {"<a></c><b/>", "<a><b/></a>", true, 0},
    };
    for (const Case& c : cases) {
        ParseOptions options;
        options.forceParse = true;
        XmlDocument document;
        const char* result = document.parseDocument(c.text, &options);
        EXPECT_EQ(result, c.loads ? c.text + std::strlen(c.text) : nullptr) << c.text;
        EXPECT_EQ(oneLine(document), c.document) << c.text;
        EXPECT_EQ(options.leftOut.skippedEndTags.count, 1u) << c.text;
        EXPECT_EQ(options.leftOut.droppedText.count, c.dropped) << c.text;
        EXPECT_FALSE(options.errorOccurred) << c.text;
    }
}

// Sections are added to the document as soon as they are read, whereas the top element is added
// only if it loads. A caller that gets null back may therefore still find children in the
// document.
TEST(Document, SectionsBeforeAFailedTopElementRemain) {
    XmlDocument document;
    EXPECT_EQ(document.parseDocument("<!--kept--><a b></a>"), nullptr);
    EXPECT_EQ(oneLine(document), "<!--kept-->");
}

// Document type declarations, in documents, in plain nodes and inside
// elements, in both dialects.
using testing::Dialect;
using testing::dialectOptions;
using testing::shape;

struct DocumentTypeCase {
    const char* name;
    const char* text;
    bool document;        // parseDocument, else parseElement on a plain node
    // In a shape the value follows the name after an equals sign and the children stand in braces,
    // so a='x'{<!DOCTYPE d>,b} is an element a with value x and two children.
    const char* lenient;  // shape afterwards with the library's defaults
    const char* standard; // and with standard XML options
    bool loaded;          // whether the load returns a position
};

// The dialects differ once text follows a declaration inside an element. For "<a>x<!DOCTYPE
// d>y<b/></a>" the lenient load keeps x as the value and loses y, while the standard one makes y a
// child of its own. A declaration with an open subset or quote keeps only what came before that
// point, and reading resumes there: "<!DOCTYPE d [<b/>" gives " d " as its value, and the bracket
// becomes text of the element around it.
const DocumentTypeCase documentTypeCases[] = {
    {"Plain", "<!DOCTYPE html><html/>", true, "{<!DOCTYPE html>,html}", "{<!DOCTYPE html>,html}",
     true},
    {"CaseFoldedMarker", "<!doctype html>\n<html>x</html>", true, "{<!DOCTYPE html>,html='x'}",
     "{<!DOCTYPE html>,html='x'}", true},
    {"ExternalIdentifiers", "<!DOCTYPE r PUBLIC \"-//A//B\" 'r.dtd'><r/>", true,
     "{<!DOCTYPE r PUBLIC \"-//A//B\" 'r.dtd'>,r}", "{<!DOCTYPE r PUBLIC \"-//A//B\" 'r.dtd'>,r}",
     true},
    {"QuotedGreaterThan", "<!DOCTYPE r SYSTEM \"a>b\"><r/>", true,
     "{<!DOCTYPE r SYSTEM \"a>b\">,r}", "{<!DOCTYPE r SYSTEM \"a>b\">,r}", true},
    {"InternalSubset", "<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!ENTITY e 'x>]y'>\n]>\n<r/>", true,
     "{<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!ENTITY e 'x>]y'>\n]>,r}",
     "{<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!ENTITY e 'x>]y'>\n]>,r}", true},
    {"CommentAndInstructionInTheSubset", "<!DOCTYPE r [<!-- ]> ' --><?p ]>?>]><r/>", true,
     "{<!DOCTYPE r [<!-- ]> ' --><?p ]>?>]>,r}", "{<!DOCTYPE r [<!-- ]> ' --><?p ]>?>]>,r}", true},
    {"AmongOtherSections", "<?xml version='1.0'?><!--c--><!DOCTYPE r><!--d--><r/>", true,
     "{<?xml?>,<!--c-->,<!DOCTYPE r>,<!--d-->,r}", "{<?xml?>,<!--c-->,<!DOCTYPE r>,<!--d-->,r}",
     true},
    {"MissingEndTakesTheRest", "<!DOCTYPE r SYSTEM 'r.dtd'", true, "{<!DOCTYPE r SYSTEM 'r.dtd'>}",
     "{<!DOCTYPE r SYSTEM 'r.dtd'>}", false},
    {"OpenSubsetEndsTheDeclarationWhereItBegan", "<!DOCTYPE r [ <!-- x --> <r/>", true,
     "{<!DOCTYPE r >,<!-- x -->,r}", "{<!DOCTYPE r >,<!-- x -->,r}", true},
    {"OpenQuoteEndsTheDeclarationWhereItBegan", "<!DOCTYPE r SYSTEM \"r.dtd><r/>", true,
     "{<!DOCTYPE r SYSTEM >,r}", "{<!DOCTYPE r SYSTEM >,r}", true},
    {"DroppedByAPlainNode", "<!DOCTYPE r><r>x</r>", false, "r='x'", "r='x'", true},
    {"InsideAnElement", "<a>x<!DOCTYPE d>y<b/></a>", false, "a='x'{<!DOCTYPE d>,b}",
     "a='x'{<!DOCTYPE d>,'y',b}", true},
    {"InsideAnElementTakesAChildsPlace", "<a><!DOCTYPE d>y</a>", false, "a='y'{<!DOCTYPE d>}",
     "a{<!DOCTYPE d>,'y'}", true},
    {"MissingEndInsideAnElement", "<a><!DOCTYPE d", false, "a{<!DOCTYPE d>}", "a{<!DOCTYPE d>}",
     true},
    {"OpenSubsetInsideAnElement", "<a><!DOCTYPE d [<b/></a>", false, "a='['{<!DOCTYPE d >,b}",
     "a{<!DOCTYPE d >,'[',b}", true},
};

class DocumentType : public ::testing::TestWithParam<DocumentTypeCase> {};

// Options, document and node are created anew for each dialect, so nothing carries over from the
// first pass. Only one of document and node is loaded, as the case says, and the same one is
// passed to shape.
TEST_P(DocumentType, IsReadAsASection) {
    const DocumentTypeCase& c = GetParam();
    for (Dialect dialect : {Dialect::Lenient, Dialect::Standard}) {
        ParseOptions options = dialectOptions(dialect);
        XmlDocument document;
        XmlNode node;
        const char* result = c.document ? document.parseDocument(c.text, &options)
                                        : node.parseElement(c.text, options);
        EXPECT_EQ(shape(c.document ? document : node),
                  dialect == Dialect::Lenient ? c.lenient : c.standard);
        EXPECT_EQ(result != nullptr, c.loaded);
        EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DocumentType, ::testing::ValuesIn(documentTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample mixes both kinds of quote, a > inside a quoted value and a ]> inside a comment, so it
// survives only if the declaration is kept character for character and its end is found by the
// same rules on the second load.
TEST(Document, DocumentTypeIsWrittenBackAsItWasRead) {
    const char* text =
        "<!DOCTYPE r PUBLIC \"-//A//B\" 'r.dtd' [<!ENTITY e \"a>b\"><!-- ]> -->]><r/>";
    XmlDocument document;
    ASSERT_NE(document.parseDocument(text), nullptr);
    EXPECT_EQ(oneLine(document), text);
    XmlDocument again;
    const std::string written = oneLine(document);
    ASSERT_NE(again.parseDocument(written.c_str()), nullptr);
    EXPECT_EQ(oneLine(again), text);
}

// The value is everything between the marker and the closing >, including the leading space and
// the whole subset. The line break after the declaration adds no node, so r is the second child,
// and topElement passes over the declaration to find it.
TEST(Document, DocumentTypeNodeIsPlacedLikeAComment) {
    XmlDocument document;
    const char* text = "<!DOCTYPE r [<!ENTITY e 'v'>]>\n<r><e/></r>";
    EXPECT_EQ(document.parseDocument(text), text + std::strlen(text));
    ASSERT_EQ(document.childCount(), 2);
    const XmlNode& type = *document.childAt(0);
    EXPECT_EQ(type.kind, NodeKind::DocumentType);
    EXPECT_EQ(type.name, "#DOCTYPE");
    EXPECT_EQ(type.value, " r [<!ENTITY e 'v'>]");
    EXPECT_EQ(type.parent, &document);
    EXPECT_EQ(type.document, &document);
    EXPECT_EQ(document.topElement(), document.childAt(1));
    EXPECT_EQ(document.childAt(1)->childCount(), 1);
}

} // namespace
} // namespace tovelin
