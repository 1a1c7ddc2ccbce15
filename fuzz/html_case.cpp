// Loads a text with the HTML reading, as a document and as one element, and
// checks what every input must give: the whole text read, every link as the
// operations that place nodes set it, text before an element's first child
// held in its value, and an output that reads back into a tree again.
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "check.h"
#include "fuzz_cases.h"
#include "handed_over.h"

namespace tovelin::fuzz {

namespace {

void checkTree(const XmlNode& root, const XmlDocument* document) {
    std::vector<const XmlNode*> nodes{&root};
    while (!nodes.empty()) {
        const XmlNode* node = nodes.back();
        nodes.pop_back();
        const auto& children = node->children;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const XmlNode* child = children[i];
            require(child != nullptr, "a null child");
            require(child->parent == node, "a child whose parent is not its holder");
            require(child->document == document, "a node of the tree names another document");
            require(child->kind != NodeKind::Element || !child->name.empty(), "an unnamed element");
            if (child->kind == NodeKind::Text) {
                require(!child->value.empty(), "an empty text node");
                require(i > 0 || node->kind == NodeKind::Document,
                        "text before the first child held as a text node");
                require(i == 0 || children[i - 1]->kind != NodeKind::Text,
                        "two text nodes side by side");
            }
            nodes.push_back(child);
        }
        for (const XmlAttribute* attribute : node->attributes) {
            require(attribute != nullptr, "a null attribute");
            require(attribute->parent == node, "an attribute whose parent is not its holder");
        }
    }
}

// Writes the tree as HTML, on one line and laid out, and reads each output
// back as a document.
void checkOutput(const XmlNode& root) {
    PrintOptions print;
    print.html = true;
    for (bool newline : {false, true}) {
        print.newline = newline;
        const std::string text = root.toText(print);
        XmlDocument again;
        ParseOptions options;
        options.html = true;
        require(again.parseDocument(text.c_str(), &options) == text.c_str() + text.size(),
                "the output is not read to its end");
        checkTree(again, &again);
    }
}

// A load that hands the top element's children straight to a stream
// writer gives the text of the whole tree, but for a noscript at the top,
// which goes after "</head>" when its children are not in its list.
void checkHandedOver(const char* text, const XmlDocument& whole) {
    const XmlNode* top = whole.topElement();
    if (!top || top->name == "noscript")
        return;
    ParseOptions reading;
    reading.html = true;
    PrintOptions print;
    print.html = true;
    for (bool newline : {false, true}) {
        print.newline = newline;
        require(writtenAsHandedOver(text, reading, print) == whole.toText(print),
                "the children handed over were written otherwise than the whole tree");
    }
}

} // namespace

void checkHtmlInput(const std::uint8_t* data, std::size_t size) {
    const Text input(data, size);
    const char* text = input.begin();
    const char* end = input.end();

    XmlDocument document;
    ParseOptions options;
    options.html = true;
    require(document.parseDocument(text, &options) == end, "a document not read to its end");
    require(!options.errorOccurred, "an error recorded by the HTML reading");
    checkTree(document, &document);
    checkOutput(document);
    checkHandedOver(text, document);

    XmlNode node;
    const char* after = node.parseElement(text, options);
    require(!after || (after >= text && after <= end), "an element read past the text");
    require(after || node.children.empty(), "a failed read that kept children");
    checkTree(node, nullptr);
    checkOutput(node);
}

} // namespace tovelin::fuzz
