// The HTML reading: its character references and its tree rules.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "html_entities.h"
#include "test_support.h"

namespace tovelin {
namespace {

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

} // namespace
} // namespace tovelin
