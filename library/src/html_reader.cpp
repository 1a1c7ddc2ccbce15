#include "html_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "always_inline.h"
#include "char_class.h"
#include "html_entities.h"
#include "html_name_table.h"
#include "node_pool.h"

namespace tovelin {
namespace html {

namespace {

// ---------------------------------------------------------------------------
// Elements with rules of their own

// The elements that some rule names by itself.
enum class Tag : std::uint8_t {
    Other,
    A,
    Body,
    Br,
    Button,
    Dd,
    Dt,
    Form,
    Head,
    Heading,
    Hr,
    Html,
    Image,
    Input, // input and keygen
    Li,
    Listing,
    Math,
    Nobr,
    Noscript,
    Optgroup,
    Option,
    P,
    Plaintext,
    Pre,
    Rb,
    Rp,
    Rt,
    Rtc,
    Ruby,
    Select,
    Svg,
    Template,
    Textarea,
    Frame,
    Frameset,
    // Tables and their parts, last: see isTableTag.
    Table,
    Caption,
    Col,
    Colgroup,
    TableSection, // tbody, thead, tfoot
    Td,
    Th,
    Tr,
};

enum Flag : std::uint16_t {
    Void = 1,             // no content and no end tag
    RawText = 2,          // content runs to the end tag, stored as it stands
    EscapableRawText = 4, // the same, with references decoded
    Special = 8,          // an end tag of another element stops at it
    ClosesP = 16,         // its start tag ends an open p
    ScopeBoundary = 32,   // searches for an open element in scope stop at it
    TableScopeBoundary = 64,
    ListScopeBoundary = 128,
    ButtonScopeBoundary = 256,
    ImpliedEnd = 512,         // ended by the end tags of the elements around it
    BreaksForeign = 1024,     // its start tag ends open svg and math content
    Formatting = 2048,        // its end tag closes what is open inside it
    PassedByListItems = 4096, // special, but a new li, dd or dt looks past it
    Marker = 8192,            // formatting elements open outside it are not opened again inside
    Reconstructs = 16384,     // special, but opens again the formatting elements left open
    OfHead = 32768,           // its start tag before the body does not begin the body
};

struct TagInfo {
    const char* name;
    Tag tag;
    std::uint16_t flags;
};

constexpr std::uint16_t specialScope = Special | ScopeBoundary;
constexpr std::uint16_t block = Special | ClosesP;
constexpr std::uint16_t voidSpecial = Void | Special;

// Sorted by name. Elements not listed have no rule of their own.
constexpr TagInfo tagInfos[] = {
    {"a", Tag::A, Formatting},
    {"address", Tag::Other, block | PassedByListItems},
    {"applet", Tag::Other, specialScope | Marker | Reconstructs},
    {"area", Tag::Other, voidSpecial | Reconstructs},
    {"article", Tag::Other, block},
    {"aside", Tag::Other, block},
    {"b", Tag::Other, Formatting | BreaksForeign},
    {"base", Tag::Other, voidSpecial | OfHead},
    {"basefont", Tag::Other, voidSpecial | OfHead},
    {"bgsound", Tag::Other, voidSpecial | OfHead},
    {"big", Tag::Other, Formatting | BreaksForeign},
    {"blockquote", Tag::Other, block | BreaksForeign},
    {"body", Tag::Body, Special | BreaksForeign},
    {"br", Tag::Br, voidSpecial | Reconstructs | BreaksForeign},
    {"button", Tag::Button, Special | ButtonScopeBoundary | Reconstructs},
    {"caption", Tag::Caption, specialScope | Marker},
    {"center", Tag::Other, block | BreaksForeign},
    {"code", Tag::Other, Formatting | BreaksForeign},
    {"col", Tag::Col, voidSpecial},
    {"colgroup", Tag::Colgroup, Special},
    {"dd", Tag::Dd, Special | ClosesP | ImpliedEnd | BreaksForeign},
    {"details", Tag::Other, block},
    {"dialog", Tag::Other, ClosesP},
    {"dir", Tag::Other, block},
    {"div", Tag::Other, block | PassedByListItems | BreaksForeign},
    {"dl", Tag::Other, block | BreaksForeign},
    {"dt", Tag::Dt, Special | ClosesP | ImpliedEnd | BreaksForeign},
    {"em", Tag::Other, Formatting | BreaksForeign},
    {"embed", Tag::Other, voidSpecial | Reconstructs | BreaksForeign},
    {"fieldset", Tag::Other, block},
    {"figcaption", Tag::Other, block},
    {"figure", Tag::Other, block},
    {"font", Tag::Other, Formatting},
    {"footer", Tag::Other, block},
    {"form", Tag::Form, block},
    {"frame", Tag::Frame, voidSpecial},
    {"frameset", Tag::Frameset, Special},
    {"h1", Tag::Heading, block | BreaksForeign},
    {"h2", Tag::Heading, block | BreaksForeign},
    {"h3", Tag::Heading, block | BreaksForeign},
    {"h4", Tag::Heading, block | BreaksForeign},
    {"h5", Tag::Heading, block | BreaksForeign},
    {"h6", Tag::Heading, block | BreaksForeign},
    {"head", Tag::Head, Special | BreaksForeign | OfHead},
    {"header", Tag::Other, block},
    {"hgroup", Tag::Other, block},
    {"hr", Tag::Hr, voidSpecial | ClosesP | BreaksForeign},
    {"html", Tag::Html, specialScope | TableScopeBoundary | OfHead},
    {"i", Tag::Other, Formatting | BreaksForeign},
    {"iframe", Tag::Other, Special | RawText},
    {"image", Tag::Image, 0},
    {"img", Tag::Other, voidSpecial | Reconstructs | BreaksForeign},
    {"input", Tag::Input, voidSpecial | Reconstructs},
    {"isindex", Tag::Other, voidSpecial},
    {"keygen", Tag::Input, voidSpecial | Reconstructs},
    {"li", Tag::Li, Special | ClosesP | ImpliedEnd | BreaksForeign},
    {"link", Tag::Other, voidSpecial | OfHead},
    {"listing", Tag::Listing, block | BreaksForeign},
    {"main", Tag::Other, block},
    {"marquee", Tag::Other, specialScope | Marker | Reconstructs},
    {"math", Tag::Math, 0},
    {"menu", Tag::Other, block | BreaksForeign},
    {"meta", Tag::Other, voidSpecial | BreaksForeign | OfHead},
    {"nav", Tag::Other, block},
    {"nobr", Tag::Nobr, Formatting | BreaksForeign},
    {"noembed", Tag::Other, Special | RawText},
    {"noframes", Tag::Other, Special | RawText | OfHead},
    {"noscript", Tag::Noscript, Special | Reconstructs | OfHead},
    {"object", Tag::Other, specialScope | Marker | Reconstructs},
    {"ol", Tag::Other, block | ListScopeBoundary | BreaksForeign},
    {"optgroup", Tag::Optgroup, ImpliedEnd},
    {"option", Tag::Option, ImpliedEnd},
    {"p", Tag::P, block | ImpliedEnd | PassedByListItems | BreaksForeign},
    {"param", Tag::Other, voidSpecial},
    {"plaintext", Tag::Plaintext, block},
    {"pre", Tag::Pre, block | BreaksForeign},
    {"rb", Tag::Rb, ImpliedEnd},
    {"rp", Tag::Rp, ImpliedEnd},
    {"rt", Tag::Rt, ImpliedEnd},
    {"rtc", Tag::Rtc, ImpliedEnd},
    {"ruby", Tag::Ruby, BreaksForeign},
    {"s", Tag::Other, Formatting | BreaksForeign},
    {"script", Tag::Other, Special | RawText | OfHead},
    {"search", Tag::Other, block},
    {"section", Tag::Other, block},
    {"select", Tag::Select, Special | Reconstructs},
    {"small", Tag::Other, Formatting | BreaksForeign},
    {"source", Tag::Other, voidSpecial},
    {"span", Tag::Other, BreaksForeign},
    {"strike", Tag::Other, Formatting | BreaksForeign},
    {"strong", Tag::Other, Formatting | BreaksForeign},
    {"style", Tag::Other, Special | RawText | OfHead},
    {"sub", Tag::Other, BreaksForeign},
    {"summary", Tag::Other, block},
    {"sup", Tag::Other, BreaksForeign},
    {"svg", Tag::Svg, 0},
    {"table", Tag::Table, specialScope | TableScopeBoundary | BreaksForeign},
    {"tbody", Tag::TableSection, Special},
    {"td", Tag::Td, specialScope | Marker},
    {"template", Tag::Template, specialScope | Marker | TableScopeBoundary | OfHead},
    {"textarea", Tag::Textarea, Special | EscapableRawText},
    {"tfoot", Tag::TableSection, Special},
    {"th", Tag::Th, specialScope | Marker},
    {"thead", Tag::TableSection, Special},
    {"title", Tag::Other, Special | EscapableRawText | OfHead},
    {"tr", Tag::Tr, Special},
    {"track", Tag::Other, voidSpecial},
    {"tt", Tag::Other, Formatting | BreaksForeign},
    {"u", Tag::Other, Formatting | BreaksForeign},
    {"ul", Tag::Other, block | ListScopeBoundary | BreaksForeign},
    {"var", Tag::Other, BreaksForeign},
    {"wbr", Tag::Other, voidSpecial | Reconstructs},
    {"xmp", Tag::Other, Special | ClosesP | RawText | Reconstructs},
};

constexpr TagInfo otherTag = {"", Tag::Other, 0};

// Where a row stands in tagInfos; -1 for a row made elsewhere, such as
// otherTag. Those have an empty name, which no row of the table has.
std::ptrdiff_t tableSlot(const TagInfo& row) {
    return row.name[0] ? &row - tagInfos : -1;
}

// The rows of tagInfos by their names.
inline constexpr NameTable<TagInfo, std::size(tagInfos), 512> tagTable(tagInfos);
constexpr std::size_t longestTagName = 10;

// The row of an element name (lower case); otherTag for names with no rule.
const TagInfo& lookUpTag(std::string_view name) {
    if (name.size() > longestTagName)
        return otherTag;
    const TagInfo* row = tagTable.find(name);
    return row ? *row : otherTag;
}

// Elements around which white space shows nowhere: those that browsers lay
// out as blocks (or table parts, list items, line breaks), and those that
// never show.
struct BlockName {
    const char* name;
};

constexpr BlockName blockNames[] = {
    {"address"},   {"area"},       {"article"},  {"aside"},  {"base"},     {"basefont"},
    {"bgsound"},   {"blockquote"}, {"body"},     {"br"},     {"caption"},  {"center"},
    {"col"},       {"colgroup"},   {"datalist"}, {"dd"},     {"details"},  {"dialog"},
    {"dir"},       {"div"},        {"dl"},       {"dt"},     {"fieldset"}, {"figcaption"},
    {"figure"},    {"footer"},     {"form"},     {"frame"},  {"frameset"}, {"h1"},
    {"h2"},        {"h3"},         {"h4"},       {"h5"},     {"h6"},       {"head"},
    {"header"},    {"hgroup"},     {"hr"},       {"html"},   {"legend"},   {"li"},
    {"link"},      {"listing"},    {"main"},     {"menu"},   {"meta"},     {"nav"},
    {"noframes"},  {"ol"},         {"optgroup"}, {"option"}, {"p"},        {"param"},
    {"plaintext"}, {"pre"},        {"script"},   {"search"}, {"section"},  {"source"},
    {"style"},     {"summary"},    {"table"},    {"tbody"},  {"td"},       {"template"},
    {"tfoot"},     {"th"},         {"thead"},    {"title"},  {"tr"},       {"track"},
    {"ul"},        {"xmp"}};

inline constexpr NameTable<BlockName, std::size(blockNames), 256> blockTable(blockNames);

bool isBlock(std::string_view name) {
    char lowered[longestTagName];
    if (name.size() > longestTagName)
        return false; // longer than any block's name
    for (std::size_t i = 0; i < name.size(); ++i)
        lowered[i] = chars::fold(name[i]);
    return blockTable.find(std::string_view(lowered, name.size())) != nullptr;
}

// ---------------------------------------------------------------------------
// Characters

constexpr bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(const char* begin, const char* end) {
    return std::all_of(begin, end, isTagSpace);
}

// Whether the text at p begins with the lower-case word, in any case.
bool startsWithNoCase(const char* p, std::string_view word) {
    for (char c : word) {
        if (chars::fold(*p) != c)
            return false;
        ++p;
    }
    return true;
}

void appendLowered(std::string& target, const char* begin, const char* end);

// The classes of characters in tags, as one table of bit flags.
enum CharClass : std::uint8_t {
    TagSpace = 1,
    EndsTagName = 2,       // white space, '/', '>' and the end of text
    EndsAttributeName = 4, // the same and '='
    EndsUnquotedValue = 8, // white space, '>' and the end of text
    Capital = 16,          // A to Z
    OpensMarkup = 32,      // after '<', begins markup: a letter, '/', '!' or '?'
};

constexpr std::array<std::uint8_t, 256> makeCharClasses() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<char>(i);
        const bool space = isTagSpace(c);
        const bool endsName = space || c == '/' || c == '>' || c == '\0';
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            (space ? TagSpace : 0) | (endsName ? EndsTagName : 0) |
            (endsName || c == '=' ? EndsAttributeName : 0) |
            (space || c == '>' || c == '\0' ? EndsUnquotedValue : 0) |
            (c >= 'A' && c <= 'Z' ? Capital : 0) |
            (isAsciiLetter(c) || c == '/' || c == '!' || c == '?' ? OpensMarkup : 0));
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> charClasses = makeCharClasses();

inline bool hasClass(char c, CharClass flag) {
    return (charClasses[static_cast<unsigned char>(c)] & flag) != 0;
}

// The first character at or after p of class stop; sets capitals when a
// capital letter stands before it.
inline const char* scanTo(const char* p, CharClass stop, bool& capitals) {
    std::uint8_t seen = 0;
    for (;;) {
        const std::uint8_t c = charClasses[static_cast<unsigned char>(*p)];
        if (c & stop)
            break;
        seen |= c;
        ++p;
    }
    capitals = (seen & Capital) != 0;
    return p;
}

// Appends [begin, end) to target, lower-cased when it holds capitals.
void appendName(std::string& target, const char* begin, const char* end, bool capitals) {
    if (!capitals) {
        target.append(begin, static_cast<std::size_t>(end - begin));
        return;
    }
    appendLowered(target, begin, end);
}

// Appends [begin, end) to target lower-cased.
void appendLowered(std::string& target, const char* begin, const char* end) {
    const std::size_t from = target.size();
    target.append(begin, static_cast<std::size_t>(end - begin));
    for (std::size_t i = from; i < target.size(); ++i)
        target[i] = chars::fold(target[i]);
}

// Whether the '<' at p begins markup: a tag, an end tag, a comment or a
// declaration. Any other '<' is text.
bool beginsMarkup(const char* p) {
    return hasClass(p[1], OpensMarkup);
}

// The first '<' at or after p that begins markup; null when none does.
const char* findMarkup(const char* p) {
    for (;;) {
        p = std::strchr(p, '<');
        if (!p || beginsMarkup(p))
            return p;
        ++p;
    }
}

const char* endOf(const char* p) {
    return p + std::strlen(p);
}

// ---------------------------------------------------------------------------
// Names in svg and math

// The names of svg elements and attributes that hold capitals, sorted by
// their lower-case form. In svg content a name read in any case is stored
// as written here, as browsers store it (in math, only definitionURL).
constexpr const char* foreignElementNames[] = {
    "altGlyph",
    "altGlyphDef",
    "altGlyphItem",
    "animateColor",
    "animateMotion",
    "animateTransform",
    "clipPath",
    "feBlend",
    "feColorMatrix",
    "feComponentTransfer",
    "feComposite",
    "feConvolveMatrix",
    "feDiffuseLighting",
    "feDisplacementMap",
    "feDistantLight",
    "feDropShadow",
    "feFlood",
    "feFuncA",
    "feFuncB",
    "feFuncG",
    "feFuncR",
    "feGaussianBlur",
    "feImage",
    "feMerge",
    "feMergeNode",
    "feMorphology",
    "feOffset",
    "fePointLight",
    "feSpecularLighting",
    "feSpotLight",
    "feTile",
    "feTurbulence",
    "foreignObject",
    "glyphRef",
    "linearGradient",
    "radialGradient",
    "textPath",
};

constexpr const char* foreignAttributeNames[] = {
    "attributeName",
    "attributeType",
    "baseFrequency",
    "baseProfile",
    "calcMode",
    "clipPathUnits",
    "diffuseConstant",
    "edgeMode",
    "filterUnits",
    "glyphRef",
    "gradientTransform",
    "gradientUnits",
    "kernelMatrix",
    "kernelUnitLength",
    "keyPoints",
    "keySplines",
    "keyTimes",
    "lengthAdjust",
    "limitingConeAngle",
    "markerHeight",
    "markerUnits",
    "markerWidth",
    "maskContentUnits",
    "maskUnits",
    "numOctaves",
    "pathLength",
    "patternContentUnits",
    "patternTransform",
    "patternUnits",
    "pointsAtX",
    "pointsAtY",
    "pointsAtZ",
    "preserveAlpha",
    "preserveAspectRatio",
    "primitiveUnits",
    "refX",
    "refY",
    "repeatCount",
    "repeatDur",
    "requiredExtensions",
    "requiredFeatures",
    "specularConstant",
    "specularExponent",
    "spreadMethod",
    "startOffset",
    "stdDeviation",
    "stitchTiles",
    "surfaceScale",
    "systemLanguage",
    "tableValues",
    "targetX",
    "targetY",
    "textLength",
    "viewBox",
    "viewTarget",
    "xChannelSelector",
    "yChannelSelector",
    "zoomAndPan",
};

// Compares n, folded to lower case, with wanted, byte by byte as unsigned
// characters like std::string does; negative, 0 or positive.
int compareFolded(const char* n, const std::string& wanted) {
    for (std::size_t i = 0;; ++i, ++n) {
        if (i == wanted.size())
            return *n ? 1 : 0;
        if (!*n)
            return -1;
        const auto a = static_cast<unsigned char>(chars::fold(*n));
        const auto b = static_cast<unsigned char>(wanted[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
}

template <std::size_t N> void restoreCapitals(std::string& name, const char* const (&names)[N]) {
    const char* const* found = std::lower_bound(
        std::begin(names), std::end(names), name,
        [](const char* n, const std::string& wanted) { return compareFolded(n, wanted) < 0; });
    if (found != std::end(names) && compareFolded(*found, name) == 0)
        name = *found;
}

// Where an element stands: in HTML, or in the content of svg or math, whose
// elements follow rules of their own.
enum class Space : std::uint8_t { Html, Svg, Math };

void restoreForeignCapitals(XmlNode& node, Space space) {
    if (space == Space::Svg) {
        restoreCapitals(node.name, foreignElementNames);
        for (XmlAttribute* attribute : node.attributes)
            restoreCapitals(attribute->name, foreignAttributeNames);
        return;
    }
    for (XmlAttribute* attribute : node.attributes) {
        if (attribute->name == "definitionurl")
            attribute->name = "definitionURL";
    }
}

// The foreign elements inside which start tags and text are read by the
// rules of HTML again (mi and its kind: all start tags but mglyph and
// malignmark).
enum class HtmlInside : std::uint8_t { No, Yes, ExceptGlyphs };

// Whether text is the lower-case word, in any case.
bool equalsNoCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && startsWithNoCase(text.data(), word);
}

HtmlInside htmlInside(const XmlNode& node, Space space) {
    const std::string& name = node.name;
    if (space == Space::Svg)
        return name == "foreignObject" || name == "desc" || name == "title" ? HtmlInside::Yes
                                                                            : HtmlInside::No;
    if (space != Space::Math)
        return HtmlInside::No;
    if (name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext")
        return HtmlInside::ExceptGlyphs;
    if (name != "annotation-xml")
        return HtmlInside::No;
    const XmlAttribute* encoding = node.attributeNamed("encoding");
    return encoding && (equalsNoCase(encoding->value, "text/html") ||
                        equalsNoCase(encoding->value, "application/xhtml+xml"))
               ? HtmlInside::Yes
               : HtmlInside::No;
}

// Whether a foreign element bounds the searches for open elements in scope,
// as the ones that hold HTML do (and annotation-xml of any encoding).
bool boundsScope(const XmlNode& node, Space space) {
    return htmlInside(node, space) != HtmlInside::No ||
           (space == Space::Math && node.name == "annotation-xml");
}

// ---------------------------------------------------------------------------
// Tags

// A start tag as the text holds it.
struct TagToken {
    std::unique_ptr<XmlNode> node; // its element, with its attributes
    bool selfClosing = false;
    const char* after = nullptr; // past its '>'; null when the text ends inside it
};

// The attributes of the start tag being read. They join the element's list
// all at once when the tag ends, so that the list is allocated once and at
// its size. Owns the attributes it holds (only when an exception interrupts
// a tag).
struct TagAttributes {
    std::vector<XmlAttribute*> read;
    // The names of read, kept once a tag has many attributes, so that the
    // search for a repeated name does not grow with the square of the list.
    std::unordered_set<std::string_view> names;
    static constexpr std::size_t manyAttributes = 16;

    TagAttributes() = default;
    TagAttributes(const TagAttributes&) = delete;
    TagAttributes& operator=(const TagAttributes&) = delete;
    ~TagAttributes() {
        for (XmlAttribute* attribute : read)
            delete attribute;
    }

    bool has(const std::string& name) const {
        if (!names.empty())
            return names.count(name) != 0;
        return std::any_of(read.begin(), read.end(),
                           [&](const XmlAttribute* a) { return a->name == name; });
    }
    // Takes attribute, whose name has() has not found, as the next one.
    void add(std::unique_ptr<XmlAttribute> attribute) {
        read.push_back(attribute.get());
        const XmlAttribute& added = *attribute.release();
        if (!names.empty()) {
            names.insert(added.name);
        } else if (read.size() == manyAttributes) {
            for (const XmlAttribute* each : read)
                names.insert(each->name);
        }
    }
    void moveInto(XmlNode& node) {
        node.attributes.insert(node.attributes.end(), read.begin(), read.end());
        read.clear();
        // Let go rather than cleared: clearing a set costs its whole table
        // of buckets, which one tag of many attributes leaves large for
        // every tag after it.
        if (!names.empty())
            std::unordered_set<std::string_view>().swap(names);
    }
};

// Reads the attributes of a tag from p up to its '>' into node, which has
// none yet, by way of attributes (skipped when node is null, for end tags).
// A later attribute of a name already given is dropped, as browsers drop it.
const char* readAttributeList(const char* p, XmlNode* node, TagAttributes* attributes, bool decode,
                              bool& selfClosing) {
    for (;;) {
        while (hasClass(*p, TagSpace) || *p == '/') {
            if (*p == '/' && p[1] == '>')
                selfClosing = true;
            ++p;
        }
        if (*p == '>')
            return p + 1;
        if (!*p)
            return nullptr;
        // A name runs to white space, '/', '>' or '=' (but may begin with '=').
        const char* nameBegin = p;
        bool capitals = false;
        const char* nameEnd = scanTo(p + 1, EndsAttributeName, capitals);
        capitals = capitals || hasClass(*nameBegin, Capital);
        p = nameEnd;
        while (hasClass(*p, TagSpace))
            ++p;
        const char* valueBegin = p;
        const char* valueEnd = p;
        if (*p == '=') {
            ++p;
            while (hasClass(*p, TagSpace))
                ++p;
            if (*p == '"' || *p == '\'') {
                const char* close = std::strchr(p + 1, *p);
                if (!close)
                    return nullptr;
                valueBegin = p + 1;
                valueEnd = close;
                p = close + 1;
            } else {
                bool ignored;
                valueBegin = p;
                p = scanTo(p, EndsUnquotedValue, ignored);
                valueEnd = p;
            }
        }
        if (!node)
            continue;
        auto attribute = pool::makeRecord<XmlAttribute>();
        appendName(attribute->name, nameBegin, nameEnd, capitals);
        if (attributes->has(attribute->name))
            continue;
        if (decode)
            appendDecoded(valueBegin, valueEnd, true, attribute->value);
        else
            attribute->value.assign(valueBegin, valueEnd);
        attribute->parent = node;
        attributes->add(std::move(attribute));
    }
}

// Skips the attributes of a tag from p up to its '>'.
const char* skipTagAttributes(const char* p, bool& selfClosing) {
    return readAttributeList(p, nullptr, nullptr, false, selfClosing);
}

// Reads the start tag whose '<' stands at p into into when it is given,
// else into a new node.
TagToken readTag(const char* p, bool decode, TagAttributes& attributes, XmlNode* into = nullptr) {
    TagToken token;
    const char* nameBegin = p + 1;
    bool capitals = false;
    const char* q = scanTo(nameBegin, EndsTagName, capitals);
    if (!into) {
        token.node = pool::makeRecord<XmlNode>();
        into = token.node.get();
    }
    appendName(into->name, nameBegin, q, capitals);
    token.after = readAttributeList(q, into, &attributes, decode, token.selfClosing);
    attributes.moveInto(*into);
    return token;
}

// ---------------------------------------------------------------------------
// The open elements

constexpr std::size_t tagCount = static_cast<std::size_t>(Tag::Tr) + 1;
constexpr std::size_t knownTagCount = std::size(tagInfos);

// Kinds of open element that the rules look for, beyond the flags of the
// table: special elements that a new li, dd or dt does not look past.
constexpr std::uint32_t StopsListItems = 1u << 16;
constexpr std::uint32_t trackedKinds[] = {
    ScopeBoundary, TableScopeBoundary, ListScopeBoundary, ButtonScopeBoundary,
    Special,       StopsListItems,
};
constexpr std::uint32_t trackedKindMask = [] {
    std::uint32_t mask = 0;
    for (std::uint32_t kind : trackedKinds)
        mask |= kind;
    return mask;
}();
constexpr std::size_t kindCount = std::size(trackedKinds);

// Looking back over a list of children for the last one before the
// comments that end it, whether child is where the look stops: at stop, at
// a child that is no comment, or past the few comments it passes over
// (passed counts them).
bool endsLookBack(const XmlNode* child, const XmlNode* stop, std::size_t& passed) {
    constexpr std::size_t mostCommentsPassed = 8;
    return child == stop || child->kind != NodeKind::Comment || ++passed > mostCommentsPassed;
}

// The stack of open elements, innermost last. Besides the stack it keeps,
// for every tag, name and kind, where the innermost open element of it
// stands, updated on each push and pop. So every question of the rules is
// answered without walking the stack, and a tag costs the same at any depth
// of nesting. A frame keeps what its element's row and kinds are, worked
// out once when it is pushed; most elements (span, a, em ...) are of no
// tracked kind, and their push and pop touch nothing but their name's slot.
//
// The children made for the innermost element wait in a list of their own
// until it ends (or flushAll is called), and then join its children in one
// insert: a list filled at once takes one allocation of its size, where
// appending child by child would move it to larger storage again and again.
class OpenElements {
public:
    static constexpr std::ptrdiff_t none = -1;

    struct Entry {
        XmlNode* node;
        Tag tag;
        std::uint16_t flags;
        bool foreign;          // inside svg or math, where other rules hold
        Space space;           // Html, or the content of svg or math it stands in
        HtmlInside htmlInside; // whether what it holds is read as HTML again
        bool removed;          // taken off the stack while elements inside it stay open
    };

    OpenElements() {
        std::fill(std::begin(lastOfTag_), std::end(lastOfTag_), none);
        std::fill(std::begin(lastKnown_), std::end(lastKnown_), none);
    }
    // Reached with children still waiting only when an exception interrupts
    // the reading: each element keeps what was read for it, and the children
    // of one whose list cannot grow are freed.
    ~OpenElements() {
        for (std::size_t i = depth_; i-- > 0;) {
            try {
                flushChildren(i);
            } catch (...) {
            }
        }
    }
    OpenElements(const OpenElements&) = delete;
    OpenElements& operator=(const OpenElements&) = delete;

    bool empty() const { return depth_ == 0; }
    std::size_t size() const { return depth_; }
    const Entry& back() const { return frames_[depth_ - 1].entry; }
    const Entry& operator[](std::size_t index) const { return frames_[index].entry; }

    // info is the element's row of the table (otherTag when it has none);
    // a foreign element is known by its name only.
    void push(XmlNode& node, const TagInfo& info, Space space = Space::Html) {
        const bool foreign = space != Space::Html;
        const auto index = static_cast<std::ptrdiff_t>(depth_);
        std::ptrdiff_t* nameSlot = &lastNamed(node.name, foreign, &info);
        const std::ptrdiff_t htmlBelow = !foreign ? index : innermostHtml();
        if (depth_ == frames_.size())
            frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.entry = {&node,
                       foreign ? Tag::Other : info.tag,
                       foreign ? foreignFlags(node, space) : info.flags,
                       foreign,
                       space,
                       htmlInside(node, space),
                       false};
        frame.kinds = kindsOf(frame.entry);
        frame.innermostHtml = htmlBelow;
        frame.nameSlot = nameSlot;
        frame.previousOfName = *nameSlot;
        frame.pendingFrom = pending_.size();
        *nameSlot = index;
        if (frame.entry.tag != Tag::Other) {
            std::ptrdiff_t& last = lastOfTag_[static_cast<std::size_t>(frame.entry.tag)];
            frame.previousOfTag = last;
            last = index;
        }
        if (frame.kinds) {
            for (std::size_t k = 0; k < kindCount; ++k) {
                if (frame.kinds & trackedKinds[k])
                    withKind_[k].push_back(index);
            }
        }
    }

    void pop() {
        const Frame& frame = frames_[depth_ - 1];
        if (frame.pendingFrom != pending_.size())
            flushChildren(depth_ - 1);
        if (frame.entry.tag != Tag::Other)
            lastOfTag_[static_cast<std::size_t>(frame.entry.tag)] = frame.previousOfTag;
        *frame.nameSlot = frame.previousOfName;
        if (frame.kinds) {
            for (std::size_t k = 0; k < kindCount; ++k) {
                if (frame.kinds & trackedKinds[k])
                    withKind_[k].pop_back();
            }
        }
        --depth_;
    }

    // Takes the element at index off the stack while the elements inside
    // it stay open: it ends when they have ended, and holds nothing more.
    // Searches in scope look past it, as end tags do. Its index is looked
    // for from the innermost end, so that the cost is that of the elements
    // open inside it, not of the whole stack.
    void remove(std::size_t index) {
        Frame& frame = frames_[index];
        frame.entry.removed = true;
        for (std::size_t k = 0; k < kindCount; ++k) {
            if (frame.kinds & trackedKinds[k]) {
                auto& stack = withKind_[k];
                const auto found =
                    std::find(stack.rbegin(), stack.rend(), static_cast<std::ptrdiff_t>(index));
                stack.erase(std::next(found).base());
            }
        }
        frame.kinds = 0;
    }

    // Appends child (whose links are set) to the innermost element.
    void appendToInnermost(XmlNode* child) { pending_.push_back(child); }
    // The last child of the innermost element; null when it has none.
    XmlNode* lastChildOfInnermost() const {
        if (frames_[depth_ - 1].pendingFrom < pending_.size())
            return pending_.back();
        const auto& children = back().node->children;
        return children.empty() ? nullptr : children.back();
    }
    // The last child of the innermost element before the comments that end
    // its list, looking back over a few comments at most and no further
    // than stop: null when it has none, and a comment when more stand at
    // the end, or when stop is one.
    const XmlNode* lastChildBeforeComments(const XmlNode* stop) const {
        std::size_t passed = 0;
        for (std::size_t i = pending_.size(); i > frames_[depth_ - 1].pendingFrom; --i) {
            if (endsLookBack(pending_[i - 1], stop, passed))
                return pending_[i - 1];
        }
        const auto& children = back().node->children;
        for (std::size_t i = children.size(); i > 0; --i) {
            if (endsLookBack(children[i - 1], stop, passed))
                return children[i - 1];
        }
        return nullptr;
    }
    // Puts every waiting child into its element's list, so that the lists of
    // all open elements are complete.
    void flushAll() { flushFrom(0); }
    // The same for the element at index and those inside it. The walk stops
    // at the first element whose waiting children begin where those of the
    // element at index do: none between them has any. So a flush passes
    // only the elements opened since the last one, however deep the stack
    // between index and them, and whatever waits below index.
    void flushFrom(std::size_t index) {
        if (index >= depth_)
            return;
        const std::size_t floor = frames_[index].pendingFrom;
        std::size_t i = depth_;
        while (i > index) {
            flushChildren(--i);
            if (frames_[i].pendingFrom == floor)
                break;
        }
        for (; i < depth_; ++i)
            frames_[i].pendingFrom = pending_.size();
    }

    // The index of the innermost element with this tag; none when none is open.
    std::ptrdiff_t innermostOfTag(Tag tag) const {
        return lastOfTag_[static_cast<std::size_t>(tag)];
    }
    // The index of the innermost element of that name, outside svg and math
    // or inside them as foreign says; none when none is open.
    std::ptrdiff_t innermostNamed(std::string_view name, bool foreign,
                                  const TagInfo* info = nullptr) {
        return lastNamed(name, foreign, info);
    }
    // The index of the innermost element of any of the kinds; none when none
    // is open.
    std::ptrdiff_t innermostOfKinds(std::uint32_t kinds) const {
        std::ptrdiff_t innermost = none;
        if (!(kinds & trackedKindMask))
            return none;
        for (std::size_t k = 0; k < kindCount; ++k) {
            if ((kinds & trackedKinds[k]) && !withKind_[k].empty())
                innermost = std::max(innermost, withKind_[k].back());
        }
        return innermost;
    }

    // The index of the innermost element outside svg and math; none when
    // none is open.
    std::ptrdiff_t innermostHtml() const {
        return depth_ == 0 ? none : frames_[depth_ - 1].innermostHtml;
    }

private:
    struct Frame {
        Entry entry;
        std::uint32_t kinds;           // the tracked kinds it is of
        std::ptrdiff_t innermostHtml;  // the innermost frame outside svg and math, up to it
        std::ptrdiff_t previousOfTag;  // the next open element outwards with its tag
        std::ptrdiff_t previousOfName; // the same for its name
        std::ptrdiff_t* nameSlot;      // where the innermost of its name is kept
        std::size_t pendingFrom;       // where its waiting children begin in pending_
    };

    // Appends the waiting children of the frame at index to its element's
    // list; those of the frames inside it must have joined theirs already.
    // When that fails, they are freed and the error goes on.
    void flushChildren(std::size_t index) {
        const std::size_t from = frames_[index].pendingFrom;
        if (from == pending_.size())
            return;
        auto& children = frames_[index].entry.node->children;
        try {
            children.insert(children.end(), pending_.begin() + static_cast<std::ptrdiff_t>(from),
                            pending_.end());
        } catch (...) {
            for (std::size_t i = from; i < pending_.size(); ++i)
                delete pending_[i];
            pending_.resize(from);
            throw;
        }
        pending_.resize(from);
    }

    // The elements of svg and math that hold HTML are special and bound
    // scopes, as HTML elements like td do.
    static std::uint16_t foreignFlags(const XmlNode& node, Space space) {
        return boundsScope(node, space) ? std::uint16_t(Special | ScopeBoundary) : 0;
    }

    static std::uint32_t kindsOf(const Entry& e) {
        std::uint32_t kinds = e.flags;
        if ((e.flags & Special) && !(e.flags & PassedByListItems))
            kinds |= StopsListItems;
        return kinds & trackedKindMask;
    }

    // Where the innermost element of the name is kept. Names of the table
    // have a slot each; others, and the names in svg and math, a map entry.
    // Outside svg and math, info is the name's row of the tag table.
    std::ptrdiff_t& lastNamed(std::string_view name, bool foreign, const TagInfo* info) {
        if (foreign) {
            // End tags in svg and math match names in any case.
            key_.assign(name.data(), name.size());
            for (char& c : key_)
                c = chars::fold(c);
            return lastForeign_.try_emplace(key_, none).first->second;
        }
        const std::ptrdiff_t slot = tableSlot(*info);
        if (slot >= 0)
            return lastKnown_[static_cast<std::size_t>(slot)];
        key_.assign(name.data(), name.size());
        return lastOther_.try_emplace(key_, none).first->second;
    }

    std::vector<Frame> frames_; // the open elements' frames up to depth_, and spare ones above
    std::size_t depth_ = 0;
    std::ptrdiff_t lastOfTag_[tagCount];
    std::ptrdiff_t lastKnown_[knownTagCount];
    std::unordered_map<std::string, std::ptrdiff_t> lastOther_;
    std::unordered_map<std::string, std::ptrdiff_t> lastForeign_;
    std::vector<std::ptrdiff_t> withKind_[kindCount]; // indexes of each kind, innermost last
    std::vector<XmlNode*> pending_; // children waiting for their lists, outermost frame's first
    std::string key_;               // the key of a map lookup, kept for its storage
};

// Whether node is an input of type hidden, which shows nothing.
bool isHiddenInput(const XmlNode& node) {
    if (node.name != "input")
        return false;
    const XmlAttribute* type = node.attributeNamed("type");
    return type && equalsNoCase(type->value, "hidden");
}

// Whether a start tag of this kind leaves an open column group open: col and
// template stand in it, and html gives its attributes to the html element.
constexpr bool keepsColumnGroup(Tag tag) {
    return tag == Tag::Col || tag == Tag::Template || tag == Tag::Html;
}

// Whether a template reads an element of the row as the head does, leaving
// its content to begin later: base, link, meta, script, style, template,
// title and the like.
bool isHeadElement(const TagInfo& info) {
    return (info.flags & OfHead) && info.tag != Tag::Noscript && info.tag != Tag::Head &&
           info.tag != Tag::Html;
}

// Whether tag is a table or one of its parts, whose start tags have rules
// of their own.
bool isTableTag(Tag tag) {
    return tag >= Tag::Table;
}

// Whether an element of tag holds only table parts: a table, a section or
// a row.
bool holdsTableParts(Tag tag) {
    return tag == Tag::Table || tag == Tag::TableSection || tag == Tag::Tr;
}

// ---------------------------------------------------------------------------
// The reader

class Reader {
public:
    Reader(ParseOptions& options, bool documentMode)
        : decode_(options.decodeEntities), documentMode_(documentMode), bodyBegun_(!documentMode) {}

    const char* readElement(XmlNode& node, const char* text);
    const char* readDocument(XmlDocument& document, const char* text);

private:
    const char* readContent(const char* p);
    const char* startTag(TagToken& token, const char* tagBegin);
    void applyStartRules(const TagInfo& info);
    bool endOpenSelect(Tag tag);
    void endOptions(Tag tag);
    bool fitNoscriptOfHead(const TagInfo& info, std::string_view name);
    bool isNoscriptAfterHead(const TagInfo& info) const;
    // The index of a noscript open before the body of a document, which
    // holds only what a head holds; none when there is none. One in a
    // template (which such a noscript cannot hold) holds what a body holds.
    std::ptrdiff_t noscriptOfHead() const {
        if (bodyBegun_ || !documentMode_ || open_.innermostOfTag(Tag::Template) >= 0)
            return OpenElements::none;
        return open_.innermostOfTag(Tag::Noscript);
    }
    void closeListItem(Tag tag, Tag other);
    void openImpliedTableParts(bool cell);
    void mergeAttributes(XmlNode& into, XmlNode& from);
    const char* readEndTag(const char* p);
    bool endInnermost(std::string_view name);
    bool templateAwaitsContent();
    bool templateHoldsBody();
    const XmlNode* firstContentOfTemplate(std::size_t index);
    void endTag(std::string_view name);
    bool endTagInColumnGroupOrTemplate(Tag tag);
    void endForm();
    const char* openElement(XmlNode& node, const TagInfo& info, const TagToken& token, Space space);
    bool readsAsForeign(const XmlNode& node) const;
    bool standsAtTop(const TagInfo& info) const;
    const char* readRawText(XmlNode& node, const TagInfo& info, const char* p);
    const char* readDeclaration(const char* p);
    const char* readBogusComment(const char* p, const char* contentBegin);

    void appendText(const char* begin, const char* end, bool decode);
    bool readAsSpace(const char* begin, const char* end, bool decode, bool afterPre = false);
    const char* skipSpaceThatShowsNowhere(const char* begin, const char* end, bool decode);
    bool skipFosteredSpace(const XmlNode& parent, std::size_t tableAt, const char*& begin,
                           const char* end, bool decode);
    void readDecoded(const char* begin, const char* end);
    void appendRun(std::string& target, const char* begin, const char* end, bool decode);
    void insertPendingSpace();
    bool showsNowhere() const;
    bool beginsLine(const XmlNode& holder, bool inHtml, const XmlNode* last) const;
    bool dropsForFrames(const TagInfo& info, const XmlNode& node);
    bool inFrames() const { return afterFrameset_ || open_.back().tag == Tag::Frameset; }
    void keepSpaceOfFrames(const char* begin, const char* end);
    void endTagOfFrames(Tag tag);
    void appendChild(XmlNode& holder, std::unique_ptr<XmlNode> node);

    // Tables. Browsers move what a table, a table section or a row may not
    // hold out of it, to just before the innermost open table; the element
    // so moved stays open, and holds what follows until a table part ends it.
    bool fosters() const { return holdsTableParts(open_.back().tag); }
    // Where a node moved out of the table goes: the table's parent, and the
    // table's place in its list, or in a template inside the table (or with
    // no table), the end of the template's list; null when the table is the
    // element being read, or there is neither.
    XmlNode* fosterParent(std::size_t& tableAt);
    XmlNode* endOfTemplate(std::size_t index, std::size_t& at);
    void insertAt(XmlNode& parent, std::size_t at, XmlNode& node);
    void placeChild(XmlNode& parent, std::size_t at, std::unique_ptr<XmlNode> node);
    bool fosterChild(std::unique_ptr<XmlNode>& node);
    bool fosterText(const char* begin, const char* end, bool decode);
    // Appends node to the innermost open element, or moves it out of the
    // table when that element is a table, section or row.
    void insertChild(std::unique_ptr<XmlNode> node);
    bool prepareTableTag(const TagInfo& info);
    // Whether the innermost table, section or row decides how tags are
    // read: it, or an element moved out of it, is the innermost open element.
    bool fostersAround() const { return holdsTableParts(tableContext()); }
    // The innermost open element of those that decide how table parts are
    // read: tables and their parts, cells and captions, and template and
    // html, inside which they are read as such or not at all. Other when
    // none is open.
    Tag tableContext() const {
        static constexpr Tag contexts[] = {Tag::Table, Tag::TableSection, Tag::Tr,       Tag::Td,
                                           Tag::Th,    Tag::Caption,      Tag::Template, Tag::Html};
        std::ptrdiff_t innermost = OpenElements::none;
        Tag found = Tag::Other;
        for (Tag tag : contexts) {
            const std::ptrdiff_t at = open_.innermostOfTag(tag);
            if (at > innermost) {
                innermost = at;
                found = tag;
            }
        }
        return found;
    }
    // Whether "</body>" and "</html>" are dropped where the reading stands:
    // in a table, its parts, a cell, a caption or a template.
    bool dropsEndOfBody() const {
        const Tag context = tableContext();
        return context != Tag::Other && context != Tag::Html;
    }
    bool staysInTable(const TagInfo& info, const XmlNode& node) const;
    bool hiddenInputOfTable(const XmlNode& node) const;
    const char* endColumnGroup(const char* begin, const char* end, bool decode);
    void appendSection(NodeKind kind, const char* name, const char* begin, const char* end);
    // A new element of that name without content, appended to the innermost
    // open element, or moved out of the table as insertChild moves it.
    XmlNode& appendEmptyElement(const char* name, bool movesOutOfTables = false);

    // Ends the open element at index and every one inside it. Ending the
    // element being read (index 0 when reading an element) ends the read.
    void popTo(std::ptrdiff_t index);
    // Ends the open svg and math elements up to one that holds HTML.
    void popForeignElements() {
        while (!ended_ && open_.back().foreign && open_.back().htmlInside == HtmlInside::No)
            popInnermost();
    }
    void popInnermost() {
        if (open_.size() == 1) {
            ended_ = true; // the element being read
            return;
        }
        if (open_.back().flags & Marker)
            leaveMarkerElement();
        open_.pop();
        if (removedOpen_ != 0)
            popRemoved();
    }
    // Ends the elements taken off the stack that have come to be innermost.
    void popRemoved() {
        while (open_.size() > 1 && open_.back().removed) {
            open_.pop();
            --removedOpen_;
        }
    }
    void leaveMarkerElement();
    void popToMarkerElement(std::ptrdiff_t index);
    // Decides the mode at the first element or text, from the document type.
    void decideQuirks();
    // Marks the body of a document as begun, which ends its head.
    void beginBody();
    // Ends the innermost element while it has flag and is not except.
    void popWhile(std::uint16_t flag, Tag except);
    // The index of the innermost open element with tag or other when no
    // element of the boundary kinds stands inside it; none otherwise.
    std::ptrdiff_t findInScope(Tag tag, Tag other, std::uint32_t boundaries) const;
    // The same for an element of that name.
    std::ptrdiff_t findNamedInScope(std::string_view name, const TagInfo& info,
                                    std::uint32_t boundaries);
    void closePInButtonScope();

    // The formatting elements (a, b, em ...) that an element ending around
    // them leaves open in browsers: each is opened again, as a copy, before
    // the next text or phrasing element. Entries with a null node are the
    // markers that cells, captions and objects set.
    struct FormattingEntry {
        XmlNode* node;
        std::size_t openAt; // its place on the stack while it is open
    };
    bool isOpen(const FormattingEntry& entry) const {
        return entry.openAt < open_.size() && open_[entry.openAt].node == entry.node;
    }
    std::ptrdiff_t findFormatting(std::string_view name) const;
    void pushFormatting(XmlNode& node);
    void forgetFormatting(const XmlNode* node);
    void clearFormattingToMarker();
    // Opens again, as copies inside the innermost open element, the
    // formatting elements after the last marker that are no longer open.
    TOVELIN_ALWAYS_INLINE void reconstructFormatting() {
        if (reopensFormatting())
            reopenFormatting();
    }
    // Whether formatting elements wait to be opened again.
    bool reopensFormatting() const {
        return !formatting_.empty() && formatting_.back().node && !isOpen(formatting_.back());
    }
    void reopenFormatting();
    bool endFormatting(std::string_view name);
    void moveAroundBlock(FormattingEntry entry, std::size_t block);
    void placeMoved(XmlNode& commonAncestor, Tag ancestorTag, XmlNode& node);
    std::ptrdiff_t formattingIndexOf(const XmlNode* node) const;
    // How many open elements the moving of endFormatting rebuilds at most.
    static constexpr std::size_t adoptionReach = 256;

    // Copies of formatting elements (reopened, or split by the moving of
    // endFormatting) may take this many bytes of the tree for each byte of
    // the text, and a megabyte besides. Without a bound, a short page that
    // closes many formatting elements over and over makes browsers' rules
    // build a tree thousands of times its size. Past it, formatting elements
    // are no longer reopened, and an end tag that would move elements closes
    // them instead.
    static constexpr std::size_t copyBytesPerTextByte = 8;
    bool mayCopy();
    std::unique_ptr<XmlNode> copyOf(const XmlNode& original);

    bool decode_;
    bool documentMode_;
    bool quirks_ = false;
    bool quirksKnown_ = false; // decided at the first start tag or text
    bool seenDoctype_ = false;
    const XmlNode* doctypeBeforeBody_ = nullptr; // stands at the start of the page
    const XmlNode* lastBeforeBody_ = nullptr;    // the last child read before the body began
    bool doctypeQuirks_ = true;                  // as the document type read asks; true without one
    bool afterBody_ = false;                     // </body> or </html> was read in a document
    bool framesetOk_ = true;                     // a frameset may still stand for the body
    bool afterFrameset_ = false;                 // the outermost frameset has ended
    std::string pendingSpace_;                   // white space read since, waiting for what follows
    bool bodyBegun_;               // past the head of a document, or reading an element
    bool ended_ = false;           // the element being read has ended
    bool dropNextNewline_ = false; // the text after pre and listing drops a leading LF
    OpenElements open_;            // open_[0] is the element or document being read
    TagAttributes attributes_;     // those of the start tag being read
    std::string loweredName_;      // the name of an end tag written with capitals
    std::vector<FormattingEntry> formatting_;
    XmlDocument* document_ = nullptr;
    XmlNode* outside_ = nullptr;      // where sections go before the element being read opens
    XmlNode* form_ = nullptr;         // the form last opened, until its end tag
    std::size_t removedOpen_ = 0;     // open elements taken off the stack (forms)
    bool headOpened_ = false;         // a head was opened: a document has one
    bool lateHtml_ = false;           // an html was opened after the body began
    bool lateHtmlStartsLine_ = false; // ... at the start of the page or after a block
    // The names of the attributes of html and body once a stray tag has
    // added to them, so that each name a stray tag brings is looked up in a
    // set, not in a list that many such tags make long.
    std::unordered_map<const XmlNode*, std::unordered_set<std::string_view>> mergedNames_;
    // What is known of the children of each open template, innermost last:
    // the first that is an element not of the head (null while none is),
    // looked for among the first `scanned` of them, of which `last` is the
    // last (so that a change to them is seen).
    struct TemplateScan {
        const XmlNode* node;
        std::size_t openAt;
        std::size_t scanned;
        const XmlNode* last;
        const XmlNode* content;
    };
    std::vector<TemplateScan> templateScans_;
    const char* text_ = nullptr; // the whole text being read
    std::size_t copyBytesLeft_ = 0;
    bool copyBudgetSet_ = false; // copyBytesLeft_ is set at the first copy
};

void Reader::popTo(std::ptrdiff_t index) {
    const auto keep = static_cast<std::size_t>(std::max<std::ptrdiff_t>(index, 1));
    while (open_.size() > keep)
        popInnermost();
    if (index == 0)
        ended_ = true;
}

void Reader::decideQuirks() {
    if (quirksKnown_)
        return;
    // Without a document type, or with an old one, tables do not end an
    // open p. A document type after the first element or text is ignored.
    quirks_ = documentMode_ && doctypeQuirks_;
    quirksKnown_ = true;
}

void Reader::beginBody() {
    // In a template, what would begin the body is the template's content.
    if (open_.innermostOfTag(Tag::Template) >= 0)
        return;
    if (bodyBegun_)
        return;
    // What begins the body ends the head, with what is open in it, and a
    // noscript of the head where no head element holds it.
    const std::ptrdiff_t noscript = noscriptOfHead();
    bodyBegun_ = true;
    if (!documentMode_)
        return;
    const std::ptrdiff_t head = open_.innermostOfTag(Tag::Head);
    if (head > 0)
        popTo(head);
    else if (noscript > 0)
        popTo(noscript);
    lastBeforeBody_ = open_.lastChildOfInnermost();
}

// Whether a noscript of the head holds elements of that name.
bool keptInNoscriptOfHead(std::string_view name) {
    static constexpr std::string_view kept[] = {"basefont", "bgsound",  "link",
                                                "meta",     "noframes", "style"};
    return std::find(std::begin(kept), std::end(kept), name) != std::end(kept);
}

// Whether the row is that of a noscript read after the head has ended: that
// one belongs to the body, which it begins.
TOVELIN_NOINLINE bool Reader::isNoscriptAfterHead(const TagInfo& info) const {
    return info.tag == Tag::Noscript && headOpened_ && open_.innermostOfTag(Tag::Head) < 0;
}

// Before the body, browsers that run no scripts read a noscript as part of
// the head, holding only link, meta, style, noframes, basefont and bgsound:
// another element of the head ends it, and a noscript in it is dropped
// (false). Elements of the body end it as they end the head.
bool Reader::fitNoscriptOfHead(const TagInfo& info, std::string_view name) {
    const std::ptrdiff_t noscript = noscriptOfHead();
    if (noscript <= 0)
        return true;
    if (info.tag == Tag::Noscript)
        return false;
    if (!keptInNoscriptOfHead(name) && name != "head" && name != "html")
        popTo(noscript);
    return true;
}

void Reader::popWhile(std::uint16_t flag, Tag except) {
    while (!ended_ && (open_.back().flags & flag) && open_.back().tag != except)
        popInnermost();
}

std::ptrdiff_t Reader::findInScope(Tag tag, Tag other, std::uint32_t boundaries) const {
    const std::ptrdiff_t found = std::max(open_.innermostOfTag(tag), open_.innermostOfTag(other));
    if (found == OpenElements::none)
        return found;
    return found >= open_.innermostOfKinds(boundaries) ? found : OpenElements::none;
}

std::ptrdiff_t Reader::findNamedInScope(std::string_view name, const TagInfo& info,
                                        std::uint32_t boundaries) {
    const std::ptrdiff_t found = open_.innermostNamed(name, false, &info);
    if (found >= 0 && open_[static_cast<std::size_t>(found)].removed)
        return OpenElements::none; // no longer on the stack, as far as end tags go
    return found >= open_.innermostOfKinds(boundaries) ? found : OpenElements::none;
}

void Reader::closePInButtonScope() {
    const std::ptrdiff_t p = findInScope(Tag::P, Tag::P, ScopeBoundary | ButtonScopeBoundary);
    if (p >= 0)
        popTo(p);
}

void Reader::appendChild(XmlNode& holder, std::unique_ptr<XmlNode> node) {
    node->parent = &holder;
    node->document = document_;
    if (!open_.empty() && open_.back().node == &holder)
        open_.appendToInnermost(node.get());
    else
        holder.children.push_back(node.get());
    node.release();
}

XmlNode& Reader::appendEmptyElement(const char* name, bool movesOutOfTables) {
    auto node = pool::makeRecord<XmlNode>();
    node->name = name;
    XmlNode& made = *node;
    if (movesOutOfTables)
        insertChild(std::move(node));
    else
        appendChild(*open_.back().node, std::move(node));
    return made;
}

XmlNode* Reader::fosterParent(std::size_t& tableAt) {
    const std::ptrdiff_t table = open_.innermostOfTag(Tag::Table);
    const std::ptrdiff_t inTemplate = open_.innermostOfTag(Tag::Template);
    if (inTemplate > table)
        return endOfTemplate(static_cast<std::size_t>(inTemplate), tableAt);
    if (table <= 0)
        return nullptr;
    XmlNode& tableNode = *open_[static_cast<std::size_t>(table)].node;
    XmlNode* parent = tableNode.parent;
    if (!parent)
        return nullptr;
    // The lists from the parent up are completed, so that the node can go
    // in at its place. The parent stands just below the table, and the
    // table last in its list, but for elements moved around (by the moving
    // of misnested formatting elements): those are looked for only so far.
    constexpr std::size_t reach = 16;
    std::size_t holder = static_cast<std::size_t>(table);
    while (holder > 0 && static_cast<std::size_t>(table) - holder < reach &&
           open_[holder].node != parent)
        --holder;
    open_.flushFrom(open_[holder].node == parent ? holder : static_cast<std::size_t>(table));
    const auto& children = parent->children;
    std::size_t at = children.size();
    while (at > 0 && children.size() - at < reach && children[at - 1] != &tableNode)
        --at;
    if (at == 0 || children[at - 1] != &tableNode)
        return nullptr;
    tableAt = at - 1;
    return parent;
}

// Where what a table part inside a template may not hold goes: after the
// template's last child, its lists completed first.
TOVELIN_NOINLINE XmlNode* Reader::endOfTemplate(std::size_t index, std::size_t& at) {
    open_.flushFrom(index);
    XmlNode* node = open_[index].node;
    at = node->children.size();
    return node;
}

// Puts node, which belongs to no list, into parent's children at index at.
void Reader::insertAt(XmlNode& parent, std::size_t at, XmlNode& node) {
    node.parent = &parent;
    node.document = document_;
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), &node);
}

// Puts node into parent's children at index at.
void Reader::placeChild(XmlNode& parent, std::size_t at, std::unique_ptr<XmlNode> node) {
    insertAt(parent, at, *node);
    node.release();
}

bool Reader::fosterChild(std::unique_ptr<XmlNode>& node) {
    std::size_t tableAt = 0;
    XmlNode* parent = fosterParent(tableAt);
    if (!parent)
        return false;
    placeChild(*parent, tableAt, std::move(node));
    return true;
}

// Where a run of text read into holder after its child before (null when
// none) goes: holder's value when it is an element without children, the
// text node before, or a new text node that place puts after before.
template <class Place>
std::string& textAfter(XmlNode& holder, XmlNode* before, const Place& place) {
    if (!before && holder.kind != NodeKind::Document)
        return holder.value;
    if (before && before->kind == NodeKind::Text)
        return before->value;
    auto text = pool::makeRecord<XmlNode>();
    text->kind = NodeKind::Text;
    text->name = "#TEXT";
    std::string& target = text->value;
    place(std::move(text));
    return target;
}

// Appends a run of text to target, its references decoded when the run and
// the reading ask for it.
void Reader::appendRun(std::string& target, const char* begin, const char* end, bool decode) {
    if (decode && decode_)
        appendDecoded(begin, end, false, target);
    else
        target.append(begin, static_cast<std::size_t>(end - begin));
}

// Text moved out of the table joins the text before the table, as the
// text of a run does.
bool Reader::fosterText(const char* begin, const char* end, bool decode) {
    std::size_t tableAt = 0;
    XmlNode* parent = fosterParent(tableAt);
    if (!parent)
        return false;
    XmlNode* before = tableAt > 0 ? parent->children[tableAt - 1] : nullptr;
    if (skipFosteredSpace(*parent, tableAt, begin, end, decode))
        return true;
    std::string& target = textAfter(*parent, before, [&](std::unique_ptr<XmlNode> text) {
        placeChild(*parent, tableAt, std::move(text));
    });
    appendRun(target, begin, end, decode);
    return true;
}

// Text moved before a table that stands outside every element or in html
// begins a line at the start and after a block (comments between them
// aside), as text read there does: the white space that begins it shows
// nowhere, and is skipped. When references follow it, the rest is moved
// decoded, as a run without them, and true is returned.
TOVELIN_NOINLINE bool Reader::skipFosteredSpace(const XmlNode& parent, std::size_t tableAt,
                                                const char*& begin, const char* end, bool decode) {
    const bool inHtml = parent.kind == NodeKind::Element && parent.name == "html";
    if ((!isTagSpace(*begin) && *begin != '&') || (parent.kind != NodeKind::Document && !inHtml))
        return false;
    const XmlNode* before = nullptr;
    for (std::size_t at = tableAt, passed = 0; at > 0 && !before; --at) {
        if (endsLookBack(parent.children[at - 1], lastBeforeBody_, passed))
            before = parent.children[at - 1];
    }
    if (!beginsLine(parent, inHtml, before))
        return false;
    begin = std::find_if_not(begin, end, isTagSpace);
    if (*begin != '&' || !decode || !decode_)
        return false;
    std::string text;
    appendDecoded(begin, end, false, text);
    return fosterText(text.data(), text.data() + text.size(), false);
}

void Reader::insertChild(std::unique_ptr<XmlNode> node) {
    if (fosters() && fosterChild(node))
        return;
    appendChild(*open_.back().node, std::move(node));
}

// Readies the reading for the start tag of a table or of a table part. A
// table directly in a table, section or row ends that table; a part ends
// what stands inside the table, section or row that is to hold it. False
// when the tag is dropped (as browsers drop table parts outside tables) or
// the element being read has ended. Kept out of line: most tags are of
// neither kind.
TOVELIN_NOINLINE bool Reader::prepareTableTag(const TagInfo& info) {
    if (info.tag == Tag::Table) {
        if (fostersAround())
            popTo(open_.innermostOfTag(Tag::Table));
        return !ended_;
    }
    const Tag mode = tableContext();
    if (mode == Tag::Other || mode == Tag::Html)
        return false;
    const std::ptrdiff_t table = open_.innermostOfTag(Tag::Table);
    if (mode == Tag::Template)
        return !templateHoldsBody(); // a template's content, unless it is a body's
    if (table < 0 || table < open_.innermostOfTag(Tag::Template))
        return true; // a template's content, or a table part read alone
    if (info.tag == Tag::Col && open_.back().tag == Tag::Colgroup)
        return true;
    std::ptrdiff_t holder = table;
    if (info.tag == Tag::Tr || info.tag == Tag::Td || info.tag == Tag::Th)
        holder = std::max(holder, open_.innermostOfTag(Tag::TableSection));
    if (info.tag == Tag::Td || info.tag == Tag::Th)
        holder = std::max(holder, open_.innermostOfTag(Tag::Tr));
    if (static_cast<std::size_t>(holder) + 1 < open_.size())
        popTo(holder + 1);
    return !ended_;
}

// Whether the innermost template holds content of the body: its first
// element but those of the head is none of the table parts, which the
// template then no longer takes, as browsers drop them there.
TOVELIN_NOINLINE bool Reader::templateHoldsBody() {
    const std::size_t index = static_cast<std::size_t>(open_.innermostOfTag(Tag::Template));
    const XmlNode* content = firstContentOfTemplate(index);
    return content && !isTableTag(lookUpTag(content->name).tag);
}

// The first child of the template open at index that is an element not of
// the head; null when there is none. Children join a template's list at its
// end, so each template's list is looked through once, however often this
// is asked; should the children already passed have changed, it is looked
// through again.
TOVELIN_NOINLINE const XmlNode* Reader::firstContentOfTemplate(std::size_t index) {
    open_.flushFrom(index);
    const XmlNode* node = open_[index].node;
    // Entries of templates that have ended since are left behind.
    while (!templateScans_.empty() &&
           (templateScans_.back().openAt > index ||
            (templateScans_.back().openAt == index && templateScans_.back().node != node)))
        templateScans_.pop_back();
    if (templateScans_.empty() || templateScans_.back().node != node)
        templateScans_.push_back({node, index, 0, nullptr, nullptr});
    TemplateScan& scan = templateScans_.back();
    const auto& children = node->children;
    if (scan.scanned > children.size() ||
        (scan.scanned > 0 && children[scan.scanned - 1] != scan.last))
        scan = {node, index, 0, nullptr, nullptr};
    while (!scan.content && scan.scanned < children.size()) {
        const XmlNode* child = children[scan.scanned++];
        scan.last = child;
        if (child->kind == NodeKind::Element && !isHeadElement(lookUpTag(child->name)))
            scan.content = child;
    }
    return scan.content;
}

// Whether an element opens in the table, section or row where it stands:
// tables and their parts, scripts and styles, templates, forms and hidden
// inputs.
bool Reader::staysInTable(const TagInfo& info, const XmlNode& node) const {
    if (isTableTag(info.tag) || info.tag == Tag::Template || info.tag == Tag::Form)
        return true;
    return node.name == "script" || node.name == "style" || isHiddenInput(node);
}

// Whether node, an input, is a hidden one read by the table's rules, which
// open no formatting element again for it, even inside an element moved out
// of the table. Kept out of line, as the other rare cases of tables.
TOVELIN_NOINLINE bool Reader::hiddenInputOfTable(const XmlNode& node) const {
    return fostersAround() && isHiddenInput(node);
}

// Ends the column group that is the innermost element before text that is
// not blank: a column group holds nothing but col elements and white space,
// and the white space that begins the text stays in it. Returns where the
// rest of the text begins; when a reference follows the white space, which
// may stand for more of it, the text is read decoded, and null is returned.
TOVELIN_NOINLINE const char* Reader::endColumnGroup(const char* begin, const char* end,
                                                    bool decode) {
    const char* word = std::find_if_not(begin, end, isTagSpace);
    if (*word == '&' && decode && decode_) {
        readDecoded(begin, end);
        return nullptr;
    }
    appendText(begin, word, false);
    popInnermost();
    return word;
}

void Reader::appendSection(NodeKind kind, const char* name, const char* begin, const char* end) {
    // Before the element being read opens, sections go to its parent or
    // document, as in the XML reading, and are dropped when it has neither.
    XmlNode* holder = open_.empty() ? outside_ : open_.back().node;
    if (!holder)
        return;
    auto node = pool::makeRecord<XmlNode>();
    node->kind = kind;
    node->name = name;
    node->value.assign(begin, end);
    appendChild(*holder, std::move(node));
}

// Whether white space read now shows nowhere, and is dropped: outside every
// element or in html, before the body begins (browsers drop it before the
// head and keep it after, where it shows nowhere), and after, where no body
// element holds the body, at the start or after a block, where it would
// begin a line (browsers put it in the body). Dropped, it leaves no text
// between blocks, so that the page laid out reads back as it was written.
bool Reader::showsNowhere() const {
    if (open_.back().node->kind != NodeKind::Document && open_.back().tag != Tag::Html)
        return false;
    if (!bodyBegun_)
        return true;
    return beginsLine(*open_.back().node, open_.back().tag == Tag::Html,
                      open_.lastChildBeforeComments(lastBeforeBody_));
}

// Whether text after last (null when nothing comes before it) in holder, the
// document or an html, begins a line. At the start means before any child
// and any text of the holder's own, and for an html opened after the body
// began, also where it was opened. A document type read before the body
// stands at the start; one read once the body has begun stands after
// content. Text after the last child read before the body began (a
// noscript of the head, a comment) begins the body, and a line.
bool Reader::beginsLine(const XmlNode& holder, bool inHtml, const XmlNode* last) const {
    if (!last)
        return holder.value.empty() && !(inHtml && lateHtml_ && !lateHtmlStartsLine_);
    return last == doctypeBeforeBody_ || last == lastBeforeBody_ ||
           (last->kind == NodeKind::Element && isBlock(last->name));
}

// Appends white space read after the end of the body, before what follows
// it, as text read where that stands.
void Reader::insertPendingSpace() {
    std::string space;
    space.swap(pendingSpace_);
    const bool afterBody = afterBody_;
    const bool afterFrameset = afterFrameset_;
    afterBody_ = afterFrameset_ = false;
    appendText(space.data(), space.data() + space.size(), false);
    afterBody_ = afterBody;
    afterFrameset_ = afterFrameset;
}

// Text before an element's first child is its value; text after a child is
// a Text node (joined to the Text node before it when a skipped tag stood
// between them).
void Reader::appendText(const char* begin, const char* end, bool decode) {
    if (dropNextNewline_) {
        dropNextNewline_ = false;
        if (begin < end && *begin == '\n')
            ++begin;
        else if (begin < end && *begin == '&' && readAsSpace(begin, end, decode, true))
            return;
    }
    if (begin == end || open_.empty())
        return;
    // White space may show nowhere after the end of the body, outside every
    // element and in html.
    if (afterBody_ || afterFrameset_ || open_.back().tag == Tag::Html ||
        open_.back().node->kind == NodeKind::Document) {
        if (!isBlank(begin, end)) {
            if (readAsSpace(begin, end, decode))
                return;
            afterBody_ = false; // what shows is read in the body again
            begin = skipSpaceThatShowsNowhere(begin, end, decode);
            if (!begin)
                return;
        } else if (afterBody_ || afterFrameset_) {
            // Browsers add it to the body's text, or after the frameset; it
            // waits for what follows, since at the end of the page it shows
            // nowhere.
            pendingSpace_.append(begin, end);
            return;
        } else if (showsNowhere() && !reopensFormatting()) {
            // Where formatting elements wait to be opened again, it opens
            // them, and shows in them.
            return;
        }
    }
    if (!pendingSpace_.empty())
        insertPendingSpace();
    if (inFrames() && !isBlank(begin, end)) {
        if (!readAsSpace(begin, end, decode))
            keepSpaceOfFrames(begin, end);
        return;
    }
    if ((framesetOk_ || !bodyBegun_) && !isBlank(begin, end)) {
        if (readAsSpace(begin, end, decode))
            return;
        framesetOk_ = false; // text shows: no frameset takes the body's place
        if (!bodyBegun_) {
            // Text that is not blank begins the body (outside a template);
            // the white space before it stays where it is read.
            const char* shown = std::find_if_not(begin, end, isTagSpace);
            if (decode && decode_ && *shown == '&') {
                readDecoded(begin, end); // the white space may be references
                return;
            }
            if (shown != begin) {
                appendText(begin, shown, false);
                begin = shown;
            }
            decideQuirks();
            beginBody();
        }
    }
    if (fosters() || open_.back().tag == Tag::Colgroup) {
        // White space stays in the table (or column group); other text moves
        // out of it, after the formatting elements it stood in are opened
        // again there.
        if (!isBlank(begin, end)) {
            if (readAsSpace(begin, end, decode))
                return;
            if (open_.back().tag == Tag::Colgroup)
                begin = endColumnGroup(begin, end, decode);
            if (!begin || ended_)
                return;
            reconstructFormatting();
            if (fosters() && fosterText(begin, end, decode))
                return;
        }
    } else if (!open_.back().foreign || open_.back().htmlInside != HtmlInside::No) {
        reconstructFormatting();
        if (ended_)
            return;
    }
    XmlNode& holder = *open_.back().node;
    std::string& target =
        textAfter(holder, open_.lastChildOfInnermost(),
                  [&](std::unique_ptr<XmlNode> text) { appendChild(holder, std::move(text)); });
    appendRun(target, begin, end, decode);
}

// The white space that begins a text outside every element or in html
// where blank text would show nowhere shows nowhere either: it is skipped,
// as it is at the start of the page, so that the text reads the same when
// the page is written out and read again. Returns where the text goes on;
// when references follow the white space, the rest is read decoded, as a
// run without them, and null is returned.
TOVELIN_NOINLINE const char* Reader::skipSpaceThatShowsNowhere(const char* begin, const char* end,
                                                               bool decode) {
    if ((!isTagSpace(*begin) && *begin != '&') || !bodyBegun_ || afterFrameset_ ||
        !showsNowhere() || reopensFormatting())
        return begin;
    begin = std::find_if_not(begin, end, isTagSpace);
    if (*begin != '&' || !decode || !decode_)
        return begin;
    readDecoded(begin, end);
    return nullptr;
}

// Where white space is read otherwise than other text, a run that is not
// blank as written may still stand for white space only, by references such
// as "&#32;": then it is read decoded, as white space, and true is returned.
// After a pre, a run that begins with a reference to a line break is read
// decoded without it.
TOVELIN_NOINLINE bool Reader::readAsSpace(const char* begin, const char* end, bool decode,
                                          bool afterPre) {
    if (!decode || !decode_ || *std::find_if_not(begin, end, isTagSpace) != '&')
        return false;
    std::string text;
    appendDecoded(begin, end, false, text);
    if (afterPre ? text.empty() || text.front() != '\n'
                 : !isBlank(text.data(), text.data() + text.size()))
        return false;
    appendText(text.data() + afterPre, text.data() + text.size(), false);
    return true;
}

// Reads a run of text decoded, as a run that holds no references.
TOVELIN_NOINLINE void Reader::readDecoded(const char* begin, const char* end) {
    std::string text;
    appendDecoded(begin, end, false, text);
    appendText(text.data(), text.data() + text.size(), false);
}

// Whether the text at p is "<" or "</" (as slash says) and then name, in
// any case, ending where a tag name ends.
bool isTagNamed(const char* p, bool slash, std::string_view name) {
    if (*p != '<' || (slash && p[1] != '/'))
        return false;
    p += slash ? 2 : 1;
    if (!startsWithNoCase(p, name))
        return false;
    const char after = p[name.size()];
    return isTagSpace(after) || after == '/' || after == '>';
}

// The "</" of the first end tag of that name at or after p; null when none.
const char* findEndTag(const char* p, std::string_view name) {
    for (;;) {
        p = std::strstr(p, "</");
        if (!p || isTagNamed(p, true, name))
            return p;
        p += 2;
    }
}

// The "</" of the end tag that ends the text of a script at p; null when
// none does. As in browsers, inside "<!--" ... "-->" a "<script" begins a
// stretch in which "</script" is text, up to the next "</script" or "-->".
const char* findScriptEnd(const char* p) {
    enum { Plain, Escaped, DoublyEscaped } state = Plain;
    int dashes = 0; // the '-' just passed, as far as they can close "-->"
    for (;;) {
        if (state == Plain) {
            // Only '<' matters here.
            p = std::strchr(p, '<');
            if (!p || isTagNamed(p, true, "script"))
                return p;
            if (std::strncmp(p, "<!--", 4) == 0) {
                state = Escaped;
                dashes = 2; // "<!-->" closes at once
                p += 4;
            } else {
                ++p;
            }
            continue;
        }
        // In an escape only '-', '<' and '>' matter.
        const char* next = std::strpbrk(p, "-<>");
        if (!next)
            return nullptr;
        if (next != p)
            dashes = 0;
        p = next;
        if (*p == '-') {
            ++dashes;
            ++p;
            continue;
        }
        const bool closesEscape = *p == '>' && dashes >= 2;
        dashes = 0;
        if (closesEscape) {
            state = Plain;
            ++p;
        } else if (*p == '>') {
            ++p;
        } else if (isTagNamed(p, true, "script")) {
            if (state == Escaped)
                return p;
            state = Escaped;
            p += 9; // past "</script" and the character after it
        } else if (state == Escaped && isTagNamed(p, false, "script")) {
            state = DoublyEscaped;
            p += 8; // past "<script" and the character after it
        } else {
            ++p;
        }
    }
}

// Reads the content of a raw-text element whose start tag ended before p:
// everything up to its end tag. Returns the position after the end tag, or
// the end of text.
const char* Reader::readRawText(XmlNode& node, const TagInfo& info, const char* p) {
    const std::string& name = node.name;
    const char* close = name == "script" ? findScriptEnd(p) : findEndTag(p, name);
    const char* contentEnd = close ? close : endOf(p);
    if (info.tag == Tag::Textarea && *p == '\n')
        ++p;
    if ((info.flags & EscapableRawText) && decode_) {
        appendDecoded(p, contentEnd, false, node.value);
        // A line break that a reference stands for is dropped as one written.
        if (info.tag == Tag::Textarea && *p == '&' && !node.value.empty() &&
            node.value.front() == '\n')
            node.value.erase(0, 1);
    } else
        node.value.assign(p, contentEnd);
    if (!close)
        return contentEnd;
    bool selfClosing = false;
    const char* after = skipTagAttributes(close + 2 + name.size(), selfClosing);
    return after ? after : endOf(close);
}

// A bogus comment: from contentBegin to the next '>'.
const char* Reader::readBogusComment(const char* p, const char* contentBegin) {
    const char* close = std::strchr(p, '>');
    const char* end = close ? close : endOf(p);
    appendSection(NodeKind::Comment, "#COMMENT", contentBegin, end);
    return close ? close + 1 : end;
}

// Where the text of a comment that the end of text cuts off ends: the
// dashes of a close begun at the end ("--", "-" or "--!") are no text.
const char* unclosedCommentEnd(const char* begin, const char* end) {
    if (end - begin >= 3 && std::strncmp(end - 3, "--!", 3) == 0)
        return end - 3;
    for (int dash = 0; dash < 2 && end > begin && end[-1] == '-'; ++dash)
        --end;
    return end;
}

// The starts of the public identifiers of document types that put browsers
// in quirks mode, in lower case.
constexpr std::string_view quirkyPublicStarts[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Whether text begins with the lower-case word, in any case.
bool beginsWithNoCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && startsWithNoCase(text.data(), word);
}

// The identifiers of a document type as far as quirks mode asks for them.
struct DoctypeIds {
    bool quirky = false; // a name other than html, or written so that browsers take it so
    bool hasPublic = false;
    bool hasSystem = false;
    std::string_view publicId;
    std::string_view systemId;
};

// Reads a quoted identifier at p (before end); false when none stands there
// or its closing quote is missing.
bool readQuotedId(const char*& p, const char* end, std::string_view& id) {
    if (p == end || (*p != '"' && *p != '\''))
        return false;
    const char* close = std::find(p + 1, end, *p);
    if (close == end)
        return false;
    id = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
    p = close + 1;
    return true;
}

// Reads the document type in [begin, end), the text between "<!doctype" and
// its '>' (closed tells whether that was found).
DoctypeIds readDoctypeIds(const char* begin, const char* end, bool closed) {
    DoctypeIds ids;
    auto skipSpace = [&](const char* p) {
        while (p < end && isTagSpace(*p))
            ++p;
        return p;
    };
    const char* p = skipSpace(begin);
    const char* nameEnd = p;
    while (nameEnd < end && !isTagSpace(*nameEnd))
        ++nameEnd;
    const std::string_view name(p, static_cast<std::size_t>(nameEnd - p));
    if (!closed || !equalsNoCase(name, "html")) {
        ids.quirky = true;
        return ids;
    }
    p = skipSpace(nameEnd);
    if (p == end)
        return ids;
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const bool isPublic = beginsWithNoCase(rest, "public");
    if (!isPublic && !beginsWithNoCase(rest, "system")) {
        ids.quirky = true;
        return ids;
    }
    p = skipSpace(p + 6);
    std::string_view& first = isPublic ? ids.publicId : ids.systemId;
    if (!readQuotedId(p, end, first)) {
        ids.quirky = true;
        return ids;
    }
    (isPublic ? ids.hasPublic : ids.hasSystem) = true;
    if (!isPublic)
        return ids; // what follows a system identifier is ignored
    p = skipSpace(p);
    if (p == end)
        return ids;
    if (!readQuotedId(p, end, ids.systemId))
        ids.quirky = true;
    else
        ids.hasSystem = true;
    return ids;
}

// Whether a page that begins with this document type is read in quirks mode.
bool putsInQuirksMode(const char* begin, const char* end, bool closed) {
    const DoctypeIds ids = readDoctypeIds(begin, end, closed);
    if (ids.quirky)
        return true;
    if (ids.hasSystem &&
        equalsNoCase(ids.systemId, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
        return true;
    if (!ids.hasPublic)
        return false;
    const std::string_view id = ids.publicId;
    if (equalsNoCase(id, "-//w3o//dtd w3 html strict 3.0//en//") ||
        equalsNoCase(id, "-/w3c/dtd html 4.0 transitional/en") || equalsNoCase(id, "html"))
        return true;
    for (std::string_view start : quirkyPublicStarts) {
        if (beginsWithNoCase(id, start))
            return true;
    }
    return !ids.hasSystem && (beginsWithNoCase(id, "-//w3c//dtd html 4.01 frameset//") ||
                              beginsWithNoCase(id, "-//w3c//dtd html 4.01 transitional//"));
}

// Reads what begins with "<!" at p: a comment, a document type or a bogus
// comment.
const char* Reader::readDeclaration(const char* p) {
    if (p[2] == '-' && p[3] == '-') {
        const char* begin = p + 4;
        // "<!-->" and "<!--->" are empty comments.
        if (*begin == '>')
            return appendSection(NodeKind::Comment, "#COMMENT", begin, begin), begin + 1;
        if (begin[0] == '-' && begin[1] == '>')
            return appendSection(NodeKind::Comment, "#COMMENT", begin, begin), begin + 2;
        for (const char* q = begin;; ++q) {
            q = std::strstr(q, "--");
            if (!q) {
                const char* end = endOf(begin);
                appendSection(NodeKind::Comment, "#COMMENT", begin, unclosedCommentEnd(begin, end));
                return end;
            }
            std::size_t close = q[2] == '>' ? 3 : (q[2] == '!' && q[3] == '>') ? 4 : 0;
            if (close) {
                appendSection(NodeKind::Comment, "#COMMENT", begin, q);
                return q + close;
            }
        }
    }
    if (startsWithNoCase(p + 2, "doctype")) {
        const char* begin = p + 9;
        const char* close = std::strchr(begin, '>');
        const char* end = close ? close : endOf(begin);
        // Only a document holds a document type; inside an element it is
        // dropped, as browsers drop it.
        const bool outsideElements = documentMode_ ? open_.size() == 1 : open_.empty();
        if (document_ && outsideElements) {
            auto node = pool::makeRecord<XmlNode>();
            node->kind = NodeKind::DocumentType;
            node->name = "#DOCTYPE";
            node->value.assign(begin, end);
            if (!bodyBegun_)
                doctypeBeforeBody_ = node.get();
            appendChild(*document_, std::move(node));
        }
        // Only the document type before the content decides the mode.
        if (!quirksKnown_ && !seenDoctype_)
            doctypeQuirks_ = putsInQuirksMode(begin, end, close != nullptr);
        seenDoctype_ = true;
        return close ? close + 1 : end;
    }
    if (!open_.empty() && open_.back().foreign && std::strncmp(p + 2, "[CDATA[", 7) == 0) {
        const char* close = std::strstr(p + 9, "]]>");
        const char* end = close ? close : endOf(p);
        appendText(p + 9, end, false);
        return close ? close + 3 : end;
    }
    return readBogusComment(p, p + 2);
}

// The loop over the content: open_ holds the open elements, innermost last.
// It ends at the end of text, or when the element being read ends.
const char* Reader::readContent(const char* p) {
    while (*p) {
        if (*p != '<' || !beginsMarkup(p)) {
            const char* next = findMarkup(p + 1);
            const char* end = next ? next : endOf(p);
            appendText(p, end, true);
            p = end;
            continue;
        }
        const char next = p[1];
        if (next == '/' && p[2] == '>') {
            p += 3; // "</>" is nothing: a line break after it still follows a pre
            continue;
        }
        dropNextNewline_ = false;
        if (next == '!') {
            p = readDeclaration(p);
        } else if (next == '?') {
            p = readBogusComment(p, p + 1);
        } else if (next == '/' && !p[2]) {
            appendText(p, p + 2, false); // "</" at the end of text is text
            p += 2;
        } else if (next == '/' && !isAsciiLetter(p[2])) {
            p = readBogusComment(p, p + 2);
        } else if (next == '/') {
            const char* after = readEndTag(p);
            if (!after)
                return endOf(p); // the text ends inside the tag, which is dropped
            p = after;
            if (ended_)
                return p;
        } else {
            TagToken token = readTag(p, decode_, attributes_);
            if (!token.after)
                return endOf(p);
            const char* after = startTag(token, p);
            if (ended_)
                return p; // the tag at p ends the element being read
            p = after;
        }
    }
    return p;
}

// Whether the formatting elements left open are opened again before an
// element of the row: before phrasing elements (svg and math too), but not
// before special ones, nor before rp and rt.
bool reconstructsBefore(const TagInfo& info) {
    if (info.tag == Tag::Rp || info.tag == Tag::Rt)
        return false;
    return !(info.flags & Special) || (info.flags & Reconstructs);
}

// Whether the start tag of node, just read, is read by the rules of svg and
// math: inside their elements, but for those that hold HTML.
bool Reader::readsAsForeign(const XmlNode& node) const {
    const OpenElements::Entry& current = open_.back();
    if (!current.foreign || current.htmlInside == HtmlInside::Yes)
        return false;
    if (current.htmlInside == HtmlInside::No) {
        // An svg in annotation-xml begins svg content, as it does in HTML.
        return !(node.name == "svg" && current.space == Space::Math &&
                 current.node->name == "annotation-xml");
    }
    return node.name == "mglyph" || node.name == "malignmark";
}

// Whether a start tag read by the rules of svg and math ends them: those of
// HTML elements such as div and b, and a font with the attributes of HTML.
bool breaksForeign(const XmlNode& node, const TagInfo& info) {
    if (info.flags & BreaksForeign)
        return true;
    return node.name == "font" && (node.attributeNamed("color") || node.attributeNamed("face") ||
                                   node.attributeNamed("size"));
}

// Whether a start tag is dropped by the rules of frames: in a frameset only
// framesets, frames and noframes are read, after it only noframes, and a
// frame nowhere else. A frameset is dropped once the body holds what shows
// (text, or one of the elements that mark it so), after a body tag (even
// one dropped) or a template in it, and in a template, as browsers drop it.
// Where browsers would put it in the place of a body they implied, it
// stands where it is read.
bool Reader::dropsForFrames(const TagInfo& info, const XmlNode& node) {
    if (open_.back().tag == Tag::Frameset)
        return info.tag != Tag::Frameset && info.tag != Tag::Frame && node.name != "noframes";
    if (afterFrameset_)
        return node.name != "noframes";
    if (info.tag == Tag::Frame)
        return true;
    if (info.tag == Tag::Frameset)
        return !framesetOk_ || open_.innermostOfTag(Tag::Body) >= 0 ||
               open_.innermostOfTag(Tag::Template) >= 0;
    if (framesetOk_ && bodyBegun_) {
        const bool shows = (info.flags & Reconstructs) || info.tag == Tag::Pre ||
                           info.tag == Tag::Listing || info.tag == Tag::Li || info.tag == Tag::Dd ||
                           info.tag == Tag::Dt || info.tag == Tag::Textarea ||
                           info.tag == Tag::Table || info.tag == Tag::Image ||
                           info.tag == Tag::Hr || node.name == "iframe" || info.tag == Tag::Body ||
                           info.tag == Tag::Template;
        framesetOk_ = !shows || isHiddenInput(node);
    }
    return false;
}

// Appends of text read in a frameset, or after it, only its white space.
void Reader::keepSpaceOfFrames(const char* begin, const char* end) {
    std::string space;
    std::copy_if(begin, end, std::back_inserter(space), isTagSpace);
    if (!space.empty()) {
        const bool after = afterFrameset_;
        afterFrameset_ = false;
        appendText(space.data(), space.data() + space.size(), false);
        afterFrameset_ = after;
    }
}

// In a frameset only its own end tag is read; after it, none.
void Reader::endTagOfFrames(Tag tag) {
    if (afterFrameset_ || tag != Tag::Frameset)
        return;
    popInnermost();
    afterFrameset_ = !ended_ && open_.back().tag != Tag::Frameset;
}

// Reads the element of a start tag; returns where reading goes on.
const char* Reader::startTag(TagToken& token, const char* tagBegin) {
    if (!pendingSpace_.empty())
        insertPendingSpace();
    decideQuirks();
    XmlNode& node = *token.node;
    const TagInfo* info = &lookUpTag(node.name);
    // A start tag after the end of the body is read in the body again: white
    // space after it no longer waits for what follows (but an html's does).
    afterBody_ = afterBody_ && info->tag == Tag::Html;
    if (!bodyBegun_ && (!(info->flags & OfHead) || isNoscriptAfterHead(*info)))
        beginBody();
    else if (!fitNoscriptOfHead(*info, node.name))
        return token.after;
    bool foreign = readsAsForeign(node);
    if (foreign && breaksForeign(node, *info)) {
        popForeignElements();
        if (ended_)
            return tagBegin;
        foreign = readsAsForeign(node);
    }
    // In svg and math an element stands where its parent does; svg and math
    // begin their own.
    Space space = foreign ? open_.back().space : Space::Html;
    const bool htmlRules = !foreign;
    if (!foreign) {
        // A column group holds nothing but col elements (and templates):
        // another start tag ends it, even one that is then dropped.
        if (open_.back().tag == Tag::Colgroup && !keepsColumnGroup(info->tag)) {
            popInnermost();
            if (ended_)
                return tagBegin;
        }
        if (dropsForFrames(*info, node))
            return token.after;
        // While a form is read, up to its end tag, browsers open no other.
        if (info->tag == Tag::Form && form_)
            return token.after;
        if (isTableTag(info->tag) && !prepareTableTag(*info))
            return ended_ ? tagBegin : token.after;
        if (endOpenSelect(info->tag)) {
            if (ended_)
                return tagBegin;
            if (info->tag == Tag::Select)
                return token.after; // a select in a select is dropped
        }
        applyStartRules(*info);
        if (ended_)
            return tagBegin;
        if (info->tag == Tag::Html || info->tag == Tag::Body) {
            // A second html or body gives the open one its new attributes.
            const std::ptrdiff_t open = findInScope(info->tag, info->tag, 0);
            if (open >= 0) {
                mergeAttributes(*open_[static_cast<std::size_t>(open)].node, node);
                return token.after;
            }
            // An html opened once the body has begun starts a line where
            // white space read there would show nowhere.
            if (info->tag == Tag::Html && bodyBegun_)
                lateHtmlStartsLine_ = showsNowhere();
        }
        // Inside other elements browsers make no html, head or body: the tag
        // is dropped.
        if (!standsAtTop(*info))
            return token.after;
        if (info->tag == Tag::Image) {
            node.name = "img";
            info = &lookUpTag(node.name);
        }
        space = info->tag == Tag::Svg ? Space::Svg : info->tag == Tag::Math ? Space::Math : space;
        foreign = space != Space::Html;
    }
    if (foreign)
        restoreForeignCapitals(node, space);
    const bool fostering = htmlRules && fosters();
    const bool inTable = fostering && staysInTable(*info, node);
    if (!inTable && htmlRules && reconstructsBefore(*info) &&
        !(info->tag == Tag::Input && hiddenInputOfTable(node)))
        reconstructFormatting();
    if (fostering && !inTable)
        insertChild(std::move(token.node));
    else
        appendChild(*open_.back().node, std::move(token.node));
    const std::size_t depth = open_.size();
    const char* after = openElement(node, *info, token, space);
    if (htmlRules && info->tag == Tag::Form && open_.size() > depth && fostersAround()) {
        // A form read where the table decides, even inside an element moved
        // out of it, holds nothing.
        form_ = &node;
        popInnermost();
        return after;
    }
    if (open_.size() > depth && !foreign) {
        if (info->tag == Tag::Form)
            form_ = &node;
        headOpened_ = headOpened_ || info->tag == Tag::Head;
        lateHtml_ = lateHtml_ || (info->tag == Tag::Html && bodyBegun_);
        if (info->flags & Formatting)
            pushFormatting(node);
        else if (info->flags & Marker)
            formatting_.push_back({nullptr, 0});
    }
    return after;
}

// Whether an element of the row may open where the reading stands: any but
// html, head and body; those outside every element, head also in html (and
// in a document only once, before the body), body in html or head.
bool Reader::standsAtTop(const TagInfo& info) const {
    if (info.tag != Tag::Html && info.tag != Tag::Body && info.tag != Tag::Head)
        return true;
    if (info.tag == Tag::Head && documentMode_ && (bodyBegun_ || headOpened_))
        return false; // a page has one head, before its body
    const OpenElements::Entry& current = open_.back();
    if (current.node->kind == NodeKind::Document)
        return true;
    if (info.tag == Tag::Html)
        return false;
    return current.tag == Tag::Html || (info.tag == Tag::Body && current.tag == Tag::Head);
}

// Opens the element of a start tag just read: void and raw-text elements
// are complete at once, the others become the innermost open element.
// Returns where reading goes on.
const char* Reader::openElement(XmlNode& node, const TagInfo& info, const TagToken& token,
                                Space space) {
    if (space != Space::Html) {
        // In svg and math, "/>" ends an element as in XML.
        if (!token.selfClosing)
            open_.push(node, info, space);
        return token.after;
    }
    if (info.flags & Void)
        return token.after;
    if (info.flags & (RawText | EscapableRawText))
        return readRawText(node, info, token.after);
    if (info.tag == Tag::Plaintext) {
        const char* end = endOf(token.after);
        node.value.assign(token.after, end);
        return end;
    }
    open_.push(node, info);
    dropNextNewline_ = info.tag == Tag::Pre || info.tag == Tag::Listing;
    return token.after;
}

// A select does not nest, nor does it hold the controls input, keygen and
// textarea: their start tags end the select open in scope, and a new select
// is then dropped. Returns whether a select was ended.
bool Reader::endOpenSelect(Tag tag) {
    if (tag != Tag::Select && tag != Tag::Input && tag != Tag::Textarea)
        return false;
    const std::ptrdiff_t open = findInScope(Tag::Select, Tag::Select, ScopeBoundary);
    if (open < 0)
        return false;
    popTo(open);
    return true;
}

// The ends that an option, optgroup or hr implies. In a select, the
// elements that end with the one around them (an option, an optgroup, a p
// in them ...) end, but for the optgroup that holds a new option; elsewhere
// only an option that is the innermost element, before an option or
// optgroup.
TOVELIN_NOINLINE void Reader::endOptions(Tag tag) {
    if (findInScope(Tag::Select, Tag::Select, ScopeBoundary) >= 0)
        popWhile(ImpliedEnd, tag == Tag::Option ? Tag::Optgroup : Tag::Other);
    else if (tag != Tag::Hr && open_.back().tag == Tag::Option)
        popInnermost();
}

// The ends that a start tag implies for the open elements.
void Reader::applyStartRules(const TagInfo& info) {
    switch (info.tag) {
    case Tag::Li:
        closeListItem(Tag::Li, Tag::Li);
        break;
    case Tag::Dd:
    case Tag::Dt:
        closeListItem(Tag::Dd, Tag::Dt);
        break;
    case Tag::Hr:
        closePInButtonScope(); // before what a select makes it end
        if (!ended_)
            endOptions(info.tag);
        break;
    case Tag::Optgroup:
    case Tag::Option:
        endOptions(info.tag);
        break;
    case Tag::Rb:
    case Tag::Rtc:
    case Tag::Rp:
    case Tag::Rt:
        // rp and rt stay inside an open rtc; rb and rtc end it too.
        if (findInScope(Tag::Ruby, Tag::Ruby, ScopeBoundary) >= 0)
            popWhile(ImpliedEnd,
                     info.tag == Tag::Rp || info.tag == Tag::Rt ? Tag::Rtc : Tag::Other);
        break;
    case Tag::Tr:
    case Tag::Td:
    case Tag::Th:
    case Tag::TableSection: {
        // A row ends the open row, a cell the open cell, a section the open
        // section, each only inside the same table.
        const Tag other = info.tag == Tag::Td ? Tag::Th : info.tag == Tag::Th ? Tag::Td : info.tag;
        const std::ptrdiff_t open = findInScope(info.tag, other, TableScopeBoundary);
        if (open >= 0)
            popTo(open);
        if (!ended_ && info.tag != Tag::TableSection)
            openImpliedTableParts(info.tag != Tag::Tr);
        break;
    }
    case Tag::Table:
        if (!quirks_)
            closePInButtonScope();
        break;
    case Tag::Col:
        // A col directly in a table stands in a column group that it implies.
        if (open_.back().tag == Tag::Table) {
            XmlNode& group = appendEmptyElement("colgroup");
            open_.push(group, lookUpTag(group.name));
        }
        return;
    case Tag::Heading:
        closePInButtonScope();
        if (!ended_ && open_.back().tag == Tag::Heading)
            popInnermost();
        return;
    case Tag::A: {
        // A new a ends the one left open.
        const std::ptrdiff_t left = findFormatting("a");
        if (left >= 0) {
            const XmlNode* a = formatting_[static_cast<std::size_t>(left)].node;
            endFormatting("a");
            const std::ptrdiff_t still = formattingIndexOf(a);
            if (still >= 0) {
                // Left open out of scope (a table stands inside it), it is
                // taken off the stack, and what is open inside it stays so;
                // the element being read ends there.
                const FormattingEntry entry = formatting_[static_cast<std::size_t>(still)];
                forgetFormatting(a);
                if (isOpen(entry) && entry.openAt > 0 && entry.openAt + 1 < open_.size()) {
                    open_.remove(entry.openAt);
                    ++removedOpen_;
                } else if (isOpen(entry)) {
                    popTo(static_cast<std::ptrdiff_t>(entry.openAt));
                }
            }
        }
        break;
    }
    case Tag::Nobr:
        // A new nobr ends the one open in scope, as the end tag of it would,
        // once those left open are opened again: a nobr among them ends too.
        reconstructFormatting();
        if (findInScope(Tag::Nobr, Tag::Nobr, ScopeBoundary) >= 0)
            endFormatting("nobr");
        break;
    case Tag::Button: {
        // A button does not nest in itself: a new one ends the open one.
        const std::ptrdiff_t open = findInScope(Tag::Button, Tag::Button, ScopeBoundary);
        if (open >= 0)
            popTo(open);
        break;
    }
    default:
        break;
    }
    // Where the table decides, a form stands in what is open, ending nothing.
    if (!ended_ && (info.flags & ClosesP) && !(info.tag == Tag::Form && fostersAround()))
        closePInButtonScope();
}

// A row or cell standing directly in a table stands in a tbody that it
// implies, and a cell directly in a table section in an implied tr.
void Reader::openImpliedTableParts(bool cell) {
    if (open_.back().tag == Tag::Table) {
        XmlNode& body = appendEmptyElement("tbody");
        open_.push(body, lookUpTag(body.name));
    }
    if (cell && open_.back().tag == Tag::TableSection) {
        XmlNode& row = appendEmptyElement("tr");
        open_.push(row, lookUpTag(row.name));
    }
}

// A new li ends the open li (dd or dt, the open dd or dt) unless an element
// other than address, div or p stands between them.
void Reader::closeListItem(Tag tag, Tag other) {
    const std::ptrdiff_t open = std::max(open_.innermostOfTag(tag), open_.innermostOfTag(other));
    if (open >= 0 && open >= open_.innermostOfKinds(StopsListItems))
        popTo(open);
}

void Reader::mergeAttributes(XmlNode& into, XmlNode& from) {
    auto [entry, first] = mergedNames_.try_emplace(&into);
    std::unordered_set<std::string_view>& names = entry->second;
    if (first) {
        for (const XmlAttribute* attribute : into.attributes)
            names.insert(attribute->name);
    }
    for (XmlAttribute*& attribute : from.attributes) {
        if (!names.insert(attribute->name).second)
            continue;
        into.attributes.push_back(attribute);
        attribute->parent = &into;
        attribute = nullptr;
    }
    // The attributes moved are taken out of the list they left.
    auto& left = from.attributes;
    left.erase(std::remove(left.begin(), left.end(), nullptr), left.end());
}

// Reads the end tag whose "</" stands at p and ends what it names. Returns
// the position after it; null when the text ends inside it.
const char* Reader::readEndTag(const char* p) {
    const char* nameBegin = p + 2;
    bool capitals = false;
    const char* nameEnd = scanTo(nameBegin, EndsTagName, capitals);
    std::string_view name(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
    if (capitals) {
        loweredName_.clear();
        appendLowered(loweredName_, nameBegin, nameEnd);
        name = loweredName_;
    }
    bool selfClosing = false;
    const char* after = *nameEnd == '>' ? nameEnd + 1 : skipTagAttributes(nameEnd, selfClosing);
    if (after && !endInnermost(name))
        endTag(name);
    return after;
}

// The common case of an end tag: it names the innermost element, which is
// outside svg and math, and no other rule than ending it applies. Then the
// name needs no lookup and no scope search. False when the case is not
// that one, and endTag applies the rules.
bool Reader::endInnermost(std::string_view name) {
    const OpenElements::Entry& innermost = open_.back();
    // In a document, the end tags of body and html end nothing; those of a
    // form and a frameset have rules of their own.
    if (innermost.foreign || innermost.tag == Tag::Body || innermost.tag == Tag::Html ||
        innermost.tag == Tag::Form || innermost.tag == Tag::Frameset)
        return false;
    const std::string& openName = innermost.node->name;
    if (openName.size() != name.size() || !sameChars(openName.data(), name))
        return false;
    if (innermost.flags & Formatting) {
        // Ended at once only when it is the last formatting element listed:
        // an entry of its name after it, left open elsewhere, is what the
        // end tag would close instead.
        if (formatting_.empty() || formatting_.back().node != innermost.node)
            return false;
        formatting_.pop_back();
    }
    if (innermost.flags & Marker)
        popToMarkerElement(static_cast<std::ptrdiff_t>(open_.size() - 1));
    else
        popInnermost();
    return true;
}

// Readies an end tag read directly in a column group or a template, the
// innermost open element; false when the end tag has nothing more to do.
// A column group holds nothing but col elements: an end tag other than its
// own, col and template ends it, and is then read as the table reads it.
// Until a template holds an element of the body or a table part, browsers
// read its end tags (but its own) by rules of the template, which drop
// them: "</p>" makes no p there, "</br>" no br.
TOVELIN_NOINLINE bool Reader::endTagInColumnGroupOrTemplate(Tag tag) {
    if (open_.back().tag == Tag::Template)
        return tag == Tag::Template || !templateAwaitsContent();
    if (tag == Tag::Colgroup || tag == Tag::Col || tag == Tag::Template)
        return true;
    popInnermost();
    return !ended_;
}

// Whether the innermost template, the innermost open element, holds only
// elements of the head (and text and comments).
bool Reader::templateAwaitsContent() {
    return !firstContentOfTemplate(open_.size() - 1);
}

// Ends what an end tag names.
void Reader::endTag(std::string_view name) {
    // In svg and math, an end tag ends the innermost open foreign element of
    // its name; past the foreign elements the rules of HTML apply.
    const TagInfo& info = lookUpTag(name);
    if (inFrames()) {
        endTagOfFrames(info.tag);
        return;
    }
    if (open_.back().foreign) {
        const std::ptrdiff_t open = open_.innermostNamed(name, true);
        if (open > open_.innermostHtml()) {
            popTo(open);
            return;
        }
        // "</br>" and "</p>" end the foreign elements, as "<br>" and "<p>"
        // would, before the rules of HTML read them.
        if (info.tag == Tag::Br || info.tag == Tag::P) {
            popForeignElements();
            if (ended_)
                return;
        }
    }
    const Tag innermost = open_.back().tag;
    if ((innermost == Tag::Colgroup || innermost == Tag::Template) &&
        !endTagInColumnGroupOrTemplate(info.tag))
        return;
    std::ptrdiff_t open = -1;
    switch (info.tag) {
    case Tag::P:
        open = findInScope(Tag::P, Tag::P, ScopeBoundary | ButtonScopeBoundary);
        // "</p>" with no p open is an empty p; before the body, nothing.
        if (open < 0) {
            if (bodyBegun_ || open_.innermostOfTag(Tag::Template) >= 0)
                appendEmptyElement("p", true);
            return;
        }
        break;
    case Tag::Br:
        beginBody();
        reconstructFormatting(); // browsers read "</br>" as "<br>"
        appendEmptyElement("br", true);
        framesetOk_ = false; // which shows, as "<br>" does
        return;
    case Tag::Body:
    case Tag::Html:
        // In a document, what follows these end tags still goes into the
        // body, as in browsers; they end only the element being read.
        if (documentMode_) {
            if (noscriptOfHead() > 0 || dropsEndOfBody())
                return; // a noscript of the head drops them, as tables do
            afterBody_ = true;
            beginBody(); // browsers imply the body they end
            return;
        }
        open = findInScope(info.tag, info.tag, ScopeBoundary);
        break;
    case Tag::Head:
        if (noscriptOfHead() > 0)
            return; // a noscript of the head drops it, as it drops </body>
        // Before the body, it ends the head that browsers imply where the
        // page has none: no other head opens after it.
        headOpened_ = headOpened_ || (documentMode_ && !bodyBegun_);
        open = findNamedInScope(name, info, ScopeBoundary);
        break;
    case Tag::Li:
        open = findInScope(Tag::Li, Tag::Li, ScopeBoundary | ListScopeBoundary);
        break;
    case Tag::Form:
        endForm();
        return;
    case Tag::Template:
        // It ends the innermost template, whatever is open inside it.
        open = open_.innermostOfTag(Tag::Template);
        break;
    case Tag::Heading:
        open = findInScope(Tag::Heading, Tag::Heading, ScopeBoundary);
        break;
    case Tag::Tr:
    case Tag::Td:
    case Tag::Th:
    case Tag::TableSection:
    case Tag::Table:
    case Tag::Caption:
        // These look past every element but a table, a template and html.
        open = findNamedInScope(name, info, TableScopeBoundary);
        break;
    default:
        if (info.flags & Void)
            return;
        if ((info.flags & Formatting) && endFormatting(name))
            return;
        // The end tag of a special element, or of a dialog (which ends an
        // open p as blocks do), ends it when it is open in scope. That of a
        // noscript is read as any other: an element with rules of its own
        // left open inside it (a p) keeps it open.
        if ((info.flags & (Special | ClosesP)) && info.tag != Tag::Noscript) {
            open = findNamedInScope(name, info, ScopeBoundary);
            break;
        }
        // Any other end tag ends the innermost element of its name, unless
        // an element with rules of its own stands before it.
        open = findNamedInScope(name, info, Special);
        break;
    }
    if (open < 0)
        return;
    if (open_[static_cast<std::size_t>(open)].flags & Marker)
        popToMarkerElement(open);
    else
        popTo(open);
}

// The end tag of a form ends the form last opened, when it is open in
// scope: the elements still open inside it stay open (and go on holding
// what follows), as in browsers. The element being read ends at it.
void Reader::endForm() {
    XmlNode* form = form_;
    form_ = nullptr;
    const std::ptrdiff_t open = findInScope(Tag::Form, Tag::Form, ScopeBoundary);
    if (open < 0 || (form && open_[static_cast<std::size_t>(open)].node != form))
        return;
    if (!form && open > 0)
        return; // no form was opened since the last one ended
    popWhile(ImpliedEnd, Tag::Other);
    if (ended_)
        return;
    if (open == 0 || static_cast<std::size_t>(open) == open_.size() - 1)
        popTo(open);
    else {
        open_.remove(static_cast<std::size_t>(open));
        ++removedOpen_;
    }
}

// Detaches node from its parent's children, keeping the text rules: text
// that comes to stand before the first child joins the parent's value, and
// two runs of text that come to meet join into one.
void detach(XmlNode& node) {
    XmlNode& parent = *node.parent;
    const std::size_t at = *parent.childPosition(&node);
    auto& children = parent.children;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    node.parent = nullptr;
    if (at >= children.size() || children[at]->kind != NodeKind::Text)
        return;
    XmlNode& text = *children[at];
    if (at == 0 && parent.kind != NodeKind::Document) {
        parent.value += text.value;
    } else if (at > 0 && children[at - 1]->kind == NodeKind::Text) {
        children[at - 1]->value += text.value;
    } else {
        return;
    }
    parent.destroyChild(&text);
}

// Appends node to holder's children, taking it out of its parent's list
// when it has a parent.
void moveInto(XmlNode& holder, XmlNode& node) {
    XmlNode* from = node.parent;
    holder.children.push_back(&node);
    if (from) {
        node.parent = from;
        detach(node);
    }
    node.parent = &holder;
    node.document = holder.document;
}

// What a copy of node takes of the tree, roughly, in bytes.
std::size_t copyCost(const XmlNode& node) {
    std::size_t cost = sizeof(XmlNode) + node.name.size();
    for (const XmlAttribute* attribute : node.attributes)
        cost += sizeof(XmlAttribute) + attribute->name.size() + attribute->value.size();
    return cost;
}

bool Reader::mayCopy() {
    if (!copyBudgetSet_) {
        copyBytesLeft_ = copyBytesPerTextByte * std::strlen(text_) + (std::size_t(1) << 20);
        copyBudgetSet_ = true;
    }
    return copyBytesLeft_ > 0;
}

// A new element with the name and attributes of original, not yet placed,
// charged to the budget of copies.
std::unique_ptr<XmlNode> Reader::copyOf(const XmlNode& original) {
    mayCopy();
    copyBytesLeft_ -= std::min(copyBytesLeft_, copyCost(original));
    auto copy = pool::makeRecord<XmlNode>();
    copy->name = original.name;
    copy->document = original.document;
    for (const XmlAttribute* attribute : original.attributes)
        copy->appendNewAttribute(attribute->name.c_str(), attribute->value.c_str());
    return copy;
}

// The index in formatting_ of the last entry with that name after the last
// marker; -1 when none.
std::ptrdiff_t Reader::findFormatting(std::string_view name) const {
    for (std::size_t i = formatting_.size(); i-- > 0;) {
        if (!formatting_[i].node)
            return -1;
        if (formatting_[i].node->name == name)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// Whether two elements have the same attributes, in any order. An element
// read holds each name once, so while both lists give the same names in
// the same places, the values decide. What follows in another order is
// compared each attribute with every other when it is short; a longer rest
// counts as differing, so that a comparison costs at most a few hundred
// steps beyond the lists' length. Kept out of line: few elements are
// compared at all.
TOVELIN_NOINLINE bool sameAttributes(const XmlNode& a, const XmlNode& b) {
    constexpr std::size_t mostReordered = 16;
    const std::size_t count = a.attributes.size();
    if (b.attributes.size() != count)
        return false;
    std::size_t i = 0;
    for (; i < count && a.attributes[i]->name == b.attributes[i]->name; ++i) {
        if (a.attributes[i]->value != b.attributes[i]->value)
            return false;
    }
    if (count - i > mostReordered)
        return false;
    const auto rest = [i](const XmlNode& node) { return node.attributes.begin() + i; };
    return std::all_of(rest(a), a.attributes.end(), [&](const XmlAttribute* x) {
        return std::any_of(rest(b), b.attributes.end(), [&](const XmlAttribute* y) {
            return x->name == y->name && x->value == y->value;
        });
    });
}

// Adds the formatting element just opened. Of three or more alike (same
// name and attributes) since the last marker, only the last three are kept;
// of more than formattingReach since it, only the last ones.
void Reader::pushFormatting(XmlNode& node) {
    std::size_t alike = 0;
    std::size_t earliestAlike = 0;
    std::size_t listed = 0;
    std::size_t earliest = 0;
    for (std::size_t i = formatting_.size(); i-- > 0 && formatting_[i].node;) {
        ++listed;
        earliest = i;
        const XmlNode& other = *formatting_[i].node;
        if (other.name == node.name && sameAttributes(other, node)) {
            ++alike;
            earliestAlike = i;
        }
    }
    if (alike >= 3)
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliestAlike));
    else if (listed >= formattingReach)
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    FormattingEntry& entry = formatting_.emplace_back();
    entry.node = &node;
    entry.openAt = open_.size() - 1;
}

// Takes node's entry after the last marker out of the list.
void Reader::forgetFormatting(const XmlNode* node) {
    for (std::size_t i = formatting_.size(); i-- > 0 && formatting_[i].node;) {
        if (formatting_[i].node == node) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// A cell, caption or template ended in any way clears the list of
// formatting elements to its last marker. An applet, marquee or object
// clears it only when its own end tag ends it: ended by another tag (a
// cell's end, a cell, a table in a table), it leaves its marker in the
// list, and what was listed before it is not opened again, as in browsers.
TOVELIN_NOINLINE void Reader::leaveMarkerElement() {
    if (open_.back().tag != Tag::Other)
        clearFormattingToMarker();
}

// Ends the open element at index, one that sets a marker, and those inside
// it, at its own end tag.
TOVELIN_NOINLINE void Reader::popToMarkerElement(std::ptrdiff_t index) {
    const bool byOwnEndTag = open_[static_cast<std::size_t>(index)].tag == Tag::Other;
    popTo(index);
    if (byOwnEndTag)
        clearFormattingToMarker();
}

void Reader::clearFormattingToMarker() {
    while (!formatting_.empty()) {
        const bool marker = !formatting_.back().node;
        formatting_.pop_back();
        if (marker)
            return;
    }
}

// The work of reconstructFormatting, once the last entry is known to be a
// formatting element no longer open.
void Reader::reopenFormatting() {
    if (!mayCopy())
        return;
    auto openOrMarker = [&](const FormattingEntry& e) { return !e.node || isOpen(e); };
    std::size_t i = formatting_.size() - 1;
    while (i > 0 && !openOrMarker(formatting_[i - 1]))
        --i;
    for (; i < formatting_.size() && mayCopy(); ++i) {
        auto copy = copyOf(*formatting_[i].node);
        XmlNode& made = *copy;
        insertChild(std::move(copy));
        open_.push(made, lookUpTag(made.name));
        formatting_[i] = {&made, open_.size() - 1};
    }
}

// The index of node's entry after the last marker; -1 when none. Every
// element the moving of endFormatting works on was opened after it.
std::ptrdiff_t Reader::formattingIndexOf(const XmlNode* node) const {
    for (std::size_t i = formatting_.size(); i-- > 0 && formatting_[i].node;) {
        if (formatting_[i].node == node)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// The end tag of a formatting element left open. With no special element
// open inside it, it ends the element and what is open inside it. With one,
// the elements are moved as browsers move them: the formatting element ends
// where the special element begins, and a copy of it takes the special
// element's content. False when no such element is left open, and the other
// rules apply.
bool Reader::endFormatting(std::string_view name) {
    for (int round = 0; round < 8; ++round) {
        const std::ptrdiff_t at = findFormatting(name);
        if (at < 0)
            return round > 0;
        const FormattingEntry entry = formatting_[static_cast<std::size_t>(at)];
        if (!isOpen(entry)) {
            forgetFormatting(entry.node);
            return true;
        }
        const auto openAt = static_cast<std::ptrdiff_t>(entry.openAt);
        if (openAt < open_.innermostOfKinds(ScopeBoundary))
            return true; // out of scope: the end tag is skipped
        std::size_t block = entry.openAt + 1;
        while (block < open_.size() && (!(open_[block].flags & Special) || open_[block].removed))
            ++block;
        // Moving the elements rebuilds the stack above the formatting
        // element; above a few hundred of them, or once copies have used
        // their budget, it is closed instead, so that no text costs more
        // than a bounded amount of work per tag.
        if (block == open_.size() || open_.size() - entry.openAt > adoptionReach || !mayCopy()) {
            popTo(openAt);
            forgetFormatting(entry.node);
            return true;
        }
        open_.flushAll(); // the moving works on the elements' lists
        moveAroundBlock(entry, block);
    }
    return true;
}

// One round of moving: entry is the formatting element, block the index of
// the outermost special element open inside it.
void Reader::moveAroundBlock(const FormattingEntry entry, std::size_t block) {
    const std::size_t base = entry.openAt;
    std::size_t below = base - 1;
    while (below > 0 && open_[below].removed)
        --below;
    XmlNode& commonAncestor = *open_[below].node;
    XmlNode& furthestBlock = *open_[block].node;
    // The stack from the formatting element up, worked on as a copy, without
    // the elements taken off it.
    std::vector<XmlNode*> stack;
    std::vector<Space> foreign;
    std::size_t blockAt = 0;
    for (std::size_t i = base; i < open_.size(); ++i) {
        if (i == block)
            blockAt = stack.size();
        if (open_[i].removed)
            continue;
        stack.push_back(open_[i].node);
        foreign.push_back(open_[i].space);
    }
    std::ptrdiff_t bookmark = formattingIndexOf(entry.node);
    XmlNode* lastNode = &furthestBlock;
    std::unique_ptr<XmlNode> unplaced; // lastNode while it is a copy no list holds yet
    std::size_t k = blockAt;
    for (int inner = 1;; ++inner) {
        --k;
        if (k == 0)
            break; // the formatting element itself
        XmlNode* node = stack[k];
        std::ptrdiff_t listed = formattingIndexOf(node);
        if (inner > 3 && listed >= 0) {
            formatting_.erase(formatting_.begin() + listed);
            if (listed < bookmark)
                --bookmark;
            listed = -1;
        }
        if (listed < 0) {
            stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(k));
            foreign.erase(foreign.begin() + static_cast<std::ptrdiff_t>(k));
            --blockAt;
            continue;
        }
        // An element in the list between the two is split as well: a copy
        // of it takes the part that moves.
        std::unique_ptr<XmlNode> copy = copyOf(*node);
        XmlNode& made = *copy;
        formatting_[static_cast<std::size_t>(listed)].node = &made;
        stack[k] = &made;
        if (lastNode == &furthestBlock)
            bookmark = listed + 1;
        moveInto(made, *lastNode);
        unplaced.release(); // now held by made
        unplaced = std::move(copy);
        lastNode = &made;
    }
    placeMoved(commonAncestor, open_[below].tag, *lastNode);
    unplaced.release();

    // A copy of the formatting element takes the furthest block's content.
    auto copy = copyOf(*entry.node);
    XmlNode& made = *copy;
    made.value = std::move(furthestBlock.value);
    furthestBlock.value.clear();
    for (XmlNode* child : furthestBlock.children) {
        made.children.push_back(child);
        child->parent = &made;
    }
    furthestBlock.children.clear();
    appendChild(furthestBlock, std::move(copy));

    const std::ptrdiff_t old = formattingIndexOf(entry.node);
    formatting_.erase(formatting_.begin() + old);
    if (old < bookmark)
        --bookmark;
    formatting_.insert(formatting_.begin() + bookmark, {&made, 0});
    stack.erase(stack.begin());
    foreign.erase(foreign.begin());
    --blockAt;
    stack.insert(stack.begin() + static_cast<std::ptrdiff_t>(blockAt) + 1, &made);
    foreign.insert(foreign.begin() + static_cast<std::ptrdiff_t>(blockAt) + 1, Space::Html);

    // The stack is rebuilt from the formatting element's place.
    while (open_.size() > base) {
        if (open_.back().removed)
            --removedOpen_; // left out of the rebuilt stack
        open_.pop();
    }
    for (std::size_t i = 0; i < stack.size(); ++i) {
        open_.push(*stack[i], foreign[i] != Space::Html ? otherTag : lookUpTag(stack[i]->name),
                   foreign[i]);
        const std::ptrdiff_t listed = formattingIndexOf(stack[i]);
        if (listed >= 0)
            formatting_[static_cast<std::size_t>(listed)].openAt = open_.size() - 1;
    }
}

// Puts node, moved around a furthest block, into the common ancestor; or,
// when that is a table, section or row and the table's rules read the tag,
// just before the table, as what such an element may not hold goes there.
TOVELIN_NOINLINE void Reader::placeMoved(XmlNode& commonAncestor, Tag ancestorTag, XmlNode& node) {
    if (holdsTableParts(ancestorTag) && fostersAround()) {
        // Taken out of its list first: the table's place in the list that
        // receives it may move.
        if (node.parent)
            detach(node);
        std::size_t tableAt = 0;
        if (XmlNode* parent = fosterParent(tableAt)) {
            insertAt(*parent, tableAt, node);
            return;
        }
    }
    moveInto(commonAncestor, node);
}

const char* Reader::readElement(XmlNode& node, const char* text) {
    node.clear();
    node.name.clear();
    node.value.clear();
    document_ = node.document;
    text_ = text;
    outside_ = node.parent ? node.parent : node.document;
    // Sections before the start tag are read; text and end tags skipped.
    const char* p = text;
    for (;;) {
        p = findMarkup(p);
        if (!p)
            return nullptr;
        if (isAsciiLetter(p[1]))
            break;
        if (p[1] == '!') {
            p = readDeclaration(p);
        } else if (p[1] == '?') {
            p = readBogusComment(p, p + 1);
        } else {
            bool selfClosing = false;
            p = skipTagAttributes(p + 2, selfClosing);
            if (!p)
                return nullptr;
        }
    }
    TagToken token = readTag(p, decode_, attributes_, &node);
    if (!token.after)
        return nullptr;
    const TagInfo& info = lookUpTag(node.name);
    const Space space = info.tag == Tag::Svg    ? Space::Svg
                        : info.tag == Tag::Math ? Space::Math
                                                : Space::Html;
    if (space != Space::Html)
        restoreForeignCapitals(node, space);
    const char* after = openElement(node, info, token, space);
    if (open_.empty())
        return after; // complete with its start tag
    if (info.tag == Tag::Form)
        form_ = &node;
    const char* end = readContent(after);
    open_.flushAll();
    return end;
}

// White space that ends the page outside every element shows nowhere
// (browsers add it to the body's text, at its end).
void dropSpaceAtTheEnd(XmlDocument& document) {
    if (document.children.empty() || document.children.back()->kind != NodeKind::Text)
        return;
    XmlNode* last = document.children.back();
    std::string& value = last->value;
    std::size_t keep = value.size();
    while (keep > 0 && isTagSpace(value[keep - 1]))
        --keep;
    value.resize(keep);
    if (value.empty())
        document.destroyChild(last);
}

const char* Reader::readDocument(XmlDocument& document, const char* text) {
    document_ = &document;
    text_ = text;
    // The document stands below every element, matched by no rule.
    static constexpr TagInfo documentRow = {"", Tag::Other,
                                            Special | ScopeBoundary | TableScopeBoundary};
    open_.push(document, documentRow);
    // Browsers take a byte order mark at the start for the encoding's, not
    // for text.
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    const char* end = readContent(text);
    open_.flushAll();
    dropSpaceAtTheEnd(document);
    return end;
}

} // namespace

namespace {

// The row of a name written in any case.
const TagInfo& lookUpAnyCase(std::string_view name) {
    char lowered[longestTagName];
    if (name.size() > longestTagName)
        return otherTag;
    for (std::size_t i = 0; i < name.size(); ++i)
        lowered[i] = chars::fold(name[i]);
    return lookUpTag(std::string_view(lowered, name.size()));
}

} // namespace

bool isVoidElement(std::string_view name) {
    return (lookUpAnyCase(name).flags & Void) != 0;
}

// Built from the rows of tagInfos that the reading lists.
constexpr std::array<std::uint16_t, 256> listedNameLengths = [] {
    std::array<std::uint16_t, 256> lengths{};
    for (const TagInfo& row : tagInfos) {
        const std::string_view name = row.name;
        if (!(row.flags & (Formatting | Marker)))
            continue;
        const auto bit = static_cast<std::uint16_t>(1u << name.size());
        lengths[static_cast<unsigned char>(name[0])] |= bit;
        lengths[static_cast<unsigned char>(name[0] - 'a' + 'A')] |= bit;
    }
    return lengths;
}();

Listing listingOf(std::string_view name) {
    const std::uint16_t flags = lookUpAnyCase(name).flags;
    if (flags & Formatting)
        return Listing::Formatting;
    return flags & Marker ? Listing::Marker : Listing::None;
}

bool holdsRawText(std::string_view name) {
    const TagInfo& info = lookUpAnyCase(name);
    return (info.flags & RawText) || info.tag == Tag::Plaintext;
}

bool runsToTheEnd(std::string_view name) {
    return lookUpAnyCase(name).tag == Tag::Plaintext;
}

bool alikeFormatting(const XmlNode& a, const XmlNode& b) {
    return a.name == b.name && sameAttributes(a, b);
}

bool dropsFirstLineBreak(std::string_view name) {
    const Tag tag = lookUpAnyCase(name).tag;
    return tag == Tag::Pre || tag == Tag::Listing || tag == Tag::Textarea;
}

bool keepsChildrenAsWritten(const XmlNode& node) {
    const TagInfo& info = lookUpAnyCase(node.name);
    const bool textAsWritten = (info.flags & (RawText | EscapableRawText)) ||
                               info.tag == Tag::Pre || info.tag == Tag::Listing ||
                               info.tag == Tag::Plaintext;
    if (node.kind == NodeKind::Element && textAsWritten)
        return true;
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const XmlNode* child) { return keepsHolderAsWritten(*child); });
}

bool keepsHolderAsWritten(const XmlNode& child) {
    return child.kind == NodeKind::Text || child.kind == NodeKind::CData ||
           (child.kind == NodeKind::Element && !isBlock(child.name));
}

namespace {

bool isBlankText(const std::string& text) {
    return isBlank(text.data(), text.data() + text.size());
}

} // namespace

bool leavesHeadOpen(const XmlNode& node) {
    switch (node.kind) {
    case NodeKind::Element:
        return (lookUpAnyCase(node.name).flags & OfHead) && !equalsNoCase(node.name, "head");
    case NodeKind::Text:
        return isBlankText(node.value);
    case NodeKind::Comment:
    case NodeKind::DocumentType:
        return true;
    default:
        return false;
    }
}

bool headOpenBefore(const XmlNode& node) {
    if (!node.parent)
        return true;
    for (const XmlNode* before : node.parent->children) {
        if (before == &node)
            break;
        if (!leavesHeadOpen(*before))
            return false;
    }
    return true;
}

bool standsAsNoscriptOfHead(const XmlNode& node, bool headOpen) {
    if (!headOpen || node.kind != NodeKind::Element || !equalsNoCase(node.name, "noscript"))
        return false;
    const XmlNode* parent = node.parent;
    return parent && (parent->kind == NodeKind::Document ||
                      (parent->kind == NodeKind::Element && parent->name == "html"));
}

bool holdsMoreThanNoscriptOfHead(const XmlNode& node, bool headOpen) {
    if (!standsAsNoscriptOfHead(node, headOpen))
        return false;
    const auto kept = [](const XmlNode* child) {
        if (child->kind == NodeKind::Element)
            return keptInNoscriptOfHead(child->name);
        return child->kind != NodeKind::Text || isBlankText(child->value);
    };
    return !isBlankText(node.value) ||
           !std::all_of(node.children.begin(), node.children.end(), kept);
}

namespace {

// Set once the thread's memo below is destroyed, as its thread ends; a
// trivial thread_local stays readable until the thread is gone.
thread_local bool foreignContentEnded = false;

// What standsInForeignContent has found: for each node passed, whether svg
// or math stands at or above it; and what readsAsForeign has found: the
// space each element passed stands in.
struct ForeignContent {
    std::unordered_map<const XmlNode*, bool> known;
    std::vector<const XmlNode*> passed;
    std::unordered_map<const XmlNode*, Space> spaces;
    std::vector<const XmlNode*> chain;
    ~ForeignContent() { foreignContentEnded = true; }
};

thread_local ForeignContent foreignContent;

bool isForeignRoot(const XmlNode& node) {
    return node.kind == NodeKind::Element && (node.name == "svg" || node.name == "math");
}

} // namespace

namespace {

// Output in the destructor of a thread_local object, once the thread's memo
// is gone, works with one of its own.
ForeignContent& foreignContentMemo(std::optional<ForeignContent>& ofThisCall) {
    return foreignContentEnded ? ofThisCall.emplace() : foreignContent;
}

} // namespace

bool standsInForeignContent(const XmlNode& node, const ForeignScope* scope) {
    std::optional<ForeignContent> memoOfThisCall;
    ForeignContent& memo = foreignContentMemo(memoOfThisCall);
    bool foreign = false;
    memo.passed.clear();
    for (const XmlNode* above = node.parent; above; above = above->parent) {
        if (scope && above == scope->node) {
            foreign = scope->foreign;
            break;
        }
        const auto known = memo.known.find(above);
        if (known != memo.known.end()) {
            foreign = known->second;
            break;
        }
        memo.passed.push_back(above);
        if (isForeignRoot(*above)) {
            foreign = true;
            break;
        }
    }
    for (const XmlNode* above : memo.passed)
        memo.known.emplace(above, foreign);
    return foreign;
}

bool scriptReadsWhole(const std::string& text) {
    const std::string written = text + "</script>";
    return findScriptEnd(written.c_str()) == written.c_str() + text.size();
}

namespace {

// Whether child, read inside parent of space, stays in that space: as the
// reading decides, in svg or math but for their elements that hold HTML,
// where only mglyph and malignmark (of mi ...) stay, and an svg in
// annotation-xml begins svg.
bool staysInSpaceOf(const XmlNode& parent, Space space, const XmlNode& child) {
    if (space == Space::Html)
        return false;
    switch (htmlInside(parent, space)) {
    case HtmlInside::No:
        return !(child.name == "svg" && space == Space::Math && parent.name == "annotation-xml");
    case HtmlInside::ExceptGlyphs:
        return child.name == "mglyph" || child.name == "malignmark";
    case HtmlInside::Yes:
        break;
    }
    return false;
}

Space spaceOfRoot(const XmlNode& element) {
    return element.name == "svg" ? Space::Svg : element.name == "math" ? Space::Math : Space::Html;
}

// The space that element, inside svg or math, stands in as the reading
// makes it. The elements above it are walked up to an svg or math with none
// above it, which begins its space, or to one whose space memo holds; then,
// from the top down, each stays in its parent's space or begins its own. A
// walk longer than a few elements goes into memo, so that each element of a
// deep branch is passed once, and a short one costs no lookups.
Space spaceInForeignContent(const XmlNode& element, const ForeignScope* scope,
                            ForeignContent& memo) {
    constexpr std::size_t walkedWithoutMemo = 8;
    auto& chain = memo.chain;
    chain.clear();
    Space above = Space::Html; // that of the parent of chain's last element
    bool begins = false;       // chain's last element begins its space
    for (const XmlNode* at = &element;;) {
        chain.push_back(at);
        const XmlNode* parent = at->parent;
        if (!parent || parent->kind != NodeKind::Element ||
            (isForeignRoot(*at) && !standsInForeignContent(*at, scope))) {
            begins = true;
            break;
        }
        if (chain.size() >= walkedWithoutMemo) {
            const auto known = memo.spaces.find(parent);
            if (known != memo.spaces.end()) {
                above = known->second;
                break;
            }
        }
        at = parent;
    }
    const bool noted = chain.size() >= walkedWithoutMemo;
    Space space = above;
    for (std::size_t i = chain.size(); i-- > 0;) {
        const XmlNode& child = *chain[i];
        const bool stays =
            !(begins && i + 1 == chain.size()) && staysInSpaceOf(*child.parent, space, child);
        if (!stays)
            space = spaceOfRoot(child);
        if (noted)
            memo.spaces.try_emplace(&child, space);
    }
    return space;
}

} // namespace

bool readsAsForeign(const XmlNode& node, const ForeignScope* scope) {
    if (!standsInForeignContent(node, scope))
        return false;
    const XmlNode* parent = node.parent; // an element, since svg or math stands above
    if (!parent || parent->kind != NodeKind::Element)
        return true;
    std::optional<ForeignContent> memoOfThisCall;
    ForeignContent& memo = foreignContentMemo(memoOfThisCall);
    return staysInSpaceOf(*parent, spaceInForeignContent(*parent, scope, memo), node);
}

ForeignScope foreignScopeOf(const XmlNode& node, const ForeignScope* outer) {
    return {&node, isForeignRoot(node) || standsInForeignContent(node, outer)};
}

void forgetForeignContent() {
    if (foreignContentEnded)
        return;
    ForeignContent& memo = foreignContent;
    if (!memo.known.empty())
        std::unordered_map<const XmlNode*, bool>().swap(memo.known); // its storage too
    if (!memo.spaces.empty())
        std::unordered_map<const XmlNode*, Space>().swap(memo.spaces);
}

namespace {

// Browsers read every CR LF pair and every lone CR of a page as one LF
// before anything else, so a text that holds a CR is read from a copy with
// its line ends made so. Returns the copy, or an empty string when the text
// holds no CR.
std::string withLfLineEnds(const char* text) {
    const char* cr = std::strchr(text, '\r');
    if (!cr)
        return std::string();
    std::string copy(text, cr);
    for (const char* p = cr; *p; ++p) {
        if (*p != '\r') {
            copy += *p;
            continue;
        }
        copy += '\n';
        if (p[1] == '\n')
            ++p;
    }
    return copy;
}

// The position of text that stands where position stands in copy, the text
// with its line ends read as LF: each LF of copy made from CR LF spans two
// characters of text.
const char* positionInText(const char* text, const std::string& copy, const char* position) {
    if (!position)
        return nullptr;
    const char* p = text;
    for (const char* c = copy.c_str(); c != position; ++c, ++p) {
        if (*p == '\r' && p[1] == '\n')
            ++p;
    }
    return p;
}

} // namespace

const char* readElement(XmlNode& node, const char* text, ParseOptions& options) {
    const std::string copy = withLfLineEnds(text);
    if (copy.empty())
        return Reader(options, false).readElement(node, text);
    return positionInText(text, copy, Reader(options, false).readElement(node, copy.c_str()));
}

const char* readDocument(XmlDocument& document, const char* text, ParseOptions& options) {
    const std::string copy = withLfLineEnds(text);
    if (copy.empty())
        return Reader(options, true).readDocument(document, text);
    Reader(options, true).readDocument(document, copy.c_str());
    return endOf(text);
}

} // namespace html
} // namespace tovelin
