#include "tovelin/text_output.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "entity_codec.h"
#include "tovelin/tree.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tovelin {

PrintOptions defaultPrintOptions;

namespace {

// Counts the characters an output will have.
class CountingSink {
public:
    explicit CountingSink(const PrintOptions& options) : options_(options) {}
    void put(char) { ++size_; }
    void put(const char*, std::size_t length) { size_ += length; }
    void put(const std::string& text) { size_ += text.size(); }
    void tabs(long long count) {
        if (count > 0)
            size_ += static_cast<std::size_t>(count);
    }
    void encoded(const std::string& value) {
        if (options_.encodeEntities && options_.entities)
            size_ += EntityCodec::encodedLength(*options_.entities, value.data(), value.size());
        else
            size_ += value.size();
    }
    std::size_t size() const { return size_; }

private:
    const PrintOptions& options_;
    std::size_t size_ = 0;
};

// Writes an output into storage sized by a CountingSink.
class WritingSink {
public:
    WritingSink(const PrintOptions& options, char* out) : options_(options), out_(out) {}
    void put(char c) { *out_++ = c; }
    void put(const char* text, std::size_t length) {
        std::memcpy(out_, text, length);
        out_ += length;
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void tabs(long long count) {
        if (count <= 0)
            return;
        std::memset(out_, '\t', static_cast<std::size_t>(count));
        out_ += count;
    }
    void encoded(const std::string& value) {
        if (options_.encodeEntities && options_.entities)
            out_ = EntityCodec::encodeTo(*options_.entities, value.data(), value.size(), out_);
        else
            put(value);
    }

private:
    const PrintOptions& options_;
    char* out_;
};

template <class Sink> void writeAttribute(Sink& sink, const XmlAttribute& attribute, char quote) {
    sink.put(attribute.name);
    sink.put('=');
    sink.put(quote);
    sink.encoded(attribute.value);
    sink.put(quote);
    sink.put(' ');
}

// Writes the tree below root. Depth is counted in a local copy of tabBase,
// so the caller's options come back as they were even when an exception
// interrupts the output.
template <class Sink> class TreeWriter {
public:
    TreeWriter(Sink& sink, const PrintOptions& options)
        : sink_(sink), options_(options), depth_(options.tabBase) {}

    void write(const XmlNode& root) {
        open(root);
        while (!open_.empty()) {
            Open& element = open_.back();
            if (element.next < element.node->children.size())
                open(*element.node->children[element.next++]);
            else
                close();
        }
    }

private:
    // An element or document whose children are being written.
    struct Open {
        const XmlNode* node;
        std::size_t next; // the next child to write
        bool laidOut;     // spread over several lines
    };

    void lineBreak(long long depth) {
        sink_.put("\r\n", 2);
        sink_.tabs(depth);
    }

    void writeAttributes(const XmlNode& node) {
        for (const XmlAttribute* attribute : node.attributes)
            writeAttribute(sink_, *attribute, options_.quoteChar);
    }

    // Writes the node's prefix and everything before its children.
    void open(const XmlNode& node) {
        if (options_.newline)
            lineBreak(depth_);
        switch (node.kind) {
        case NodeKind::Document:
            if (!node.children.empty())
                open_.push_back({&node, 0, false});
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
        sink_.put('<');
        sink_.put(node.name);
        if (!node.attributes.empty())
            sink_.put(' ');
        writeAttributes(node);
        if (node.children.empty() && node.value.empty()) {
            sink_.put("/>", 2);
            return;
        }
        sink_.put('>');
        if (node.children.empty()) {
            closeElement(node, false);
            return;
        }
        bool laidOut = options_.newline;
        if (laidOut)
            ++depth_;
        open_.push_back({&node, 0, laidOut});
    }

    // Writes what follows the children of the innermost open node.
    void close() {
        Open element = open_.back();
        open_.pop_back();
        if (element.node->kind != NodeKind::Document)
            closeElement(*element.node, element.laidOut);
    }

    // The value comes after the children, then the end tag.
    void closeElement(const XmlNode& node, bool laidOut) {
        if (!node.value.empty()) {
            if (laidOut)
                lineBreak(depth_);
            sink_.encoded(node.value);
        }
        if (laidOut)
            lineBreak(depth_ - 1);
        sink_.put("</", 2);
        sink_.put(node.name);
        sink_.put('>');
        if (laidOut)
            --depth_;
    }

    Sink& sink_;
    const PrintOptions& options_;
    long long depth_;
    std::vector<Open> open_; // the nodes whose children are being written, innermost last
};

// The output is sized before it is written. Indented output of a deep tree
// grows with the square of its depth; when it could never fit in memory the
// request fails at once instead of after exhausting it.
std::size_t physicalMemory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
#endif
    return static_cast<std::size_t>(-1);
}

template <class Writer> std::string render(const PrintOptions& options, Writer writeTo) {
    CountingSink counter(options);
    writeTo(counter);
    std::string text;
    if (counter.size() > physicalMemory() || counter.size() > text.max_size())
        throw std::bad_alloc();
    text.resize(counter.size());
    WritingSink writer(options, text.data());
    writeTo(writer);
    return text;
}

} // namespace

std::string XmlNode::toText(PrintOptions& options) const {
    return render(options, [&](auto& sink) {
        TreeWriter<std::remove_reference_t<decltype(sink)>>(sink, options).write(*this);
    });
}

std::string XmlAttribute::toText(const PrintOptions& options) const {
    return render(options, [&](auto& sink) { writeAttribute(sink, *this, options.quoteChar); });
}

} // namespace tovelin
