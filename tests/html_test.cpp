// The HTML reading: its character references and its tree rules.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "html_entities.h"
#include "test_support.h"

namespace tovelin {
namespace {

using testing::expectLinks;

// ---------------------------------------------------------------------------
// Character references

struct ReferenceCase {
    const char* text;
    bool inAttribute;
    const char* expected;
};

const ReferenceCase referenceCases[] = {
    {"a&amp;b", false, "a&b"},
    {"&nbsp;&copy;", false, "\u00A0\u00A9"},
    {"&copy 2024", false, "\u00A9 2024"},                   // an older name without its ';'
    {"&notit;", false, "\u00ACit;"},                        // the longest name that matches: "not"
    {"&notin;", false, "\u2209"},                           // a longer name wins over "not"
    {"&CounterClockwiseContourIntegral;", false, "\u2233"}, // the longest name
    {"&NotEqualTilde;", false, "\u2242\u0338"},             // two characters
    {"&bogus; &amp", false, "&bogus; &"},                   // unknown names stay; "&amp" at the end
    {"& &; &#; &#x;", false, "& &; &#; &#x;"},              // no name or no digits: no reference
    {"&#65;&#x42;&#X43", false, "ABC"},                     // decimal, hex, no ';'
    {"&#0;&#xD800;&#x110000;&#99999999999999999999;", false,
     "\uFFFD\uFFFD\uFFFD\uFFFD"},                        // null, surrogate, too large
    {"&#x80;&#150;&#x9F;", false, "\u20AC\u2013\u0178"}, // windows-1252 at 0x80-0x9F
    {"&#x81;&#x8D;", false, "\u0081\u008D"},             // bytes that windows-1252 leaves unset
    {"&#x1F600;", false, "\U0001F600"},
    {"?a=1&copy=2&amp;b", true, "?a=1&copy=2&b"}, // no ';' and '=' after: kept in values
    {"&copyx &copy; &copy.", true, "&copyx \u00A9 \u00A9."},
    {"&copyx", false, "\u00A9x"}, // in text the same name is decoded
};

TEST(HtmlReferences, DecodeAsBrowsersDo) {
    for (const ReferenceCase& c : referenceCases) {
        std::string out;
        html::appendDecoded(c.text, c.text + std::strlen(c.text), c.inAttribute, out);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(HtmlReferences, LookupStopsAtTheEndGiven) {
    const char* text = "&amp;";
    std::string out;
    html::appendDecoded(text, text + 3, false, out); // "&am" has no name
    EXPECT_EQ(out, "&am");
    const html::NamedReference match = html::matchNamedReference(text + 1, text + 4);
    EXPECT_EQ(match.length, 3u); // "amp" without the ';' that lies past the end
}

TEST(HtmlReferences, NamesFromBothEndsOfTheListAreFound) {
    // A few names from both ends of the sorted list and from its middle.
    for (const char* name : {"AElig;", "AMP", "zwnj;", "zwj;", "lt;", "lt", "Zscr;"}) {
        const html::NamedReference match =
            html::matchNamedReference(name, name + std::strlen(name));
        EXPECT_EQ(match.length, std::strlen(name)) << name;
    }
}

// ---------------------------------------------------------------------------
// The tree rules

// A node and its branch on one line: an element as name[attributes]{value,
// children}, text as "text", a comment as <!--text-->, a document type as
// <!DOCTYPE text>. Each part a node has not is left out.
std::string outline(const XmlNode& node) {
    switch (node.kind) {
    case NodeKind::Text:
        return '"' + node.value + '"';
    case NodeKind::Comment:
        return "<!--" + node.value + "-->";
    case NodeKind::DocumentType:
        return "<!DOCTYPE" + node.value + ">";
    default:
        break;
    }
    std::string out = node.name;
    if (!node.attributes.empty()) {
        out += '[';
        for (const XmlAttribute* a : node.attributes)
            out += (a == node.attributes.front() ? "" : " ") + a->name + '=' + a->value;
        out += ']';
    }
    std::string content = node.value.empty() ? "" : '"' + node.value + '"';
    for (const XmlNode* child : node.children)
        content += (content.empty() ? "" : ",") + outline(*child);
    if (!content.empty())
        out += '{' + content + '}';
    return out;
}

std::string readHtmlDocument(const char* text) {
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    const char* end = document.parseDocument(text, &options);
    EXPECT_EQ(end, text + std::strlen(text)) << text;
    EXPECT_FALSE(options.errorOccurred);
    std::string out;
    for (const XmlNode* child : document.children)
        out += (out.empty() ? "" : ",") + outline(*child);
    return out;
}

struct TreeCase {
    const char* text;
    const char* expected; // the document's children, outlined
};

void expectTrees(const TreeCase* begin, const TreeCase* end) {
    for (const TreeCase* c = begin; c != end; ++c)
        EXPECT_EQ(readHtmlDocument(c->text), c->expected) << c->text;
}

const TreeCase nameAndAttributeCases[] = {
    {"<DIV Class=A>x</Div>", "div[class=A]{\"x\"}"},
    {"<input disabled value=a&amp;b type='t'>", "input[disabled= value=a&b type=t]"},
    {"<a href=\"?x=1&copy=2&amp;y\" title=\"&copy;\">", "a[href=?x=1&copy=2&y title=\u00A9]"},
    {"<p id=1 ID=2 id=3>", "p[id=1]"}, // repeated names: the first wins
    // ... also in a long list, where the names are looked up in a set
    {"<p a=0 b=1 c=2 d=3 e=4 f=5 g=6 h=7 i=8 j=9 k=10 l=11 m=12 n=13 o=14 p=15 a=x q=16 p=y q=z>",
     "p[a=0 b=1 c=2 d=3 e=4 f=5 g=6 h=7 i=8 j=9 k=10 l=11 m=12 n=13 o=14 p=15 q=16]"},
    {"<p a=\"x>y\" b/c>", "p[a=x>y b= c=]"}, // '>' inside quotes; '/' between names
    {"<p =x>", "p[=x=]"},                    // a name may begin with '='
    {"<p a = 'v' b>t", "p[a=v b=]{\"t\"}"},
};

TEST(HtmlReading, NamesAndAttributes) {
    expectTrees(std::begin(nameAndAttributeCases), std::end(nameAndAttributeCases));
}

const TreeCase voidAndRawCases[] = {
    {"<p>a<br>b<img src=x>c</p>", "p{\"a\",br,\"b\",img[src=x],\"c\"}"},
    {"<meta charset=utf-8><link rel=x><div>y</div>", "meta[charset=utf-8],link[rel=x],div{\"y\"}"},
    {"<div>a</img></input>b</div>", "div{\"ab\"}"}, // stray end tags of void elements
    {"<p>a</br>b", "p{\"a\",br,\"b\"}"},            // "</br>" is a br, as browsers read it
    {"<div/>x", "div{\"x\"}"},                      // "/>" does not end an HTML element
    {"<script>if (a < b && c) x = '</div>';</script>", "script{\"if (a < b && c) x = '</div>';\"}"},
    {"<script>a</scriptx>b</SCRIPT >c", "script{\"a</scriptx>b\"},\"c\""},
    {"<style>p > a { x: '&amp;' }</style>", "style{\"p > a { x: '&amp;' }\"}"},
    {"<title>a &amp; <b>b</b></title>", "title{\"a & <b>b</b>\"}"},
    {"<textarea>\nx&lt;</textarea>", "textarea{\"x<\"}"}, // its first line break is dropped
    {"<pre>\nx\n</pre>", "pre{\"x\n\"}"},
    {"<pre>&#10;x</pre><textarea>&#x0A;y</textarea>", "pre{\"x\"},textarea{\"y\"}"}, // by reference
    {"<pre></>\nx</pre><pre></x>\ny</pre>", "pre{\"x\"},pre{\"\ny\"}"}, // "</>" is no tag
    {"<script>never closed", "script{\"never closed\"}"},
    {"<svg><path d='x'/><g>t</g></svg>y", "svg{path[d=x],g{\"t\"}},\"y\""},
    {"<svg><g><p>x", "svg{g},p{\"x\"}"}, // HTML elements leave svg
    {"<svg><![CDATA[a<b]]></svg>", "svg{\"a<b\"}"},
    // Line ends read as LF everywhere, before anything else, as browsers read
    // them; so the first line break of pre and textarea may be CR LF too.
    {"<pre>\r\nx\r\ny\r</pre>", "pre{\"x\ny\n\"}"},
    {"<textarea>\r\nx</textarea><p title='a\r\nb\rc'>t\r\n</p>",
     "textarea{\"x\"},p[title=a\nb\nc]{\"t\n\"}"},
    {"<script>a\r\nb</script><!--c\r\nd-->", "script{\"a\nb\"},<!--c\nd-->"},
    // Inside "<!--", a "<script" makes "</script" text, up to the next
    // "</script" or "-->"; elsewhere "</script" ends the script.
    {"<script><!--<script>a</script>b</script>c", "script{\"<!--<script>a</script>b\"},\"c\""},
    {"<script><!--<SCRIPT x>a</script\n>b--></script>c",
     "script{\"<!--<SCRIPT x>a</script\n>b-->\"},\"c\""},
    {"<script><!--<script>a-->b</script>c", "script{\"<!--<script>a-->b\"},\"c\""},
    {"<script><!--a</script>b", "script{\"<!--a\"},\"b\""},
    {"<script><!--><script></script>a", "script{\"<!--><script>\"},\"a\""},
    {"<script><!--<scripts></script>a", "script{\"<!--<scripts>\"},\"a\""},
    {"<style><!--<style>a</style>b", "style{\"<!--<style>a\"},\"b\""},
};

TEST(HtmlReading, VoidAndRawTextElements) {
    expectTrees(std::begin(voidAndRawCases), std::end(voidAndRawCases));
}

const TreeCase impliedEndCases[] = {
    {"<p>a<p>b", "p{\"a\"},p{\"b\"}"},
    {"<p>a<div>b</div>", "p{\"a\"},div{\"b\"}"},
    {"<p>a<span>b<ul><li>c</ul>", "p{\"a\",span{\"b\"}},ul{li{\"c\"}}"},
    {"<p>a<h2>b</h2>", "p{\"a\"},h2{\"b\"}"},
    {"<h1>a<h2>b", "h1{\"a\"},h2{\"b\"}"},
    {"<div>a</p>b</div>", "div{\"a\",p,\"b\"}"}, // "</p>" with no p open
    {"<button><p>a</button>b", "button{p{\"a\"}},\"b\""},
    {"<ul><li>a<li>b<ul><li>c</ul></ul>", "ul{li{\"a\"},li{\"b\",ul{li{\"c\"}}}}"},
    {"<ul><li><div>a<li>b", "ul{li{div{\"a\"}},li{\"b\"}}"},
    {"<dl><dt>a<dd>b<dt>c</dl>", "dl{dt{\"a\"},dd{\"b\"},dt{\"c\"}}"},
    {"<select><option>a<option>b<optgroup><option>c<optgroup>d</select>",
     "select{option{\"a\"},option{\"b\"},optgroup{option{\"c\"}},optgroup{\"d\"}}"},
    {"<optgroup>a<option>b<optgroup>c",
     "optgroup{\"a\",option{\"b\"},optgroup{\"c\"}}"}, // only in
                                                       // a select
    {"<table><tr><td>a<td>b<tr><th>c</table>",
     "table{tbody{tr{td{\"a\"},td{\"b\"}},tr{th{\"c\"}}}}"},
    {"<table><thead><tr><td>a<tbody><tr><td>b<tfoot><tr><td>c</table>",
     "table{thead{tr{td{\"a\"}}},tbody{tr{td{\"b\"}}},tfoot{tr{td{\"c\"}}}}"},
    {"<table><tr><td><table><tr><td>a</table>b</td></tr></table>",
     "table{tbody{tr{td{table{tbody{tr{td{\"a\"}}}},\"b\"}}}}"}, // a row ends only rows of its
                                                                 // table
    {"<ruby>a<rb>b<rt>c<rp>d<rtc>e<rt>f</ruby>",
     "ruby{\"a\",rb{\"b\"},rt{\"c\"},rp{\"d\"},rtc{\"e\",rt{\"f\"}}}"},
    {"<a href=1>a<a href=2>b", "a[href=1]{\"a\"},a[href=2]{\"b\"}"},
    {"<!DOCTYPE html><p>a<table></table>", "<!DOCTYPE html>,p{\"a\"},table"},
    {"<p>a<table></table>", "p{\"a\",table}"}, // without a document type
    // ... or with one of the old ones that browsers read in quirks mode
    {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>a<table></table>",
     "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">,p{\"a\",table}"},
    {"<!doctype html public '-//IETF//DTD HTML//EN' 'x'><p><table>",
     "<!DOCTYPE html public '-//IETF//DTD HTML//EN' 'x'>,p{table}"},
    {"<!DOCTYPE foo><p><table>", "<!DOCTYPE foo>,p{table}"},
    {"<!DOCTYPE html PUBLIC><p><table>", "<!DOCTYPE html PUBLIC>,p{table}"},
    {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"x\"><p><table>",
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"x\">,p,table"},
    {"<!DOCTYPE html SYSTEM 'about:legacy-compat'><p><table>",
     "<!DOCTYPE html SYSTEM 'about:legacy-compat'>,p,table"},
    {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\"><p><table>",
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\">,p{table}"},
    {"<!DOCTYPE html PUBLIC 'HTML'><p><table>", "<!DOCTYPE html PUBLIC 'HTML'>,p{table}"},
    {"<!DOCTYPE html SYSTEM "
     "'http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd'><p><table>",
     "<!DOCTYPE html SYSTEM "
     "'http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd'>,p{table}"},
    {"<button>a<button>b</button>c", "button{\"a\"},button{\"b\"},\"c\""},
};

TEST(HtmlReading, ImpliedEndTags) {
    expectTrees(std::begin(impliedEndCases), std::end(impliedEndCases));
}

const TreeCase endTagCases[] = {
    {"<div><span><b>a</div>b", "div{span{b{\"a\"}}},b{\"b\"}"}, // closes all inside
    {"<div>a</span>b</div>", "div{\"ab\"}"},                    // nothing of that name open
    {"<span><div>a</span>b</div>", "span{div{\"ab\"}}"},        // a div stands before the span
    {"<p><b>a</p>b", "p{b{\"a\"}},b{\"b\"}"},                   // b is opened again
    {"<ul><li>a</ul>b", "ul{li{\"a\"}},\"b\""},
    {"<div><li>a</div>", "div{li{\"a\"}}"},
    {"<table><tr><td>a</tr>b</table>", "\"b\",table{tbody{tr{td{\"a\"}}}}"}, // moved out
    {"<h1>a</h3>b", "h1{\"a\"},\"b\""}, // any heading ends any other
    {"<span><span>a</span>b</span>c", "span{span{\"a\"},\"b\"},\"c\""},
    // The b left listed (no longer open) is the one that ends: the outer b
    // stays open.
    {"<b><p><b>x</p></b>y", "b{p{b{\"x\"}},\"y\"}"},
    {"<b><i>x</b>y</i>z", "b{i{\"x\"}},i{\"y\"},\"z\""},
    {"</div><p>a", "p{\"a\"}"},
    // a dialog's end tag ends what is open inside it, as a div's does,
    // though a dialog is no element with rules of its own
    {"<dialog><p>a<h3>b</dialog>c", "dialog{p{\"a\"},h3{\"b\"}},\"c\""},
    {"<span><dialog></span>a", "span{dialog},\"a\""},
    // a noscript in the body has rules of its own: an end tag stops at it
    {"<span><noscript></span>a", "span{noscript{\"a\"}}"},
    {"<b><noscript>a</b>c", "b,noscript{b{\"a\"},\"c\"}"},
    // and its own end tag is read as any other: one stops at it
    {"<body><noscript><p></noscript>x", "body{noscript{p{\"x\"}}}"},
};

// Formatting elements that an element ending around them leaves open are
// opened again, as copies, before the next text or phrasing element.
const TreeCase formattingCases[] = {
    {"<h1><a id=x>T</h1><p>y</p>", "h1{a[id=x]{\"T\"}},p{a[id=x]{\"y\"}}"},
    {"<p><i>a<p>b", "p{i{\"a\"}},p{i{\"b\"}}"},
    {"<b>x</b>y", "b{\"x\"},\"y\""},
    {"x<i><u>y</i>z", "\"x\",i{u{\"y\"}},u{\"z\"}"},     // a copy opened at the top holds its text
    {"<p><b>x<p><div>y", "p{b{\"x\"}},p,div{b{\"y\"}}"}, // not before a block element
    {"<table><tr><td><b>x</td><td>y</table>z", "table{tbody{tr{td{b{\"x\"}},td{\"y\"}}}},\"z\""},
    {"<p><b><b><b><b>x<p>y", "p{b{b{b{b{\"x\"}}}}},p{b{b{b{\"y\"}}}}"}, // three alike at most
    {"<p><b x=1 y=2><b y=2 x=1><b x=1 y=2><b y=2 x=1>x<p>y",            // alike in any order
     "p{b[x=1 y=2]{b[y=2 x=1]{b[x=1 y=2]{b[y=2 x=1]{\"x\"}}}}},"
     "p{b[y=2 x=1]{b[x=1 y=2]{b[y=2 x=1]{\"y\"}}}}"},
    {"<p><b x=1 y=2><b y=2 x=1><b x=1 y=3><b y=2 x=1>x<p>y", // not alike: one value differs
     "p{b[x=1 y=2]{b[y=2 x=1]{b[x=1 y=3]{b[y=2 x=1]{\"x\"}}}}},"
     "p{b[x=1 y=2]{b[y=2 x=1]{b[x=1 y=3]{b[y=2 x=1]{\"y\"}}}}}"},
    {"<p><b class=1><b class=2>x<p>y</b>z",
     "p{b[class=1]{b[class=2]{\"x\"}}},p{b[class=1]{b[class=2]{\"y\"},\"z\"}}"},
    {"<a href=1>a<p>b<a href=2>c", "a[href=1]{\"a\"},p{a[href=1]{\"b\"},a[href=2]{\"c\"}}"},
    // Before svg, math and "</br>" too; not before rt and rp, only in them.
    {"<p><i>x</p><svg></svg><math></math>", "p{i{\"x\"}},i{svg,math}"},
    {"<p><i>x</p></br>", "p{i{\"x\"}},i{br}"},
    {"<p><i>x<hr><rt>y", "p{i{\"x\"}},hr,rt{i{\"y\"}}"},
    {"<nobr>a<nobr>b", "nobr{\"a\"},nobr{\"b\"}"},           // a nobr open ends at the next
    {"<em><nobr></em><nobr>x", "em{nobr},nobr,nobr{\"x\"}"}, // ... also one opened again
    {"<table><nobr><tr><nobr>x", "nobr,nobr,nobr{\"x\"},table{tbody{tr}}"},
    // Blank text where no element holds it opens them too, and stays in them.
    {"<div><code></div>\n", "div{code},code{\"\n\"}"},
    {"<p><s>x<hr> ", "p{s{\"x\"}},hr,s{\" \"}"}, // An applet, marquee or object ended otherwise
                                                 // than by its own end tag
    // (by a cell's end, a cell, a table in a table) leaves its marker: what
    // was left open before it is not opened again after it.
    {"<p><b>x</p><table><tr><td><marquee></td></tr></table>y",
     "p{b{\"x\"}},table{tbody{tr{td{marquee}}}},\"y\""},
    {"<p><b>x</p><table><tr><object><td>1</td></tr></table>y",
     "p{b{\"x\"}},b{object},table{tbody{tr{td{\"1\"}}}},\"y\""},
    {"<table><u><applet><table>x", "u{applet},table,\"x\",table"},
    {"<p><b>x</p><object></object>y", "p{b{\"x\"}},b{object,\"y\"}"}, // its end tag clears it
};

// A formatting element that ends with a block element open inside it ends
// where the block begins; a copy of it takes the block's content.
const TreeCase misnestedCases[] = {
    {"<b>1<p>2</b>3</p>", "b{\"1\"},p{b{\"2\"},\"3\"}"},
    {"<a href=1><div>x</a>y</div>", "a[href=1],div{a[href=1]{\"x\"},\"y\"}"},
    {"<p><b><i>x</p>y</i>z", "p{b{i{\"x\"}}},b{i{\"y\"},\"z\"}"},
    {"<b>1<div>2<i>3</b>4</i>5</div>", "b{\"1\"},div{b{\"2\",i{\"3\"}},i{\"4\"},\"5\"}"},
    {"<b><i><u><s><div>x</b>y</i>z</u>", // formatting elements split on the way up
     "b{i{u{s}}},i{u{s}},u{s},s{div{u{i{b{\"x\"},\"y\"},\"z\"}}}"},
    // Moved again and again inside open elements that hold text and children
    // of their own, which stay in order.
    {"<div>1<div>2<b>3<div>4</b>5<b>6<div>7</b>8</div>9</div>0",
     "div{\"1\",div{\"2\",b{\"3\"},div{b{\"4\"},\"5\",b{\"6\"},div{b{\"7\"},\"8\"},\"9\"},\"0\"}}"},
    {"<div>1<span>2<b>3<p>4</b>5<i>6<p>7</i>8<b>9<div>a</b>b",
     "div{\"1\",span{\"2\",b{\"3\"},p{b{\"4\"},\"5\",i{\"6\"}},p{i{\"7\"},\"8\",b{\"9\"}},"
     "div{b{\"a\"},\"b\"}}}"},
};

TEST(HtmlReading, MisnestedFormattingElements) {
    expectTrees(std::begin(misnestedCases), std::end(misnestedCases));
}

TEST(HtmlReading, MisnestingFarOutsideClosesInstead) {
    // Past a few hundred open elements inside it, a misnested formatting
    // element is closed with them instead of moved, which bounds the work.
    const std::string text =
        "<b>" + testing::repeat("<div>", 20000) + testing::repeat("</b>x", 20000);
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    document.parseDocument(text.c_str(), &options);
    ASSERT_EQ(document.children.size(), 2u);
    EXPECT_EQ(document.children[0]->name, "b");
    EXPECT_EQ(document.children[1]->value, testing::repeat("x", 20000));
}

// n formatting elements b that differ in their attribute x, from x=0 up.
std::string distinctFormatting(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "<b x=" + std::to_string(i) + ">";
    return text;
}

// How many elements named name the branch holds, the node included.
std::size_t countNamed(const XmlNode& node, const std::string& name) {
    std::size_t count = node.name == name ? 1 : 0;
    for (const XmlNode* child : node.children)
        count += countNamed(*child, name);
    return count;
}

TEST(HtmlReading, OnlyTheLastFormattingElementsAreReopened) {
    // Browsers keep at most three alike; of formatting elements that differ,
    // the last 64 are kept to be reopened.
    const std::string text = "<p>" + distinctFormatting(70) + "</p>t";
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    document.parseDocument(text.c_str(), &options);
    ASSERT_EQ(document.children.size(), 2u);
    const XmlNode& reopened = *document.children[1];
    EXPECT_EQ(countNamed(reopened, "b"), 64u);
    EXPECT_EQ(reopened.attributes[0]->value, "6");
}

TEST(HtmlReading, LongAttributeListsAreAlikeInTheSameOrderOnly) {
    // Four b with the same twenty attributes: written in the same order, the
    // last three alike are kept to be reopened, as in browsers; past sixteen
    // in another order, the lists count as differing, which bounds the work
    // of comparing them.
    std::string forward;
    std::string backward;
    for (int i = 0; i < 20; ++i) {
        const std::string attribute = " a" + std::to_string(i) + "=v";
        forward += attribute;
        backward = attribute + backward;
    }
    struct Case {
        std::string tags;
        std::size_t reopened;
    };
    const Case cases[] = {
        {testing::repeat("<b" + forward + ">", 4), 3},
        {testing::repeat("<b" + forward + "><b" + backward + ">", 2), 4},
    };
    for (const Case& c : cases) {
        const std::string text = "<p>" + c.tags + "</p>t";
        XmlDocument document;
        ParseOptions options;
        options.html = true;
        document.parseDocument(text.c_str(), &options);
        ASSERT_EQ(document.children.size(), 2u);
        EXPECT_EQ(countNamed(*document.children[1], "b"), c.reopened) << c.tags;
    }
}

TEST(HtmlReading, CopiesOfFormattingElementsAreBounded) {
    // Each div's text reopens the 64 elements the first div closed, as in
    // browsers, until the copies have taken eight bytes for each byte of
    // the text and a megabyte: without the bound, this text of 220 KB
    // would make a tree of 30 million elements.
    const std::string text = "<div>" + distinctFormatting(64) + "</div>" +
                             testing::repeat("<div>t</div>", 8000) + "<b><div>x</b>y";
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    const char* end = document.parseDocument(text.c_str(), &options);
    EXPECT_EQ(end, text.c_str() + text.size());
    ASSERT_EQ(document.children.size(), 8000u + 3);
    EXPECT_EQ(countNamed(*document.children[1], "b"), 64u);
    std::size_t copies = 0;
    for (const XmlNode* child : document.children)
        copies += countNamed(*child, "b");
    const std::size_t budget = 8 * text.size() + (1u << 20);
    EXPECT_LT(copies, budget / sizeof(XmlNode));
    EXPECT_GT(copies, budget / (4 * sizeof(XmlNode)));
    // Past the bound, an end tag that would move elements closes them.
    const std::size_t last = document.children.size() - 1;
    EXPECT_EQ(outline(*document.children[last - 1]), "b{div{\"x\"}}");
    EXPECT_EQ(outline(*document.children[last]), "\"y\"");
}

TEST(HtmlReading, FormattingElementsLeftOpen) {
    expectTrees(std::begin(formattingCases), std::end(formattingCases));
}

TEST(HtmlReading, EndTags) {
    expectTrees(std::begin(endTagCases), std::end(endTagCases));
}

const TreeCase documentCases[] = {
    // white space in html before its body is dropped, in its head kept
    {"<html>\n <head>\n</head>\n <body>x", "html{head{\"\n\"},body{\"x\"}}"},
    {"<html><head></head>\n<frameset><frame></frameset>\n</html>", "html{head,frameset{frame}}"},
    {"<html><b>a</b> <i>b</i>", "html{b{\"a\"},\" \",i{\"b\"}}"}, // in what stands for the body
    // Outside every element, white space parts words once the body has
    // begun; it shows nowhere at the start of a line (after a block) and at
    // the end of the page.
    {"a</x> </y>b", "\"a b\""},
    {"<b>a</b> <i>b</i> \n", "b{\"a\"},\" \",i{\"b\"}"},
    {" <p>a</p>\n<p>b</p> <b>c</b>\n", "p{\"a\"},p{\"b\"},b{\"c\"}"},
    {"x \n", "\"x\""},
    // and so does the white space that begins a text there, as at the start
    // (where a dropped tag began the body)
    {"<p>a</p>\n b", "p{\"a\"},\"b\""},
    {"<tfoot> b", "\"b\""},
    {"<html><td> z", "html{\"z\"}"},
    {"<p>a</p><!--c-->\n<p>b</p>", "p{\"a\"},<!--c-->,p{\"b\"}"}, // comments show nowhere
    {"<b>a</b><!--c--> <i>b</i>", "b{\"a\"},<!--c-->,\" \",i{\"b\"}"},
    {"<html><dl><dd>a</dl>\n<hr>", "html{dl{dd{\"a\"}},hr}"}, // html without a body likewise
    {"<html>a</x> <!--c-->b", "html{\"a \",<!--c-->,\"b\"}"}, // after its own text it shows
    {"a<html x=1> </b>b", "\"a\",html[x=1]{\" b\"}"},         // and in an html opened after text
    {"<div></div><html>\n<p>", "div,html{p}"},                // but not in one opened after a block
    {"a<!DOCTYPE html></x> <br>", "\"a\",<!DOCTYPE html>,\" \",br"}, // after a late document type
    // A frameset holds frames, framesets and noframes, and only the white
    // space of text; after it only noframes is read, and a frame nowhere
    // else. Once the body shows something, a frameset is dropped.
    {"<head></head><frameset><frame src=a><p>x</p>y z<frameset></frameset></frameset>q<b>r",
     "head,frameset{frame[src=a],\" \",frameset}"},
    {"<frameset></frameset><noframes>a</noframes>", "frameset,noframes{\"a\"}"},
    // White space after a frameset waits for what follows, as after the
    // body: at the end of the page it shows nowhere.
    {"<i><frameset></frameset> \n", "i{frameset}"},
    {"<i><frameset></frameset> <noframes>a</noframes>\n", "i{frameset,\" \",noframes{\"a\"}}"},
    {"x<frameset><frame></frameset>y", "\"xy\""},
    {"</br><frameset><frame></frameset>", "br"}, // read as "<br>", which shows
    // a body tag, even one dropped, or a template after the head leaves no
    // place for it
    {"<p><body><frameset><frame></frameset>", "p"},
    {"<div><template></template><frameset><frame></frameset>", "div{template}"},
    {"<template></template><frameset><frame></frameset>", "template,frameset{frame}"},
    {"<frame><p>a", "p{\"a\"}"},
    // White space written as references is white space to these rules too.
    {"&#32;&#10;<frameset><frame></frameset>&#10;", "frameset{frame}"},
    {"<table><colgroup>&#32;<col>&#9;<tr>", "table{colgroup{\" \",col,\"\t\"},tbody{tr}}"},
    {"<p>a</p>&#32;b", "p{\"a\"},\"b\""},
    {"<p>a</p>\n&#32;&amp;#32;b", "p{\"a\"},\"&#32;b\""},
    // Text moved before a table after comments at the start begins a line too.
    {"<!--c--><table> b", "<!--c-->,\"b\",table"},
    {"<!--c--><table>&#10;&#32;&amp;", "<!--c-->,\"&\",table"},
    {"<!--1--><!--2--><!--3--><!--4--><!--5--><!--6--><!--7--><!--8--><!--9--><table> b",
     "<!--1-->,<!--2-->,<!--3-->,<!--4-->,<!--5-->,<!--6-->,<!--7-->,<!--8-->,<!--9-->,"
     "\"b\",table"},
    // So does text after what stands before the body, when a dropped tag
    // began the body.
    {"<noscript><frame> z", "noscript,\"z\""},
    {"<!--1--><!--2--><!--3--><!--4--><!--5--><!--6--><!--7--><!--8--><!--9--><frame> z",
     "<!--1-->,<!--2-->,<!--3-->,<!--4-->,<!--5-->,<!--6-->,<!--7-->,<!--8-->,<!--9-->,\"z\""},
    // White space before the text that begins the body stays where it is read.
    {"<noscript> x", "noscript{\" \"},\"x\""},
    {"<head> x", "head{\" \"},\"x\""},
    {" \nx", "\"x\""},
    {"<head>&#32;x", "head{\" \"},\"x\""},
    // A document type at the start is not content: white space after it (and
    // after a dropped tag that begins the body) begins a line.
    {"<!DOCTYPE html><thead>\n<p>x", "<!DOCTYPE html>,p{\"x\"}"},
    {"\xEF\xBB\xBF<p>x", "p{\"x\"}"},                    // a byte order mark is not text
    {"x\xEF\xBB\xBF<p>x", "\"x\xEF\xBB\xBF\",p{\"x\"}"}, // past the start it is
    {"<!DOCTYPE html>\n<html lang=en><head><title>T</title></head>\n<body>x</body></html>\n",
     "<!DOCTYPE html>,html[lang=en]{head{title{\"T\"}},body{\"x\"}}"}, // and after it
    {"<!-- a --><p>x<!--b-->y</p><!--c-->", "<!-- a -->,p{\"x\",<!--b-->,\"y\"},<!--c-->"},
    {"<!--->x<!-->y<!--a--!>z", "<!---->,\"x\",<!---->,\"y\",<!--a-->,\"z\""},
    {"<?xml version=1?><!x><p>a", "<!--?xml version=1?-->,<!--x-->,p{\"a\"}"},
    {"<html><body a=1><body a=2 b=3>x", "html{body[a=1 b=3]{\"x\"}}"},
    {"a < b &lt; c<p>d", "\"a < b < c\",p{\"d\"}"},
    {"<p>a &copy b &nbsp;", "p{\"a \u00A9 b \u00A0\"}"},
    {"<p>a<!--never closed", "p{\"a\",<!--never closed-->}"},
    // The dashes of a close that the end of text cuts off are no text.
    {"<p>a<!--b--", "p{\"a\",<!--b-->}"},
    {"<p>a<!--b---", "p{\"a\",<!--b--->}"},
    {"<p>a<!--b--!", "p{\"a\",<!--b-->}"},
    {"<p>a<!---", "p{\"a\",<!---->}"},
    {"<p>a</", "p{\"a</\"}"},        // "</" at the end is text
    {"<p>a<b c='never", "p{\"a\"}"}, // the text ends inside a tag
    {"<image src=x>", "img[src=x]"},
    {"<body>a</body>b</html>c", "body{\"abc\"}"}, // what follows still goes into the body
    {"<p>x</body> <b>y</b></html>\n", "p{\"x \",b{\"y\"}}"},        // white space too, when more
                                                                    // follows
    {"<p><b>x</p></html>\n<p>y", "p{b{\"x\"}},b{\"\n\",p{\"y\"}}"}, // opening b again
    {"<body><p><b>x</p></body>\n<p>y", "body{p{b{\"x\"}},b{\"\n\",p{\"y\"}}}"},
    {"<p><b>x</p></html>\n", "p{b{\"x\"}}"}, // but not at the end of the page
    // White space that begins text after a block shows nowhere after them too.
    {"<p>a</p></html> b", "p{\"a\"},\"b\""},
    {"<html><p>a</p></body>&#32;b", "html{p{\"a\"},\"b\"}"},
    {"<p>a</p></body><table> y", "p{\"a\"},\"y\",table"}, // moved out of a table too
    {"<table></html>&#32;b", "\"b\",table"},
    {"<body><p>a</p></body> b", "body{p{\"a\"},\" b\"}"}, // in a body it is kept
    // After a start tag or text that follows them, white space is read where
    // it stands again.
    {"<p>a</p></body><table> </table>b", "p{\"a\"},table{\" \"},\"b\""},
    {"<p>a</p></body><span><b>x</b> </span>y", "p{\"a\"},span{b{\"x\"},\" \"},\"y\""},
    // Before the body begins, "</p>" is nothing; text or an element of the
    // body begins it, and "</br>" too.
    {"<html></p><head><title>t</title></p><meta a=1></head></p><body></p>",
     "html{head{title{\"t\"},meta[a=1]},body{p}}"},
    {"</p>\n<!--c--></p>x</p>", "<!--c-->,\"x\",p"},
    {"</br></p>", "br,p"},
    // html, head and body open only where a page has them; elsewhere their
    // tags are dropped (an html or body open takes their attributes).
    {"<p>a<html x=1><head><body y=2><p>b", "p{\"a\"},p{\"b\"}"},
    {"<head></head><head><title>t</title>", "head,title{\"t\"}"},
    {"<html><head><title>t</title><div>a</div></head><body>b",
     "html{head{title{\"t\"}},div{\"a\"},body{\"b\"}}"}, // the body's content ends the head
    {"<head>a</head>b", "head,\"ab\""},
    // Before the body, a noscript holds only link, meta, style and the like:
    // another element of the head ends it, and what begins the body too.
    {"<noscript><link rel=a><title>t</title></noscript>b",
     "noscript{link[rel=a]},title{\"t\"},\"b\""},
    {"<noscript><iframe src=y></iframe></noscript><p>b", "noscript,iframe[src=y],p{\"b\"}"},
    {"<noscript>x</noscript>", "noscript,\"x\""},
    // after the head (or "</head>" where there is none) it is of the body
    {"<head></head><noscript>x<p>y", "head,noscript{\"x\",p{\"y\"}}"},
    {"</head><noscript>x", "noscript{\"x\"}"},
    {"<noscript></body><link></noscript>", "noscript{link}"},
    {"<noscript><noscript><meta a=b></noscript>x", "noscript{meta[a=b]},\"x\""},
    {"<noscript></head><noscript>x", "noscript,\"x\""}, // </head> is dropped in it
    {"<head><noscript></head><link>x", "head{noscript{link}},\"x\""},
    {"<p>a<noscript><p>x</p></noscript>", "p{\"a\",noscript},p{\"x\"}"}, // in the body not
    {"<div><noscript>a</html><dir>b", "div{noscript{\"a\",dir{\"b\"}}}"},
    {"<head><template><p>a</p></p>b</template></head>c", // a template's content stays in it
     "head{template{p{\"a\"},p,\"b\"}},\"c\""},
    {"<template><noscript><base><span>a</noscript>b</template>", // and a body's noscript
     "template{noscript{base,span{\"a\"}},\"b\"}"},
    // A form opens no other while it is read; its end tag ends only it.
    {"<form>a<form>b</form>c<form>d", "form{\"ab\"},\"c\",form{\"d\"}"},
    {"<div><form></div><form>x", "div{form},\"x\""}, // ended without its end tag
    {"<form><div>a</form>b</div>c", "form{div{\"ab\"}},\"c\""},
    // taken off the stack by its end tag, it stops no other end tag
    {"<span><form><b>a</form></span>b", "span{form{b{\"a\"}}},b{\"b\"}"},
    {"<em><form><i>a</form></em>b", "em{form{i{\"a\"}}},i{\"b\"}"},
    // A select does not nest, nor hold input, keygen or textarea: they end it,
    // and a new select is dropped.
    {"<select><option>a<select>b", "select{option{\"a\"}},\"b\""},
    {"<select><option>a<input>b", "select{option{\"a\"}},input,\"b\""},
    {"<select><b>a<textarea>b</textarea>", "select{b{\"a\"}},textarea{\"b\"}"},
    {"<select><button><select>x", "select{button},\"x\""},
    {"<select><object><select>x", "select{object{select{\"x\"}}}"}, // out of scope
    // In a select, an option, optgroup or hr ends the option open in it, and
    // the p (or other element ending with it) open in that; an optgroup or
    // hr ends the optgroup too.
    {"<select><option><p>a<option>b", "select{option{p{\"a\"}},option{\"b\"}}"},
    {"<select><optgroup><p>a<optgroup>b", "select{optgroup{p{\"a\"}},optgroup{\"b\"}}"},
    {"<select><optgroup><option>a<hr>b", "select{optgroup{option{\"a\"}},hr,\"b\"}"},
    {"<select><dd><p><b>a<hr>", "select{dd{p{b{\"a\"}}},hr}"}, // once the p has ended
    {"<select><option><span>a<option>b", "select{option{span{\"a\",option{\"b\"}}}}"},
    {"<option>a<hr>b", "option{\"a\",hr,\"b\"}"},            // outside a select an hr ends nothing
    {"<table><td>a</table>", "table{tbody{tr{td{\"a\"}}}}"}, // a cell implies its row
    {"<table><thead><td>a</table>", "table{thead{tr{td{\"a\"}}}}"},
    {"<table><col><col><tr><td>a</table>", "table{colgroup{col,col},tbody{tr{td{\"a\"}}}}"},
    {"<plaintext><p>&amp;</p>", "plaintext{\"<p>&amp;</p>\"}"},
};

// Inside svg and math, foreignObject, desc and title of svg, mi, mo, mn, ms
// and mtext of math, and annotation-xml of an HTML encoding hold HTML.
const TreeCase foreignContentCases[] = {
    {"<p><svg><foreignObject><div>x</div></foreignObject><rect/></svg>y",
     "p{svg{foreignObject{div{\"x\"}},rect},\"y\"}"},
    {"<p><svg><desc><b>x</b><p>y</desc></svg>", "p{svg{desc{b{\"x\"},p{\"y\"}}}}"},
    {"<p><svg><title><em>x</em></title></svg>", "p{svg{title{em{\"x\"}}}}"},
    {"<p><svg><foreignObject></p>x", "p{svg{foreignObject{p,\"x\"}}}"}, // the p outside is out
                                                                        // of scope
    {"<ul><li><svg><foreignObject><li>x", "ul{li{svg{foreignObject{li{\"x\"}}}}}"},
    {"<svg><foreignObject><textarea>a<b></textarea><script>c<d</script>",
     "svg{foreignObject{textarea{\"a<b>\"},script{\"c<d\"}}}"},
    {"<math><mi><b>x</b><mglyph/></mi><mo>+</mo></math>", "math{mi{b{\"x\"},mglyph},mo{\"+\"}}"},
    {"<math><annotation-xml encoding='Text/HTML'><div>x</div></annotation-xml></math>",
     "math{annotation-xml[encoding=Text/HTML]{div{\"x\"}}}"},
    {"<math><annotation-xml><div>x</div></annotation-xml></math>",
     "math{annotation-xml},div{\"x\"}"}, // of no HTML encoding
    {"<math><annotation-xml><svg><foreignObject/></svg></annotation-xml></math>",
     "math{annotation-xml{svg{foreignObject}}}"}, // svg content again: names keep capitals
    {"<math><clippath definitionurl='x'/></math>", "math{clippath[definitionURL=x]}"},
    {"<svg><font>a</font><font color=red>b</font></svg>",
     "svg{font{\"a\"}},font[color=red]{\"b\"}"},
    // "</br>" and "</p>" end svg and math, as their start tags do.
    {"<math><mrow></br>x", "math{mrow},br,\"x\""},
    {"<svg><g></p>x", "svg{g},p,\"x\""},
    {"<math><mi></br>x", "math{mi{br,\"x\"}}"},
};

TEST(HtmlReading, ForeignContentHoldingHtml) {
    expectTrees(std::begin(foreignContentCases), std::end(foreignContentCases));
}

// What a table, section or row may not hold moves to just before the
// table, and stays open there; table parts outside tables are dropped.
const TreeCase tableCases[] = {
    {"<table>x<tr>", "\"x\",table{tbody{tr}}"},
    {"<table> <tr>", "table{\" \",tbody{tr}}"}, // white space stays
    {"<table>a<!--c-->b", "\"ab\",table{<!--c-->}"},
    {"<div><table>x", "div{\"x\",table}"},
    // moved to the top of the page, at the start or after a block, its first
    // white space shows nowhere, as text read there
    {"<table> x<tr>", "\"x\",table{tbody{tr}}"},
    {"<p>a</p><table>\nb", "p{\"a\"},\"b\",table"},
    {"a<table> b", "\"a b\",table"},
    {"<table><tr><td>a</td>b<td>c", "\"b\",table{tbody{tr{td{\"a\"},td{\"c\"}}}}"},
    {"<table><b>x<tr><td>y", "b{\"x\"},table{tbody{tr{td{\"y\"}}}}"}, // a row ends b
    {"<table><tbody>x<div>y<tr>", "\"x\",div{\"y\"},table{tbody{tr}}"},
    {"<table><span>a<td>b</span>c", "span{\"a\"},table{tbody{tr{td{\"bc\"}}}}"},
    {"<p><b>x</p><table>y", "p{b{\"x\"}},b{\"y\"},table"}, // b is opened again outside
    {"<table></p>", "p,table"},
    {"<table><colgroup> <p>x", "p{\"x\"},table{colgroup{\" \"}}"},
    {"<table><select><tr>", "select,table{tbody{tr}}"},
    // what stays in a table
    {"<table><form><tr>", "table{form,tbody{tr}}"},
    {"<table><b><form>w", "b{form,\"w\"},table"}, // also in an element moved out of it
    {"<!DOCTYPE html><table><p><form>w", "<!DOCTYPE html>,p{form,\"w\"},table"}, // ending no p
    {"<table><input type=hidden><input>", "input,table{input[type=hidden]}"},
    {"<table><script>s</script><style>t</style>", "table{script{\"s\"},style{\"t\"}}"},
    // table parts end what stands inside the element that holds them
    {"<table><caption>c<td>d", "table{caption{\"c\"},tbody{tr{td{\"d\"}}}}"},
    {"<table><tr><td>a<caption>c", "table{tbody{tr{td{\"a\"}}},caption{\"c\"}}"},
    // the end tag of a caption ends it past an applet, marquee or object
    // left open in it, as a cell's does
    {"<table><caption><object></caption>x", "\"x\",table{caption{object}}"},
    {"<table><caption><marquee><p>a</caption>b<tr>",
     "\"b\",table{caption{marquee{p{\"a\"}}},tbody{tr}}"},
    {"<table><caption><table></caption>x", "table{caption{\"x\",table}}"}, // but not a table
    {"<table><col><col><tr>", "table{colgroup{col,col},tbody{tr}}"},
    {"<table><div><table>", "div,table,table"}, // a table in a table ends it
    // an a left open around the table is taken off the stack by a new one,
    // and holds what moves out of the table
    {"<a id=x>a<table><tr><a>b</a>c</a>d<td>e</table>f",
     "a[id=x]{\"a\",a{\"b\"},\"cd\",table{tbody{tr{td{\"e\"}}}}},\"f\""},
    {"<table><tr><td><table><td>x", "table{tbody{tr{td{table{tbody{tr{td{\"x\"}}}}}}}}"},
    // a misnested formatting element moved out of the table: what the moving
    // would put into the table, section or row goes before the table
    {"<div><table><b><p>x</b>y</table>", "div{b,p{b{\"x\"},\"y\"},table}"},
    {"<table><tr><b><div>x</b>y", "b,div{b{\"x\"},\"y\"},table{tbody{tr}}"},
    {"<table><b><i><p>x</b>y", "b{i},i{p{b{\"x\"},\"y\"}},table"}, // a copy goes there
    // a column group holds only col elements (and white space): other end
    // tags and text end it, and are read as the table reads them
    {"<table><col></p>", "p,table{colgroup{col}}"},
    {"<table><colgroup></br>", "br,table{colgroup}"},
    {"<table><colgroup></tr><col>", "table{colgroup,colgroup{col}}"},
    {"<table><b><colgroup> x", "b,b{\"x\"},table{colgroup{\" \"}}"},
    {"<table>x<colgroup>&#32;&#9;y", "\"xy\",table{colgroup{\" \t\"}}"}, // as references too
    // so does any other start tag, even one then dropped; template and html not
    {"<form><table><colgroup><form><col>", "form{table{colgroup,colgroup{col}}}"},
    {"<table><col><frame><col>", "table{colgroup{col},colgroup{col}}"},
    {"<table><col><template>x</template><col>", "table{colgroup{col,template{\"x\"},col}}"},
    {"<html><table><col><html a=1><col>", "html[a=1]{table{colgroup{col,col}}}"},
    // "</body>" and "</html>" are dropped in a table and its parts
    {"<table></body><col> x", "\"x\",table{colgroup{col,\" \"}}"},
    {"<table><td>x</body></html>\n", "table{tbody{tr{td{\"x\n\"}}}}"},
    // a hidden input is read as the table reads it, even inside an element
    // moved out of it: no formatting element opens again for it
    {"<table><b><tr><ol><input type=hidden>", "b,ol{input[type=hidden]},table{tbody{tr}}"},
    {"<table><b><tr><ol><input>", "b,ol{b{input}},table{tbody{tr}}"},
    // outside tables
    {"<td>a<tr>b<caption>", "\"ab\""},
    {"<template><td>a</template>", "template{td{\"a\"}}"},
    // the end tag of a template ends it, whatever is open in it
    {"<template><td>a</template>b", "template{td{\"a\"}},\"b\""},
    {"<template><svg><desc>a</template>b", "template{svg{desc{\"a\"}}},\"b\""},
    // before it holds an element of the body, its end tags are dropped
    {"<template></p></br>x<meta></sarcasm></template>", "template{\"x\",meta}"},
    {"<template><span></span></p></template>", "template{span,p}"},
    // once it holds an element of the body, table parts are dropped there
    {"<template><div><td>x</template>", "template{div{\"x\"}}"},
    {"<template><meta><tr><td>x</template>", "template{meta,tr{td{\"x\"}}}"},
    // what a table part in a template may not hold goes after its last child
    {"<template><tr>x<div>y</div></template>", "template{tr,\"x\",div{\"y\"}}"},
    {"<table><template><tr>x</template></table>", "table{template{tr,\"x\"}}"},
};

TEST(HtmlReading, Tables) {
    expectTrees(std::begin(tableCases), std::end(tableCases));
}

TEST(HtmlReading, Documents) {
    expectTrees(std::begin(documentCases), std::end(documentCases));
}

TEST(HtmlReading, ElementReadsOneElementAndTellsWhereItEnds) {
    struct ElementCase {
        const char* text;
        const char* expected;
        int end; // where reading stopped; -1: the end of text
    };
    const ElementCase cases[] = {
        {"x<!--c--></b><LI>a<li>b", "li{\"a\"}", 18}, // stops before the next li
        {"<div>a<p>b</div>c", "div{\"a\",p{\"b\"}}", 16},
        {"<br>x", "br", 4},
        {"<p>a<div>", "p{\"a\"}", 4},
        {"<p>a", "p{\"a\"}", -1},
        {"<script>x</script>y", "script{\"x\"}", 18},
        // A position after a CR LF points into the text as given.
        {"\r\n<p>a\r\nb\r\n<div>", "p{\"a\nb\n\"}", 11},
    };
    for (const ElementCase& c : cases) {
        XmlNode node;
        node.name = "old";
        node.value = "old";
        ParseOptions options;
        options.html = true;
        const char* end = node.parseElement(c.text, options);
        EXPECT_EQ(outline(node), c.expected) << c.text;
        EXPECT_EQ(end, c.end < 0 ? c.text + std::strlen(c.text) : c.text + c.end) << c.text;
    }
    XmlNode node;
    ParseOptions options;
    options.html = true;
    EXPECT_EQ(node.parseElement("text </p> <!--only-->", options), nullptr);
}

TEST(HtmlReading, ParentsAndDocumentAreSet) {
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    document.parseDocument("<!DOCTYPE html><div a=1>x<p>y</p>z</div>", &options);
    ASSERT_EQ(document.children.size(), 2u);
    const XmlNode& div = *document.children[1];
    EXPECT_EQ(div.parent, &document);
    EXPECT_EQ(div.document, &document);
    EXPECT_EQ(div.attributes[0]->parent, &div);
    for (const XmlNode* child : div.children) {
        EXPECT_EQ(child->parent, &div);
        EXPECT_EQ(child->document, &document);
    }
    EXPECT_EQ(div.children[1]->kind, NodeKind::Text);
    EXPECT_EQ(div.children[1]->name, "#TEXT");
}

TEST(HtmlReading, MovedAndCopiedNodesAreLinked) {
    const char* text = "<b><i class=x><u><div>x</b>y</i>z</u><p><a>1<div>2</a>3";
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    document.parseDocument(text, &options);
    expectLinks(document, &document);
    XmlNode node;
    node.parseElement(text, options);
    expectLinks(node, nullptr);
}

TEST(HtmlReading, DecodingCanBeTurnedOff) {
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    options.decodeEntities = false;
    document.parseDocument("<p a='&amp;'>&lt;</p>", &options);
    EXPECT_EQ(outline(*document.children[0]), "p[a=&amp;]{\"&lt;\"}");
}

TEST(HtmlReading, DeepNestingIsReadWithoutRecursion) {
    const int depth = 200000;
    const std::string text = testing::repeat("<div>", depth) + "x";
    XmlDocument document;
    ParseOptions options;
    options.html = true;
    document.parseDocument(text.c_str(), &options);
    const XmlNode* node = &document;
    int levels = 0;
    while (!node->children.empty()) {
        node = node->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->value, "x");
}

// ---------------------------------------------------------------------------
// HTML output

struct OutputCase {
    const char* text;     // read as an HTML document
    const char* oneLine;  // written on one line
    const char* indented; // written laid out, "|" standing for a line break
};

const OutputCase outputCases[] = {
    {"<p>a<br>b<img src=x></p>", "<p>a<br>b<img src=\"x\" ></p>",
     "||<p>a<br>b<img src=\"x\" ></p>"}, // a void element has no end tag
    {"<div><p></p><div></div></div>", "<div><p></p><div></div></div>",
     "||<div>|  <p></p>|  <div></div>|</div>"}, // never <p/>, which stays open
    // A line break beside an element of a line of words would read as a
    // space between words: their parent, and a page that holds them or
    // text, is written as it stands.
    {"<div><p></p><span></span></div>", "<div><p></p><span></span></div>",
     "||<div><p></p><span></span></div>"},
    {"<dl><dt><span><a>x</a></span></dl>", "<dl><dt><span><a>x</a></span></dt></dl>",
     "||<dl>|  <dt><span><a>x</a></span></dt>|</dl>"},
    {"a<b>x</b>c<div>d</div>", "a<b>x</b>c<div>d</div>", "a<b>x</b>c<div>d</div>"},
    {"<div><p>a</p><script></script><hr></div>", "<div><p>a</p><script></script><hr></div>",
     "||<div>|  <p>a</p>|  <script></script>|  <hr>|</div>"}, // what never shows is no word
    {"<script>if (a<b && c) x='&amp;'</script>", "<script>if (a<b && c) x='&amp;'</script>",
     "||<script>if (a<b && c) x='&amp;'</script>"}, // raw text as it stands
    // ... with an end tag that "<!--" and "<script" make text
    {"<script><!--<script></script>x--></script>", "<script><!--<script></script>x--></script>",
     "||<script><!--<script></script>x--></script>"},
    {"<title>a&lt;b &amp; c</title>", "<title>a&lt;b &amp; c</title>",
     "||<title>a&lt;b &amp; c</title>"},
    {"<a title='x\"y' href=\"?a=1&amp;b=2\">t</a>",
     "<a title=\"x&quot;y\" href=\"?a=1&amp;b=2\" >t</a>",
     "<a title=\"x&quot;y\" href=\"?a=1&amp;b=2\" >t</a>"},
    {"<ul><li>a<li>b <i>c</i> d</ul>", "<ul><li>a</li><li>b <i>c</i> d</li></ul>",
     "||<ul>|  <li>a</li>|  <li>b <i>c</i> d</li>|</ul>"}, // no line breaks where text is
    {"<div><p>x<b>y</b></p></div>", "<div><p>x<b>y</b></p></div>",
     "||<div>|  <p>x<b>y</b></p>|</div>"}, // nor before the children of a value
    {"<pre>\n\n x\n <b>y</b></pre>", "<pre>\n\n x\n <b>y</b></pre>",
     "||<pre>\n\n x\n <b>y</b></pre>"}, // the first line break is doubled
    {"<textarea>\n\nx</textarea>", "<textarea>\n\nx</textarea>", "<textarea>\n\nx</textarea>"},
    // In svg and math a void element's name is that of an element like any
    // other, which only "/>" ends.
    {"<div><svg><link/><g><source/>x</g></svg></div>",
     "<div><svg><link/><g><source/>x</g></svg></div>",
     "||<div><svg><link/><g><source/>x</g></svg></div>"},
    {"<svg><link/></svg>", "<svg><link/></svg>", "<svg><link/></svg>"},
    // basefont and bgsound never show: white space after them at the top of
    // the page shows nowhere, as after the other elements of the head
    {"<bgsound><frame>\n<basefont> <d>", "<bgsound><basefont><d></d>",
     "<bgsound><basefont><d></d>"},
    // There script, style and the like hold markup, and no first line break
    // is dropped; inside foreignObject, mi and the like they are HTML again.
    {"<svg><script><![CDATA[a<b&c]]></script><style>\n&lt;</style></svg>",
     "<svg><script>a&lt;b&amp;c</script><style>\n&lt;</style></svg>",
     "<svg><script>a&lt;b&amp;c</script><style>\n&lt;</style></svg>"},
    {"<math><textarea>\nx</textarea><plaintext>y</plaintext></math>",
     "<math><textarea>\nx</textarea><plaintext>y</plaintext></math>",
     "<math><textarea>\nx</textarea><plaintext>y</plaintext></math>"},
    {"<svg><foreignObject><script>a<b</script></foreignObject></svg>",
     "<svg><foreignObject><script>a<b</script></foreignObject></svg>",
     "<svg><foreignObject><script>a<b</script></foreignObject></svg>"},
    {"<math><mi><textarea>\n\nx</textarea></mi></math>",
     "<math><mi><textarea>\n\nx</textarea></mi></math>",
     "<math><mi><textarea>\n\nx</textarea></mi></math>"},
    // An svg read inside math is of math, and math inside svg of svg: their
    // mo and title hold HTML.
    {"<math><svg><mo><style>a>b</style></mo></svg></math>",
     "<math><svg><mo><style>a>b</style></mo></svg></math>",
     "<math><svg><mo><style>a>b</style></mo></svg></math>"},
    {"<svg><math><title><plaintext>a", "<svg><math><title><plaintext>a",
     "<svg><math><title><plaintext>a"},
    {"<math><annotation-xml><svg><style>&lt;</style></svg></annotation-xml></math>",
     "<math><annotation-xml><svg><style>&lt;</style></svg></annotation-xml></math>",
     "<math><annotation-xml><svg><style>&lt;</style></svg></annotation-xml></math>"},
    // The text of plaintext runs to the end: no end tag follows it, nor the
    // line break that would stand before one.
    {"<div><plaintext>a</p>", "<div><plaintext>a</p>", "||<div>|  <plaintext>a</p>"},
    {"<p><plaintext>", "<p></p><plaintext>", "||<p></p>|<plaintext>"},
    // A CR would read back as a line break.
    {"<p title='a&#13;b'>a&#13;b</p>", "<p title=\"a&#13;b\" >a&#13;b</p>",
     "||<p title=\"a&#13;b\" >a&#13;b</p>"},
    // The indentation of html reads back as nothing, and that of the head
    // and body as their text, so laid out again the page stays as it is.
    {"<html><head><title>t</title></head><body><div>x</div></body></html>",
     "<html><head><title>t</title></head><body><div>x</div></body></html>",
     "||<html>|  <head>|    <title>t</title>|  </head>|  <body>|    <div>x</div>|  "
     "</body>|</html>"},
    // A noscript of the body holding more than one of the head would is
    // written after "</head>" where it would otherwise read as of the head.
    {"<title>t</title></head><noscript><p>x</p></noscript>",
     "<title>t</title></head><noscript><p>x</p></noscript>",
     "<title>t</title></head><noscript><p>x</p></noscript>"},
    {"<html></head><noscript>x</noscript>", "<html></head><noscript>x</noscript></html>",
     "||<html></head><noscript>x</noscript></html>"},
    {"</head><noscript><link></noscript>", "<noscript><link></noscript>",
     "<noscript><link></noscript>"},
    // Of four formatting elements alike, browsers forget the first as they
    // read the fourth: its end tag would end another of its name instead,
    // and is left out where the end tag of its parent ends it too.
    {"<b id=1><div><b><b><b><b>x", "<b id=\"1\" ><div><b><b><b><b>x</b></b></b></div></b>",
     "<b id=\"1\" ><div><b><b><b><b>x</b></b></b></div></b>"},
    {"<b id=1><b><b><b><b>x", "<b id=\"1\" ><b><b><b><b>x</b></b></b></b>",
     "<b id=\"1\" ><b><b><b><b>x</b></b></b></b>"},
    // Where a marker stands between them, they are not alike to the list.
    {"<b id=1><div><b><b><b><object><b>x",
     "<b id=\"1\" ><div><b><b><b><object><b>x</b></object></b></b></b></div></b>",
     "<b id=\"1\" ><div><b><b><b><object><b>x</b></object></b></b></b></div></b>"},
};

TEST(HtmlOutput, WritesWhatBrowsersReadBack) {
    for (const OutputCase& c : outputCases) {
        XmlDocument document;
        ParseOptions options;
        options.html = true;
        document.parseDocument(c.text, &options);
        PrintOptions print;
        print.html = true;
        print.lineBreak = "|";
        print.indent = "  ";
        EXPECT_EQ(document.toText(print), c.indented) << c.text;
        print.newline = false;
        const std::string written = document.toText(print);
        EXPECT_EQ(written, c.oneLine) << c.text;
        // Read back, the output gives the same tree.
        XmlDocument again;
        again.parseDocument(written.c_str(), &options);
        EXPECT_EQ(again.toText(print), written) << c.text;
        // So does the laid-out output, which is written as it was (but for
        // the line breaks before the first node, which are no text).
        print.newline = true;
        print.lineBreak = "\n";
        const std::string laidOut = document.toText(print);
        XmlDocument laidOutAgain;
        laidOutAgain.parseDocument(laidOut.c_str(), &options);
        const auto trimmed = [](const std::string& text) {
            return text.substr(std::min(text.find_first_not_of('\n'), text.size()));
        };
        EXPECT_EQ(trimmed(laidOutAgain.toText(print)), trimmed(laidOut)) << c.text;
    }
}

// Reads page as HTML into document.
void readPage(XmlDocument& document, const std::string& page) {
    ParseOptions options;
    options.html = true;
    document.parseDocument(page.c_str(), &options);
}

// The options of HTML output on one line.
PrintOptions htmlOnOneLine() {
    PrintOptions print;
    print.html = true;
    print.newline = false;
    return print;
}

// Deep inside an element of svg or math that holds HTML, raw text and a
// first line break are still those of HTML, however many elements stand
// between them, and an svg there holds markup again.
TEST(HtmlOutput, HtmlDeepInsideSvgAndMath) {
    struct Case {
        const char* around;
        const char* inner; // as the page has it, and as it is written
    };
    const Case cases[] = {
        {"<svg><foreignObject>", "<script>a<b</script>"},
        {"<math><mi>", "<textarea>\n\nx</textarea>"},
        {"<svg><desc>", "<pre>\n\ny</pre>"},
        {"<svg><foreignObject>", "<svg><style>a&lt;b</style></svg>"}, // svg again
    };
    for (const Case& c : cases) {
        XmlDocument document;
        readPage(document, std::string(c.around) + testing::repeat("<div>", 300) + c.inner);
        PrintOptions print = htmlOnOneLine();
        print.lineBreak = "\n";
        const std::string written = document.toText(print);
        EXPECT_NE(written.find(c.inner), std::string::npos) << c.around;
        XmlDocument again;
        readPage(again, written);
        EXPECT_EQ(again.toText(print), written) << c.around;
    }
}

// HTML reads every CR LF as LF: with CR LF line breaks, each LF of the page
// goes out as one, so that the output has one kind of line end and reads
// back as it was written.
TEST(HtmlOutput, CrLfLineBreaksThroughout) {
    const char* page = "<div><p>a\nb</p><pre>\nc\n</pre><script>d\ne</script>"
                       "<p title='f\ng'>h</p><!--i\nj--></div>";
    ParseOptions options;
    options.html = true;
    XmlDocument document;
    document.parseDocument(page, &options);
    PrintOptions print;
    print.html = true;
    print.lineBreak = "\r\n";
    const std::string written = document.toText(print);
    for (std::size_t at = written.find('\n'); at != std::string::npos;
         at = written.find('\n', at + 1))
        EXPECT_EQ(written[at - 1], '\r') << at;
    XmlDocument again;
    again.parseDocument(written.c_str(), &options);
    EXPECT_EQ(again.toText(print), written);
}

// Collects what an XmlStreamWriter writes.
class StringWriter : public XmlWriter {
public:
    std::string text;
    void write(const char* data, std::size_t size) override { text.append(data, size); }
};

// Writes node with out as a caller that holds the tree would stream it:
// each element with children opened, its children given one by one, the
// others written whole.
void streamNodeByNode(XmlStreamWriter& out, const XmlNode& node) {
    if (node.children.empty()) {
        out.writeNode(node);
        return;
    }
    const bool holdsText = std::any_of(node.children.begin(), node.children.end(),
                                       [](const XmlNode* c) { return c->kind == NodeKind::Text; });
    out.openElement(node, holdsText);
    for (const XmlNode* child : node.children)
        streamNodeByNode(out, *child);
    out.closeElement();
}

TEST(HtmlOutput, StreamedNodeByNodeAsWrittenWhole) {
    // Void elements end with "/>" below svg and math, however deep the
    // elements opened above them, and with ">" elsewhere, as writeTo ends
    // them.
    const std::string deep = testing::repeat("<g><input/>", 2000);
    const std::string pages[] = {
        "<div><input><svg><g><input/><g><wbr/></g></g></svg><p><input></p></div>"
        "<math><mi><source/></mi></math><input>",
        "<div><svg>" + deep + "</svg>" + testing::repeat("<div><input>", 2000),
        // The end tag of the first of four formatting elements alike is left
        // out where its parent's ends it, and only there.
        "<b id=1><div><b><b><b><b>x</div><b><b><b><b>y",
        "<b id=1><p><b><b><b><b>x</b></b></b></b>y</p>",
    };
    for (const std::string& page : pages) {
        XmlDocument document;
        readPage(document, page);
        PrintOptions print = htmlOnOneLine();
        StringWriter streamed;
        {
            XmlStreamWriter out(streamed, print);
            streamNodeByNode(out, document);
        }
        EXPECT_EQ(streamed.text, document.toText(print)) << page.substr(0, 80);
    }
}

TEST(HtmlOutput, NamesOfAnyCase) {
    XmlNode br;
    br.name = "BR";
    PrintOptions print;
    print.html = true;
    print.newline = false;
    EXPECT_EQ(br.toText(print), "<BR>");
    XmlNode empty;
    empty.name = "Div";
    EXPECT_EQ(empty.toText(print), "<Div></Div>");
}

} // namespace
} // namespace tovelin
