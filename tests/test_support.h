// Helpers shared by the library's tests.
#ifndef TOVELIN_TESTS_TEST_SUPPORT_H
#define TOVELIN_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tovelin/tovelin.h>

namespace tovelin::testing {

// The one-line text of a node: the whole shape of a tree in one string.
inline std::string oneLine(const XmlNode& node) {
    PrintOptions options;
    options.newline = false;
    return node.toText(options);
}

// Checks that every node below root has its holder as parent and document
// as document, and every attribute its node as parent.
inline void expectLinks(const XmlNode& root, const XmlDocument* document) {
    std::vector<const XmlNode*> nodes{&root};
    while (!nodes.empty()) {
        const XmlNode* node = nodes.back();
        nodes.pop_back();
        for (const XmlNode* child : node->children) {
            EXPECT_EQ(child->parent, node) << child->name;
            EXPECT_EQ(child->document, document) << child->name;
            nodes.push_back(child);
        }
        for (const XmlAttribute* attribute : node->attributes)
            EXPECT_EQ(attribute->parent, node);
    }
}

// Writes the indented layout readably: "¶" for the line break "\r\n" and "→"
// for a TAB, so expected texts can be written as they look.
inline std::string visible(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "¶";
            ++i;
        } else if (text[i] == '\t') {
            out += "→";
        } else {
            out += text[i];
        }
    }
    return out;
}

// piece written times times in a row.
inline std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The indented text of a node with defaultPrintOptions, made visible.
inline std::string indented(const XmlNode& node) {
    return visible(node.toText(defaultPrintOptions));
}

// The shape of a tree read from its fields, whatever output makes of it: an
// element as its name, ='value' when it has one and {children} when it has
// some; a Text node as 'text'; a comment, CDATA section, document type
// declaration or processing instruction as its markup around its value (an
// instruction's attributes left out); a document as {children}.
inline std::string shape(const XmlNode& node) {
    std::string out;
    switch (node.kind) {
    case NodeKind::Text:
        return "'" + node.value + "'";
    case NodeKind::Comment:
        return "<!--" + node.value + "-->";
    case NodeKind::CData:
        return "<![CDATA[" + node.value + "]]>";
    case NodeKind::DocumentType:
        return "<!DOCTYPE" + node.value + ">";
    case NodeKind::ProcessingInstruction:
        return "<?" + node.name + (node.value.empty() ? "" : " " + node.value) + "?>";
    case NodeKind::Document:
        break;
    default:
        out = node.name;
        if (!node.value.empty())
            out += "='" + node.value + "'";
        break;
    }
    if (node.children.size() != 0) {
        out += '{';
        for (std::size_t i = 0; i < node.children.size(); ++i)
            out += (i ? "," : "") + shape(*node.children[i]);
        out += '}';
    }
    return out;
}

// The two reading dialects: the library's own defaults, and standard XML
// (no escapes at all, character references decoded, mixed text kept, white
// space read as XML reads it).
enum class Dialect { Lenient, Standard };

inline ParseOptions dialectOptions(Dialect dialect) {
    return dialect == Dialect::Standard ? standardXmlOptions() : ParseOptions();
}

// Keeps every piece a writer is handed.
class RecordingWriter : public tovelin::XmlWriter {
public:
    std::vector<std::string> pieces;

    void write(const char* data, std::size_t size) override { pieces.emplace_back(data, size); }

    std::string text() const {
        std::string all;
        for (const std::string& piece : pieces)
            all += piece;
        return all;
    }
};

} // namespace tovelin::testing

#endif
