// Finding the encoding of a text, from its byte order mark, its XML
// declaration or, in a page, its meta element, and converting it to UTF-8.
#ifndef TOVELIN_TOOLS_ENCODING_H
#define TOVELIN_TOOLS_ENCODING_H

#include <cstddef>
#include <iosfwd>
#include <string>

namespace tovelin::cli {

// The bytes of a UTF-8 byte order mark.
inline constexpr char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The encoding a text was read in: it is converted to UTF-8 before loading
// unless it is UTF-8 already.
struct SourceEncoding {
    std::string name = "UTF-8"; // as iconv knows it
    bool utf8ByteOrderMark = false;
    bool pageNamesEncoding = false; // a page, once read, has a meta element naming UTF-8
};

// Whether c is white space in XML.
bool isXmlSpace(char c);

// The UTF-8 character that begins at p, before end: its length, with its
// code point in c; 0 when the bytes there are not one (cut short, overlong,
// a surrogate or past U+10FFFF).
std::size_t readUtf8(const unsigned char* p, const unsigned char* end, char32_t& c);

// Finds the encoding of text and converts it to UTF-8, with the encoding of
// its XML declaration said to be UTF-8. Returns false once the reason has
// been written to err.
bool decodeText(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err);

// The same for an HTML page, whose encoding browsers take from a byte order
// mark, else from a meta element near its start (the Latin encodings all
// read as windows-1252); a page that names none is read as decodeText reads
// it when it is UTF-8, else as windows-1252. A meta element that names
// another encoding is then made to name UTF-8.
bool decodePage(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err);

} // namespace tovelin::cli

#endif
