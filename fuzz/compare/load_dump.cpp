// Writes down everything the loads of one fuzz input give: positions,
// recorded errors, every node and attribute with its links, and the output
// both ways. Built twice by scripts/compare-behaviour, once against another
// revision of the library (its namespace renamed), so that two builds can be
// compared byte for byte. The input layout is that of fuzz/parse_header.h.
#include <cstdint>
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "../parse_header.h"

#ifndef TOVELIN_DUMP_NAME
#error "define TOVELIN_DUMP_NAME to the name of the dump function"
#endif

namespace {

using namespace tovelin;

// Positions are written as distances from the start of the text, because the addresses themselves
// would differ between two runs that behave alike. With text at address 1000, position 1007 gives
// "7"; a null position gives "null".
std::string offset(const char* position, const char* text) {
    return position ? std::to_string(position - text) : "null";
}

void dumpError(const ParseOptions& options, const char* text, std::string& out) {
    out += "error " + std::to_string(options.errorOccurred) + " " +
           std::to_string(static_cast<int>(options.errorCode)) + " at " +
           offset(options.errorPosition, text) + ": " + options.errorMessage + "\n";
}

void dumpRecord(const XmlNode& node, const XmlNode* holder, const XmlDocument* document,
                std::string& out) {
    out += "node " + std::to_string(static_cast<int>(node.kind)) + " [" + node.name + "] [" +
           node.value + "]";
    // The root is passed with a null holder, so its parent is not checked. Links are compared here
    // and written as words, since a printed pointer would never match between builds.
    if (holder && node.parent != holder)
        out += " WRONG PARENT";
    if (node.document != document)
        out += " OTHER DOCUMENT";
    out += "\n";
    for (const XmlAttribute* attribute : node.attributes) {
        out += "  attribute [" + attribute->name + "] [" + attribute->value + "]";
        out += attribute->parent == &node ? "\n" : " WRONG PARENT\n";
    }
}

// The branch in document order, without recursion.
void dumpTree(const XmlNode& root, const XmlDocument* document, std::string& out) {
    // One open node on the way down from the root; next is the index of the child to visit when
    // the walk returns to it.
    struct Level {
        const XmlNode* node;
        std::size_t next;
    };
    dumpRecord(root, nullptr, document, out);
    std::vector<Level> path{{&root, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        // The "up" line closes a branch and keeps the nesting visible: a holding b holding c gives
        // a, b, c, up, up, up, while a holding both b and c gives a, b, up, c, up, up.
        if (level.next == level.node->children.size()) {
            out += "up\n";
            path.pop_back();
            continue;
        }
        // The index must advance before the push below, which may move the vector's storage and
        // leave level dangling. For the same reason level is not used after that push.
        const XmlNode* child = level.node->children[level.next++];
        dumpRecord(*child, level.node, document, out);
        path.push_back({child, 0});
    }
}

// Takes the options by value, so switching newline does not reach the caller's copy.
void dumpOutput(const XmlNode& node, PrintOptions options, std::string& out) {
    for (bool newline : {true, false}) {
        options.newline = newline;
        out += node.toText(options) + "\n--\n";
    }
}

} // namespace

std::string TOVELIN_DUMP_NAME(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return {};
    // The copy supplies the terminating zero that the loads rely on, and must outlive every block
    // below, since text points into it.
    const std::string body(reinterpret_cast<const char*>(data) + 4, size - 4);
    const char* text = body.c_str();
    const fuzz::Header header = fuzz::readHeader(data);
    const ParseOptions& parse = header.parse;
    const PrintOptions& print = header.print;

    std::string out;
    {
        // A node that held something before: a load keeps its value.
        ParseOptions options = parse;
        // Each block starts from a fresh copy of the parse options, so an error recorded by one
        // load cannot show up in the next one's dump.
        XmlNode node;
        node.name = "earlier";
        // Bit 0 wins over bit 1: a pattern of 3 gives the blank value, 2 gives "old", and 0 leaves
        // it empty.
        node.value =
            (header.destroyPattern & 1) ? " \t" : ((header.destroyPattern & 2) ? "old" : "");
        out += "element " + offset(node.parseElement(text, options), text) + "\n";
        dumpError(options, text, out);
        dumpTree(node, nullptr, out);
        dumpOutput(node, print, out);
    }
    {
        ParseOptions options = parse;
        XmlDocument document;
        const char* end = header.documentOptionsNull ? document.parseDocument(text)
                                                     : document.parseDocument(text, &options);
        out += "document " + offset(end, text) + "\n";
        if (header.secondLoad)
            out += "again " + offset(document.parseDocument(text, &options), text) + "\n";
        dumpError(options, text, out);
        // A load without options records its errors in the document's own parseOptions, so both
        // sets are dumped whichever call was made.
        dumpError(document.parseOptions, text, out);
        dumpTree(document, &document, out);
        dumpOutput(document, print, out);
    }
    {
        ParseOptions options = parse;
        XmlNode node;
        out += "attributes " + offset(node.parseAttributes(text, options), text) + "\n";
        dumpError(options, text, out);
        dumpTree(node, nullptr, out);
    }
    {
        ParseOptions options = parse;
        XmlDocument document;
        XmlNode* top = document.adoptChild(new XmlNode);
        top->name = "top";
        XmlNode* inner = top->adoptChild(new XmlNode);
        inner->name = "inner";
        bool stop = false;
        const char* end =
            parseSections((header.destroyPattern & 4) ? *inner : *top, stop, text, options);
        out += "sections " + offset(end, text) + (stop ? " stop\n" : "\n");
        dumpError(options, text, out);
        // Dumped from the document rather than from the node given to parseSections, so a node
        // attached at another level still appears.
        dumpTree(document, &document, out);
    }
    return out;
}
