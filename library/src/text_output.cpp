#include "tovelin/text_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "always_inline.h"
#include "char_class.h"
#include "entity_codec.h"
#include "fetch_ahead.h"
#include "html_reader.h"
#include "huge_pages.h"
#include "line_ends.h"
#include "tovelin/tree.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tovelin {

PrintOptions defaultPrintOptions;

namespace {

std::size_t physicalMemory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
#endif
    return static_cast<std::size_t>(-1);
}

// The longest text toText attempts: one that could never fit in memory fails
// at once with std::bad_alloc instead of after exhausting it.
std::size_t outputLimit() {
    static const std::size_t limit = [] {
        std::size_t memory = physicalMemory();
        std::size_t most = std::string().max_size();
        return memory < most ? memory : most;
    }();
    return limit;
}

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// may overlap.
template <class Word> inline void copyHeadAndTail(char* out, const char* in, std::size_t n) {
    Word head, tail;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + n - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes; the short pieces that most names and values are, without
// a call.
TOVELIN_ALWAYS_INLINE void copyBytes(char* out, const char* in, std::size_t n) {
    if (n > 16) {
        std::memcpy(out, in, n);
    } else if (n >= 8) {
        copyHeadAndTail<std::uint64_t>(out, in, n);
    } else if (n >= 4) {
        copyHeadAndTail<std::uint32_t>(out, in, n);
    } else if (n > 0) {
        out[0] = in[0];
        out[n / 2] = in[n / 2];
        out[n - 1] = in[n - 1];
    }
}

inline std::size_t sizeOf(char) {
    return 1;
}
inline std::size_t sizeOf(std::string_view text) {
    return text.size();
}
inline std::string_view view(const std::string& text) {
    return {text.data(), text.size()};
}
TOVELIN_ALWAYS_INLINE char* copyTo(char* out, char c) {
    *out = c;
    return out + 1;
}
TOVELIN_ALWAYS_INLINE char* copyTo(char* out, std::string_view text) {
    copyBytes(out, text.data(), text.size());
    return out + text.size();
}

// Collects the output in a buffer of fixed size and hands it to a writer
// each time it fills, so the writer sees few, large pieces.
class BufferedOutput {
public:
    explicit BufferedOutput(XmlWriter& writer) : writer_(writer) {}

    // Writes the pieces (characters and texts) one after the other. When
    // they fit, with one check for room; the position is kept in a local
    // meanwhile, which the compiler must otherwise reload after every byte.
    // Inlined everywhere, as StringOutput's is: a call for each piece costs
    // more than the copy.
    template <class... Pieces> TOVELIN_ALWAYS_INLINE void put(Pieces... pieces) {
        const std::size_t size = (sizeOf(pieces) + ...);
        if (size > room()) {
            flush();
            if (size > room()) {
                (putInParts(pieces), ...);
                return;
            }
        }
        char* out = out_;
        ((out = copyTo(out, pieces)), ...);
        out_ = out;
    }

    // Hands what the buffer holds to the writer.
    void flush() {
        if (out_ == buffer_)
            return;
        const auto size = static_cast<std::size_t>(out_ - buffer_);
        out_ = buffer_;
        writer_.write(buffer_, size);
    }

private:
    static constexpr std::size_t capacity = 16 << 10;

    std::size_t room() const { return static_cast<std::size_t>(buffer_ + capacity - out_); }

    void putInParts(char c) { put(c); }
    void putInParts(std::string_view text) {
        while (!text.empty()) {
            if (room() == 0)
                flush();
            const std::size_t part = text.size() < room() ? text.size() : room();
            std::memcpy(out_, text.data(), part);
            out_ += part;
            text.remove_prefix(part);
        }
    }

    XmlWriter& writer_;
    char* out_ = buffer_;
    char buffer_[capacity];
};

// Counts the bytes of an output instead of writing them; fails with
// std::bad_alloc as soon as the count passes the longest text attempted.
class SizeCount {
public:
    template <class... Pieces> void put(Pieces... pieces) { add((sizeOf(pieces) + ...)); }
    // Counts count pieces of size bytes each.
    void putRepeated(std::size_t size, std::size_t count) {
        if (size != 0 && count > (limit_ - size_) / size)
            throw std::bad_alloc();
        size_ += size * count;
    }
    void flush() {}

    std::size_t size() const { return size_; }

private:
    void add(std::size_t n) {
        if (n > limit_ - size_)
            throw std::bad_alloc();
        size_ += n;
    }

    std::size_t limit_ = outputLimit();
    std::size_t size_ = 0;
};

// Writes a line break followed by the indentation of a depth: a run of the
// break and many indents is built once, and each break is one piece of it.
// The run is built only for an output that is written with line breaks; a
// count needs only the sizes. It holds up to 256 indents, fewer when they
// are long, so that its size stays near that of the break and one indent.
class LineBreaks {
public:
    LineBreaks(const PrintOptions& options, bool buildRun)
        : breakSize_(options.lineBreak.size()), indentSize_(options.indent.size()),
          runLevels_(levelsInRun(indentSize_)) {
        if (!buildRun)
            return;
        run_.reserve(breakSize_ + runLevels_ * indentSize_);
        run_ += options.lineBreak;
        for (std::size_t i = 0; i < runLevels_; ++i)
            run_ += options.indent;
    }

    void write(SizeCount& out, long long depth) const {
        out.putRepeated(breakSize_, 1);
        out.putRepeated(indentSize_, levelsOf(depth));
    }

    template <class Output> void write(Output& out, long long depth) const {
        std::size_t levels = levelsOf(depth);
        std::size_t part = levels < runLevels_ ? levels : runLevels_;
        out.put(std::string_view(run_.data(), breakSize_ + part * indentSize_));
        // Deeper than one run: the rest of the indentation, a run at a time.
        for (levels -= part; levels > 0; levels -= part) {
            part = levels < runLevels_ ? levels : runLevels_;
            out.put(std::string_view(run_.data() + breakSize_, part * indentSize_));
        }
    }

private:
    static constexpr std::size_t mostLevels = 256;
    static constexpr std::size_t runBytes = std::size_t(16) << 10;

    // As many indents as fit in runBytes, from 1 to mostLevels.
    static std::size_t levelsInRun(std::size_t indentSize) {
        const std::size_t fit = indentSize == 0 ? mostLevels : runBytes / indentSize;
        return fit < 1 ? 1 : fit > mostLevels ? mostLevels : fit;
    }

    static std::size_t levelsOf(long long depth) {
        return depth > 0 ? static_cast<std::size_t>(depth) : 0;
    }

    std::size_t breakSize_;
    std::size_t indentSize_;
    std::size_t runLevels_;
    std::string run_;
};

// The rows of table followed by those of extra whose character has none in
// table, so that they write only characters the table leaves as they are.
std::unique_ptr<EntityTable> withRows(const EntityTable& table, const std::vector<Entity>& extra) {
    std::vector<Entity> rows = table.rows();
    for (const Entity& row : extra) {
        if (!table.findByChar(row.ch))
            rows.push_back(row);
    }
    return std::make_unique<EntityTable>(rows.data(), static_cast<int>(rows.size()));
}

// The rows that text needs in standard XML: a CR, which a reader reads as
// LF, and, but for HTML, '>', since "]]>" may not stand in XML text.
const Entity xmlTextRows[] = {{'\r', "&#13;", 5}, {'>', "&gt;", 4}};

Entity rowOf(char c, std::string_view reference) {
    Entity row{c, {}, 0};
    std::memcpy(row.reference, reference.data(), reference.size());
    return row;
}

// The text with its line ends as XML and HTML readers read them. Returns
// text itself when it holds no CR, or read holding the result.
const std::string& lineEndsRead(const std::string& text, std::string& read) {
    if (text.find('\r') == std::string::npos)
        return text;
    read = text;
    readLineEnds(read);
    return read;
}

// Writes values and attributes to an output, with every character that has a
// row of the entity table written as its reference when the options encode.
//
// Standard XML adds rows for white space, which a reader changes as it reads:
// every line end becomes LF, and in an attribute value a TAB or line end
// becomes a space. So a CR, and in attribute values a TAB or LF, goes out as
// a character reference. When lines end in CR LF (or CR), a LF in text or a
// section goes out as that line end, which reads back as LF, so that the
// whole text has one kind of line end. A table without a row for '>' gets
// one for text, where XML refuses a "]]>". HTML reads every line end as LF
// too, in attribute values as well, and keeps TAB and LF there: a CR goes
// out as a character reference, and a LF as the line end, raw text included.
template <class Output> class ValueWriter {
public:
    ValueWriter(Output& out, const PrintOptions& options)
        : out_(out), quote_(options.quoteChar),
          instructionsAsTheyStand_(options.standardXml && !options.html) {
        chooseTables(options);
    }

    // What a LF in text goes out as: the line break when the output writes
    // its line ends alike, else the LF itself.
    std::string_view textLineBreak() const { return textLineBreak_; }

    // Writes the text of a comment, CDATA section or document type, or the
    // raw text of HTML, which is never encoded (only its line ends are
    // written as the line break).
    void section(const std::string& value) {
        const std::size_t first = firstToEncode(sections_, value);
        if (first < value.size())
            encodedFrom(*sections_, value, first);
        else
            out_.put(view(value));
    }

    // Writes the attributes of a processing instruction, whose data a reader
    // takes as it stands: encoded as text, not as attribute values. In
    // standard XML, where no reference in the data is ever decoded, a value
    // goes out as it stands too, with its line ends as a reader reads them
    // and only those written as the line break; one holding "?>", which
    // would end the instruction early, is still encoded.
    void writeInstructionAttribute(const XmlAttribute& attribute) {
        if (instructionsAsTheyStand_ && !endsAnInstruction(attribute.value))
            writeInstructionData(attribute);
        else
            writeAttribute(attribute, text_);
    }

    void writeAttribute(const XmlAttribute& attribute) { writeAttribute(attribute, attributes_); }

    // The index of the first character of a text value that needs a
    // reference, or its size when none does (or nothing is encoded).
    TOVELIN_ALWAYS_INLINE std::size_t firstToEncode(const std::string& value) const {
        return firstToEncode(text_, value);
    }

    void encoded(const std::string& value) { encodedFrom(value, firstToEncode(value)); }

    // As encoded, where value[first] is the first character to encode (or
    // first is the size).
    void encodedFrom(const std::string& value, std::size_t first) {
        if (first < value.size())
            encodedFrom(*text_, value, first);
        else
            out_.put(view(value));
    }

private:
    using Encoder = std::optional<EntityCodec::Encoder>;

    // Whether value holds "?>". Kept out of line, where it would change what
    // the compiler inlines in the walk.
    TOVELIN_NOINLINE static bool endsAnInstruction(const std::string& value) {
        return value.find("?>") != std::string::npos;
    }

    // A CR written as it stands beside a LF that goes out as the line break
    // would read as a line end of its own. Kept out of line, where it would
    // change what the compiler inlines in the walk.
    TOVELIN_NOINLINE void writeInstructionData(const XmlAttribute& attribute) {
        if (attribute.value.find('\r') == std::string::npos) {
            writeAttribute(attribute, sections_);
            return;
        }
        XmlAttribute read;
        read.name = attribute.name;
        lineEndsRead(attribute.value, read.value);
        writeAttribute(read, sections_);
    }

    // Kept out of line, where it would change what the compiler inlines in
    // the walk.
    TOVELIN_NOINLINE void chooseTables(const PrintOptions& options) {
        if (!options.encodeEntities || !options.entities)
            return;
        const EntityTable* text = options.entities;
        const EntityTable* attributes = options.entities;
        if (options.standardXml || options.html) {
            std::vector<Entity> lineEnds;
            if (options.lineBreak == "\r\n" || options.lineBreak == "\r")
                lineEnds.push_back(rowOf('\n', options.lineBreak));
            std::vector<Entity> textRows = lineEnds;
            // HTML takes the first row only.
            textRows.insert(textRows.end(), std::begin(xmlTextRows),
                            std::end(xmlTextRows) - options.html);
            textTable_ = withRows(*text, textRows);
            text = textTable_.get();
            if (options.html) {
                attributes = text; // HTML keeps the white space of attribute values
            } else {
                attributeTable_ = withRows(
                    *attributes, {rowOf('\t', "&#9;"), rowOf('\n', "&#10;"), rowOf('\r', "&#13;")});
                attributes = attributeTable_.get();
            }
            if (!lineEnds.empty()) {
                sectionTable_ = std::make_unique<EntityTable>(lineEnds.data(), 1);
                sections_.emplace(*sectionTable_);
                textLineBreak_ = options.lineBreak;
            }
        }
        text_.emplace(*text);
        attributes_.emplace(*attributes);
    }

    // Writes name="value" and a space; a value with nothing to encode, the
    // usual case, goes out with the rest as one piece.
    void writeAttribute(const XmlAttribute& attribute, const Encoder& encoder) {
        const std::string& value = attribute.value;
        const std::size_t first = firstToEncode(encoder, value);
        if (first == value.size()) {
            out_.put(view(attribute.name), '=', quote_, view(value), quote_, ' ');
            return;
        }
        out_.put(view(attribute.name), '=', quote_);
        encodedFrom(*encoder, value, first);
        out_.put(quote_, ' ');
    }

    TOVELIN_ALWAYS_INLINE static std::size_t firstToEncode(const Encoder& encoder,
                                                           const std::string& value) {
        return encoder ? encoder->next(value.data(), 0, value.size()) : value.size();
    }

    void encodedFrom(const EntityCodec::Encoder& encoder, const std::string& value,
                     std::size_t first) {
        const char* text = value.data();
        const std::size_t length = value.size();
        std::size_t done = 0;
        // text[0 .. done) is written and text[next] is the next character to
        // encode (or next is the length).
        for (std::size_t next = first;; next = encoder.next(text, done, length)) {
            out_.put(std::string_view(text + done, next - done));
            if (next == length)
                return;
            const Entity& row = encoder.rowOf(text[next]);
            out_.put(
                std::string_view(row.reference, static_cast<std::size_t>(row.referenceLength)));
            done = next + 1;
        }
    }

    Output& out_;
    const char quote_;
    const bool instructionsAsTheyStand_; // pseudo-attribute values written unencoded
    // Tables extended for standard XML; null when the options' own is used.
    std::unique_ptr<EntityTable> textTable_;
    std::unique_ptr<EntityTable> attributeTable_;
    std::unique_ptr<EntityTable> sectionTable_;
    Encoder text_;       // for element values, Text nodes and instructions
    Encoder attributes_; // for attribute values
    Encoder sections_;   // for comments, CDATA sections and document types
    std::string_view textLineBreak_ = "\n";
};

// Appends the output to a string; for short outputs sized up front.
class AppendOutput {
public:
    explicit AppendOutput(std::string& text) : text_(text) {}

    template <class... Pieces> void put(Pieces... pieces) { (append(pieces), ...); }

private:
    void append(char c) { text_ += c; }
    void append(std::string_view text) { text_.append(text.data(), text.size()); }

    std::string& text_;
};

} // namespace

// A CDATA section is text in standard XML: a reader joins it to the text
// around it.
bool isTextChild(const XmlNode& child, const PrintOptions& options) {
    if (options.html)
        return html::keepsHolderAsWritten(child);
    return child.kind == NodeKind::Text || (child.kind == NodeKind::CData && options.standardXml);
}

namespace {

// The list of formatting elements that the HTML reading of the output keeps
// as it reads the tags written: a formatting element joins it at its start
// tag and leaves it at its end tag; a cell, caption, template, applet,
// marquee or object sets a marker, which its end tag clears. Of four alike
// since the last marker, or of more than formattingReach, the reading takes
// the earliest out; that one's end tag is then read as the end tag of
// another of its name still listed, which it ends or moves instead.
// Elements of svg and math, which the reading does not list, are told apart
// by isHtml only where the list decides something: rarely, and at some
// cost. They count towards the reach all the same.
class ReadBackList {
public:
    template <class IsHtml>
    void start(const XmlNode& node, html::Listing listing, const IsHtml& isHtml) {
        if (listing == html::Listing::Marker) {
            entries_.push_back(nullptr);
            return;
        }
        if (entries_.size() >= 3)
            makeRoomFor(node, isHtml);
        entries_.push_back(&node);
    }

    // Notes the end tag of node; false when, written, it would be read as
    // that of another element.
    template <class IsHtml>
    bool end(const XmlNode& node, html::Listing listing, const IsHtml& isHtml) {
        if (listing == html::Listing::Marker) {
            clearToMarker();
            return true;
        }
        if (!entries_.empty() && entries_.back() == &node) {
            entries_.pop_back(); // the common case: it is the last listed
            return true;
        }
        return endListedEarlier(node, isHtml);
    }

private:
    // Takes out what the reading takes out as node joins the list: the
    // earliest of three alike since the last marker, or else the earliest
    // since it once formattingReach are listed, which also bounds the cost
    // of each start. Which elements are of HTML is asked only when three
    // are alike.
    template <class IsHtml>
    TOVELIN_NOINLINE void makeRoomFor(const XmlNode& node, const IsHtml& isHtml) {
        std::size_t alike = 0;
        std::size_t listed = 0;
        for (std::size_t i = entries_.size(); i-- > 0 && entries_[i]; ++listed)
            alike += html::alikeFormatting(*entries_[i], node);
        if (alike >= 3 && isHtml(node) && dropEarliestOfThreeAlike(node, isHtml))
            return;
        if (listed >= html::formattingReach)
            entries_.erase(entries_.end() - static_cast<std::ptrdiff_t>(listed));
    }

    template <class IsHtml>
    bool dropEarliestOfThreeAlike(const XmlNode& node, const IsHtml& isHtml) {
        std::size_t alike = 0;
        std::size_t earliest = 0;
        for (std::size_t i = entries_.size(); i-- > 0 && entries_[i];) {
            if (html::alikeFormatting(*entries_[i], node) && isHtml(*entries_[i])) {
                ++alike;
                earliest = i;
            }
        }
        if (alike < 3)
            return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(earliest));
        return true;
    }

    template <class IsHtml>
    TOVELIN_NOINLINE bool endListedEarlier(const XmlNode& node, const IsHtml& isHtml) {
        const XmlNode* otherOfName = nullptr;
        for (std::size_t i = entries_.size(); i-- > 0 && entries_[i];) {
            if (entries_[i] == &node) {
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            if (!otherOfName && entries_[i]->name == node.name)
                otherOfName = entries_[i];
        }
        return !otherOfName || !isHtml(node) || !isHtml(*otherOfName);
    }

    TOVELIN_NOINLINE void clearToMarker() {
        while (!entries_.empty()) {
            const bool marker = !entries_.back();
            entries_.pop_back();
            if (marker)
                break;
        }
    }

    std::vector<const XmlNode*> entries_; // null for a marker
};

// Writes the text of a branch to an output, in one walk over the tree.
// Depth is counted in a copy of tabBase, so the caller's options are left as
// they were even when the output throws.
template <class Output> class TreeWriter {
public:
    TreeWriter(Output& out, const PrintOptions& options)
        : out_(out), options_(options), values_(out, options),
          lineBreaks_(options, options.newline && !std::is_same_v<Output, SizeCount>),
          depth_(options.tabBase) {}

    void write(const XmlNode& root) {
        writeBranch(root);
        out_.flush();
    }

    // Writes node with its whole branch at the depth the walk stands at.
    void writeBranch(const XmlNode& node) {
        if (heldEndTag_)
            writeHeldEndTag();
        const bool mixed = options_.html && startHtmlBranch(node);
        const std::size_t outer = openCount_;
        if (outer == 0)
            skipBreaksOfDocument(node);
        open(node);
        // open_ holds the nodes whose children are being written, innermost
        // last; those below outer are the caller's.
        while (openCount_ > outer) {
            Open& element = open_.back();
            if (element.next < element.node->children.size())
                open(*element.node->children[element.next++]);
            else
                close();
        }
        mixedOpen_ -= mixed;
        if (options_.html)
            noteStreamedChild(node);
    }

    // Opens node, an element or a document, for children that the caller
    // writes with writeBranch (or opens in turn) and ends with close; its
    // own list is not read. holdsText tells whether one of them is a text
    // child.
    void openForChildren(const XmlNode& node, bool holdsText) {
        if (heldEndTag_)
            writeHeldEndTag();
        const bool mixed = writesAsItStands(node) ||
                           (options_.html && node.kind == NodeKind::Document && holdsText);
        mixedOpen_ += mixed;
        if (openCount_ == 0)
            skipBreaksOfDocument(node);
        if (newline())
            writeLineBreak();
        if (node.kind == NodeKind::Document) {
            pushOpen({&node, 0, false, mixed});
        } else {
            const html::Listing listing = listingOf(node);
            if (options_.html && node.name.size() == std::strlen("noscript"))
                endHeadBeforeNoscript(node, true);
            if (options_.html)
                noteStreamedChild(node);
            writeStartTag(node);
            out_.put('>');
            startChildren(node, holdsText, listing);
        }
        open_.back().streamed = true;
        if (options_.html)
            enterScope(node);
    }

    // Forgets the scope of the node that openForChildren opened last, which
    // the caller closes next.
    void leaveOpened() {
        if (options_.html && !scopes_.empty())
            scopes_.pop_back();
    }

    // Writes what follows the children of the innermost open node: the
    // value of an element that is not mixed, then the end tag; laid out,
    // each on a line of its own.
    void close() {
        const Open element = open_.back();
        open_.pop_back();
        --openCount_;
        const XmlNode& node = *element.node;
        if (heldEndTag_)
            settleHeldEndTag(node, element.laidOut);
        if (node.kind == NodeKind::Document)
            return;
        if (element.mixed) {
            --mixedOpen_;
            if (element.rawText)
                endRawText();
        } else if (!node.value.empty()) {
            if (element.laidOut)
                lineBreaks_.write(out_, depth_);
            values_.encoded(node.value);
        }
        if (element.laidOut) {
            // After plaintext, whose text runs to the end of the page, a line
            // break would be more of that text.
            if (endTagsLeft_)
                lineBreaks_.write(out_, depth_ - 1);
            --depth_;
        }
        if (element.listing != html::Listing::None && !noteEnd(node, element.listing) &&
            holdEndTag(node))
            return;
        endTag(node);
    }

    // Closes a document that openForChildren opened.
    void closeDocument() {
        const bool mixed = open_.back().mixed;
        close();
        mixedOpen_ -= mixed;
    }

    void flush() { out_.flush(); }

    // The share of the branch written so far, from 0 to 1, taking the
    // children of each open node as alike in size. An open node whose
    // current child is its last tells nothing (a document's top element, an
    // only child) and is passed over.
    double progress() const {
        double done = 0;
        double share = 1;
        for (const Open& element : open_) {
            const std::size_t count = element.node->children.size();
            if (element.next == count)
                continue;
            share /= static_cast<double>(count);
            if (element.next > 0)
                done += static_cast<double>(element.next - 1) * share;
            if (share < 1e-9)
                break;
        }
        return done;
    }

private:
    // A document or element whose children are being written. A laid-out
    // element has its children one level deeper, each on a line of its own;
    // a mixed one (holding text nodes) has its value before its children and
    // its whole branch on one line.
    struct Open {
        const XmlNode* node;
        std::size_t next; // the next child to write
        bool laidOut;
        bool mixed;
        bool rawText = false; // an HTML element whose text is written as it stands
        html::Listing listing = html::Listing::None; // what the reading lists it as
        bool streamed = false; // opened by openForChildren: the caller writes its children
        // HTML: whether the children written so far leave the reading in the
        // head, found for the first headCheckedUpTo of them.
        bool headOpen = true;
        std::size_t headCheckedUpTo = 0;
    };

    // Notes of node, just opened by openForChildren, whether svg or math
    // stands at or above it.
    TOVELIN_NOINLINE void enterScope(const XmlNode& node) {
        scopes_.push_back(html::foreignScopeOf(node, innermostScope()));
    }

    const html::ForeignScope* innermostScope() const {
        return scopes_.empty() ? nullptr : &scopes_.back();
    }

    // Forgets what was found of foreign content, which may have moved or
    // gone, and tells whether node is a document to write as it stands: one
    // that holds text or elements of a line of words, counted as mixed while
    // it is written.
    TOVELIN_NOINLINE bool startHtmlBranch(const XmlNode& node) {
        html::forgetForeignContent();
        const bool mixed = writesAsItStands(node);
        mixedOpen_ += mixed;
        return mixed;
    }

    bool writesAsItStands(const XmlNode& node) const {
        return options_.html && node.kind == NodeKind::Document &&
               html::keepsChildrenAsWritten(node);
    }

    void pushOpen(const Open& element) {
        open_.push_back(element);
        ++openCount_;
    }

    // Whether line breaks are written: not inside a mixed element, whose
    // text must read back as it was.
    bool newline() const { return options_.newline && mixedOpen_ == 0; }

    // Writes the node's prefix and everything before its children.
    void open(const XmlNode& node) {
        // A node spans two cache lines.
        fetchAhead<true>(&node);
        fetchAhead<true>(&node, 64);
        if (newline())
            writeLineBreak();
        switch (node.kind) {
        case NodeKind::Document:
            if (!node.children.empty())
                pushOpen({&node, 0, false, false});
            return;
        case NodeKind::ProcessingInstruction:
            writeInstruction(node);
            return;
        case NodeKind::Comment:
            writeSection("<!--", options_.html ? htmlComment(node.value) : xmlSection(node.value),
                         "-->");
            return;
        case NodeKind::CData:
            writeSection("<![CDATA[", cdataText(node.value), "]]>");
            return;
        case NodeKind::DocumentType:
            writeSection("<!DOCTYPE", xmlSection(node.value), ">");
            return;
        case NodeKind::Text:
            if (rawTextOpen_ != 0)
                writeRawText(*open_.back().node, node.value);
            else
                values_.encoded(node.value);
            return;
        default:
            openElement(node);
        }
    }

    // An instruction's data is its pseudo-attributes; in standard XML, when
    // it has none, its value as it stands, which is where a reading that
    // keeps instructions as written puts data of any other form.
    void writeInstruction(const XmlNode& node) {
        out_.put(std::string_view("<?"), view(node.name));
        const bool data = options_.standardXml && node.attributes.empty() && !node.value.empty();
        if (data || !node.attributes.empty())
            out_.put(' ');
        if (data)
            values_.section(xmlSection(node.value));
        for (const XmlAttribute* each : node.attributes)
            values_.writeInstructionAttribute(*each);
        out_.put(std::string_view("?>"));
    }

    // The text of a comment, document type or instruction, where XML reads
    // no reference: in standard XML with its line ends as a reader reads
    // them, each CR LF and lone CR one line end, which output writes as the
    // line break (a CR written as it stands beside it would make two).
    const std::string& xmlSection(const std::string& text) {
        return options_.standardXml && !options_.html ? lineEndsRead(text) : text;
    }

    void writeSection(std::string_view open, const std::string& value, std::string_view close) {
        out_.put(open);
        values_.section(value);
        out_.put(close);
    }

    // In standard XML a "]]>" in the text of a CDATA section would end it
    // early: the text is split after its "]]", and the '>' begins a second
    // section, so that a reader reads the same text. A reader also reads a
    // CR in a section as LF; when values are encoded, a CR ends the section
    // and goes out as a character reference between it and the next, which
    // the reader joins to the same text. Kept out of the walk, where it would
    // change what the compiler inlines.
    TOVELIN_NOINLINE const std::string& cdataText(const std::string& text) {
        if (!options_.standardXml || options_.html)
            return text;
        const bool crOutside = options_.encodeEntities && options_.entities;
        std::size_t next = nextCDataBreak(text, 0, crOutside);
        if (next == std::string::npos)
            return text;
        splitCData_.clear();
        std::size_t done = 0;
        for (; next != std::string::npos; next = nextCDataBreak(text, done, crOutside)) {
            if (text[next] == '\r') {
                splitCData_.append(text, done, next - done).append("]]>&#13;<![CDATA[");
                done = next + 1;
            } else {
                splitCData_.append(text, done, next + 2 - done).append("]]><![CDATA[");
                done = next + 2;
            }
        }
        return splitCData_.append(text, done, std::string::npos);
    }

    // The position of the next "]]>", or CR when crOutside, in text from
    // from on; npos when there is none.
    static std::size_t nextCDataBreak(const std::string& text, std::size_t from, bool crOutside) {
        const std::size_t end = text.find("]]>", from);
        if (!crOutside)
            return end;
        const std::size_t cr = text.find('\r', from);
        return cr < end ? cr : end;
    }

    void writeStartTag(const XmlNode& node) {
        if (node.attributes.empty()) {
            out_.put('<', view(node.name));
        } else {
            out_.put('<', view(node.name), ' ');
            writeAttributes(node);
        }
    }

    void openElement(const XmlNode& node) {
        const html::Listing listing = listingOf(node);
        if (options_.html && node.name.size() == std::strlen("noscript"))
            endHeadBeforeNoscript(node, false);
        writeStartTag(node);
        if (node.children.empty()) {
            if (options_.html)
                writeHtmlLeafEnd(node, listing);
            else if (node.value.empty())
                out_.put(std::string_view("/>"));
            else
                writeLeafEnd(node);
            return;
        }
        out_.put('>');
        startChildren(node, std::nullopt, listing);
    }

    // A noscript that the reading would take for one of the head, which
    // holds less than it does, goes after "</head>", which makes it one of
    // the body. One whose children the caller writes (streamed) and are not
    // in its list, as when a load hands them over, cannot be judged by them
    // and always goes there: read back, it holds the same.
    TOVELIN_SELDOM void endHeadBeforeNoscript(const XmlNode& node, bool streamed) {
        if (!html::standsAsNoscriptOfHead(node, true))
            return;
        const bool headOpen = headOpenBefore(node);
        const bool childrenUnseen = streamed && node.children.empty();
        if (childrenUnseen ? headOpen : html::holdsMoreThanNoscriptOfHead(node, headOpen))
            out_.put(std::string_view("</head>"));
    }

    // Whether each node before node, which is written next as a child of
    // the innermost open node, leaves the reading in the head. Each list
    // is walked once, however many noscripts it holds; for a node whose
    // children the caller writes, they are noted as they come.
    bool headOpenBefore(const XmlNode& node) {
        if (open_.empty())
            return html::headOpenBefore(node);
        Open& parent = open_.back();
        if (parent.streamed)
            return parent.headOpen;
        const auto& siblings = parent.node->children;
        const std::size_t at = parent.next - 1; // node's place in the list
        while (parent.headOpen && parent.headCheckedUpTo < at)
            parent.headOpen = html::leavesHeadOpen(*siblings[parent.headCheckedUpTo++]);
        return parent.headOpen;
    }

    // Notes of node, written as a child of a node whose children the
    // caller writes, whether it leaves the reading in the head.
    TOVELIN_NOINLINE void noteStreamedChild(const XmlNode& node) {
        if (openCount_ == 0 || !open_.back().streamed)
            return;
        Open& parent = open_.back();
        parent.headOpen = parent.headOpen && html::leavesHeadOpen(node);
    }

    // How the HTML reading of the output lists node among the formatting
    // elements (none in other output, and inside svg and math); noted as
    // its start tag is written.
    html::Listing listingOf(const XmlNode& node) {
        if (!options_.html || !html::mayBeListed(node.name))
            return html::Listing::None;
        return noteStart(node);
    }

    bool readsAsHtml(const XmlNode& node) const {
        return !html::readsAsForeign(node, innermostScope());
    }

    html::Listing noteStart(const XmlNode& node) {
        const html::Listing listing = html::listingOf(node.name);
        if (listing != html::Listing::None)
            listed_.start(node, listing, [this](const XmlNode& n) { return readsAsHtml(n); });
        return listing;
    }

    // Notes the end tag of node; false when, written, it would be read as
    // that of another element.
    bool noteEnd(const XmlNode& node, html::Listing listing) {
        return listed_.end(node, listing, [this](const XmlNode& n) { return readsAsHtml(n); });
    }

    // Holds back the end tag of node, which would be read as that of
    // another element, when node is the last child of its parent (or when
    // the caller writes the parent's children, and may end it next); true
    // when it does.
    TOVELIN_NOINLINE bool holdEndTag(const XmlNode& node) {
        if (open_.empty())
            return false;
        const Open& parent = open_.back();
        if (!parent.streamed && parent.next != parent.node->children.size())
            return false;
        heldEndTag_ = &node;
        return true;
    }

    // The end tag held back is that of the last child of parent, which ends
    // now: the parent's end tag ends that child as well, and it is dropped
    // (but where the parent is a form, body or html, whose end tags end
    // nothing open inside them, an element of svg or math, or laid out, so
    // that a line break would go into the child). Before anything else that
    // is written, it is written.
    TOVELIN_NOINLINE void settleHeldEndTag(const XmlNode& parent, bool laidOut) {
        const XmlNode& held = *heldEndTag_;
        heldEndTag_ = nullptr;
        if (parent.kind == NodeKind::Document)
            return; // the end of the page ends it
        static constexpr std::string_view endingNothing[] = {"form", "body", "html"};
        const bool endsIt = !laidOut &&
                            std::find(std::begin(endingNothing), std::end(endingNothing),
                                      parent.name) == std::end(endingNothing) &&
                            !html::readsAsForeign(parent, innermostScope());
        if (!endsIt)
            endTag(held);
    }

    TOVELIN_NOINLINE void writeHeldEndTag() {
        endTag(*heldEndTag_);
        heldEndTag_ = nullptr;
    }

    // Decides the layout of the children of node, whose start tag is
    // written, and writes its value when that comes first. holdsText tells
    // whether a child is a text child; when it is not given, the children
    // are looked at.
    void startChildren(const XmlNode& node, std::optional<bool> holdsText, html::Listing listing) {
        // Without line breaks and without a value, a mixed element reads the
        // same as any other. In HTML and standard XML, so does any element
        // with a value (it comes before the children there), and in HTML one
        // whose text counts as written, or that holds an element of a line
        // of words, beside which a line break reads as a space. In HTML an
        // element whose first child is a Text node (or that holds one, or an
        // element of a line of words, when holdsText tells) is taken as mixed
        // all the same, for what its text asks of its start (raw text, a
        // first line break that the reading drops).
        bool mixed = false;
        const bool textFirst = options_.html && (holdsText ? *holdsText : firstChildIsText(node));
        if (newline() || !node.value.empty() || textFirst) {
            if (valueFirst() && !node.value.empty())
                mixed = true;
            else if (options_.html)
                mixed = html::keepsChildrenAsWritten(node) || holdsText.value_or(false);
            else
                mixed = (holdsText ? *holdsText : holdsTextNode(node)) ||
                        (options_.standardXml && preservesSpace(node));
        }
        bool raw = false;
        if (mixed) {
            if (textFirst)
                raw = startTextChildren(node);
            else if (options_.html)
                keepFirstLineBreak(node);
            if (!raw)
                values_.encoded(node.value);
            ++mixedOpen_;
        }
        const bool laidOut = newline();
        if (laidOut)
            ++depth_;
        pushOpen({&node, 0, laidOut, mixed, raw, listing});
    }

    // Writes '>', the value and the end tag of an element without children;
    // a value with nothing to encode goes out with the rest as one piece.
    void writeLeafEnd(const XmlNode& node) {
        const std::string& value = node.value;
        const std::size_t first = values_.firstToEncode(value);
        if (first == value.size()) {
            out_.put('>', view(value), std::string_view("</"), view(node.name), '>');
            return;
        }
        out_.put('>');
        values_.encodedFrom(value, first);
        endTag(node);
    }

    // Ends the start tag of an HTML element without children: a void
    // element needs nothing more, any other its value and an end tag (an
    // empty element tag would leave it open), raw text written as it stands.
    // Kept out of the walk, where it would change what the compiler inlines.
    TOVELIN_NOINLINE void writeHtmlLeafEnd(const XmlNode& node, html::Listing listing) {
        if (listing != html::Listing::None)
            noteEnd(node, listing); // true: just listed, it is the last
        if (endsThePage(node))
            return;
        if (node.value.empty()) {
            // In svg and math a void element's name is that of an element
            // like any other, which "/>" ends; HTML ignores that '/'.
            if (html::isVoidElement(node.name))
                out_.put(std::string_view(
                    html::standsInForeignContent(node, innermostScope()) ? "/>" : ">"));
            else
                out_.put(std::string_view("></"), view(node.name), '>');
            return;
        }
        if (!holdsRawText(node)) {
            out_.put('>');
            keepFirstLineBreak(node);
            values_.encoded(node.value);
            endTag(node);
            return;
        }
        out_.put('>');
        values_.section(rawText(node, node.value));
        out_.put(std::string_view("</"), view(node.name), '>');
    }

    // Begins the text of node, an HTML element whose first child is a Text
    // node (or, written a child at a time, that holds one), and whose start
    // tag is written. Returns whether its text is raw
    // text, which it writes, value and Text children alike; else the caller
    // writes the value, after a line break to drop when the text that comes
    // first, the value's or a Text child's, begins with one.
    TOVELIN_SELDOM bool startTextChildren(const XmlNode& node) {
        if (node.kind == NodeKind::Element && holdsRawText(node)) {
            ++rawTextOpen_;
            writeRawText(node, node.value);
            return true;
        }
        if (firstTextChar(node) == '\n' && dropsFirstLineBreak(node))
            out_.put(values_.textLineBreak());
        return false;
    }

    // Whether the text of node, an HTML element, reads as it stands: that
    // of script, style and the like, but not in svg and math, where these
    // names hold markup.
    bool holdsRawText(const XmlNode& node) const {
        return html::holdsRawText(node.name) && !html::readsAsForeign(node, innermostScope());
    }

    // Whether a line break right after the start tag of node is dropped
    // when it is read: after pre, listing and textarea, but not in svg and
    // math.
    bool dropsFirstLineBreak(const XmlNode& node) const {
        return html::dropsFirstLineBreak(node.name) &&
               !html::readsAsForeign(node, innermostScope());
    }

    // The text of element, a raw-text element, as it is written: as it
    // stands, except that an end tag of the element in it, which would end
    // the element there and let the rest of its text be read as markup, gets
    // a backslash after its '<' ("<\\/script>"), as scripts and style sheets
    // write it in their strings; and with its line ends as a browser reads
    // them (lineEndsRead).
    TOVELIN_SELDOM const std::string& rawText(const XmlNode& element, const std::string& text) {
        std::size_t at = text.find("</");
        while (at != std::string::npos && !endsRawText(element.name, text, at + 2))
            at = text.find("</", at + 2);
        // In a script, "<!--" and "<script" may make each "</script" text.
        if (at == std::string::npos || (isScript(element.name) && html::scriptReadsWhole(text)))
            return lineEndsRead(text);
        std::string& escaped = rawTextEscaped_;
        escaped.clear();
        std::size_t done = 0;
        for (; at != std::string::npos; at = text.find("</", at + 2)) {
            if (endsRawText(element.name, text, at + 2)) {
                escaped.append(text, done, at + 1 - done).append(1, '\\');
                done = at + 1;
            }
        }
        escaped.append(text, done, std::string::npos);
        return lineEndsRead(escaped);
    }

    // The position of the last '<' of text when what follows it to the end
    // is the start of an end tag of name ("", "/", "/scr" ..., "/script", in
    // any case); npos when there is none.
    TOVELIN_SELDOM static std::size_t openAtTheEnd(const std::string& name,
                                                   const std::string& text) {
        const std::size_t at = text.rfind('<');
        if (at == std::string::npos || at + 1 == text.size())
            return at;
        const std::size_t typed = text.size() - at - 2; // the letters after "</"
        if (text[at + 1] != '/' || typed > name.size() || !startsFolded(text, at + 2, name, typed))
            return std::string::npos;
        return at;
    }

    // The text with each CR LF pair and each lone CR made one LF, as browsers
    // read them: a CR cannot be written in raw text or a comment, where no
    // reference is read, and one written as it stands would make a line end
    // of its own beside the LF, which output may write as a CR LF. Returns
    // text itself when it holds no CR, or a copy kept until the next call.
    TOVELIN_SELDOM const std::string& lineEndsRead(const std::string& text) {
        return tovelin::lineEndsRead(text, lineEndsRead_);
    }

    // Writes a part of the text of element, a raw-text element, that more
    // may follow, in Text children: as rawText gives it, joined to what was
    // held back of the part before, and holding back a '<' at its end that
    // the next part could make an end tag ("<", "</", "</scr" ...), which
    // endRawText writes when none does.
    TOVELIN_SELDOM void writeRawText(const XmlNode& element, const std::string& text) {
        std::string& joined = rawTextJoined_;
        joined.swap(rawTextHeld_);
        joined += text;
        const std::size_t last = openAtTheEnd(element.name, joined);
        rawTextHeld_.clear();
        if (last != std::string::npos) {
            rawTextHeld_.assign(joined, last, std::string::npos);
            joined.resize(last);
        }
        values_.section(rawText(element, joined));
    }

    // Ends the text of a raw-text element: what writeRawText held back goes
    // out as it stands, since the end tag follows it.
    TOVELIN_SELDOM void endRawText() {
        --rawTextOpen_;
        values_.section(rawTextHeld_);
        rawTextHeld_.clear();
    }

    // Whether text from from on begins with name, in any case, followed by
    // a character that ends a tag name.
    TOVELIN_SELDOM static bool endsRawText(const std::string& name, const std::string& text,
                                           std::size_t from) {
        if (text.size() - from <= name.size() || !startsFolded(text, from, name, name.size()))
            return false;
        const char after = text[from + name.size()];
        return after == ' ' || after == '\t' || after == '\n' || after == '\f' || after == '\r' ||
               after == '/' || after == '>';
    }

    static bool isScript(const std::string& name) {
        static const std::string script = "script";
        return name.size() == script.size() && startsFolded(name, 0, script, script.size());
    }

    // Whether text from from on begins with the first count characters of
    // name, in any case; text holds that many from there.
    static bool startsFolded(const std::string& text, std::size_t from, const std::string& name,
                             std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (chars::fold(text[from + i]) != chars::fold(name[i]))
                return false;
        }
        return true;
    }

    // The text of an HTML comment as it is written. Browsers end a comment
    // at its first "-->" or "--!>", and at once when it begins with ">" or
    // "->"; and a "<!-" at its end joins the "-->" after it. Such a text
    // cannot be written as it stands: a space goes in where the comment
    // would end early (after the "--" or "--!", before the leading '>' or
    // "->", after the final "<!-"), so that the comment ends where it should
    // and the page after it keeps its structure. Its line ends are written
    // as browsers read them (lineEndsRead).
    TOVELIN_SELDOM const std::string& htmlComment(const std::string& text) {
        std::string& written = commentWritten_;
        written.clear();
        if (text.compare(0, 1, ">") == 0 || text.compare(0, 2, "->") == 0)
            written += ' ';
        std::size_t done = 0;
        for (std::size_t at = text.find("--"); at != std::string::npos;
             at = text.find("--", at + 1)) {
            std::size_t end = at + 2;
            if (end < text.size() && text[end] == '!')
                ++end;
            if (end < text.size() && text[end] == '>') {
                written.append(text, done, end - done).append(1, ' ');
                done = end;
            }
        }
        if (done == 0 && written.empty() && !endsInCommentStart(text))
            return lineEndsRead(text);
        written.append(text, done, std::string::npos);
        if (endsInCommentStart(text))
            written += ' ';
        return lineEndsRead(written);
    }

    TOVELIN_SELDOM static bool endsInCommentStart(const std::string& text) {
        return text.size() >= 3 && text.compare(text.size() - 3, 3, "<!-") == 0;
    }

    // Whether node, whose start tag is written, is a plaintext element, and
    // if so writes the rest of it: its text runs to the end of the page, so
    // an end tag written after it, its own or another's, would be read as
    // more of its text, and none is written. Kept out of the walk, where it
    // would change what the compiler inlines.
    TOVELIN_NOINLINE bool endsThePage(const XmlNode& node) {
        if (node.name.size() != std::strlen("plaintext") || !html::runsToTheEnd(node.name) ||
            html::readsAsForeign(node, innermostScope()))
            return false;
        out_.put('>');
        values_.section(lineEndsRead(node.value));
        endTagsLeft_ = false;
        return true;
    }

    // A value that begins with a line break, in an element whose first line
    // break is dropped when it is read, gets one more to drop.
    void keepFirstLineBreak(const XmlNode& node) {
        if (!node.value.empty() && node.value[0] == '\n' && dropsFirstLineBreak(node))
            out_.put(values_.textLineBreak());
    }

    static bool firstChildIsText(const XmlNode& node) {
        return !node.children.empty() && node.children[0]->kind == NodeKind::Text;
    }

    // The first character of the text that comes first in node; 0 when
    // none does.
    static char firstTextChar(const XmlNode& node) {
        if (!node.value.empty())
            return node.value[0];
        for (const XmlNode* child : node.children) {
            if (child->kind != NodeKind::Text)
                break;
            if (!child->value.empty())
                return child->value[0];
        }
        return 0;
    }

    // Standard XML readers take an XML declaration only at the very start
    // of the text, so a document written from the top gets neither its own
    // line break nor that of its first child there.
    void skipBreaksOfDocument(const XmlNode& root) {
        if (root.kind == NodeKind::Document && options_.standardXml && !options_.html)
            breaksToSkip_ = 2;
    }

    void writeLineBreak() {
        if (breaksToSkip_ > 0)
            --breaksToSkip_;
        else
            lineBreaks_.write(out_, depth_);
    }

    // Whether the value of an element stands before its children.
    bool valueFirst() const { return options_.html || options_.standardXml; }

    // Whether node asks that its white space be kept as it stands
    // (xml:space="preserve"), so that standard XML adds nothing inside it.
    // What it holds keeps it too; an xml:space="default" below is not
    // looked for, since adding nothing is never wrong.
    TOVELIN_NOINLINE bool preservesSpace(const XmlNode& node) const {
        for (const XmlAttribute* attribute : node.attributes) {
            if (attribute->name == "xml:space")
                return attribute->value == "preserve";
        }
        return false;
    }

    bool holdsTextNode(const XmlNode& node) const {
        for (const XmlNode* child : node.children) {
            if (isTextChild(*child, options_))
                return true;
        }
        return false;
    }

    // Inlined everywhere, as the compiler does not always choose to.
    TOVELIN_ALWAYS_INLINE void endTag(const XmlNode& node) {
        if (endTagsLeft_)
            out_.put(std::string_view("</"), view(node.name), '>');
    }

    void writeAttributes(const XmlNode& node) {
        for (const XmlAttribute* each : node.attributes) {
            fetchAhead<true>(each);
            values_.writeAttribute(*each);
        }
    }

    Output& out_;
    const PrintOptions& options_;
    ValueWriter<Output> values_;
    LineBreaks lineBreaks_;
    long long depth_;
    std::size_t mixedOpen_ = 0;   // the open elements that are mixed
    bool endTagsLeft_ = true;     // false once HTML text that runs to the end is written
    std::size_t rawTextOpen_ = 0; // the open HTML elements whose text is raw text
    // The texts of raw text and comments that HTML output changes, as written.
    std::string rawTextEscaped_;
    std::string rawTextJoined_;
    std::string rawTextHeld_; // the end of the raw text written last, held back
    std::string lineEndsRead_;
    std::string commentWritten_;
    int breaksToSkip_ = 0; // the line breaks not written at the start of a document
    // A deque grows without moving its entries, which matters for very deep
    // trees.
    std::deque<Open> open_;
    std::size_t openCount_ = 0; // open_.size(), which a deque computes at some cost
    std::string splitCData_;    // the text of a CDATA section split by cdataText
    // The nodes that openForChildren opened, innermost last, with whether
    // svg or math stands at or above each: in HTML, what a void element
    // below them asks of the elements above it is answered there, so that
    // a deep tree written a node at a time is not walked to its top again
    // for each node.
    std::vector<html::ForeignScope> scopes_;
    ReadBackList listed_;                 // HTML: the formatting elements read back listed
    const XmlNode* heldEndTag_ = nullptr; // HTML: the element whose end tag waits
};

// Writes the output of toText straight into a string, which grows to the
// size estimated from the walk's progress, or by doubling. Blocks of many
// megabytes are asked for huge pages: faulting in fresh memory 4 KB at a
// time is most of the cost of a large output. The string is resized a step
// at a time as the output reaches its room, so the zeros that resizing
// writes are still in the cache when the output overwrites them.
//
// An output that grows past countAbove is counted first, whole, and given
// its exact size at once: it then takes little more memory than the text,
// and one that could never fit fails with std::bad_alloc before anything
// larger is allocated. Counting costs about half a write, so smaller outputs
// are not counted.
class StringOutput {
public:
    // root is the branch being written.
    StringOutput(const XmlNode& root, const PrintOptions& options)
        : root_(root), options_(options) {}

    // The walk whose progress sizes the string as it grows.
    void follow(const TreeWriter<StringOutput>& walk) { walk_ = &walk; }

    // Inlined everywhere: a call for each piece costs more than the copy.
    template <class... Pieces> TOVELIN_ALWAYS_INLINE void put(Pieces... pieces) {
        const std::size_t size = (sizeOf(pieces) + ...);
        if (size > static_cast<std::size_t>(end_ - out_))
            makeRoom(size);
        char* out = out_;
        ((out = copyTo(out, pieces)), ...);
        out_ = out;
    }
    void flush() {}

    std::string take() {
        text_.resize(used());
        return std::move(text_);
    }

private:
    static constexpr std::size_t countAbove = std::size_t(256) << 20;
    static constexpr std::size_t fillStep = std::size_t(128) << 10;
    static constexpr std::size_t estimateFrom = std::size_t(64) << 10;
    // The least room the string grows to at first, which spares the short
    // steps of doubling from the few bytes an empty string holds.
    static constexpr std::size_t firstRoom = std::size_t(1) << 10;

    std::size_t used() const { return static_cast<std::size_t>(out_ - text_.data()); }

    void makeRoom(std::size_t n) {
        const std::size_t used = this->used();
        if (n > text_.capacity() - used) {
            if (!counted_ && used + n > countAbove) {
                SizeCount count;
                TreeWriter<SizeCount>(count, options_).write(root_);
                counted_ = true;
                moveInto(count.size() > used + n ? count.size() : used + n, used);
            } else {
                if (n > outputLimit() - used)
                    throw std::bad_alloc();
                moveInto(counted_ ? used + n : grownSize(used, n), used);
            }
        }
        const std::size_t step = n > fillStep ? n : fillStep;
        text_.resize(step < text_.capacity() - used ? used + step : text_.capacity());
        out_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    // Room for n more bytes: the estimated size, or twice the room there
    // is (at least firstRoom), whichever is larger.
    std::size_t grownSize(std::size_t used, std::size_t n) const {
        const std::size_t twice = 2 * text_.capacity();
        const std::size_t doubled = twice > firstRoom ? twice : firstRoom;
        const std::size_t needed = doubled > used + n ? doubled : used + n;
        const std::size_t estimate = estimatedSize(used);
        return estimate > needed ? estimate : needed;
    }

    // The size the output is heading for, from the walk's progress, with an
    // eighth to spare; 0 below estimateFrom. Growing to it at once instead
    // of doubling saves copying the output several times over. An estimate
    // is taken as at most eight times what is written, so a wrong one costs
    // little more than doubling would.
    std::size_t estimatedSize(std::size_t used) const {
        if (!walk_ || used < estimateFrom)
            return 0;
        const double done = walk_->progress();
        const double most = static_cast<double>(used < countAbove / 8 ? 8 * used : countAbove);
        const double estimate = done > 0 ? static_cast<double>(used) / done * 1.125 : most;
        return static_cast<std::size_t>(estimate < most ? estimate : most);
    }

    // Moves the used bytes into a string with room for capacity bytes.
    void moveInto(std::size_t capacity, std::size_t used) {
        std::string larger;
        larger.reserve(capacity);
        adviseHugePages(larger.data(), larger.capacity());
        larger.append(text_.data(), used);
        text_ = std::move(larger);
    }

    const XmlNode& root_;
    const PrintOptions& options_;
    const TreeWriter<StringOutput>* walk_ = nullptr;
    bool counted_ = false;
    std::string text_;
    char* out_ = text_.data();
    char* end_ = out_;
};

} // namespace

void XmlNode::writeTo(XmlWriter& writer, PrintOptions& options) const {
    BufferedOutput out(writer);
    TreeWriter<BufferedOutput>(out, options).write(*this);
}

std::string XmlNode::toText(PrintOptions& options) const {
    StringOutput out(*this, options);
    TreeWriter<StringOutput> walk(out, options);
    out.follow(walk);
    walk.write(*this);
    return out.take();
}

// An element opened by XmlStreamWriter: its start tag waits for its first
// child, since without one it is written as a leaf; the children of a node
// that takes none are skipped.
struct XmlStreamWriter::Opened {
    enum State { Waiting, Started, Skipped };
    const XmlNode* node;
    bool holdsText;
    State state;
};

struct XmlStreamWriter::Walk {
    Walk(XmlWriter& writer, const PrintOptions& options) : out(writer), tree(out, options) {}
    BufferedOutput out;
    TreeWriter<BufferedOutput> tree;
};

XmlStreamWriter::XmlStreamWriter(XmlWriter& writer, const PrintOptions& options)
    : walk_(std::make_unique<Walk>(writer, options)) {}

XmlStreamWriter::~XmlStreamWriter() = default;

void XmlStreamWriter::writeNode(const XmlNode& node) {
    if (readyForChild())
        walk_->tree.writeBranch(node);
    flushWhenDone();
}

void XmlStreamWriter::openElement(const XmlNode& element, bool holdsText) {
    if (!readyForChild()) {
        opened_.push_back({&element, holdsText, Opened::Skipped});
    } else if (element.kind == NodeKind::Document) {
        walk_->tree.openForChildren(element, holdsText);
        opened_.push_back({&element, holdsText, Opened::Started});
    } else if (element.kind == NodeKind::Element) {
        opened_.push_back({&element, holdsText, Opened::Waiting});
    } else {
        // Written whole; writeTo writes no children for it either.
        walk_->tree.writeBranch(element);
        opened_.push_back({&element, holdsText, Opened::Skipped});
    }
}

void XmlStreamWriter::closeElement() {
    if (opened_.empty())
        return;
    const Opened element = opened_.back();
    opened_.pop_back();
    if (element.state == Opened::Started)
        walk_->tree.leaveOpened();
    if (element.state == Opened::Started && element.node->kind == NodeKind::Document) {
        walk_->tree.closeDocument();
    } else if (element.state == Opened::Started) {
        walk_->tree.close();
    } else if (element.state == Opened::Waiting) {
        if (element.node->children.empty()) {
            walk_->tree.writeBranch(*element.node);
        } else {
            XmlNode fields; // the element without its own list
            fields.copyFieldsFrom(element.node);
            walk_->tree.writeBranch(fields);
        }
    }
    flushWhenDone();
}

void XmlStreamWriter::flush() {
    walk_->tree.flush();
}

// Gets the innermost opened element ready for its next child; false when
// its children are skipped.
bool XmlStreamWriter::readyForChild() {
    if (opened_.empty())
        return true;
    Opened& parent = opened_.back();
    if (parent.state == Opened::Waiting) {
        walk_->tree.openForChildren(*parent.node, parent.holdsText);
        parent.state = Opened::Started;
    }
    return parent.state == Opened::Started;
}

void XmlStreamWriter::flushWhenDone() {
    if (opened_.empty())
        flush();
}

std::string XmlAttribute::toText(const PrintOptions& options) const {
    std::string text;
    text.reserve(name.size() + value.size() + 4);
    AppendOutput out(text);
    ValueWriter<AppendOutput>(out, options).writeAttribute(*this);
    return text;
}

} // namespace tovelin
