// Finding the encoding of a text, from its byte order mark or its XML
// declaration, and converting it to UTF-8.
#ifndef TOVELIN_TOOLS_ENCODING_H
#define TOVELIN_TOOLS_ENCODING_H

#include <iosfwd>
#include <string>

namespace tovelin::cli {

// The encoding a text was read in: it is converted to UTF-8 before loading
// unless it is UTF-8 already.
struct SourceEncoding {
    std::string name = "UTF-8"; // as iconv knows it
    bool utf8ByteOrderMark = false;
    bool converted() const { return name != "UTF-8"; }
};

// Whether c is white space in XML.
bool isXmlSpace(char c);

// Finds the encoding of text and converts it to UTF-8, with the encoding of
// its XML declaration said to be UTF-8. Returns false once the reason has
// been written to err.
bool decodeText(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err);

} // namespace tovelin::cli

#endif
