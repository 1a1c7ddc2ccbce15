// Writing a tree a part at a time: the start and end of the elements whose
// children the caller hands over one by one, laid out as the tree walk of
// text_output.cpp lays them out, and every complete node through writeTo.
#include <cstring>
#include <string>

#include "entity_codec.h"
#include "html_reader.h"
#include "tovelin/text_output.h"
#include "tovelin/tree.h"

namespace tovelin {

namespace {

constexpr std::size_t bufferSize = 16 << 10;

} // namespace

// An element whose children are being written.
struct XmlStreamWriter::Open {
    const XmlNode* node;
    bool holdsText; // one of its children is a Text node
    bool whole;     // not an element or document: written whole at once
    bool started;   // its start tag is written (at the first child)
    bool laidOut;   // its children are one level deeper, each on a line
    bool mixed;     // its value comes first and its branch is on one line
};

// Takes the output of writeTo into the stream writer's buffer.
class XmlStreamWriter::Collector : public XmlWriter {
public:
    explicit Collector(XmlStreamWriter& owner) : owner_(owner) {}
    void write(const char* data, std::size_t size) override { owner_.put({data, size}); }

private:
    XmlStreamWriter& owner_;
};

XmlStreamWriter::XmlStreamWriter(XmlWriter& writer, const PrintOptions& options)
    : writer_(writer), options_(options), buffer_(new char[bufferSize]), depth_(options.tabBase) {}

XmlStreamWriter::~XmlStreamWriter() = default;

void XmlStreamWriter::writeNode(const XmlNode& node) {
    if (!readyForChild())
        return;
    writeBranch(node);
    flushWhenDone();
}

void XmlStreamWriter::openElement(const XmlNode& element, bool mixed) {
    if (!readyForChild()) {
        open_.push_back({&element, mixed, true, true, false, false});
        return;
    }
    switch (element.kind) {
    case NodeKind::Document:
        // A document's children stand at its own depth.
        if (newline())
            putLineBreak(depth_);
        open_.push_back({&element, mixed, false, true, false, false});
        return;
    case NodeKind::ProcessingInstruction:
    case NodeKind::Comment:
    case NodeKind::CData:
    case NodeKind::DocumentType:
    case NodeKind::Text:
        writeBranch(element);
        open_.push_back({&element, mixed, true, true, false, false});
        return;
    default:
        // Written at its first child, or whole when it gets none.
        open_.push_back({&element, mixed, false, false, false, false});
    }
}

void XmlStreamWriter::closeElement() {
    if (open_.empty())
        return;
    const Open element = open_.back();
    open_.pop_back();
    const XmlNode& node = *element.node;
    if (element.whole || node.kind == NodeKind::Document) {
        flushWhenDone();
        return;
    }
    if (!element.started) {
        writeLeaf(node);
        flushWhenDone();
        return;
    }
    if (element.mixed) {
        --mixedOpen_;
    } else if (!node.value.empty()) {
        if (element.laidOut)
            putLineBreak(depth_);
        putEncoded(node.value);
    }
    if (element.laidOut) {
        putLineBreak(depth_ - 1);
        --depth_;
    }
    put("</");
    put(node.name);
    put(">");
    flushWhenDone();
}

void XmlStreamWriter::flush() {
    if (used_ == 0)
        return;
    const std::size_t size = used_;
    used_ = 0;
    writer_.write(buffer_.get(), size);
}

// Gets the open element ready for its next child; false when its children
// are not written.
bool XmlStreamWriter::readyForChild() {
    if (open_.empty())
        return true;
    Open& parent = open_.back();
    if (parent.whole)
        return false;
    if (!parent.started)
        startChildren(parent);
    return true;
}

// Whether line breaks are written: not inside an element written on one
// line.
bool XmlStreamWriter::newline() const {
    return options_.newline && mixedOpen_ == 0;
}

// Writes the start tag of an element about to get its first child, and its
// value when that comes first; decides the layout of its children.
void XmlStreamWriter::startChildren(Open& element) {
    const XmlNode& node = *element.node;
    element.started = true;
    if (newline())
        putLineBreak(depth_);
    put("<");
    put(node.name);
    if (!node.attributes.empty()) {
        put(" ");
        for (const XmlAttribute* attribute : node.attributes)
            put(attribute->toText(options_));
    }
    put(">");
    // Without line breaks and without a value, a mixed element reads the
    // same as any other. In HTML, an element with a value (written before
    // its children there) or whose text counts as written is mixed too.
    if (newline() || !node.value.empty()) {
        element.mixed =
            (options_.html && (!node.value.empty() || html::keepsTextAsWritten(node.name))) ||
            element.holdsText;
    }
    if (element.mixed) {
        if (options_.html && !node.value.empty() && node.value[0] == '\n' &&
            html::dropsFirstLineBreak(node.name))
            put("\n"); // the reader drops the first line break of such an element
        putEncoded(node.value);
        ++mixedOpen_;
    }
    element.laidOut = newline();
    if (element.laidOut)
        ++depth_;
}

// Writes an element that got no children, as writeTo writes one without
// children; its own list is not read.
void XmlStreamWriter::writeLeaf(const XmlNode& element) {
    if (element.children.empty()) {
        writeBranch(element);
        return;
    }
    XmlNode fields;
    fields.copyFieldsFrom(&element);
    writeBranch(fields);
}

// Writes node with its branch at the current depth.
void XmlStreamWriter::writeBranch(const XmlNode& node) {
    PrintOptions options = options_;
    options.tabBase = static_cast<std::int32_t>(depth_);
    options.newline = newline();
    Collector collector(*this);
    node.writeTo(collector, options);
}

void XmlStreamWriter::put(std::string_view text) {
    while (!text.empty()) {
        if (used_ == bufferSize)
            flush();
        const std::size_t room = bufferSize - used_;
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.get() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void XmlStreamWriter::putLineBreak(long long depth) {
    put(options_.lineBreak);
    for (long long level = 0; level < depth; ++level)
        put(options_.indent);
}

// Writes value with every character that has a row of the table written as
// its reference, when the options encode.
void XmlStreamWriter::putEncoded(const std::string& value) {
    if (!options_.encodeEntities || !options_.entities) {
        put(value);
        return;
    }
    const EntityCodec::Encoder encoder(*options_.entities);
    std::size_t done = 0;
    for (std::size_t next = encoder.next(value.data(), 0, value.size());;
         next = encoder.next(value.data(), done, value.size())) {
        put(std::string_view(value.data() + done, next - done));
        if (next == value.size())
            return;
        const Entity& row = encoder.rowOf(value[next]);
        put(std::string_view(row.reference, static_cast<std::size_t>(row.referenceLength)));
        done = next + 1;
    }
}

void XmlStreamWriter::flushWhenDone() {
    if (open_.empty())
        flush();
}

} // namespace tovelin
