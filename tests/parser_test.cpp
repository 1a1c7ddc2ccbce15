/*
 * Checks how XML text is read into a tree and what the reader reports along the way. Most groups
 * follow one pattern: a table of rows holds a text and the expected outcome, a parameterized test
 * loads the text with one set of options, and the finished tree is turned into one line of text to
 * compare. The groups run from the low-level searches through element loading, errors, the two
 * dialects, white space and omissions to entities and attribute types declared in a document type.
 * A ParseOptions object goes into a load as settings and comes out carrying the error and the
 * omissions, and these stay in it across loads, so tests take a fresh one unless the carrying over
 * is what they check.
 */
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

// ---------------------------------------------------------------------------
// Scanning functions

struct ScanCase {
    const char* text;
    char escape;
    const char* set; // for findAnyOf; the first character is findUnescaped's
    int findAnyOfAt; // -1: the end of text
    int findUnescapedAt;
};

// Both searches run over the same text with the same character, so a row whose two offsets differ
// shows where their rules part. In "a\\'b'" the quotes stand at 2 and 4: findAnyOf stops at 2
// although an escape precedes it, while findUnescaped goes on to 4. With '\0' as the escape
// character the backslash means nothing and both stop at 2.
const ScanCase scanCases[] = {
    {"ab c", '\\', " ", 2, 2},
    {"a\\ c d", '\\', " ", 2, 4}, // findAnyOf tests the space after the escape
    {"a\\\\ c", '\\', " ", 3, 3}, // a doubled escape is one escaping, one literal
    {"a\\", '\\', "x", -1, -1},   // an escape before the end hides nothing
    {"a\\'b'", '\\', "'", 2, 4},
    {"a\\'b'", '\0', "'", 2, 2},    // no escape character
    {"\\\\\\'x'", '\\', "'", 3, 5}, // three escapes: the quote stays hidden
    {"", '\\', "x", -1, -1},
};

// A search that finds nothing returns the address of the terminating null, not a null pointer, so
// -1 in a row is turned into end before comparing. The pointers are compared as addresses within
// c.text, which pins the exact character and not just an equal one.
TEST(Scanning, EscapeRulesOfTheSearches) {
    for (const ScanCase& c : scanCases) {
        const char* end = c.text + std::strlen(c.text);
        const char* any = findAnyOf(c.text, c.set, c.escape);
        // Only the first character of the set is passed on, so each set must hold at least one
        // character, and exactly one if both searches are to look for the same thing.
        const char* unescaped = findUnescaped(c.text, c.set[0], c.escape);
        EXPECT_EQ(any, c.findAnyOfAt < 0 ? end : c.text + c.findAnyOfAt) << c.text;
        EXPECT_EQ(unescaped, c.findUnescapedAt < 0 ? end : c.text + c.findUnescapedAt) << c.text;
    }
}

struct UnescapeCase {
    const char* text;
    char escape;
    const char* expected;
};

// An escape disappears and the character after it stays, so a doubled escape leaves one. In "ab\\"
// nothing follows the escape and it is dropped, giving "ab". The last row shows that the escape
// need not be a backslash, and the row with '\0' that no character is removed when there is none.
const UnescapeCase unescapeCases[] = {
    {"c:\\\\myaa", '\\', "c:\\myaa"}, {"\\'x\\\"", '\\', "'x\""}, {"ab\\", '\\', "ab"},
    {"a\\\\\\\\b", '\\', "a\\\\b"},   {"a\\b", '\0', "a\\b"},     {"a%%b", '%', "a%b"},
};

TEST(Scanning, UnescapedLengthAndCopyAgree) {
    for (const UnescapeCase& c : unescapeCases) {
        const char* end = c.text + std::strlen(c.text);
        // Unescaping never lengthens a text, so its length plus one for the terminator is enough
        // room. The buffer starts full of '#' so that a missing terminator shows: "c:\\\\myaa" has
        // 8 characters and yields 7, and without a null written at index 7 the comparison would
        // read on into the '#' that follows.
        std::string out(std::strlen(c.text) + 1, '#');
        copyUnescaped(out.data(), c.escape, c.text, end);
        EXPECT_STREQ(out.c_str(), c.expected) << c.text;
        // A caller sizes its buffer from unescapedLength and then fills it with copyUnescaped, so
        // the two must agree; the length does not include the terminator.
        EXPECT_EQ(unescapedLength(c.escape, c.text, end), std::strlen(c.expected)) << c.text;
    }
    // An empty range given as two null pointers still has to write the terminator, which here must
    // replace the 'x'.
    char only[2] = "x";
    copyUnescaped(only, '\\', nullptr, nullptr);
    EXPECT_STREQ(only, "");
}

// matchNoCase answers like strcmp, 0 for a match, so EXPECT_EQ with 0 means "matches" here. The
// length counts characters of the pattern, not of the text: "?\\>" matches the two characters of
// "?>" by using three of its own, because the escape is passed over.
TEST(Scanning, MatchAndFindIgnoreCaseAndSkipEscapes) {
    EXPECT_EQ(matchNoCase("<![cdata[x", "<![CDATA[", 9, '\0'), 0);
    // The text ends two characters before the pattern does, and its terminating null must count as
    // a difference rather than let the comparison read on.
    EXPECT_NE(matchNoCase("<![cdat", "<![CDATA[", 9, '\0'), 0);
    EXPECT_EQ(matchNoCase("?\\>", "?>", 2, '\\'), 0);
    EXPECT_NE(matchNoCase("?\\>", "?>", 2, '\0'), 0);
    EXPECT_EQ(matchNoCase("[abc", "[ABX", 3, '\0'), 0); // only the first length characters
    // '{' and '[' differ by 0x20, exactly as a lower-case letter differs from its capital, so
    // folding by that bit without checking for a letter would wrongly match them.
    EXPECT_NE(matchNoCase("{", "[", 1, '\0'), 0);       // only A-Z fold

    // The first candidate stands at 2 with a backslash after its first dash, the plain one at 7.
    // Passing over the escape makes the first one match; with no escape character the backslash
    // breaks it and the search moves on to 7.
    const char* text = "x -\\-> -->";
    EXPECT_EQ(findNoCase(text, "-->", 3, '\\'), text + 2);
    EXPECT_EQ(findNoCase(text, "-->", 3, '\0'), text + 7);
    // A null text is handed back as null by the searches, and matchNoCase counts it as no match,
    // so callers can chain these functions and test for null once at the end.
    EXPECT_EQ(findNoCase(nullptr, "x", 1, '\0'), nullptr);
    EXPECT_EQ(findAnyOf(nullptr, "x", '\0'), nullptr);
    EXPECT_EQ(findUnescaped(nullptr, 'x', '\\'), nullptr);
    EXPECT_NE(matchNoCase(nullptr, "x", 1, '\0'), 0);
    EXPECT_EQ(skipSpaces(nullptr), nullptr);
}

// An empty set holds no character to find, so findAnyOf runs to the end, while an empty pattern
// matches at once, so findNoCase stays at the start. The length of 3 passed with the null pattern
// is greater than the text and must not be used to read either of them.
TEST(Scanning, ANullSetOrPatternCountsAsEmpty) {
    const char* text = "ab";
    EXPECT_EQ(findAnyOf(text, nullptr, '\\'), text + 2);
    EXPECT_EQ(matchNoCase(text, nullptr, 3, '\0'), 0);
    EXPECT_EQ(findNoCase(text, nullptr, 3, '\0'), text);
}

TEST(Scanning, FindNoCaseGivesTheEndOfTextWhenMissing) {
    const char* text = "abc";
    EXPECT_EQ(findNoCase(text, "x", 1, '\0'), text + 3);
}

TEST(Scanning, SkipSpacesKnowsTheSixWhiteSpaceCharacters) {
    const char* text = " \t\n\v\f\rx";
    EXPECT_EQ(skipSpaces(text), text + 6);
    // 0xA0 is a no-break space in Latin-1, but in UTF-8 it is a byte from the middle of a
    // character. Skipping it would cut such a character in two. It is also negative where char is
    // signed, so it must not be used unconverted as an index or passed to isspace.
    const char* high = "\xA0x";
    EXPECT_EQ(skipSpaces(high), high);
}

struct AssignCase {
    const char* text;
    bool trim;
    char escape;
    const char* expected;
};

// In the third row the text is a backslash, a space, 'a', a backslash and a space. Trimming finds
// no white space in front, because the backslash stands first, and cuts the last space. Unescaping
// then turns the first pair into a space and drops the lone escape at the end, leaving " a".
const AssignCase assignCases[] = {
    {"  a b  ", false, '\0', "  a b  "},
    {"  a b  ", true, '\0', "a b"},
    {"\\ a\\ ", true, '\\', " a"}, // trimmed before the escapes go
    {"   ", true, '\\', "old"},    // nothing left: target unchanged
    {"", false, '\0', "old"},
};

TEST(Scanning, AssignRangeTrimsThenUnescapes) {
    for (const AssignCase& c : assignCases) {
        // The target starts with a text of its own so that "left unchanged" and "made empty" give
        // different results. A row that expects "old" proves that nothing was assigned.
        std::string target = "old";
        assignRange(c.text, c.text + std::strlen(c.text), target, c.trim, c.escape);
        EXPECT_EQ(target, c.expected) << '"' << c.text << '"';
    }
}

TEST(Scanning, LocateCountsLinesAtLineFeeds) {
    const char* text = "ab\r\ncd\nef";
    EXPECT_EQ(locate(text, text).line, 1u);
    EXPECT_EQ(locate(text, text + 1).column, 2u);
    EXPECT_EQ(locate(text, text + 5).line, 2u);
    EXPECT_EQ(locate(text, text + 5).column, 2u);
    EXPECT_EQ(locate(text, text + 8).line, 3u);
    EXPECT_EQ(locate(text, text + 8).column, 2u);
}

// ---------------------------------------------------------------------------
// Loading elements

enum class Setting { Defaults, Trim, Force, NoEscape, NoDecode, Keep };

// Each setting changes one option from what the loads otherwise use. The three flags set by
// comparison are written on each call, to false when another setting is named, whereas the escape
// character and the decoding keep the library's default outside their own case.
ParseOptions optionsFor(Setting setting) {
    ParseOptions options;
    options.trimValue = setting == Setting::Trim;
    options.forceParse = setting == Setting::Force;
    options.keepMixedText = setting == Setting::Keep;
    if (setting == Setting::NoEscape)
        options.escapeChar = '\0';
    if (setting == Setting::NoDecode)
        options.decodeEntities = false;
    return options;
}

struct LoadCase {
    const char* name;
    const char* text;
    Setting setting;
    const char* tree; // one-line text of the node afterwards
    int result;       // offset of the returned position; -1 for the end, -2 for null
};

// Both markers are negative, so neither can be mistaken for an offset, not even for 0, which is a
// possible position.
constexpr int atEnd = -1;
constexpr int failed = -2;

const LoadCase loadCases[] = {
    {"TextBeforeFirstElementIgnored", "xyz<a/>", Setting::Defaults, "<a/>", atEnd},
    {"FirstTextWinsLaterRunsDropped", "<a>x<b/>y</a>", Setting::Defaults, "<a><b/>x</a>", atEnd},
    {"BlankRunReplacedByNextRun", "<a> <b/>z</a>", Setting::Defaults, "<a><b/>z</a>", atEnd},
    {"BlankRunKeptWhenNothingFollows", "<a> <b/></a>", Setting::Defaults, "<a><b/> </a>", atEnd},
    {"OpenElementsEndWithText", "<a><b>text", Setting::Defaults, "<a><b>text</b></a>", atEnd},
    {"ResultIsAfterTheEndTag", "<a></a>rest", Setting::Defaults, "<a/>", 7},
    {"EndTagWithSpace", "<a>x</a >rest", Setting::Defaults, "<a>x</a>", 8},
    {"DuplicateAttributesKept", "<a b='1' b='2'>", Setting::Defaults, "<a b=\"1\" b=\"2\" />",
     atEnd},
    {"AttributeWithoutValue", "<a b c='1'>", Setting::Defaults, "<a b=\"\" c=\"1\" />", atEnd},
    {"UnquotedValueEndsOnlyAtSpaceOrGt", "<a b=c/><d/></a>", Setting::Defaults,
     "<a b=\"c/\" ><d/></a>", atEnd},
    {"TabBelongsToAttributeName", "<a b\t='1'/>", Setting::Defaults, "<a b\t=\"1\" />", atEnd},
    {"EscapedQuoteInsideQuotes", "<a v='<\\'asdf\\\">'/>", Setting::Defaults,
     "<a v=\"&lt;&apos;asdf&quot;&gt;\" />", atEnd},
    {"DoubledEscapeKeepsOne", "<a v='c:\\\\myaa'/>", Setting::Defaults, "<a v=\"c:\\myaa\" />",
     atEnd},
    {"NoEscapeCharacterKeepsBackslashes", "<a v='c:\\\\x'>\\y</a>", Setting::NoEscape,
     "<a v=\"c:\\\\x\" >\\y</a>", atEnd},
    {"EscapedSpaceInUnquotedValue", "<a b=x\\ y c=1>", Setting::Defaults,
     "<a b=\"x\" y=\"\" c=\"1\" />", atEnd},
    {"EscapedLessThanInText", "<a>1 \\< 2</a>", Setting::Defaults, "<a>1 &lt; 2</a>", atEnd},
    {"ValuesStoredAsTheyStand", "<a v='   qwer      '>        asdf       </a>", Setting::Defaults,
     "<a v=\"   qwer      \" >        asdf       </a>", atEnd},
    {"TrimValue", "<a v='   qwer      '>        asdf       </a>", Setting::Trim,
     "<a v=\"qwer\" >asdf</a>", atEnd},
    {"TrimmedBlankRunLeavesValueEmpty", "<a> <b/> <c/> </a>", Setting::Trim, "<a><b/><c/></a>",
     atEnd},
    {"EntityDecoded", "<a v='&lt;&amp;'>&amp;</a>", Setting::Defaults,
     "<a v=\"&lt;&amp;\" >&amp;</a>", atEnd},
    {"EscapeDoesNotProtectEntity", "<a>\\&amp;</a>", Setting::Defaults, "<a>&amp;</a>", atEnd},
    // The text after a dropped end tag is passed over like text after a second child.
    {"MismatchSkippedUnderForce", "<a><b></a>x</b></a>", Setting::Force, "<a><b/></a>", atEnd},
    {"TextAfterLastChildFails", "<a>x<b/>y", Setting::Defaults, "<a><b/>x</a>", failed},
    {"TextAfterChildTakenWhenBlank", "<a><b/>y", Setting::Defaults, "<a><b/>y</a>", atEnd},
    {"NoLessThan", "just text", Setting::Defaults, "</>", failed},
    {"CutInsideName", "<a", Setting::Defaults, "</>", failed},
    {"CutAfterValue", "<a b='1'", Setting::Defaults, "<a b=\"1\" />", failed},
    {"EmptyElementNameIsDiscarded", "<a><>x</></a>", Setting::Defaults, "<a/>", atEnd},
    {"HighBytesPassThrough", "<caf\xC3\xA9 n='\xE2\x82\xAC'>\xC3\xBC</caf\xC3\xA9>",
     Setting::Defaults, "<caf\xC3\xA9 n=\"\xE2\x82\xAC\" >\xC3\xBC</caf\xC3\xA9>", atEnd},
};

// The parameterized cases are listed as Texts/Load and the plain tests further down as Load, so
// both groups can share the name without this fixture being used by the plain ones. A test filter
// for one group has to allow for the prefix.
class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, BuildsTheTree) {
    const LoadCase& c = GetParam();
    ParseOptions options = optionsFor(c.setting);
    XmlNode node;
    const char* result = node.parseElement(c.text, options);
    // The tree is compared before the result and for failed loads too, because a load that gives
    // null leaves behind what it had read: "<a b='1'" still yields the attribute b.
    EXPECT_EQ(oneLine(node), c.tree);
    if (c.result == failed)
        EXPECT_EQ(result, nullptr);
    else
        EXPECT_EQ(result, c.text + (c.result == atEnd ? std::strlen(c.text) : c.result));
    // This holds for the rows that give null as well. A text that simply stops, such as "<a",
    // fails without an error being recorded, so a caller has to test the returned pointer and
    // cannot rely on errorOccurred alone.
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
}

// The name of the row becomes the end of the test's name. GoogleTest accepts only letters, digits
// and underscores there and requires the names to be unique within one table, so a new row needs a
// name that meets both.
INSTANTIATE_TEST_SUITE_P(Texts, Load, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    const char* text;
    ParseError code;
    // The place depends on the kind of error: a mismatch is reported just behind the wrong end
    // tag, other errors at the character where reading could not go on.
    int position; // offset of errorPosition in text
    const char* message;
    const char* tree; // what the failed load left, on one line
};

// In the first row </XML> meets the open NoCloseTag; the text up to and including that tag is 61
// characters long, and 61 is the position. In "<a/ >" the position is 3, the space that stands
// where '>' was needed after the slash. The messages are compared whole, down to a space at their
// end, so changing their wording in the library means changing it here.
const ErrorCase errorCases[] = {
    {"EndTagMismatch", "<XML><NoCloseTag type='me'><Name>n</Name><Nick>k</Nick></XML>",
     ParseError::EndTagMismatch, 61, "'<NoCloseTag> ... </XML>' is not wel-formed.",
     "<XML><NoCloseTag type=\"me\" ><Name>n</Name><Nick>k</Nick></NoCloseTag></XML>"},
    {"EndTagNamesCompareWithCase", "<a></A>", ParseError::EndTagMismatch, 7,
     "'<a> ... </A>' is not wel-formed.", "<a/>"},
    {"EndTagNotClosed", "<a><b/></ a", ParseError::EndTagNotClosed, 10,
     "it must be closed with </a>", "<a><b/></a>"},
    {"AttributeWithoutEqualsOrSpace", "<a b></a>", ParseError::AttributeError, 3,
     "<a> attribute has error ", "<a/>"},
    {"TextEndsAfterSpaceInStartTag", "<a b='1' ", ParseError::AttributeError, 9,
     "<a> attribute has error ", "<a b=\"1\" />"},
    {"SlashNotFollowedByGt", "<a/ >", ParseError::ElementNotClosed, 3, "Element must be closed.",
     "<a/>"},
    {"SlashAtEndOfText", "<a><b/", ParseError::ElementNotClosed, 6, "Element must be closed.",
     "<a><b/></a>"},
    {"PercentInNameAppearsLiterally", "<a%s%n%x></b%d>", ParseError::EndTagMismatch, 15,
     "'<a%s%n%x> ... </b%d>' is not wel-formed.", "<a%s%n%x/>"},
};

class Error : public ::testing::TestWithParam<ErrorCase> {};

// An error shows in two ways at once, a null result and the fields in options, and both are
// checked. The tree keeps what had been read up to the error, including elements that were never
// closed.
TEST_P(Error, IsRecordedWithCodePositionAndMessage) {
    const ErrorCase& c = GetParam();
    ParseOptions options;
    XmlNode node;
    EXPECT_EQ(node.parseElement(c.text, options), nullptr);
    EXPECT_TRUE(options.errorOccurred);
    EXPECT_EQ(options.errorCode, c.code);
    EXPECT_EQ(options.errorPosition, c.text + c.position);
    EXPECT_EQ(options.errorMessage, c.message);
    EXPECT_EQ(oneLine(node), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Texts, Error, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message must grow with the names in it; a fixed buffer would cut off a name of 5,000
// characters or be overrun by it.
TEST(Errors, LongNamesAppearWholeInTheMessage) {
    std::string name(5000, 'n');
    std::string text = "<" + name + "></x>";
    ParseOptions options;
    XmlNode node;
    EXPECT_EQ(node.parseElement(text.c_str(), options), nullptr);
    EXPECT_EQ(options.errorMessage, "'<" + name + "> ... </x>' is not wel-formed.");
}

// The same options go through three failing loads, each with a different kind of error, and the
// code, position and message of the first must survive. The position points into the first text
// and not into a copy, so that text has to live as long as the position is used.
TEST(Errors, FirstErrorIsKept) {
    ParseOptions options;
    XmlNode node;
    const char* first = "<a b></a>";
    EXPECT_EQ(node.parseElement(first, options), nullptr);
    EXPECT_EQ(node.parseElement("<a/ >", options), nullptr);
    EXPECT_EQ(node.parseElement("<a></b>", options), nullptr);
    EXPECT_EQ(options.errorCode, ParseError::AttributeError);
    EXPECT_EQ(options.errorPosition, first + 3);
    EXPECT_EQ(options.errorMessage, "<a> attribute has error ");
    // A later successful load leaves the report alone too.
    EXPECT_NE(node.parseElement("<a/>", options), nullptr);
    // The flag says that some load with these options failed, not that the last one did. After
    // several loads only the returned pointer tells how the latest went.
    EXPECT_TRUE(options.errorOccurred);
}

// The text is the one that fails with EndTagMismatch in errorCases. Here </XML> does not fit the
// open NoCloseTag and is skipped, the text then ends with both elements open, and this counts as
// success: the result is the end of the text, and the tree equals the one the failed load left.
TEST(Errors, ForceParseReadsPastMismatchesToTheEnd) {
    ParseOptions options;
    options.forceParse = true;
    XmlNode node;
    const char* text = "<XML><NoCloseTag type='me'><Name>n</Name><Nick>k</Nick></XML>";
    EXPECT_EQ(node.parseElement(text, options), text + std::strlen(text));
    EXPECT_FALSE(options.errorOccurred);
    EXPECT_EQ(oneLine(node),
              "<XML><NoCloseTag type=\"me\" ><Name>n</Name><Nick>k</Nick></NoCloseTag></XML>");
}

// An end tag in first place consumes nothing: the result is the start of the text, which is not
// null. A caller that loops over elements must therefore check for progress or for an empty name,
// or it would loop on the same place.
TEST(Load, EndTagFirstLeavesTheNodeUnnamed) {
    XmlNode node;
    const char* text = "</a>";
    EXPECT_EQ(node.parseElement(text, defaultParseOptions), text);
    EXPECT_TRUE(node.name.empty());
}

// A node loaded again holds the new element alone: the value of the first
// load does not stand in for the new text, nor its name for a missing one.
TEST(Load, ReloadingReplacesTheWholeNode) {
    XmlNode node;
    ASSERT_NE(node.parseElement("<a x='1'>old<b/><c/></a>", defaultParseOptions), nullptr);
    // By the rule that the first text wins, "new" would be dropped if "old" were still in the
    // value, so this load passes only when the value is cleared before reading starts.
    ASSERT_NE(node.parseElement("<z y='2'>new<d/></z>", defaultParseOptions), nullptr);
    EXPECT_EQ(oneLine(node), "<z y=\"2\" ><d/>new</z>");
    ASSERT_NE(node.parseElement("<a>old</a>", defaultParseOptions), nullptr);
    // Nothing in "<z/>" could overwrite the earlier value, so its absence shows that the load
    // itself removed it.
    ASSERT_NE(node.parseElement("<z/>", defaultParseOptions), nullptr);
    EXPECT_EQ(oneLine(node), "<z/>");
    const char* endTag = "</a>";
    EXPECT_EQ(node.parseElement(endTag, defaultParseOptions), endTag);
    EXPECT_TRUE(node.name.empty());
}

// The blank value here was set by the caller and not by a load, and it has to give way to the new
// text in the same way.
TEST(Load, BlankValueIsReplacedOnReload) {
    XmlNode node;
    node.value = "   ";
    ASSERT_NE(node.parseElement("<z>new</z>", defaultParseOptions), nullptr);
    EXPECT_EQ(node.value, "new");
}

TEST(Load, ChildrenGetParentDocumentAndKindOfTheirHolder) {
    XmlNode node;
    ASSERT_NE(node.parseElement("<a><b><c/></b></a>", defaultParseOptions), nullptr);
    // The at() calls throw on a missing child, which GoogleTest reports as a failure of this test,
    // where operator[] would read out of range.
    XmlNode* b = node.children.at(0);
    XmlNode* c = b->children.at(0);
    EXPECT_EQ(b->parent, &node);
    EXPECT_EQ(c->parent, b);
    // The tree hangs from a plain XmlNode and not from an XmlDocument, so there is no document to
    // point to.
    EXPECT_EQ(c->document, nullptr);
    EXPECT_EQ(c->kind, NodeKind::Element);
    EXPECT_EQ(b->attributes.size(), 0u);
}

TEST(Load, CustomEntityTableDecodesOnlyItsRows) {
    // A row holds the character, the reference that stands for it, and the length of that
    // reference, which must equal the number of its characters: 4 for "&lt;", 5 for "&amp;". The
    // options keep a pointer to the table, so the table has to outlive the loads that use it.
    const Entity records[2] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}};
    EntityTable table(records, 2);
    ParseOptions options;
    options.entities = &table;
    XmlNode node;
    node.parseElement("<a v='&asdf&gt;&lt;'/>", options);
    EXPECT_EQ(node.attributes.at(0)->value, "&asdf&gt;<");
    // A null table is allowed and means that no named reference is decoded, not even the standard
    // ones; it does not fall back to a default table.
    options.entities = nullptr;
    node.parseElement("<a v='&lt;'/>", options);
    EXPECT_EQ(node.attributes.at(0)->value, "&lt;");
}

TEST(Load, AttributeParentIsItsNode) {
    XmlNode node;
    // The unquoted value runs up to '>' and takes the slash with it, so y is "2/" and the element
    // stays open until the text ends. The attributes are complete all the same, and their parent
    // must be set.
    node.parseElement("<a x='1' y=2/>", defaultParseOptions);
    ASSERT_EQ(node.attributes.size(), 2u);
    for (const XmlAttribute* attribute : node.attributes)
        EXPECT_EQ(attribute->parent, &node);
}

// ---------------------------------------------------------------------------
// Mixed content and character references, in both dialects

using testing::Dialect;
using testing::dialectOptions;
using testing::shape;

struct DialectCase {
    const char* name;
    const char* text;
    bool trim;
    bool force;
    const char* lenient;  // shape of the tree with the library's defaults
    const char* standard; // shape of the tree with standard XML options
};

// The lenient column has one place for text in each element. In the standard column the value
// holds just the text before the first child, and each later run becomes a Text node among the
// children: "Hello " is the value of p, " again" a node after b. For "<a>\n <b/>\n</a>" the
// lenient value is the last blank run, "\n", because a blank run gives way to the next, while the
// standard tree keeps "\n " and "\n" apart. Trimming comes before decoding, so the spaces written
// as "&#32;" survive it.
const DialectCase dialectCases[] = {
    {"TextBetweenChildren", "<p>Hello <b>world</b> again</p>", false, false,
     "p='Hello '{b='world'}", "p='Hello '{b='world',' again'}"},
    {"TextBeforeTheFirstChild", "<a>x<b/></a>", false, false, "a='x'{b}", "a='x'{b}"},
    {"TextAfterTheLastChild", "<a><b/>y</a>", false, false, "a='y'{b}", "a{b,'y'}"},
    {"RunsAfterAnEmptyValue", "<a><b/>y<c/>z</a>", false, false, "a='y'{b,c}", "a{b,'y',c,'z'}"},
    {"CommentBetween", "<a>x<!--c-->y</a>", false, false, "a='x'{<!--c-->}", "a='x'{<!--c-->,'y'}"},
    // XML looks for a comment's end after its opening "<!--".
    {"CommentBeginningWithAnEnd", "<a><!-->x--><!--->y--></a>", false, false,
     "a='x-->'{<!---->,<!---->}", "a{<!-->x-->,<!--->y-->}"},
    {"CDataBetween", "<a><![CDATA[c]]>y<b/>z</a>", false, false, "a='y'{<![CDATA[c]]>,b}",
     "a{<![CDATA[c]]>,'y',b,'z'}"},
    {"BlankRunsUntrimmed", "<a>\n <b/>\n</a>", false, false, "a='\n'{b}", "a='\n '{b,'\n'}"},
    {"BlankRunsTrimmedAway", "<a>\n <b/>\n</a>", true, false, "a{b}", "a{b}"},
    {"RunsUntrimmed", "<a> x <b/> y </a>", false, false, "a=' x '{b}", "a=' x '{b,' y '}"},
    {"RunsTrimmed", "<a> x <b/> y </a>", true, false, "a='x'{b}", "a='x'{b,'y'}"},
    {"EscapesAndReferencesInText", "<a><b/>1 \\&lt; 2&amp;&#60;</a>", false, false,
     "a='1 < 2&&#60;'{b}", "a{b,'1 \\< 2&<'}"},
    {"TextAfterAnInstruction", "<a><b/><?p?>y</a>", false, false, "a='y'{b}", "a{b,<?p?>,'y'}"},
    {"TextAfterASkippedEndTag", "<a><b></a>x</b></a>", false, true, "a{b}", "a{b{'x'}}"},
    {"TextLeftOpenAtTheEnd", "<a>x<b/>y", false, false, "a='x'{b}", "a='x'{b,'y'}"},
    {"CharacterReferences", "<a>&#x263A;&#60;</a>", false, false, "a='&#x263A;&#60;'",
     "a='\xE2\x98\xBA<'"},
    {"CharacterReferenceSurvivesTrimming", "<a> &#32;x&#32; </a>", true, false, "a='&#32;x&#32;'",
     "a=' x '"},
};

class Dialects : public ::testing::TestWithParam<DialectCase> {};

// Each row is read twice from the same text with fresh options and a fresh node. The returned
// position is not checked because it is not the same kind of answer for each row: "<a>x<b/>y"
// gives null in the library's own dialect, as loadCases records, and yet leaves the tree to
// compare.
TEST_P(Dialects, ReadTheTree) {
    const DialectCase& c = GetParam();
    for (Dialect dialect : {Dialect::Lenient, Dialect::Standard}) {
        ParseOptions options = dialectOptions(dialect);
        // Set after dialectOptions, so that the row decides on trimming and forcing in both
        // dialects while the other settings of the dialect stay in place.
        options.trimValue = c.trim;
        options.forceParse = c.force;
        XmlNode node;
        node.parseElement(c.text, options);
        EXPECT_EQ(shape(node), dialect == Dialect::Lenient ? c.lenient : c.standard)
            << (dialect == Dialect::Lenient ? "lenient" : "standard");
        EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Dialects, ::testing::ValuesIn(dialectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Read as standard XML, a text with mixed content is written back as it
// stood, on one line and indented alike: nothing is added inside an element
// that holds text.
TEST(MixedText, IsWrittenBackAsItWasRead) {
    const char* texts[] = {
        "<p>Hello <b>world</b> again</p>", "<a>x<!--c-->y<![CDATA[<z>]]>w<b/></a>",
        "<a>\n  <b>t</b>\n  <c/>\n</a>",   "<a>1 &lt; 2 &amp; 3<b/>&gt;<c>d</c></a>",
        "<a><b/>x<c>y<d/>z</c></a>",
    };
    // The leftOut check comes first in meaning: equal output proves little if the reader had
    // dropped something that the writer also leaves out. With an empty report, the equality shows
    // a full round trip.
    for (const char* text : texts) {
        ParseOptions options = dialectOptions(Dialect::Standard);
        XmlNode node;
        ASSERT_NE(node.parseElement(text, options), nullptr) << text;
        EXPECT_TRUE(options.leftOut.empty()) << text;
        EXPECT_EQ(oneLine(node), text);
        std::string indented = node.toText(defaultPrintOptions);
        // The one line break that indenting adds stands in front of the top element. The text with
        // breaks and spaces between its children counts as holding text too, since its blank runs
        // were kept as nodes, and so gets no second indentation.
        EXPECT_EQ(indented, std::string("\r\n") + text);
    }
}

TEST(MixedText, TextNodesArePlacedLikeChildren) {
    XmlDocument document;
    ParseOptions options = dialectOptions(Dialect::Standard);
    ASSERT_NE(document.parseDocument("<a><b/>y<c/></a>", &options), nullptr);
    const XmlNode& a = *document.topElement();
    // The three children are b, the text and c. Text nodes count in childCount and childAt, so
    // code that takes the second child for the second element would get "y" here.
    ASSERT_EQ(a.childCount(), 3);
    const XmlNode& text = *a.childAt(1);
    EXPECT_EQ(text.kind, NodeKind::Text);
    EXPECT_EQ(text.name, "#TEXT");
    EXPECT_EQ(text.parent, &a);
    EXPECT_EQ(text.document, &document);
    EXPECT_EQ(text.childCount(), 0);
    EXPECT_EQ(a.childNamed("c"), a.childAt(2));
}

TEST(Dialects, BackslashIsAnOrdinaryCharacterInStandardXml) {
    // Each backslash stands right before a character that ends something: the quote of p, the
    // quote of q and the '<' of the end tag. A reader that still treated it as an escape would run
    // past these ends.
    const char* text = "<r><a p='C:\\' q=\"x\\\">C:\\</a><b/></r>";
    ParseOptions standard = dialectOptions(Dialect::Standard);
    XmlNode node;
    EXPECT_EQ(node.parseElement(text, standard), text + std::strlen(text));
    EXPECT_EQ(shape(node), "r{a='C:\\',b}");
    EXPECT_EQ(node.children.at(0)->attributes.at(0)->value, "C:\\");
    EXPECT_EQ(node.children.at(0)->attributes.at(1)->value, "x\\");
    // The library's dialect hides the '<' of the end tag.
    ParseOptions lenient = dialectOptions(Dialect::Lenient);
    EXPECT_EQ(node.parseElement(text, lenient), nullptr);
}

// "&#60;" is '<' in decimal and "&#x41;" is 'A' in hexadecimal. The unquoted value of w ends at
// the '>' and is decoded like a quoted one.
TEST(CharacterReferences, DecodedInAttributesOnlyWithDecoding) {
    ParseOptions options;
    options.decodeCharacterReferences = true;
    XmlNode node;
    node.parseElement("<a v='&#60;&#x41;' w=&#x263A;>\\&#60;</a>", options);
    EXPECT_EQ(node.attributes.at(0)->value, "<A");
    EXPECT_EQ(node.attributes.at(1)->value, "\xE2\x98\xBA");
    EXPECT_EQ(node.value, "<"); // an escape does not protect a reference
    // decodeCharacterReferences is still on at this point, but it has an effect only while
    // decodeEntities is on as well, so the reference stays as text.
    options.decodeEntities = false;
    node.parseElement("<a v='&#60;'/>", options);
    EXPECT_EQ(node.attributes.at(0)->value, "&#60;");
}

// ---------------------------------------------------------------------------
// White space read as standard XML reads it

// Every value a load read, in document order, each as [value]: an
// attribute's (a processing instruction's too) after its node's own.
std::string valuesRead(const XmlNode& node) {
    std::string out;
    // A document has no value of its own, and an instruction is passed over here so that only its
    // attributes show: "<?pi a=\"x\"?><a/>" gives "[x][]", where the second pair is the empty
    // value of a. Other nodes print a pair even when it is empty, which keeps the position of each
    // value in the result fixed.
    if (node.kind != NodeKind::Document && node.kind != NodeKind::ProcessingInstruction)
        out += "[" + node.value + "]";
    for (const XmlAttribute* attribute : node.attributes)
        out += "[" + attribute->value + "]";
    for (const XmlNode* child : node.children)
        out += valuesRead(*child);
    return out;
}

struct WhiteSpaceCase {
    const char* name;
    std::string text;
    bool trim;
    std::string off; // valuesRead of the document, normalizeWhiteSpace off
    std::string on;  // and on
};

// GoogleTest prints the parameter of a test through this operator. Without it the bytes of the
// struct would be printed, pointers included, and these change from run to run. It has to stand in
// the namespace of the struct to be found.
std::ostream& operator<<(std::ostream& os, const WhiteSpaceCase& c) {
    return os << c.name;
}

// Forty characters are more than the common string implementations keep in place, so a value built
// from two such runs takes a heap block. It must be defined above the table that uses it, because
// such objects in one source file are initialized from top to bottom.
const std::string longRun(40, 'w');

// Switched on, a raw tab, LF or CR in an attribute reads as a space and a CR LF pair as one:
// "p\tq\nr\r\ns\rt" gives "p q r s t". In other content only line ends change, to LF, and tabs
// stay. The run "\r\r\n\n\r\n\r" holds five line ends, namely CR, CR LF, LF, CR LF and CR, and so
// becomes five LFs. A character written as a reference is exempt, which is why "&#13;" still gives
// a CR.
const WhiteSpaceCase whiteSpaceCases[] = {
    {"AttributeBreaksAndTabsAreSpaces", "<a x=\"p\tq\nr\r\ns\rt\"/>", false, "[][p\tq\nr\r\ns\rt]",
     "[][p q r s t]"},
    {"AttributeReferencesKeepWhatTheyName", "<a x=\"p&#10;q&#13;r&#9;s&#xD;&#xA;\"/>", false,
     "[][p\nq\rr\ts\r\n]", "[][p\nq\rr\ts\r\n]"},
    {"AttributeReferencesBesideRawBreaks", "<a x='\r\n&#13;&#10;\r\t'/>", false, "[][\r\n\r\n\r\t]",
     "[][ \r\n  ]"},
    {"UnquotedAttributeValue", "<a x=p\tq=r\r\n/>", false, "[][p\tq=r\r\n/]", "[][p][r]"},
    {"LongAttributeValue", "<a x='" + longRun + "\r\n" + longRun + "'/>", false,
     "[][" + longRun + "\r\n" + longRun + "]", "[][" + longRun + " " + longRun + "]"},
    {"TextLineEnds", "<a>t\r\nu\rv\nw\tx\r</a>", false, "[t\r\nu\rv\nw\tx\r]", "[t\nu\nv\nw\tx\n]"},
    {"TextReferencesKeepWhatTheyName", "<a>t&#13;u&#13;\r\n&#10;</a>", false, "[t\ru\r\r\n\n]",
     "[t\ru\r\n\n]"},
    {"CrLfPairsAfterOneAnother", "<a>\r\r\n\n\r\n\r</a>", false, "[\r\r\n\n\r\n\r]",
     "[\n\n\n\n\n]"},
    {"TextNodesAndBlankRuns", "<a>\r\n <b/>x\r\ny<c/>\r\n</a>", false, "[\r\n ][][x\r\ny][][\r\n]",
     "[\n ][][x\ny][][\n]"},
    {"Comment", "<a><!--c\r\nd\re\t&#13;--></a>", false, "[][c\r\nd\re\t&#13;]",
     "[][c\nd\ne\t&#13;]"},
    {"CData", "<a><![CDATA[x\r\ny\r\tz]]></a>", false, "[][x\r\ny\r\tz]", "[][x\ny\n\tz]"},
    {"InstructionKeepsTabsAndBreaks", "<?pi a=\"x\r\ny\tz\nw\"?><a/>", false, "[x\r\ny\tz\nw][]",
     "[x\ny\tz\nw][]"},
    {"DocumentType", "<!DOCTYPE a [\r\n<!ENTITY e \"x\">\r]><a/>", false,
     "[ a [\r\n<!ENTITY e \"x\">\r]][]", "[ a [\n<!ENTITY e \"x\">\n]][]"},
    {"TrimmedAfterReading", "<a x=\"\r\n p \t\">\r\n q \r<b/> r\r\n</a>", true, "[q][p][][r]",
     "[q][p][][r]"},
    {"TrimmingKeepsReferences", "<a x=\"\t&#10;p&#9;\r\n\">\r\n&#13;q\r\n</a>", true,
     "[\rq][\np\t]", "[\rq][\np\t]"},
};

class WhiteSpaceRead : public ::testing::TestWithParam<WhiteSpaceCase> {};

TEST_P(WhiteSpaceRead, AsStandardXmlOnlyWhenAsked) {
    const WhiteSpaceCase& c = GetParam();
    for (bool normalize : {false, true}) {
        ParseOptions options = dialectOptions(Dialect::Standard);
        // Set after the dialect is chosen, so that the two readings of a row differ in this option
        // alone.
        options.normalizeWhiteSpace = normalize;
        options.trimValue = c.trim;
        XmlDocument document;
        // The whole text must be consumed either way: shortening a CR LF in the value must not
        // shift the place where reading goes on.
        EXPECT_EQ(document.parseDocument(c.text.c_str(), &options), c.text.c_str() + c.text.size());
        EXPECT_EQ(valuesRead(document), normalize ? c.on : c.off) << (normalize ? "on" : "off");
        EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WhiteSpaceRead, ::testing::ValuesIn(whiteSpaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw characters are read first: an escape character before a line
// break escapes the character the break reads as.
TEST(WhiteSpaceRead, BeforeEscapesAreRemoved) {
    // These are the library's default options, so the backslash is an escape here, unlike in the
    // table above.
    ParseOptions options;
    options.normalizeWhiteSpace = true;
    XmlNode node;
    // In x the CR LF after the backslash first becomes one space; the escape then covers that
    // space and is removed, which leaves "p q". In y the first backslash escapes the second and
    // the CR becomes the final space. In the text the backslash covers the LF made from the first
    // CR, and the pair after it gives the second LF.
    node.parseElement("<a x='p\\\r\nq' y='\\\\\r'>\\\r\r\n</a>", options);
    ASSERT_EQ(node.attributes.size(), 2u);
    EXPECT_EQ(node.attributes[0]->value, "p q");
    EXPECT_EQ(node.attributes[1]->value, "\\ ");
    EXPECT_EQ(node.value, "\n\n");
}

// The names a load read and where its elements end: an element as its name,
// (name=value ...) for its attributes, ='value' and {children}; an instruction as ?
// and its target; text as 'text'; a comment as !.
std::string namesRead(const XmlNode& node) {
    std::string out;
    switch (node.kind) {
    case NodeKind::Text:
        // Text returns at once because its content is what a row wants to see. A comment is
        // reduced to a mark below, so rows can show where a comment stands but not what it holds.
        return "'" + node.value + "'";
    case NodeKind::Comment:
        return "!";
    case NodeKind::ProcessingInstruction:
        out = "?" + node.name;
        break;
    case NodeKind::Document:
        break;
    // Elements come here, and so do CDATA sections and document types, which appear by their fixed
    // names "#CDATA" and "#DOCTYPE". Since the value is added for elements alone, the content of
    // these sections does not show in the result.
    default:
        out = node.name;
    }
    // The first attribute opens the parenthesis and the others are set off by a space, so b='1'
    // and c='2' on a give "a(b=1 c=2)". The children below use the same device with a brace and
    // commas.
    for (std::size_t i = 0; i < node.attributes.size(); ++i)
        out += (i ? " " : "(") + node.attributes[i]->name + "=" + node.attributes[i]->value;
    if (!node.attributes.empty())
        out += ")";
    if (node.kind == NodeKind::Element && !node.value.empty())
        out += "='" + node.value + "'";
    for (std::size_t i = 0; i < node.children.size(); ++i)
        out += (i ? "," : "{") + namesRead(*node.children[i]);
    if (!node.children.empty())
        out += "}";
    return out;
}

struct NameEndCase {
    const char* name;
    const char* text;
    const char* lenient;  // namesRead of the document, or the error, in the library's dialect
    const char* standard; // and in standard XML
};

std::ostream& operator<<(std::ostream& os, const NameEndCase& c) {
    return os << c.name;
}

// In standard XML any of its white space ends a name; in the library's own
// dialect only a space does, so the other characters join the name. An end
// tag may hold white space before its '>' in both.
const NameEndCase nameEndCases[] = {
    {"AttributeNames", "<a b\t=\"1\" c\n=\n\"2\"/>", "{a(b→=1 c\n=2)}", "{a(b=1 c=2)}"},
    {"InstructionTarget", "<?xml\tversion=\"1.0\"?><a/>", "{?xml→version=\"1.0\",a}",
     "{?xml(version=1.0),a}"},
    {"EndTagNames", "<r><a></a\n><b>t</b\t></r\r\n>", "'<a> ... </a\n>' is not wel-formed.",
     "{r{a,b='t'}}"},
    {"SpaceBeforeTheEndOfAnEndTag", "<r><a>x</a >y</r >", "{r{a='x','y'}}", "{r{a='x','y'}}"},
    {"SpacesInATopEndTag", "<a></a  ><!--c-->", "{a}", "{a,!}"},
    {"EndTagWithMoreThanSpace", "<r><a></a b>y</r>", "{r{a,'b>y'}}", "{r{a,'b>y'}}"},
};

class NameEnd : public ::testing::TestWithParam<NameEndCase> {};

// A row may expect an error in one dialect and a tree in the other, so a single string stands for
// either outcome. "</a\n>" shows this: the library's dialect takes the line feed into the name and
// reports a mismatch, while standard XML ends the name there.
TEST_P(NameEnd, AtTheWhiteSpaceOfTheDialect) {
    const NameEndCase& c = GetParam();
    for (Dialect dialect : {Dialect::Lenient, Dialect::Standard}) {
        ParseOptions options = dialectOptions(dialect);
        // Turned on for both dialects so that text behind an end tag appears in the tree. In "</a
        // b>y" the tag ends at its name, and the rest, "b>y", can only be seen as a Text node.
        options.keepMixedText = true;
        XmlDocument document;
        document.parseDocument(c.text, &options);
        std::string read = options.errorOccurred ? options.errorMessage : namesRead(document);
        // The expected strings hold an arrow where a name took in a tab, and testing::visible
        // makes the same replacement in what was read, so a failure message shows a character that
        // would otherwise look like a space.
        EXPECT_EQ(testing::visible(read), dialect == Dialect::Lenient ? c.lenient : c.standard)
            << (dialect == Dialect::Lenient ? "lenient" : "standard");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, NameEnd, ::testing::ValuesIn(nameEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameEnd, SkippedEndTagIsPassedOverWhole) {
    ParseOptions options;
    options.forceParse = true;
    options.keepMixedText = true;
    XmlNode node;
    // The tag "</b >" fits no open element and is skipped under forceParse. It has to be skipped
    // up to and including its '>', since anything left of it would turn up in front of the 'x'
    // that a receives as text.
    node.parseElement("<r><a></b >x</a></r>", options);
    EXPECT_EQ(namesRead(node), "r{a{'x'}}");
}

// The two loads differ in normalizeWhiteSpace alone and are compared with each other, so the test
// fixes that the option changes nothing for HTML without repeating what the HTML reading makes of
// these characters.
TEST(WhiteSpaceRead, IgnoredWhenReadingHtml) {
    const char* text = "<p title='a\r\nb\tc'>x\r\ny</p>";
    ParseOptions plain;
    plain.html = true;
    ParseOptions normalizing = plain;
    normalizing.normalizeWhiteSpace = true;
    XmlNode asWritten;
    XmlNode normalized;
    asWritten.parseElement(text, plain);
    normalized.parseElement(text, normalizing);
    EXPECT_EQ(valuesRead(normalized), valuesRead(asWritten));
}

// Errors point into the text as written, whatever the values read as.
struct LineEndErrorCase {
    const char* name;
    const char* text;
    std::size_t line;
    std::size_t column;
};

const LineEndErrorCase lineEndErrorCases[] = {
    {"AfterBreaksInText", "<a>\r\nx\r\n\r\n<b>\r\n</c>", 5, 5},
    {"AfterBreaksInAttributes", "<a x='1\r\n2\r'\r\n y='\r\n'\tz>", 4, 3},
    {"AfterBreaksInSections", "<a><!--\r\n-->\r\n<![CDATA[\r\n]]>\r\n</b>", 5, 5},
};

TEST(WhiteSpaceRead, LeavesErrorPositionsAsWritten) {
    for (const LineEndErrorCase& c : lineEndErrorCases) {
        for (bool normalize : {false, true}) {
            ParseOptions options = dialectOptions(Dialect::Standard);
            options.normalizeWhiteSpace = normalize;
            XmlDocument document;
            EXPECT_EQ(document.parseDocument(c.text, &options), nullptr) << c.name;
            // Stops the test here if there is no error, because locate below needs a position that
            // points into the text.
            ASSERT_TRUE(options.errorOccurred) << c.name;
            TextLocation at = locate(c.text, options.errorPosition);
            EXPECT_EQ(at.line, c.line) << c.name << (normalize ? " on" : " off");
            EXPECT_EQ(at.column, c.column) << c.name << (normalize ? " on" : " off");
        }
    }
}

// ---------------------------------------------------------------------------
// What a load left out

struct ReportCase {
    const char* name;
    const char* text;
    bool document;
    Setting setting;
    // count and offset of the first position (-1 for none), in the order
    // droppedText, skippedEndTags, unclosedElements, trailingContent,
    // alteredInstructions, undecodedReferences, unnamedElements, leadingText
    int counts[8];
    // An offset marks the first omission of its kind in the order of the text, not in the order of
    // discovery, and is meaningful only where the count in the same place is above zero.
    int positions[8];
};

// In "<a>x<b/> <c/> z<d/>w</a>" the value is taken by x, so z and w are dropped, which makes 2;
// the blank run is not counted, and the position 14 is that of z and not of the space before it.
// In SkippedAndUnclosed the end tag at 24 is skipped, which leaves No and XML open, so two
// elements are unclosed and the first of them begins at 0.
const ReportCase reportCases[] = {
    {"NothingLeftOut",
     "<a>x<b/> <c/> </a>\n",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"DroppedText",
     "<a>x<b/> <c/> z<d/>w</a>",
     false,
     Setting::Defaults,
     {2, 0, 0, 0, 0, 0, 0, 0},
     {14, -1, -1, -1, -1, -1, -1, -1}},
    {"BlankRunAfterAValueIsNotCounted",
     "<a>x<b/>\n</a>",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"KeptMixedTextIsNotDropped",
     "<a>x<b/>y</a>",
     false,
     Setting::Keep,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"SkippedEndTags",
     "<a><b></a></c>x</b></a>",
     false,
     Setting::Force,
     {1, 2, 0, 0, 0, 0, 0, 0},
     {14, 6, -1, -1, -1, -1, -1, -1}},
    {"UnclosedElements",
     "<r><a><b>text",
     false,
     Setting::Defaults,
     {0, 0, 3, 0, 0, 0, 0, 0},
     {-1, -1, 0, -1, -1, -1, -1, -1}},
    {"SkippedAndUnclosed",
     "<XML><No t='me'><N>n</N></XML>",
     false,
     Setting::Force,
     {0, 1, 2, 0, 0, 0, 0, 0},
     {-1, 24, 0, -1, -1, -1, -1, -1}},
    {"TrailingElement",
     "<a/> <b/>",
     false,
     Setting::Defaults,
     {0, 0, 0, 1, 0, 0, 0, 0},
     {-1, -1, -1, 5, -1, -1, -1, -1}},
    {"TrailingSectionOfAPlainNode",
     "<a/><!--c-->",
     false,
     Setting::Defaults,
     {0, 0, 0, 1, 0, 0, 0, 0},
     {-1, -1, -1, 4, -1, -1, -1, -1}},
    {"TrailingSectionsOfADocumentAreRead",
     "<a/><!--c-->\n",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"TrailingTextOfADocument",
     "<a/><!--c--> rest",
     true,
     Setting::Defaults,
     {0, 0, 0, 1, 0, 0, 0, 0},
     {-1, -1, -1, 13, -1, -1, -1, -1}},
    {"InstructionInsideAnElement",
     "<a><?p x='1'?></a>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 1, 0, 0, 0},
     {-1, -1, -1, -1, 3, -1, -1, -1}},
    {"InstructionWithOtherData",
     "<?p a b?> <a/>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 1, 0, 0, 0},
     {-1, -1, -1, -1, 0, -1, -1, -1}},
    {"InstructionValueThatOutputEncodes",
     "<?s href='a&b'?><a/>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 1, 0, 0, 0},
     {-1, -1, -1, -1, 0, -1, -1, -1}},
    {"PlainInstructions",
     "<?xml version='1.0'?><?s a=\"1\" b = 'x y'?><?e?><a/>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"UnknownEntity",
     "<a>&nbsp;&lt;</a>",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 1, 0, 0},
     {-1, -1, -1, -1, -1, 3, -1, -1}},
    {"CharacterReferenceLeftAsText",
     "<a v='&#60;'/>",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 1, 0, 0},
     {-1, -1, -1, -1, -1, 6, -1, -1}},
    {"AmpersandsThatAreNoReferences",
     "<a>&amp &x &;</a>",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"NotCountedWithoutDecoding",
     "<a>&nbsp;</a>",
     false,
     Setting::NoDecode,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"UnnamedStartTag",
     "<a>x< y='1'>t<b/></>z< /></a>",
     false,
     Setting::Keep,
     {0, 0, 0, 0, 0, 0, 2, 0},
     {-1, -1, -1, -1, -1, -1, 4, -1}},
    {"TextBeforeTheTopElement",
     "junk <a/>",
     false,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 1},
     {-1, -1, -1, -1, -1, -1, -1, 0}},
    {"TextBetweenTheSectionsAhead",
     "\xEF\xBB\xBF<?xml version='1.0'?> <!--c--> x <!--d-->y\n<a/>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 2},
     {-1, -1, -1, -1, -1, -1, -1, 34}},
    {"ByteOrderMarkAndWhiteSpaceAhead",
     "\xEF\xBB\xBF \r\n<!--c-->\t<a/>",
     true,
     Setting::Defaults,
     {0, 0, 0, 0, 0, 0, 0, 0},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, CountsWhatWasLeftOut) {
    const ReportCase& c = GetParam();
    ParseOptions options = optionsFor(c.setting);
    XmlNode node;
    XmlDocument document;
    // The two entry points treat what follows the top element differently: a comment there is read
    // by parseDocument but is trailing content for parseElement, so the row has to choose.
    if (c.document)
        document.parseDocument(c.text, &options);
    else
        node.parseElement(c.text, options);
    const LoadReport& report = options.leftOut;
    // This list, the names below and the two arrays in each row are matched by index alone. A new
    // kind of omission has to be added at the same place in all of them, and the size of 8 raised
    // throughout.
    const Omission* omissions[8] = {&report.droppedText,         &report.skippedEndTags,
                                    &report.unclosedElements,    &report.trailingContent,
                                    &report.alteredInstructions, &report.undecodedReferences,
                                    &report.unnamedElements,     &report.leadingText};
    const char* names[8] = {"droppedText",     "skippedEndTags",      "unclosedElements",
                            "trailingContent", "alteredInstructions", "undecodedReferences",
                            "unnamedElements", "leadingText"};
    int total = 0;
    for (int i = 0; i < 8; ++i) {
        total += c.counts[i];
        EXPECT_EQ(omissions[i]->count, static_cast<std::size_t>(c.counts[i])) << names[i];
        EXPECT_EQ(omissions[i]->firstPosition,
                  c.positions[i] < 0 ? nullptr : c.text + c.positions[i])
            << names[i];
    }
    // empty() has to agree with the sum of the counts, so a kind of omission that it forgot to
    // look at would show in the rows that count only that kind.
    EXPECT_EQ(report.empty(), total == 0);
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
}

INSTANTIATE_TEST_SUITE_P(Texts, Report, ::testing::ValuesIn(reportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first text drops y, the second y and z, which makes 3. The position stays at offset 8 of the
// first text, so after several loads it may point into a text other than the last one read, and
// that text must still be alive.
TEST(Report, AddsUpOverLoadsAndKeepsTheFirstPosition) {
    ParseOptions options;
    XmlNode node;
    const char* first = "<a>x<b/>y</a>";
    node.parseElement(first, options);
    node.parseElement("<a>x<b/>y<c/>z</a>", options);
    EXPECT_EQ(options.leftOut.droppedText.count, 3u);
    EXPECT_EQ(options.leftOut.droppedText.firstPosition, first + 8);
}

// What was dropped before the error is still counted, while the unread rest after a failed load is
// not called trailing content. The report adds to the error and does not replace it.
TEST(Report, LeavesResultAndErrorAsTheyWere) {
    ParseOptions options;
    XmlNode node;
    const char* text = "<a>x<b/>y</c>";
    EXPECT_EQ(node.parseElement(text, options), nullptr);
    EXPECT_EQ(options.errorCode, ParseError::EndTagMismatch);
    EXPECT_EQ(options.errorPosition, text + std::strlen(text));
    EXPECT_EQ(options.leftOut.droppedText.count, 1u);
    EXPECT_EQ(options.leftOut.trailingContent.count, 0u);
}

// ---------------------------------------------------------------------------
// Document type declarations read inside the text an earlier one searched

// A declaration whose subset is left open ends at its '[', and reading goes
// on from there, inside the text its search went through: the declarations
// found there are searched again, each from its own start. Forty in a row
// give the searches enough places to share.
struct RepeatedDeclarationCase {
    const char* name;
    const char* unit;          // repeated forty times, then "<r/>"
    int unitsPerDeclaration;   // how many units one declaration takes
    const char* documentPiece; // shape of one declaration: parseDocument, lenient
    const char* elementPiece;  // and inside <r>...</r> with standard XML options
};

// In the last row the quote opened in one unit closes at the quote of the next, so the first "]
// x>" is inside a literal and only the second ends the declaration. Two units make one
// declaration, and forty units give twenty. In the row before it the quotes of neighbouring units
// pair up in the same way, but no "]" follows, so each declaration ends at its own '['.
const RepeatedDeclarationCase repeatedDeclarationCases[] = {
    {"OpenSubsets", "<!DOCTYPE a [", 1, "<!DOCTYPE a >,", "<!DOCTYPE a >,'[',"},
    {"OpenSubsetsWithQuotesPaired", "<!DOCTYPE a [\"", 1, "<!DOCTYPE a >,", "<!DOCTYPE a >,'[\"',"},
    {"SubsetClosedInsideTheNextQuote", "<!DOCTYPE a [' ] x>", 2,
     "<!DOCTYPE a [' ] x><!DOCTYPE a [' ] x>,", "<!DOCTYPE a [' ] x><!DOCTYPE a [' ] x>,"},
};

// ---------------------------------------------------------------------------
// Processing instructions kept where and as they are written

struct InstructionCase {
    const char* name;
    const char* text;
    bool standard;      // standardXmlOptions; otherwise the defaults with the option set
    // This also decides who reads the text: parseDocument for the standard rows, parseElement for
    // the others. A row with an expected output has to be a standard one, since the document is
    // what gets written.
    const char* tree;   // shape of the document (or of the element without one)
    const char* output; // standard XML on one line; null when not looked at
    int altered;        // alteredInstructions
};

std::ostream& operator<<(std::ostream& os, const InstructionCase& c) {
    return os << c.name;
}

// Data that has the form of attributes is stored as attributes and is written again with double
// quotes; other data is kept as it stands. White space between the target and the data is not part
// of the data, so "<?p\n\t d\te ?>" is written with one space there while its inner tab stays.
// Line ends are read as LF and written as CR LF. In the last row "\?" keeps the characters from
// forming a trigraph in language modes that have them.
const InstructionCase instructionCases[] = {
    {"InsideAnElement", "<a>x<?p d?>y</a>", true, "{a='x'{<?p d?>,'y'}}", "<a>x<?p d?>y</a>", 0},
    {"BetweenChildren", "<a>\n<b/>\n<?p?>\n<c/>\n</a>", true, "{a='\n'{b,'\n',<?p?>,'\n',c,'\n'}}",
     nullptr, 0},
    {"InAnElementReadAlone", "<a><b/><?p d?></a>", false, "a{b,<?p d?>}", nullptr, 0},
    {"DataOfAnyForm", "<?php echo \"<b>\"; ?><a/>", true, "{<?php echo \"<b>\"; ?>,a}",
     "<?php echo \"<b>\"; ?><a/>", 0},
    {"DataThatOutputWouldEncode", "<?s href='a&amp;b'?><a/>", true, "{<?s href='a&amp;b'?>,a}",
     "<?s href='a&amp;b'?><a/>", 0},
    {"PseudoAttributesStayAttributes", "<?xml-stylesheet href='s.css' type='text/css'?><a/>", true,
     "{<?xml-stylesheet?>,a}", "<?xml-stylesheet href=\"s.css\" type=\"text/css\" ?><a/>", 0},
    {"WhiteSpaceAfterTheTarget", "<a><?p\n\t d\te ?></a>", true, "{a{<?p d\te ?>}}",
     "<a><?p d\te ?></a>", 0},
    {"LineEndsReadAsXmlReadsThem", "<a><?p x\r\ny\rz?></a>", true, "{a{<?p x\ny\nz?>}}",
     "<a><?p x\r\ny\r\nz?></a>", 0},
    {"TargetOnly", "<a><?p ?><?q?></a>", true, "{a{<?p?>,<?q?>}}", "<a><?p?><?q?></a>", 0},
    {"TargetRunningToTheEnd", "<a><?p", true, "{a{<?\?>}}", nullptr, 1},
};

class InstructionsAsWritten : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionsAsWritten, StayWhereTheyStand) {
    const InstructionCase& c = GetParam();
    ParseOptions options = standardXmlOptions();
    if (!c.standard) {
        options = ParseOptions();
        options.keepInstructionsAsWritten = true;
    }
    XmlDocument document;
    XmlNode alone;
    // Lets the checks below work on whichever tree was read. XmlDocument is an XmlNode, and the
    // cast gives both branches of the conditional the same type, so that the reference binds to
    // the object and not to a copy.
    XmlNode& read = c.standard ? static_cast<XmlNode&>(document) : alone;
    if (c.standard)
        document.parseDocument(c.text, &options);
    else
        alone.parseElement(c.text, options);
    EXPECT_EQ(shape(read), c.tree);
    EXPECT_EQ(options.leftOut.alteredInstructions.count, static_cast<std::size_t>(c.altered));
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
    if (!c.output)
        return;
    PrintOptions print;
    print.newline = false;
    print.standardXml = true;
    const std::string written = document.toText(print);
    EXPECT_EQ(written, c.output);
    // Reading the output again must give the same tree with nothing left out. This is stricter
    // than comparing the output alone, and it covers the row whose line ends are written as CR LF
    // but come back as LF.
    XmlDocument again;
    ParseOptions againOptions = standardXmlOptions();
    again.parseDocument(written.c_str(), &againOptions);
    EXPECT_EQ(shape(again), c.tree);
    EXPECT_TRUE(againOptions.leftOut.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, InstructionsAsWritten, ::testing::ValuesIn(instructionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's own output writes an instruction's pseudo-attributes only.
TEST(InstructionsAsWritten, DataIsWrittenInStandardXmlOnly) {
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    document.parseDocument("<a><?p d?></a>", &options);
    PrintOptions print;
    print.newline = false;
    EXPECT_EQ(document.toText(print), "<a><?p?></a>");
}

// ---------------------------------------------------------------------------
// Entities declared in the document type

struct DeclaredCase {
    const char* name;
    const char* text;
    const char* tree; // namesRead of the document read with standardXmlOptions
    int undecoded;    // undecodedReferences
};

std::ostream& operator<<(std::ostream& os, const DeclaredCase& c) {
    return os << c.name;
}

// A literal is decoded in two steps. Character references are replaced when the declaration is
// read, the rest where the entity is used: "t&#38;#60;o" is stored as "t&#60;o" and becomes "t<o"
// in the element. The text "&#0;" names no allowed character, so the whole reference "&f;" stays
// and counts as undecoded. After a parameter entity whose text is not at hand, later declarations
// are not used, because that text might have declared the same names first.
const DeclaredCase declaredCases[] = {
    {"InTextAndAttributes", "<!DOCTYPE r [<!ENTITY e \"x y\">]><r a='&e;'>&e;!</r>",
     "{#DOCTYPE,r(a=x y)='x y!'}", 0},
    {"FirstDeclarationHolds", "<!DOCTYPE r [<!ENTITY e '1'><!ENTITY e '2'>]><r>&e;</r>",
     "{#DOCTYPE,r='1'}", 0},
    {"CharacterReferencesOfTheLiteral", "<!DOCTYPE r [<!ENTITY e '&#65;&#x42;'>]><r>&e;</r>",
     "{#DOCTYPE,r='AB'}", 0},
    {"StandardReferencesWhereUsed",
     "<!DOCTYPE r [<!ENTITY e 'a&lt;b&amp;c'><!ENTITY f '&#38;amp;'>]><r>&e;&f;</r>",
     "{#DOCTYPE,r='a<b&c&'}", 0},
    {"CharacterReferencesWhereUsed",
     "<!DOCTYPE r [<!ENTITY e 't&#38;#60;o&#38;#x41;'><!ENTITY f '&#38;#0;'>]><r "
     "a='&e;'>&e;&f;</r>",
     "{#DOCTYPE,r(a=t<oA)='t<oA&f;'}", 1},
    {"QuotedMarkupCharacters", "<!DOCTYPE r [<!ENTITY e \"a>b]'\">]><r>&e;</r>",
     "{#DOCTYPE,r='a>b]''}", 0},
    {"WhiteSpaceInAttributes", "<!DOCTYPE r [<!ENTITY e 'a&#10;b\tc'>]><r a='&e;'>&e;</r>",
     "{#DOCTYPE,r(a=a b c)='a\nb\tc'}", 0},
    // A line end that a character reference of the literal gives reads as
    // XML reads line ends in text; one written "&#38;#13;" is a reference
    // still, and stays a CR.
    {"LineEndsOfTheLiteralInText",
     "<!DOCTYPE r [<!ENTITY e 'a&#13;&#10;b&#13;c&#38;#13;d'>]><r a='&e;'>&e;</r>",
     "{#DOCTYPE,r(a=a  b c d)='a\nb\nc\rd'}", 0},
    {"PassesOverCommentsAndOtherDeclarations",
     "<!DOCTYPE r [<!-- <!ENTITY e 'no'> --><?p <!ENTITY e 'no'>?>"
     "<!ATTLIST r a CDATA '<!ENTITY e \"no\">'><!ENTITY e 'yes'>]><r>&e;</r>",
     "{#DOCTYPE,r='yes'}", 0},
    {"TextHoldingMarkup", "<!DOCTYPE r [<!ENTITY e '<b/>'><!ENTITY f '&#60;b/>'>]><r>&e;&f;</r>",
     "{#DOCTYPE,r{b,b}}", 0},
    {"ReferenceToAnotherEntity", "<!DOCTYPE r [<!ENTITY a 'x'><!ENTITY b '&a;'>]><r>&a;&b;</r>",
     "{#DOCTYPE,r='xx'}", 0},
    {"ReferenceToAnEntityDeclaredLater",
     "<!DOCTYPE r [<!ENTITY b '&a;-&#38;a;'><!ENTITY a 'x'>]><r t='&b;'>&a;&b;</r>",
     "{#DOCTYPE,r(t=x-x)='xx-x'}", 0},
    {"ReferencesInTheTextOfAReferredEntity",
     "<!DOCTYPE r [<!ENTITY a '&lt;'><!ENTITY b '&a;&#38;lt;&#38;#38;'>]><r t='&b;'>&b;</r>",
     "{#DOCTYPE,r(t=<<&)='<<&'}", 0},
    // Each entity's own line ends read as line ends in text.
    {"LineEndsOfAReferredEntity",
     "<!DOCTYPE r [<!ENTITY a '&#13;&#10;'><!ENTITY b 'y&a;&#38;#13;'>]><r t='&b;'>&b;</r>",
     "{#DOCTYPE,r(t=y   )='y\n\r'}", 0},
    {"ReferenceToAnEntityHoldingMarkup",
     "<!DOCTYPE r [<!ENTITY a '<i/>'><!ENTITY b '[&a;]'>]><r>&b;</r>", "{#DOCTYPE,r='['{i,']'}}",
     0},
    {"EntitiesReferringToEachOther",
     "<!DOCTYPE r [<!ENTITY a 'x&b;'><!ENTITY b '&a;'><!ENTITY c '&c;'>]><r>&a;&b;&c;</r>",
     "{#DOCTYPE,r='&a;&b;&c;'}", 3},
    {"ExternalEntity", "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.xml'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}",
     1},
    {"ParameterEntity", "<!DOCTYPE r [<!ENTITY % e 'x'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}", 1},
    {"NothingAfterAParameterEntityReference",
     "<!DOCTYPE r [<!ENTITY a 'x'><!ENTITY % p SYSTEM 'p.ent'>%p;<!ENTITY b 'y'>]><r>&a;&b;</r>",
     "{#DOCTYPE,r='x&b;'}", 1},
    // The declarations in the text of a parameter entity are read where it
    // is referred to.
    {"DeclarationsOfAParameterEntity",
     "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY a 'x'><!-- c --><!ENTITY &#37; q "
     "'&#60;!ENTITY b &#34;y&#34;>'>&#37;q;\">%p;<!ENTITY c 'z'>]><r>&a;&b;&c;</r>",
     "{#DOCTYPE,r='xyz'}", 0},
    {"TheFirstDeclarationOfAParameterEntityHolds",
     "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"><!ENTITY % p ''>%p;<!ENTITY e 'y'>]><r>&e;</r>",
     "{#DOCTYPE,r='x'}", 0},
    {"NothingAfterAParameterEntityReferringToItself",
     "<!DOCTYPE r [<!ENTITY % p '&#37;p;'>%p;<!ENTITY e 'x'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}", 1},
    {"NothingAfterAParameterEntityDeclaredLater",
     "<!DOCTYPE r [%p;<!ENTITY % p ''><!ENTITY e 'x'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}", 1},
    {"OnlyFromTheFirstDocumentType", "<!DOCTYPE r><!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>",
     "{#DOCTYPE,#DOCTYPE,r='&e;'}", 1},
    {"NamesOfHtmlInXhtml",
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"s.dtd\">"
     "<html a='&NewLine;x'>&copy;&nbsp;&amp;</html>",
     "{#DOCTYPE,html(a= x)='\xC2\xA9\xC2\xA0&'}", 0},
    {"TheSubsetBeforeTheNamesOfHtml",
     "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.1//EN' 'x.dtd' [<!ENTITY copy 'C'>]>"
     "<html>&copy;&reg;</html>",
     "{#DOCTYPE,html='C\xC2\xAE'}", 0},
    {"NoNamesOfHtmlForOtherDocumentTypes",
     "<!DOCTYPE html SYSTEM 'about:legacy-compat'><html>&copy;</html>", "{#DOCTYPE,html='&copy;'}",
     1},
    {"NotFromADeclarationInsideAnElement", "<r><!DOCTYPE d [<!ENTITY e 'x'>]>&e;</r>",
     "{r{#DOCTYPE,'&e;'}}", 1},
};

// The markup in the text of an entity reads as content where the entity is
// referred to, joined to the text around the reference.
const DeclaredCase markupCases[] = {
    {"BetweenText", "<!DOCTYPE r [<!ENTITY e 'a<b>x</b>c'>]><r>1&e;2</r>",
     "{#DOCTYPE,r='1a'{b='x','c2'}}", 0},
    {"AfterAChild", "<!DOCTYPE r [<!ENTITY e 'a<b/>c'>]><r><c/>1&e;2&e;</r>",
     "{#DOCTYPE,r{c,'1a',b,'c2a',b,'c'}}", 0},
    {"EveryKindOfContent",
     "<!DOCTYPE r [<!ENTITY t 'T'><!ENTITY e \"<!--c--><?p d?><![CDATA[<x>]]><b a='&t;'>&t;&amp;"
     "</b>\">]><r>&e;</r>",
     "{#DOCTYPE,r{!,?p,#CDATA,b(a=T)='T&'}}", 0},
    {"InsideTheMarkupOfAnother",
     "<!DOCTYPE r [<!ENTITY a '<i>&b;</i>'><!ENTITY b '<j/>x'><!ENTITY c '&a;&a;'>]><r>&c;</r>",
     "{#DOCTYPE,r{i{j,'x'},i{j,'x'}}}", 0},
    {"LineEndsOfTheLiteral",
     "<!DOCTYPE r [<!ENTITY e '<b a=\"1&#13;&#10;2\">&#13;&#10;x&#38;#13;</b>'>]><r>&e;</r>",
     "{#DOCTYPE,r{b(a=1 2)='\nx\r'}}", 0},
    {"NoReferencesInItsSections",
     "<!DOCTYPE r [<!ENTITY e '<!--&z;--><b/><![CDATA[&y;]]><?p &x;?>'>]><r>&e;</r>",
     "{#DOCTYPE,r{!,b,#CDATA,?p}}", 0},
    // Markup that does not read whole as content stays as it stands.
    {"AnElementLeftOpen", "<!DOCTYPE r [<!ENTITY e '<b>'>]><r>&e;x</r>", "{#DOCTYPE,r='&e;x'}", 1},
    {"AnEndTagOfItsOwn", "<!DOCTYPE r [<!ENTITY e 'x</r>'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}", 1},
    {"AnEndTagOfTheElementItIsReadIn", "<!DOCTYPE r [<!ENTITY e '</_><_>'>]><r>&e;</r>",
     "{#DOCTYPE,r='&e;'}", 1},
    {"ALoneLessThan", "<!DOCTYPE r [<!ENTITY e '&#60;'>]><r>a&e;b</r>", "{#DOCTYPE,r='a&e;b'}", 1},
    {"AnUndeclaredEntity", "<!DOCTYPE r [<!ENTITY e '<b/>&z;'>]><r>&e;</r>", "{#DOCTYPE,r='&e;'}",
     1},
    {"ItselfThroughAnother", "<!DOCTYPE r [<!ENTITY a '<b/>&c;'><!ENTITY c '&a;'>]><r>&a;&c;</r>",
     "{#DOCTYPE,r='&a;&c;'}", 2},
    {"InAnAttributeValue", "<!DOCTYPE r [<!ENTITY e '<b/>'>]><r a='&e;'>&e;</r>",
     "{#DOCTYPE,r(a=&e;){b}}", 1},
    {"OutsideTheTopElement", "<!DOCTYPE r [<!ENTITY e '<b/>'>]><r/>&e;", "{#DOCTYPE,r}", 0},
};

// Two tables run through this fixture under the prefixes Texts and Markup, so a row's name has to
// be unique only within its own table.
class DeclaredEntities : public ::testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredEntities, DecodeInStandardXml) {
    const DeclaredCase& c = GetParam();
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    // Only null is ruled out, not a stop before the end, because one row has a reference after the
    // top element that is not read as content.
    EXPECT_NE(document.parseDocument(c.text, &options), nullptr);
    EXPECT_EQ(namesRead(document), c.tree);
    EXPECT_EQ(options.leftOut.undecodedReferences.count, static_cast<std::size_t>(c.undecoded));
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
}

INSTANTIATE_TEST_SUITE_P(Texts, DeclaredEntities, ::testing::ValuesIn(declaredCases),
                         [](const auto& info) { return std::string(info.param.name); });
// With e declared as 'a<b>x</b>c', the content "1&e;2" becomes the value "1a", the child b and the
// text "c2": the ends of the inserted text join their neighbours. Markup is taken whole or not at
// all, so for '<b>', which leaves an element open, the reference stays in the text and is counted
// once.
INSTANTIATE_TEST_SUITE_P(Markup, DeclaredEntities, ::testing::ValuesIn(markupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Markup is read in place only where the text around it and the
// instructions in it are kept where they stand.
TEST(DeclaredEntities, MarkupOnlyWhereMixedTextIsKept) {
    const char* text = "<!DOCTYPE r [<!ENTITY e '<b/>'>]><r>&e;</r>";
    // The list holds pointers to two boolean members, and each pass switches off one of them on
    // fresh standard options. Either one missing is enough to leave the reference as text.
    for (const auto keep :
         {&ParseOptions::keepMixedText, &ParseOptions::keepInstructionsAsWritten}) {
        ParseOptions options = standardXmlOptions();
        options.*keep = false;
        XmlDocument document;
        document.parseDocument(text, &options);
        EXPECT_EQ(namesRead(document), "{#DOCTYPE,r='&e;'}");
        EXPECT_EQ(options.leftOut.undecodedReferences.count, 1u);
    }
}

// Each entity's markup holding a reference to the one before: up to 64 of
// them nest.
TEST(DeclaredEntities, MarkupNestsToABound) {
    // Entity e1 holds an element and each later one only a reference to the one before, so reading
    // e64 goes through 64 texts and finds the b. With e65 the bound is passed, the outermost
    // reference stays as the value of r, and r has no children. The two counts next to the bound
    // catch a limit that is off by one.
    for (const int levels : {64, 65}) {
        std::string text = "<!DOCTYPE r [<!ENTITY e1 '<b/>'>";
        for (int level = 2; level <= levels; ++level)
            text +=
                "<!ENTITY e" + std::to_string(level) + " '&e" + std::to_string(level - 1) + ";'>";
        text += "]><r>&e" + std::to_string(levels) + ";</r>";
        ParseOptions options = standardXmlOptions();
        XmlDocument document;
        document.parseDocument(text.c_str(), &options);
        const XmlNode* top = document.topElement();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->children.size(), levels == 64 ? 1u : 0u) << levels;
        EXPECT_EQ(options.leftOut.undecodedReferences.count, levels == 64 ? 0u : 1u) << levels;
    }
}

TEST(DeclaredEntities, StayAsTextInTheLibrarysDialect) {
    ParseOptions options;
    XmlDocument document;
    document.parseDocument("<!DOCTYPE r [<!ENTITY e 'x'>]><r a='&e;'>&e;</r>", &options);
    EXPECT_EQ(namesRead(document), "{#DOCTYPE,r(a=&e;)='&e;'}");
    // The reference in the attribute and the one in the text each count, so the caller learns that
    // a declared entity was left as it stands.
    EXPECT_EQ(options.leftOut.undecodedReferences.count, 2u);
}

// A long text referred to many times is inserted only up to a bound that
// grows with the size of the text read; the references past it stay.
TEST(DeclaredEntities, InsertedTextIsBounded) {
    // Inserted in full, 300 references would give 30 million characters. The text itself is about
    // 101,000 long, so the limit checked below comes to roughly 1.86 million.
    const std::string long_(100000, 'x');
    std::string text = "<!DOCTYPE r [<!ENTITY e '" + long_ + "'>]><r>";
    for (int i = 0; i < 300; ++i)
        text += "&e;";
    text += "</r>";
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    document.parseDocument(text.c_str(), &options);
    const XmlNode* top = document.topElement();
    ASSERT_NE(top, nullptr);
    EXPECT_GT(top->value.size(), long_.size());
    // The last term allows for the references that are left in place, three characters for each
    // "&e;". Together with the check above, this says that some references were replaced and that
    // the bound then held.
    EXPECT_LT(top->value.size(), (std::size_t{1} << 20) + 8 * text.size() + 300 * 3);
    EXPECT_GT(options.leftOut.undecodedReferences.count, 0u);
}

// A document type declaring e0 with the text first, and e1 to e<levels>,
// each of whose texts refers ten times to the one before.
std::string tenfoldEntities(const std::string& first, int levels) {
    // The size of the document grows by ten references for each level, but the inserted text grows
    // tenfold: with ten characters in e0, e2 stands for 1,000 and e9 for 10,000,000,000. The
    // result ends with the document type, and the caller adds the top element.
    std::string text = "<!DOCTYPE r [<!ENTITY e0 '" + first + "'>";
    for (int level = 1; level <= levels; ++level) {
        text += "<!ENTITY e" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i)
            text += "&e" + std::to_string(level - 1) + ";";
        text += "'>";
    }
    return text + "]>";
}

// Entities that each refer ten times to the one before would insert ten
// billion characters: past the bound, the reference stays.
TEST(DeclaredEntities, NestedTextIsBounded) {
    const std::string text = tenfoldEntities("xxxxxxxxxx", 9) + "<r>&e2;&e9;</r>";
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    document.parseDocument(text.c_str(), &options);
    // The small reference is replaced and the huge one stays whole as "&e9;", with no part of its
    // text inserted, so reaching the bound leaves no cut-off content behind.
    EXPECT_EQ(namesRead(document), "{#DOCTYPE,r='" + std::string(1000, 'x') + "&e9;'}");
    EXPECT_EQ(options.leftOut.undecodedReferences.count, 1u);
}

// Markup that would nest ten billion elements stops at the same bound.
TEST(DeclaredEntities, NestedMarkupIsBounded) {
    const std::string text = tenfoldEntities("<b/>", 10) + "<r>&e2;&e10;</r>";
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    document.parseDocument(text.c_str(), &options);
    const XmlNode* top = document.topElement();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->children.size(), 101u); // the 100 of e2, and the Text "&e10;"
    // Only the reference written in r is counted, not the many inside the entities that were tried
    // on its behalf.
    EXPECT_EQ(options.leftOut.undecodedReferences.count, 1u);
}

struct AttributeTypeCase {
    const char* name;
    const char* text;
    // The value of the element itself comes first, which is why these strings begin with "[]" for
    // an r that has no text: r with a='x y' gives "[][x y]".
    const char* values; // valuesRead of its top element read as standard XML
};

// For types other than CDATA, outer spaces go and inner runs shrink to one: '  x   y ' becomes "x
// y". Only the space character counts. A raw tab or line break has already been read as a space
// and is included, but a tab written "&#9;" is still a tab and stays. The first declaration of an
// attribute decides, so a later NMTOKEN does not change one declared as CDATA. A '>' inside a
// quoted default does not end the declaration.
const AttributeTypeCase attributeTypeCases[] = {
    {"TokensLoseOuterSpacesAndRunsOfThem",
     "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a='  x   y '/>", "[][x y]"},
    {"SpacesFromReferencesToo",
     "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a='&#32;x&#32;&#32;y'/>", "[][x y]"},
    {"LineBreaksAndTabsAsWrittenReadAsSpaces",
     "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a='x\t\n y'/>", "[][x y]"},
    {"TabsFromReferencesStay", "<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a='x&#9;&#9;y'/>",
     "[][x\t\ty]"},
    {"EveryTypeButCdata",
     "<!DOCTYPE r [<!ATTLIST r a NOTATION (n|m) #IMPLIED b ID #REQUIRED c (p|q) 'p' "
     "d CDATA #FIXED ' z ' e IDREFS #IMPLIED>]><r a=' n ' b=' i ' c=' q ' d=' z ' e=' j  k'/>",
     "[][n][i][q][ z ][j k]"},
    {"OnlyOnTheElementDeclared",
     "<!DOCTYPE r [<!ATTLIST x a NMTOKEN #IMPLIED>]><r a=' 1 '><x a=' 2 '/><y a=' 3 '/></r>",
     "[][ 1 ][][2][][ 3 ]"},
    {"TheFirstDeclarationHolds",
     "<!DOCTYPE r [<!ATTLIST r a CDATA #IMPLIED><!ATTLIST r a NMTOKEN #IMPLIED "
     "b NMTOKEN #IMPLIED b CDATA #IMPLIED>]><r a=' x ' b=' y '/>",
     "[][ x ][y]"},
    {"TheTextOfAnEntity",
     "<!DOCTYPE r [<!ENTITY e ' a  b '><!ATTLIST r a NMTOKENS #IMPLIED>]><r a='&e;'/>", "[][a b]"},
    {"DeclaredInAParameterEntity",
     "<!DOCTYPE r [<!ENTITY % p '<!ATTLIST r a NMTOKENS #IMPLIED>'>%p;]><r a=' x  y '/>",
     "[][x y]"},
    {"QuotedMarkupInADefault",
     "<!DOCTYPE r [<!ATTLIST r a CDATA '>' b NMTOKEN #IMPLIED>]><r a=' x ' b=' y '/>",
     "[][ x ][y]"},
    {"NotAfterAParameterEntityReference",
     "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'>%p;<!ATTLIST r a NMTOKEN #IMPLIED>]><r a=' x '/>",
     "[][ x ]"},
    {"NotInAComment", "<!DOCTYPE r [<!-- <!ATTLIST r a NMTOKEN #IMPLIED> -->]><r a=' x '/>",
     "[][ x ]"},
};

class DeclaredAttributeTypes : public ::testing::TestWithParam<AttributeTypeCase> {};

TEST_P(DeclaredAttributeTypes, NormalizeValuesInStandardXml) {
    const AttributeTypeCase& c = GetParam();
    ParseOptions options = standardXmlOptions();
    XmlDocument document;
    EXPECT_NE(document.parseDocument(c.text, &options), nullptr);
    ASSERT_NE(document.topElement(), nullptr);
    // Only the top element is listed, because the document type is a node with a value as well and
    // would put the whole declaration into the result.
    EXPECT_EQ(valuesRead(*document.topElement()), c.values);
    EXPECT_FALSE(options.errorOccurred) << options.errorMessage;
}

INSTANTIATE_TEST_SUITE_P(Texts, DeclaredAttributeTypes, ::testing::ValuesIn(attributeTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same kind of declaration is present, but with default options it has no effect on the value,
// neither on the space in front nor on the two inside.
TEST(DeclaredAttributeTypes, ValuesStayAsReadInTheLibrarysDialect) {
    ParseOptions options;
    XmlDocument document;
    document.parseDocument("<!DOCTYPE r [<!ATTLIST r a NMTOKENS #IMPLIED>]><r a=' x  y'/>",
                           &options);
    ASSERT_NE(document.topElement(), nullptr);
    EXPECT_EQ(valuesRead(*document.topElement()), "[][ x  y]");
}

TEST(DocumentTypeSearch, DeclarationsInsideAnOpenSubsetAreEachReadFromTheirStart) {
    // Must be divisible by each unitsPerDeclaration in the table. Otherwise units would be left
    // over that form no whole declaration, and the expected shape built below would not fit.
    constexpr int units = 40;
    for (const RepeatedDeclarationCase& c : repeatedDeclarationCases) {
        std::string text;
        for (int i = 0; i < units; ++i)
            text += c.unit;
        text += "<r/>";
        // Both expected shapes are put together from the row's piece, which ends with its own
        // comma, so the closing "r}" adds the element that follows the declarations. The outer
        // "r{" of the second is the element wrapped around the text.
        std::string document = "{";
        std::string element = "r{";
        for (int i = 0; i < units / c.unitsPerDeclaration; ++i) {
            document += c.documentPiece;
            element += c.elementPiece;
        }
        ParseOptions lenient;
        XmlDocument read;
        EXPECT_NE(read.parseDocument(text.c_str(), &lenient), nullptr) << c.name;
        EXPECT_EQ(testing::shape(read), document + "r}") << c.name;
        ParseOptions standard = standardXmlOptions();
        XmlNode node;
        // The joined text lives only until the end of this statement. That is enough, since the
        // result is just compared with null and the tree has its own copies of names and values,
        // but positions stored in standard must not be used afterwards.
        EXPECT_NE(node.parseElement(("<r>" + text + "</r>").c_str(), standard), nullptr) << c.name;
        EXPECT_EQ(testing::shape(node), element + "r}") << c.name;
    }
}

} // namespace
} // namespace tovelin
