// Reads an HTML file with the HTML reading and prints its tree as JSON, for
// the comparison of real pages with another HTML reader (tests/html_pages.py).
//
// A document is a list of nodes; an element is {"n": name, "a": [[name,
// value], ...], "c": [node, ...]} with its value as the first text of "c";
// text is a string; comments and the document type are left out. Strings
// are written as the bytes that the tree holds, with JSON's escapes for the
// quote, the backslash and control characters.
#include <tovelin/tovelin.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void writeString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Writes the children of node as JSON list items, walking the tree with an
// explicit stack so that deep pages need no deep recursion.
void writeChildren(std::string& out, const tovelin::XmlNode& top) {
    struct Step {
        const tovelin::XmlNode* node;
        std::size_t next; // the next child to write
        bool wroteItem;
    };
    std::vector<Step> stack{{&top, 0, false}};
    out += '[';
    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.next == step.node->children.size()) {
            out += ']';
            stack.pop_back();
            if (!stack.empty())
                out += '}';
            continue;
        }
        const tovelin::XmlNode& child = *step.node->children[step.next++];
        if (child.kind == tovelin::NodeKind::Comment ||
            child.kind == tovelin::NodeKind::DocumentType)
            continue;
        if (step.wroteItem)
            out += ',';
        step.wroteItem = true;
        if (child.kind != tovelin::NodeKind::Element) {
            writeString(out, child.value);
            continue;
        }
        out += "{\"n\":";
        writeString(out, child.name);
        out += ",\"a\":[";
        for (const tovelin::XmlAttribute* a : child.attributes) {
            out += a == child.attributes.front() ? "[" : ",[";
            writeString(out, a->name);
            out += ',';
            writeString(out, a->value);
            out += ']';
        }
        out += "],\"c\":[";
        const bool hasValue = !child.value.empty();
        if (hasValue)
            writeString(out, child.value);
        stack.push_back({&child, 0, hasValue});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: html-tree-dump FILE\n";
        return 2;
    }
    const char* path = argv[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "html-tree-dump: cannot read " << path << "\n";
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tovelin::XmlDocument document;
    tovelin::ParseOptions options;
    options.html = true;
    document.parseDocument(text.c_str(), &options);
    std::string out;
    writeChildren(out, document);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
