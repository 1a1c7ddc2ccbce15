// Finding the encoding of a text, from its byte order mark, its XML
// declaration or, in a page, its meta element, and converting it to UTF-8.
#ifndef TOVELIN_TOOLS_ENCODING_H
#define TOVELIN_TOOLS_ENCODING_H

#include <cstddef>
#include <iosfwd>
#include <string>

namespace tovelin {
class XmlNode;
}

namespace tovelin::cli {

// The bytes of a UTF-8 byte order mark.
inline constexpr char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The encoding a text was read in: it is converted to UTF-8 before loading
// unless it is UTF-8 already.
struct SourceEncoding {
    std::string name = "UTF-8"; // as iconv knows it
    bool utf8ByteOrderMark = false;
    // Whether browsers would hold a page's encoding only tentatively (see
    // readPageAgain), and then its bytes as they came when the text read
    // from them is not the same.
    bool tentative = false;
    std::string tentativeBytes;
};

// Whether c is white space in XML.
bool isXmlSpace(char c);

// text with the letters A-Z in lower case, as HTML compares names and labels.
std::string asciiLowerCase(std::string text);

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
// it when it is UTF-8, else as windows-1252.
bool decodePage(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err);

enum class PageReading { Kept, ReadAgain, Failed };

// Browsers that took a page's encoding from its first bytes alone read the
// page again when the first meta element of its tree names another one they
// know. So does this, for page, the tree of text as decodePage gave it:
// ReadAgain when text now holds the page's bytes decoded in that encoding,
// to be loaded again; Failed once the reason has been written to err.
PageReading readPageAgain(const XmlNode& page, std::string& text, const std::string& name,
                          SourceEncoding& encoding, std::ostream& err);

// Makes every meta element of a page that names an encoding name UTF-8, the
// encoding the page is written in.
void declareUtf8InMetaElements(XmlNode& page);

// Whether browsers, looking for a meta element in start (the first bytes of
// a page), would find one that names UTF-8 before any other.
bool pageNamesUtf8(const std::string& start);

} // namespace tovelin::cli

#endif
