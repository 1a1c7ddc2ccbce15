// Helpers shared by the library's tests.
#ifndef TOVELIN_TESTS_TEST_SUPPORT_H
#define TOVELIN_TESTS_TEST_SUPPORT_H

#include <string>

#include <tovelin/tovelin.h>

namespace tovelin::testing {

// The one-line text of a node: the whole shape of a tree in one string.
inline std::string oneLine(const XmlNode& node) {
    PrintOptions options;
    options.newline = false;
    return node.toText(options);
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

} // namespace tovelin::testing

#endif
