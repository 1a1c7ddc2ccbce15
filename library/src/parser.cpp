#include "tovelin/parser.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "always_inline.h"
#include "char_class.h"
#include "entity_codec.h"
#include "html_reader.h"
#include "huge_pages.h"
#include "internal_subset.h"
#include "library_global.h"
#include "node_pool.h"
#include "tovelin/tree.h"

namespace tovelin {

TOVELIN_LIBRARY_GLOBAL ParseOptions defaultParseOptions;

ParseOptions standardXmlOptions() {
    ParseOptions options;
    options.escapeChar = '\0';
    options.backslashHidesEnds = false;
    options.decodeCharacterReferences = true;
    options.keepMixedText = true;
    options.keepInstructionsAsWritten = true;
    options.expandDeclaredEntities = true;
    options.normalizeWhiteSpace = true;
    return options;
}

// ---------------------------------------------------------------------------
// Scanning functions

namespace {

// Follows escaping while a text is read left to right: an escape character
// escapes unless the character before it was an escaping one.
class EscapeTracker {
public:
    explicit EscapeTracker(char escape) : escape_(escape) {}
    // Whether c, the next character read, is an escaping escape character,
    // which the scans pass over.
    bool escapes(char c) {
        escaping_ = escape_ && c == escape_ && !escaping_;
        return escaping_;
    }

private:
    char escape_;
    bool escaping_ = false;
};

} // namespace

const char* skipSpaces(const char* p) {
    return p ? chars::skipSpace(p) : nullptr;
}

const char* findUnescaped(const char* p, char ch, char escape) {
    if (!p)
        return nullptr;
    const char set[3] = {ch, escape, '\0'};
    for (;;) {
        // Short runs are scanned here; a long one is left to strcspn.
        int n = 0;
        while (n < 16 && *p && *p != ch && (!escape || *p != escape)) {
            ++p;
            ++n;
        }
        if (n == 16)
            p += std::strcspn(p, set);
        if (!*p)
            return p;
        if (escape && *p == escape) {
            if (!p[1])
                return p + 1; // an escape right before the end hides nothing
            p += 2;
            continue;
        }
        return p;
    }
}

std::size_t unescapedLength(char escape, const char* begin, const char* end) {
    std::size_t count = 0;
    EscapeTracker tracker(escape);
    for (const char* p = begin; p < end && *p; ++p) {
        if (!tracker.escapes(*p))
            ++count;
    }
    return count;
}

void copyUnescaped(char* out, char escape, const char* begin, const char* end) {
    EscapeTracker tracker(escape);
    for (const char* p = begin; p && p < end && *p; ++p) {
        if (!tracker.escapes(*p))
            *out++ = *p;
    }
    *out = '\0';
}

const char* findAnyOf(const char* p, const char* set, char escape) {
    if (!p)
        return nullptr;
    if (!set)
        set = "";
    EscapeTracker tracker(escape);
    for (; *p; ++p) {
        if (!tracker.escapes(*p) && std::strchr(set, *p))
            return p;
    }
    return p;
}

namespace {

// The position after the text at p that matches pattern[0 .. length) under
// case folding, escaping escape characters skipped; null when it does not
// match. Escaping is judged afresh from p.
const char* matchEnd(const char* p, const char* pattern, std::size_t length, char escape) {
    EscapeTracker tracker(escape);
    for (std::size_t matched = 0; matched < length; ++p) {
        if (!*p)
            return nullptr;
        if (tracker.escapes(*p))
            continue;
        if (chars::fold(*p) != chars::fold(pattern[matched]))
            return nullptr;
        ++matched;
    }
    return p;
}

// Where a closing marker stands: begin is the position findNoCase gives,
// end the position just past the marker's last character (both the end of
// text when the marker is missing).
struct MarkerMatch {
    const char* begin;
    const char* end;
};

MarkerMatch findMarker(const char* p, const char* pattern, std::size_t length, char escape) {
    EscapeTracker tracker(escape);
    for (; *p; ++p) {
        if (tracker.escapes(*p))
            continue;
        if (*p == escape || chars::fold(*p) == chars::fold(pattern[0])) {
            if (const char* end = matchEnd(p, pattern, length, escape))
                return {p, end};
        }
    }
    return {p, p};
}

// Whether the text at p begins with pattern[0 .. length) under case folding.
bool startsWithNoCase(const char* p, const char* pattern, std::size_t length) {
    return matchEnd(p, pattern, length, '\0') != nullptr;
}

bool isBlankRange(const char* begin, const char* end) {
    while (begin != end && chars::has(*begin, chars::Space))
        ++begin;
    return begin == end;
}

bool isBlank(const std::string& text) {
    return isBlankRange(text.data(), text.data() + text.size());
}

// Sets target to [begin, end); appending to an empty string, the usual
// case, skips the general replacement.
void setText(std::string& target, const char* begin, const char* end) {
    auto length = static_cast<std::size_t>(end - begin);
    if (target.empty())
        target.append(begin, length);
    else
        target.assign(begin, length);
}

// How the white space of a value is read: as written, or as standard XML
// reads it, with CR LF and a lone CR as LF (line ends), and in attribute
// values then TAB, LF and CR as a space.
enum class WhiteSpace { AsWritten, LineEnds, AttributeValue };

// Whether white space is read as standard XML reads it. Then TAB, CR and LF
// also end the names that a space ends.
bool readsXmlWhiteSpace(const ParseOptions& options) {
    return options.normalizeWhiteSpace && !options.html;
}

// The rule for the text of elements and sections, and for the data of
// processing instructions.
WhiteSpace textWhiteSpace(const ParseOptions& options) {
    return readsXmlWhiteSpace(options) ? WhiteSpace::LineEnds : WhiteSpace::AsWritten;
}

WhiteSpace attributeWhiteSpace(const ParseOptions& options) {
    return readsXmlWhiteSpace(options) ? WhiteSpace::AttributeValue : WhiteSpace::AsWritten;
}

// Whether reading [begin, end) under rule changes some character of it.
bool changesWhiteSpace(const char* begin, const char* end, WhiteSpace rule) {
    if (rule == WhiteSpace::AsWritten)
        return false;
    if (rule == WhiteSpace::LineEnds)
        return chars::findByte(begin, end, '\r') != end;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\t' || *p == '\n' || *p == '\r')
            return true;
    }
    return false;
}

// Sets target to [begin, end) read under rule. A CR LF pair gives one
// character, so the text only ever shortens.
void setNormalizedText(std::string& target, const char* begin, const char* end, WhiteSpace rule) {
    target.resize(static_cast<std::size_t>(end - begin));
    char* out = &target[0];
    for (const char* p = begin; p != end; ++p) {
        char c = *p;
        if (c == '\r') {
            c = '\n';
            if (p + 1 != end && p[1] == '\n')
                ++p;
        }
        if (rule == WhiteSpace::AttributeValue && (c == '\n' || c == '\t'))
            c = ' ';
        *out++ = c;
    }
    target.resize(static_cast<std::size_t>(out - target.data()));
}

// Removes the escaping escape characters from target.
void unescapeInPlace(std::string& target, char escape) {
    const char* begin = target.data();
    const char* end = begin + target.size();
    if (!escape || chars::findByte(begin, end, escape) == end)
        return;
    const std::size_t length = unescapedLength(escape, begin, end);
    copyUnescaped(&target[0], escape, begin, end); // never writes ahead of what it reads
    target.resize(length);
}

// assignRange with the white space read under rule, telling whether the
// target was set. Trimming first gives what trimming the read text would:
// the rule only turns white space into white space.
bool assignRangeChanged(const char* begin, const char* end, std::string& target, bool trim,
                        char escape, WhiteSpace rule = WhiteSpace::AsWritten) {
    if (trim) {
        while (begin < end && chars::has(*begin, chars::Space))
            ++begin;
        while (end > begin && chars::has(end[-1], chars::Space))
            --end;
    }
    if (end <= begin)
        return false;
    if (changesWhiteSpace(begin, end, rule)) {
        setNormalizedText(target, begin, end, rule);
        unescapeInPlace(target, escape);
        return true;
    }
    if (!escape || chars::findByte(begin, end, escape) == end) {
        setText(target, begin, end);
        return true;
    }
    target.resize(unescapedLength(escape, begin, end));
    copyUnescaped(target.data(), escape, begin, end);
    return true;
}

// When a value may be stored as it stands: unless values are trimmed, or
// decoded with a table whose references begin with different bytes, a value
// that holds no escape character and no first byte of a reference is what
// unescaping and decoding would give.
struct PlainValueRule {
    bool applies;
    char referenceStart; // 0 when values are not decoded
};

PlainValueRule plainValueRule(const ParseOptions& options) {
    const bool decoding = options.decodeEntities && options.entities;
    char start = decoding ? EntityCodec::referenceStart(*options.entities) : '\0';
    if (start != '&')
        start = '\0'; // every '&' is looked at, for the references decoding keeps
    return {!options.trimValue && (!decoding || start), start};
}

// The escape character of the searches that find where an attribute value
// or an element's text ends; 0 for none.
char endEscape(const ParseOptions& options) {
    return options.backslashHidesEnds ? '\\' : '\0';
}

// Counts one more of omission, first met at position unless one was before.
void note(Omission& omission, const char* position) {
    if (!omission.firstPosition)
        omission.firstPosition = position;
    ++omission.count;
}

// Counts the references in the text [begin, end) of a decoded value that
// decoding keeps as they stand.
void noteUndecodedReferences(const char* begin, const char* end, ParseOptions& options,
                             const detail::InternalSubset* declared) {
    for (const char* p = chars::findByte(begin, end, '&'); p != end;
         p = chars::findByte(p + 1, end, '&')) {
        if (EntityCodec::hasReferenceForm(p, end) &&
            !EntityCodec::decodesAt(*options.entities, p, options.decodeCharacterReferences) &&
            !(declared && declared->expands(p, end)))
            note(options.leftOut.undecodedReferences, p);
    }
}

// Decodes target, the value read from [begin, end), with the entities the
// document type declares too. Kept out of line: few texts declare any.
TOVELIN_NOINLINE void decodeWithDeclared(const char* begin, const char* end, std::string& target,
                                         ParseOptions& options, WhiteSpace rule,
                                         detail::InternalSubset& declared) {
    const auto expand = [&](const char* p, const char* textEnd, std::string& out) {
        return declared.expand(p, textEnd, rule == WhiteSpace::AttributeValue, out);
    };
    if (EntityCodec::decodeExpanding(*options.entities, target, options.decodeCharacterReferences,
                                     expand))
        noteUndecodedReferences(begin, end, options, &declared);
}

// Stores an attribute value or element text: white space read under rule,
// trimmed, unescaped, decoded (with the entities declared for the text, when
// declared is not null).
void storeValue(const char* begin, const char* end, std::string& target, ParseOptions& options,
                WhiteSpace rule, detail::InternalSubset* declared) {
    const PlainValueRule plain = plainValueRule(options);
    if (plain.applies && begin < end &&
        chars::findEither(begin, end, options.escapeChar, plain.referenceStart) == end &&
        !changesWhiteSpace(begin, end, rule)) {
        setText(target, begin, end);
        return;
    }
    bool changed =
        assignRangeChanged(begin, end, target, options.trimValue, options.escapeChar, rule);
    if (!options.decodeEntities || !options.entities)
        return;
    // An unchanged target is blank here (text is only stored into a blank
    // value), and decoding leaves blank text alone with all usual tables.
    // Decoding tells whether it kept a reference; only then is the text
    // searched for where each one stands.
    if (!changed && !EntityCodec::decodingMayChangeBlank(*options.entities))
        return;
    if (declared) {
        decodeWithDeclared(begin, end, target, options, rule, *declared);
        return;
    }
    if (EntityCodec::decodeInPlace(*options.entities, target, options.decodeCharacterReferences))
        noteUndecodedReferences(begin, end, options, nullptr);
}

// The quick reading of element text and quoted attribute values: where the
// plain value rule applies, a value that also holds no backslash is stored as
// it stands, and one scan finds both where it ends and whether it is such a
// value. White space read other than as written takes a second scan of the
// value.
class PlainValueScan {
public:
    PlainValueScan(const ParseOptions& options, WhiteSpace whiteSpace) {
        const PlainValueRule rule = plainValueRule(options);
        enabled_ = rule.applies;
        referenceStart_ = rule.referenceStart;
        escape_ = options.escapeChar;
        endEscape_ = endEscape(options);
        whiteSpace_ = whiteSpace;
    }

    // Where a value beginning at p and ending at the first unescaped `last`
    // (or the end of text) ends, when it is stored as it stands; null when
    // it is not, or when it is empty.
    const char* plainEnd(const char* p, char last) const {
        if (!enabled_)
            return nullptr;
        const char* q =
            chars::findStopOrEnd(p, last, endEscape_ ? endEscape_ : last, escape_ ? escape_ : last,
                                 referenceStart_ ? referenceStart_ : last);
        if (q == p || (*q != last && *q))
            return nullptr;
        return changesWhiteSpace(p, q, whiteSpace_) ? nullptr : q;
    }

private:
    bool enabled_;
    WhiteSpace whiteSpace_;
    char escape_;
    char endEscape_;
    char referenceStart_;
};

void recordError(ParseOptions& options, ParseError code, const char* position,
                 std::string message) {
    options.errorOccurred = true;
    options.errorPosition = position;
    options.errorCode = code;
    options.errorMessage = std::move(message);
}

// The last search for the end of an attribute name within one text: the
// search from `from` found `stop` (null when the text ends first). No stop
// lies in [from, stop), so a later search from a position in that range has
// the same answer. The attribute lists of processing instructions end at
// "?>" while this search does not, so without the memo every instruction
// could scan the same rest of the text again.
class NameStopSearch {
public:
    explicit NameStopSearch(const ParseOptions& options)
        : stops_(readsXmlWhiteSpace(options) ? chars::XmlAttributeNameStop
                                             : chars::AttributeNameStop) {}

    const char* find(const char* q) {
        if (!from_ || q < from_ || (stop_ && q > stop_)) {
            from_ = q;
            stop_ = chars::findFlag(q, stops_);
        }
        return stop_;
    }

private:
    const chars::Flag stops_;
    const char* from_ = nullptr;
    const char* stop_ = nullptr;
};

// The attributes read for a node, appended to its list a batch at a time,
// so that a list of up to 16 is allocated once and at its size.
class PendingAttributes {
public:
    explicit PendingAttributes(XmlNode& node) : node_(node) {}
    // Left with attributes only when an exception interrupts the list: the
    // node keeps those read before, as it keeps its children. They are freed
    // only when appending them fails too.
    ~PendingAttributes() {
        if (count_ == 0)
            return;
        try {
            flush();
        } catch (...) {
            for (std::size_t i = 0; i < count_; ++i)
                delete items_[i];
        }
    }
    PendingAttributes(const PendingAttributes&) = delete;
    PendingAttributes& operator=(const PendingAttributes&) = delete;

    // Takes attribute once add returns.
    void add(XmlAttribute* attribute) {
        if (count_ == batch)
            flush();
        items_[count_++] = attribute;
    }
    // Appends what is pending to the node's list.
    void flush() {
        if (count_ == 0)
            return;
        node_.attributes.insert(node_.attributes.end(), items_, items_ + count_);
        count_ = 0;
    }

private:
    static constexpr std::size_t batch = 16;
    XmlNode& node_;
    XmlAttribute* items_[batch];
    std::size_t count_ = 0;
};

// Reads an attribute list from p into pending, the white space of its
// values read under rule, their references decoded with the declared
// entities too when there are any; until is null for a list that ends at
// '>' or '/', else the position at or after which the list ends.
const char* readAttributeList(XmlNode& node, const char* p, const char* until,
                              ParseOptions& options, NameStopSearch& nameStops,
                              PendingAttributes& pending, WhiteSpace rule,
                              detail::InternalSubset* declared) {
    const PlainValueScan plain(options, rule);
    for (;;) {
        if (!p || !*p)
            return nullptr;
        const char* q = chars::skipSpace(p);
        if (until) {
            if (q >= until)
                return q;
        } else if (*q == '>' || *q == '/') {
            return q;
        }
        const char* nameEnd = nameStops.find(q);
        if (!nameEnd) {
            if (!options.errorOccurred)
                recordError(options, ParseError::AttributeError, q,
                            "<" + node.name + "> attribute has error ");
            return nullptr;
        }
        // The attribute joins the list once it is complete. Its name is made
        // together with the record rather than filled into an empty string.
        std::unique_ptr<XmlAttribute> owned(new XmlAttribute{
            std::string(q, static_cast<std::size_t>(nameEnd - q)), std::string(), &node});
        XmlAttribute* attribute = owned.get();
        p = chars::skipSpace(nameEnd);
        if (*p == '=') {
            const char* v = chars::skipSpace(p + 1);
            if (*v == '"' || *v == '\'') {
                const char* valueEnd = plain.plainEnd(v + 1, *v);
                if (valueEnd) {
                    setText(attribute->value, v + 1, valueEnd);
                } else {
                    valueEnd = findUnescaped(v + 1, *v, endEscape(options));
                    storeValue(v + 1, valueEnd, attribute->value, options, rule, declared);
                }
                p = *valueEnd ? valueEnd + 1 : valueEnd;
            } else {
                const char* valueEnd = findAnyOf(v, readsXmlWhiteSpace(options) ? " \t\r\n>" : " >",
                                                 endEscape(options));
                storeValue(v, valueEnd, attribute->value, options, rule, declared);
                p = valueEnd;
            }
        }
        pending.add(attribute);
        owned.release();
    }
}

const char* readAttributes(XmlNode& node, const char* p, const char* until, ParseOptions& options,
                           NameStopSearch& nameStops, WhiteSpace rule,
                           detail::InternalSubset* declared = nullptr) {
    PendingAttributes pending(node);
    const char* end =
        readAttributeList(node, p, until, options, nameStops, pending, rule, declared);
    pending.flush();
    return end;
}

// Whether the node being loaded stands inside an element (its parent is not
// a document), where a section takes the place of one child.
bool standsInsideElement(const XmlNode& parsing) {
    return parsing.parent && parsing.parent->kind != NodeKind::Document;
}

// Makes a node of kind holding [begin, end), its white space read under
// rule and nothing else changed, in the children of the parsing node's
// parent, or of its document; none when it has neither.
void placeTextSection(XmlNode& parsing, NodeKind kind, const char* name, const char* begin,
                      const char* end, WhiteSpace rule) {
    XmlNode* owner = parsing.parent ? parsing.parent : parsing.document;
    if (!owner)
        return;
    auto node = pool::makeRecord<XmlNode>();
    node->kind = kind;
    node->name = name;
    node->parent = owner;
    node->document = parsing.document;
    assignRangeChanged(begin, end, node->value, false, '\0', rule);
    owner->children.push_back(node.get());
    node.release();
}

// Reads a comment or CDATA section whose opening marker (openLength
// characters) stands at start, placed by placeTextSection.
const char* readTextSection(XmlNode& parsing, const char* start, std::size_t openLength,
                            const char* closeMarker, NodeKind kind, const char* name,
                            const ParseOptions& options) {
    // The library's own reading looks for the closing marker from the
    // opening one, so that "<!-->" is an empty comment; XML looks after it,
    // so that "<!-->x-->" holds ">x".
    const char* from = readsXmlWhiteSpace(options) ? start + openLength : start;
    MarkerMatch close = findMarker(from, closeMarker, std::strlen(closeMarker), options.escapeChar);
    placeTextSection(parsing, kind, name, start + openLength, close.begin, textWhiteSpace(options));
    return close.end;
}

// Where a document type declaration ends: its value runs to valueEnd, and
// reading goes on at resume.
struct DeclarationEnd {
    const char* valueEnd;
    const char* resume;
};

// The ends of the document type declarations of one text. The end of a
// declaration whose text begins at p is the '>' outside quoted strings and
// outside the bracketed internal subset, inside which comments and
// processing instructions are passed over whole, since they may hold any
// character. Without that '>', the value runs to the end of the text, unless
// a quoted string or the subset is still open there: then it ends where the
// one left open began, and reading goes on from that place. A value that
// leaves one open could not be written back as a declaration that reads the
// same.
//
// Reading goes on inside what such a search passed over, so the same text
// may be searched again for each declaration found there. Two searches that
// stand at the same position, both inside a subset or both outside, go on
// alike, so every search remembers where it went at some of the places
// where it looked at a character, and a later search that comes to one of
// them takes its answer from there. The searches for closing marks remember
// their last answer as NameStopSearch does.
class DocumentTypeSearch {
public:
    DeclarationEnd find(const char* p);

private:
    // Where a search from a remembered place ends. Inside a subset, failing
    // there means ending at the '[' that opened it, which differs between
    // searches: atSubset says so, and end is then unused.
    struct Outcome {
        DeclarationEnd end;
        bool atSubset;
    };
    // A place where the current search looked: subset tells how many
    // subsets it had opened, inSubset whether one was open.
    struct Visit {
        const char* position;
        bool inSubset;
        std::size_t subset;
    };
    // The last search for one closing mark, as NameStopSearch keeps it.
    struct MarkSearch {
        const char* from = nullptr;
        const char* found = nullptr;
    };

    // One place in this many is remembered, which bounds the memory taken
    // while a search that meets a remembered place stops soon after.
    static constexpr std::size_t remembered = 16;

    static std::uintptr_t key(const char* position, bool inSubset) {
        return reinterpret_cast<std::uintptr_t>(position) * 2 + (inSubset ? 1 : 0);
    }
    static const char* findMark(MarkSearch& search, const char* from, const char* mark);
    void remember(const Outcome& outcome, std::size_t subsets);

    std::unordered_map<std::uintptr_t, Outcome> outcomes_;
    std::vector<Visit> visits_; // the places the current search remembers
    MarkSearch quotes_[2];      // '"' and '\''
    MarkSearch commentEnds_;
    MarkSearch instructionEnds_;
};

const char* DocumentTypeSearch::findMark(MarkSearch& search, const char* from, const char* mark) {
    if (!search.from || from < search.from || (search.found && from > search.found)) {
        search.from = from;
        search.found = mark[1] ? std::strstr(from, mark) : std::strchr(from, mark[0]);
    }
    return search.found;
}

DeclarationEnd DocumentTypeSearch::find(const char* p) {
    const char* subset = nullptr; // the '[' of the open internal subset
    std::size_t subsets = 0;
    std::size_t looked = 0;
    Outcome outcome{{nullptr, nullptr}, false};
    for (;;) {
        const char c = *p;
        if (!c) {
            outcome = subset ? Outcome{{}, true} : Outcome{{p, p}, false};
            break;
        }
        if (c == '"' || c == '\'' || c == '>' || c == '[' || c == ']' || c == '<') {
            if (!outcomes_.empty()) {
                auto known = outcomes_.find(key(p, subset));
                if (known != outcomes_.end()) {
                    outcome = known->second;
                    break;
                }
            }
            if (++looked % remembered == 0)
                visits_.push_back({p, subset != nullptr, subsets});
        }
        const char* close = nullptr;
        std::size_t markLength = 1;
        if (c == '"' || c == '\'') {
            close = findMark(quotes_[c == '"' ? 0 : 1], p + 1, c == '"' ? "\"" : "'");
        } else if (subset && std::strncmp(p, "<!--", 4) == 0) {
            close = findMark(commentEnds_, p + 4, "-->");
            markLength = 3;
        } else if (subset && p[0] == '<' && p[1] == '?') {
            close = findMark(instructionEnds_, p + 2, "?>");
            markLength = 2;
        } else {
            if (c == '>' && !subset) {
                outcome = {{p, p + 1}, false};
                break;
            }
            if (c == '[' && !subset) {
                subset = p;
                ++subsets;
            } else if (c == ']') {
                subset = nullptr;
            }
            ++p;
            continue;
        }
        if (!close) {
            outcome = subset ? Outcome{{}, true} : Outcome{{p, p}, false};
            break;
        }
        p = close + markLength;
    }
    if (outcome.atSubset)
        outcome = {{subset, subset}, true};
    remember(outcome, subsets);
    return outcome.end;
}

// Stores, for every place the search just ended remembered, where a search
// from there ends: as this one did, or at the '[' of its own subset when
// this one failed inside the subset that was open at that place. Only a
// search that failed is remembered: after one that found its '>' or the end
// of the text, reading goes on past all it looked at.
void DocumentTypeSearch::remember(const Outcome& outcome, std::size_t subsets) {
    const DeclarationEnd& end = outcome.end;
    const bool failed = end.resume == end.valueEnd && *end.resume;
    for (std::size_t i = 0; failed && i < visits_.size(); ++i) {
        const Visit& visit = visits_[i];
        const bool atSubset = outcome.atSubset && visit.inSubset && visit.subset == subsets;
        outcomes_[key(visit.position, visit.inSubset)] = {end, atSubset};
    }
    visits_.clear();
}

// The searches of one text that remember what they found. Most texts hold
// no document type declaration, so its search is made when one is met.
struct TextSearches {
    explicit TextSearches(const ParseOptions& options) : nameStops(options) {}
    DocumentTypeSearch& documentTypes() {
        if (!documentTypeSearch)
            documentTypeSearch = std::make_unique<DocumentTypeSearch>();
        return *documentTypeSearch;
    }
    NameStopSearch nameStops;
    std::unique_ptr<DocumentTypeSearch> documentTypeSearch;
    // The entities and attribute types the first document type declaration
    // declares, when it declares some and is read with expandDeclaredEntities.
    std::unique_ptr<detail::InternalSubset> declared;
    bool documentTypeRead = false;
};

// Reads the entities and attribute types that the document type declaration
// at p, whose value ends at valueEnd, declares, for the values read after it.
void readDocumentTypeSubset(const char* p, const char* valueEnd, const ParseOptions& options,
                            TextSearches& searches) {
    std::string declaration;
    assignRangeChanged(p + 9, valueEnd, declaration, false, '\0', textWhiteSpace(options));
    auto declared = std::make_unique<detail::InternalSubset>(
        declaration, *options.entities, std::strlen(p), readsXmlWhiteSpace(options));
    if (!declared->empty())
        searches.declared = std::move(declared);
}

// Reads a document type declaration ("<!DOCTYPE" at p), placed as a comment
// is; its value is the text after the marker up to the '>', as written.
const char* readDocumentType(XmlNode& parsing, const char* p, ParseOptions& options,
                             TextSearches& searches) {
    const DeclarationEnd end = searches.documentTypes().find(p + 9);
    placeTextSection(parsing, NodeKind::DocumentType, "#DOCTYPE", p + 9, end.valueEnd,
                     textWhiteSpace(options));
    const bool insideElement = standsInsideElement(parsing);
    if (options.expandDeclaredEntities && options.decodeEntities && options.entities &&
        !insideElement && !searches.documentTypeRead)
        readDocumentTypeSubset(p, end.valueEnd, options, searches);
    searches.documentTypeRead = searches.documentTypeRead || !insideElement;
    return end.resume;
}

const char* readComment(XmlNode& parsing, const char* p, ParseOptions& options, TextSearches&) {
    return readTextSection(parsing, p, 4, "-->", NodeKind::Comment, "#COMMENT", options);
}

const char* readCData(XmlNode& parsing, const char* p, ParseOptions& options, TextSearches&) {
    return readTextSection(parsing, p, 9, "]]>", NodeKind::CData, "#CDATA", options);
}

// Whether the data of a processing instruction, [p, end), is what its
// pseudo-attributes give back when they are written: white space and
// name="value" pairs, in either quote, whose values hold nothing that output
// encodes or that reading removes.
bool isPlainPseudoAttributeList(const char* p, const char* end, const ParseOptions& options) {
    for (;;) {
        while (p < end && chars::has(*p, chars::Space))
            ++p;
        if (p >= end)
            return true;
        const char* name = p;
        while (p < end && *p != '=' && !chars::has(*p, chars::Space))
            ++p;
        const char* equals = chars::skipSpace(p);
        if (p == name || equals >= end || *equals != '=')
            return false;
        const char* open = chars::skipSpace(equals + 1);
        if (open >= end || (*open != '"' && *open != '\''))
            return false;
        const char* value = open + 1;
        for (p = value; p < end && *p != *open; ++p) {
            if (std::strchr("&<>\"'", *p) || (options.escapeChar && *p == options.escapeChar))
                return false;
        }
        if (p >= end)
            return false;
        if (options.trimValue && p > value &&
            (chars::has(*value, chars::Space) || chars::has(p[-1], chars::Space)))
            return false;
        ++p;
    }
}

// Reads a processing instruction at p into the document of the parsing node,
// or, keeping instructions as written, one met inside an element into that
// element. Without that option, one met inside an element, or one whose data
// its pseudo-attributes do not hold as written, is counted as altered; with
// it, such data is kept in the value as written.
const char* readInstruction(XmlNode& parsing, const char* p, ParseOptions& options,
                            TextSearches& searches) {
    MarkerMatch close = findMarker(p, "?>", 2, options.escapeChar);
    const bool insideElement = standsInsideElement(parsing);
    const bool asWritten = options.keepInstructionsAsWritten;
    XmlNode* owner = insideElement && asWritten ? parsing.parent : parsing.document;
    if (!owner) {
        if (insideElement)
            note(options.leftOut.alteredInstructions, p); // dropped
        return close.end;
    }
    const char* targetEnd = std::strpbrk(p + 2, readsXmlWhiteSpace(options) ? " \t\r\n?>" : " ?>");
    const bool hasTarget = targetEnd && targetEnd <= close.begin;
    const bool plain = hasTarget && isPlainPseudoAttributeList(targetEnd, close.begin, options);
    if (asWritten ? !hasTarget : insideElement || !plain)
        note(options.leftOut.alteredInstructions, p);
    auto node = pool::makeRecord<XmlNode>();
    node->kind = NodeKind::ProcessingInstruction;
    node->parent = owner;
    node->document = parsing.document;
    if (targetEnd)
        node->name.assign(p + 2, static_cast<std::size_t>(targetEnd - (p + 2)));
    // The data of an instruction keeps its TABs and line breaks.
    if (hasTarget && asWritten && !plain)
        assignRangeChanged(chars::skipSpace(targetEnd), close.begin, node->value, false, '\0',
                           textWhiteSpace(options));
    else if (targetEnd)
        readAttributes(*node, targetEnd, close.begin, options, searches.nameStops,
                       textWhiteSpace(options));
    owner->children.push_back(node.get());
    node.release();
    return close.end;
}

// The sections, in the order in which each pass looks for them.
struct SectionKind {
    const char* openingMarker;
    std::size_t markerLength;
    const char* (*load)(XmlNode&, const char*, ParseOptions&, TextSearches&);
};

constexpr SectionKind sectionKinds[] = {
    {"<?", 2, readInstruction},
    {"<!--", 4, readComment},
    {"<![CDATA[", 9, readCData},
    {"<!DOCTYPE", 9, readDocumentType},
};

// parseSections, with the attribute-name searches of the current text.
const char* readSections(XmlNode& node, bool& stopAfterSection, const char* p,
                         ParseOptions& options, TextSearches& searches) {
    stopAfterSection = false;
    // Inside an element every section takes the place of one child.
    const bool insideElement = standsInsideElement(node);
    bool readSome;
    do {
        readSome = false;
        for (const SectionKind& kind : sectionKinds) {
            p = skipSpaces(p);
            if (!startsWithNoCase(p, kind.openingMarker, kind.markerLength))
                continue;
            p = kind.load(node, p, options, searches);
            readSome = true;
            if (insideElement) {
                stopAfterSection = true;
                return p;
            }
        }
    } while (readSome);
    return p;
}

// Takes the children out of node's list, which is left empty, in order.
std::vector<std::unique_ptr<XmlNode>> takeChildren(XmlNode& node) {
    std::vector<std::unique_ptr<XmlNode>> taken;
    taken.reserve(node.children.size());
    for (XmlNode* child : node.children)
        taken.emplace_back(child);
    node.children.clear();
    return taken;
}

// Hands every child in node's list to handler, in order, and destroys it;
// the list is left empty. Those not yet handed over when handler throws are
// destroyed too.
void handOverChildren(XmlNode& node, ChildHandler& handler) {
    if (node.children.empty())
        return;
    for (std::unique_ptr<XmlNode>& child : takeChildren(node)) {
        handler.take(*child);
        child.reset();
    }
}

// Reads one element with everything nested in it. Nesting is kept on an
// explicit stack of open elements, so the depth of the text is bounded only
// by memory.
class ElementReader {
public:
    // With a handler, the children of the top element go to it instead of
    // into its list.
    // entityDepth counts the entities whose markup is being read around
    // the text this reader reads.
    ElementReader(ParseOptions& options, TextSearches& searches, ChildHandler* handler,
                  unsigned entityDepth = 0)
        : options_(options), searches_(searches), plain_(options, textWhiteSpace(options)),
          endTagStops_(readsXmlWhiteSpace(options) ? chars::XmlEndTagNameStop
                                                   : chars::EndTagNameStop),
          handler_(handler), entityDepth_(entityDepth) {}
    ~ElementReader();
    ElementReader(const ElementReader&) = delete;
    ElementReader& operator=(const ElementReader&) = delete;

    const char* read(XmlNode& top, const char* text);

private:
    // An element whose content is being read. Every frame but the first owns
    // its node until the node is handed to the element below it.
    struct Frame {
        std::unique_ptr<XmlNode> owned;
        XmlNode* node;
        const char* startTag;    // the '<' of its start tag
        bool valueBlank;         // whether node->value may still take a run of text
        std::size_t pendingFrom; // where its children begin in pending_
        // Blank text that is to become the value unless other text replaces
        // it first. The white space between children replaces a blank value
        // again and again; it is kept as a range of the text and stored
        // once, when the element ends.
        const char* blankBegin = nullptr;
        const char* blankEnd = nullptr;
    };
    // What reading a start tag gave: either the element is complete (or
    // failed, or was no element) and position is its result, or it has
    // content, position is the '>' that ends its start tag and tag its '<'.
    struct StartTag {
        const char* position;
        bool hasContent;
        const char* tag = nullptr;
    };
    // What the content loop does next after a child has been read.
    struct Next {
        bool elementEnds; // the open element is complete with position
        const char* position;
    };

    StartTag readStartTag(XmlNode& node, const char* text, bool fresh);
    void noteLeadingText(const char* from, const char* to);
    const char* openElement(std::unique_ptr<XmlNode> owned, XmlNode& node, const StartTag& start);
    Next afterChild(Frame& frame, std::unique_ptr<XmlNode> child, const char* result);
    Next readEndTag(Frame& frame, const char* tag);
    const char* pastEndTag(const char* stop, bool endsElement) const;
    const char* readText(Frame& frame, const char* begin);
    const char* readLaterText(Frame& frame, const char* begin);
    detail::InternalSubset::MarkupReference markupReference(const Frame& frame, const char* begin,
                                                            const char* end) const;
    const char* readTextWithMarkup(Frame& frame, const char* begin, const char* end,
                                   detail::InternalSubset::MarkupReference reference, bool toValue);
    std::unique_ptr<XmlNode> readEntityMarkup(const Frame& frame, const std::string& markup);
    void keepContent(Frame& frame, XmlNode& content, std::string& text, bool& toValue);
    void appendText(const char* begin, const char* end, std::string& text);
    void keepText(Frame& frame, std::string& text, bool toValue);
    void noteUnclosedElements();
    void storeBlankText(Frame& frame);
    void completeFrame(Frame& frame);
    void flushChildren(Frame& frame);
    void flushBeforeSections();
    void makeRoomForFrame();
    void keepChild(Frame& frame, std::unique_ptr<XmlNode> child);
    void handPlacedSections();

    // The length of the stack of open elements from which it is grown by
    // makeRoomForFrame (a few megabytes of frames).
    static constexpr std::size_t longStack = std::size_t(1) << 16;
    // How deep the markup of entities may nest in the markup of others.
    static constexpr unsigned maxEntityDepth = 64;

    ParseOptions& options_;
    TextSearches& searches_;
    const PlainValueScan plain_;
    const chars::Flag endTagStops_; // the bytes that end an end-tag name
    ChildHandler* const handler_;
    const unsigned entityDepth_;
    bool textEnded_ = false; // the open elements have been counted as unclosed

    std::vector<Frame> open_; // the open elements, innermost last
    // The children read for the open elements and not yet in their lists,
    // those of each frame from its pendingFrom on. Each list is then filled
    // with one allocation of the right size when its element ends.
    std::vector<XmlNode*> pending_;
};

const char* ElementReader::read(XmlNode& top, const char* text) {
    StartTag start = readStartTag(top, text, false);
    if (!start.hasContent)
        return start.position;
    const char* p = openElement(nullptr, top, start);
    for (;;) {
        Next next;
        const char* open = *p == '<' ? p : std::strchr(p, '<');
        if (!*p) {
            noteUnclosedElements();
            next = {true, p}; // the text ends inside the element: it ends there
        } else if (!open || open[1] == '/') {
            // A child read from here would meet an end tag (or no '<' at
            // all) and be discarded unnamed, so none is made.
            next = afterChild(open_.back(), nullptr, open);
        } else {
            XmlNode& holder = *open_.back().node;
            auto child = pool::makeRecord<XmlNode>();
            child->parent = &holder;
            child->document = holder.document;
            child->kind = NodeKind::Element;
            if (open[1] == '?' || open[1] == '!')
                flushBeforeSections();
            StartTag childStart = readStartTag(*child, open, true);
            if (handler_ && open_.size() == 1)
                handPlacedSections(); // a section read in place of a child
            if (childStart.hasContent) {
                XmlNode& node = *child;
                p = openElement(std::move(child), node, childStart);
                continue;
            }
            next = afterChild(open_.back(), std::move(child), childStart.position);
        }
        // Hand every element that is now complete to the one below it.
        while (next.elementEnds) {
            completeFrame(open_.back());
            if (open_.size() == 1) {
                if (handler_)
                    handPlacedSections();
                return next.position;
            }
            std::unique_ptr<XmlNode> finished = std::move(open_.back().owned);
            open_.pop_back();
            next = afterChild(open_.back(), std::move(finished), next.position);
        }
        p = next.position;
    }
}

ElementReader::~ElementReader() {
    // Reached with frames left only when an exception interrupts the load:
    // each element keeps the children and text read for it, as it would
    // have without the batching.
    while (!open_.empty()) {
        try {
            completeFrame(open_.back());
        } catch (...) {
            // the children are freed; the out-of-memory error goes on
        }
        open_.pop_back();
    }
}

// Pushes the frame of an element whose start tag has content and reads the
// text that begins its content, when its value is blank; returns where the
// loop goes on (the '>' that ends the start tag otherwise). Keeping mixed
// text, only that first run can become the value.
const char* ElementReader::openElement(std::unique_ptr<XmlNode> owned, XmlNode& node,
                                       const StartTag& start) {
    makeRoomForFrame();
    open_.push_back({std::move(owned), &node, start.tag, isBlank(node.value), pending_.size()});
    Frame& frame = open_.back();
    if (!frame.valueBlank)
        return start.position;
    const char* p = readText(frame, start.position + 1);
    if (options_.keepMixedText)
        frame.valueBlank = false;
    return p;
}

// Every element still open when the text ends is left unclosed; they are
// counted once, when the innermost one meets the end.
void ElementReader::noteUnclosedElements() {
    if (textEnded_)
        return;
    textEnded_ = true;
    Omission& unclosed = options_.leftOut.unclosedElements;
    note(unclosed, open_.front().startTag);
    unclosed.count += open_.size() - 1;
}

// A deeply nested text makes the stack of open elements very long, and
// each time it doubles it moves into fresh memory; a long one is grown here
// instead, into a block advised for huge pages before it is filled.
void ElementReader::makeRoomForFrame() {
    if (open_.size() < open_.capacity() || open_.capacity() < longStack)
        return;
    std::vector<Frame> larger;
    larger.reserve(2 * open_.capacity());
    adviseHugePages(larger.data(), larger.capacity() * sizeof(Frame));
    for (Frame& frame : open_)
        larger.push_back(std::move(frame));
    open_.swap(larger);
}

// Takes child, complete, for frame: into the pending children, or, for a
// child of the top element under a handler, to the handler, after the
// sections placed in the top element's list before it.
void ElementReader::keepChild(Frame& frame, std::unique_ptr<XmlNode> child) {
    if (!handler_ || &frame != &open_.front()) {
        pending_.push_back(child.get());
        child.release();
        return;
    }
    handPlacedSections();
    handler_->take(*child);
}

// Hands over what was placed in the top element's list as it was read: the
// comments and CDATA sections among its children (and the processing
// instructions of the text when the top node is a document itself).
void ElementReader::handPlacedSections() {
    handOverChildren(*open_.front().node, *handler_);
}

void ElementReader::completeFrame(Frame& frame) {
    storeBlankText(frame);
    flushChildren(frame);
}

void ElementReader::storeBlankText(Frame& frame) {
    if (!frame.blankBegin)
        return;
    const char* begin = frame.blankBegin;
    frame.blankBegin = nullptr;
    setText(frame.node->value, begin, frame.blankEnd);
}

// Appends the pending children of frame, the innermost frame or the top
// one, to its list.
void ElementReader::flushChildren(Frame& frame) {
    std::size_t from = frame.pendingFrom;
    std::size_t to = &frame == &open_.back()
                         ? pending_.size()
                         : open_[static_cast<std::size_t>(&frame - open_.data()) + 1].pendingFrom;
    if (from == to)
        return;
    try {
        frame.node->children.insert(frame.node->children.end(), pending_.begin() + from,
                                    pending_.begin() + to);
    } catch (...) {
        for (std::size_t i = from; i < to; ++i)
            delete pending_[i];
        pending_.erase(pending_.begin() + from, pending_.begin() + to);
        throw;
    }
    pending_.erase(pending_.begin() + from, pending_.begin() + to);
    for (std::size_t i = static_cast<std::size_t>(&frame - open_.data()) + 1; i < open_.size(); ++i)
        open_[i].pendingFrom -= to - from;
}

// Sections are appended to their lists at once: to the innermost element's
// (comments, CDATA sections) or to the document's (processing
// instructions), which is the top frame's list when the top node is the
// document itself. Those lists are brought up to date first.
void ElementReader::flushBeforeSections() {
    flushChildren(open_.back());
    Frame& top = open_.front();
    if (top.node->document && static_cast<XmlNode*>(top.node->document) == top.node)
        flushChildren(top);
}

// Notes the text [from, to) passed over before the top element's start tag
// when it holds more than white space.
void ElementReader::noteLeadingText(const char* from, const char* to) {
    if (!to)
        return;
    while (from < to && chars::has(*from, chars::Space))
        ++from;
    if (from < to)
        note(options_.leftOut.leadingText, from);
}

// fresh tells that node was just made, so there is nothing to clear.
ElementReader::StartTag ElementReader::readStartTag(XmlNode& node, const char* text, bool fresh) {
    if (!fresh) {
        // A node loaded again takes its name and text from the new text
        // only, as the HTML reading does.
        node.clear();
        node.name.clear();
        node.value.clear();
    }
    const char* p = *text == '<' ? text : std::strchr(text, '<');
    if (!fresh && p != text)
        noteLeadingText(std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text, p);
    // Skip the sections ahead of the start tag, and any text between them.
    // Inside an element only the first section is read here.
    for (;;) {
        if (!p)
            return {nullptr, false};
        if (p[1] == '/')
            return {p, false}; // an end tag where an element was expected
        if (p[1] != '?' && p[1] != '!')
            break; // no section begins here
        bool stopAfterSection = false;
        const char* after = readSections(node, stopAfterSection, p, options_, searches_);
        if (stopAfterSection)
            return {after, false};
        if (after == p)
            break;
        p = std::strchr(after, '<');
        if (!fresh)
            noteLeadingText(after, p);
    }

    const char* nameBegin = p + 1;
    const char* nameEnd = chars::findFlag(nameBegin, chars::ElementNameStop);
    if (!nameEnd)
        return {nullptr, false};
    if (nameEnd == nameBegin)
        note(options_.leftOut.unnamedElements, p); // discarded once read
    setText(node.name, nameBegin, nameEnd);

    // A name that the '>' or '/' ending the list follows at once, the
    // usual start tag without attributes, has no list to read.
    const char* listEnd = nameEnd;
    if (*nameEnd != '>' && *nameEnd != '/') {
        listEnd = readAttributes(node, nameEnd, nullptr, options_, searches_.nameStops,
                                 attributeWhiteSpace(options_), searches_.declared.get());
        if (searches_.declared)
            searches_.declared->normalizeAttributes(node);
    }
    if (!listEnd)
        return {nullptr, false};
    if (*listEnd == '/') {
        if (listEnd[1] == '>')
            return {listEnd + 2, false};
        if (!options_.errorOccurred)
            recordError(options_, ParseError::ElementNotClosed, listEnd + 1,
                        "Element must be closed.");
        return {nullptr, false};
    }
    return {listEnd, true, p};
}

ElementReader::Next ElementReader::afterChild(Frame& frame, std::unique_ptr<XmlNode> child,
                                              const char* result) {
    if (child && !child->name.empty())
        keepChild(frame, std::move(child));
    child.reset(); // an unnamed child is discarded with whatever it holds
    if (!result)
        return {true, nullptr};
    if (result[0] == '<' && result[1] == '/')
        return readEndTag(frame, result);
    if (frame.valueBlank && *result != '<')
        return {false, readText(frame, result)};
    return {false, readLaterText(frame, result)};
}

ElementReader::Next ElementReader::readEndTag(Frame& frame, const char* tag) {
    const XmlNode& node = *frame.node;
    const char* nameBegin = chars::skipSpace(tag + 2);
    // Mostly the end tag names the open element. Element names hold no byte
    // that ends an end-tag name, so when the text begins with the name and
    // such a byte follows, the name search would stop there too.
    const std::size_t size = node.name.size();
    std::size_t same = 0;
    while (same < size && nameBegin[same] == node.name[same])
        ++same;
    if (same == size && chars::has(nameBegin[size], endTagStops_))
        return {true, pastEndTag(nameBegin + size, true)};
    const char* nameEnd = chars::findFlag(nameBegin, endTagStops_);
    if (!nameEnd) {
        if (!options_.errorOccurred)
            recordError(options_, ParseError::EndTagNotClosed, nameBegin,
                        "it must be closed with </" + node.name + ">");
        return {true, nullptr};
    }
    auto length = static_cast<std::size_t>(nameEnd - nameBegin);
    if (length == node.name.size() && std::memcmp(nameBegin, node.name.data(), length) == 0)
        return {true, pastEndTag(nameEnd, true)};
    if (options_.forceParse) {
        // The mismatched end tag is dropped, and the text after it is treated
        // as text after a child, except that it never becomes the value.
        note(options_.leftOut.skippedEndTags, tag);
        return {false, readLaterText(frame, pastEndTag(nameEnd, false))};
    }
    if (!options_.errorOccurred)
        recordError(options_, ParseError::EndTagMismatch, nameEnd + 1,
                    "'<" + node.name + "> ... </" + std::string(nameBegin, length) +
                        ">' is not wel-formed.");
    return {true, nullptr};
}

// Where reading goes on after an end-tag name that ends at stop, the tag
// ending the open element or skipped. When white space stands before the
// tag's '>' ("</a >"), the rest of the tag is passed over too, so that its
// '>' is not read as text. The library's own reading leaves the result of the
// top element just past that white space, as documented for parseElement.
const char* ElementReader::pastEndTag(const char* stop, bool endsElement) const {
    if (*stop == '>')
        return stop + 1;
    const char* close = chars::skipSpace(stop + 1);
    const bool wholeTag = !endsElement || open_.size() > 1 || readsXmlWhiteSpace(options_);
    return wholeTag && *close == '>' ? close + 1 : stop + 1;
}

// Stores the text from begin to the next unescaped '<' as the value of a
// frame whose value is blank; returns where the text ends.
const char* ElementReader::readText(Frame& frame, const char* begin) {
    if (const char* end = plain_.plainEnd(begin, '<')) {
        if (isBlankRange(begin, end)) {
            frame.blankBegin = begin;
            frame.blankEnd = end;
        } else {
            frame.blankBegin = nullptr;
            setText(frame.node->value, begin, end);
            frame.valueBlank = false;
        }
        return end;
    }
    storeBlankText(frame);
    const char* end = findUnescaped(begin, '<', endEscape(options_));
    if (const auto reference = markupReference(frame, begin, end))
        end = readTextWithMarkup(frame, begin, end, reference, true);
    else
        storeValue(begin, end, frame.node->value, options_, textWhiteSpace(options_),
                   searches_.declared.get());
    frame.valueBlank = isBlank(frame.node->value);
    return end;
}

// Text at begin that follows a child once the element's value is settled:
// kept as a Text node under keepMixedText, otherwise passed over (and
// counted when it is not blank). Returns where the loop goes on.
const char* ElementReader::readLaterText(Frame& frame, const char* begin) {
    if (*begin == '<' || !*begin)
        return begin;
    if (!options_.keepMixedText) {
        const char* text = chars::skipSpace(begin);
        if (*text && *text != '<')
            note(options_.leftOut.droppedText, text);
        return begin;
    }
    const char* end = findUnescaped(begin, '<', endEscape(options_));
    if (const auto reference = markupReference(frame, begin, end))
        return readTextWithMarkup(frame, begin, end, reference, false);
    auto node = pool::makeRecord<XmlNode>();
    storeValue(begin, end, node->value, options_, textWhiteSpace(options_),
               searches_.declared.get());
    if (node->value.empty())
        return end; // trimmed away
    node->kind = NodeKind::Text;
    node->name = "#TEXT";
    node->parent = frame.node;
    node->document = frame.node->document;
    keepChild(frame, std::move(node));
    return end;
}

// The first reference in the text [begin, end) of frame's element to an
// entity whose text holds markup, when the reading keeps the text and
// instructions of an element where they stand, so that the markup can be
// read in place; null otherwise.
detail::InternalSubset::MarkupReference
ElementReader::markupReference(const Frame& frame, const char* begin, const char* end) const {
    const detail::InternalSubset* declared = searches_.declared.get();
    if (!declared || !options_.keepMixedText || !options_.keepInstructionsAsWritten ||
        frame.node->kind != NodeKind::Element)
        return {};
    return declared->findMarkupReference(begin, end, *options_.entities);
}

// Reads the text [begin, end) of frame's element, in which reference is the
// first reference to an entity holding markup, as XML reads it: the markup
// of each such entity read as content where its reference stands, between
// the runs of text around it. The text before the first child goes to the
// element's value when toValue is set; each later run of text, joined to the
// text that the markup around it begins or ends with, to a Text node. A
// reference whose markup cannot be read whole stays as it stands in the
// text. Returns end.
TOVELIN_NOINLINE const char*
ElementReader::readTextWithMarkup(Frame& frame, const char* begin, const char* end,
                                  detail::InternalSubset::MarkupReference reference, bool toValue) {
    detail::InternalSubset& declared = *searches_.declared;
    std::string text; // read since the last child
    const char* run = begin;
    while (reference) {
        const bool readable =
            entityDepth_ < maxEntityDepth && declared.takeRoomFor(*reference.markup);
        if (std::unique_ptr<XmlNode> content =
                readable ? readEntityMarkup(frame, *reference.markup) : nullptr) {
            appendText(run, reference.position, text);
            keepContent(frame, *content, text, toValue);
            run = reference.after;
        }
        reference = declared.findMarkupReference(reference.after, end, *options_.entities);
    }
    appendText(run, end, text);
    keepText(frame, text, toValue);
    return end;
}

// The content that markup, the text of an entity referred to in frame's
// element, reads as, held by an element made for it; null when it does not
// read whole as content: with an error, with anything left out or altered,
// or with an end tag of an element it did not open. Nothing read is
// recorded in the options of this load then.
std::unique_ptr<XmlNode> ElementReader::readEntityMarkup(const Frame& frame,
                                                         const std::string& markup) {
    const std::string text = "<_>" + markup + "</_>";
    auto holder = pool::makeRecord<XmlNode>();
    holder->kind = NodeKind::Element;
    holder->parent = frame.node;
    holder->document = frame.node->document;
    ParseOptions options = options_;
    options.errorOccurred = false;
    options.leftOut = LoadReport();
    TextSearches searches(options);
    // The nested reading decodes with the same declarations and counts
    // against the same bound; they come back however it ends.
    struct Lend {
        std::unique_ptr<detail::InternalSubset>& owner;
        std::unique_ptr<detail::InternalSubset>& borrower;
        ~Lend() { owner = std::move(borrower); }
    } lend{searches_.declared, searches.declared};
    searches.declared = std::move(searches_.declared);
    const char* result =
        ElementReader(options, searches, nullptr, entityDepth_ + 1).read(*holder, text.c_str());
    if (result != text.c_str() + text.size() || options.errorOccurred || !options.leftOut.empty())
        return nullptr;
    return holder;
}

// Gives frame's element what content, the element holding an entity's
// markup, holds: its text joins text, and each other child goes to frame
// after the text before it.
void ElementReader::keepContent(Frame& frame, XmlNode& content, std::string& text, bool& toValue) {
    text += content.value;
    for (std::unique_ptr<XmlNode>& child : takeChildren(content)) {
        if (child->kind == NodeKind::Text) {
            text += child->value;
            continue;
        }
        keepText(frame, text, toValue);
        child->parent = frame.node;
        keepChild(frame, std::move(child));
        toValue = false;
    }
}

// Appends the text [begin, end), read as element text, to text.
void ElementReader::appendText(const char* begin, const char* end, std::string& text) {
    if (begin == end)
        return;
    std::string run;
    storeValue(begin, end, run, options_, textWhiteSpace(options_), searches_.declared.get());
    text += run;
}

// Gives text to frame's element, and leaves it empty: to the value while
// toValue is set, else as a Text node.
void ElementReader::keepText(Frame& frame, std::string& text, bool toValue) {
    if (text.empty())
        return;
    if (toValue) {
        frame.node->value += text;
        text.clear();
        return;
    }
    auto node = pool::makeRecord<XmlNode>();
    node->kind = NodeKind::Text;
    node->name = "#TEXT";
    node->value = std::move(text);
    text.clear();
    node->parent = frame.node;
    node->document = frame.node->document;
    keepChild(frame, std::move(node));
}

} // namespace

int matchNoCase(const char* p, const char* pattern, std::size_t length, char escape) {
    if (!p)
        return 1;
    if (!pattern)
        length = 0;
    return matchEnd(p, pattern, length, escape) ? 0 : 1;
}

const char* findNoCase(const char* p, const char* pattern, std::size_t length, char escape) {
    if (!p)
        return nullptr;
    if (length == 0 || !pattern)
        return p;
    return findMarker(p, pattern, length, escape).begin;
}

void assignRange(const char* begin, const char* end, std::string& target, bool trim, char escape) {
    assignRangeChanged(begin, end, target, trim, escape);
}

TextLocation locate(const char* text, const char* position) {
    TextLocation location{1, 1};
    const char* lineStart = text;
    for (const char* p = text; p < position; ++p) {
        if (*p == '\n') {
            ++location.line;
            lineStart = p + 1;
        }
    }
    location.column = static_cast<std::size_t>(position - lineStart) + 1;
    return location;
}

// ---------------------------------------------------------------------------
// Sections

const char* parseSections(XmlNode& node, bool& stopAfterSection, const char* p,
                          ParseOptions& options) {
    if (!p) {
        stopAfterSection = false;
        return nullptr;
    }
    TextSearches searches(options);
    return readSections(node, stopAfterSection, p, options, searches);
}

const char* XmlNode::parseComment(const char* p, ParseOptions& options) {
    if (!p || !startsWithNoCase(p, "<!--", 4))
        return p;
    TextSearches searches(options);
    return readComment(*this, p, options, searches);
}

const char* XmlNode::parseCData(const char* p, ParseOptions& options) {
    if (!p || !startsWithNoCase(p, "<![CDATA[", 9))
        return p;
    TextSearches searches(options);
    return readCData(*this, p, options, searches);
}

const char* XmlNode::parseProcessingInstruction(const char* p, ParseOptions& options) {
    if (!p || !startsWithNoCase(p, "<?", 2))
        return p;
    TextSearches searches(options);
    return readInstruction(*this, p, options, searches);
}

// ---------------------------------------------------------------------------
// Elements and documents

namespace {

// Counts what stands after the position where a load stopped reading, other
// than white space; returns that position.
const char* noteTrailingContent(ParseOptions& options, const char* p) {
    if (!p)
        return p;
    const char* rest = chars::skipSpace(p);
    if (*rest)
        note(options.leftOut.trailingContent, rest);
    return p;
}

// parseElement, with the children handed to handler when it is not null.
const char* loadElement(XmlNode& node, const char* text, ParseOptions& options,
                        ChildHandler* handler) {
    if (!text)
        text = "";
    // What is read is an element, whatever the node stood for before.
    if (node.kind != NodeKind::Document)
        node.kind = NodeKind::Element;
    if (options.html) {
        const char* end = html::readElement(node, text, options);
        if (handler)
            handOverChildren(node, *handler);
        return end;
    }
    TextSearches searches(options);
    return noteTrailingContent(options, ElementReader(options, searches, handler).read(node, text));
}

// parseDocument, with the children of the top element handed to handler
// when it is not null.
const char* loadDocument(XmlDocument& document, const char* text, ParseOptions& used,
                         ChildHandler* handler) {
    if (!text)
        text = "";
    if (used.html) {
        const char* end = html::readDocument(document, text, used);
        if (handler) {
            if (XmlNode* top = document.topElement())
                handOverChildren(*top, *handler);
        }
        return end;
    }
    auto top = pool::makeRecord<XmlNode>();
    top->parent = &document;
    top->document = &document;
    // One set of search memos serves the whole text: the top element and
    // the sections after it.
    TextSearches searches(used);
    const char* p = ElementReader(used, searches, handler).read(*top, text);
    if (!p)
        return nullptr;
    if (!top->name.empty()) {
        document.children.push_back(top.get());
        top.release();
    }
    // An unnamed top node (the text began with an end tag) is not kept, but
    // still serves as the node the trailing sections are read for.
    XmlNode& parsing = top ? *top : *document.children.back();
    bool stopAfterSection = false;
    return noteTrailingContent(used, readSections(parsing, stopAfterSection, p, used, searches));
}

} // namespace

const char* XmlNode::parseElement(const char* text, ParseOptions& options) {
    return loadElement(*this, text, options, nullptr);
}

const char* XmlNode::parseElement(const char* text, ParseOptions& options, ChildHandler& children) {
    return loadElement(*this, text, options, &children);
}

const char* XmlNode::parseAttributes(const char* p, ParseOptions& options) {
    NameStopSearch nameStops(options);
    return readAttributes(*this, p, nullptr, options, nameStops, attributeWhiteSpace(options));
}

const char* XmlNode::parseAttributesUntil(const char* p, const char* end, ParseOptions& options) {
    NameStopSearch nameStops(options);
    return readAttributes(*this, p, end, options, nameStops, attributeWhiteSpace(options));
}

const char* XmlDocument::parseDocument(const char* text, ParseOptions* options) {
    return loadDocument(*this, text, options ? *options : parseOptions, nullptr);
}

const char* XmlDocument::parseDocument(const char* text, ParseOptions* options,
                                       ChildHandler& children) {
    return loadDocument(*this, text, options ? *options : parseOptions, &children);
}

} // namespace tovelin
