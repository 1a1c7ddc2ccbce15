#include "tovelin/text_output.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "entity_codec.h"
#include "fetch_ahead.h"
#include "huge_pages.h"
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

// The longest output attempted: one that could never fit in memory fails at
// once with std::bad_alloc instead of after exhausting it.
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

// Copies n bytes; short pieces, the usual names and values, without a call.
inline void copyBytes(char* out, const char* in, std::size_t n) {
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

// A run of bytes to write.
struct Bytes {
    const char* data;
    std::size_t size;
};

inline Bytes bytesOf(const std::string& text) {
    return {text.data(), text.size()};
}

inline std::size_t sizeOf(char) {
    return 1;
}
inline std::size_t sizeOf(Bytes bytes) {
    return bytes.size;
}

inline char* copyTo(char* out, char c) {
    *out = c;
    return out + 1;
}
inline char* copyTo(char* out, Bytes bytes) {
    copyBytes(out, bytes.data, bytes.size);
    return out + bytes.size;
}

template <class Sink> class TreeWriter;

// Writes an output in one pass. The output goes into a first string sized
// by the caller's estimate; what does not fit goes into further pieces, each
// as large as everything before it, and is joined to the first at the end.
// Nothing written is moved until then, and a good estimate moves nothing.
//
// With a sizer, an output that outgrows its room at one of the sizing points
// is sized instead: what is written so far moves into one string with room
// reserved for the sizer's estimate and three sixteenths more, which the rest
// most likely fits, and filled as the output reaches it. The output then takes
// one block instead of the pieces and the joined copy of them, each of which
// the allocator may well map afresh and the kernel must then fault in page
// by page. What does not fit goes on into pieces, to be sized again at the
// next point, and room left far unused is given back when writing ends.
class WritingSink {
public:
    WritingSink(const PrintOptions& options, std::size_t estimate) {
        if (options.encodeEntities && options.entities)
            encoder_.emplace(*options.entities);
        first_.resize(estimate < 64 ? 64 : estimate);
        out_ = pieceBegin_ = first_.data();
        end_ = out_ + first_.size();
    }

    // The bytes written so far.
    std::size_t written() const { return before_ + static_cast<std::size_t>(out_ - pieceBegin_); }

    void put(char c) {
        room(1);
        *out_++ = c;
    }
    void put(const char* text, std::size_t length) {
        room(length);
        copyBytes(out_, text, length);
        out_ += length;
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    // Writes the pieces one after the other (characters and runs of bytes)
    // with one check for room; the position is kept in a local meanwhile,
    // which the compiler must otherwise reload after every byte written.
    template <class... Pieces> void putAll(Pieces... pieces) {
        room((sizeOf(pieces) + ...));
        char* out = out_;
        ((out = copyTo(out, pieces)), ...);
        out_ = out;
    }
    // A line break followed by depth tabs.
    void lineBreak(long long depth) {
        const std::size_t tabCount = depth > 0 ? static_cast<std::size_t>(depth) : 0;
        char* out = out_;
        if (tabCount <= 8 && end_ - out >= 10) {
            // The usual depths go out as one fixed-size copy instead of a
            // call to memset; the tabs past depth lie beyond what is
            // written, to be overwritten or cut off at the end.
            static constexpr char breakAndTabs[10] = {'\r', '\n', '\t', '\t', '\t',
                                                      '\t', '\t', '\t', '\t', '\t'};
            std::memcpy(out, breakAndTabs, sizeof breakAndTabs);
            out_ = out + 2 + tabCount;
            return;
        }
        room(2 + tabCount);
        out = out_;
        out[0] = '\r';
        out[1] = '\n';
        std::memset(out + 2, '\t', tabCount);
        out_ = out + 2 + tabCount;
    }
    // The index of value's first character that needs a reference, or its
    // size when none does (or nothing is encoded).
    std::size_t firstToEncode(const std::string& value) const {
        return encoder_ ? encoder_->next(value.data(), 0, value.size()) : value.size();
    }

    void encoded(const std::string& value) { encodedFrom(value, firstToEncode(value)); }

    // Writes name="value" and a space; a value with nothing to encode, the
    // usual case, goes out with the rest in one step.
    void attribute(const XmlAttribute& attribute, char quote) {
        const std::string& value = attribute.value;
        const std::size_t first = firstToEncode(value);
        if (first == value.size()) {
            putAll(bytesOf(attribute.name), '=', quote, bytesOf(value), quote, ' ');
            return;
        }
        putAll(bytesOf(attribute.name), '=', quote);
        encodedFrom(value, first);
        putAll(quote, ' ');
    }

    // Writes '>', the value and the end tag of an element without children
    // whose value is not empty.
    void leafEnd(const XmlNode& node) {
        const std::string& value = node.value;
        const std::size_t first = firstToEncode(value);
        if (first == value.size()) {
            putAll('>', bytesOf(value), Bytes{"</", 2}, bytesOf(node.name), '>');
            return;
        }
        put('>');
        encodedFrom(value, first);
        putAll(Bytes{"</", 2}, bytesOf(node.name), '>');
    }

    void attributes(const XmlNode& node, char quote) {
        for (const XmlAttribute* each : node.attributes) {
            fetchAhead<true>(each);
            attribute(*each, quote);
        }
    }

    // The writer whose walk estimates the size of the output.
    void sizeOutputWith(const TreeWriter<WritingSink>& sizer) { sizer_ = &sizer; }

    // The text written, once writing is complete.
    std::string finish() {
        if (more_.empty()) {
            const auto used = static_cast<std::size_t>(out_ - first_.data());
            first_.resize(used);
            if (first_.capacity() - used > used / 4 && first_.capacity() > sizingPoints[0])
                first_.shrink_to_fit(); // sized by an estimate far too high
            return std::move(first_);
        }
        more_.back().used = static_cast<std::size_t>(out_ - more_.back().bytes.get());
        std::string text;
        text.reserve(before_ + more_.back().used);
        adviseHugePages(text.data(), text.capacity());
        text.append(first_.data(), firstUsed_);
        for (const Piece& piece : more_)
            text.append(piece.bytes.get(), piece.used);
        return text;
    }

private:
    // A piece after the first; used is set when the next piece begins.
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t used;
    };

    // Writes value with its characters from first on encoded; value[first]
    // is the first that needs a reference (or first is the size).
    void encodedFrom(const std::string& value, std::size_t first) {
        const char* text = value.data();
        const std::size_t length = value.size();
        if (length <= static_cast<std::size_t>(end_ - out_) / longestReference) {
            encodedWithinRoom(text, length, first);
            return;
        }
        std::size_t i = first;
        std::size_t done = 0;
        // text[0 .. done) is written and text[i] is the next character to encode.
        for (;;) {
            put(text + done, i - done);
            if (i == length)
                return;
            const Entity& row = encoder_->rowOf(text[i]);
            put(row.reference, static_cast<std::size_t>(row.referenceLength));
            done = i + 1;
            i = encoder_->next(text, done, length);
        }
    }

    // No reference is longer than this.
    static constexpr std::size_t longestReference = sizeof(Entity::reference) - 1;

    // encodedFrom for a text whose encoded form surely fits in the room left,
    // even if every character had to be written as the longest reference.
    void encodedWithinRoom(const char* text, std::size_t length, std::size_t i) {
        char* out = out_;
        std::size_t done = 0;
        for (;;) {
            copyBytes(out, text + done, i - done);
            out += i - done;
            if (i == length)
                break;
            const Entity& row = encoder_->rowOf(text[i]);
            const auto referenceLength = static_cast<std::size_t>(row.referenceLength);
            copyBytes(out, row.reference, referenceLength);
            out += referenceLength;
            done = i + 1;
            i = encoder_->next(text, done, length);
        }
        out_ = out;
    }

    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - out_) < n)
            grow(n);
    }

    // Begins a piece with room for n more bytes.
    void grow(std::size_t n) {
        std::size_t used;
        if (more_.empty()) {
            if (fillFirst(n))
                return;
            used = firstUsed_ = static_cast<std::size_t>(out_ - first_.data());
        } else {
            used = more_.back().used = static_cast<std::size_t>(out_ - more_.back().bytes.get());
        }
        before_ += used;
        const std::size_t limit = outputLimit();
        if (n > limit - before_)
            throw std::bad_alloc();
        if (reachedSizingPoint() && sizeFromEstimate(n))
            return;
        std::size_t size = before_ < 4096 ? 4096 : before_;
        if (size > limit - before_)
            size = limit - before_;
        if (size < n)
            size = n;
        more_.push_back({std::unique_ptr<char[]>(new char[size]), 0});
        adviseHugePages(more_.back().bytes.get(), size);
        out_ = pieceBegin_ = more_.back().bytes.get();
        end_ = out_ + size;
    }

    // A sized first string is reserved whole but filled a step at a time:
    // the zeros that resize writes are then still in the cache when the
    // output overwrites them, and room reserved but never reached is never
    // touched at all.
    static constexpr std::size_t fillStep = std::size_t(128) << 10;

    // Fills more of the first string's reserved room, at least n bytes;
    // false when fewer than n are left.
    bool fillFirst(std::size_t n) {
        const std::size_t used = static_cast<std::size_t>(out_ - first_.data());
        const std::size_t reserved = first_.capacity();
        if (reserved - used < n)
            return false;
        const std::size_t step = n > fillStep ? n : fillStep;
        const std::size_t size = reserved - used < step ? reserved : used + step;
        first_.resize(size);
        pieceBegin_ = first_.data();
        out_ = pieceBegin_ + used;
        end_ = pieceBegin_ + size;
        return true;
    }

    // The output is sized when it outgrows its room past one of these
    // points: early, so that little is moved, and again at larger sizes,
    // for trees whose first part told little or was unlike the rest.
    static constexpr std::size_t sizingPoints[] = {std::size_t(64) << 10, std::size_t(8) << 20,
                                                   std::size_t(128) << 20};
    static constexpr std::size_t sizingPointCount = sizeof sizingPoints / sizeof *sizingPoints;

    // Whether the output has passed a sizing point not yet acted on.
    bool reachedSizingPoint() {
        if (!sizer_ || nextSizingPoint_ == sizingPointCount ||
            before_ < sizingPoints[nextSizingPoint_])
            return false;
        while (nextSizingPoint_ < sizingPointCount && before_ >= sizingPoints[nextSizingPoint_])
            ++nextSizingPoint_;
        return true;
    }

    // The sizer's estimate of the whole output, from what is written so far.
    std::size_t outputEstimate() const;

    // Moves what is written into one string sized by the sizer's estimate,
    // unless that leaves little room for the rest. An estimate from a part
    // unlike the rest can be far too high (a few long children first, then
    // many short ones). Room reserved beyond the output costs only address
    // space until finish gives it back, but one of more than sixteen times
    // what is written (or 64 MB, when that is more) is left for the next
    // point to judge, with more of the output known.
    bool sizeFromEstimate(std::size_t n) {
        const std::size_t estimate = outputEstimate();
        const std::size_t floor = std::size_t(64) << 20;
        const std::size_t most = before_ < floor / 16      ? floor
                                 : before_ > SIZE_MAX / 16 ? SIZE_MAX
                                                           : 16 * before_;
        if (estimate > most || estimate < before_ + n || estimate - before_ - n < before_ / 8)
            return false;
        moveIntoOne(estimate, n);
        return true;
    }

    // Moves everything written into a new first string with room for the
    // whole output (estimate) and three sixteenths more, and at least n more
    // bytes. The margin takes in an estimate that misses a last child unlike
    // those before it (the top element of a document after many
    // instructions: about an eighth short), and stays below the quarter of
    // unused room that finish gives back.
    void moveIntoOne(std::size_t estimate, std::size_t n) {
        const std::size_t written = before_;
        const std::size_t limit = outputLimit();
        const std::size_t margin = estimate / 8 + estimate / 16;
        std::size_t size = estimate + margin < estimate ? limit : estimate + margin;
        if (size > limit)
            size = limit;
        if (size < written + n)
            size = written + n;
        std::string whole;
        whole.reserve(size);
        adviseHugePages(whole.data(), whole.capacity());
        whole.resize(written);
        char* out = whole.data();
        std::memcpy(out, first_.data(), firstUsed_);
        out += firstUsed_;
        for (const Piece& piece : more_) {
            std::memcpy(out, piece.bytes.get(), piece.used);
            out += piece.used;
        }
        first_ = std::move(whole);
        more_.clear();
        before_ = 0;
        firstUsed_ = 0;
        pieceBegin_ = first_.data();
        out_ = end_ = pieceBegin_ + written;
        fillFirst(n); // the room reserved holds n more
    }

    std::optional<EntityCodec::Encoder> encoder_;
    const TreeWriter<WritingSink>* sizer_ = nullptr;
    std::size_t nextSizingPoint_ = 0;
    std::string first_;
    std::size_t firstUsed_ = 0;
    std::vector<Piece> more_;
    std::size_t before_ = 0; // the bytes in the pieces before the current one
    char* pieceBegin_;       // the start of the current piece
    char* out_;
    char* end_;
};

// Counts a lower bound of the size of an output, from the nodes alone: every
// piece, with values unencoded. The count fails with std::bad_alloc as soon
// as it passes the largest output attempted.
class BoundingSink {
public:
    void put(char) { add(1); }
    void put(const char*, std::size_t length) { add(length); }
    void put(const std::string& text) { add(text.size()); }
    template <class... Pieces> void putAll(Pieces... pieces) { add((sizeOf(pieces) + ...)); }
    void lineBreak(long long depth) {
        add(2);
        if (depth > 0)
            add(static_cast<std::size_t>(depth));
    }
    void encoded(const std::string& value) { add(value.size()); }
    void leafEnd(const XmlNode& node) { add(node.value.size() + node.name.size() + 4); }
    void attributes(const XmlNode& node, char) {
        // name="value" and a space
        for (const XmlAttribute* each : node.attributes)
            add(each->name.size() + each->value.size() + 4);
    }

    std::size_t written() const { return size_; }

private:
    void add(std::size_t n) {
        if (n > limit_ - size_)
            throw std::bad_alloc();
        size_ += n;
    }

    std::size_t limit_ = outputLimit();
    std::size_t size_ = 0;
};

// Writes the tree below root. Depth is counted in a local copy of tabBase,
// so the caller's options come back as they were even when an exception
// interrupts the output.
template <class Sink> class TreeWriter {
public:
    TreeWriter(Sink& sink, const PrintOptions& options)
        : sink_(sink), options_(options), depth_(options.tabBase) {}

    // Has the output bounded when writing reaches a deep level.
    void boundWhenDeep() { boundWhenDeep_ = true; }

    void write(const XmlNode& root) {
        root_ = &root;
        open(root);
        while (!open_.empty()) {
            Open& element = open_.back();
            if (element.next < element.node->children.size())
                open(*element.node->children[element.next++]);
            else
                close();
        }
    }

    // The output so far and what its open levels are still to write: at
    // each level, the children not yet begun are taken to be as long as
    // those written before them on average. That costs a step per level,
    // where counting the output would walk every node again, at about the
    // cost of writing it. When no level has a child written before the one
    // in progress (one element of very many attributes, say), there is no
    // estimate, and 0 is returned.
    std::size_t outputEstimate(std::size_t written) const {
        double rest = 0;
        bool known = false;
        for (std::size_t k = 0; k < open_.size(); ++k) {
            const Open& level = open_[k];
            const std::size_t before = level.next > 0 ? level.next - 1 : 0;
            const std::size_t after = level.node->children.size() - before - (level.next > 0);
            if (before == 0 || after == 0)
                continue;
            // The children before the one in progress end where it begins:
            // about where the open level inside this one starts, or, at the
            // innermost level, where the writing is now.
            const std::size_t childrenEnd = k + 1 < open_.size() ? open_[k + 1].start : written;
            const auto average =
                static_cast<double>(childrenEnd - level.start) / static_cast<double>(before);
            rest += average * static_cast<double>(after);
            known = true;
        }
        if (!known)
            return 0;
        const double estimate = static_cast<double>(written) + rest;
        const auto limit = static_cast<double>(outputLimit());
        return estimate < limit ? static_cast<std::size_t>(estimate) : outputLimit();
    }

    // The size of the output of the whole tree with values unencoded, counted
    // once by a walk over the nodes.
    std::size_t outputBound() {
        if (!bound_) {
            BoundingSink counter;
            TreeWriter<BoundingSink>(counter, options_).write(*root_);
            bound_ = counter.written();
        }
        return *bound_;
    }

private:
    // An element or document whose children are being written. Elements
    // with children are laid out over several lines exactly when the output
    // is indented.
    struct Open {
        const XmlNode* node;
        std::size_t next;  // the next child to write
        std::size_t start; // the bytes written before its children
    };

    void lineBreak(long long depth) { sink_.lineBreak(depth); }

    void writeAttributes(const XmlNode& node) { sink_.attributes(node, options_.quoteChar); }

    // Writes the node's prefix and everything before its children.
    void open(const XmlNode& node) {
        // A node spans two cache lines.
        fetchAhead<true>(&node);
        fetchAhead<true>(&node, 64);
        if (options_.newline)
            lineBreak(depth_);
        switch (node.kind) {
        case NodeKind::Document:
            if (!node.children.empty())
                open_.push_back({&node, 0, sink_.written()});
            return;
        case NodeKind::ProcessingInstruction:
            sink_.put("<?", 2);
            sink_.put(node.name);
            if (!node.attributes.empty())
                sink_.put(' ');
            writeAttributes(node);
            sink_.put("?>", 2);
            return;
        case NodeKind::Comment:
            sink_.put("<!--", 4);
            sink_.put(node.value);
            sink_.put("-->", 3);
            return;
        case NodeKind::CData:
            sink_.put("<![CDATA[", 9);
            sink_.put(node.value);
            sink_.put("]]>", 3);
            return;
        default:
            openElement(node);
        }
    }

    void openElement(const XmlNode& node) {
        if (node.attributes.empty()) {
            sink_.putAll('<', bytesOf(node.name));
        } else {
            sink_.putAll('<', bytesOf(node.name), ' ');
            writeAttributes(node);
        }
        if (node.children.empty() && node.value.empty()) {
            sink_.put("/>", 2);
            return;
        }
        if (node.children.empty()) {
            sink_.leafEnd(node);
            return;
        }
        sink_.put('>');
        if (options_.newline)
            ++depth_;
        open_.push_back({&node, 0, sink_.written()});
        if (open_.size() == deepTree && boundWhenDeep_) {
            boundWhenDeep_ = false;
            outputBound();
        }
    }

    // Indented output grows with the square of the depth: when a tree is
    // this deep, the whole output is bounded first, so that one that could
    // never fit in memory fails before anything large is written.
    static constexpr std::size_t deepTree = 1024;

    // Writes what follows the children of the innermost open node.
    void close() {
        const XmlNode& node = *open_.back().node;
        open_.pop_back();
        if (node.kind != NodeKind::Document)
            closeElement(node);
    }

    // The value comes after the children, then the end tag; indented, each
    // on a line of its own.
    void closeElement(const XmlNode& node) {
        const bool laidOut = options_.newline;
        if (!node.value.empty()) {
            if (laidOut)
                lineBreak(depth_);
            sink_.encoded(node.value);
        }
        if (laidOut)
            lineBreak(depth_ - 1);
        sink_.putAll(Bytes{"</", 2}, bytesOf(node.name), '>');
        if (laidOut)
            --depth_;
    }

    Sink& sink_;
    const PrintOptions& options_;
    long long depth_;
    // The nodes whose children are being written, innermost last. A deque
    // grows without moving its entries, which matters for very deep trees.
    std::deque<Open> open_;
    const XmlNode* root_ = nullptr;
    bool boundWhenDeep_ = false;
    std::optional<std::size_t> bound_;
};

std::size_t WritingSink::outputEstimate() const {
    return sizer_->outputEstimate(before_);
}

} // namespace

// Output is one writing pass. The tree is first bounded by a pass over the
// nodes only when an indented output reaches a deep level (see
// TreeWriter::deepTree); a growing output is sized from an estimate on the
// way (see WritingSink).
std::string XmlNode::toText(PrintOptions& options) const {
    WritingSink sink(options, 0);
    TreeWriter<WritingSink> writer(sink, options);
    if (options.newline)
        writer.boundWhenDeep();
    sink.sizeOutputWith(writer);
    writer.write(*this);
    return sink.finish();
}

std::string XmlAttribute::toText(const PrintOptions& options) const {
    WritingSink sink(options, name.size() + value.size() + 4);
    sink.attribute(*this, options.quoteChar);
    return sink.finish();
}

} // namespace tovelin
